// Word-processor documents in our own format, as forms of other installations bring them.
#include "fuzz/FuzzSupport.h"
#include "platform/wp/Document.h"
#include "platform/wp/Format.h"

KLW_FUZZ_WITH_APPLICATION()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wp::Document doc;
  wp::loadNative(doc, fuzz::bytes(data, size));
  return 0;
}
