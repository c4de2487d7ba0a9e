#include "platform/db/FileKeyChange.h"

#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <cerrno>
#include <functional>
#include <limits>
#include <memory>

#include "platform/db/Connection.h"
#include "platform/db/FileKey.h"
#include "platform/db/Query.h"
#include "platform/db/Reading.h"
#include "platform/sys/FileReplace.h"
#include "platform/sys/TempFolder.h"

namespace db {

namespace {

const QString kCountObjects = QStringLiteral("SELECT count(*) FROM sqlite_master");

// The name of the folder beside the file in which its new form is built (on the same file system, so
// the rename stays atomic). The file in it exists before ATTACH opens it: ATTACH opens files with the
// flags of the main database, which never creates one. Only the user reads it while it is built; it may
// be an unencrypted copy.
QString rekeyName(const QString& path) {
  const QFileInfo info(path);
  return QDir(info.absolutePath()).filePath(QStringLiteral(".%1.rekey").arg(info.fileName()));
}

qint64 readInteger(Connection& c, const QString& sql) {
  Query q(&c, sql);
  return q.open() ? q.asInteger(q.fieldNameAt(0)) : -1;
}

// Follows a copy through its three readings of the whole file: the source checked, exported, and the
// copy checked. SQLite counts the pages each connection read from its file or wrote into one; the share
// of each phase is what it did of the file's pages. A set stop interrupts the statement running.
class CopyFollower {
 public:
  CopyFollower(CopyProgress* AProgress, qint64 APages) : progress_(AProgress), pages_(qMax<qint64>(1, APages)) {}
  // Follows ADb through the phase from AFrom to ATo percent (reading, or writing the copy); none without
  // a progress.
  void follow(sqlite3* ADb, int AFrom, int ATo, bool AWrites) {
    if (!progress_ || !ADb) return;
    db_ = ADb;
    from_ = AFrom;
    to_ = ATo;
    writes_ = AWrites;
    start_ = count();
    sqlite3_progress_handler(ADb, 1000, &CopyFollower::step, this);
  }
  void stop() {
    if (db_) sqlite3_progress_handler(db_, 0, nullptr, nullptr);
    if (progress_) progress_->percent = to_;
    db_ = nullptr;
  }
  bool cancelled() const { return progress_ && progress_->cancelled(); }

