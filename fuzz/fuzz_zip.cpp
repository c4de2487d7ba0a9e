// ZIP archives (downloads, form archives): every entry read within the size limit.
#include "fuzz/FuzzSupport.h"
#include "platform/files/ZipArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  files::ZipReader zip;
  if (!zip.open(fuzz::asFile(data, size, QStringLiteral("t.zip")))) return 0;
  QByteArray entry;
  for (int i = 0; i < zip.count() && i < 1000; ++i) zip.read(i, entry, 16 * 1024 * 1024);
  return 0;
}
