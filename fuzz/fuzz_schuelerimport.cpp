// The pupil import's readers into a staging file: SQLite pupil tables, dBase tables, pupil XML,
// workbooks and text tables. The kind is told by the content, as a file's name would tell it.
#include "exchange/KLSchuelerImportReader.h"
#include "fuzz/FuzzProgram.h"

KLW_FUZZ_WITH_PROGRAM()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TSchuelerImportStaging* staging = nullptr;
  if (!staging) {
    staging = new TSchuelerImportStaging;
    if (!staging->Create()) fuzz::setUpFailed("staging file");
    // Rows cost most of a run: the bound is met by inputs of a few hundred lines.
    staging->SetMaxSaetze(200);
  }
  const QByteArray bytes = fuzz::bytes(data, size);
  QString name = QStringLiteral("schueler.csv");
  if (bytes.startsWith(QByteArray("SQLite format 3\0", 16))) name = QStringLiteral("schueler.sqlite");
  else if (size > 0 && (data[0] == 0x03 || data[0] == 0x04 || data[0] == 0x83 || data[0] == 0x8b)) name = QStringLiteral("schueler.dbf");
  else if (bytes.trimmed().startsWith('<')) name = QStringLiteral("schueler.xml");
  else if (bytes.startsWith("PK")) name = QStringLiteral("schueler.xlsx");
  TSchuelerImportQuelle quelle;
  quelle.Datei = fuzz::asFile(data, size, name);
  quelle.Art = SchuelerImportArt(quelle.Datei);
  staging->Connection().exec(QStringLiteral("DELETE FROM KLW_Import_Schuelerdaten"));
  staging->Einlesen(SchuelerImportReaderFuer(quelle.Art), quelle);
  return 0;
}
