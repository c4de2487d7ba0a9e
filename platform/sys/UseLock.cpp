#include "platform/sys/UseLock.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QByteArrayList>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStringList>
#include <QSysInfo>
#include <QTimer>
#include <cerrno>
#include <cstring>

#include "platform/sys/Clock.h"
#include "platform/sys/Process.h"

namespace sys {

namespace {

// A mark is a few short lines; anything longer is no mark of ours and is not read further.
constexpr qint64 kMaxMarkBytes = 4096;
constexpr int kMaxValueChars = 80;
// The longest file name the file systems a data file lives on take (bytes).
constexpr int kMaxNameBytes = 255;
const QString kSuffix = QStringLiteral(".benutzt");
// Scratch and takeover files beside the mark: short names, whatever the data file's name.
const QByteArray kHelperPrefix = ".benutzt-";

struct Hold {
  int count = 0;
  QByteArray token;   // written into the mark, so a release never removes another program's; empty
                      // where no mark could be made and only the file's lock holds
  bool lost = false;  // another program took the mark over
  int takeovers = 0;  // the mark's line "Uebernahmen": it is left released, never removed, when above 0
  QByteArray pointer;  // what the file's attribute says of its holder while locked (pointToMark)
  QString file;       // the data file the mark is for (its real path)
  int fileLock = -1;  // the data file, open with its lock while the mark is held (lockFile)
  quint64 inode = 0;  // the file locked, or judged where it could not be
  QList<int> parked;  // files opened for a lock that failed, closed with the hold (lockFile)
};

QHash<QString, Hold>& holds() {
  static QHash<QString, Hold> h;
  return h;
}

// The mark is readable by everyone in the share: it names the machine by a keyed hash of its id, which
// compares as well as the id itself and tells nothing else.
QString machineHash() {
  const QByteArray id = QSysInfo::machineUniqueId();
  if (id.isEmpty()) return {};
  return QString::fromLatin1(
      QMessageAuthenticationCode::hash("Markierung einer Datendatei", id, QCryptographicHash::Sha256).toHex().left(32));
}

bool thisMachinesId(const QString& AValue) {
  const QByteArray id = QSysInfo::machineUniqueId();
  if (id.isEmpty()) return AValue.isEmpty();
  // Earlier marks held the id itself.
  return AValue == machineHash() || AValue == QString::fromLatin1(id);
}

// Machines installed from one image share their machine id: only id and name together are this one.
bool thisMachine(const QString& AId, const QString& AHost) {
  return !AHost.isEmpty() && AHost == QSysInfo::machineHostName() && thisMachinesId(AId);
}

QString bootId() { return QString::fromLatin1(QSysInfo::bootUniqueId()); }

// The process numbers a mark names are those of its program's pid namespace: a program in another one
// (a container, a sandbox) may run under a number that here is another process or none.
QString pidSpace() {
  char link[64] = {};
  const ssize_t n = ::readlink("/proc/self/ns/pid", link, sizeof link - 1);
  return n > 0 ? QString::fromLatin1(link, int(n)) : QString();
}

// The starts of this machine that this user's programs saw, so that a mark of an earlier start can be
// told from one of a computer installed from the same image (same id, same name, a start of its own).
// Kept on the machine's own disk, in a folder of the user's alone.
QString startRecordOverride;

QString startRecordFile() {
  if (!startRecordOverride.isEmpty()) return startRecordOverride;
  const QByteArray folder = "/var/tmp/klw-systemstarts-" + QByteArray::number(::geteuid());
  if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st {};
  if (::lstat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 0077) != 0)
    return {};
  return QFile::decodeName(folder + "/starts");
}

constexpr int kMaxStarts = 64;

QByteArrayList knownStarts() {
  const QString file = startRecordFile();
  if (file.isEmpty()) return {};
  const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  QByteArray bytes(kMaxStarts * 40, '\0');
  struct stat st {};
  const ssize_t n = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::read(fd, bytes.data(), size_t(bytes.size())) : -1;
  ::close(fd);
  bytes.truncate(n > 0 ? int(n) : 0);
  QByteArrayList starts = bytes.split('\n');
  starts.removeAll(QByteArray());
  return starts;
}

// Notes this start of the machine, before a mark names it.
void noteThisStart() {
  const QByteArray boot = QSysInfo::bootUniqueId();
  QByteArrayList starts = knownStarts();
  if (boot.isEmpty() || starts.contains(boot)) return;
  const QString file = startRecordFile();
  if (file.isEmpty()) return;
  starts << boot;
  while (starts.size() > kMaxStarts) starts.removeFirst();
  const QByteArray scratch = QFile::encodeName(file) + '.' + QByteArray::number(::getpid());
  const int fd = ::open(scratch.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const QByteArray text = starts.join('\n') + '\n';
  const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
  ::close(fd);
  if (!written || ::rename(scratch.constData(), QFile::encodeName(file).constData()) != 0) ::unlink(scratch.constData());
}

// Whether a mark of this machine's identity was written in this very system: the same start and the
// same pid namespace (marks of earlier builds name none), so that its process number can be asked here.
bool thisSystem(const QString& ABoot, const QString& APidSpace) {
  return ABoot == bootId() && (APidSpace.isEmpty() || APidSpace == pidSpace());
}

qint64 pidMax() {
  QFile f(QStringLiteral("/proc/sys/kernel/pid_max"));
  bool ok = false;
  const qint64 max = f.open(QIODevice::ReadOnly) ? f.read(32).trimmed().toLongLong(&ok) : 0;
  return ok && max > 0 ? max : 4194304;  // the kernel's upper limit
}

QString loginName() {
  if (const passwd* pw = ::getpwuid(::getuid())) return QString::fromLocal8Bit(pw->pw_name);
  return qEnvironmentVariable("USER");
}

QString fullName() {
  if (const passwd* pw = ::getpwuid(::getuid()))
    if (pw->pw_gecos) return QString::fromLocal8Bit(pw->pw_gecos).section(QLatin1Char(','), 0, 0).trimmed();
  return {};
}

// A value from a mark is shown to the user: no control characters, no endless text.
QString cleaned(const QString& AValue) {
  QString result;
  for (const QChar c : AValue)
    if (!c.isNonCharacter() && c.category() != QChar::Other_Control && c.category() != QChar::Other_Format) result += c;
  return result.trimmed().left(kMaxValueChars);
}

QByteArray markText(const QByteArray& AToken, quint64 AInode = 0, int AValidSeconds = 0, int ATakeovers = 0) {
  const qint64 pid = ::getpid();
  QString text;
  const auto line = [&text](const char* AKey, const QString& AValue) {
    QString value = AValue;
    value.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    text += QLatin1String(AKey) + QLatin1Char('=') + value + QLatin1Char('\n');
  };
  line("Benutzer", loginName());
  line("Name", fullName());
  line("Rechner", QSysInfo::machineHostName());
  line("Maschine", machineHash());
  line("Systemstart", bootId());
  line("Prozess", QString::number(pid));
  const qint64 start = processStart(pid);
  line("Prozessstart", start < 0 ? QString() : QString::number(start));
  line("Prozessraum", pidSpace());
  line("Seit", sys::now().toUTC().toString(Qt::ISODate));
  line("Kennung", QString::fromLatin1(AToken));
  // Which file the mark is for, so that a program that finds the file locked under another name can
  // tell that the mark the file points to is really its mark (FileLock). Earlier marks have no such line.
  if (AInode != 0) line("Datei", QString::number(AInode));
  // A reader mark: how long after its last change (its last refresh) it counts.
  if (AValidSeconds > 0) line("Gilt", QString::number(AValidSeconds));
  // How often the file was taken over from a running program since a mark was last removed: a program
  // it was taken from may still run and learns of it only from a mark that stays (releasedText).
  // Earlier marks have no such line.
  if (ATakeovers > 0) line("Uebernahmen", QString::number(ATakeovers));
  return text.toUtf8();
}

// The mark AText as its program leaves it when it closes the file: it names the last holder and holds
// nothing. The line that says so comes first: a share may still show a program the length of the mark
// it replaced, and a read cut there keeps it.
QByteArray releasedText(const QByteArray& AText) {
  return "Freigegeben=" + sys::now().toUTC().toString(Qt::ISODate).toUtf8() + '\n' + AText;
}

// A mark as found: what it holds (only a regular file is read, and only its first few KB) and which
// file it is, so that a takeover can tell whether it is still the one judged.
struct MarkFile {
  bool exists = false;
  quint64 inode = 0;
  qint64 changed = 0;  // last change, seconds since 1970
  QByteArray bytes;

  QHash<QString, QString> values() const {
    QHash<QString, QString> result;
    for (const QByteArray& line : bytes.split('\n')) {
      const qsizetype eq = line.indexOf('=');
      if (eq > 0) result.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return result;
  }
  bool sameAs(const MarkFile& AOther) const {
    return exists == AOther.exists && inode == AOther.inode && bytes == AOther.bytes;
  }
  // Which mark this is, as the user is shown it: its bytes, which name a random token (the same name
  // on a share may stand for another file number each time it is looked up); the file number for a
  // mark without readable bytes.
  QByteArray fingerprint() const {
    QCryptographicHash sum(QCryptographicHash::Sha256);
    sum.addData(bytes.isEmpty() ? QByteArray::number(inode) : bytes);
    return sum.result().toHex().left(32);
  }
  int takeovers() const { return qMax(0, values().value(QStringLiteral("Uebernahmen")).toInt()); }
};

// Anybody who may write in the folder can put a named pipe, a device or a link in the mark's place:
// reading never waits for it and never follows it, and such a mark holds nothing readable.
MarkFile readMark(const QString& AMark) {
  MarkFile m;
  const QByteArray name = QFile::encodeName(AMark);
  struct stat st {};
  if (::lstat(name.constData(), &st) != 0) return m;
  m.exists = true;
  m.inode = st.st_ino;
  m.changed = st.st_mtime;
  if (!S_ISREG(st.st_mode)) return m;
  const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // Removed since it was seen; a share lists a removed file for a while yet.
    if (errno == ENOENT) m.exists = false;
    return m;
  }
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && quint64(st.st_ino) == m.inode) {
    m.bytes.resize(kMaxMarkBytes);
    qint64 got = 0;
    while (got < kMaxMarkBytes) {
      const ssize_t n = ::read(fd, m.bytes.data() + got, size_t(kMaxMarkBytes - got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += n;
    }
    m.bytes.truncate(got);
  }
  ::close(fd);
  return m;
}

UseLockHolder holderOf(const QString& AMark, const MarkFile& AFile) {
  UseLockHolder h;
  h.mark = AFile.fingerprint();
  const QHash<QString, QString> values = AFile.values();
  // A process number the system cannot have makes the mark unreadable: nobody, from elsewhere.
  bool numbered = false;
  const qint64 pid = values.value(QStringLiteral("Prozess")).toLongLong(&numbered);
  if (!numbered || pid < 1 || pid > pidMax()) return h;
  h.user = cleaned(values.value(QStringLiteral("Benutzer")));
  h.fullName = cleaned(values.value(QStringLiteral("Name")));
  h.host = cleaned(values.value(QStringLiteral("Rechner")));
  h.since = QDateTime::fromString(values.value(QStringLiteral("Seit")), Qt::ISODate).toLocalTime();
  h.pid = pid;
  if (values.contains(QStringLiteral("Freigegeben"))) {
    h.released = true;
    h.stale = true;
    h.sameMachine = thisMachine(values.value(QStringLiteral("Maschine")), values.value(QStringLiteral("Rechner")));
    return h;
  }
  const bool sameMachine = thisMachine(values.value(QStringLiteral("Maschine")), values.value(QStringLiteral("Rechner")));
  const QString boot = values.value(QStringLiteral("Systemstart"));
  // A mark from an earlier start of this machine is stale whichever process number it names. A start
  // this machine does not know is another computer's of the same image (same id, same name); a mark
  // of another pid namespace names a process that cannot be asked from here: both hold the file like
  // a mark from elsewhere.
  h.sameMachine = sameMachine && thisSystem(boot, values.value(QStringLiteral("Prozessraum")));
  if (sameMachine && boot != bootId() && knownStarts().contains(boot.toLatin1())) {
    h.sameMachine = true;
    h.stale = true;
    return h;
  }
  if (h.sameMachine) {
    bool timed = false;
    const qint64 start = values.value(QStringLiteral("Prozessstart")).toLongLong(&timed);
    // Only this program holds a file: any other process under that number (a system service, a
    // program started later) holds nothing.
    h.stale = !processRuns(h.pid, timed ? start : -1) || !processIsThisProgram(h.pid);
  }
  const auto hold = holds().constFind(AMark);
  h.ours = hold != holds().constEnd() && !hold->lost && !h.stale &&
           hold->token == values.value(QStringLiteral("Kennung")).toLatin1();
  // A mark of this very process that it no longer holds stayed when its folder was out of reach at the
  // release (a dropped share, back now): nobody works with the file under it.
  if (h.sameMachine && !h.stale && !h.ours && h.pid == ::getpid()) h.stale = true;
  return h;
}

QByteArray helperName(const QString& AMark, const QByteArray& AName) {
  return QFile::encodeName(QFileInfo(AMark).absolutePath()) + '/' + kHelperPrefix + AName;
}

// On the disk before it counts: a stick pulled or a share dropped right after must not lose the mark
// while the program goes on writing.
bool writeAll(int fd, const QByteArray& AText) {
  const bool ok = ::write(fd, AText.constData(), size_t(AText.size())) == AText.size() && ::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  errno = error;
  return ok;
}

// Writes the mark new, never over an existing one: a hard link of a complete file where the disk has
// them (so no reader sees half a mark), else a file created exclusively. errno tells a failure.
bool writeMark(const QString& AMark, const QByteArray& AText) {
  const QByteArray mark = QFile::encodeName(AMark);
  const QByteArray scratch = helperName(AMark, QByteArray::number(::getpid()) + '-' +
                                                   QByteArray::number(QRandomGenerator::global()->generate(), 16));
  int fd = ::open(scratch.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  if (!writeAll(fd, AText)) {
    const int error = errno;
    ::unlink(scratch.constData());
    errno = error;
    return false;
  }
  const int linked = ::link(scratch.constData(), mark.constData());
  const int linkError = errno;
  ::unlink(scratch.constData());
  if (linked == 0) return true;
  if (linkError == EEXIST || linkError == ENOSPC || linkError == EDQUOT) {
    errno = linkError;
    return false;
  }
  // No hard links here (FAT, exFAT, some shares).
  fd = ::open(mark.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  if (writeAll(fd, AText)) return true;
  const int error = errno;
  ::unlink(mark.constData());
  errno = error;
  return false;
}

// AMark, still this program's (AText), left released at the close: replaced in one step, so that
// nobody finds no mark meanwhile. Where that fails the mark stays as it is, holding the file still:
// better than a mark gone that a program it was taken from could take for its own removed by hand.
void leaveReleased(const QString& AMark, const QByteArray& AText) {
  const QByteArray scratch = helperName(AMark, QByteArray::number(::getpid()) + '-' +
                                                   QByteArray::number(QRandomGenerator::global()->generate(), 16));
  const int fd = ::open(scratch.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return;
  if (!writeAll(fd, releasedText(AText)) || ::rename(scratch.constData(), QFile::encodeName(AMark).constData()) != 0)
    ::unlink(scratch.constData());
}

// Whether the folder lies on a share or a FUSE disk, whose sizes, times and cached pages of a file
// may be those it remembers rather than the server's (sshfs keeps them for 20 seconds).
bool attributesMayLag(const QByteArray& AFolder) {
  struct statfs st {};
  struct stat folder {};
  if (::statfs(AFolder.constData(), &st) != 0 || ::stat(AFolder.constData(), &folder) != 0) return true;
  switch (static_cast<unsigned long>(st.f_type)) {
    case 0x65735546UL:  // FUSE: sshfs and the like; one on a block device of its own (a stick) is local
      return major(folder.st_dev) == 0;
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x01021997UL:  // 9P
    case 0x00C36400UL:  // Ceph
    case 0x5346414FUL:  // AFS
    case 0x73757245UL:  // Coda
      return true;
    default:
      return false;
  }
}

// The mark stands beside one name of the file; a second name in another folder (a hard link) has a
// mark place of its own. So the holder of a mark also locks the file itself, which every name leads
// to: an open file description lock, which the system drops when its program ends (so it never goes
// stale) and which no close of another descriptor of the file loses. It lies on one byte of the page
// SQLite never uses (that of its pending byte at 1 GiB, for every page size from 1024 up) past
// SQLite's own lock bytes, so it meets none of SQLite's locks. Where a file system takes no such lock
// the mark alone holds, as before; a share that passes no locks between machines (sshfs) keeps them
// on each machine. The file names its holder's mark in an attribute, so that a program refused by the
// lock can say who holds it.
constexpr off_t kFileLockByte = 0x40000300;
const char* const kHolderAttribute = "user.klw.benutzt";
constexpr int kMaxPathBytes = 4096;
int fileLocksOff = 0;  // NoFileLocks alive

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
  for (const Hold& hold : holds()) {
    struct stat st {};
    if (hold.fileLock >= 0 && ::fstat(hold.fileLock, &st) == 0 && st.st_dev == AStat.st_dev && st.st_ino == AStat.st_ino)
      return hold.fileLock;
  }
  return -1;
}

enum class FileLock { Taken, HeldByOther, None };

// Locks AFile. AInode receives the file judged, AFd the file opened for it, also when the lock failed:
// closing a descriptor of the file would drop every lock SQLite holds on it in this process, so a
// caller that may run inside a transaction keeps it until the file is closed. None where it cannot be
// locked here (no file yet, a file system that takes no locks) or this process holds it under another
// name already.
FileLock lockFile(const QString& AFile, int& AFd, quint64& AInode) {
  AFd = -1;
  const QByteArray name = QFile::encodeName(AFile);
  struct stat st {};
  if (fileLocksOff > 0 || ::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return FileLock::None;
  AInode = st.st_ino;
  if (lockedHere(st) >= 0) return FileLock::None;
  AFd = ::open(name.constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (AFd < 0) return FileLock::None;
  struct flock range = fileLockRange();
  if (::fstat(AFd, &st) == 0 && S_ISREG(st.st_mode) && ::fcntl(AFd, F_OFD_SETLK, &range) == 0) {
    AInode = st.st_ino;
    return FileLock::Taken;
  }
  return errno == EAGAIN || errno == EACCES ? FileLock::HeldByOther : FileLock::None;
}

// Whether another program locks AFile (under whichever name).
bool lockedElsewhere(const QString& AFile) {
  const QByteArray name = QFile::encodeName(AFile);
  struct stat st {};
  if (fileLocksOff > 0 || ::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  int fd = lockedHere(st);
  const bool own = fd >= 0;
  if (!own) fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock range = fileLockRange();
  const bool locked = ::fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
  if (!own) ::close(fd);
  return locked;
}

// Who locks AFile, as the mark the file names says: a mark of the file's kind whose file is this one
// (AOwnMark when the holder opened it by the same name). Nobody readable where it names none; the lock
// says that its program runs, whoever it is.
UseLockHolder fileLockHolder(const QString& AFile, const QString& AOwnMark) {
  UseLockHolder holder;
  const QByteArray name = QFile::encodeName(AFile);
  QByteArray value(kMaxPathBytes, '\0');
  struct stat st {};
  const ssize_t n = ::stat(name.constData(), &st) == 0 ? ::getxattr(name.constData(), kHolderAttribute, value.data(), size_t(value.size())) : -1;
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
                                   info.fileName().endsWith(kSuffix)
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

// The file's word on who locks it: the name of the holder's mark, or where it has none, the mark's
// text itself.
void pointToMark(const QString& AFile, const QByteArray& AValue) {
  ::setxattr(QFile::encodeName(AFile).constData(), kHolderAttribute, AValue.constData(), size_t(AValue.size()), 0);
}

// Gives AHold's lock back, and the file's word on its holder while it is still this hold's.
void unlockFile(Hold& AHold) {
  for (const int fd : std::exchange(AHold.parked, {})) ::close(fd);
  if (AHold.fileLock < 0) return;
  const QByteArray file = QFile::encodeName(AHold.file);
  QByteArray value(kMaxPathBytes, '\0');
  const ssize_t n = ::getxattr(file.constData(), kHolderAttribute, value.data(), size_t(value.size()));
  if (n == AHold.pointer.size() && value.left(int(n)) == AHold.pointer) ::removexattr(file.constData(), kHolderAttribute);
  ::close(std::exchange(AHold.fileLock, -1));
}

// The file under the hold's name is another than the one judged at the take (there was none yet: a new
// file; or a restore or a key change put another in its place): the lock goes to it. Asked at every
// commit, so it closes nothing of the file now open (lockFile).
void relockFile(Hold& AHold) {
  struct stat st {};
  if (AHold.file.isEmpty() || ::stat(QFile::encodeName(AHold.file).constData(), &st) != 0 ||
      quint64(st.st_ino) == AHold.inode)
    return;
  int fd = -1;
  quint64 inode = 0;
  const FileLock result = lockFile(AHold.file, fd, inode);
  AHold.inode = inode;
  if (result != FileLock::Taken) {
    if (fd >= 0) AHold.parked << fd;
    return;
  }
  if (AHold.fileLock >= 0) AHold.parked << std::exchange(AHold.fileLock, -1);
  AHold.fileLock = fd;
  pointToMark(AHold.file, AHold.pointer);
}

// The claim of one program on replacing one particular stale mark: names this process, so that a claim
// left by a program that died while replacing can be passed over.
QByteArray claimText() {
  const qint64 pid = ::getpid();
  return machineHash().toLatin1() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n' + QByteArray::number(pid) +
         '\n' + QByteArray::number(processStart(pid)) + '\n' + QSysInfo::bootUniqueId() + '\n' +
         pidSpace().toLatin1() + '\n';
}

// A claim counts while its program can still be replacing, by the test of a mark: on this machine while
// that program runs (this program, started then), from another machine (which cannot be asked) for a
// minute. Anything else under a claim's name (planted, cut off, no plain file) claims nothing.
bool claimAlive(const QString& AClaim) {
  const MarkFile claim = readMark(AClaim);
  if (!claim.exists) return true;  // just finished: the mark is judged anew
  const QList<QByteArray> lines = claim.bytes.split('\n');
  bool numbered = false;
  const qint64 pid = lines.value(2).toLongLong(&numbered);
  if (lines.size() < 4 || !numbered || pid < 1 || pid > pidMax()) return false;
  // Claims of earlier builds name neither start nor pid namespace.
  const bool thisOne = lines.size() < 6 || thisSystem(QString::fromLatin1(lines[4]), QString::fromLatin1(lines[5]));
  if (thisOne && thisMachine(QString::fromLatin1(lines[0]), QString::fromUtf8(lines[1]))) {
    bool timed = false;
    const qint64 start = lines[3].toLongLong(&timed);
    return processRuns(pid, timed ? start : -1) && processIsThisProgram(pid);
  }
  return qAbs(claim.changed - QDateTime::currentSecsSinceEpoch()) < 60;
}

// Claims on one mark: a dead one is passed over for the next number, so this many dead ones (killed
// take-overs, planted files) still leave room; the program that gets a claim removes those below it.
constexpr int kMaxClaims = 64;

enum class Replaced { Yes, Busy, Changed, Failed };

// Replaces the mark ASeen (judged stale, or given up by the user) by AText, as one step among programs:
// only the program whose claim on exactly this mark succeeds removes it, and only while it is still the
// one judged; the others find the new mark. errno tells a failure.
Replaced replaceMark(const QString& AMark, const MarkFile& ASeen, const QByteArray& AText) {
  QCryptographicHash sum(QCryptographicHash::Sha256);
  sum.addData(QFile::encodeName(AMark));
  sum.addData(QByteArray::number(ASeen.inode));
  sum.addData(ASeen.bytes);
  const QByteArray id = sum.result().toHex().left(16);
  const QByteArray text = claimText();
  int claimed = -1;
  // A claim whose program died is passed over for the next number, never removed while others judge it.
  for (int n = 0; n < kMaxClaims && claimed < 0; ++n) {
    const QByteArray claim = helperName(AMark, id + '.' + QByteArray::number(n));
    const int fd = ::open(claim.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      if (!writeAll(fd, text)) {
        const int error = errno;
        ::unlink(claim.constData());
        errno = error;
        return Replaced::Failed;
      }
      claimed = n;
    } else if (errno != EEXIST) {
      return Replaced::Failed;
    } else if (claimAlive(QFile::decodeName(claim))) {
      return Replaced::Busy;
    }
  }
  if (claimed < 0) return Replaced::Busy;
  const auto dropClaims = [&] {
    const int error = errno;
    for (int n = 0; n <= claimed; ++n) ::unlink(helperName(AMark, id + '.' + QByteArray::number(n)).constData());
    errno = error;
  };
  if (!readMark(AMark).sameAs(ASeen)) {
    dropClaims();
    return Replaced::Changed;
  }
  if (::unlink(QFile::encodeName(AMark).constData()) != 0 && errno != ENOENT) {
    dropClaims();
    return Replaced::Failed;
  }
  const bool written = writeMark(AMark, AText);
  const bool taken = errno == EEXIST;
  dropClaims();
  if (written) return Replaced::Yes;
  return taken ? Replaced::Changed : Replaced::Failed;
}

// The file the name leads to: the mark belongs to it, not to a link or a spelling of its path.
QString realPath(const QString& APath) {
  const QFileInfo info(APath);
  if (const QString real = info.canonicalFilePath(); !real.isEmpty()) return real;
  if (const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath(); !folder.isEmpty())
    return QDir(folder).filePath(info.fileName());
  return info.absoluteFilePath();
}

QString markFileName(const QString& AFileName) {
  const QString full = QLatin1Char('.') + AFileName + kSuffix;
  if (QFile::encodeName(full).size() <= kMaxNameBytes) return full;
  // The checksum ignores case, as the mark's name itself does on a disk that does.
  const QString sum = QString::fromLatin1(
      QCryptographicHash::hash(AFileName.toCaseFolded().toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
  const qsizetype room = kMaxNameBytes - 2 - sum.size() - kSuffix.size();
  QString head = AFileName;
  while (!head.isEmpty() && QFile::encodeName(head).size() > room) head.chop(head.back().isLowSurrogate() ? 2 : 1);
  return QLatin1Char('.') + head + QLatin1Char('~') + sum + kSuffix;
}

QString fileNameOf(const QString& APath) { return QFileInfo(APath).fileName(); }

// The folder's disk has (next to) no room left. A share may say so only by a failure of any kind (sshfs
// reports a full disk of its server as an input/output error), so it is asked.
bool diskFull(const QString& AFolder) {
  struct statvfs st {};
  return ::statvfs(QFile::encodeName(AFolder).constData(), &st) == 0 && st.f_blocks > 0 &&
         quint64(st.f_bavail) * quint64(st.f_frsize) < 64 * 1024;
}

// Why no mark can be written for APath (errno AError); AHolder is the mark that stands in its place.
QString noMarkText(const QString& APath, int AError, const UseLockHolder* AHolder = nullptr) {
  const QString intro =
      QStringLiteral("Die Datei \"%1\" kann nicht als benutzt markiert werden").arg(fileNameOf(APath));
  if (AError == ENOSPC || AError == EDQUOT || (AError != EEXIST && diskFull(QFileInfo(APath).absolutePath())))
    return intro + QStringLiteral(": auf ihrem Datenträger ist kein Platz mehr frei.");
  if (AHolder && (AError == EPERM || AError == EACCES)) {
    if (AHolder->user.isEmpty())
      return intro + QStringLiteral(": an ihrer Stelle steht eine Datei, die keine lesbare Markierung ist, und Sie dürfen "
                                    "sie nicht entfernen. %1 Ein Administrator kann sie löschen.")
                         .arg(useLockFileText(APath));
    const QString host = AHolder->host.isEmpty() ? QString() : QStringLiteral(" auf ") + AHolder->host;
    // Only a program of this machine, or one that said so, is known to have ended.
    if (AHolder->stale)
      return intro + QStringLiteral(": ein beendetes Programm von %1%2 hat seine Markierung zurückgelassen, und Sie "
                                    "dürfen sie nicht entfernen. %3 %1 oder ein Administrator kann sie löschen.")
                         .arg(AHolder->who(), host, useLockFileText(APath));
    return intro + QStringLiteral(": sie ist von %1%2 als benutzt markiert, und Sie dürfen diese Markierung nicht "
                                  "ersetzen. %3 %1 oder ein Administrator kann sie löschen, wenn das Programm dort "
                                  "nicht mehr läuft.")
                       .arg(AHolder->who(), host, useLockFileText(APath));
  }
  if (AError == EBUSY || AError == EEXIST)
    return intro + QStringLiteral(": ein anderes Programm übernimmt gerade ihre Markierung. Bitte versuchen Sie es "
                                  "gleich noch einmal.");
  if (AError == EIO || AError == ENOTCONN || AError == ETIMEDOUT)
    return intro + QStringLiteral(": ihr Datenträger oder Netzlaufwerk antwortet nicht.");
  return intro + QStringLiteral(": im Ordner \"%1\" kann keine solche Datei angelegt werden.")
                     .arg(QDir::toNativeSeparators(QFileInfo(APath).absolutePath()));
}

// Reader marks of one file: short names of their own beside its mark, told apart by a checksum of the
// mark's name (case ignored, as the name itself is on a disk that does).
QByteArray readerPrefix(const QString& AMark) {
  return kHelperPrefix + "liest-" +
         QCryptographicHash::hash(QFileInfo(AMark).fileName().toCaseFolded().toUtf8(), QCryptographicHash::Sha256)
             .toHex()
             .left(16) +
         '-';
}

// More reader marks than this are not read: a folder full of planted ones costs nothing.
constexpr int kMaxReaders = 64;

}  // namespace

QString UseLockHolder::who() const {
  if (fullName.isEmpty() || fullName == user) return user;
  return QStringLiteral("%1 (%2)").arg(fullName, user);
}

QString useLockName(const QString& APath) {
  const QFileInfo real(realPath(APath));
  return QDir(real.absolutePath()).filePath(markFileName(real.fileName()));
}

QString useLockFileText(const QString& APath) {
  const QFileInfo mark(useLockName(APath));
  return QStringLiteral("Die Markierung steht in der versteckten Datei \"%1\" im Ordner \"%2\".")
      .arg(mark.fileName(), QDir::toNativeSeparators(mark.absolutePath()));
}

std::optional<UseLockHolder> useLockHolder(const QString& APath) {
  const QString mark = useLockName(APath);
  const MarkFile found = readMark(mark);
  if (!found.exists) return std::nullopt;
  return holderOf(mark, found);
}

QString useLockText(const QString& APath, const UseLockHolder& AHolder) {
  const QString name = QFileInfo(APath).fileName();
  if (AHolder.user.isEmpty())
    return AHolder.running
               ? QStringLiteral("Die Datei \"%1\" wird von einem anderen Programm unter einem anderen Namen benutzt "
                                "(einem zweiten Eintrag derselben Datei in einem Ordner; wer sie benutzt, ist nicht "
                                "lesbar).")
                     .arg(name)
               : QStringLiteral("Die Datei \"%1\" wird von einem anderen Programm benutzt (wer sie benutzt, ist nicht "
                                "lesbar).")
                     .arg(name);
  const QString since = AHolder.since.isValid()
                            ? QStringLiteral(" seit ") + AHolder.since.toString(QStringLiteral("dd.MM.yyyy, HH:mm")) +
                                  QStringLiteral(" Uhr")
                            : QString();
  const QString host = AHolder.host.isEmpty() ? QString() : QStringLiteral(" auf ") + AHolder.host;
  const QString elsewhere =
      AHolder.elsewhere.isEmpty()
          ? QString()
          : QStringLiteral(", dort unter einem anderen Namen im Ordner \"%1\"").arg(QDir::toNativeSeparators(AHolder.elsewhere));
  return QStringLiteral("Die Datei \"%1\" wird%2 von %3%4 benutzt%5.").arg(name, since, AHolder.who(), host, elsewhere);
}

QString inUseRefusal(const QString& APath) {
  std::optional<UseLockHolder> holder = useLockHolder(APath);
  if ((!holder || holder->ours || holder->stale) && lockedElsewhere(realPath(APath)))
    holder = fileLockHolder(realPath(APath), useLockName(APath));
  if (!holder || holder->ours || holder->stale) return {};
  return useLockText(APath, *holder) +
         QStringLiteral(" Solange sie dort geöffnet ist, kann sie nicht ersetzt werden (etwa durch eine "
                        "Wiederherstellung oder ein neues Dateikennwort). Bitte schließen Sie sie dort zuerst.") +
         (holder->running ? QString() : QLatin1Char(' ') + useLockFileText(APath));
}

QList<UseLockHolder> useLockReaders(const QString& APath) {
  QList<UseLockHolder> readers;
  const QString mark = useLockName(APath);
  const QByteArray folder = QFile::encodeName(QFileInfo(mark).absolutePath());
  const QByteArray prefix = readerPrefix(mark);
  DIR* dir = ::opendir(folder.constData());
  if (!dir) return readers;
  int seen = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (::strncmp(entry->d_name, prefix.constData(), size_t(prefix.size())) != 0) continue;
    if (++seen > kMaxReaders) break;
    const QString name = QFile::decodeName(folder + '/' + entry->d_name);
    const MarkFile found = readMark(name);
    UseLockHolder holder = holderOf(name, found);
    if (holder.user.isEmpty() || holder.stale) continue;
    bool timed = false;
    const qint64 valid = found.values().value(QStringLiteral("Gilt")).toLongLong(&timed);
    if (!holder.sameMachine && timed && valid > 0) {
      holder.seen = QDateTime::fromSecsSinceEpoch(found.changed);
      if (found.changed + valid < QDateTime::currentSecsSinceEpoch()) continue;
    }
    readers << holder;
  }
  ::closedir(dir);
  return readers;
}

QString readersText(const QString& APath) {
  QStringList lines;
  const QString name = QFileInfo(APath).fileName();
  for (const UseLockHolder& reader : useLockReaders(APath)) {
    const QString since = reader.since.isValid() ? QStringLiteral(" seit ") +
                                                       reader.since.toString(QStringLiteral("dd.MM.yyyy, HH:mm")) +
                                                       QStringLiteral(" Uhr")
                                                 : QString();
    const QString host = reader.host.isEmpty() ? QString() : QStringLiteral(" auf ") + reader.host;
    const QString seen = reader.seen.isValid() ? QStringLiteral(" (zuletzt gemeldet um %1 Uhr)")
                                                     .arg(reader.seen.toLocalTime().toString(QStringLiteral("HH:mm")))
                                               : QString();
    lines << QStringLiteral("Die Datei \"%1\" ist%2 von %3%4 schreibgeschützt geöffnet%5.")
                 .arg(name, since, reader.who(), host, seen);
  }
  return lines.join(QLatin1Char('\n'));
}

ReaderMark::ReaderMark() = default;
ReaderMark::~ReaderMark() { release(); }

void ReaderMark::take(const QString& APath) {
  release();
  noteThisStart();
  const QString mark = useLockName(APath);
  const QByteArray token = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
  const QString name = QFile::decodeName(QFile::encodeName(QFileInfo(mark).absolutePath()) + '/' +
                                         readerPrefix(mark) + token);
  if (!writeMark(name, markText(token, 0, kReaderValidSeconds))) return;
  path_ = name;
  token_ = token;
  if (!timer_) {
    timer_ = std::make_unique<QTimer>();
    timer_->setInterval(kReaderRefreshSeconds * 1000);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { refresh(); });
  }
  timer_->start();
}

void ReaderMark::refresh() {
  if (path_.isEmpty()) return;
  const QByteArray name = QFile::encodeName(path_);
  if (::utimensat(AT_FDCWD, name.constData(), nullptr, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return;
  // Gone from a reachable folder (removed by hand, lost by a stick): written again.
  struct stat folder {};
  if (::stat(QFile::encodeName(QFileInfo(path_).absolutePath()).constData(), &folder) == 0)
    writeMark(path_, markText(token_, 0, kReaderValidSeconds));
}

void ReaderMark::release() {
  if (timer_) timer_->stop();
  if (path_.isEmpty()) return;
  const QString name = std::exchange(path_, QString());
  if (readMark(name).values().value(QStringLiteral("Kennung")).toLatin1() == token_) QFile::remove(name);
}

StartRecordOverride::StartRecordOverride(const QString& AFile) : before_(std::exchange(startRecordOverride, AFile)) {}
StartRecordOverride::~StartRecordOverride() { startRecordOverride = before_; }

NoFileLocks::NoFileLocks() { ++fileLocksOff; }
NoFileLocks::~NoFileLocks() { --fileLocksOff; }

UseLock& UseLock::operator=(UseLock&& other) noexcept {
  if (this != &other) {
    release();
    path_ = std::exchange(other.path_, QString());
  }
  return *this;
}

UseLock::Result UseLock::take(const QString& APath, bool ATakeOver, UseLockHolder* AHolder, QString* AWhy,
                              const QByteArray& AConfirmed) {
  release();
  const QString mark = useLockName(APath);
  if (auto hold = holds().find(mark); hold != holds().end() && !hold->lost) {
    ++hold->count;
    path_ = mark;
    return Result::Taken;
  }
  // The file itself first: a program holding it under another name is told before any mark is touched.
  const QString file = realPath(APath);
  // Taken before the file is open here: a failed lock's descriptor can go at once.
  struct Locked {
    int fd = -1;
    quint64 inode = 0;
    ~Locked() {
      if (fd >= 0) ::close(fd);
    }
  } locked;
  const FileLock fileLock = lockFile(file, locked.fd, locked.inode);
  if (fileLock != FileLock::Taken && locked.fd >= 0) ::close(std::exchange(locked.fd, -1));
  if (fileLock == FileLock::HeldByOther) {
    if (AHolder) *AHolder = fileLockHolder(file, mark);
    return Result::HeldByOther;
  }
  noteThisStart();
  const quint64 inode = locked.fd >= 0 ? locked.inode : 0;
  const auto keep = [&](const QByteArray& AToken, const QByteArray& AText, int ATakeovers) {
    Hold& hold = holds()[mark];
    ++hold.count;
    hold.token = AToken;
    hold.lost = false;
    hold.takeovers = ATakeovers;
    hold.file = file;
    if (hold.fileLock < 0) {
      hold.fileLock = std::exchange(locked.fd, -1);
      hold.inode = locked.inode;
      // Without a mark the file itself names its holder.
      hold.pointer = AToken.isEmpty() ? AText : QFile::encodeName(mark);
      if (hold.fileLock >= 0) pointToMark(file, hold.pointer);
    }
    path_ = mark;
    return Result::Taken;
  };
  // No mark: the file's lock is kept where it could be taken.
  const auto unmarked = [&](Result AResult, int AError, const UseLockHolder* AStanding = nullptr) {
    if (AWhy) *AWhy = noMarkText(APath, AError, AStanding);
    if (locked.fd >= 0) keep({}, markText({}, inode), 0);
    return AResult;
  };
  const QByteArray token = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
  // A mark found stale (or given up by the user) is replaced; some rounds, while other programs replace
  // or write it at the same moment.
  for (int round = 0; round < 200; ++round) {
    if (round > 0) ::usleep(1000 + QRandomGenerator::global()->bounded(4000));
    const QByteArray text = markText(token, inode);
    if (writeMark(mark, text)) return keep(token, text, 0);
    const int error = errno;
    const bool notPossible = error == EROFS || error == EACCES || error == EPERM;
    // The mark that stands there is read first, whatever kept this one out: its holder is named.
    const MarkFile seen = readMark(mark);
    if (!seen.exists) {
      if (error == EEXIST) continue;
      return unmarked(notPossible ? Result::NotPossible : Result::NoMark, error);
    }
    const UseLockHolder holder = holderOf(mark, seen);
    const bool confirmed = ATakeOver && (AConfirmed.isEmpty() || AConfirmed == holder.mark);
    if (!holder.stale && !confirmed) {
      if (AHolder) *AHolder = holder;
      return Result::HeldByOther;
    }
    if (error != EEXIST) return unmarked(notPossible ? Result::NotPossible : Result::NoMark, error, &holder);
    // A running program's mark taken over: its program may go on believing it holds the file.
    const int takeovers = seen.takeovers() + (holder.stale ? 0 : 1);
    const QByteArray replacing = markText(token, inode, 0, takeovers);
    switch (replaceMark(mark, seen, replacing)) {
      case Replaced::Yes:
        return keep(token, replacing, takeovers);
      case Replaced::Failed: {
        const int failure = errno;
        return unmarked(Result::NoMark, failure, &holder);
      }
      case Replaced::Busy:
      case Replaced::Changed:
        break;
    }
  }
  return unmarked(Result::NoMark, EBUSY);
}

bool UseLock::stillHeld(UseLockHolder* AHolder, const std::function<bool()>& AUntouched) {
  if (path_.isEmpty()) return true;
  const auto hold = holds().find(path_);
  if (hold == holds().end()) return true;
  if (!hold->lost) relockFile(*hold);
  // Without a mark only the file's lock holds, and nobody takes that.
  if (!hold->lost && hold->token.isEmpty()) return true;
  // The mark as found when it was lost: on a share the taker may have closed and removed it a moment
  // later, and its holder is still the one to name.
  MarkFile other;
  for (int round = 0; round < 3 && !hold->lost; ++round) {
    const MarkFile found = readMark(path_);
    if (found.exists) {
      if (found.values().value(QStringLiteral("Kennung")).toLatin1() == hold->token) return true;
      hold->lost = true;
      other = found;
      break;
    }
    // Gone from a folder out of reach: so is the file, and nothing reaches it. Gone from a reachable
    // folder (removed by hand): written again, unless another program has written its own meanwhile.
    const QByteArray folder = QFile::encodeName(QFileInfo(path_).absolutePath());
    struct stat st {};
    if (::stat(folder.constData(), &st) != 0) return true;
    // A taker that saved and closed has removed its mark (a program of an earlier build: this one
    // leaves it released): the file it changed tells, but only where its size, time and first bytes
    // are the disk's own and not those a share remembers.
    if (attributesMayLag(folder) || (AUntouched && !AUntouched())) {
      hold->lost = true;
      break;
    }
    if (writeMark(path_, markText(hold->token, hold->inode, 0, hold->takeovers))) return true;
    if (errno != EEXIST) return true;
  }
  if (!hold->lost) return true;
  if (AHolder) *AHolder = holderOf(path_, other.exists ? other : readMark(path_));
  return false;
}

void UseLock::release() {
  if (path_.isEmpty()) return;
  const QString mark = std::exchange(path_, QString());
  auto hold = holds().find(mark);
  if (hold == holds().end() || --hold->count > 0) return;
  const QByteArray token = hold->token;
  const bool lost = hold->lost;
  const int takeovers = hold->takeovers;
  unlockFile(*hold);
  holds().erase(hold);
  if (lost || token.isEmpty()) return;
  const MarkFile found = readMark(mark);
  if (found.values().value(QStringLiteral("Kennung")).toLatin1() != token) return;
  if (takeovers == 0)
    QFile::remove(mark);
  else
    leaveReleased(mark, found.bytes);
}

}  // namespace sys
