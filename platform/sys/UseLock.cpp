#include "platform/sys/UseLock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSysInfo>
#include <cerrno>
#include <memory>

#include "platform/sys/Clock.h"
#include "platform/sys/FileLock.h"
#include "platform/sys/FileReplace.h"
#include "platform/sys/MachineIdentity.h"
#include "platform/sys/MarkFile.h"
#include "platform/sys/Process.h"

namespace sys {

namespace {

// The longest file name the file systems a data file lives on take (bytes).
constexpr int kMaxNameBytes = 255;

struct Hold {
  int count = 0;
  QByteArray token;   // written into the mark, so a release never removes another program's; empty
                      // where no mark could be made and only the file's lock holds
  bool lost = false;  // another program took the mark over
  int takeovers = 0;  // the mark's line "Uebernahmen": it is left released, never removed, when above 0
  FileHold lock;      // the data file the mark is for, locked while the mark is held (FileLock.h)
  // Without a mark: whether the file's lock alone may hold it (UseLock::mayWriteUnmarked), and which
  // stale mark stood in the mark's place then (its fingerprint; empty where none did).
  bool lockAlone = false;
  QByteArray standing;
  // The mark's folder, opened once at the take, and the mark's name in it: every later write, check and
  // removal of the mark goes through it, whatever the folder's name leads to meanwhile. On a share it
  // is opened anew for each step (shareFolder): its descriptor dies with the share's connection.
  std::shared_ptr<HeldFolder> folder;
  QString shareFolder;
  QByteArray name;
  FolderId folderId;  // the folder held at the take (also on a share)
  std::shared_ptr<HeldFolder> heldFolder() const { return folderNow(folder, shareFolder); }
};

QHash<QString, Hold>& holds() {
  static QHash<QString, Hold> h;
  return h;
}

std::function<void()> lockStep;  // LockStepHook


// The mark AText as its program leaves it when it closes the file: it names the last holder and holds
// nothing. The line that says so comes first: a share may still show a program the length of the mark
// it replaced, and a read cut there keeps it.
QByteArray releasedText(const QByteArray& AText) {
  return "Freigegeben=" + sys::now().toUTC().toString(Qt::ISODate).toUtf8() + '\n' + AText;
}

// Puts AText in the place of the mark AMark in one step: written whole beside it first, so that
// nobody finds no mark or half a mark meanwhile, and where it cannot be written (a full disk) or put
// there (a folder that keeps another user's files) the mark stays as it was. errno tells a failure.
bool replaceWhole(int AFolder, const QByteArray& AMark, const QByteArray& AText) {
  const QByteArray scratch = helperName(QByteArray::number(::getpid()) + '-' +
                                        QByteArray::number(QRandomGenerator::global()->generate(), 16));
  const int fd = ::openat(AFolder, scratch.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  if (writeAll(fd, AText) && ::renameat(AFolder, scratch.constData(), AFolder, AMark.constData()) == 0) return true;
  const int error = errno;
  ::unlinkat(AFolder, scratch.constData(), 0);
  errno = error;
  return false;
}

// AMark, still this program's (AText), left released at the close. Where that fails the mark stays as
// it is, holding the file still: better than a mark gone that a program it was taken from could take
// for its own removed by hand.
void leaveReleased(int AFolder, const QByteArray& AMark, const QByteArray& AText) {
  replaceWhole(AFolder, AMark, releasedText(AText));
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
bool claimAlive(int AFolder, const QByteArray& AClaim) {
  const MarkFile claim = readMarkAt(AFolder, AClaim);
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

// Claims on one mark: a dead one (a killed take-over, a planted file) is passed over for the next
// number and counts toward nothing; the program that gets a claim removes those below it where it may.
// Only in a folder stuffed with more of them than this does a take-over stop, and the user learns whose
// files they are: a colleague's in a sticky folder cannot be removed by anyone but him or root.
constexpr int kMaxPassedClaims = 4096;

enum class Replaced { Yes, Busy, Changed, Failed, Stuffed };

// The claims that kept a take-over from happening: the owner of the last one looked at and how many.
struct ClaimsInTheWay {
  uid_t owner = uid_t(-1);
  int count = 0;
};

// Replaces the mark ASeen (judged stale, or given up by the user) by AText, as one step among programs:
// only the program whose claim on exactly this mark succeeds replaces it, and only while it is still
// the one judged; the others find the new mark. A take-over counts only once the new mark stands:
// until then the old one stays, and with it its program's hold. errno tells a failure; AInTheWay the
// claims that stood in the way for Busy and Stuffed.
Replaced replaceMark(int AFolder, const QByteArray& AName, const QString& AMark, const MarkFile& ASeen,
                     const QByteArray& AText, ClaimsInTheWay& AInTheWay) {
  // Tried whole beside the old mark before anything else: where the new one cannot be written (a full
  // disk, a folder that takes no file), the old mark stays, and with it its program's hold.
  const QByteArray probe = helperName("probe-" + QByteArray::number(::getpid()) + '-' +
                                      QByteArray::number(QRandomGenerator::global()->generate(), 16));
  AInTheWay = {};
  const int probeFd = ::openat(AFolder, probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  const bool room = probeFd >= 0 && writeAll(probeFd, AText);
  if (probeFd >= 0) {
    const int error = errno;
    ::unlinkat(AFolder, probe.constData(), 0);
    errno = error;
  }
  if (!room) return Replaced::Failed;
  QCryptographicHash sum(QCryptographicHash::Sha256);
  sum.addData(QFile::encodeName(AMark));
  sum.addData(QByteArray::number(ASeen.inode));
  sum.addData(ASeen.bytes);
  const QByteArray id = sum.result().toHex().left(16);
  const QByteArray text = claimText();
  int claimed = -1;
  AInTheWay = {};
  // A claim whose program died is passed over for the next number, never removed while others judge it.
  for (int n = 0; claimed < 0; ++n) {
    if (n >= kMaxPassedClaims) return Replaced::Stuffed;
    const QByteArray claim = helperName(id + '.' + QByteArray::number(n));
    const int fd = ::openat(AFolder, claim.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      if (!writeAll(fd, text)) {
        const int error = errno;
        ::unlinkat(AFolder, claim.constData(), 0);
        errno = error;
        return Replaced::Failed;
      }
      claimed = n;
    } else if (errno != EEXIST) {
      return Replaced::Failed;
    } else {
      const bool alive = claimAlive(AFolder, claim);
      struct stat st {};
      if (::fstatat(AFolder, claim.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) AInTheWay.owner = st.st_uid;
      ++AInTheWay.count;
      if (alive) {
        AInTheWay.count = 1;
        return Replaced::Busy;
      }
    }
  }
  const auto dropClaims = [&] {
    const int error = errno;
    for (int n = 0; n <= claimed; ++n) ::unlinkat(AFolder, helperName(id + '.' + QByteArray::number(n)).constData(), 0);
    errno = error;
  };
  if (!readMarkAt(AFolder, AName).sameAs(ASeen)) {
    dropClaims();
    return Replaced::Changed;
  }
  // Then the old one goes and the new one is put only where none stands: of two programs that both
  // judged the mark free (another user's claim may look dead to this one), one finds the other's.
  if (::unlinkat(AFolder, AName.constData(), 0) != 0 && errno != ENOENT) {
    dropClaims();
    return Replaced::Failed;
  }
  const bool written = writeMark(AFolder, AName, AText);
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
  const QString full = QLatin1Char('.') + AFileName + kMarkSuffix;
  if (QFile::encodeName(full).size() <= kMaxNameBytes) return full;
  // The checksum ignores case, as the mark's name itself does on a disk that does.
  const QString sum = QString::fromLatin1(
      QCryptographicHash::hash(AFileName.toCaseFolded().toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
  const qsizetype room = kMaxNameBytes - 2 - sum.size() - kMarkSuffix.size();
  QString head = AFileName;
  while (!head.isEmpty() && QFile::encodeName(head).size() > room) head.chop(head.back().isLowSurrogate() ? 2 : 1);
  return QLatin1Char('.') + head + QLatin1Char('~') + sum + kMarkSuffix;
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
    return intro + QStringLiteral(": auf ihrem Datenträger ist kein Platz mehr frei. Bitte schaffen Sie dort Platz (oder "
                                  "bitten Sie Ihren Administrator darum) und öffnen Sie die Datei dann erneut.");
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

// The login of AUser, or its number where the system knows no name.
QString loginOf(uid_t AUser) {
  if (const passwd* pw = ::getpwuid(AUser)) return QString::fromLocal8Bit(pw->pw_name);
  return QString::number(AUser);
}

// Why no mark could be written for APath while the claims AInTheWay stood beside it: AStuffed when
// there were too many to pass, else one that still looks like another program's take-over at work.
QString claimsText(const QString& APath, const ClaimsInTheWay& AInTheWay, bool AStuffed) {
  const QString intro =
      QStringLiteral("Die Datei \"%1\" kann nicht als benutzt markiert werden").arg(fileNameOf(APath));
  const QString folder = QDir::toNativeSeparators(QFileInfo(useLockName(APath)).absolutePath());
  const QString whose = AInTheWay.owner == uid_t(-1) ? QStringLiteral("einem unbekannten Benutzer")
                        : AInTheWay.owner == ::geteuid() ? QStringLiteral("Ihnen")
                                                         : QStringLiteral("dem Benutzer \"%1\"").arg(loginOf(AInTheWay.owner));
  const QString pattern = QString::fromLatin1(kHelperPrefix) + QStringLiteral("…");
  if (AStuffed)
    return intro + QStringLiteral(": im Ordner \"%1\" stehen mehr als %2 Dateien \"%3\", die sich als Übernahme ihrer "
                                  "Markierung ausgeben (zuletzt eine von %4). Kein laufendes Programm hat sie angelegt; "
                                  "sie gehören zu keinem Programm und wurden zurückgelassen oder absichtlich dort "
                                  "abgelegt. Ihr Besitzer oder ein Administrator kann sie löschen.")
                       .arg(folder).arg(kMaxPassedClaims).arg(pattern, whose);
  return intro + QStringLiteral(": ein anderes Programm übernimmt gerade ihre Markierung, so sagt es die Datei \"%1\" "
                                "im Ordner \"%2\", die %3 gehört. Bitte versuchen Sie es gleich noch einmal; bleibt es "
                                "dabei, kann ihr Besitzer oder ein Administrator sie löschen.")
                     .arg(pattern, folder, whose);
}

}  // namespace

FolderId folderIdOf(int AFolder) {
  struct stat st {};
  return AFolder >= 0 && ::fstat(AFolder, &st) == 0 ? FolderId{quint64(st.st_dev), quint64(st.st_ino)} : FolderId{};
}

QString chosenFolderRefusal(const QString& APath, const FolderId& AHeld) {
  const QFileInfo info(APath);
  const HeldFolder chosen(info.absolutePath());
  if (!chosen.ok()) return chosen.openError() == ELOOP ? chosen.error(APath, true) : QString();
  // The file's name may be the user's own link to a file in another folder: its mark stands there.
  struct stat named {};
  if (::fstatat(chosen.fd(), QFile::encodeName(info.fileName()).constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(named.st_mode))
    return {};
  return !AHeld.valid() || folderIdOf(chosen.fd()) == AHeld ? QString() : swappedWhileOpenedText(APath);
}

LockStepHook::LockStepHook(std::function<void()> AStep) { lockStep = std::move(AStep); }
LockStepHook::~LockStepHook() { lockStep = nullptr; }

bool onShare(const QString& APath) { return attributesMayLag(QFile::encodeName(QFileInfo(APath).absolutePath())); }

bool usesMark(const QString& AMark, const QByteArray& AToken) {
  const auto hold = holds().constFind(AMark);
  return hold != holds().constEnd() && !hold->lost && hold->token == AToken;
}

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
  const Result result = takeMark(APath, ATakeOver, AHolder, AWhy, AConfirmed);
  // A colleague who renamed a folder on the way while the mark was taken: the mark and the file's lock
  // stand in the folder held, but the user's name for it leads elsewhere now. Neither is kept.
  const auto hold = holds().constFind(path_);
  if (hold == holds().constEnd()) return result;
  const QString refusal = chosenFolderRefusal(APath, hold->folderId);
  if (refusal.isEmpty()) return result;
  release();
  if (AWhy) *AWhy = refusal;
  return Result::Refused;
}

FolderId UseLock::folderId() const {
  const auto hold = holds().constFind(path_);
  return hold == holds().constEnd() ? FolderId{} : hold->folderId;
}

UseLock::Result UseLock::takeMark(const QString& APath, bool ATakeOver, UseLockHolder* AHolder, QString* AWhy,
                                  const QByteArray& AConfirmed) {
  const QString mark = useLockName(APath);
  if (auto hold = holds().find(mark); hold != holds().end() && !hold->lost) {
    ++hold->count;
    path_ = mark;
    return Result::Taken;
  }
  const QString file = realPath(APath);
  // The mark's folder, opened once: the file's lock and each step below, and every later one of this
  // hold, is taken in it. It must be the folder the user named, reached through no other user's link.
  const auto folder = std::make_shared<HeldFolder>(QFileInfo(mark).absolutePath());
  const int folderError = folder->openError();
  const int at = folder->fd();
  const QByteArray name = QFile::encodeName(QFileInfo(mark).fileName());
  const FolderId folderId = folderIdOf(at);
  if (const QString refusal = chosenFolderRefusal(APath, folderId); !refusal.isEmpty()) {
    if (AWhy) *AWhy = refusal;
    return Result::Refused;
  }
  // A name on the way that changed since it was looked at (a colleague's rename or link): the file
  // would be opened through it as well.
  if (folderError == ELOOP) {
    if (AWhy) *AWhy = folder->error(QFileInfo(mark).dir().filePath(QFileInfo(file).fileName()), true);
    return Result::Refused;
  }
  if (lockStep) lockStep();
  // The file itself first: a program holding it under another name is told before any mark is touched.
  // Taken before the file is open here: a failed lock's descriptor can go at once.
  struct Locked {
    int fd = -1;
    quint64 inode = 0;
    ~Locked() {
      if (fd >= 0) ::close(fd);
    }
  } locked;
  // A folder this user may only pass (another's 0711) is opened for the file's lock only: as by path, the
  // next program there is told.
  const int passed = folderError == EACCES ? openChosenFolder(QFileInfo(mark).absolutePath(), nullptr, true) : -1;
  const FileLock fileLock = lockFile(at >= 0 ? at : passed, QFileInfo(file).fileName(), locked.fd, locked.inode);
  if (passed >= 0) ::close(passed);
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
    const bool share = onShare(file);
    hold.folder = folder->ok() && !share ? folder : nullptr;
    hold.shareFolder = share ? QFileInfo(mark).absolutePath() : QString();
    hold.name = name;
    hold.folderId = folderId;
    hold.token = AToken;
    hold.lost = false;
    hold.takeovers = ATakeovers;
    hold.lock.file = file;
    // Without a mark the file itself names its holder.
    if (hold.lock.fd < 0)
      keepFileLock(hold.lock, std::exchange(locked.fd, -1), locked.inode, AToken.isEmpty() ? AText : QFile::encodeName(mark));
    path_ = mark;
    return Result::Taken;
  };
  // No mark: the file's lock is kept where it could be taken. It alone holds the file only where it
  // reaches every program that can reach the file, and where no mark stands that a running program may
  // hold (a take-over whose own mark could not be written changes nothing for the holder).
  const auto unmarked = [&](Result AResult, int AError, const UseLockHolder* AStanding = nullptr) {
    if (AWhy) *AWhy = noMarkText(APath, AError, AStanding);
    if (locked.fd < 0) return AResult;
    keep({}, markText({}, inode), 0);
    Hold& hold = holds()[mark];
    hold.standing = AStanding ? AStanding->mark : QByteArray();
    hold.lockAlone = AResult == Result::NoMark && AError != EBUSY && AError != EEXIST &&
                     (!AStanding || AStanding->stale) && !onShare(file);
    return AResult;
  };
  if (!folder->ok()) {
    const bool notPossible = folderError == EROFS || folderError == EACCES || folderError == EPERM;
    return unmarked(notPossible ? Result::NotPossible : Result::NoMark, folderError);
  }
  const QByteArray token = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
  ClaimsInTheWay claims;
  // A mark found stale (or given up by the user) is replaced; some rounds, while other programs replace
  // or write it at the same moment.
  for (int round = 0; round < 200; ++round) {
    if (round > 0) ::usleep(1000 + QRandomGenerator::global()->bounded(4000));
    const QByteArray text = markText(token, inode);
    if (writeMark(at, name, text)) return keep(token, text, 0);
    const int error = errno;
    const bool notPossible = error == EROFS || error == EACCES || error == EPERM;
    // The mark that stands there is read first, whatever kept this one out: its holder is named.
    const MarkFile seen = readMarkAt(at, name);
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
    switch (replaceMark(at, name, mark, seen, replacing, claims)) {
      case Replaced::Yes:
        return keep(token, replacing, takeovers);
      case Replaced::Failed: {
        const int failure = errno;
        return unmarked(Result::NoMark, failure, &holder);
      }
      case Replaced::Stuffed: {
        const Result result = unmarked(Result::NoMark, EBUSY);
        if (AWhy) *AWhy = claimsText(APath, claims, true);
        return result;
      }
      case Replaced::Busy:
        break;
      case Replaced::Changed:
        claims = {};
        break;
    }
  }
  const Result result = unmarked(Result::NoMark, EBUSY);
  // A claim that stayed in the way all along is named with its owner: it may be no program's at all.
  if (AWhy && claims.count > 0) *AWhy = claimsText(APath, claims, false);
  return result;
}

bool UseLock::stillHeld(UseLockHolder* AHolder, const std::function<bool()>& AUntouched) {
  if (path_.isEmpty()) return true;
  const auto hold = holds().find(path_);
  if (hold == holds().end()) return true;
  const std::shared_ptr<HeldFolder> folder = hold->heldFolder();
  const int at = folder && folder->ok() ? folder->fd() : -1;
  if (!hold->lost) relockFile(hold->lock, at);
  // Without a mark only the file's lock holds, and only where it reaches every program: the mark is
  // written as soon as there is room for it, and a mark another program wrote meanwhile (it did not
  // see this one's lock, so it writes too) ends this program's writing.
  if (!hold->lost && hold->token.isEmpty()) {
    if (hold->lockAlone) {
      const QByteArray token = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
      if (writeMark(at, hold->name, markText(token, hold->lock.inode))) {
        hold->token = token;
        return true;
      }
      const MarkFile found = readMarkAt(at, hold->name);
      if (!found.exists || found.fingerprint() == hold->standing) return true;
      hold->lost = true;
      if (AHolder) *AHolder = holderOf(path_, found);
      return false;
    }
    hold->lost = true;
    if (AHolder) *AHolder = UseLockHolder();
    return false;
  }
  // The mark as found when it was lost: on a share the taker may have closed and removed it a moment
  // later, and its holder is still the one to name.
  MarkFile other;
  for (int round = 0; round < 3 && !hold->lost; ++round) {
    const MarkFile found = readMarkAt(at, hold->name);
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
    if (writeMark(at, hold->name, markText(hold->token, hold->lock.inode, 0, hold->takeovers))) return true;
    if (errno != EEXIST) return true;
  }
  if (!hold->lost) return true;
  if (AHolder) *AHolder = holderOf(path_, other.exists ? other : readMarkAt(at, hold->name));
  return false;
}

bool UseLock::mayWriteUnmarked() const {
  const auto hold = holds().constFind(path_);
  return hold != holds().constEnd() && !hold->lost && hold->token.isEmpty() && hold->lock.fd >= 0 && hold->lockAlone;
}

void UseLock::release() {
  if (path_.isEmpty()) return;
  const QString mark = std::exchange(path_, QString());
  auto hold = holds().find(mark);
  if (hold == holds().end() || --hold->count > 0) return;
  const QByteArray token = hold->token;
  const bool lost = hold->lost;
  const int takeovers = hold->takeovers;
  // Removed from the folder held since the take: renamed away meanwhile, the mark goes with the file.
  const std::shared_ptr<HeldFolder> folder = hold->heldFolder();
  const QByteArray name = hold->name;
  unlockFile(hold->lock);
  holds().erase(hold);
  if (lost || token.isEmpty() || !folder || !folder->ok()) return;
  const MarkFile found = readMarkAt(folder->fd(), name);
  if (found.values().value(QStringLiteral("Kennung")).toLatin1() != token) return;
  if (takeovers == 0)
    ::unlinkat(folder->fd(), name.constData(), 0);
  else
    leaveReleased(folder->fd(), name, found.bytes);
}

}  // namespace sys
