#include "platform/sys/FileReplace.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/sys/TempFolder.h"

namespace sys {

namespace {

bool syncPath(const QString& APath, int AFlags) {
  const int fd = ::open(QFile::encodeName(APath).constData(), AFlags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

void syncFolderOf(const QString& APath) { syncPath(QFileInfo(APath).absolutePath(), O_RDONLY | O_DIRECTORY); }

// A copy that is created new (never over an existing file) and durable before it counts.
bool copyNew(const QString& APath, const QString& AKeep) {
  QFile source(APath);
  QFile target(AKeep);
  if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
  QByteArray buffer(1 << 16, Qt::Uninitialized);
  bool ok = true;
  for (qint64 n; ok && (n = source.read(buffer.data(), buffer.size())) != 0;)
    ok = n > 0 && target.write(buffer.constData(), n) == n;
  ok = ok && target.flush() && ::fsync(target.handle()) == 0;
  target.close();
  if (!ok || target.error() != QFileDevice::NoError) {
    QFile::remove(AKeep);
    return false;
  }
  QFile::setPermissions(AKeep, QFile::permissions(APath));
  return true;
}

}  // namespace

bool syncFile(const QString& APath) { return syncPath(APath, O_RDONLY); }

bool replaceFile(const QString& ANewFile, const QString& APath, QString* AError) {
  if (std::rename(QFile::encodeName(ANewFile).constData(), QFile::encodeName(APath).constData()) != 0) {
    if (AError) *AError = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  syncFolderOf(APath);
  return true;
}

bool createPrivateFile(const QString& APath) {
  const int fd = ::open(QFile::encodeName(APath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

void removeWithJournals(const QString& APath) {
  if (APath.isEmpty()) return;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) QFile::remove(APath + QLatin1String(suffix));
}

QString pendingName(const QString& APath) {
  const QFileInfo info(APath);
  return info.absoluteDir().filePath(QStringLiteral(".") + info.fileName() + QStringLiteral(".neu"));
}

bool writeReplacing(const QString& APath, const std::function<bool(const QString&)>& AWrite, QString* AError) {
  const QString pending = pendingName(APath);
  removeWithJournals(pending);
  const PendingNote note(pending);
  if (AWrite(pending) && syncFile(pending) && replaceFile(pending, APath, AError)) return true;
  removeWithJournals(pending);
  return false;
}

bool keepUnder(const QString& APath, const QString& AKeep) {
  if (::link(QFile::encodeName(APath).constData(), QFile::encodeName(AKeep).constData()) == 0) {
    syncFolderOf(AKeep);
    return true;
  }
  // An existing name is never replaced; other failures (no hard links here) fall back to a copy.
  if (errno == EEXIST) return false;
  if (!copyNew(APath, AKeep)) return false;
  syncFolderOf(AKeep);
  return true;
}

}  // namespace sys
