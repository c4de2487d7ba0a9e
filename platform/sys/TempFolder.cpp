#include "platform/sys/TempFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>

namespace sys {

namespace {

// True when path is now a real folder of this user with mode 0700.
bool makePrivate(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  if (::mkdir(native.constData(), 0700) == 0) return true;
  if (errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(native.constData(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  return (st.st_mode & 07777) == 0700 || ::chmod(native.constData(), 0700) == 0;
}

}  // namespace

QString privateTempFolder(const QString& name) {
  const QString shared = QDir(QDir::tempPath()).filePath(name);
  if (makePrivate(shared)) return shared;
  const QString own = shared + QLatin1Char('-') + QString::number(::geteuid());
  makePrivate(own);
  return own;
}

}  // namespace sys
