// dBase tables: header, fields and every record.
#include <QVariantList>

#include "fuzz/FuzzSupport.h"
#include "platform/files/Codepages.h"
#include "platform/files/Dbf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  files::DbfReader reader;
  reader.decode = &files::fromCp850;
  // An input the reader refuses ends the run at once.
  if (!reader.open(fuzz::asFile(data, size, QStringLiteral("t.dbf")))) return 0;
  QVariantList values;
  // At most 100000 records are read, whatever count the table reports; one values list is reused
  // for each read.
  for (int i = 0; i < reader.recordCount() && i < 100000; ++i) reader.read(i, values);
  return 0;
}
