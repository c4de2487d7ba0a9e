// .xlsx workbooks: the ZIP, the workbook's relations, shared strings and the sheet's cells.
#include "fuzz/FuzzSupport.h"
#include "platform/files/WorkbookReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QList<files::WorkbookRow> rows;
  files::readWorkbook(fuzz::asFile(data, size, QStringLiteral("t.xlsx")), QString(), rows);
  return 0;
}
