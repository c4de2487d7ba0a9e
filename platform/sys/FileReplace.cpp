#include "platform/sys/FileReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPair>
#include <QSet>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/sys/TempFolder.h"
#include "platform/sys/UseLock.h"

namespace sys {

namespace {

// errno is kept from a failed open or fsync, so the caller can say why.
bool syncPath(const QString& APath, int AFlags) {
  const int fd = ::open(QFile::encodeName(APath).constData(), AFlags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  errno = error;
  return ok;
}

// The folder a path lies in, as the user knows it.
QString folderOf(const QString& APath) { return QDir::toNativeSeparators(QFileInfo(APath).absolutePath()); }

// Below this the disk counts as full once a write failed: a journal or a file removed after the
// failure gives back a little room before anyone looks.
constexpr qint64 kNearlyFull = 1024 * 1024;

std::function<QStringList()>& protectedFiles() {
  static std::function<QStringList()> hook;
  return hook;
}

// The file a path names once every symbolic link on the way is followed, also a dangling last one;
// a file that does not exist yet keeps its name in the resolved folder.
QString resolvedPath(const QString& APath) {
  QFileInfo info(APath);
  for (int hops = 0; info.isSymLink() && hops < 40; ++hops) info.setFile(info.symLinkTarget());
  if (info.exists()) return info.canonicalFilePath();
  const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
  return folder.isEmpty() ? info.absoluteFilePath() : QDir(folder).filePath(info.fileName());
}

bool statOf(const QString& APath, struct stat& AStat) { return ::stat(QFile::encodeName(APath).constData(), &AStat) == 0; }

// The path as its folders spell it: a name that a folder ignoring letter case (a FAT or exFAT stick)
// finds although the folder does not list it stands for the listed entry it matches.
QString folderSpelling(const QString& AResolved) {
  const QStringList parts = AResolved.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  QString path;
  for (const QString& part : parts) {
    QString name = part;
    const QDir folder(path.isEmpty() ? QStringLiteral("/") : path);
    const QStringList listed = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (!listed.contains(name) && QFileInfo::exists(folder.filePath(name)))
      for (const QString& entry : listed)
        if (entry.compare(name, Qt::CaseInsensitive) == 0) {
          name = entry;
          break;
        }
    path += QLatin1Char('/') + name;
  }
  return path.isEmpty() ? QStringLiteral("/") : path;
}

// Whether two paths name one file: the same resolved name, the same file (device and inode), or, where
// the names differ only in letter case, the same entry as the folder itself finds it (a FUSE mount may
// give every spelling an inode of its own).
bool sameFile(const QString& AOne, const QString& ATwo) {
  const QString one = resolvedPath(AOne);
  const QString two = resolvedPath(ATwo);
  if (one == two) return true;
  struct stat a {}, b {};
  if (!statOf(one, a) || !statOf(two, b)) return false;
  if (a.st_dev == b.st_dev && a.st_ino == b.st_ino) return true;
  if (a.st_dev != b.st_dev || one.compare(two, Qt::CaseInsensitive) != 0) return false;
  return folderSpelling(one) == folderSpelling(two);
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

// The new file takes the access rights of the one it replaces: a school's file shared by a group stays
// writable for the group. The owner follows where the user may give it away (root), the group where
// the user belongs to it.
void keepAccessOf(const QString& APath, const QString& ANewFile) {
  struct stat old {};
  const QByteArray path = QFile::encodeName(APath);
  const QByteArray newFile = QFile::encodeName(ANewFile);
  if (::stat(path.constData(), &old) != 0 || !S_ISREG(old.st_mode)) return;
  // Where neither is allowed, the file keeps the user's group, with the mode of the old one.
  const bool given = ::chown(newFile.constData(), old.st_uid, old.st_gid) == 0 ||
                     ::chown(newFile.constData(), uid_t(-1), old.st_gid) == 0;
  Q_UNUSED(given);
  // After chown, which may clear the set-ID bits.
  ::chmod(newFile.constData(), old.st_mode & 07777);
}

}  // namespace

bool syncFile(const QString& APath) { return syncPath(APath, O_RDONLY); }

void setProtectedFiles(const std::function<QStringList()>& AHook) { protectedFiles() = AHook; }

QString writeRefusal(const QString& APath) {
  if (APath.isEmpty() || !protectedFiles()) return {};
  const QString name = QFileInfo(APath).fileName();
  for (const QString& file : protectedFiles()()) {
    if (file.isEmpty()) continue;
    for (const QLatin1String suffix : {QLatin1String(""), QLatin1String("-journal"), QLatin1String("-wal"), QLatin1String("-shm")}) {
      // A journal may not exist yet: its name counts when the rest of it names the protected file.
      const bool journal = !suffix.isEmpty() && name.endsWith(suffix, Qt::CaseInsensitive);
      if (sameFile(APath, file + suffix) || (journal && sameFile(APath.chopped(suffix.size()), file)))
        return QStringLiteral("Die geöffnete Datendatei kann nicht als Exportdatei verwendet werden. "
                              "Bitte wählen Sie einen anderen Dateinamen.");
    }
  }
  return {};
}

namespace {

// The disks (device numbers) whose fullness or write protection a sentence was made for, by kind.
QSet<QPair<quint64, int>>& saidDiskProblems() {
  static QSet<QPair<quint64, int>> said;
  return said;
}

int diskProblemKind(int AErrno) { return AErrno == EDQUOT ? ENOSPC : AErrno; }

bool deviceOf(const QString& APath, quint64& ADevice) {
  const QFileInfo info(APath);
  struct stat st {};
  if (!statOf(info.isDir() ? info.absoluteFilePath() : info.absolutePath(), st)) return false;
  ADevice = quint64(st.st_dev);
  return true;
}

}  // namespace

QString writeErrorText(const QString& APath, int AErrno) {
  const QString name = QFileInfo(APath).fileName();
  const QString folder = folderOf(APath);
  // These sentences are made to be shown: the disk is remembered, so the same cause is told once.
  quint64 device = 0;
  if ((AErrno == ENOSPC || AErrno == EDQUOT || AErrno == EROFS) && deviceOf(APath, device))
    saidDiskProblems().insert({device, diskProblemKind(AErrno)});
  // Full and write-protected disks are named by their folder: the file's name does not help there (and
  // may be the hidden one of a file under construction), the disk's does.
  switch (AErrno) {
    case ENOSPC:
    case EDQUOT:
      return QStringLiteral("Auf dem Datenträger von \"%1\" ist kein Platz mehr frei. Bitte schaffen Sie dort Platz "
                            "(etwa durch Löschen nicht mehr benötigter Dateien) oder wählen Sie einen anderen Ordner.")
          .arg(folder);
    case EROFS:
      return QStringLiteral("Der Datenträger von \"%1\" ist schreibgeschützt. Bitte heben Sie den Schreibschutz auf oder "
                            "wählen Sie einen anderen Ordner.")
          .arg(folder);
    case EFBIG:
      return QStringLiteral("Die Datei \"%1\" wird zu groß für den Datenträger von \"%2\" und kann dort nicht geschrieben "
                            "werden. Bitte wählen Sie einen anderen Datenträger.")
          .arg(name, folder);
    default:
      break;
  }
  // FAT and exFAT sticks refuse these characters in a name; they say so as a missing folder or a
  // missing right, which would send the user looking for the wrong fault.
  static const QString kNotOnSticks = QStringLiteral("\\:*?\"<>|");
  QStringList characters;
  for (const QChar c : kNotOnSticks)
    if (name.contains(c)) characters << QStringLiteral("„%1“").arg(c);
  const bool folderWritable = ::access(QFile::encodeName(QFileInfo(APath).absolutePath()).constData(), W_OK) == 0;
  if (!characters.isEmpty() && folderWritable && (AErrno == ENOENT || AErrno == EINVAL || AErrno == EACCES || AErrno == EPERM))
    return QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: der Name enthält %2, und die Zeichen "
                          "\\ : * ? \" < > | sind auf diesem Datenträger (etwa einem USB-Stick) in Dateinamen nicht "
                          "erlaubt. Bitte wählen Sie einen anderen Dateinamen.")
        .arg(name, characters.join(QStringLiteral(", ")));
  QString why;
  switch (AErrno) {
    case EBUSY:
    case ETXTBSY:
      why = QStringLiteral("sie wird gerade vom System oder einem anderen Programm benutzt (etwa als eingebundene Datei)");
      break;
    case EACCES:
    case EPERM:
      why = QStringLiteral("es fehlt die Berechtigung, in diesem Ordner zu schreiben");
      break;
    case ENOENT:
    case ENOTDIR:
      why = QStringLiteral("den Ordner gibt es nicht (mehr)");
      break;
    case EISDIR:
      why = QStringLiteral("unter diesem Namen steht ein Ordner");
      break;
    case ENAMETOOLONG:
      why = QStringLiteral("der Name ist zu lang");
      break;
    case EIO:
      why = QStringLiteral("der Datenträger meldet einen Lese- oder Schreibfehler");
      break;
    default:
      why = QStringLiteral("das System meldet den Fehler %1").arg(AErrno);
  }
  return QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2. Bitte wählen Sie einen anderen "
                        "Dateinamen oder Ordner.")
      .arg(name, why);
}

int diskProblem(const QString& APath) {
  const QFileInfo info(APath);
  const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
  struct statvfs disk {};
  if (::statvfs(QFile::encodeName(folder).constData(), &disk) != 0) return errno == ENOENT ? ENOENT : 0;
  if (disk.f_flag & ST_RDONLY) return EROFS;
  if (qint64(disk.f_bavail) * qint64(disk.f_frsize) < kNearlyFull) return ENOSPC;
  if (::access(QFile::encodeName(folder).constData(), W_OK) != 0) return EACCES;
  return 0;
}

bool diskProblemSaid(const QString& APath) {
  const int problem = diskProblem(APath);
  quint64 device = 0;
  return (problem == ENOSPC || problem == EROFS) && deviceOf(APath, device) &&
         saidDiskProblems().contains({device, problem});
}

QString diskProblemText(const QString& APath) {
  const int problem = diskProblem(APath);
  return problem ? writeErrorText(APath, problem) : QString();
}

bool replaceFile(const QString& ANewFile, const QString& APath, QString* AError) {
  const QString refusal = writeRefusal(APath);
  if (refusal.isEmpty()) return replaceOwnFile(ANewFile, APath, AError);
  if (AError) *AError = refusal;
  return false;
}

bool replaceOwnFile(const QString& ANewFile, const QString& APath, QString* AError) {
  // Another program working in the file would go on writing into the old one, and its work would be lost.
  if (const QString refusal = inUseRefusal(APath); !refusal.isEmpty()) {
    if (AError) *AError = refusal;
    return false;
  }
  keepAccessOf(APath, ANewFile);
  if (std::rename(QFile::encodeName(ANewFile).constData(), QFile::encodeName(APath).constData()) != 0) {
    const int error = errno;
    if (AError) *AError = writeErrorText(APath, error);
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
  if (APath.isEmpty() || !writeRefusal(APath).isEmpty()) return;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) QFile::remove(APath + QLatin1String(suffix));
}

QString pendingName(const QString& APath) {
  const QFileInfo info(APath);
  return info.absoluteDir().filePath(QStringLiteral(".") + info.fileName() + QStringLiteral(".neu"));
}

PendingFile::PendingFile(const QString& ATarget) : target_(ATarget) {
  error_ = writeRefusal(ATarget);
  if (!error_.isEmpty()) return;
  const QString pending = pendingName(ATarget);
  error_ = writeRefusal(pending);
  if (!error_.isEmpty()) return;
  removeWithJournals(pending);
  note_ = std::make_unique<PendingNote>(pending);
  if (createPrivateFile(pending)) path_ = pending;
  else error_ = writeErrorText(ATarget, errno);
}

PendingFile::~PendingFile() { discard(); }

bool PendingFile::commit() {
  if (path_.isEmpty()) return false;
  if (!syncFile(path_)) error_ = writeErrorText(target_, errno);
  else if (replaceFile(path_, target_, &error_)) path_.clear();
  discard();
  return error_.isEmpty();
}

void PendingFile::fail() {
  // Looked at while the file still takes its room: a full disk shows as full.
  if (error_.isEmpty() && !path_.isEmpty()) error_ = diskProblemText(path_);
  discard();
}

void PendingFile::discard() {
  if (!path_.isEmpty()) removeWithJournals(path_);
  path_.clear();
}

bool writeReplacing(const QString& APath, const std::function<bool(const QString&)>& AWrite, QString* AError) {
  PendingFile pending(APath);
  bool ok = pending.ok() && AWrite(pending.path());
  if (!ok) pending.fail();
  ok = ok && pending.commit();
  if (!ok && AError) *AError = pending.error();
  return ok;
}

bool writeFile(const QString& APath, const QByteArray& AData, QString* AError) {
  return writeReplacing(
      APath,
      [&AData](const QString& APending) {
        QFile f(APending);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(AData) == AData.size() && f.flush();
      },
      AError);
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
