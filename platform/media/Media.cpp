#include "platform/media/Media.h"

#include <dlfcn.h>

#include <QFile>
#include <QFileInfo>

namespace media {

namespace {

const Functions* opened = nullptr;

const Functions* open() {
  // Beside the program; the build folder for the tests and benchmarks in its subfolders.
  const QStringList folders{QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath(),
                            QStringLiteral(KLW_MODULE_DIR)};
  for (const QString& folder : folders) {
    const QString path = folder + QStringLiteral("/libklw_media.so");
    if (folder.isEmpty() || !QFileInfo::exists(path)) continue;
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) continue;
    using Entry = const Functions* (*)();
    if (auto entry = reinterpret_cast<Entry>(dlsym(handle, kEntry))) return entry();
  }
  return nullptr;
}

}  // namespace

const Functions* functions() {
  static const Functions* const f = opened = open();
  return f;
}

const Functions* openedFunctions() { return opened; }

}  // namespace media
