// ZIP archives (downloads, form archives, workbooks): the declared sizes checked first, then every
// entry read within the bounds a workbook's reader keeps (16 MB an entry, 32 MB together).
#include "fuzz/FuzzSupport.h"
#include "platform/files/ReadLimits.h"
#include "platform/files/ZipArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr qint64 kEintrag = 16 * 1024 * 1024;
  files::ZipReader zip;
  if (!zip.open(fuzz::asFile(data, size, QStringLiteral("t.zip")))) return 0;
  zip.setTotalLimit(files::kMaxUnpackedBytes);
  if (!zip.declaredSizesWithin(zip.totalLimit(), kEintrag)) return 0;
  QByteArray entry;
  for (int i = 0; i < zip.count() && i < 1000; ++i)
    if (!zip.read(i, entry, kEintrag) && zip.tooLarge()) return 0;
  return 0;
}
