// Pictures (photos, scans, pictures in documents): every page through Qt's readers.
#include "fuzz/FuzzSupport.h"
#include "platform/image/ImagePages.h"

KLW_FUZZ_WITH_APPLICATION()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const image::ImagePages pages(fuzz::bytes(data, size));
  for (int i = 0; i < pages.count() && i < 16; ++i) pages.page(i);
  return 0;
}
