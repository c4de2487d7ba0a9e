// RTF forms and letters, read into a document.
#include "fuzz/FuzzSupport.h"
#include "platform/wp/Document.h"
#include "platform/wp/Format.h"

KLW_FUZZ_WITH_APPLICATION()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wp::Document doc;
  wp::fromRtf(doc, fuzz::bytes(data, size));
  return 0;
}
