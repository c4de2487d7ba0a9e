// Grade files: SQLite grade tables and class data files, workbooks, the text formats A and B, dBase
// tables with their memo file. The kind is told by the content, as a file's name would tell it; a dBase input holds
// the table, then "KLWDBT" and the memo file.
#include "fuzz/FuzzNoten.h"

KLW_FUZZ_WITH_PROGRAM()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = fuzz::bytes(data, size);
  QString file;
  bool formatB = false;
  if (bytes.startsWith(QByteArray("SQLite format 3\0", 16))) {
    file = fuzz::asFile(data, size, bytes.contains("Schueler") ? QStringLiteral("klasse.klwkd") : QStringLiteral("noten.klwnoten"));
  } else if (size > 0 && (data[0] == 0x03 || data[0] == 0x04 || data[0] == 0x83 || data[0] == 0x8b)) {
    const qsizetype memo = bytes.indexOf("KLWDBT");
    const QByteArray table = memo < 0 ? bytes : bytes.left(memo);
    const QByteArray dbt = memo < 0 ? QByteArray() : bytes.mid(memo + 6);
    fuzz::asFile(reinterpret_cast<const uint8_t*>(dbt.constData()), size_t(dbt.size()), QStringLiteral("noten.dbt"));
    file = fuzz::asFile(reinterpret_cast<const uint8_t*>(table.constData()), size_t(table.size()), QStringLiteral("noten.dbf"));
  } else if (bytes.startsWith("PK")) {
    file = fuzz::asFile(data, size, QStringLiteral("noten.xlsx"));
  } else {
    formatB = !bytes.contains("FachKZ");  // format A names its columns in the first line
    file = fuzz::asFile(data, size, QStringLiteral("noten.csv"));
  }
  fuzz::importGrades(file, formatB);
  return 0;
}
