// Text tables: decoding and splitting into records.
#include "fuzz/FuzzSupport.h"
#include "platform/files/Csv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = files::decodeText(fuzz::bytes(data, size));
  qsizetype fields = 0;
  // Records split on semicolon or tab; the callback counts the fields and returns true, so every
  // record is read.
  files::forEachCsvRecord(text, QStringLiteral(";\t"), [&fields](const QStringList& r) {
    fields += r.size();
    return true;
  });
  return fields < 0;
}
