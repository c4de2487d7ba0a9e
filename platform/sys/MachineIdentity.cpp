/*
 * Gathers what a mark of use records about its writer (user, host, a keyed hash of the machine id,
 * boot id, pid namespace) and compares a mark's values with the running system. A per-user file of
 * boot ids seen here, appended by noteThisStart and read by knownStarts, tells an earlier boot of
 * this machine from a cloned machine.
 */
#include "platform/sys/MachineIdentity.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QSysInfo>
#include <cerrno>
#include <utility>

#include "platform/sys/UseLock.h"

namespace sys {

namespace {

QString startRecordOverride;  // StartRecordOverride alive

QString startRecordFile() {
  if (!startRecordOverride.isEmpty()) return startRecordOverride;
  const QByteArray folder = "/var/tmp/klw-systemstarts-" + QByteArray::number(::geteuid());
  // An existing folder is accepted here, but only if the checks below show a real directory of
  // this user without group or other permissions; otherwise no record file is used.
  if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st {};
  if (::lstat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 0077) != 0)
    return {};
  return QFile::decodeName(folder + "/starts");
}

constexpr int kMaxStarts = 64;

bool thisMachinesId(const QString& AValue) {
  const QByteArray id = QSysInfo::machineUniqueId();
  // Without a machine id, only a mark that recorded none counts as this machine.
  if (id.isEmpty()) return AValue.isEmpty();
  // Earlier marks held the id itself.
  return AValue == machineHash() || AValue == QString::fromLatin1(id);
}

}  // namespace

QString machineHash() {
  const QByteArray id = QSysInfo::machineUniqueId();
  if (id.isEmpty()) return {};
  // HMAC-SHA256 with the machine id as key over a fixed text, hex-encoded and cut to 32
  // characters.
  return QString::fromLatin1(
      QMessageAuthenticationCode::hash("Markierung einer Datendatei", id, QCryptographicHash::Sha256).toHex().left(32));
}

bool thisMachine(const QString& AId, const QString& AHost) {
  return !AHost.isEmpty() && AHost == QSysInfo::machineHostName() && thisMachinesId(AId);
}

QString bootId() { return QString::fromLatin1(QSysInfo::bootUniqueId()); }

QString pidSpace() {
  char link[64] = {};
  const ssize_t n = ::readlink("/proc/self/ns/pid", link, sizeof link - 1);
  return n > 0 ? QString::fromLatin1(link, int(n)) : QString();
}

bool thisSystem(const QString& ABoot, const QString& APidSpace) {
  // A mark that names no pid namespace matches any namespace.
  return ABoot == bootId() && (APidSpace.isEmpty() || APidSpace == pidSpace());
}

QByteArrayList knownStarts() {
  const QString file = startRecordFile();
  if (file.isEmpty()) return {};
  const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  // At most 64 lines of up to 40 bytes are read in one read call; anything beyond is ignored.
  QByteArray bytes(kMaxStarts * 40, '\0');
  struct stat st {};
  const ssize_t n = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::read(fd, bytes.data(), size_t(bytes.size())) : -1;
  ::close(fd);
  bytes.truncate(n > 0 ? int(n) : 0);
  QByteArrayList starts = bytes.split('\n');
  starts.removeAll(QByteArray());
  return starts;
}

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
  // Written to a scratch file named with the process id and renamed over the record, so a reader
  // sees the old list or the new one whole; on any failure the scratch file is removed.
  if (!written || ::rename(scratch.constData(), QFile::encodeName(file).constData()) != 0) ::unlink(scratch.constData());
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

StartRecordOverride::StartRecordOverride(const QString& AFile) : before_(std::exchange(startRecordOverride, AFile)) {}
StartRecordOverride::~StartRecordOverride() { startRecordOverride = before_; }

}  // namespace sys
