// Old .xls workbooks as every import reads them: FreeXL first (after the checks of the cells the sheets
// claim and of the lengths of its texts), our own BIFF8 reader for the rest.
#include "fuzz/FuzzSupport.h"
#include "platform/files/WorkbookReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QList<files::WorkbookRow> rows;
  files::readWorkbook(fuzz::asFile(data, size, QStringLiteral("t.xls")), QString(), rows, nullptr, 10002, 256);
  return 0;
}
