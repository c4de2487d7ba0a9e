#include "platform/sys/TempFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>

#include "platform/sys/FileReplace.h"
#include "platform/sys/Process.h"
#include "platform/sys/UserFolders.h"

namespace sys {

namespace {

// True when path is now a real folder of this user with mode 0700.
bool makePrivate(const QString& path) {
  // Never relative to wherever the program was started.
  if (!QDir::isAbsolutePath(path)) return false;
  const QByteArray native = QFile::encodeName(path);
  if (::mkdir(native.constData(), 0700) == 0) return true;
  if (errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(native.constData(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  return (st.st_mode & 07777) == 0700 || ::chmod(native.constData(), 0700) == 0;
}

// Why the folders on the way to APath (APath itself included) let somebody else swap a name on it:
// each must be root's or the user's, and one that others may write must keep their names apart (the
// sticky bit, as /tmp has). Links on the way count like folders: their owner may point them elsewhere.
QString wayProblem(const QString& APath) {
  QString way;
  for (const QString& part : QDir::cleanPath(APath).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    way += QLatin1Char('/') + part;
    struct stat st {};
    if (::lstat(QFile::encodeName(way).constData(), &st) != 0) return {};  // made later, privately
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
      return QStringLiteral("der Ordner „%1“ auf dem Weg dorthin gehört einem anderen Benutzer").arg(way);
    if (S_ISDIR(st.st_mode) && (st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX))
      return QStringLiteral("im Ordner „%1“ auf dem Weg dorthin dürfen andere Benutzer Namen ändern").arg(way);
  }
  return {};
}

// Why privateTempFolder found none, by the name asked for: a step that needs the program's own folder
// names its problem, not that of another folder asked for later (the copies' one).
QHash<QString, QString>& tempProblems() {
  static QHash<QString, QString> problems;
  return problems;
}

QString& programTempName() {
  static QString name;
  return name;
}

bool removeTreeAt(int AFolder, int ADepth);

// Removes the entry AName of the folder AFolder: a folder of this user on the device ADevice with what
// it holds, anything else of this user as itself (a link is removed, never followed). Entries of other
// users stay. False when something stays.
bool removeEntryAt(int AFolder, const char* AName, dev_t ADevice, int ADepth) {
  struct stat st {};
  if (::fstatat(AFolder, AName, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (st.st_uid != ::geteuid() || st.st_dev != ADevice) return false;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(AFolder, AName, 0) == 0 || errno == ENOENT;
  if (ADepth > 64) return false;
  const int inner = ::openat(AFolder, AName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (inner < 0) return false;
  struct stat held {};
  const bool same = ::fstat(inner, &held) == 0 && held.st_dev == st.st_dev && held.st_ino == st.st_ino;
  const bool emptied = same && removeTreeAt(inner, ADepth + 1);
  ::close(inner);
  return emptied && ::unlinkat(AFolder, AName, AT_REMOVEDIR) == 0;
}

// Empties the folder held by AFolder as removeEntryAt does.
bool removeTreeAt(int AFolder, int ADepth) {
  struct stat folder {};
  if (::fstat(AFolder, &folder) != 0) return false;
  const int listing = ::dup(AFolder);
  DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
  if (!dir) {
    if (listing >= 0) ::close(listing);
    return false;
  }
  QList<QByteArray> names;
  while (const dirent* entry = ::readdir(dir))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names << QByteArray(entry->d_name);
  ::closedir(dir);
  bool all = true;
  for (const QByteArray& name : names) all = removeEntryAt(AFolder, name.constData(), folder.st_dev, ADepth) && all;
  return all;
}

}  // namespace

QString privateFolderProblem(const QString& APath) {
  struct stat st {};
  if (APath.isEmpty()) return QStringLiteral("es ist keiner angegeben");
  if (!QDir::isAbsolutePath(APath)) return QStringLiteral("„%1“ ist kein vollständiger Pfad").arg(APath);
  if (::lstat(QFile::encodeName(APath).constData(), &st) != 0)
    return QStringLiteral("„%1“ gibt es nicht (mehr)").arg(APath);
  if (S_ISLNK(st.st_mode)) return QStringLiteral("„%1“ ist ein Verweis").arg(APath);
  if (!S_ISDIR(st.st_mode)) return QStringLiteral("„%1“ ist kein Ordner").arg(APath);
  if (st.st_uid != ::geteuid()) return QStringLiteral("„%1“ gehört einem anderen Benutzer").arg(APath);
  // Others may read what the user made readable; none may put anything there.
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return QStringLiteral("„%1“ ist für andere Benutzer beschreibbar").arg(APath);
  return wayProblem(APath);
}

QString privateTempFolder(const QString& name) {
  tempProblems().remove(name);
  // The temporary folder as the system resolves it: a link on the way is looked at as the folders are.
  const QString base = QDir::tempPath();
  const QString resolved = QFileInfo(base).canonicalFilePath();
  QString problem = resolved.isEmpty() ? QStringLiteral("den Ordner „%1“ gibt es nicht").arg(base) : wayProblem(base);
  if (problem.isEmpty()) problem = wayProblem(resolved);
  if (problem.isEmpty()) {
    const QString shared = QDir(resolved).filePath(name);
    if (makePrivate(shared) && privateFolderProblem(shared).isEmpty()) return shared;
    const QString own = shared + QLatin1Char('-') + QString::number(::geteuid());
    if (makePrivate(own) && (problem = privateFolderProblem(own)).isEmpty()) return own;
    if (problem.isEmpty()) problem = privateFolderProblem(own);
    if (problem.isEmpty()) problem = QStringLiteral("„%1“ kann nicht angelegt werden").arg(own);
  }
  tempProblems().insert(name, QStringLiteral("Es gibt keinen privaten Ordner für temporäre Dateien: %1. Dieser Schritt "
                                              "wird nicht ausgeführt. Bitte wenden Sie sich an Ihren Systembetreuer.")
                                   .arg(problem));
  return {};
}

void dropForeignTempDir() {
  const QString named = qEnvironmentVariable("TMPDIR");
  if (named.isEmpty()) return;
  const QString resolved = QFileInfo(named).canonicalFilePath();
  struct stat st {};
  // The folder itself must be root's or this user's too: another user may put anything into his own.
  const bool own = !resolved.isEmpty() && ::stat(QFile::encodeName(resolved).constData(), &st) == 0 &&
                   (st.st_uid == 0 || st.st_uid == ::geteuid());
  if (!own || !wayProblem(named).isEmpty() || !wayProblem(resolved).isEmpty()) qunsetenv("TMPDIR");
}

QString programTempFolder(const QString& name) {
  programTempName() = name;
  return privateTempFolder(name);
}

QString noTempFolderText(const QString& AFolder) {
  if (AFolder.isEmpty())
    return tempProblems().value(programTempName(),
                                QStringLiteral("Es gibt keinen privaten Ordner für temporäre Dateien. Dieser Schritt "
                                               "wird nicht ausgeführt. Bitte wenden Sie sich an Ihren Systembetreuer."));
  const QString problem = privateFolderProblem(AFolder);
  if (problem.isEmpty()) return {};
  return QStringLiteral("Es gibt keinen privaten Ordner für temporäre Dateien: %1. Dieser Schritt wird nicht "
                        "ausgeführt. Bitte wenden Sie sich an Ihren Systembetreuer.")
      .arg(problem);
}

bool ensurePrivateFolder(const QString& APath) { return makePrivate(APath); }

bool removeOwnTree(const QString& APath) {
  const QByteArray native = QFile::encodeName(APath);
  struct stat st {};
  // Never relative to wherever the program was started.
  if (!APath.isEmpty() && !QDir::isAbsolutePath(APath)) return false;
  if (APath.isEmpty() || ::lstat(native.constData(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat held {}, named {};
  bool ok = ::fstat(fd, &held) == 0 && held.st_uid == ::geteuid() && held.st_ino == st.st_ino && removeTreeAt(fd, 0);
  // Removed while the name still holds the folder that was emptied.
  ok = ok && ::lstat(native.constData(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino &&
       ::rmdir(native.constData()) == 0;
  ::close(fd);
  return ok;
}

RunFolder::RunFolder(const QString& parent, const QString& prefix) : parent_(parent), prefix_(prefix) {
  // Leftovers are looked for only in a folder that is the user's alone.
  if (parent_.isEmpty() || !privateFolderProblem(parent_).isEmpty()) return;
  const QDir dir(parent_);
  for (const QString& name : dir.entryList({prefix_ + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
    bool ok = false;
    const qint64 pid = name.mid(prefix_.size()).toLongLong(&ok);
    if (ok && pid != ::getpid() && !processRuns(pid)) removeOwnTree(dir.filePath(name));
  }
}

RunFolder::~RunFolder() { remove(); }

QString RunFolder::path() {
  if (!path_.isEmpty() || parent_.isEmpty()) return path_;
  // The private folder may have been cleaned away meanwhile; it comes back as private as before.
  if (!makePrivate(parent_) || !privateFolderProblem(parent_).isEmpty()) return path_;
  const QString own = QDir(parent_).filePath(prefix_ + QString::number(::getpid()));
  if (makePrivate(own)) path_ = own;
  return path_;
}

void RunFolder::remove() {
  if (path_.isEmpty()) return;
  removeOwnTree(path_);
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

namespace {
const char kKeyName[] = ".schluessel";
// The name a kept note takes: no process number, so no running process holds it.
const char kKeptPrefix[] = "liegen.";
}  // namespace

void PendingNote::keep() {
  if (note_.isEmpty()) return;
  const QFileInfo note(note_);
  if (QFile::rename(note_, note.dir().filePath(QString::fromLatin1(kKeptPrefix) + note.fileName()))) note_.clear();
}

QByteArray leftoverKey() {
  static QMutex lock;
  static QByteArray key;
  static uid_t keyOf = uid_t(-1);
  const QMutexLocker locked(&lock);
  if (!key.isEmpty() && keyOf == ::geteuid()) return key;
  key.clear();
  const QString folder = pendingNotesFolder();
  if (folder.isEmpty()) return {};
  const QByteArray path = QFile::encodeName(QDir(folder).filePath(QString::fromLatin1(kKeyName)));
  for (int attempt = 0; attempt < 2 && key.isEmpty(); ++attempt) {
    int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
      // Made whole under a name of its own first, so no run ever reads half a key.
      const QByteArray made = path + '.' + QByteArray::number(::getpid());
      const int out = ::open(made.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (out < 0) return {};
      QByteArray fresh(32, Qt::Uninitialized);
      QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(fresh.data()), fresh.size() / 4);
      const bool written = ::write(out, fresh.constData(), size_t(fresh.size())) == fresh.size() && ::fsync(out) == 0;
      ::close(out);
      // link() never replaces: of two runs making a key at once, the first one's counts.
      if (written) (void)::link(made.constData(), path.constData());
      ::unlink(made.constData());
      continue;
    }
    if (fd < 0) return {};
    struct stat st {};
    QByteArray read(32, Qt::Uninitialized);
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 &&
        st.st_size == 32 && ::read(fd, read.data(), 32) == 32)
      key = read;
    ::close(fd);
  }
  keyOf = ::geteuid();
  return key;
}

void removeLeftPendingFiles() {
  const QString folder = pendingNotesFolder();
  if (folder.isEmpty()) return;
  const QDir dir(folder);
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
    if (name.startsWith(QString::fromLatin1(kKeyName))) continue;
    const bool kept = name.startsWith(QString::fromLatin1(kKeptPrefix));
    const QString run = kept ? name.mid(int(qstrlen(kKeptPrefix))) : name;
    bool ok = false;
    const qint64 pid = run.section(QLatin1Char('.'), 0, 0).toLongLong(&ok);
    bool timed = false;
    const qint64 start = run.section(QLatin1Char('.'), 2, 2).toLongLong(&timed);
    if (!kept && ok && processRuns(pid, timed ? start : -1)) continue;
    QFile note(dir.filePath(name));
    QByteArray target;
    if (note.open(QIODevice::ReadOnly)) target = note.read(4096);
    note.close();
    // Only a file name that the note gives whole and absolute is removed.
    const QString path = QFile::decodeName(target);
    if (ok && QFileInfo(path).isAbsolute() && !path.contains(QChar(0))) {
      // Its folder out of reach (a stick still out, its mount point perhaps left behind empty): looked
      // at again at the next sweep, for a month.
      const bool there = QFileInfo(path).isDir();
      const bool recent = QFileInfo(note).lastModified().daysTo(QDateTime::currentDateTime()) <= 30;
      if (!there && recent && (kept || !QFileInfo(QFileInfo(path).absolutePath()).isDir())) continue;
      removePending(path);
    }
    note.remove();
  }
}

}  // namespace sys
