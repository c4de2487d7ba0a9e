/*
 * Looks for the module first beside the running executable, then in the module folder fixed at
 * build time, and returns whatever its entry function returns.
 */
#include "platform/sys/Module.h"

#include <dlfcn.h>

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "platform/sys/LazyLibrary.h"

namespace sys {

const void* openModule(const char* AFile, const char* AEntry, QString* AFailure) {
  const QString file = QString::fromUtf8(AFile);
  QString error = QStringLiteral("nicht gefunden");
  // Where /proc/self/exe cannot be resolved this folder is empty and is skipped below.
  const QStringList folders{QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath(),
                            QStringLiteral(KLW_MODULE_DIR)};
  for (const QString& folder : folders) {
    const QString path = folder + QLatin1Char('/') + file;
    if (folder.isEmpty() || !QFileInfo::exists(path)) continue;
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      // The last failure wins: a later folder's dlerror text or missing entry name replaces an
      // earlier one, and "nicht gefunden" stays only where no candidate file exists.
      error = QString::fromLocal8Bit(dlerror());
      continue;
    }
    using Entry = const void* (*)();
    if (auto entry = reinterpret_cast<Entry>(dlsym(handle, AEntry))) return entry();
    error = QString::fromUtf8(AEntry);
  }
  if (AFailure) *AFailure = libraryFailureText(file, error);
  return nullptr;
}

}  // namespace sys
