// Report templates (.fr3 forms of other installations).
#include "fuzz/FuzzSupport.h"
#include "platform/report/Template.h"

KLW_FUZZ_WITH_APPLICATION()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  report::Template t;
  report::Template::fromXml(fuzz::bytes(data, size), t);
  return 0;
}
