#include "platform/sys/UseLock.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSysInfo>
#include <cerrno>

#include "platform/sys/Clock.h"
#include "platform/sys/Process.h"

namespace sys {

namespace {

// A mark is a few short lines; anything longer is no mark of ours and is not read further.
constexpr qint64 kMaxMarkBytes = 4096;
constexpr int kMaxValueChars = 80;

struct Hold {
  int count = 0;
  QByteArray token;  // written into the mark, so a release never removes another program's
};

QHash<QString, Hold>& holds() {
  static QHash<QString, Hold> h;
  return h;
}

QString machineId() { return QString::fromLatin1(QSysInfo::machineUniqueId()); }
QString bootId() { return QString::fromLatin1(QSysInfo::bootUniqueId()); }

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

QByteArray markText(const QByteArray& AToken) {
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
  line("Maschine", machineId());
  line("Systemstart", bootId());
  line("Prozess", QString::number(pid));
  const qint64 start = processStart(pid);
  line("Prozessstart", start < 0 ? QString() : QString::number(start));
  line("Seit", sys::now().toUTC().toString(Qt::ISODate));
  line("Kennung", QString::fromLatin1(AToken));
  return text.toUtf8();
}

QHash<QString, QString> readMark(const QString& AMark, bool* AExists) {
  QHash<QString, QString> values;
  QFile file(AMark);
  *AExists = file.exists();
  if (!file.open(QIODevice::ReadOnly)) return values;
  for (const QByteArray& line : file.read(kMaxMarkBytes).split('\n')) {
    const int eq = line.indexOf('=');
    if (eq > 0) values.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
  }
  return values;
}

UseLockHolder holderOf(const QString& AMark, const QHash<QString, QString>& AValues) {
  UseLockHolder h;
  h.user = cleaned(AValues.value(QStringLiteral("Benutzer")));
  h.fullName = cleaned(AValues.value(QStringLiteral("Name")));
  h.host = cleaned(AValues.value(QStringLiteral("Rechner")));
  h.since = QDateTime::fromString(AValues.value(QStringLiteral("Seit")), Qt::ISODate).toLocalTime();
  h.pid = AValues.value(QStringLiteral("Prozess")).toLongLong();
  const QString machine = AValues.value(QStringLiteral("Maschine"));
  const bool sameMachine = h.pid > 0 && (machine.isEmpty() ? !h.host.isEmpty() && h.host == QSysInfo::machineHostName()
                                                           : machine == machineId());
  const QString boot = AValues.value(QStringLiteral("Systemstart"));
  // A mark from before the machine's last start is stale whichever process number it names.
  h.sameMachine = sameMachine && boot == bootId();
  if (sameMachine && !h.sameMachine) {
    h.sameMachine = true;
    h.stale = true;
    return h;
  }
  if (h.sameMachine) {
    bool timed = false;
    const qint64 start = AValues.value(QStringLiteral("Prozessstart")).toLongLong(&timed);
    h.stale = !processRuns(h.pid, timed ? start : -1);
  }
  const auto hold = holds().constFind(AMark);
  h.ours = hold != holds().constEnd() && !h.stale && hold->token == AValues.value(QStringLiteral("Kennung")).toLatin1();
  // A mark of this very process that it no longer holds stayed when its folder was out of reach at the
  // release (a dropped share, back now): nobody works with the file under it.
  if (h.sameMachine && !h.stale && !h.ours && h.pid == ::getpid()) h.stale = true;
  return h;
}

// Writes the mark new, never over an existing one: a hard link of a complete file where the disk has
// them (so no reader sees half a mark), else a file created exclusively. errno tells a failure.
bool writeMark(const QString& AMark, const QByteArray& AText) {
  const QByteArray mark = QFile::encodeName(AMark);
  const QByteArray scratch =
      mark + '.' + QByteArray::number(::getpid()) + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 16);
  const auto writeAll = [&AText](int fd) {
    const bool ok = ::write(fd, AText.constData(), size_t(AText.size())) == AText.size();
    const int error = errno;
    ::close(fd);
    errno = error;
    return ok;
  };
  int fd = ::open(scratch.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  if (!writeAll(fd)) {
    const int error = errno;
    ::unlink(scratch.constData());
    errno = error;
    return false;
  }
  const int linked = ::link(scratch.constData(), mark.constData());
  const int linkError = errno;
  ::unlink(scratch.constData());
  if (linked == 0) return true;
  if (linkError == EEXIST) {
    errno = EEXIST;
    return false;
  }
  // No hard links here (FAT, exFAT, some shares).
  fd = ::open(mark.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  if (writeAll(fd)) return true;
  const int error = errno;
  ::unlink(mark.constData());
  errno = error;
  return false;
}

}  // namespace

QString UseLockHolder::who() const {
  if (fullName.isEmpty() || fullName == user) return user;
  return QStringLiteral("%1 (%2)").arg(fullName, user);
}

QString useLockName(const QString& APath) {
  const QFileInfo info(APath);
  return info.absoluteDir().filePath(QStringLiteral(".") + info.fileName() + QStringLiteral(".benutzt"));
}

std::optional<UseLockHolder> useLockHolder(const QString& APath) {
  const QString mark = useLockName(APath);
  bool exists = false;
  const QHash<QString, QString> values = readMark(mark, &exists);
  if (!exists) return std::nullopt;
  return holderOf(mark, values);
}

QString useLockText(const QString& APath, const UseLockHolder& AHolder) {
  const QString name = QFileInfo(APath).fileName();
  if (AHolder.user.isEmpty())
    return QStringLiteral("Die Datei \"%1\" wird von einem anderen Programm benutzt (wer sie benutzt, ist nicht "
                          "lesbar).")
        .arg(name);
  const QString since = AHolder.since.isValid()
                            ? QStringLiteral(" seit ") + AHolder.since.toString(QStringLiteral("dd.MM.yyyy, HH:mm")) +
                                  QStringLiteral(" Uhr")
                            : QString();
  const QString host = AHolder.host.isEmpty() ? QString() : QStringLiteral(" auf ") + AHolder.host;
  return QStringLiteral("Die Datei \"%1\" wird%2 von %3%4 benutzt.").arg(name, since, AHolder.who(), host);
}

QString inUseRefusal(const QString& APath) {
  const std::optional<UseLockHolder> holder = useLockHolder(APath);
  if (!holder || holder->ours || holder->stale) return {};
  return useLockText(APath, *holder) +
         QStringLiteral(" Solange sie dort geöffnet ist, kann sie nicht ersetzt werden (etwa durch eine "
                        "Wiederherstellung oder ein neues Dateikennwort). Bitte schließen Sie sie dort zuerst.");
}

UseLock& UseLock::operator=(UseLock&& other) noexcept {
  if (this != &other) {
    release();
    path_ = std::exchange(other.path_, QString());
  }
  return *this;
}

UseLock::Result UseLock::take(const QString& APath, bool ATakeOver, UseLockHolder* AHolder) {
  release();
  const QString mark = useLockName(APath);
  if (auto hold = holds().find(mark); hold != holds().end()) {
    ++hold->count;
    path_ = mark;
    return Result::Taken;
  }
  const QByteArray token = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
  const QByteArray text = markText(token);
  // A mark found stale (or given up by the user) is removed and written anew; a few rounds at most, in
  // case another program takes it meanwhile.
  for (int round = 0; round < 3; ++round) {
    if (writeMark(mark, text)) {
      holds().insert(mark, Hold{1, token});
      path_ = mark;
      return Result::Taken;
    }
    if (errno != EEXIST) return Result::NotPossible;
    bool exists = false;
    const QHash<QString, QString> values = readMark(mark, &exists);
    if (!exists) continue;
    const UseLockHolder holder = holderOf(mark, values);
    if (!holder.stale && !ATakeOver) {
      if (AHolder) *AHolder = holder;
      return Result::HeldByOther;
    }
    // Only the mark judged here goes: one another program wrote meanwhile stays.
    bool still = false;
    if (readMark(mark, &still) == values && still) QFile::remove(mark);
  }
  return Result::NotPossible;
}

void UseLock::release() {
  if (path_.isEmpty()) return;
  const QString mark = std::exchange(path_, QString());
  auto hold = holds().find(mark);
  if (hold == holds().end() || --hold->count > 0) return;
  const QByteArray token = hold->token;
  holds().erase(hold);
  bool exists = false;
  if (readMark(mark, &exists).value(QStringLiteral("Kennung")).toLatin1() == token) QFile::remove(mark);
}

}  // namespace sys
