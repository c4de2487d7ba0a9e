// .xlsx workbooks: the ZIP, the workbook's relations, shared strings and the sheet's cells, hidden
// columns and merged ranges, read as the pupil table import reads them.
#include "fuzz/FuzzSupport.h"
#include "platform/files/WorkbookReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QList<files::WorkbookRow> rows;
  files::WorkbookInfo info;
  files::readWorkbook(fuzz::asFile(data, size, QStringLiteral("t.xlsx")), QString(), rows, nullptr, 10002, 256, &info);
  return 0;
}
