// Grade archives: a ZIP with the report-card grades as XML.
#include "fuzz/FuzzNoten.h"

KLW_FUZZ_WITH_PROGRAM()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::importGrades(fuzz::asFile(data, size, QStringLiteral("noten.vxnx")), false);
  return 0;
}
