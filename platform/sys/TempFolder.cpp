#include "platform/sys/TempFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>

#include "platform/sys/FileReplace.h"
#include "platform/sys/Process.h"
#include "platform/sys/UserFolders.h"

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

QString pendingNotesFolder() {
  const QString data = folderPath(Folder::UserData);
  if (data.isEmpty() || !QDir().mkpath(data)) return {};
  const QString folder = QDir(data).filePath(QStringLiteral("klw-unfertig"));
  return makePrivate(folder) ? folder : QString();
}

PendingNote::PendingNote(const QString& path) {
  const QString folder = pendingNotesFolder();
  if (folder.isEmpty()) return;
  // "<process>.<random>.<start time>": the start time tells a later process of the same number apart.
  const qint64 start = processStart(::getpid());
  const QString name = QStringLiteral("%1.%2.%3")
                           .arg(::getpid())
                           .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
                           .arg(start);
  QFile note(QDir(folder).filePath(name));
  const QByteArray target = QFile::encodeName(QFileInfo(path).absoluteFilePath());
  if (!note.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return;
  note.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (note.write(target) == target.size() && note.flush()) note_ = note.fileName();
  else note.remove();
}

PendingNote::~PendingNote() {
  if (!note_.isEmpty()) QFile::remove(note_);
}

void removeLeftPendingFiles() {
  const QString folder = pendingNotesFolder();
  if (folder.isEmpty()) return;
  const QDir dir(folder);
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
    bool ok = false;
    const qint64 pid = name.section(QLatin1Char('.'), 0, 0).toLongLong(&ok);
    bool timed = false;
    const qint64 start = name.section(QLatin1Char('.'), 2, 2).toLongLong(&timed);
    if (ok && processRuns(pid, timed ? start : -1)) continue;
    QFile note(dir.filePath(name));
    QByteArray target;
    if (note.open(QIODevice::ReadOnly)) target = note.read(4096);
    note.close();
    // Only a file name that the note gives whole and absolute is removed.
    const QString path = QFile::decodeName(target);
    if (ok && QFileInfo(path).isAbsolute() && !path.contains(QChar(0)))
      removePending(path);
    note.remove();
  }
}

}  // namespace sys
