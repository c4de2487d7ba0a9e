#include "platform/sys/MarkFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>
#include <cerrno>

#include "platform/sys/Clock.h"
#include "platform/sys/FileReplace.h"
#include "platform/sys/MachineIdentity.h"
#include "platform/sys/Process.h"

namespace sys {

namespace {

constexpr int kMaxValueChars = 80;

// A value from a mark is shown to the user: no control characters, no endless text.
QString cleaned(const QString& AValue) {
  QString result;
  for (const QChar c : AValue)
    if (!c.isNonCharacter() && c.category() != QChar::Other_Control && c.category() != QChar::Other_Format) result += c;
  return result.trimmed().left(kMaxValueChars);
}

}  // namespace

QHash<QString, QString> MarkFile::values() const {
  QHash<QString, QString> result;
  for (const QByteArray& line : bytes.split('\n')) {
    const qsizetype eq = line.indexOf('=');
    if (eq > 0) result.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
  }
  return result;
}

QByteArray MarkFile::fingerprint() const {
  QCryptographicHash sum(QCryptographicHash::Sha256);
  sum.addData(bytes.isEmpty() ? QByteArray::number(inode) : bytes);
  return sum.result().toHex().left(32);
}

MarkFile readMark(const QString& AMark) { return readMarkAt(AT_FDCWD, QFile::encodeName(AMark)); }

MarkFile readMarkAt(int AFolder, const QByteArray& AName) {
  MarkFile m;
  const QByteArray& name = AName;
  struct stat st {};
  if (::fstatat(AFolder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return m;
  m.exists = true;
  m.inode = st.st_ino;
  m.changed = st.st_mtime;
  if (!S_ISREG(st.st_mode)) return m;
  const int fd = ::openat(AFolder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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
      // Its whole size read: a mark is written once and never grown later, and the read that would
      // only find its end costs a share a round trip.
      if (got >= st.st_size) break;
    }
    m.bytes.truncate(got);
  }
  ::close(fd);
  return m;
}

QByteArray markText(const QByteArray& AToken, quint64 AInode, int AValidSeconds, int ATakeovers) {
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
  h.ours = !h.stale && usesMark(AMark, values.value(QStringLiteral("Kennung")).toLatin1());
  // A mark of this very process that it no longer holds stayed when its folder was out of reach at the
  // release (a dropped share, back now): nobody works with the file under it.
  if (h.sameMachine && !h.stale && !h.ours && h.pid == ::getpid()) h.stale = true;
  return h;
}

QByteArray helperName(const QByteArray& AName) { return kHelperPrefix + AName; }

bool writeAll(int fd, const QByteArray& AText) {
  const bool ok = ::write(fd, AText.constData(), size_t(AText.size())) == AText.size() && ::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  errno = error;
  return ok;
}

bool writeMark(int AFolder, const QByteArray& AMark, const QByteArray& AText) {
  const QByteArray& mark = AMark;
  const QByteArray scratch = helperName(QByteArray::number(::getpid()) + '-' +
                                        QByteArray::number(QRandomGenerator::global()->generate(), 16));
  int fd = ::openat(AFolder, scratch.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  if (!writeAll(fd, AText)) {
    const int error = errno;
    ::unlinkat(AFolder, scratch.constData(), 0);
    errno = error;
    return false;
  }
  const int linked = ::linkat(AFolder, scratch.constData(), AFolder, mark.constData(), 0);
  const int linkError = errno;
  ::unlinkat(AFolder, scratch.constData(), 0);
  if (linked == 0) return true;
  if (linkError == EEXIST || linkError == ENOSPC || linkError == EDQUOT) {
    errno = linkError;
    return false;
  }
  // No hard links here (FAT, exFAT, some shares).
  fd = ::openat(AFolder, mark.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  if (writeAll(fd, AText)) return true;
  const int error = errno;
  ::unlinkat(AFolder, mark.constData(), 0);
  errno = error;
  return false;
}

std::shared_ptr<HeldFolder> folderNow(const std::shared_ptr<HeldFolder>& AHeld, const QString& AShare) {
  if (!AShare.isEmpty()) return std::make_shared<HeldFolder>(AShare);
  struct statfs disk {};
  if (AHeld && AHeld->ok() && ::fstatfs(AHeld->fd(), &disk) != 0) return std::make_shared<HeldFolder>(AHeld->path());
  return AHeld;
}

}  // namespace sys
