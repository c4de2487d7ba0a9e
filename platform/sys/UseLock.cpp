#include "platform/sys/UseLock.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStringList>
#include <QSysInfo>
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
  QByteArray token;   // written into the mark, so a release never removes another program's
  bool lost = false;  // another program took the mark over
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
  line("Maschine", machineHash());
  line("Systemstart", bootId());
  line("Prozess", QString::number(pid));
  const qint64 start = processStart(pid);
  line("Prozessstart", start < 0 ? QString() : QString::number(start));
  line("Seit", sys::now().toUTC().toString(Qt::ISODate));
  line("Kennung", QString::fromLatin1(AToken));
  return text.toUtf8();
}

// A mark as found: what it holds (only a regular file is read, and only its first few KB) and which
// file it is, so that a takeover can tell whether it is still the one judged.
struct MarkFile {
  bool exists = false;
  quint64 inode = 0;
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
  const bool sameMachine = thisMachine(values.value(QStringLiteral("Maschine")), values.value(QStringLiteral("Rechner")));
  const QString boot = values.value(QStringLiteral("Systemstart"));
  // A mark from before the machine's last start is stale whichever process number it names.
  h.sameMachine = sameMachine && boot == bootId();
  if (sameMachine && !h.sameMachine) {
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

// The claim of one program on replacing one particular stale mark: names this process, so that a claim
// left by a program that died while replacing can be passed over.
QByteArray claimText() {
  const qint64 pid = ::getpid();
  return machineHash().toLatin1() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n' + QByteArray::number(pid) +
         '\n' + QByteArray::number(processStart(pid)) + '\n';
}

// A claim counts while its program can still be replacing: on this machine while it runs, from another
// machine (which cannot be asked) for a minute.
bool claimAlive(const QString& AClaim) {
  const MarkFile claim = readMark(AClaim);
  if (!claim.exists) return true;  // just finished: the mark is judged anew
  const QList<QByteArray> lines = claim.bytes.split('\n');
  if (lines.size() >= 4 && thisMachine(QString::fromLatin1(lines[0]), QString::fromUtf8(lines[1]))) {
    bool timed = false;
    const qint64 start = lines[3].toLongLong(&timed);
    return processRuns(lines[2].toLongLong(), timed ? start : -1);
  }
  const QDateTime changed = QFileInfo(AClaim).lastModified();
  return !changed.isValid() || qAbs(changed.secsTo(QDateTime::currentDateTime())) < 60;
}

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
  for (int n = 0; n < 8 && claimed < 0; ++n) {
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

// Why no mark can be written for APath (errno AError).
QString noMarkText(const QString& APath, int AError, const UseLockHolder* AStaleHolder = nullptr) {
  const QString intro =
      QStringLiteral("Die Datei \"%1\" kann nicht als benutzt markiert werden").arg(fileNameOf(APath));
  if (AError == ENOSPC || AError == EDQUOT)
    return intro + QStringLiteral(": auf ihrem Datenträger ist kein Platz mehr frei.");
  if (AStaleHolder && (AError == EPERM || AError == EACCES))
    return intro + QStringLiteral(": ein beendetes Programm von %1 hat seine Markierung zurückgelassen, und Sie dürfen "
                                  "sie nicht entfernen. %2 %1 oder ein Administrator kann sie löschen.")
                       .arg(AStaleHolder->who(), useLockFileText(APath));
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
                        "Wiederherstellung oder ein neues Dateikennwort). Bitte schließen Sie sie dort zuerst. ") +
         useLockFileText(APath);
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
    const UseLockHolder holder = holderOf(name, readMark(name));
    if (!holder.user.isEmpty() && !holder.stale) readers << holder;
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
    lines << QStringLiteral("Die Datei \"%1\" ist%2 von %3%4 schreibgeschützt geöffnet.").arg(name, since, reader.who(), host);
  }
  return lines.join(QLatin1Char('\n'));
}

void ReaderMark::take(const QString& APath) {
  release();
  const QString mark = useLockName(APath);
  const QByteArray token = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
  const QString name = QFile::decodeName(QFile::encodeName(QFileInfo(mark).absolutePath()) + '/' +
                                         readerPrefix(mark) + token);
  if (!writeMark(name, markText(token))) return;
  path_ = name;
  token_ = token;
}

void ReaderMark::release() {
  if (path_.isEmpty()) return;
  const QString name = std::exchange(path_, QString());
  if (readMark(name).values().value(QStringLiteral("Kennung")).toLatin1() == token_) QFile::remove(name);
}

UseLock& UseLock::operator=(UseLock&& other) noexcept {
  if (this != &other) {
    release();
    path_ = std::exchange(other.path_, QString());
  }
  return *this;
}

UseLock::Result UseLock::take(const QString& APath, bool ATakeOver, UseLockHolder* AHolder, QString* AWhy) {
  release();
  const QString mark = useLockName(APath);
  const auto keep = [this, &mark](const QByteArray& AToken) {
    Hold& hold = holds()[mark];
    ++hold.count;
    hold.token = AToken;
    hold.lost = false;
    path_ = mark;
    return Result::Taken;
  };
  const auto noMark = [&](int AError, const UseLockHolder* AStale = nullptr) {
    if (AWhy) *AWhy = noMarkText(APath, AError, AStale);
    return Result::NoMark;
  };
  if (auto hold = holds().find(mark); hold != holds().end() && !hold->lost) return keep(hold->token);
  const QByteArray token = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
  const QByteArray text = markText(token);
  // A mark found stale (or given up by the user) is replaced; some rounds, while other programs replace
  // or write it at the same moment.
  for (int round = 0; round < 200; ++round) {
    if (round > 0) ::usleep(1000 + QRandomGenerator::global()->bounded(4000));
    if (writeMark(mark, text)) return keep(token);
    const int error = errno;
    if (error == EROFS || error == EACCES || error == EPERM) return Result::NotPossible;
    if (error != EEXIST) return noMark(error);
    const MarkFile seen = readMark(mark);
    if (!seen.exists) continue;
    const UseLockHolder holder = holderOf(mark, seen);
    if (!holder.stale && !ATakeOver) {
      if (AHolder) *AHolder = holder;
      return Result::HeldByOther;
    }
    switch (replaceMark(mark, seen, text)) {
      case Replaced::Yes:
        return keep(token);
      case Replaced::Failed:
        return noMark(errno, &holder);
      case Replaced::Busy:
      case Replaced::Changed:
        break;
    }
  }
  return noMark(EBUSY);
}

bool UseLock::stillHeld(UseLockHolder* AHolder, const std::function<bool()>& AUntouched) {
  if (path_.isEmpty()) return true;
  const auto hold = holds().find(path_);
  if (hold == holds().end()) return true;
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
    struct stat st {};
    if (::stat(QFile::encodeName(QFileInfo(path_).absolutePath()).constData(), &st) != 0) return true;
    // A taker that saved and closed has removed its mark: the file it changed tells.
    if (AUntouched && !AUntouched()) {
      hold->lost = true;
      break;
    }
    if (writeMark(path_, markText(hold->token))) return true;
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
  holds().erase(hold);
  if (!lost && readMark(mark).values().value(QStringLiteral("Kennung")).toLatin1() == token) QFile::remove(mark);
}

}  // namespace sys
