// Reader marks (ReaderMark, useLockReaders in UseLock.h): a program that has a file open only to read
// leaves a mark of its own beside the file's mark, written and read by the rules of every mark
// (MarkFile.h). It never keeps a file from opening, and a folder full of planted ones costs nothing.
#include "platform/sys/UseLock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "platform/sys/FileReplace.h"
#include "platform/sys/MachineIdentity.h"
#include "platform/sys/MarkFile.h"

namespace sys {

namespace {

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

// The timer that renews a reader mark, with the mark's folder, opened once at the take, and its name
// there: the mark is renewed and removed in that folder, whatever its name leads to meanwhile. On a
// share the folder is opened anew for each step: its descriptor dies with the share's connection.
class MarkTimer : public QTimer {
 public:
  MarkTimer(std::shared_ptr<HeldFolder> AFolder, const QString& AShareFolder, const QByteArray& AName)
      : name(AName), folder_(std::move(AFolder)), shareFolder_(AShareFolder) {}
  std::shared_ptr<HeldFolder> folder() const { return folderNow(folder_, shareFolder_); }
  const QByteArray name;

 private:
  const std::shared_ptr<HeldFolder> folder_;
  const QString shareFolder_;
};

MarkTimer* markTimer(const std::unique_ptr<QTimer>& ATimer) { return static_cast<MarkTimer*>(ATimer.get()); }

}  // namespace

QList<UseLockHolder> useLockReaders(const QString& APath) {
  QList<UseLockHolder> readers;
  const QString mark = useLockName(APath);
  const QByteArray folder = QFile::encodeName(QFileInfo(mark).absolutePath());
  const QByteArray prefix = readerPrefix(mark);
  // Listed and read in the folder opened once.
  const HeldFolder held(QFileInfo(mark).absolutePath());
  const int listing = held.ok() ? ::fcntl(held.fd(), F_DUPFD_CLOEXEC, 0) : -1;
  DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
  if (!dir) {
    if (listing >= 0) ::close(listing);
    return readers;
  }
  int seen = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (::strncmp(entry->d_name, prefix.constData(), size_t(prefix.size())) != 0) continue;
    if (++seen > kMaxReaders) break;
    const QString name = QFile::decodeName(folder + '/' + entry->d_name);
    const MarkFile found = readMarkAt(held.fd(), entry->d_name);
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

void ReaderMark::take(const QString& APath, const FolderId& AFolder) {
  release();
  noteThisStart();
  const QString mark = useLockName(APath);
  const QByteArray token = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
  const QByteArray name = readerPrefix(mark) + token;
  // Written, renewed and removed in the folder opened once, whatever its name leads to meanwhile.
  auto folder = std::make_shared<HeldFolder>(QFileInfo(mark).absolutePath());
  const FolderId held = folderIdOf(folder->fd());
  const QByteArray text = markText(token, 0, kReaderValidSeconds);
  if (!folder->ok() || (AFolder.valid() && !(held == AFolder)) || !chosenFolderRefusal(APath, held).isEmpty() ||
      !writeMark(folder->fd(), name, text))
    return;
  path_ = QFile::decodeName(QFile::encodeName(QFileInfo(mark).absolutePath()) + '/' + name);
  token_ = token;
  text_ = text;
  const bool share = onShare(mark);
  timer_ = std::make_unique<MarkTimer>(share ? nullptr : folder, share ? QFileInfo(mark).absolutePath() : QString(), name);
  timer_->setInterval(kReaderRefreshSeconds * 1000);
  QObject::connect(timer_.get(), &QTimer::timeout, [this] { refresh(); });
  timer_->start();
}

void ReaderMark::refresh() {
  if (path_.isEmpty()) return;
  const MarkTimer* held = markTimer(timer_);
  const std::shared_ptr<HeldFolder> there = held->folder();
  if (!there->ok()) return;
  const int folder = there->fd();
  if (::utimensat(folder, held->name.constData(), nullptr, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return;
  // Gone from a reachable folder (removed by hand, lost by a stick): written again.
  struct stat reachable {};
  if (::stat(QFile::encodeName(QFileInfo(path_).absolutePath()).constData(), &reachable) == 0)
    writeMark(folder, held->name, text_);
}

void ReaderMark::release() {
  if (timer_) timer_->stop();
  if (path_.isEmpty()) return;
  path_.clear();
  const MarkTimer* held = markTimer(timer_);
  const std::shared_ptr<HeldFolder> there = held->folder();
  if (!there->ok()) return;
  const int folder = there->fd();
  if (readMarkAt(folder, held->name).values().value(QStringLiteral("Kennung")).toLatin1() == token_)
    ::unlinkat(folder, held->name.constData(), 0);
}

}  // namespace sys
