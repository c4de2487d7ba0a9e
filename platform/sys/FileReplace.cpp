#include "platform/sys/FileReplace.h"

#include <dirent.h>
#include <climits>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QPair>
#include <QRandomGenerator>
#include <QSet>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/sys/LongStep.h"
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

// Where PendingFile's writers reach the private folders it holds open.
const QString kHeldFolders = QStringLiteral("/proc/self/fd/");

// The folder a path lies in, as the user knows it: for a file under construction, reached through its
// private folder's descriptor, the folder beside whose target that private one lies.
QString folderOf(const QString& APath) {
  const QString folder = QFileInfo(APath).absolutePath();
  if (folder.startsWith(kHeldFolders)) {
    const QString held = QFileInfo(folder).canonicalFilePath();
    if (!held.isEmpty()) return QDir::toNativeSeparators(QFileInfo(held).absolutePath());
  }
  return QDir::toNativeSeparators(folder);
}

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

bool sameEntry(const struct stat& AOne, const struct stat& ATwo) {
  return AOne.st_dev == ATwo.st_dev && AOne.st_ino == ATwo.st_ino;
}

// Whether the name AName in the folder held by AFolder (not followed when a link) still holds what AFd
// holds: in a folder without the sticky bit a colleague may have put something else under it.
bool stillNamedAt(int AFd, int AFolder, const QByteArray& AName) {
  struct stat held {}, named {};
  return ::fstat(AFd, &held) == 0 && ::fstatat(AFolder, AName.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         sameEntry(held, named);
}

// Whether APath's folder, as its name leads there now, is still the folder AFolder holds: a colleague
// may have renamed it away and put a link or a folder of his under its name.
bool folderStillNamed(int AFolder, const QString& APath) {
  struct stat held {}, named {};
  return ::fstat(AFolder, &held) == 0 && statOf(QFileInfo(APath).absolutePath(), named) && sameEntry(held, named);
}

// A copy of the file AName under AKeep, both in the folder AFolder: created new (never over an existing
// file, nor through a link), durable before it counts, its rights set through its own descriptor. AKept
// receives what the copy is.
bool copyNewAt(int AFolder, const QByteArray& AName, const QByteArray& AKeep, struct stat& AKept) {
  QFile source;
  if (!adoptDescriptor(source, ::openat(AFolder, AName.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC), QIODevice::ReadOnly))
    return false;
  const int fd = ::openat(AFolder, AKeep.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  QFile target;
  if (!adoptDescriptor(target, fd, QIODevice::WriteOnly)) return false;
  QByteArray buffer(1 << 16, Qt::Uninitialized);
  bool ok = true;
  for (qint64 n; ok && (n = source.read(buffer.data(), buffer.size())) != 0;)
    ok = n > 0 && target.write(buffer.constData(), n) == n;
  ok = ok && target.flush() && ::fsync(fd) == 0;
  const int error = errno;
  struct stat st {};
  if (ok && ::fstat(source.handle(), &st) == 0) ::fchmod(fd, st.st_mode & 0777);
  const bool ours = stillNamedAt(fd, AFolder, AKeep) && ::fstat(fd, &AKept) == 0;
  target.close();
  if (!ok || target.error() != QFileDevice::NoError) {
    if (ours) ::unlinkat(AFolder, AKeep.constData(), 0);
    errno = error ? error : EIO;
    return false;
  }
  return true;
}

// The new file takes the access rights of the one it replaces: a school's file shared by a group stays
// writable for the group. The owner follows where the user may give it away (root), the group where
// the user belongs to it. Set through the new file's descriptor; a link under APath lends nothing.
void keepAccessOf(int AFolder, const QByteArray& AName, int ANewFile) {
  struct stat old {};
  if (::fstatat(AFolder, AName.constData(), &old, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(old.st_mode)) return;
  // Where neither is allowed, the file keeps the user's group, with the mode of the old one.
  const bool given = ::fchown(ANewFile, old.st_uid, old.st_gid) == 0 || ::fchown(ANewFile, uid_t(-1), old.st_gid) == 0;
  Q_UNUSED(given);
  // After chown, which may clear the set-ID bits.
  ::fchmod(ANewFile, old.st_mode & 07777);
}

// ANewFile opened without following a link, when it is a regular file with no other name: what this
// program built. A colleague who may write in the folder can put something else under the name
// meanwhile (a link to one of the user's files, or a second name of one); -1 then.
int openOwnNewFile(int AFolder, const QByteArray& ANewFile) {
  const int fd = ::openat(AFolder, ANewFile.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The sentence when the folder of APath no longer stands under its name: AWritten when the file had
// gone into it already.
QString folderSwappedText(const QString& APath, bool AWritten) {
  return QStringLiteral("Der Ordner \"%1\" wurde beim Schreiben der Datei \"%2\" umbenannt oder durch einen anderen "
                        "Ordner oder eine Verknüpfung ersetzt (etwa von einem anderen Benutzer des Ordners darüber). %3 "
                        "Bitte prüfen Sie den Ordner und versuchen Sie es erneut.")
      .arg(QDir::toNativeSeparators(QFileInfo(APath).absolutePath()), QFileInfo(APath).fileName(),
           AWritten ? QStringLiteral("Die Datei liegt im umbenannten Ordner, nicht unter diesem Namen.")
                    : QStringLiteral("Die Datei wurde nicht geschrieben; an anderer Stelle wurde nichts geändert."));
}

// The folder held (AFolder) no longer answers: its stick was pulled, its share dropped. Its disk is
// asked, not its attributes, which the system may answer from its cache.
bool folderOutOfReach(int AFolder) {
  struct statfs disk {};
  return ::fstatfs(AFolder, &disk) != 0;
}

// folderSwappedText, unless the folder held (AFolder) is out of reach itself: then that is the reason,
// not a colleague's rename.
QString folderLostOrSwappedText(int AFolder, const QString& APath, bool AWritten) {
  if (folderOutOfReach(AFolder)) return writeErrorText(APath, ENOTCONN);
  return folderSwappedText(APath, AWritten);
}

QString swappedText(const QString& APath) {
  return QStringLiteral("Die Datei \"%1\" wurde nicht geschrieben: ihre Zwischendatei im Ordner \"%2\" wurde während "
                        "des Schreibens durch eine andere Datei oder eine Verknüpfung ersetzt (etwa von einem anderen "
                        "Benutzer dieses Ordners). Bitte versuchen Sie es erneut oder wählen Sie einen anderen Ordner.")
      .arg(QFileInfo(APath).fileName(), folderOf(APath));
}

}  // namespace

bool syncFile(const QString& APath) { return syncPath(APath, O_RDONLY); }

void setProtectedFiles(const std::function<QStringList()>& AHook) { protectedFiles() = AHook; }

namespace {

// The guard's refusal of a protected file or one of its journals.
QString protectedRefusal(const QString& APath) {
  if (APath.isEmpty() || !protectedFiles()) return {};
  const QString name = QFileInfo(APath).fileName();
  for (const QString& file : protectedFiles()()) {
    if (file.isEmpty()) continue;
    for (const QLatin1String suffix : {QLatin1String(""), QLatin1String("-journal"), QLatin1String("-wal"), QLatin1String("-shm")}) {
      // A journal may not exist yet: its name counts when the rest of it names the protected file.
      const bool journal = !suffix.isEmpty() && name.endsWith(suffix, Qt::CaseInsensitive);
      if (sameFile(APath, file + suffix) || (journal && sameFile(APath.chopped(suffix.size()), file)))
        return QStringLiteral("Die geöffnete Datendatei \"%1\" kann nicht überschrieben werden. Bitte wählen Sie "
                              "einen anderen Dateinamen.")
            .arg(QFileInfo(file).fileName());
    }
  }
  return {};
}

}  // namespace

QString writeRefusal(const QString& APath) {
  const QString name = QFileInfo(APath).fileName();
  // Windows and the systems of many sticks drop or refuse such an end: the file would not open there.
  if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
    return QStringLiteral("Der Dateiname \"%1\" endet auf einen Punkt oder ein Leerzeichen; eine solche Datei können "
                          "andere Systeme (etwa Windows oder ein USB-Stick) nicht öffnen. Bitte wählen Sie einen Namen "
                          "ohne Punkt oder Leerzeichen am Ende.")
        .arg(name);
  return protectedRefusal(APath);
}

bool isProtectedFile(const QString& APath) { return !protectedRefusal(APath).isEmpty(); }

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

// The login of another user whose file APath is, in a folder with the sticky bit: there only its owner
// (and the folder's) may replace or remove it, however freely the folder takes new files. Empty else.
QString stickyOwner(const QString& APath) {
  const uid_t me = ::geteuid();
  struct stat file {}, folder {};
  if (me == 0 || ::lstat(QFile::encodeName(APath).constData(), &file) != 0 ||
      ::stat(QFile::encodeName(QFileInfo(APath).absolutePath()).constData(), &folder) != 0 ||
      (folder.st_mode & S_ISVTX) == 0 || file.st_uid == me || folder.st_uid == me)
    return {};
  if (const passwd* pw = ::getpwuid(file.st_uid)) return QString::fromLocal8Bit(pw->pw_name);
  return QString::number(file.st_uid);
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
  // A stick pulled or a share dropped while it was written: no fault of the name. A read or write
  // error is one only where the folder still answers.
  struct stat there {};
  const bool gone = AErrno == ENOTCONN || AErrno == ECONNABORTED || AErrno == ENODEV || AErrno == ESTALE ||
                    (AErrno == EIO && ::stat(QFile::encodeName(QFileInfo(APath).absolutePath()).constData(), &there) != 0);
  if (gone)
    return QStringLiteral("Die Datei \"%1\" wurde nicht geschrieben: der Datenträger von \"%2\" ist nicht mehr "
                          "erreichbar (USB-Stick abgezogen oder Netzlaufwerk getrennt?). Bitte verbinden Sie ihn wieder "
                          "und versuchen Sie es dann erneut.")
        .arg(name, folder);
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
      if (const QString owner = stickyOwner(APath); !owner.isEmpty())
        why = QStringLiteral("die vorhandene Datei gehört dem Benutzer \"%1\", und in diesem Ordner darf nur ihr "
                             "Besitzer sie ersetzen oder löschen").arg(owner);
      else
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
  // Nothing said: the disk is not asked (on a share that costs a round trip).
  if (saidDiskProblems().isEmpty()) return false;
  const int problem = diskProblem(APath);
  quint64 device = 0;
  return (problem == ENOSPC || problem == EROFS) && deviceOf(APath, device) &&
         saidDiskProblems().contains({device, problem});
}

QString diskProblemText(const QString& APath) {
  const int problem = diskProblem(APath);
  return problem ? writeErrorText(APath, problem) : QString();
}

namespace {

// replaceOwnFile for the file ANewFile in the folder AFolder (a descriptor, or AT_FDCWD for a path) onto
// the name ATargetName in the folder ATargetFolder held open, which is APath's as the user chose it.
bool replaceAt(int AFolder, const QByteArray& ANewFile, int ATargetFolder, const QByteArray& ATargetName,
               const QString& APath, QString* AError) {
  // Another program working in the file would go on writing into the old one, and its work would be lost.
  if (const QString refusal = inUseRefusal(APath); !refusal.isEmpty()) {
    if (AError) *AError = refusal;
    return false;
  }
  // The file goes into the folder held, and only while that one is still the folder the user named.
  if (!folderStillNamed(ATargetFolder, APath)) {
    if (AError) *AError = folderLostOrSwappedText(ATargetFolder, APath, false);
    return false;
  }
  const int fd = openOwnNewFile(AFolder, ANewFile);
  if (fd < 0) {
    if (AError) *AError = swappedText(APath);
    return false;
  }
  keepAccessOf(ATargetFolder, ATargetName, fd);
  struct stat built {}, named {};
  // The rights went to the file the descriptor holds: it must still be the one under the name.
  bool ok = ::fstat(fd, &built) == 0 && ::fstatat(AFolder, ANewFile.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameEntry(built, named);
  if (!ok) {
    ::close(fd);
    if (AError) *AError = swappedText(APath);
    return false;
  }
  if (::renameat(AFolder, ANewFile.constData(), ATargetFolder, ATargetName.constData()) != 0) {
    const int error = errno;
    ::close(fd);
    if (AError) *AError = writeErrorText(APath, error);
    return false;
  }
  ok = stillNamedAt(fd, ATargetFolder, ATargetName);
  ::close(fd);
  runLongStep(fileWaitText(), [ATargetFolder] { ::fsync(ATargetFolder); });
  if (!ok) {
    if (AError) *AError = swappedText(APath);
    return false;
  }
  if (!folderStillNamed(ATargetFolder, APath)) {
    if (AError) *AError = folderLostOrSwappedText(ATargetFolder, APath, true);
    return false;
  }
  return true;
}

bool replaceGuardedAt(int AFolder, const QByteArray& ANewFile, int ATargetFolder, const QByteArray& ATargetName,
                      const QString& APath, QString* AError) {
  const QString refusal = writeRefusal(APath);
  if (refusal.isEmpty()) return replaceAt(AFolder, ANewFile, ATargetFolder, ATargetName, APath, AError);
  if (AError) *AError = refusal;
  return false;
}

// replaceFile and replaceOwnFile: APath's folder is opened for the one step.
bool replacePath(const QString& ANewFile, const QString& APath, bool AGuarded, QString* AError) {
  QString link;
  const int folder = openChosenFolder(QFileInfo(APath).absolutePath(), &link);
  if (folder < 0) {
    if (AError) *AError = chosenFolderText(APath, errno, link);
    return false;
  }
  const QByteArray name = QFile::encodeName(QFileInfo(APath).fileName());
  const QByteArray file = QFile::encodeName(ANewFile);
  const bool ok = AGuarded ? replaceGuardedAt(AT_FDCWD, file, folder, name, APath, AError)
                           : replaceAt(AT_FDCWD, file, folder, name, APath, AError);
  ::close(folder);
  return ok;
}

// Removes what the folder AFolder (a descriptor) holds; its subfolders stay.
void emptyFolder(int AFolder) {
  const int listing = ::dup(AFolder);
  DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
  if (!dir) {
    if (listing >= 0) ::close(listing);
    return;
  }
  ::rewinddir(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) ::unlinkat(AFolder, name, 0);
  }
  ::closedir(dir);
}

// The file in each folder the program makes for a file under construction: written there while the
// folder is new, it proves later that a folder under a leftover's name is the program's own and names
// the one file (with its journals) that may be removed from it. Keyed with the user's secret, so that
// nobody else can write one that passes.
const char kTokenName[] = ".klw-eigen";
const QByteArray kTokenHead = QByteArrayLiteral("KLW-Zwischenordner 1");
constexpr qint64 kTokenMax = 4096;

QByteArray tokenMac(const QByteArray& AKey, const QByteArray& ANonce, const QByteArray& AName) {
  return QMessageAuthenticationCode::hash(kTokenHead + '\n' + ANonce + '\n' + AName, AKey, QCryptographicHash::Sha256);
}

// Writes the token for the file AName through the token's descriptor AToken.
bool writeToken(int AToken, const QByteArray& AName) {
  const QByteArray key = leftoverKey();
  QByteArray nonce(16, Qt::Uninitialized);
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(nonce.data()), nonce.size() / 4);
  // Without the user's secret the folder is still written; only a later run cannot prove it its own.
  const QByteArray mac = key.isEmpty() ? QByteArray(32, '\0') : tokenMac(key, nonce, AName);
  const QByteArray text = kTokenHead + '\n' + nonce.toHex() + '\n' + AName.toHex() + '\n' + mac.toHex() + '\n';
  return ::write(AToken, text.constData(), size_t(text.size())) == text.size();
}

// The file name the token in the folder AFolder names, when the token is one this user's program wrote
// and shows the folder's owner; empty else.
QByteArray tokenName(int AFolder) {
  const int fd = ::openat(AFolder, kTokenName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat token {}, folder {};
  QByteArray text;
  if (::fstat(fd, &token) == 0 && ::fstat(AFolder, &folder) == 0 && S_ISREG(token.st_mode) &&
      token.st_uid == folder.st_uid && token.st_size <= kTokenMax) {
    text.resize(kTokenMax);
    const ssize_t n = ::read(fd, text.data(), size_t(kTokenMax));
    text.truncate(n > 0 ? n : 0);
  }
  ::close(fd);
  const QList<QByteArray> lines = text.split('\n');
  if (lines.size() < 4 || lines.at(0) != kTokenHead) return {};
  const QByteArray key = leftoverKey();
  const QByteArray nonce = QByteArray::fromHex(lines.at(1));
  const QByteArray name = QByteArray::fromHex(lines.at(2));
  if (key.isEmpty() || nonce.size() != 16 || name.isEmpty() || name.contains('/') || name == kTokenName ||
      tokenMac(key, nonce, name).toHex() != lines.at(3))
    return {};
  return name;
}

// Removes the folder AName of the folder AParent, emptied through AFolder by AEmpty, while its name
// still holds that folder: a colleague may have put something else there in a folder without the
// sticky bit. A FUSE file system (an exFAT stick) keeps a file removed while open under a hidden name
// until it learns the file was closed, which may come a moment after the close: the folder is emptied
// again meanwhile. False when the folder stays (something else in it, or no longer under the name).
bool removeFolderAt(int AFolder, int AParent, const QByteArray& AName, const std::function<void()>& AEmpty) {
  for (int round = 0; round < 50; ++round) {
    AEmpty();
    if (!stillNamedAt(AFolder, AParent, AName)) return false;
    if (::unlinkat(AParent, AName.constData(), AT_REMOVEDIR) == 0) return true;
    if (errno != ENOTEMPTY) return false;
    ::usleep(2000);
  }
  return false;
}

bool removeFolderAt(int AFolder, int AParent, const QByteArray& AName) {
  return removeFolderAt(AFolder, AParent, AName, [AFolder] { emptyFolder(AFolder); });
}

// Why no folder of its own could be made under a name, beside errno's values: the name held something
// else right after it was made.
constexpr int kNotOurs = -2;

// A private folder made new under the name APath in the folder AParent (0700, also where the folder above gives its group more), open,
// with the token for the file AName in it. It keeps the set-group-ID bit it took from a school's shared
// folder, so the file built in it belongs to the folder's group as one made beside its target would.
// What proves the folder this run's is that it was made now (mkdir never takes an existing name) and
// shows the same owner as the token just created in it through the descriptor: on a share that shows
// its server's owner for every file both show that one, and a colleague's folder swapped in before the
// open shows his. -1 with AError: errno, or kNotOurs. A folder made here that cannot be used is
// removed again while the name still holds it.
int makePrivateFolder(int AParent, const QByteArray& APath, const QByteArray& AName, int& AError) {
  if (::mkdirat(AParent, APath.constData(), 0700) != 0) {
    AError = errno;
    return -1;
  }
  const int fd = ::openat(AParent, APath.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    AError = kNotOurs;
    return -1;
  }
  const int token = ::openat(fd, kTokenName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (token < 0) {
    // An empty new folder takes a file unless the disk refuses it; one that holds it already, or does
    // not let its maker write, is not the new one.
    AError = errno == EEXIST || errno == EACCES || errno == EPERM ? kNotOurs : errno;
    if (AError != kNotOurs) removeFolderAt(fd, AParent, APath, [] {});
    ::close(fd);
    return -1;
  }
  struct stat folder {}, made {};
  AError = 0;
  if (::fstat(fd, &folder) != 0 || ::fstat(token, &made) != 0 || !S_ISDIR(folder.st_mode) || folder.st_uid != made.st_uid)
    AError = kNotOurs;
  else if (!writeToken(token, AName))
    AError = errno ? errno : EIO;
  if (::close(token) != 0 && AError == 0) AError = errno;
  if (AError != 0) {
    ::unlinkat(fd, kTokenName, 0);
    if (AError != kNotOurs) removeFolderAt(fd, AParent, APath, [] {});
    ::close(fd);
    return -1;
  }
  ::fchmod(fd, 0700 | (folder.st_mode & S_ISGID));
  return fd;
}

// Removes from the folder AFolder what the program put there: the file the token names, its journals
// and the token. Anything else stays, and with it the folder.
void removeTokenFiles(int AFolder, const QByteArray& AName) {
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    const QByteArray name = AName + suffix;
    struct stat st {};
    if (::fstatat(AFolder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      ::unlinkat(AFolder, name.constData(), 0);
  }
  ::unlinkat(AFolder, kTokenName, 0);
}

// The sentence when no folder of its own could be made beside ATarget: names under its pending name
// APreferred stood in the way or were taken over while they were made.
QString takenText(const QString& ATarget, const QString& APreferred) {
  return QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: im Ordner \"%2\" steht unter \"%3\" (und den "
                        "Namen daneben) etwas, das nicht von diesem Programm stammt, oder ein anderer Benutzer ersetzt "
                        "dort neu angelegte Ordner. Bitte entfernen Sie es oder wählen Sie einen anderen Ordner.")
      .arg(QFileInfo(ATarget).fileName(), folderOf(ATarget), QFileInfo(APreferred).fileName());
}

// The name under which writers reach AName in the folder held by AFolder: through the descriptor, so
// that no name in the shared folder lies on the way; the folder's own name where the system offers
// no such path.
QString pathThrough(int AFolder, const QString& AFolderPath, const QString& AName) {
  const QString through = kHeldFolders + QString::number(AFolder);
  struct stat held {}, seen {};
  if (::fstat(AFolder, &held) == 0 && ::stat(QFile::encodeName(through).constData(), &seen) == 0 && sameEntry(held, seen))
    return through + QLatin1Char('/') + AName;
  return QDir(AFolderPath).filePath(AName);
}

}  // namespace

bool replaceFile(const QString& ANewFile, const QString& APath, QString* AError) {
  return replacePath(ANewFile, APath, true, AError);
}

bool replaceOwnFile(const QString& ANewFile, const QString& APath, QString* AError) {
  return replacePath(ANewFile, APath, false, AError);
}

int openChosenFolder(const QString& APath, QString* AForeignLink, bool APassOnly) {
  if (APath.isEmpty()) {
    errno = ENOENT;
    return -1;
  }
  QStringList steps = QDir::cleanPath(QFileInfo(APath).absoluteFilePath()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  QString way;  // the path walked so far, for the sentence about a link
  int folder = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int links = 0;
  const auto fail = [&folder](int AErrno) {
    if (folder >= 0) ::close(folder);
    errno = AErrno;
    return -1;
  };
  while (folder >= 0 && !steps.isEmpty()) {
    const QString step = steps.takeFirst();
    if (step == QLatin1String(".")) continue;
    const QByteArray name = QFile::encodeName(step);
    struct stat st {};
    if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(errno);
    if (S_ISLNK(st.st_mode)) {
      // Its owner may point it elsewhere at any moment: only root's and the user's own are followed.
      const QString link = (way.isEmpty() ? QStringLiteral("/") : way + QLatin1Char('/')) + step;
      if ((st.st_uid != 0 && st.st_uid != ::geteuid()) || ++links > 40) {
        if (AForeignLink && links <= 40) *AForeignLink = link;
        return fail(ELOOP);
      }
      QByteArray target(PATH_MAX, Qt::Uninitialized);
      const ssize_t n = ::readlinkat(folder, name.constData(), target.data(), size_t(target.size()));
      if (n <= 0 || n >= target.size()) return fail(n < 0 ? errno : ENAMETOOLONG);
      target.truncate(n);
      const QString to = QFile::decodeName(target);
      const QStringList rest = steps;
      steps = to.split(QLatin1Char('/'), Qt::SkipEmptyParts) + rest;
      if (to.startsWith(QLatin1Char('/'))) {
        ::close(folder);
        folder = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        way.clear();
      }
      continue;
    }
    // A folder on the way is passed, not read (O_PATH): as by path, searching it is all it takes.
    const int how = steps.isEmpty() && !APassOnly ? O_RDONLY : O_PATH;
    const int inner = ::openat(folder, name.constData(), how | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner < 0) return fail(errno);
    struct stat held {};
    // What was opened is what was looked at: a name swapped in between is refused.
    if (::fstat(inner, &held) != 0 || !sameEntry(held, st)) {
      ::close(inner);
      return fail(ELOOP);
    }
    ::close(folder);
    folder = inner;
    way = step == QLatin1String("..") ? QFileInfo(way).path() : way + QLatin1Char('/') + step;
  }
  // A way that ended on "." leaves the last folder passed only: it is opened for use now.
  if (folder >= 0 && !APassOnly && (::fcntl(folder, F_GETFL) & O_PATH)) {
    const int opened = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int reason = errno;
    ::close(folder);
    errno = reason;
    return opened;
  }
  return folder;
}

QString swappedWhileOpenedText(const QString& APath) {
  return QStringLiteral("Der Ordner \"%1\" wurde beim Öffnen der Datei \"%2\" umbenannt oder durch einen anderen "
                        "Ordner oder eine Verknüpfung ersetzt (etwa von einem anderen Benutzer des Ordners darüber). Die "
                        "Datei wird deshalb nicht geöffnet. Bitte prüfen Sie den Ordner und öffnen Sie die Datei erneut.")
      .arg(QDir::toNativeSeparators(QFileInfo(APath).absolutePath()), QFileInfo(APath).fileName());
}

QString chosenFolderText(const QString& AFile, int AErrno, const QString& AForeignLink, bool AOpening) {
  if (AErrno == ELOOP && !AForeignLink.isEmpty())
    return QStringLiteral("Die Datei \"%1\" wird nicht %2: auf dem Weg zu ihrem Ordner \"%3\" steht die "
                          "Verknüpfung \"%4\" eines anderen Benutzers, die er jederzeit auf einen anderen Ordner "
                          "richten kann. %5")
        .arg(QFileInfo(AFile).fileName(), AOpening ? QStringLiteral("geöffnet") : QStringLiteral("geschrieben"),
             QDir::toNativeSeparators(QFileInfo(AFile).absolutePath()), QDir::toNativeSeparators(AForeignLink),
             AOpening ? QStringLiteral("Bitte öffnen Sie die Datei in dem Ordner, auf den die Verknüpfung zeigt.")
                      : QStringLiteral("Bitte wählen Sie den Ordner selbst, auf den sie zeigt, oder einen anderen."));
  if (AErrno == ELOOP) return AOpening ? swappedWhileOpenedText(AFile) : folderSwappedText(AFile, false);
  return writeErrorText(AFile, AErrno);
}

int createExclusive(const QString& APath, int AMode) {
  return ::open(QFile::encodeName(APath).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(AMode));
}

bool createPrivateFile(const QString& APath) {
  const int fd = createExclusive(APath);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

void removeWithJournals(const QString& APath, quint64 ADevice, quint64 AInode) {
  if (APath.isEmpty() || !protectedRefusal(APath).isEmpty()) return;
  // Looked at and removed in the folder opened once: a colleague who swaps it for a link to another of
  // the user's folders meanwhile gets none of the names there removed.
  const int folder = openChosenFolder(QFileInfo(APath).absolutePath());
  if (folder < 0) return;
  const QByteArray name = QFile::encodeName(QFileInfo(APath).fileName());
  struct stat st {};
  const bool named = AInode == 0 || (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                                     quint64(st.st_dev) == ADevice && quint64(st.st_ino) == AInode);
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    const QByteArray entry = name + suffix;
    if (named && ::fstatat(folder, entry.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_uid == ::geteuid())
      ::unlinkat(folder, entry.constData(), 0);
  }
  ::close(folder);
}

namespace {

// removePending for the name AName in the folder AParent.
bool removePendingAt(int AParent, const QByteArray& AName) {
  struct stat st {};
  if (AName.isEmpty() || ::fstatat(AParent, AName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return true;
  // A file or a link under the name cannot show whose it is: a colleague may have renamed it there.
  if (!S_ISDIR(st.st_mode)) return false;
  const int folder = ::openat(AParent, AName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return false;
  const QByteArray name = tokenName(folder);
  const bool removed =
      !name.isEmpty() && removeFolderAt(folder, AParent, AName, [folder, &name] { removeTokenFiles(folder, name); });
  ::close(folder);
  return removed;
}

}  // namespace

bool removePending(const QString& APath) {
  struct stat st {};
  if (APath.isEmpty() || ::lstat(QFile::encodeName(APath).constData(), &st) != 0) return true;
  const int parent = openChosenFolder(QFileInfo(APath).absolutePath());
  if (parent < 0) return false;
  const bool removed = removePendingAt(parent, QFile::encodeName(QFileInfo(APath).fileName()));
  ::close(parent);
  return removed;
}

QString pendingName(const QString& APath) {
  const QFileInfo info(APath);
  return info.absoluteDir().filePath(QStringLiteral(".") + info.fileName() + QStringLiteral(".neu"));
}

PendingFile::PendingFile(const QString& ATarget, const QString& AName, bool AGuarded, const HeldFolder* AFolder)
    : target_(ATarget), guarded_(AGuarded) {
  if (AGuarded) error_ = writeRefusal(ATarget);
  if (!error_.isEmpty()) return;
  const QString preferred = AName.isEmpty() ? pendingName(ATarget) : AName;
  error_ = writeRefusal(preferred);
  if (!error_.isEmpty()) return;
  // The folder the user chose, opened once: everything below happens in it, whatever its name leads to
  // meanwhile.
  QString link;
  if (!AFolder) targetFolderFd_ = openChosenFolder(QFileInfo(ATarget).absolutePath(), &link);
  else if (AFolder->stillNamed()) targetFolderFd_ = ::fcntl(AFolder->fd(), F_DUPFD_CLOEXEC, 0);
  if (targetFolderFd_ < 0) {
    error_ = AFolder ? AFolder->error(ATarget) : chosenFolderText(ATarget, errno, link);
    return;
  }
  // What a killed run of this user left goes; anything else under the name stays where it is, and
  // the folder is made under a name of its own.
  const QString preferredName = QFileInfo(preferred).fileName();
  removePendingAt(targetFolderFd_, QFile::encodeName(preferredName));
  const QString inside = QFileInfo(ATarget).fileName();
  name_ = QFile::encodeName(inside);
  int error = 0;
  for (int attempt = 0; attempt < 8 && folderFd_ < 0; ++attempt) {
    const QString name =
        attempt == 0 ? preferredName
                     : QStringLiteral("%1-%2").arg(preferredName).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    note_ = std::make_unique<PendingNote>(QFileInfo(ATarget).absoluteDir().filePath(name));
    folderFd_ = makePrivateFolder(targetFolderFd_, QFile::encodeName(name), name_, error);
    if (folderFd_ >= 0) folder_ = QFile::encodeName(name);
    else if (error != EEXIST && error != kNotOurs) break;
  }
  if (folderFd_ < 0) {
    note_.reset();
    error_ = error == EEXIST || error == kNotOurs ? takenText(ATarget, preferred) : writeErrorText(ATarget, error);
    discard();
    return;
  }
  // The file keeps the target's name: what a writer says about it names the file the user chose.
  fd_ = ::openat(folderFd_, name_.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    error_ = writeErrorText(ATarget, errno);
    discard();
    return;
  }
  path_ = pathThrough(folderFd_, QFileInfo(ATarget).absoluteDir().filePath(QFile::decodeName(folder_)), inside);
}

void PendingFile::takePermissionsOf(const QString& APath) {
  struct stat st {};
  if (fd_ >= 0 && ::stat(QFile::encodeName(APath).constData(), &st) == 0) ::fchmod(fd_, st.st_mode & 0777);
}

PendingFile::~PendingFile() { discard(); }

bool PendingFile::commit() {
  if (path_.isEmpty()) return false;
  // A slow stick takes seconds here: the window meanwhile goes on painting.
  int syncError = 0;
  runLongStep(fileWaitText(), [this, &syncError] {
    if (::fsync(fd_) != 0) syncError = errno;
  });
  if (syncError != 0) error_ = writeErrorText(target_, syncError);
  else if (guarded_) replaceGuardedAt(folderFd_, name_, targetFolderFd_, name_, target_, &error_);
  else replaceAt(folderFd_, name_, targetFolderFd_, name_, target_, &error_);
  discard();
  return error_.isEmpty();
}

void PendingFile::fail() {
  // Looked at while the file still takes its room: a full disk shows as full. Named by the target's
  // folder, on the same disk.
  if (error_.isEmpty() && !path_.isEmpty()) error_ = diskProblemText(target_);
  discard();
}

void PendingFile::discard() {
  // Closed first: a file removed while open stays on some file systems (see removeFolderAt).
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Everything in the private folder is this run's: the file unless the rename took it, its
  // journals and what its writer left.
  if (folderFd_ >= 0) {
    // Where the disk went meanwhile (a stick pulled), the folder stays until it is back: noted for then.
    if (!removeFolderAt(folderFd_, targetFolderFd_, folder_) && note_ && folderOutOfReach(targetFolderFd_))
      note_->keep();
    ::close(folderFd_);
  }
  folderFd_ = -1;
  if (targetFolderFd_ >= 0) ::close(targetFolderFd_);
  targetFolderFd_ = -1;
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
        bool ok = false;
        // A slow stick takes its time for the bytes too, not only for making them durable.
        runLongStep(fileWaitText(), [&] {
          // Never through a link a colleague put under the name meanwhile.
          QFile f;
          const int fd = ::open(QFile::encodeName(APending).constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
          ok = adoptDescriptor(f, fd, QIODevice::WriteOnly) && f.write(AData) == AData.size() && f.flush();
        });
        return ok;
      },
      AError);
}

bool adoptDescriptor(QFile& AFile, int AFd, QIODevice::OpenMode AMode) {
  if (AFd < 0) return false;
  if (AFile.open(AFd, AMode, QFileDevice::AutoCloseHandle)) return true;
  // Refused before the file took it: closed here, and only here.
  ::close(AFd);
  return false;
}

FolderAnchor folderAnchor(const QString& APath) {
  QString folder = QDir::cleanPath(QFileInfo(APath).absoluteFilePath());
  struct stat st {};
  while (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (folder == QLatin1String("/")) return {};
    folder = QFileInfo(folder).absolutePath();
  }
  return {folder, quint64(st.st_dev)};
}

bool makeFoldersBelow(const QString& AFolder, const FolderAnchor& AAnchor, QString* AError) {
  const QString wanted = QDir::cleanPath(QFileInfo(AFolder).absoluteFilePath());
  const FolderAnchor anchor = AAnchor.ok() ? AAnchor : folderAnchor(wanted);
  struct stat st {};
  const bool below = anchor.ok() && (wanted == anchor.folder || wanted.startsWith(anchor.folder == QLatin1String("/")
                                                                                       ? anchor.folder
                                                                                       : anchor.folder + QLatin1Char('/')));
  if (!below || ::stat(QFile::encodeName(anchor.folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
      quint64(st.st_dev) != anchor.device) {
    if (AError)
      *AError = QStringLiteral("Der Ordner \"%1\" ist nicht mehr erreichbar (etwa ein abgezogener USB-Stick oder eine "
                               "getrennte Netzwerkfreigabe); dort wurde nichts angelegt. Bitte verbinden Sie den "
                               "Datenträger wieder oder wählen Sie einen anderen Ordner.")
                    .arg(QDir::toNativeSeparators(anchor.ok() ? anchor.folder : wanted));
    return false;
  }
  const int folder = makeFoldersHeld(wanted, AError);
  if (folder < 0) return false;
  // The folder reached on the disk of the one chosen: never through a link onto another.
  const bool same = ::fstat(folder, &st) == 0 && quint64(st.st_dev) == anchor.device;
  ::close(folder);
  if (!same && AError) *AError = writeErrorText(wanted, ENOTDIR);
  return same;
}

HeldFolder::HeldFolder(const QString& AFolder) : path_(QDir::cleanPath(QFileInfo(AFolder).absoluteFilePath())) {
  fd_ = openChosenFolder(path_, &link_);
  if (fd_ < 0) errno_ = errno;
}

HeldFolder::~HeldFolder() {
  if (fd_ >= 0) ::close(fd_);
}

QString HeldFolder::error(const QString& AFile, bool AOpening) const {
  if (fd_ >= 0 && !stillNamed()) return AOpening ? swappedWhileOpenedText(AFile) : folderSwappedText(AFile, false);
  return chosenFolderText(AFile, errno_, link_, AOpening);
}

bool HeldFolder::stillNamed() const {
  struct stat held {}, named {};
  return fd_ >= 0 && ::fstat(fd_, &held) == 0 && statOf(path_, named) && sameEntry(held, named);
}

bool HeldFolder::exists(const QString& AName) const {
  struct stat st {};
  return fd_ >= 0 && ::fstatat(fd_, QFile::encodeName(AName).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool HeldFolder::keep(const QString& AName, const QString& AKeep) {
  if (!stillNamed()) {
    errno = fd_ >= 0 ? ELOOP : errno_;
    return false;
  }
  const QByteArray name = QFile::encodeName(AName);
  const QByteArray keep = QFile::encodeName(AKeep);
  struct stat kept {}, from {};
  if (::fstatat(fd_, name.constData(), &from, AT_SYMLINK_NOFOLLOW) != 0) return false;
  // A second name never follows a link at the file's name: what stands there is what is kept.
  if (::linkat(fd_, name.constData(), fd_, keep.constData(), 0) == 0) {
    if (::fstatat(fd_, keep.constData(), &kept, AT_SYMLINK_NOFOLLOW) != 0) return false;
  } else if (errno == EEXIST || !copyNewAt(fd_, name, keep, kept)) {
    // An existing name is never replaced; other failures (no hard links here) fall back to a copy.
    return false;
  }
  kept_ = {quint64(kept.st_dev), quint64(kept.st_ino)};
  from_ = {quint64(from.st_dev), quint64(from.st_ino)};
  ::fsync(fd_);
  return true;
}

bool HeldFolder::removeKept(const QString& AKeep, const QString& AName) {
  struct stat kept {}, file {};
  const QByteArray keep = QFile::encodeName(AKeep);
  // The twin goes only while the file's name still holds what was kept: else it may be the only copy.
  if (kept_.second == 0 || !stillNamed() || ::fstatat(fd_, keep.constData(), &kept, AT_SYMLINK_NOFOLLOW) != 0 ||
      ::fstatat(fd_, QFile::encodeName(AName).constData(), &file, AT_SYMLINK_NOFOLLOW) != 0 ||
      kept_ != qMakePair(quint64(kept.st_dev), quint64(kept.st_ino)) ||
      from_ != qMakePair(quint64(file.st_dev), quint64(file.st_ino)))
    return false;
  if (::unlinkat(fd_, keep.constData(), 0) != 0) return false;
  kept_ = {};
  ::fsync(fd_);
  return true;
}

bool HeldFolder::replace(const QString& ANewFile, const QString& AName, QString* AError) {
  const QString target = QDir(path_).filePath(AName);
  if (fd_ < 0) {
    if (AError) *AError = error(target);
    return false;
  }
  return replaceGuardedAt(fd_, QFile::encodeName(ANewFile), fd_, QFile::encodeName(AName), target, AError);
}

namespace {

// True when AName in the folder AFolder is the entry AIdentity (device, inode), never through a link.
bool isEntryAt(int AFolder, const QByteArray& AName, const QPair<quint64, quint64>& AIdentity) {
  struct stat st {};
  return AIdentity.second != 0 && ::fstatat(AFolder, AName.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         AIdentity == qMakePair(quint64(st.st_dev), quint64(st.st_ino));
}

}  // namespace

bool HeldFolder::putBack(const QString& AKeep, const QString& AName) {
  const QByteArray keep = QFile::encodeName(AKeep);
  if (fd_ < 0 || !isEntryAt(fd_, keep, kept_) ||
      ::renameat(fd_, keep.constData(), fd_, QFile::encodeName(AName).constData()) != 0)
    return false;
  kept_ = {};
  ::fsync(fd_);
  return true;
}

bool HeldFolder::dropKept(const QString& AKeep) {
  const QByteArray keep = QFile::encodeName(AKeep);
  if (fd_ < 0 || !isEntryAt(fd_, keep, kept_) || ::unlinkat(fd_, keep.constData(), 0) != 0) return false;
  kept_ = {};
  ::fsync(fd_);
  return true;
}

bool HeldFolder::removeIf(const QString& AName, const QPair<quint64, quint64>& AIdentity) {
  const QByteArray name = QFile::encodeName(AName);
  if (fd_ < 0 || !isEntryAt(fd_, name, AIdentity) || ::unlinkat(fd_, name.constData(), 0) != 0) return false;
  ::fsync(fd_);
  return true;
}

HeldFolder::HeldFolder(const QString& AFolder, int AFd)
    : path_(QDir::cleanPath(QFileInfo(AFolder).absoluteFilePath())), fd_(AFd), errno_(AFd < 0 ? EBADF : 0) {}

QPair<quint64, quint64> HeldFolder::identity() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return {};
  return {quint64(st.st_dev), quint64(st.st_ino)};
}

namespace {

// True when the folder held by AFolder holds no entry.
bool holdsNothing(int AFolder) {
  const int list = ::openat(AFolder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = list >= 0 ? ::fdopendir(list) : nullptr;
  if (!dir) {
    if (list >= 0) ::close(list);
    return false;
  }
  bool empty = true;
  while (const dirent* e = ::readdir(dir))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) empty = false;
  ::closedir(dir);
  return empty;
}

}  // namespace

namespace {

std::function<void(const QString&)>& folderMadeHook() {
  static std::function<void(const QString&)> hook;
  return hook;
}

// Why the folder AFolder was not made: the errno AErrno; ALink, another user's link on the way.
QString madeFolderText(const QString& AFolder, int AErrno, const QString& ALink) {
  const QString folder = QDir::toNativeSeparators(AFolder);
  if (AErrno == ELOOP && !ALink.isEmpty())
    return QStringLiteral("Der Ordner \"%1\" wird nicht angelegt: auf dem Weg dorthin steht die Verknüpfung \"%2\" "
                          "eines anderen Benutzers, die er jederzeit auf einen anderen Ordner richten kann. Bitte "
                          "wählen Sie einen anderen Ordner.")
        .arg(folder, QDir::toNativeSeparators(ALink));
  if (AErrno == ELOOP)
    return QStringLiteral("Der Ordner \"%1\" wurde nicht angelegt: ein Ordner auf dem Weg dorthin wurde dabei "
                          "umbenannt oder durch eine Verknüpfung ersetzt (etwa von einem anderen Benutzer des Ordners "
                          "darüber); dort wurde nichts geschrieben. Bitte prüfen Sie den Ordner und versuchen Sie es "
                          "erneut.")
        .arg(folder);
  if (AErrno == ENOTDIR)
    return QStringLiteral("Der Ordner \"%1\" kann nicht angelegt werden: auf dem Weg dorthin steht eine Datei unter "
                          "dem Namen eines Ordners. Bitte wählen Sie einen anderen Ordner.")
        .arg(folder);
  return writeErrorText(AFolder, AErrno);
}

}  // namespace

void setFolderMadeHook(const std::function<void(const QString&)>& AHook) { folderMadeHook() = AHook; }

int makeFoldersHeld(const QString& AFolder, QString* AError) {
  const QString wanted = QDir::cleanPath(QFileInfo(AFolder).absoluteFilePath());
  if (AFolder.isEmpty()) {
    if (AError) *AError = writeErrorText(AFolder, ENOENT);
    errno = ENOENT;
    return -1;
  }
  MadeFolders made;
  QString link;
  int folder = made.make(wanted, 0777, false, {}, {}, &link);
  // A folder made by another run of the program meanwhile stands now: it is opened as one that stood.
  if (folder < 0 && errno == EEXIST) folder = made.make(wanted, 0777, false, {}, {}, &link);
  int error = folder < 0 ? errno : 0;
  // The folder held is the one the path names: else a folder above the ones made was swapped meanwhile.
  struct stat held {}, named {};
  if (folder >= 0 && (::fstat(folder, &held) != 0 || !statOf(wanted, named) || !sameEntry(held, named))) {
    ::close(folder);
    folder = -1;
    error = ELOOP;
  }
  made.keep();
  if (folder < 0) {
    if (AError) *AError = madeFolderText(wanted, error, link);
    errno = error;
  }
  return folder;
}

MadeFolders::~MadeFolders() { keep(); }

int MadeFolders::make(const QString& AFolder, mode_t AMode, bool AExactMode, const std::function<bool(const QString&)>& ABefore,
                      const std::function<void(const QString&, quint64, quint64)>& AMade, QString* AForeignLink) {
  const QStringList steps = QDir::cleanPath(AFolder).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  const auto upTo = [&steps](qsizetype ACount) { return QLatin1Char('/') + steps.mid(0, ACount).join(QLatin1Char('/')); };
  // The nearest folder that stands (a link counts: it is checked, never followed blindly) is opened
  // the whole way checked; what is missing below it is made there.
  qsizetype standing = steps.size();
  struct stat st {};
  while (standing > 0 && ::lstat(QFile::encodeName(upTo(standing)).constData(), &st) != 0 && errno == ENOENT) --standing;
  int folder = openChosenFolder(upTo(standing), AForeignLink);
  for (qsizetype i = standing; folder >= 0 && i < steps.size(); ++i) {
    const QString path = upTo(i + 1);
    const QByteArray name = QFile::encodeName(steps.at(i));
    const auto fail = [&folder](int AErrno) {
      ::close(folder);
      folder = -1;
      errno = AErrno;
    };
    errno = 0;
    if (ABefore && !ABefore(path)) {
      fail(errno ? errno : EIO);
      break;
    }
    if (::mkdirat(folder, name.constData(), AMode) != 0) {
      fail(errno);
      break;
    }
    if (madeHook)
      madeHook(path);
    else if (folderMadeHook())
      folderMadeHook()(path);
    // The name may hold a link or another folder by now: only the empty folder of this user counts (a
    // share shows the owner the server maps, often another one for every file).
    const int inner = ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat made {};
    const bool ours = inner >= 0 && ::fstat(inner, &made) == 0 && (made.st_uid == ::geteuid() || onShare(path));
    if (!ours || !holdsNothing(inner) ||
        (AExactMode && ::fchmod(inner, (AMode & 07777) | (made.st_mode & S_ISGID)) != 0)) {
      const int reason = inner < 0 && errno != ELOOP && errno != ENOTDIR ? errno : ELOOP;
      if (inner >= 0) ::close(inner);
      fail(reason);
      break;
    }
    made_.push_back({path, folder, quint64(made.st_dev), quint64(made.st_ino)});
    if (AMade) AMade(path, quint64(made.st_dev), quint64(made.st_ino));
    folder = inner;
  }
  return folder;
}

QStringList MadeFolders::paths() const {
  QStringList r;
  for (const Made& m : made_) r << m.path;
  return r;
}

QStringList MadeFolders::remove() {
  QStringList staying;
  for (auto m = made_.crbegin(); m != made_.crend(); ++m) {
    const QByteArray name = QFile::encodeName(QFileInfo(m->path).fileName());
    struct stat st {};
    const bool there = ::fstatat(m->parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (there && (quint64(st.st_dev) != m->device || quint64(st.st_ino) != m->inode ||
                  ::unlinkat(m->parent, name.constData(), AT_REMOVEDIR) != 0))
      staying.prepend(m->path);
    // A folder renamed away is out of reach: it stays where it went.
    else if (!there)
      staying.prepend(m->path);
  }
  keep();
  return staying;
}

void MadeFolders::keep() {
  for (const Made& m : made_) ::close(m.parent);
  made_.clear();
}

bool removeMadeFolder(const QString& APath, quint64 ADevice, quint64 AInode) {
  const QString path = QDir::cleanPath(APath);
  const int parent = openChosenFolder(QFileInfo(path).absolutePath());
  if (parent < 0) return false;
  const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
  struct stat st {};
  bool gone = ::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
  if (!gone && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
      (AInode == 0 || (quint64(st.st_dev) == ADevice && quint64(st.st_ino) == AInode)))
    gone = ::unlinkat(parent, name.constData(), AT_REMOVEDIR) == 0;
  ::close(parent);
  return gone;
}

bool makeChosenFolders(const QString& APath, QString* AError) {
  const int folder = makeFoldersHeld(APath, AError);
  if (folder < 0) return false;
  ::close(folder);
  return true;
}

}  // namespace sys
