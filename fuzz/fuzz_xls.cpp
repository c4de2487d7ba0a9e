// Old .xls workbooks through our own BIFF8 reader (the one FreeXL's refusals go to): the compound
// file's header, FAT and DIFAT, sector and mini-sector chains, and the workbook's records.
#include "fuzz/FuzzSupport.h"
#include "platform/files/Biff8Reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QList<files::WorkbookRow> rows;
  files::readBiff8(fuzz::bytes(data, size), QString(), rows, 100000, 256);
  return 0;
}
