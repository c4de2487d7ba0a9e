#include "platform/sys/TempFolder.h"

#include <signal.h>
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

bool processRuns(qint64 pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

}  // namespace

QString privateTempFolder(const QString& name) {
  const QString shared = QDir(QDir::tempPath()).filePath(name);
  if (makePrivate(shared)) return shared;
  const QString own = shared + QLatin1Char('-') + QString::number(::geteuid());
  makePrivate(own);
  return own;
}

RunFolder::RunFolder(const QString& parent, const QString& prefix) : parent_(parent), prefix_(prefix) {
  if (parent_.isEmpty()) return;
  const QDir dir(parent_);
  for (const QString& name : dir.entryList({prefix_ + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
    bool ok = false;
    const qint64 pid = name.mid(prefix_.size()).toLongLong(&ok);
    if (ok && pid != ::getpid() && !processRuns(pid)) QDir(dir.filePath(name)).removeRecursively();
  }
}

RunFolder::~RunFolder() { remove(); }

QString RunFolder::path() {
  if (!path_.isEmpty() || parent_.isEmpty()) return path_;
  // The private folder may have been cleaned away meanwhile; it comes back as private as before.
  if (!makePrivate(parent_)) return path_;
  const QString own = QDir(parent_).filePath(prefix_ + QString::number(::getpid()));
  if (makePrivate(own)) path_ = own;
  return path_;
}

void RunFolder::remove() {
  if (path_.isEmpty()) return;
  QDir(path_).removeRecursively();
  path_.clear();
}

}  // namespace sys
