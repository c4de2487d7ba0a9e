#include "platform/sys/FileLock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <utility>

#include "platform/sys/FileReplace.h"
#include "platform/sys/MarkFile.h"

namespace sys {

namespace {

constexpr off_t kFileLockByte = 0x40000300;
const char* const kHolderAttribute = "user.klw.benutzt";
constexpr int kMaxPathBytes = 4096;
int fileLocksOff = 0;  // NoFileLocks alive

// The descriptors of this process's holds that carry their file's lock (FileHold::fd).
QList<int>& heldLocks() {
  static QList<int> fds;
  return fds;
}

struct flock fileLockRange() {
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = kFileLockByte;
  range.l_len = 1;
  return range;
}

// The open file of this process's hold on the file AStat describes (under whichever name); -1 when none.
int lockedHere(const struct stat& AStat) {
  for (const int fd : heldLocks()) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_dev == AStat.st_dev && st.st_ino == AStat.st_ino) return fd;
  }
  return -1;
}

void pointToMark(int AFd, const QByteArray& AValue) {
  ::fsetxattr(AFd, kHolderAttribute, AValue.constData(), size_t(AValue.size()), 0);
}

// The regular file AName in the folder AFolder, opened with AFlags, never through a link; ASt receives
// what it is. -1 where there is none.
int openInFolder(int AFolder, const QByteArray& AName, int AFlags, struct stat& ASt) {
  if (AFolder < 0 || ::fstatat(AFolder, AName.constData(), &ASt, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(ASt.st_mode))
    return -1;
  const int fd = ::openat(AFolder, AName.constData(), AFlags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0 && (::fstat(fd, &ASt) != 0 || !S_ISREG(ASt.st_mode))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// AFile's folder, opened the whole way checked (openChosenFolder), and AFile's name in it.
struct Checked {
  explicit Checked(const QString& AFile)
      : folder(QFileInfo(AFile).absolutePath()), name(QFile::encodeName(QFileInfo(AFile).fileName())) {}
  bool stat(struct stat& ASt) const {
    return folder.ok() && ::fstatat(folder.fd(), name.constData(), &ASt, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(ASt.st_mode);
  }
  // The name as the system reaches it through the folder held, for calls that take no descriptor (one
  // opened and closed here would drop the locks SQLite holds on the file in this process).
  QByteArray throughHeld() const { return "/proc/self/fd/" + QByteArray::number(folder.fd()) + '/' + name; }
  const HeldFolder folder;
  const QByteArray name;
};

}  // namespace

FileLock lockFile(int AFolder, const QString& AName, int& AFd, quint64& AInode) {
  AFd = -1;
  const QByteArray name = QFile::encodeName(AName);
  struct stat st {};
  if (fileLocksOff > 0 || AFolder < 0 || ::fstatat(AFolder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(st.st_mode))
    return FileLock::None;
  AInode = st.st_ino;
  if (lockedHere(st) >= 0) return FileLock::None;
  AFd = openInFolder(AFolder, name, O_RDWR, st);
  if (AFd < 0) return FileLock::None;
  AInode = st.st_ino;
  struct flock range = fileLockRange();
  if (::fcntl(AFd, F_OFD_SETLK, &range) == 0) return FileLock::Taken;
  return errno == EAGAIN || errno == EACCES ? FileLock::HeldByOther : FileLock::None;
}

void keepFileLock(FileHold& AHold, int AFd, quint64 AInode, const QByteArray& APointer) {
  AHold.fd = AFd;
  AHold.inode = AInode;
  AHold.pointer = APointer;
  if (AHold.fd < 0) return;
  heldLocks() << AHold.fd;
  pointToMark(AHold.fd, AHold.pointer);
}

namespace {

// No other descriptor of this process has the file of AFd open: closing AFd takes no lock of another
// part of the program (SQLite's locks of a file go with any descriptor of it that closes).
bool onlyDescriptor(int AFd) {
  struct stat own {};
  if (::fstat(AFd, &own) != 0) return false;
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return false;
  bool only = true;
  while (const dirent* entry = ::readdir(dir)) {
    bool number = false;
    const int fd = QByteArray(entry->d_name).toInt(&number);
    struct stat st {};
    if (number && fd != AFd && fd != ::dirfd(dir) && ::fstat(fd, &st) == 0 && st.st_dev == own.st_dev &&
        st.st_ino == own.st_ino) {
      only = false;
      break;
    }
  }
  ::closedir(dir);
  return only;
}

}  // namespace

void relockFile(FileHold& AHold, int AFolder) {
  struct stat st {};
  const QString name = QFileInfo(AHold.file).fileName();
  if (AHold.file.isEmpty() || AFolder < 0 ||
      ::fstatat(AFolder, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      quint64(st.st_ino) == AHold.inode)
    return;
  int fd = -1;
  quint64 inode = 0;
  const FileLock result = lockFile(AFolder, name, fd, inode);
  AHold.inode = inode;
  if (result != FileLock::Taken) {
    if (fd >= 0) AHold.parked << fd;
    return;
  }
  if (AHold.fd >= 0) {
    heldLocks().removeOne(AHold.fd);
    // The file that was replaced is let go at once where nothing else of the program has it open: a
    // FUSE stick (exFAT) keeps a replaced file that is still open as a hidden copy beside the new one.
    const int old = std::exchange(AHold.fd, -1);
    if (onlyDescriptor(old)) ::close(old);
    else AHold.parked << old;
  }
  AHold.fd = fd;
  heldLocks() << fd;
  pointToMark(fd, AHold.pointer);
}

void unlockFile(FileHold& AHold) {
  for (const int fd : std::exchange(AHold.parked, {})) ::close(fd);
  if (AHold.fd < 0) return;
  // The file this hold locked, wherever its name went meanwhile.
  QByteArray value(kMaxPathBytes, '\0');
  const ssize_t n = ::fgetxattr(AHold.fd, kHolderAttribute, value.data(), size_t(value.size()));
  if (n == AHold.pointer.size() && value.left(int(n)) == AHold.pointer) ::fremovexattr(AHold.fd, kHolderAttribute);
  heldLocks().removeOne(AHold.fd);
  ::close(std::exchange(AHold.fd, -1));
}

bool lockedElsewhere(const QString& AFile) {
  struct stat st {};
  const Checked file(AFile);
  if (fileLocksOff > 0 || !file.stat(st)) return false;
  int fd = lockedHere(st);
  const bool own = fd >= 0;
  if (!own) fd = openInFolder(file.folder.fd(), file.name, O_RDONLY, st);
  if (fd < 0) return false;
  struct flock range = fileLockRange();
  const bool locked = ::fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
  if (!own) ::close(fd);
  return locked;
}

UseLockHolder fileLockHolder(const QString& AFile, const QString& AOwnMark) {
  UseLockHolder holder;
  QByteArray value(kMaxPathBytes, '\0');
  struct stat st {};
  const Checked file(AFile);
  const ssize_t n = file.stat(st) ? ::lgetxattr(file.throughHeld().constData(), kHolderAttribute, value.data(), size_t(value.size())) : -1;
  if (n > 0 && value.startsWith("Benutzer=")) {
    // A program that could make no mark names itself here.
    value.truncate(n);
    MarkFile found;
    found.exists = true;
    found.bytes = value.left(kMaxMarkBytes);
    holder = holderOf(QString(), found);
  } else if (n > 0) {
    value.truncate(n);
    const QString mark = QFile::decodeName(value);
    const QFileInfo info(mark);
    const MarkFile found = info.isAbsolute() && info.fileName().startsWith(QLatin1Char('.')) &&
                                   info.fileName().endsWith(kMarkSuffix)
                               ? readMark(mark)
                               : MarkFile();
    if (found.exists && found.values().value(QStringLiteral("Datei")) == QString::number(st.st_ino)) {
      holder = holderOf(mark, found);
      if (mark != AOwnMark) holder.elsewhere = info.absolutePath();
    }
  }
  holder.running = true;
  holder.stale = false;
  holder.ours = false;
  return holder;
}

NoFileLocks::NoFileLocks() { ++fileLocksOff; }
NoFileLocks::~NoFileLocks() { --fileLocksOff; }

}  // namespace sys