 private:
  qint64 count() const {
    int now = 0, high = 0;
    sqlite3_db_status(db_, writes_ ? SQLITE_DBSTATUS_CACHE_WRITE : SQLITE_DBSTATUS_CACHE_MISS, &now, &high, 0);
    return now;
  }
  static int step(void* AFollower) {
    auto* f = static_cast<CopyFollower*>(AFollower);
    const qint64 done = qMin(f->pages_, f->count() - f->start_);
    const int percent = f->from_ + int((f->to_ - f->from_) * done / f->pages_);
    if (percent > f->progress_->percent) f->progress_->percent = percent;
    return f->progress_->cancelled() ? 1 : 0;
  }
  CopyProgress* progress_;
  qint64 pages_;
  sqlite3* db_ = nullptr;
  int from_ = 0, to_ = 0;
  bool writes_ = false;
  qint64 start_ = 0;
};

}  // namespace

bool readsBroken(Connection& AOpen) {
  const quint64 before = AOpen.errorCount();
  // A lock of another program says nothing about the file, nor does a disk that fails a read (its
  // sentence names the disk): the step itself tells it.
  const auto failed = [&AOpen, before] {
    const int code = AOpen.lastErrorCode();
    const bool disk = code == SQLITE_IOERR && !AOpen.fileProblem().isEmpty() && !AOpen.fileLost();
    return AOpen.errorCount() == before || (code != SQLITE_BUSY && code != SQLITE_LOCKED && !disk);
  };
  const QFileInfo info(AOpen.fileName());
  if (!info.exists()) return false;  // gone: the step itself says so
  const qint64 size = info.size();
  if (size <= 0) return true;
  const qint64 page = readInteger(AOpen, QStringLiteral("PRAGMA page_size"));
  if (page <= 0) return failed();
  if (size % page != 0) return true;
  // The check reads every page: on a share in order first, in large pieces.
  readAhead(AOpen, std::numeric_limits<qint64>::max());
  Query check(&AOpen, QStringLiteral("PRAGMA main.quick_check"));
  if (!check.open() || check.eof()) return failed();
  const QString result = check.valueAt(0).toString();
  // A page the disk could not give is listed with its read's code: the disk's failure, said as such.
  if (result.contains(QStringLiteral("error code=%1").arg(SQLITE_IOERR_READ))) {
    AOpen.reportSqliteFailure({SQLITE_IOERR_READ, EIO, result});
    return false;
  }
  return result != QLatin1String("ok");
}

bool readFails(Connection& AOpen) {
  sqlite3_file* file = nullptr;
  sqlite3_int64 size = 0;
  if (!AOpen.handle() ||
      sqlite3_file_control(AOpen.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
      !file->pMethods || file->pMethods->xFileSize(file, &size) != SQLITE_OK)
    return false;
  QByteArray piece(1 << 20, Qt::Uninitialized);
  for (sqlite3_int64 at = 0; at < size; at += piece.size()) {
    const int n = int(qMin<sqlite3_int64>(piece.size(), size - at));
    if (file->pMethods->xRead(file, piece.data(), n, at) == SQLITE_IOERR_READ) return true;
  }
  return false;
}

QString brokenFileText(const QString& ANoun, const QString& APath, const QString& ANotDone) {
  return QStringLiteral("%1 \"%2\" ist leer, gekürzt oder beschädigt; %3")
      .arg(ANoun, QFileInfo(APath).fileName(), ANotDone);
}

FileKeyChange::FileKeyChange(const QString& path, const QString& oldKey, const QString& newKey)
    : path_(path), oldKey_(oldKey), newKey_(newKey) {}

FileKeyChange::~FileKeyChange() {
  wipe(oldKey_);
  wipe(newKey_);
}

bool FileKeyChange::fail(int code, const QString& message) {
  errorCode_ = code;
  errorMessage_ = message;
  fileProblem_.clear();
  return false;
}

bool FileKeyChange::fail(const Connection& connection) {
  fail(connection.lastErrorCode(), connection.lastErrorMessage());
  fileProblem_ = connection.fileProblem();
  return false;
}

bool FileKeyChange::run() {
  errorCode_ = 0;
  errorMessage_.clear();
  fileProblem_.clear();
  if (!QFileInfo(path_).isFile())
    return fail(SQLITE_CANTOPEN,
                QStringLiteral("Die Datei \"%1\" existiert nicht.").arg(QFileInfo(path_).fileName()));
  // The owner of the open data file replaces it on purpose: no guard of protected files.
  sys::PendingFile building(path_, rekeyName(path_), false);
  if (!building.ok()) {
    const QString problem = sys::diskProblemText(path_);
    // The refusal names its reason (a colleague's link on the way, a name taken); else the disk's.
    fail(SQLITE_CANTOPEN, !problem.isEmpty()           ? problem
                          : !building.error().isEmpty() ? building.error()
                                                        : QStringLiteral("Im Ordner von \"%1\" kann keine Datei angelegt werden.")
                                                              .arg(QFileInfo(path_).fileName()));
    fileProblem_ = problem;
    return false;
  }
  // Removed with its folder when any step fails.
  return exportTo(building.path()) && check(building.path()) && replaceWith(building);
}

bool FileKeyChange::exportTo(const QString& target) {
  const QString broken =
      brokenFileText(QStringLiteral("Die Datei"), path_, QStringLiteral("ihr Kennwort wurde nicht geändert."));
  const auto refuse = [this, &broken] {
    fail(SQLITE_CORRUPT, broken);
    fileProblem_ = broken;
    return false;
  };
  // Opening an empty file would write a header into it.
  if (QFileInfo(path_).isFile() && QFileInfo(path_).size() == 0) return refuse();
  Connection source;
  if (!source.open(path_, oldKey_)) return fail(source);
  if (readsBroken(source)) return refuse();
  objectCount_ = int(readInteger(source, kCountObjects));
  userVersion_ = readInteger(source, QStringLiteral("PRAGMA user_version"));
  Query attach(&source, QStringLiteral("ATTACH DATABASE :File AS rekey KEY :Key"));
  attach.setParam(QStringLiteral("File"), target);
  attach.setParam(QStringLiteral("Key"), newKey_);
  const bool ok = attach.execute() && source.exec(QStringLiteral("SELECT sqlcipher_export('rekey')")) &&
                  source.exec(QStringLiteral("PRAGMA rekey.user_version = %1").arg(userVersion_)) &&
                  source.exec(QStringLiteral("DETACH DATABASE rekey"));
  return ok || fail(source);
}

bool FileKeyChange::check(const QString& target) {
  Connection copy;
  if (!copy.open(target, newKey_)) return fail(copy);
  if (readInteger(copy, kCountObjects) != objectCount_ ||
      readInteger(copy, QStringLiteral("PRAGMA user_version")) != userVersion_)
    return fail(SQLITE_CORRUPT, QStringLiteral("Die neu verschlüsselte Datei ist unvollständig."));
  return true;
}

bool FileKeyChange::replaceWith(sys::PendingFile& ABuilt) {
  if (beforeReplace && !beforeReplace(ABuilt.path()))
    return fail(SQLITE_ABORT, QStringLiteral("Das Ändern des Dateikennworts wurde abgebrochen."));
  // Private until here; in place it takes the old file's rights (through its own descriptor).
  if (!ABuilt.commit())
    return fail(SQLITE_IOERR, QStringLiteral("Die Datei \"%1\" kann nicht ersetzt werden: %2")
                                  .arg(QFileInfo(path_).fileName(), ABuilt.error()));
  return true;
}

void removeKeyChangeLeftovers(const QString& path) {
  const QFileInfo info(path);
  const QDir folder = info.absoluteDir();
  // Compared as text, not as a wildcard: a file name may hold "[" or "*".
  const QString prefix = QStringLiteral(".%1.").arg(info.fileName());
  // The folders a key change builds in (".<name>.rekey", "-<random>" where that was taken); each goes
  // only when its token proves it the program's own. Anything else under such a name stays: a
  // colleague may have renamed a folder or file of the user there.
  for (const QString& name : folder.entryList({QStringLiteral(".*.rekey*")}, QDir::Dirs | QDir::Hidden | QDir::System)) {
    const QString rest = name.mid(prefix.size());
    if (name.startsWith(prefix) && (rest == QLatin1String("rekey") || rest.startsWith(QLatin1String("rekey-"))))
      sys::removePending(folder.filePath(name));
  }
}

namespace {

const QString kAbgebrochen = QStringLiteral("Das Kopieren wurde abgebrochen; es wurde keine Kopie angelegt.");
const QString kInBearbeitung =
    QStringLiteral("Die Datei wird gerade von einem anderen Programm bearbeitet. Versuchen Sie es später erneut.");

// Opens APath for a copy; another program may write to the file, so the open waits a while for its
// lock. Empty when it opened; else the sentence that says why not.
constexpr int kCopyWaitMs = 10000;
QString openForCopy(Connection& ASource, const QString& APath, const QString& AKey, const QString& AName) {
  QElapsedTimer waited;
  waited.start();
  bool opened = ASource.open(APath, AKey);
  while (!opened && ASource.lastErrorCode() == SQLITE_BUSY && waited.elapsed() < kCopyWaitMs) {
    QThread::msleep(50);
    opened = ASource.open(APath, AKey);
  }
  if (opened) {
    sqlite3_busy_timeout(ASource.handle(), kCopyWaitMs);
    return {};
  }
  return ASource.lastErrorCode() == SQLITE_BUSY
             ? kInBearbeitung
             : QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden.").arg(AName);
}

// Why the copy of the file named AName through ASource failed, for a step that was not cancelled and
// found no damage.
QString copyFailure(Connection& ASource, const QString& AName) {
  return ASource.lastErrorCode() == SQLITE_BUSY || ASource.lastErrorCode() == SQLITE_LOCKED ? kInBearbeitung
         : !ASource.fileProblem().isEmpty()
             ? ASource.fileProblem()
             : QStringLiteral("Die Datei \"%1\" konnte nicht vollständig kopiert werden.").arg(AName);
}

// Copies APath (with AKey) into the existing empty file APending through SQLite, checks the copy, and
// moves AProgress from AFrom to ATo meanwhile. Empty when the copy is whole; else why not, naming the
// file as AShown (the file the user copies, also when APath is a local copy of it).
QString copyThroughSqlite(const QString& APath, const QString& AKey, const QString& APending, CopyProgress* AProgress,
                          int AFrom, int ATo, const QString& AShown) {
  const QString broken = brokenFileText(QStringLiteral("Die Datei"), AShown,
                                        QStringLiteral("sie wurde nicht kopiert, eine frühere Kopie bleibt unverändert."));
  const auto at = [AFrom, ATo](int APercent) { return AFrom + (ATo - AFrom) * APercent / 100; };
  QString problem;
  {
    Connection source;
    if (QString refusal = openForCopy(source, APath, AKey, QFileInfo(AShown).fileName()); !refusal.isEmpty())
      return refusal;
    // The check reads every page and the export reads them again: kept in memory (up to 64 MiB), the file
    // is read once instead of twice.
    source.exec(QStringLiteral("PRAGMA cache_size = -65536"));
    const qint64 pageSize = readInteger(source, QStringLiteral("PRAGMA page_size"));
    CopyFollower follower(AProgress, pageSize > 0 ? QFileInfo(APath).size() / pageSize : 1);
    Query attach(&source, QStringLiteral("ATTACH DATABASE :File AS sicherung KEY :Key"));
    attach.setParam(QStringLiteral("File"), APending);
    attach.setParam(QStringLiteral("Key"), AKey);
    const qint64 userVersion = readInteger(source, QStringLiteral("PRAGMA user_version"));
    bool whole = true;
    const auto phase = [&follower, &source](int AFrom, int ATo, bool AWrites, const std::function<bool()>& AStep) {
      follower.follow(source.handle(), AFrom, ATo, AWrites);
      const bool ok = AStep();
      follower.stop();
      return ok;
    };
    // Everything is read in one transaction that holds the file as it was when it began.
    const bool ok = attach.execute() && source.begin() && readInteger(source, kCountObjects) >= 0 &&
                    phase(at(0), at(30), false, [&] { return whole = !readsBroken(source); }) &&
                    phase(at(30), at(80), true, [&] { return source.exec(QStringLiteral("SELECT sqlcipher_export('sicherung')")); }) &&
                    source.exec(QStringLiteral("PRAGMA sicherung.user_version = %1").arg(userVersion)) &&
                    source.commit();
    if (follower.cancelled())
      problem = kAbgebrochen;
    else if (!whole)
      problem = broken;
    else if (!ok)
      problem = copyFailure(source, QFileInfo(AShown).fileName());
    if (source.inTransaction()) source.rollback();
    source.exec(QStringLiteral("DETACH DATABASE sicherung"));
  }
  if (problem.isEmpty()) {
    Connection copy;
    bool whole = copy.open(APending, AKey);
    if (whole) {
      const qint64 pageSize = readInteger(copy, QStringLiteral("PRAGMA page_size"));
      CopyFollower follower(AProgress, pageSize > 0 ? QFileInfo(APending).size() / pageSize : 1);
      follower.follow(copy.handle(), at(80), at(100), false);
      Query check(&copy, QStringLiteral("PRAGMA integrity_check"));
      whole = check.open() && !check.eof() && check.valueAt(0).toString() == QLatin1String("ok");
      check.close();
      follower.stop();
      if (follower.cancelled()) problem = kAbgebrochen;
    }
    if (!whole && problem.isEmpty()) problem = QStringLiteral("Die Kopie ist beschädigt.");
  }
  return problem;
}

// Copies ASize bytes that ARead reads at an offset into the descriptor AFd, in large pieces in order
// (a share answers each read and write once, not each page), moving AProgress from AFrom to ATo.
// ARead returns false when it could not read all it was asked for; AWriteErrno then stays 0.
constexpr qint64 kPiece = qint64(1) << 20;
bool copyPieces(const std::function<bool(qint64, char*, qint64)>& ARead, qint64 ASize, int AFd, CopyProgress* AProgress,
                int AFrom, int ATo, int* AWriteErrno) {
  *AWriteErrno = 0;
  QByteArray piece(int(kPiece), Qt::Uninitialized);
  for (qint64 done = 0; done < ASize;) {
    if (AProgress && AProgress->cancelled()) return false;
    const qint64 n = qMin(kPiece, ASize - done);
    if (!ARead(done, piece.data(), n)) return false;
    for (qint64 written = 0; written < n;) {
      const ssize_t w = ::pwrite(AFd, piece.constData() + written, size_t(n - written), done + written);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        *AWriteErrno = w < 0 ? errno : EIO;
        return false;
      }
      written += w;
    }
    done += n;
    if (AProgress) {
      const int percent = AFrom + int((ATo - AFrom) * done / ASize);
      if (percent > AProgress->percent) AProgress->percent = percent;
    }
  }
  return true;
}

// The bytes of the file AFrom into the file APending (which exists), for AProgress from AFrom to ATo
// percent. Empty when done; else why not, naming ATarget's disk where that is the cause.
QString copyFileBytes(const QString& AFrom, const QString& APending, const QString& ATarget, CopyProgress* AProgress,
                      int AFromPercent, int AToPercent) {
  const int in = ::open(QFile::encodeName(AFrom).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  const int out = ::open(QFile::encodeName(APending).constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  struct stat st {};
  int writeErrno = out < 0 ? errno : 0;
  bool ok = in >= 0 && out >= 0 && ::fstat(in, &st) == 0 &&
            copyPieces(
                [in](qint64 AOffset, char* AData, qint64 ALength) {
                  for (qint64 got = 0; got < ALength;) {
                    const ssize_t r = ::pread(in, AData + got, size_t(ALength - got), AOffset + got);
                    if (r < 0 && errno == EINTR) continue;
                    if (r <= 0) return false;
                    got += r;
                  }
                  return true;
                },
                st.st_size, out, AProgress, AFromPercent, AToPercent, &writeErrno);
  if (in >= 0) ::close(in);
  if (out >= 0 && ::close(out) != 0 && ok) {
    ok = false;
    writeErrno = errno;
  }
  if (ok) return {};
  if (AProgress && AProgress->cancelled()) return kAbgebrochen;
  if (writeErrno) return sys::writeErrorText(ATarget, writeErrno);
  return QStringLiteral("Die Datei \"%1\" konnte nicht vollständig kopiert werden.").arg(QFileInfo(ATarget).fileName());
}

enum class Staged { Done, Failed, NotHere };

// The copy made in a private local folder: the file read byte for byte in one read transaction (in
// large pieces, through SQLite's own handle: a descriptor of this program closed on the file would drop
// SQLite's locks), copied, checked and exported there, and its result written into APending in large
// pieces. On a share, where each page SQLite reads or writes costs a round trip (a data file holds
// thousands of small pages), that turns minutes into seconds. NotHere when no local folder with room
// for it can be had (then the copy goes the direct way).
Staged copyStaged(const QString& APath, const QString& AKey, const QString& APending, const QString& ATarget,
                  CopyProgress* AProgress, QString* AProblem) {
  const QString parent = sys::privateTempFolder(QStringLiteral("klw-kopien"));
  if (parent.isEmpty()) return Staged::NotHere;
  const qint64 size = QFileInfo(APath).size();
  struct statvfs room {};
  if (::statvfs(QFile::encodeName(parent).constData(), &room) != 0 ||
      qint64(room.f_bavail) * qint64(room.f_frsize) < 3 * size + (qint64(64) << 20))
    return Staged::NotHere;
  sys::RunFolder run(parent, QStringLiteral("kopie-"));
  const QString folder = run.path();
  if (folder.isEmpty()) return Staged::NotHere;
  const QString stand = folder + QStringLiteral("/stand.klwkd");
  const QString kopie = folder + QStringLiteral("/kopie.klwkd");
  const QString name = QFileInfo(APath).fileName();
  {
    Connection source;
    if (QString refusal = openForCopy(source, APath, AKey, name); !refusal.isEmpty()) {
      *AProblem = refusal;
      return Staged::Failed;
    }
    // The read transaction holds the file as it stands: no program commits into it meanwhile, and a
    // journal left by one that ended in a commit has been rolled back.
    const qint64 bytes = source.begin() && readInteger(source, kCountObjects) >= 0 ? openFileSize(source) : -1;
    if (bytes < 0) {
      *AProblem = copyFailure(source, name);
      return Staged::Failed;
    }
    const int out = sys::createExclusive(stand, 0600);
    int writeErrno = out < 0 ? errno : 0;
    const bool read =
        out >= 0 && copyPieces(
                        [&source](qint64 AOffset, char* AData, qint64 ALength) {
                          return readOpenFile(source, AOffset, AData, ALength);
                        },
                        bytes, out, AProgress, 0, 25, &writeErrno);
    if (out >= 0) ::close(out);
    source.rollback();
    if (!read) {
      if (AProgress && AProgress->cancelled()) {
        *AProblem = kAbgebrochen;
        return Staged::Failed;
      }
      // The local folder could not take it: the direct way may still work.
      if (writeErrno) return Staged::NotHere;
      *AProblem = copyFailure(source, name);
      return Staged::Failed;
    }
  }
  // An empty file for the export to attach.
  const int made = sys::createExclusive(kopie, 0600);
  if (made < 0) return Staged::NotHere;
  ::close(made);
  QString problem = copyThroughSqlite(stand, AKey, kopie, AProgress, 25, 85, APath);
  if (problem.isEmpty()) problem = copyFileBytes(kopie, APending, ATarget, AProgress, 85, 100);
  *AProblem = problem;
  return problem.isEmpty() ? Staged::Done : Staged::Failed;
}

}  // namespace

bool copyDatabaseFile(const QString& APath, const QString& AKey, const QString& ATarget, QString* AError,
                      CopyProgress* AProgress, const sys::FolderAnchor& AChosen) {
  const auto failed = [AError](const QString& AText) {
    if (AError) *AError = AText;
    return false;
  };
  if (AProgress && AProgress->cancelled()) return failed(kAbgebrochen);
  // Opening an empty file would write a header into it, and its copy would be an empty data file.
  if (QFileInfo(APath).isFile() && QFileInfo(APath).size() == 0)
    return failed(brokenFileText(QStringLiteral("Die Datei"), APath,
                                 QStringLiteral("sie wurde nicht kopiert, eine frühere Kopie bleibt unverändert.")));
  // Never on the disk below a medium that has gone: its mount point would then be taken.
  if (QString gone; !sys::makeFoldersBelow(QFileInfo(ATarget).absolutePath(), AChosen, &gone)) return failed(gone);
  sys::PendingFile building(ATarget);
  if (!building.ok()) return failed(building.error());
  QString problem;
  if (copyStaged(APath, AKey, building.path(), ATarget, AProgress, &problem) == Staged::NotHere)
    problem = copyThroughSqlite(APath, AKey, building.path(), AProgress, 0, 100, APath);
  if (problem.isEmpty() && AProgress && AProgress->cancelled()) problem = kAbgebrochen;
  if (problem.isEmpty()) {
    // A new backup is shared as the data file is; one it replaces keeps its own rights.
    building.takePermissionsOf(APath);
    if (building.commit()) return true;
    problem = building.error();
  }
  return failed(problem);
}

bool changeFileKey(const QString& path, const QString& oldKey, const QString& newKey, int* errorCode,
                   QString* errorMessage) {
  FileKeyChange change(path, oldKey, newKey);
  const bool ok = change.run();
  if (errorCode) *errorCode = change.errorCode();
  if (errorMessage) *errorMessage = change.errorMessage();
  return ok;
}

}  // namespace db
