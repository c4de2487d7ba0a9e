#include "platform/db/Connection.h"
#include "platform/db/AfterTransaction.h"
#include "platform/db/FileStateReadOnce.h"

#include <sqlcipher/sqlite3.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include <QCollator>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMap>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QThread>

#include "platform/db/FileKey.h"
#include "platform/db/FileKeyChange.h"
#include "platform/db/SqlText.h"
#include "platform/sys/FileReplace.h"
#include "platform/sys/LongStep.h"
#include "platform/sys/Locale.h"
#include "platform/sys/TempFolder.h"
#include "platform/sys/UseLock.h"

// SQLite's own text of every failure, with its code and file, for tracing a failure later. Keys are
// never part of a statement's text (they are bound), so none can reach the log.
Q_LOGGING_CATEGORY(lcSqlite, "klw.db.sqlite")

namespace db {

namespace {

const char* const kNotOpen = "Die Datenbank ist nicht geöffnet.";

// Runs one statement and hands every row to f; returns the SQLite result code (SQLITE_OK on success).
template <typename F>
int eachRow(sqlite3* db, const QString& sql, F f) {
  sqlite3_stmt* st = nullptr;
  const QByteArray utf8 = sql.toUtf8();
  int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &st, nullptr);
  if (rc != SQLITE_OK) return rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) f(st);
  sqlite3_finalize(st);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// German alphabetical order for COLLATE DE: umlauts and accented letters stand beside their base
// letters ("Köhler" before "Krüger", "Çelik" before "Dietrich"), not after "z" as in byte order.
int compareGerman(void* collator, int lengthA, const void* a, int lengthB, const void* b) {
  const QStringView left(static_cast<const char16_t*>(a), lengthA / 2);
  const QStringView right(static_cast<const char16_t*>(b), lengthB / 2);
  return static_cast<const QCollator*>(collator)->compare(left, right);
}

const QCollator& germanCollator() {
  // Case only decides between texts that are otherwise equal, so the order never depends on chance.
  static const QCollator collator(sys::germanLocale());
  return collator;
}

QString columnText(sqlite3_stmt* st, int i) {
  return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                           sqlite3_column_bytes(st, i));
}

// What waits for the end of a connection's transaction, with the thread that asked.
struct NachDerTransaktion {
  const Connection* connection;
  Qt::HANDLE thread;
  std::function<void()> then;
};

std::mutex& wartendLock() {
  static std::mutex m;
  return m;
}

std::vector<NachDerTransaktion>& wartend() {
  static std::vector<NachDerTransaktion> w;
  return w;
}

// Takes what waits for this connection on this thread, once it holds no transaction; the callers run it.
std::vector<std::function<void()>> faellig(const Connection& AConnection, bool AAlles = false) {
  std::vector<std::function<void()>> jetzt;
  const std::lock_guard lock(wartendLock());
  auto& w = wartend();
  if (w.empty() || (!AAlles && AConnection.inTransaction())) return jetzt;
  const Qt::HANDLE hier = QThread::currentThreadId();
  for (auto it = w.begin(); it != w.end();) {
    if (it->connection == &AConnection && (AAlles || it->thread == hier)) {
      if (!AAlles) jetzt.push_back(std::move(it->then));
      it = w.erase(it);
    } else {
      ++it;
    }
  }
  return jetzt;
}

// Runs what waited for the end of the transaction when a step on the connection ended it.
struct TransaktionsEnde {
  const Connection& connection;
  ~TransaktionsEnde() {
    for (auto& then : faellig(connection)) then();
  }
};

}  // namespace

void afterTransaction(Connection& AConnection, std::function<void()> AThen) {
  if (!AConnection.inTransaction()) {
    AThen();
    return;
  }
  const std::lock_guard lock(wartendLock());
  wartend().push_back({&AConnection, QThread::currentThreadId(), std::move(AThen)});
}

Connection::~Connection() {
  close();
  faellig(*this, true);
  const auto listeners = listeners_;
  for (ConnectionListener* l : listeners) l->connectionDestroyed();
}

void Connection::clearError() {
  lastErrorCode_ = 0;
  lastErrorMessage_.clear();
  fileProblem_.clear();
  fileLost_ = false;
}

void Connection::reportError(int sqliteCode, const QString& message) { report(sqliteCode, message, {}); }

void Connection::report(int sqliteCode, const QString& message, const QString& problem, bool lost) {
  ++errorCount_;
  // The failure that lost a step is what every statement refused in it says again.
  if (stepLost_ && !lostNoted_) {
    lostNoted_ = true;
    lostCode_ = sqliteCode;
    lostMessage_ = message;
    lostProblem_ = problem;
    lostFile_ = lost;
  }
  lastErrorCode_ = sqliteCode;
  fileProblem_ = problem;
  fileLost_ = lost;
  lastErrorMessage_ = problem.isEmpty() ? message : problem;
  qCWarning(lcSqlite).noquote()
      << QStringLiteral("SQLite %1 in \"%2\": %3").arg(QString::number(sqliteCode), QFileInfo(fileName_).fileName(), message);
  if (events.onError) events.onError(sqliteCode, lastErrorMessage_);
}

Connection::SqliteFailure Connection::failureOf(sqlite3* db, int resultCode) {
  SqliteFailure f;
  f.code = db ? sqlite3_extended_errcode(db) : resultCode;
  if ((f.code & 0xff) != (resultCode & 0xff)) f.code = resultCode;
  f.systemErrno = db ? sqlite3_system_errno(db) : 0;
  f.message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(resultCode));
  return f;
}

void Connection::reportSqliteFailure(const SqliteFailure& failure) {
  if (failure.lostStep) {
    // Not looked at again: the file may be back meanwhile, under a new device number, on a handle
    // that still points at the lost mount. The handler heard it when the step was lost.
    const auto handler = std::exchange(events.onError, {});
    if (lostNoted_)
      report(lostCode_, lostMessage_, lostProblem_, lostFile_);
    else
      report(SQLITE_ABORT, failure.message, {});
    events.onError = handler;
    return;
  }
  noteLostHandle(failure.systemErrno);
  if (failure.systemErrno != 0)
    qCWarning(lcSqlite).noquote() << QStringLiteral("SQLite %1, errno %2").arg(failure.code).arg(failure.systemErrno);
  bool lost = false;
  const QString problem = diagnose(db_, failure, &lost);
  // Outside the commit hook the file can be made read-only.
  if (!commitRefusal_.isEmpty()) setReadOnlyReason(std::exchange(commitRefusal_, QString()));
  report(failure.code & 0xff, failure.message, problem, lost);
}

namespace {

// The files of a connection: the main one and those attached to it (an export target, a copy). The
// main one by the name the user knows (SQLite reaches it through its folder held).
QStringList databaseFiles(sqlite3* db, const QString& AMain) {
  QStringList files;
  if (db)
    eachRow(db, QStringLiteral("PRAGMA database_list"), [&files, &AMain](sqlite3_stmt* st) {
      const QString file = columnText(st, 1) == QLatin1String("main") && !AMain.isEmpty() ? AMain : columnText(st, 2);
      if (!file.isEmpty()) files << file;
    });
  if (files.isEmpty() && !AMain.isEmpty()) files << AMain;
  return files;
}

qint64 freeBytes(const QString& AFile) {
  return QStorageInfo(QFileInfo(AFile).absolutePath()).bytesAvailable();
}

// The file that stat() could not find (AErrno) lies in a folder out of reach: a share that dropped, a
// stick pulled, the folder renamed or locked. A mount point left behind empty belongs to another
// file system than the file did (ADevice). Only a file missing from its own folder is gone.
bool folderUnreachable(const QString& AFile, int AErrno, quint64 ADevice) {
  if (AErrno != ENOENT && AErrno != ENOTDIR) return true;
  struct stat st {};
  if (::stat(QFile::encodeName(QFileInfo(AFile).absolutePath()).constData(), &st) != 0) return true;
  return ADevice != 0 && quint64(st.st_dev) != ADevice;
}

}  // namespace

bool fileReads(const QString& APath) {
  const QByteArray device = QStorageInfo(QFileInfo(APath).absolutePath()).device();
  if (device.startsWith("/dev/") && !QFileInfo::exists(QString::fromLocal8Bit(device))) return false;
  const int fd = ::open(QFile::encodeName(APath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  char first[512];
  ::posix_fadvise(fd, 0, sizeof first, POSIX_FADV_DONTNEED);
  const bool read = ::pread(fd, first, sizeof first, 0) > 0;
  ::close(fd);
  return read;
}

namespace {

bool handleCutOff(sqlite3* ADb);

QString unreachableText(const QString& ANoun, const QString& APath) {
  return QStringLiteral("%1 \"%2\" ist nicht erreichbar (Netzlaufwerk getrennt?): ihr Ordner \"%3\" ist zurzeit "
                        "nicht zugänglich. Bitte verbinden Sie das Netzlaufwerk oder den Datenträger wieder und "
                        "versuchen Sie es dann erneut.")
      .arg(ANoun, QFileInfo(APath).fileName(), QDir::toNativeSeparators(QFileInfo(APath).absolutePath()));
}

// The file at APath, once on the device ADevice, is out of reach now with its folder.
bool outOfReach(const QString& APath, quint64 ADevice) {
  struct stat st {};
  return ::stat(QFile::encodeName(APath).constData(), &st) != 0 && folderUnreachable(APath, errno, ADevice);
}

}  // namespace

QString Connection::diagnose(sqlite3* db, const SqliteFailure& f, bool* lost) const {
  int primary = f.code & 0xff;
  // A failure inside an SQL function (sqlcipher_export, which copies and re-keys) comes as code 1 with
  // the text of the code it met.
  if (primary == SQLITE_ERROR)
    for (const int code : {SQLITE_FULL, SQLITE_READONLY, SQLITE_IOERR, SQLITE_CANTOPEN})
      if (f.message == QString::fromUtf8(sqlite3_errstr(code))) primary = code;
  const int error = f.systemErrno;
  if (primary == SQLITE_READONLY && !readOnlyReason_.isEmpty()) return readOnlyReason_;
  if (f.code == SQLITE_CONSTRAINT_COMMITHOOK && !commitRefusal_.isEmpty()) return commitRefusal_;
  const bool fileCode = primary == SQLITE_READONLY || primary == SQLITE_IOERR || primary == SQLITE_CORRUPT ||
                        primary == SQLITE_FULL || primary == SQLITE_CANTOPEN || primary == SQLITE_NOTADB;
  // The commit hook found another file under the name.
  const bool replaced = f.code == SQLITE_CONSTRAINT_COMMITHOOK;
  // A file cut to nothing reads as a database without tables: then every statement fails with code 1.
  if (!fileCode && !replaced && primary != SQLITE_ERROR) return {};
  const QString noun = fileNoun_.isEmpty() ? QStringLiteral("Die Datei") : fileNoun_;
  const QString name = QFileInfo(fileName_).fileName();
  // The open file itself, as another program may have left it.
  if (inode_ != 0 || f.code == SQLITE_READONLY_DBMOVED) {
    struct stat st {};
    const bool there = ::stat(QFile::encodeName(absolutePath_).constData(), &st) == 0;
    const int statErrno = there ? 0 : errno;
    // Nothing was written and the file is not lost: once the folder is back, the same step succeeds.
    // A share whose connection ended (sshfs gone) fails every call so, while the system may still give
    // the file's attributes from its cache.
    // Another file under the name counts only for a failure of the file's own kind: a plain error
    // (code 1) must not close a file whose folder gives other numbers at every look.
    const bool other = (fileCode || replaced) && (quint64(st.st_dev) != device_ || quint64(st.st_ino) != inode_);
    // A folder held from before a share came back answers so too (its journal is reached through it):
    // another file under the name than the one this program left there is what the user must hear of.
    const bool cutOff = (error == ENOTCONN || error == ECONNABORTED) && !(there && other && !leftAt(absolutePath_, true));
    if ((!there && folderUnreachable(absolutePath_, statErrno, device_)) || cutOff)
      return unreachableText(noun, absolutePath_);
    if (lost) *lost = true;
    // Another file under the name is a replaced one: what the user must do is open it again, not
    // restore a backup over what may be a colleague's restore.
    if (there && other)
      return QStringLiteral("%1 \"%2\" wurde außerhalb dieses Programms durch eine andere Datei ersetzt (etwa durch "
                            "eine Wiederherstellung in einem anderen Programm). Die letzte Änderung wurde nicht "
                            "gespeichert, auch nicht in der alten Datei. Bitte öffnen Sie die Datei erneut.")
          .arg(noun, name);
    if (!there || other || f.code == SQLITE_READONLY_DBMOVED)
      return QStringLiteral("%1 \"%2\" ist nicht mehr da, sie wurde außerhalb des Programms verschoben oder gelöscht. "
                            "Bitte öffnen Sie sie an ihrem neuen Ort, oder stellen Sie sie aus einer Sicherungskopie "
                            "wieder her.")
          .arg(noun, name);
    if (st.st_size == 0 || (pageBytes_ > 0 && st.st_size % pageBytes_ != 0))
      return QStringLiteral("%1 \"%2\" wurde außerhalb des Programms gekürzt oder geleert und ist nicht mehr "
                            "vollständig. Bitte stellen Sie sie aus einer Sicherungskopie wieder her.")
          .arg(noun, name);
    // Pages that no longer read (the file cut by whole pages, or overwritten) are no matter of the key
    // it opened with.
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
      return QStringLiteral("%1 \"%2\" ist beschädigt oder wurde außerhalb des Programms gekürzt; in sie wird nichts "
                            "mehr geschrieben. Bitte stellen Sie sie aus einer Sicherungskopie wieder her.")
          .arg(noun, name);
    if (lost) *lost = false;
  }
  if (!fileCode) return {};
  const QStringList files = databaseFiles(db, fileName_);
  if (primary == SQLITE_FULL || error == ENOSPC || error == EDQUOT) {
    // The disk with the least room left is the one that ran full.
    QString full = files.value(0);
    for (const QString& file : files)
      if (freeBytes(file) < freeBytes(full)) full = file;
    return sys::writeErrorText(full, ENOSPC);
  }
  if (error == EFBIG) {
    QString big = files.value(0);
    for (const QString& file : files)
      if (QFileInfo(file).size() > QFileInfo(big).size()) big = file;
    return sys::writeErrorText(big, EFBIG);
  }
  // A damaged page is the file's, whatever the disk looks like.
  if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) return {};
  for (const QString& file : files) {
    const int problem = sys::diskProblem(file);
    if (problem == EROFS || problem == ENOSPC) return sys::writeErrorText(file, problem);
  }
  // A page the disk cannot give (a stick whose cells went bad) while the file is there: the disk's
  // fault, not the file's, and nothing to mend by trying again.
  if (f.code == SQLITE_IOERR_READ && error == EIO && inode_ != 0 && !handleCutOff(db) && fileReads(absolutePath_))
    return QStringLiteral("%1 \"%2\" kann nicht vollständig gelesen werden: ihr Datenträger meldet an einer Stelle der "
                          "Datei einen Lesefehler (ist der USB-Stick oder die Festplatte beschädigt?). Bitte stellen "
                          "Sie die Datei aus einer Sicherungskopie wieder her, am besten auf einen anderen Datenträger.")
        .arg(noun, name);
  // A disk that still reads the file but takes no write (a stick's write-protect switch moved while
  // it was in use) answers: it refuses.
  // (A journal it cannot make beside the file fails to open.)
  const bool wrote = f.code == SQLITE_IOERR_WRITE || f.code == SQLITE_IOERR_FSYNC || f.code == SQLITE_IOERR_TRUNCATE ||
                     f.code == SQLITE_IOERR_DIR_FSYNC || f.code == SQLITE_IOERR_DELETE || primary == SQLITE_CANTOPEN;
  if (wrote && inode_ != 0 && (error == EIO || error == EROFS || error == EPERM || error == ENOENT) &&
      fileReads(absolutePath_))
    return QStringLiteral("%1 \"%2\" kann nicht geändert werden: ihr Datenträger lässt sich lesen, nimmt aber nichts "
                          "mehr an (ist der Schreibschutzschalter des USB-Sticks umgelegt?). Bitte heben Sie den "
                          "Schreibschutz auf und versuchen Sie es dann erneut.")
        .arg(noun, name);
  if (primary == SQLITE_READONLY || error == EACCES || error == EPERM) {
    for (const QString& file : files)
      if (QFileInfo::exists(file) && !QFileInfo(file).isWritable())
        return QStringLiteral("%1 \"%2\" ist schreibgeschützt und kann nicht geändert werden. Bitte heben Sie den "
                              "Schreibschutz auf (Eigenschaften der Datei) oder wählen Sie eine andere Datei.")
            .arg(QFileInfo(file).absoluteFilePath() == absolutePath_ ? noun : QStringLiteral("Die Datei"),
                 QFileInfo(file).fileName());
    for (const QString& file : files)
      if (sys::diskProblem(file) == EACCES) return sys::writeErrorText(file, EACCES);
  }
  return {};
}

void Connection::rememberFile(sqlite3* db) {
  struct stat st {};
  device_ = inode_ = 0;
  pageBytes_ = 0;
  // Looked at later by this name, whatever the working folder is then.
  absolutePath_ = QFileInfo(fileName_).absoluteFilePath();
  if (::stat(QFile::encodeName(absolutePath_).constData(), &st) != 0) return;
  device_ = quint64(st.st_dev);
  inode_ = quint64(st.st_ino);
  handleLost_ = false;
  mountRoot_ = QStorageInfo(absolutePath_).rootPath();
  eachRow(db, QStringLiteral("PRAGMA page_size"), [this](sqlite3_stmt* st) { pageBytes_ = sqlite3_column_int64(st, 0); });
  noteFileState();
}

namespace {

// How much of a file's beginning tells it from another: SQLite's header, or the cipher's salt and the
// first page's start.
constexpr int kHeadBytes = 100;

struct FileState {
  QByteArray head;
  qint64 size = -1;
  qint64 change = 0;  // last change, in seconds
};

// The state of the file at APath; size -1 when it cannot be read. Never blocks on what is no file.
FileState fileStateOf(const QString& APath) {
  FileState state;
  const int fd = ::open(QFile::encodeName(APath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return state;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    QByteArray head(kHeadBytes, '\0');
    const ssize_t n = ::pread(fd, head.data(), head.size(), 0);
    if (n >= 0) {
      head.truncate(int(n));
      state = {head, qint64(st.st_size), qint64(st.st_mtime)};
    }
  }
  ::close(fd);
  return state;
}

// The state read by name within a FileStateReadOnce on this thread: of which connection and path, and
// what that connection had noted as left when it was read (a later note reads anew).
struct ReadOnce {
  const Connection* connection = nullptr;
  QString path;
  bool read = false;
  QByteArray leftHead;
  qint64 leftSize = -1;
  qint64 leftChange = 0;
  FileState state;
};
thread_local ReadOnce* tReadOnce = nullptr;

// fileStateOf(APath), once per FileStateReadOnce of AConnection while what it noted as left stays.
FileState fileStateOnce(const Connection* AConnection, const QString& APath, const QByteArray& ALeftHead,
                        qint64 ALeftSize, qint64 ALeftChange) {
  ReadOnce* once = tReadOnce;
  if (!once || once->connection != AConnection) return fileStateOf(APath);
  if (once->read && once->path == APath && once->leftHead == ALeftHead && once->leftSize == ALeftSize &&
      once->leftChange == ALeftChange)
    return once->state;
  *once = {AConnection, APath, true, ALeftHead, ALeftSize, ALeftChange, fileStateOf(APath)};
  return once->state;
}

// The state of the file ADb has open, read through SQLite's own handle, for use while SQLite holds
// its locks (in a commit): a descriptor of the file opened and closed beside it would drop every lock
// of this process on the file, since they belong to the process and the file. The last change comes by
// name, which opens nothing. Elsewhere fileStateOf reads the file by name: a share's cached attributes
// are renewed by an open, so a share mounted again is judged by what it holds now.
FileState lockedFileStateOf(sqlite3_file* file, const QString& APath) {
  FileState state;
  sqlite3_int64 size = 0;
  struct stat named {};
  if (!file || !file->pMethods || file->pMethods->xFileSize(file, &size) != SQLITE_OK ||
      ::stat(QFile::encodeName(APath).constData(), &named) != 0)
    return state;
  QByteArray head(int(qMin<sqlite3_int64>(kHeadBytes, size)), '\0');
  if (!head.isEmpty() && file->pMethods->xRead(file, head.data(), int(head.size()), 0) != SQLITE_OK) return state;
  return {head, qint64(size), qint64(named.st_mtime)};
}

// SQLite's own handle of ADb's main file; null when it has none open.
sqlite3_file* mainFileOf(sqlite3* ADb) {
  sqlite3_file* file = nullptr;
  if (!ADb || sqlite3_file_control(ADb, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
      !file->pMethods)
    return nullptr;
  return file;
}

// The handle no longer reaches its file: asking its size fails (a FUSE mount whose process ended
// answers nothing more).
bool handleCutOff(sqlite3* ADb) {
  sqlite3_file* file = mainFileOf(ADb);
  sqlite3_int64 size = 0;
  return file && file->pMethods->xFileSize(file, &size) != SQLITE_OK;
}

// The cipher's salt at the file's start, read through SQLite's handle: a descriptor opened and closed
// beside it would drop the locks another connection of this process holds on the file.
QByteArray saltOf(sqlite3* ADb) {
  sqlite3_file* file = mainFileOf(ADb);
  if (!file) return {};
  QByteArray salt(kFileSaltBytes, '\0');
  return file->pMethods->xRead(file, salt.data(), int(salt.size()), 0) == SQLITE_OK ? salt : QByteArray();
}

// The header of a rollback journal: its magic, the count of its pages, then what names it (the seed of
// its page sums, the file's size before its transaction, sector and page size).
constexpr unsigned char kJournalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
constexpr int kJournalNameAt = 12;
constexpr int kJournalNameBytes = 16;

// What names the journal beside APath; empty without one. With AHot only one that SQLite would roll
// back (its magic and page count are written once its pages are on the disk): a journal still being
// written, or one emptied, undoes nothing.
QByteArray journalIdOf(const QString& APath, bool AHot) {
  const int fd = ::open(QFile::encodeName(APath + QStringLiteral("-journal")).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  unsigned char head[kJournalNameAt + kJournalNameBytes] = {};
  struct stat st {};
  const bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::pread(fd, head, sizeof head, 0) == ssize_t(sizeof head);
  ::close(fd);
  if (!read) return {};
  if (AHot && (std::memcmp(head, kJournalMagic, sizeof kJournalMagic) != 0 ||
               (head[8] | head[9] | head[10] | head[11]) == 0))
    return {};
  return QByteArray(reinterpret_cast<const char*>(head) + kJournalNameAt, kJournalNameBytes);
}

// What names the journal of ADb's transaction, read through SQLite's own handle of it (what SQLite wrote
// there): on a share an open of it by name costs its round trips. Empty when it cannot be read so.
QByteArray openJournalIdOf(sqlite3* ADb) {
  sqlite3_file* journal = nullptr;
  if (!ADb || sqlite3_file_control(ADb, "main", SQLITE_FCNTL_JOURNAL_POINTER, &journal) != SQLITE_OK || !journal ||
      !journal->pMethods)
    return {};
  unsigned char head[kJournalNameAt + kJournalNameBytes] = {};
  if (journal->pMethods->xRead(journal, head, sizeof head, 0) != SQLITE_OK) return {};
  return QByteArray(reinterpret_cast<const char*>(head) + kJournalNameAt, kJournalNameBytes);
}

// The journal of ADb's transaction, beside APath, as journalIdOf names it.
QByteArray transactionJournalId(sqlite3* ADb, const QString& APath) {
  const QByteArray id = openJournalIdOf(ADb);
  return id.isEmpty() ? journalIdOf(APath, false) : id;
}

// ---- steps not told as done
// The journal of each transaction under way is noted in the user's notes folder with the file's first
// bytes as its commit begins; the note goes once the transaction ended well. A note left says that the
// step was told as not done (or the program ended in it): its journal is the one to take back at the
// next open, where the file is still the state the step began from.

QString cutStepNote(const QByteArray& AJournalId) {
  const QString folder = AJournalId.isEmpty() ? QString() : sys::pendingNotesFolder();
  if (folder.isEmpty()) return {};
  const QString steps = QDir(folder).filePath(QStringLiteral("schritte"));
  return QDir().mkpath(steps) ? QDir(steps).filePath(QString::fromLatin1(AJournalId.toHex())) : QString();
}

void noteCutStep(const QByteArray& AJournalId, const QByteArray& AHead) {
  if (AHead.isEmpty()) return;
  QFile note(cutStepNote(AJournalId));
  if (note.fileName().isEmpty() || !note.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  note.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  note.write(AHead);
}

// The file's first bytes noted with the journal AJournalId; empty when it belongs to no step of this
// user's that was left unfinished. Notes of steps older than a term go unread.
QByteArray cutStepHead(const QByteArray& AJournalId) {
  QFile note(cutStepNote(AJournalId));
  if (note.fileName().isEmpty() || !note.open(QIODevice::ReadOnly)) return {};
  if (QFileInfo(note).lastModified().daysTo(QDateTime::currentDateTime()) > 180) return {};
  return note.read(4096);
}

void forgetCutStep(const QByteArray& AJournalId) {
  const QString note = cutStepNote(AJournalId);
  if (!note.isEmpty()) QFile::remove(note);
}

// The first bytes of ADb's file, read through SQLite's own handle (see saltOf).
QByteArray headOf(sqlite3* ADb) {
  sqlite3_file* file = mainFileOf(ADb);
  QByteArray head(kHeadBytes, '\0');
  return file && file->pMethods->xRead(file, head.data(), int(head.size()), 0) == SQLITE_OK ? head : QByteArray();
}

// ---- a journal found beside a file at its first open

// SQLCipher's page: its content encrypted with AES-256-CBC, then reserved bytes whose first 16 are the
// page's IV; page 1 keeps the salt plain in its first 16 bytes.
constexpr int kCipherReserve = 48;

// The plain content of APage (number APgno) under the AES key AKey (empty: a plain file); empty when it
// cannot be had.
QByteArray plainPage(const QByteArray& AKey, const QByteArray& APage, quint32 APgno) {
  const int from = APgno == 1 ? kFileSaltBytes : 0;
  if (AKey.isEmpty()) return APage.mid(APgno == 1 ? kFileSaltBytes : 0);
  const int end = int(APage.size()) - kCipherReserve;
  if (AKey.size() != 32 || end <= from || (end - from) % 16 != 0) return {};
  QByteArray plain(end - from, '\0');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0, last = 0;
  const bool ok = ctx &&
                  EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(AKey.constData()),
                                     reinterpret_cast<const unsigned char*>(APage.constData()) + end) == 1 &&
                  EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
                  EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &n,
                                    reinterpret_cast<const unsigned char*>(APage.constData()) + from, end - from) == 1 &&
                  EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + n, &last) == 1;
  EVP_CIPHER_CTX_free(ctx);
  return ok ? plain : QByteArray();
}

quint32 bigEndian(const QByteArray& ABytes, int AAt) {
  if (AAt < 0 || AAt + 4 > ABytes.size()) return 0;
  const auto* b = reinterpret_cast<const unsigned char*>(ABytes.constData()) + AAt;
  return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]);
}

// Set while a connection opens its file again whose journal it knows as the one of its own step that
// was cut: that one is rolled back as it is, whatever it looks like.
thread_local bool gOwnJournal = false;

// What a journal beside a file is to the file as it is.
enum class JournalFit {
  None,     // no hot journal (or another program is writing it now)
  Belongs,  // taken from the file as it is: a step cut before or while its commit wrote the file
  Earlier,  // of a commit that reached the file whole (its blocks shown again by a stick): undoes it
  Newer,    // of a later state than the file's: the file is an older copy
  Other,    // cannot be judged (not readable with the file's key)
};

// Judges the journal beside APath by what it holds, read with the file's AES key AKey (empty for a
// plain file). ACutHead: the file's first bytes as noted when the journal's commit began, for a step
// told as not done; empty for a journal of no such step.
// Page 1's change counter is the one of the bytes of page 1 on the disk before, plus one (the cipher
// makes those bytes new at each write, so the counter gives no order, but it ties a state to the one
// it was written over). A noted step's journal is applied where the file is the state the step began
// from, or that state with its commit's page 1 in it (and its pages in ascending order after it); any
// other file is another copy: a newer state's journal would mix the two. Without a note, the file's
// page 1 being the one the journal's state was written over shows an older copy too; otherwise the
// journal belongs where the file still holds one of its pages as saved (a commit writes them in
// ascending order, page 1 first), and is of an earlier commit where it holds none. A journal that
// cannot be read with the key (another file's) is Other.
JournalFit journalFit(const QString& APath, const QByteArray& AKey, const QByteArray& ACutHead) {
  QFile journal(APath + QStringLiteral("-journal"));
  QFile file(APath);
  if (!journal.open(QIODevice::ReadOnly) || !file.open(QIODevice::ReadOnly)) return JournalFit::None;
  const QByteArray head = journal.read(28);
  if (head.size() < 28 || std::memcmp(head.constData(), kJournalMagic, sizeof kJournalMagic) != 0 ||
      bigEndian(head, 8) == 0)
    return JournalFit::None;
  // Another program holds the file's reserved lock: its journal is live, not left behind.
  const int fd = int(file.handle());
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0x40000001;  // SQLite's reserved byte
  lock.l_len = 1;
  if (::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK) return JournalFit::None;
  const quint32 sector = bigEndian(head, 20);
  const quint32 pageSize = bigEndian(head, 24);
  if (sector < 28 || sector > 65536 || pageSize < 512 || pageSize > 65536) return JournalFit::Other;
  QMap<quint32, QByteArray> saved;  // the first image of each page
  int segments = 0;  // a transaction larger than the cache syncs its journal and goes on in a new part
  for (qint64 at = 0; at + 28 <= journal.size();) {
    journal.seek(at);
    const QByteArray header = journal.read(28);
    if (std::memcmp(header.constData(), kJournalMagic, sizeof kJournalMagic) != 0) break;
    ++segments;
    const quint32 records = bigEndian(header, 8);
    qint64 record = at + sector;
    for (quint32 i = 0; i < records && i < 1000000; ++i, record += pageSize + 8) {
      journal.seek(record);
      const QByteArray bytes = journal.read(pageSize + 4);
      if (bytes.size() != int(pageSize) + 4) break;
      const quint32 pgno = bigEndian(bytes, 0);
      if (pgno != 0 && !saved.contains(pgno)) saved.insert(pgno, bytes.mid(4));
    }
    at = (record + sector - 1) / sector * sector;
    if (records == 0) break;
  }
  const auto filePage = [&file, pageSize](quint32 APgno) {
    return file.seek(qint64(APgno - 1) * pageSize) ? file.read(pageSize) : QByteArray();
  };
  // Without page 1 the step never reached its commit: what it wrote (a full cache) it takes back, from
  // the file it began from.
  if (!saved.contains(1))
    return ACutHead.isEmpty() || filePage(1).left(kHeadBytes) == ACutHead ? JournalFit::Belongs : JournalFit::Newer;
  const QByteArray savedFirst = plainPage(AKey, saved.value(1), 1);
  const QByteArray fileFirst = plainPage(AKey, filePage(1), 1);
  // A journal of another file (another key, another page size) reads as no page 1 of a database.
  const auto header = [](const QByteArray& APlain) { return APlain.left(2) + APlain.mid(5, 3); };
  if (savedFirst.isEmpty() || fileFirst.isEmpty() || header(savedFirst) != header(fileFirst) ||
      header(fileFirst).mid(2) != QByteArray("\x40\x20\x20", 3))
    return JournalFit::Other;
  // Page 1's change counter differs after every commit (the pager counts on from its bytes as they lie
  // on the disk, which the cipher makes new each time): unchanged, the journal's commit never wrote
  // the file.
  const int counterAt = 24 - kFileSaltBytes;
  const QByteArray fileHead = filePage(1).left(kHeadBytes);
  const auto countsOn = [&](const QByteArray& AOnDisk, const QByteArray& APlain) {
    return AOnDisk.size() >= 28 && bigEndian(APlain, counterAt) == bigEndian(AOnDisk, 24) + 1;
  };
  if (savedFirst.mid(counterAt, 4) == fileFirst.mid(counterAt, 4)) return JournalFit::Belongs;
  if (!ACutHead.isEmpty())
    return fileHead == ACutHead || countsOn(ACutHead, fileFirst) ? JournalFit::Belongs : JournalFit::Newer;
  if (countsOn(fileHead, savedFirst)) return JournalFit::Newer;
  // A commit writes page 1 and then its pages in ascending order: those it did not reach are still as
  // saved. A transaction that wrote pages before its commit (a full cache) may have left any of them
  // half done: its journal is applied, which leaves a whole state.
  if (segments != 1) return JournalFit::Belongs;
  for (auto it = saved.cbegin(); it != saved.cend(); ++it)
    if (it.key() != 1 && plainPage(AKey, filePage(it.key()), it.key()) == plainPage(AKey, it.value(), it.key()))
      return JournalFit::Belongs;
  return JournalFit::Earlier;
}

// The AES key of the file at APath under the passphrase AKey, as the cipher takes it.
QByteArray aesKeyOf(const QString& APath, const QByteArray& AKey) {
  if (AKey.isEmpty()) return {};
  QByteArray raw;
  if (cipherTakesAsRawKey(AKey)) {
    raw = AKey;
  } else {
    QFile file(APath);
    const QByteArray salt = file.open(QIODevice::ReadOnly) ? file.read(kFileSaltBytes) : QByteArray();
    raw = rawFileKey(salt, AKey);
  }
  QByteArray key = raw.size() >= 66 ? QByteArray::fromHex(raw.mid(2, 64)) : QByteArray();
  wipe(raw);
  return key;
}

// The kinds of statement that open or end transactions.
enum class Control { None, Begin, Savepoint, Release, RollbackTo, Rollback, Commit };

// st's kind, and for SAVEPOINT, RELEASE and ROLLBACK TO the savepoint's name (upper case) in AName.
Control controlOf(sqlite3_stmt* st, QByteArray* AName = nullptr) {
  const char* text = st ? sqlite3_sql(st) : nullptr;
  if (!text) return Control::None;
  const QList<QByteArray> words = QByteArray(text).left(200).toUpper().replace(';', ' ').simplified().split(' ');
  const auto word = [&words](int i) { return i < words.size() ? words[i] : QByteArray(); };
  int named = -1;  // where the savepoint's name stands
  Control kind = Control::None;
  const QByteArray first = word(0);
  if (first == "BEGIN") {
    kind = Control::Begin;
  } else if (first == "SAVEPOINT") {
    kind = Control::Savepoint;
    named = 1;
  } else if (first == "RELEASE") {
    kind = Control::Release;
    named = word(1) == "SAVEPOINT" ? 2 : 1;
  } else if (first == "COMMIT" || first == "END") {
    kind = Control::Commit;
  } else if (first == "ROLLBACK") {
    const int to = word(1) == "TRANSACTION" ? 2 : 1;
    kind = word(to) == "TO" ? Control::RollbackTo : Control::Rollback;
    if (kind == Control::RollbackTo) named = word(to + 1) == "SAVEPOINT" ? to + 2 : to + 1;
  }
  if (AName && named > 0) *AName = word(named);
  return kind;
}

}  // namespace

void Connection::noteFileState() {
  const FileState state = fileStateOf(absolutePath_);
  if (state.size < 0) return;  // out of reach: what was noted before still holds
  leftHead_ = state.head;
  leftSize_ = state.size;
  leftChange_ = state.change;
}

namespace {

// Pages this connection wrote into its files since the count was last reset: within a transaction,
// before its commit, the pages a full cache spilled.
int pagesWritten(sqlite3* ADb, bool AReset) {
  int current = 0;
  int highest = 0;
  const int rc = sqlite3_db_status(ADb, SQLITE_DBSTATUS_CACHE_WRITE, &current, &highest, AReset ? 1 : 0);
  return rc == SQLITE_OK ? current : 0;
}

}  // namespace

int Connection::commitHook(void* AConnection) {
  auto* connection = static_cast<Connection*>(AConnection);
  // While a set-up lasts, only its own commit may reach the file (it ends the set-up first). Any other
  // is a step's after SQLite ended the set-up's transaction on a failure: it would stand on its own
  // while the set-up fails, so it is undone.
  if (connection->setup_ != Setup::None) {
    connection->setup_ = Setup::Lost;
    return 1;
  }
  if (connection->replacedUnderneath()) return 1;
  connection->spilling_ = pagesWritten(connection->db_, false) > 0;
  // The journal stands (SQLite wrote its header with its first page): a rollback after a cut commit
  // applies this one only.
  if (connection->journalId_.isEmpty())
    connection->journalId_ = transactionJournalId(connection->db_, connection->absolutePath_);
  // Noted anew with page 1 as the commit finds it: a full cache may have written it since the step began.
  noteCutStep(connection->journalId_, headOf(connection->db_));
  // SQLite's own handle, taken here on the committing thread: the check may run on the window thread,
  // which must not wait for the connection's mutex the commit holds.
  connection->commitFile_ = mainFileOf(connection->db_);
  connection->inCommit_ = true;
  // The check belongs to the connection's owner: on a commit away it is asked on the window thread,
  // which waits for the commit meanwhile.
  if (connection->events.beforeCommit)
    sys::onWindowThreadOfStep([connection] { connection->commitRefusal_ = connection->events.beforeCommit(); });
  connection->inCommit_ = false;
  connection->commitFile_ = nullptr;
  connection->spilling_ = false;
  if (!connection->commitRefusal_.isEmpty()) return 1;
  connection->committed_ = true;
  return 0;
}

// The profile hook, not trace_v2: SQLCipher's export clears the trace callback while it runs but not
// its mask, and a trace_v2 hook would then be called through nothing.
void Connection::statementEnded(void* AConnection, const char*, sqlite3_uint64) {
  auto* connection = static_cast<Connection*>(AConnection);
  if (!connection->db_ || !sqlite3_get_autocommit(connection->db_)) return;
  // Out of a transaction: the pages its commit wrote are no spill of the next one. A transaction that
  // spilled pages and was undone rewrote the file too: noted as well, so that the next commit does not
  // take that for another program's write.
  const bool wrote = pagesWritten(connection->db_, true) > 0;
  if (connection->committed_ || wrote) {
    connection->committed_ = false;
    connection->noteFileState();
  }
}

bool Connection::asLeft(bool AChangeToo) const { return leftAt(absolutePath_, AChangeToo); }

bool Connection::leftAt(const QString& APath, bool AChangeToo) const {
  if (leftSize_ < 0) return true;
  const FileState state = inCommit_ ? lockedFileStateOf(commitFile_, APath)
                                    : fileStateOnce(this, APath, leftHead_, leftSize_, leftChange_);
  // Within a transaction that spilled pages only the head compares (the first page stays in the cache).
  if (spilling_) return state.size >= 0 && state.head == leftHead_;
  // The last change of a file on a stick or share is kept to the second or two.
  return state.size == leftSize_ && state.head == leftHead_ && (!AChangeToo || qAbs(state.change - leftChange_) <= 2);
}

FileStateReadOnce::FileStateReadOnce(const Connection& AConnection) {
  if (tReadOnce) return;  // an outer one reads for both
  own_ = true;
  tReadOnce = new ReadOnce{&AConnection, {}, false, {}, -1, 0, {}};
}

FileStateReadOnce::~FileStateReadOnce() {
  if (own_) delete std::exchange(tReadOnce, nullptr);
}

bool Connection::mayReopenNow() const {
  // Never within a transaction, nor a step SQLite ended: the step would go on on another handle.
  return db_ && inode_ != 0 && leftSize_ >= 0 && !stepLost_ && sqlite3_get_autocommit(db_);
}

bool Connection::reopenIfBack() {
  if (!mayReopenNow()) return false;
  struct stat st {};
  if (::stat(QFile::encodeName(absolutePath_).constData(), &st) != 0) {
    // Out of reach at its place: a stick put back while its old mount point is still busy comes back
    // beside it ("STICK1"). There it is the same file only as this program left it. (The system may
    // answer a cut-off handle from its cache: a mount point left behind tells too.)
    const int error = errno;
    if (!handleLost_ && !handleCutOff(db_) && !folderUnreachable(absolutePath_, error, device_)) return false;
    const QString there = foundElsewhere();
    return !there.isEmpty() && reopenFrom(there);
  }
  // Only a handle that lost its mount is replaced (a stick's device number may even come back with
  // it), or one whose file shows on another device now (a mount made again; the system may answer
  // the old handle from its cache); another file on the same disk was given a replaced file.
  if (!handleLost_ && !handleCutOff(db_) && quint64(st.st_dev) == device_) return false;
  return reopenFrom(absolutePath_);
}

bool Connection::reopenAt(const QString& APath) {
  if (!mayReopenNow()) return false;
  const QString path = QFileInfo(APath).absoluteFilePath();
  if (path == absolutePath_) return reopenIfBack();
  // Only a file whose handle lost it is looked for elsewhere.
  struct stat st {};
  if (!handleLost_ && !handleCutOff(db_) && ::stat(QFile::encodeName(absolutePath_).constData(), &st) == 0) return false;
  return reopenFrom(path);
}

QString Connection::foundElsewhere() const {
  if (mountRoot_.isEmpty() || mountRoot_ == QStringLiteral("/")) return {};
  const QString relative = QDir(mountRoot_).relativeFilePath(absolutePath_);
  const QString mounts = QFileInfo(mountRoot_).absolutePath();  // where the desktop mounts its sticks
  QStringList found;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    const QString root = volume.rootPath();
    if (root == mountRoot_ || QFileInfo(root).absolutePath() != mounts) continue;
    const QString candidate = QDir(root).filePath(relative);
    if (leftAt(candidate, true) || (!journalId_.isEmpty() && journalIdOf(candidate, true) == journalId_)) found << candidate;
  }
  // Two sticks with the same file as left here: the user says which.
  return found.size() == 1 ? found.first() : QString();
}

bool Connection::reopenFrom(const QString& APath) {
  const bool moved = APath != absolutePath_;
  if (!moved && events.mayReopen && !events.mayReopen(APath)) return false;
  // A save cut off by the drop left a journal: opening the file rolls it back to the last commit, and
  // the rollback is a change of its own (an encrypted page comes back encrypted anew). Only the journal
  // of the step that was cut takes anything back. A stick pulled while a new journal was being written
  // may show the blocks of an earlier one, deleted after its commit, under the new name: it would take
  // back what was saved since. While the file is as this program left it, such a journal has nothing to
  // undo and goes unapplied; with the file changed too, nothing tells what it was, and it stays out.
  const QByteArray journal = journalIdOf(APath, true);
  const bool ours = !journal.isEmpty() && journal == journalId_;
  // Another journal while a step of this program was cut: its own never reached the disk whole, and
  // it wrote nothing into the file before it did. One of a commit that ended well can only be its
  // blocks shown again. Any other is neither applied nor removed here.
  if (!ours && !journal.isEmpty() && journalId_.isEmpty() && !finishedJournals_.contains(journal)) return false;
  if (!ours && !leftAt(APath, true)) return false;
  // Elsewhere, the file this program left is taken up once the owner agrees (its mark goes along).
  if (moved && events.mayReopen && !events.mayReopen(APath)) return false;
  if (!ours && !journal.isEmpty()) {
    qCWarning(lcSqlite).noquote() << QStringLiteral("\"%1\" came back with a journal of an earlier commit; removed unapplied")
                                         .arg(QFileInfo(APath).fileName());
    // Removed in the file's folder opened once: never through a name a colleague swapped meanwhile.
    const sys::HeldFolder folder(QFileInfo(APath).absolutePath());
    const QByteArray name = QFile::encodeName(QFileInfo(APath).fileName() + QStringLiteral("-journal"));
    if (!folder.ok() || ::unlinkat(folder.fd(), name.constData(), 0) != 0) return false;
  }
  Connection fresh;
  fresh.pageSize_ = pageSize_;
  fresh.readOnlyReason_ = readOnlyReason_;
  QString key = QString::fromUtf8(key_);
  gOwnJournal = ours;
  const bool opened = fresh.open(APath, key, false);
  gOwnJournal = false;
  wipe(key);
  fresh.key_.fill('\0');
  if (!opened || (!ours && !leftAt(APath, true))) return false;
  // The cut step's journal was applied, or never reached the disk (the file is as left): its note is done.
  forgetCutStep(journalId_);
  // Statements of the old handle go with it; rows read stay where they are.
  const auto listeners = listeners_;
  for (ConnectionListener* l : listeners) l->connectionReopened();
  detachHooks();
  sqlite3_close_v2(db_);
  db_ = std::exchange(fresh.db_, nullptr);
  committed_ = false;
  journalId_.clear();
  if (moved) fileName_ = APath;
  rememberFile(db_);
  attachHooks(db_);
  clearError();
  qCWarning(lcSqlite).noquote() << QStringLiteral("\"%1\" is back%2 and open again")
                                       .arg(QFileInfo(fileName_).fileName(), moved ? QStringLiteral(" elsewhere") : QString());
  if (events.afterReopen) events.afterReopen();
  return true;
}

namespace {

// What a handle whose mount went answers.
bool lostHandleErrno(int AErrno) {
  return AErrno == ENOTCONN || AErrno == EIO || AErrno == ESTALE || AErrno == ENODEV || AErrno == ENXIO ||
         AErrno == EBADF;
}

}  // namespace

void Connection::noteLostHandle(int ASystemErrno) {
  struct stat st {};
  if (inode_ != 0 && (lostHandleErrno(ASystemErrno) || ::stat(QFile::encodeName(absolutePath_).constData(), &st) != 0))
    handleLost_ = true;
}

bool Connection::reopenAfterFailure(const SqliteFailure& failure) {
  if (db_) noteLostHandle(failure.systemErrno);
  switch (failure.code & 0xff) {
    case SQLITE_IOERR: case SQLITE_CANTOPEN: case SQLITE_CONSTRAINT: case SQLITE_READONLY: case SQLITE_NOTADB:
    case SQLITE_CORRUPT: case SQLITE_FULL:
      return reopenIfBack();
    default:
      return false;
  }
}

bool Connection::replacedUnderneath() const {
  if (inode_ == 0) return false;
  struct stat st {};
  if (::stat(QFile::encodeName(absolutePath_).constData(), &st) != 0) return errno == ENOENT;
  return quint64(st.st_dev) != device_ || quint64(st.st_ino) != inode_;
}

void Connection::attachHooks(sqlite3* db) {
  sqlite3_commit_hook(db, &Connection::commitHook, this);
  sqlite3_profile(db, &Connection::statementEnded, this);
  applyReadOnly(db);
}

void Connection::detachHooks() {
  sqlite3_commit_hook(db_, nullptr, nullptr);
  sqlite3_profile(db_, nullptr, nullptr);
}

void Connection::applyReadOnly(sqlite3* db) const {
  const char* pragma = readOnlyReason_.isEmpty() ? "PRAGMA query_only = 0" : "PRAGMA query_only = 1";
  sqlite3_exec(db, pragma, nullptr, nullptr, nullptr);
}

void Connection::setReadOnlyReason(const QString& AReason) {
  readOnlyReason_ = AReason;
  if (db_) applyReadOnly(db_);
}

QString createdElsewhereText(const QString& APath) {
  return QStringLiteral("Die Datei \"%1\" wurde eben von einem anderen Programm angelegt. Bitte öffnen Sie sie, "
                        "sobald sie dort eingerichtet ist.")
      .arg(QFileInfo(APath).fileName());
}

QString randomScratchKey() {
  QByteArray bytes(32, Qt::Uninitialized);
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
  return QStringLiteral("x'%1'").arg(QString::fromLatin1(bytes.toHex()));
}

QString germanOrder(const QString& AExpression) {
  return AExpression + QStringLiteral(" COLLATE ") + QLatin1String(kGermanCollation);
}

namespace {

// The header's page count and size fit the file (with its write-ahead log). SQLite sizes the work of
// its checks by that count: a file of a few kilobytes claiming billions of pages made PRAGMA
// quick_check take seconds and half a gigabyte. Read after the key, as the header of an encrypted
// file is encrypted too.
int pagesFitFile(sqlite3* db, const QString& path) {
  qint64 pages = -1;
  qint64 pageSize = -1;
  // A read that fails (another program is committing just now) says so with its own code: the file is
  // not taken for damaged then.
  int rc = eachRow(db, QStringLiteral("PRAGMA page_count"), [&pages](sqlite3_stmt* st) { pages = sqlite3_column_int64(st, 0); });
  if (rc == SQLITE_OK)
    rc = eachRow(db, QStringLiteral("PRAGMA page_size"), [&pageSize](sqlite3_stmt* st) { pageSize = sqlite3_column_int64(st, 0); });
  if (rc != SQLITE_OK) return rc;
  if (pages < 0 || pageSize <= 0) return SQLITE_CORRUPT;
  const qint64 room = QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
  return pages <= room / pageSize ? SQLITE_OK : SQLITE_CORRUPT;
}

// A journal beside APath that this user may not remove: a colleague's, in a folder with the sticky
// bit, left by a program that ended in the middle of a save. SQLite would roll it back at every open
// and fail to remove it afterwards, so that nobody but its owner could open the file any more.
bool foreignJournal(const QString& APath) {
  const uid_t me = ::geteuid();
  struct stat journal {}, folder {};
  return me != 0 && ::lstat(QFile::encodeName(APath + QStringLiteral("-journal")).constData(), &journal) == 0 &&
         ::stat(QFile::encodeName(QFileInfo(APath).absolutePath()).constData(), &folder) == 0 &&
         (folder.st_mode & S_ISVTX) != 0 && journal.st_uid != me && folder.st_uid != me;
}

// The name under which SQLite reaches the file AInfo names in the folder held by AFolder: through the
// descriptor, so that its journals lie there too; the name itself where the system offers no such path.
QString heldPath(int AFolder, const QFileInfo& AInfo) {
  const QString through = QStringLiteral("/proc/self/fd/%1").arg(AFolder);
  struct stat held {}, seen {};
  if (::fstat(AFolder, &held) == 0 && ::stat(QFile::encodeName(through).constData(), &seen) == 0 &&
      held.st_dev == seen.st_dev && held.st_ino == seen.st_ino)
    return through + QLatin1Char('/') + AInfo.fileName();
  return AInfo.absoluteFilePath();
}

// Ties the folder descriptor AFolder to the handle ADb: SQLite closes it when it frees the handle (the
// destructor of a function of no use but this; called at once where the function cannot be made).
void holdFolderWith(sqlite3* ADb, int AFolder) {
  void* const held = reinterpret_cast<void*>(intptr_t(AFolder));
  const auto nothing = [](sqlite3_context* AContext, int, sqlite3_value**) { sqlite3_result_null(AContext); };
  const auto release = [](void* AHeld) { ::close(int(reinterpret_cast<intptr_t>(AHeld))); };
  sqlite3_create_function_v2(ADb, "klw_held_folder", 0, SQLITE_UTF8, held, nothing, nullptr, nullptr, release);
}

// Whether APath's folder, as its name leads there now, is the folder AFolder holds, and APath the file
// of its name there.
bool heldStillNamed(const sys::HeldFolder& AFolder, const QString& APath) {
  struct stat inHeld {}, file {};
  return AFolder.stillNamed() &&
         ::fstatat(AFolder.fd(), QFile::encodeName(QFileInfo(APath).fileName()).constData(), &inHeld, 0) == 0 &&
         ::stat(QFile::encodeName(APath).constData(), &file) == 0 && inHeld.st_dev == file.st_dev &&
         inHeld.st_ino == file.st_ino;
}

}  // namespace

int germanCompare(const QString& left, const QString& right) { return germanCollator().compare(left, right); }

bool Connection::open(const QString& path, const QString& key, bool createIfMissing) {
  close();
  clearError();
  fileName_ = path;
  created_ = false;
  const QFileInfo info(path);
  const bool existed = info.exists();
  // A link, also one that points nowhere, is no free name: a new file would go where the link points.
  struct stat named {};
  const bool nameTaken = !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &named) == 0;
  if (path.isEmpty() || (existed && !info.isFile()) || (!existed && (nameTaken || !createIfMissing))) {
    reportError(SQLITE_CANTOPEN,
                QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden.").arg(info.fileName()));
    return false;
  }
  // The file's folder, opened once (the whole way checked): SQLite opens the file and its journals
  // through it, so a colleague who renames the folder away and puts a link to another one under its
  // name meanwhile gets neither opened, written nor removed there. Where it opens them by name (on a
  // share), the open is refused unless the file opened lies in the folder held.
  QString opened = path;
  std::optional<sys::HeldFolder> folder;
  if (!info.absolutePath().startsWith(QStringLiteral("/proc/self/fd/"))) {
    folder.emplace(info.absolutePath());
    if (!folder->ok() && folder->openError() == ELOOP) {
      report(SQLITE_CANTOPEN, QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden.").arg(info.fileName()),
             folder->error(path, true));
      return false;
    }
    // A name that is the user's link to a file in another folder has its mark beside that file.
    struct stat named {};
    const bool linkName = folder->ok() &&
                          ::fstatat(folder->fd(), QFile::encodeName(info.fileName()).constData(), &named,
                                    AT_SYMLINK_NOFOLLOW) == 0 &&
                          S_ISLNK(named.st_mode);
    if (requiredFolder_.valid() && !linkName && !(sys::folderIdOf(folder->fd()) == requiredFolder_)) {
      report(SQLITE_CANTOPEN, QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden.").arg(info.fileName()),
             folder->ok() ? sys::swappedWhileOpenedText(path) : folder->error(path, true));
      return false;
    }
    // A share's folder is held only for the check after the open: its descriptor dies with the share's
    // connection, and SQLite must reach the file again by its name once the share is back.
    if (folder->ok() && !sys::onShare(path)) opened = heldPath(folder->fd(), info);
  }
  const bool empty = !existed || info.size() == 0;
  // A new file is created here, exclusively: of two programs creating one name only one gets it, and
  // the other never removes what the first made.
  struct stat made {};
  if (!existed) {
    const int fd = sys::createExclusive(opened, 0644);
    const int error = errno;
    if (fd < 0 || ::fstat(fd, &made) != 0) {
      if (fd >= 0) ::close(fd);
      const QString problem =
          error == EEXIST ? createdElsewhereText(path) : sys::writeErrorText(path, error);
      report(SQLITE_CANTOPEN, QStringLiteral("Die Datei \"%1\" kann nicht angelegt werden.").arg(info.fileName()), problem);
      return false;
    }
    ::close(fd);
  }

  sqlite3* db = nullptr;
  QByteArray keyBytes = key.toUtf8();
  int rc = SQLITE_OK;
  QString damaged;
  bool foreignState = false;  // a journal beside the file that belongs to another state of it
  bool olderCopy = false;     // ... to a later one: the file is an older copy
  QByteArray takenBack;       // the journal of a step not told as done, applied by the first read
  const bool ownJournal = std::exchange(gOwnJournal, false);
  // The key's derivation and the first reads (a new file's first write too) touch nothing of this
  // object: on a slow disk they wait away from the window.
  sys::runLongStep(QStringLiteral("Datei wird geöffnet ..."), [&] {
    rc = sqlite3_open_v2(QFile::encodeName(opened).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK && !keyBytes.isEmpty()) {
      QByteArray raw = empty ? QByteArray() : rawFileKey(saltOf(db), keyBytes);
      rc = raw.isEmpty() ? sqlite3_key(db, keyBytes.constData(), int(keyBytes.size()))
                         : sqlite3_key(db, raw.constData(), int(raw.size()));
      wipe(raw);
    }
    // Before the first read: an encrypted file takes its page size from the cipher's setting.
    if (rc == SQLITE_OK && pageSize_ > 0 && (!keyBytes.isEmpty() || empty)) {
      const QByteArray pragma = (keyBytes.isEmpty() ? "PRAGMA page_size = " : "PRAGMA cipher_page_size = ") +
                                QByteArray::number(pageSize_);
      rc = sqlite3_exec(db, pragma.constData(), nullptr, nullptr, nullptr);
    }
    // Such a journal is rolled back with the file held exclusively, which makes SQLite void its header
    // instead of removing it; and every commit here empties it instead of removing it. Its owner's next
    // save removes it.
    if (rc == SQLITE_OK && foreignJournal(opened))
      rc = sqlite3_exec(db,
                        "PRAGMA locking_mode = EXCLUSIVE; SELECT count(*) FROM sqlite_master; "
                        "PRAGMA locking_mode = NORMAL; PRAGMA journal_mode = TRUNCATE",
                        nullptr, nullptr, nullptr);
    // A journal left beside the file by a save that never ended is rolled back by the first read. Only
    // one taken from the file as it is may be: one of a commit that reached the file whole (a stick
    // shows its blocks again) goes unapplied, any other stays, and the file is not opened.
    const QByteArray journal = rc == SQLITE_OK && !empty && !ownJournal ? journalIdOf(opened, true) : QByteArray();
    if (!journal.isEmpty() && !foreignJournal(opened)) {
      QByteArray aes = aesKeyOf(opened, keyBytes);
      const QByteArray cutHead = cutStepHead(journal);
      const JournalFit fit = journalFit(opened, aes, cutHead);
      wipe(aes);
      if (fit == JournalFit::Earlier) {
        qCWarning(lcSqlite).noquote() << QStringLiteral("\"%1\" has a journal of an earlier commit; removed unapplied")
                                             .arg(info.fileName());
        ::unlink(QFile::encodeName(opened + QStringLiteral("-journal")).constData());
      } else if (fit == JournalFit::Other || fit == JournalFit::Newer) {
        foreignState = true;
        olderCopy = fit == JournalFit::Newer;
        rc = SQLITE_CANTOPEN;
      } else if (fit == JournalFit::Belongs && !cutHead.isEmpty()) {
        takenBack = journal;
      }
    }
    // The first reads of a file share one read transaction: on a share each of its own asks for the
    // file's journals again. (A failed one ends with the handle.)
    const bool lesen = rc == SQLITE_OK && !empty && sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    // SQLCipher only finds out about a wrong key (or a file that is no database) when it reads.
    if (rc == SQLITE_OK)
      rc = eachRow(db, QStringLiteral("SELECT count(*) FROM sqlite_master"), [](sqlite3_stmt*) {});
    if (rc == SQLITE_OK && !empty && (rc = pagesFitFile(db, opened)) == SQLITE_CORRUPT) {
      damaged = QStringLiteral("Die Datei \"%1\" ist beschädigt: ihr Kopf nennt mehr Seiten, als sie enthält.")
                    .arg(info.fileName());
    }
    if (rc == SQLITE_OK && lesen && !sqlite3_get_autocommit(db))
      rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // Write the header of an empty file now, so that it cannot be taken for an empty plain file later.
    if (rc == SQLITE_OK && empty) rc = sqlite3_exec(db, "PRAGMA user_version = 0", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
      rc = sqlite3_create_collation_v2(db, kGermanCollation, SQLITE_UTF16, const_cast<QCollator*>(&germanCollator()),
                                       compareGerman, nullptr);
  });
  if (rc != SQLITE_OK) {
    SqliteFailure failure = failureOf(db, rc);
    if (!damaged.isEmpty()) failure.message = damaged;
    // Before the file goes: a full disk shows as full while the file takes its room.
    const QString problem =
        olderCopy
            ? QStringLiteral("Neben der Datei \"%1\" liegt das Protokoll eines abgebrochenen Speicherns (\"%2\") von "
                             "einem späteren Stand der Datei: Die Datei ist eine ältere Kopie, der später Gespeichertes "
                             "fehlt. Das Protokoll passt nicht zu ihr und wird weder angewandt noch gelöscht, und die "
                             "Datei wird nicht geöffnet. Bitte legen Sie die Datei an diese Stelle zurück, mit der "
                             "zuletzt gearbeitet wurde, oder stellen Sie sie aus einer Sicherungskopie wieder her.")
                  .arg(info.fileName(), info.fileName() + QStringLiteral("-journal"))
        : foreignState
            ? QStringLiteral("Neben der Datei \"%1\" liegt das Protokoll eines abgebrochenen Speicherns (\"%2\"), das "
                             "nicht zu ihr passt, etwa von einer anderen Kopie der Datei. Es würde Gespeichertes "
                             "zurücknehmen: Deshalb wird es weder angewandt noch gelöscht, und die Datei wird nicht "
                             "geöffnet. Bitte öffnen Sie die Datei an dem Computer, an dem zuletzt mit ihr gearbeitet "
                             "wurde, oder stellen Sie sie aus einer Sicherungskopie wieder her.")
                  .arg(info.fileName(), info.fileName() + QStringLiteral("-journal"))
        : damaged.isEmpty() ? diagnose(db, failure) : QString();
    sqlite3_close_v2(db);
    // Only the file made here goes, and only while its name still holds it.
    if (!existed) sys::removeWithJournals(opened, quint64(made.st_dev), quint64(made.st_ino));
    wipe(keyBytes);
    report(rc & 0xff, failure.message, problem);
    return false;
  }
  // What was opened is the file under the name the user chose: its folder still stands there.
  if (folder && folder->ok() && !heldStillNamed(*folder, path)) {
    sqlite3_close_v2(db);
    wipe(keyBytes);
    report(SQLITE_CANTOPEN, QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden.").arg(info.fileName()),
           sys::swappedWhileOpenedText(path));
    return false;
  }
  // The folder lives as long as the handle that reaches the file through it (also one whose close
  // waits for its last statement), wherever the handle goes (takeOver, a reopen).
  const sys::FolderId heldId = folder ? sys::folderIdOf(folder->fd()) : sys::FolderId{};
  if (folder && folder->ok() && opened != path) holdFolderWith(db, folder->release());
  // The step's journal was applied by the first read: its note has done its work.
  if (!takenBack.isEmpty() && journalIdOf(opened, true) != takenBack) forgetCutStep(takenBack);
  created_ = !existed;
  folderId_ = heldId;
  db_ = db;
  key_ = std::exchange(keyBytes, QByteArray());
  rememberFile(db);
  attachHooks(db);
  if (events.afterConnect) events.afterConnect();
  return true;
}

bool Connection::takeOver(Connection& other) {
  close();
  clearError();
  if (!other.db_) return false;
  // Statements of other's queries must not outlive its handle here.
  const auto listeners = other.listeners_;
  for (ConnectionListener* l : listeners) l->connectionClosing();
  db_ = std::exchange(other.db_, nullptr);
  fileName_ = other.fileName_;
  folderId_ = std::exchange(other.folderId_, sys::FolderId{});
  key_ = std::exchange(other.key_, QByteArray());
  absolutePath_ = other.absolutePath_;
  mountRoot_ = other.mountRoot_;
  device_ = std::exchange(other.device_, 0);
  inode_ = std::exchange(other.inode_, 0);
  pageBytes_ = std::exchange(other.pageBytes_, 0);
  leftHead_ = other.leftHead_;
  leftSize_ = other.leftSize_;
  leftChange_ = other.leftChange_;
  committed_ = false;
  journalId_.clear();
  attachHooks(db_);
  if (events.afterConnect) events.afterConnect();
  return true;
}

void Connection::close() {
  sys::awaitLongStep();
  if (!db_) return;
  const TransaktionsEnde ende{*this};
  if (events.beforeDisconnect) events.beforeDisconnect();
  const auto listeners = listeners_;
  for (ConnectionListener* l : listeners) l->connectionClosing();
  // A handle that outlives its statements must not call back into this object.
  detachHooks();
  sqlite3_close_v2(db_);
  db_ = nullptr;
  device_ = inode_ = 0;
  folderId_ = {};
  leftSize_ = -1;
  committed_ = false;
  changesAtBegin_ = -1;
  stepLost_ = false;
  journalId_.clear();
  key_.fill('\0');
  key_.clear();
  if (events.afterDisconnect) events.afterDisconnect();
}

bool Connection::execStatements(const QString& sql, const std::function<void(sqlite3_stmt*)>& bind) {
  sys::awaitLongStep();
  const TransaktionsEnde ende{*this};
  if (!db_) {
    reportError(SQLITE_MISUSE, QString::fromUtf8(kNotOpen));
    return false;
  }
  const QByteArray utf8 = sql.toUtf8();
  const bool wasAutocommit = sqlite3_get_autocommit(db_) != 0;
  const char* tail = utf8.constData();
  const char* const end = tail + utf8.size();
  bool again = wasAutocommit;  // the first statement outside a transaction may be tried once more
  bool looked = false;  // whether the file came back was asked at the step's begin
  while (tail < end) {
    sqlite3_stmt* st = nullptr;
    const char* const start = tail;
    int rc = sqlite3_prepare_v2(db_, tail, int(end - tail), &st, &tail);
    SqliteFailure failure;
    // A step's transaction begins on the file as it is now: one that came back is opened again first,
    // and the whole step runs on that handle.
    if (rc == SQLITE_OK && st && !looked && !stepLost_ && sqlite3_get_autocommit(db_)) {
      looked = true;
      const Control kind = controlOf(st);
      if ((kind == Control::Begin || kind == Control::Savepoint) && reopenIfBack()) {
        sqlite3_finalize(st);
        tail = start;
        continue;
      }
    }
    if (rc != SQLITE_OK) {
      failure = sqliteFailure(rc);
    } else if (st) {
      if (bind) bind(st);
      rc = stepToEnd(st, failure);
      if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    // The file's share came back after a drop: the same statement on the file opened again.
    if (rc != SQLITE_OK && again && sqlite3_get_autocommit(db_) && reopenAfterFailure(failure)) {
      sqlite3_finalize(st);
      tail = start;
      again = false;
      continue;
    }
    again = false;
    if (rc != SQLITE_OK) {
      sqlite3_finalize(st);
      if (wasAutocommit && !sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      reportSqliteFailure(failure);
      return false;
    }
    sqlite3_finalize(st);
  }
  return true;
}

int Connection::stepToEnd(sqlite3_stmt* st, SqliteFailure& AFailure) {
  if (const int answer = lostStepAnswer(st, AFailure)) return answer;
  const bool outside = sqlite3_get_autocommit(db_) != 0;
  int rc = SQLITE_OK;
  const auto step = [&] {
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) AFailure = failureOf(db_, rc);
  };
  if (commitsWrites(st, outside))
    sys::runLongStep(sys::commitWaitText(), step);
  else
    step();
  if (outside && db_ && !sqlite3_get_autocommit(db_)) changesAtBegin_ = sqlite3_total_changes(db_);
  stepEnded(st, outside, rc);
  if (!outside && db_ && sqlite3_get_autocommit(db_)) changesAtBegin_ = -1;
  return rc;
}

void Connection::forgetJournal() {
  // A statement that ends on a handle cut off from its file (a setting, a read from the cache) ended
  // no step there: the cut step's journal is still the one to take back.
  if (journalId_.isEmpty() || handleLost_ || handleCutOff(db_)) return;
  forgetCutStep(journalId_);
  finishedJournals_.removeAll(journalId_);
  finishedJournals_.append(std::exchange(journalId_, QByteArray()));
  // Those of the last commits: a stick hands out the blocks freed last first.
  while (finishedJournals_.size() > 32) finishedJournals_.removeFirst();
}

int Connection::lostStepAnswer(sqlite3_stmt* st, SqliteFailure& AFailure) {
  if (!stepLost_) return 0;
  QByteArray name;
  const Control kind = controlOf(st, &name);
  const QByteArray rolledBackTo = std::exchange(lostRolledBackTo_, QByteArray());
  switch (kind) {
    case Control::Rollback:
      stepLost_ = false;
      return SQLITE_DONE;
    case Control::RollbackTo:
      lostRolledBackTo_ = name;
      return SQLITE_DONE;
    case Control::Release:
      // After its ROLLBACK TO the savepoint holds nothing: its end commits nothing.
      if (!name.isEmpty() && name == rolledBackTo) return SQLITE_DONE;
      break;
    case Control::Commit:
      stepLost_ = false;
      break;
    default:
      break;
  }
  AFailure = SqliteFailure();
  AFailure.code = lostNoted_ ? lostCode_ : SQLITE_ABORT_ROLLBACK;
  AFailure.message = lostNoted_ ? lostMessage_ : QString::fromUtf8(sqlite3_errstr(SQLITE_ABORT_ROLLBACK));
  AFailure.lostStep = true;
  return (AFailure.code & 0xff) == 0 ? SQLITE_ABORT : AFailure.code & 0xff;
}

void Connection::stepEnded(sqlite3_stmt* st, bool AOutside, int rc) {
  if (!db_) return;
  const bool autocommit = sqlite3_get_autocommit(db_) != 0;
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
    // SQLite rolled the caller's transaction back (an I/O error does so): what the caller runs next
    // would commit statement by statement, perhaps on a file opened again. The step is lost instead,
    // until the caller ends it.
    if (!AOutside && autocommit && controlOf(st) == Control::None) {
      stepLost_ = true;
      lostNoted_ = false;
      lostRolledBackTo_.clear();
    }
    return;
  }
  if (autocommit) {
    // A transaction ended well (a commit removed its journal, a ROLLBACK played it back).
    if (rc == SQLITE_DONE) forgetJournal();
    return;
  }
  // A new transaction begins on a handle that works: a journal of an earlier one is no longer its.
  if (AOutside && !handleLost_) forgetJournal();
  // The transaction's first change made its journal: noted now, as a large one writes pages into the
  // file before its commit.
  if (journalId_.isEmpty() && changesAtBegin_ >= 0 && sqlite3_total_changes(db_) > changesAtBegin_) {
    journalId_ = transactionJournalId(db_, absolutePath_);
    noteCutStep(journalId_, headOf(db_));
  }
}

bool Connection::commitsWrites(sqlite3_stmt* st, bool AOutsideTransaction) const {
  if (AOutsideTransaction) return !sqlite3_stmt_readonly(st);
  // A transaction larger than the page cache has begun writing into the file (and syncing its
  // journal): each further write may wait for the disk as a commit does.
  if (!sqlite3_stmt_readonly(st)) return pagesWritten(db_, false) > 0;
  // Only transaction control counts as read-only here: the writes inside skip the text below.
  if (!sqlite3_stmt_readonly(st) || changesAtBegin_ < 0 || sqlite3_total_changes(db_) <= changesAtBegin_)
    return false;
  const QByteArray sql = QByteArray(sqlite3_sql(st)).trimmed().toUpper();
  // RELEASE of the outermost savepoint commits as well (a dataset's post outside a transaction).
  return sql.startsWith("COMMIT") || sql.startsWith("END") || sql.startsWith("RELEASE");
}

bool Connection::inTransaction() const { return db_ && (stepLost_ || !sqlite3_get_autocommit(db_)); }

bool Connection::begin() {
  if (setup_ == Setup::Open && !inTransaction()) {
    // SQLite rolled the set-up's transaction back after a failure: what follows stands on its own.
    setup_ = Setup::Lost;
    setupDepth_ = 0;
  }
  if (setup_ == Setup::Open) {
    if (!exec(QStringLiteral("SAVEPOINT klw_%1").arg(setupDepth_ + 1))) return false;
    ++setupDepth_;
    return true;
  }
  return exec(QStringLiteral("BEGIN TRANSACTION"));
}

bool Connection::commit() {
  if (setup_ == Setup::Open && setupDepth_ > 0 && inTransaction()) {
    // Within a set-up that SQLite ended after a failure, a step's part commits nothing.
    if (stepLost_) {
      --setupDepth_;
      reportSqliteFailure(SqliteFailure{0, 0, {}, true});
      return false;
    }
    if (!exec(QStringLiteral("RELEASE klw_%1").arg(setupDepth_))) return false;
    --setupDepth_;
    return true;
  }
  return exec(QStringLiteral("COMMIT"));
}

bool Connection::rollback() {
  const TransaktionsEnde ende{*this};
  if (stepLost_) {
    // Nothing is left to undo: SQLite did it. A step's part within a set-up leaves the set-up lost.
    if (setup_ == Setup::Open && setupDepth_ > 0) {
      --setupDepth_;
      return true;
    }
    stepLost_ = false;
    if (setup_ == Setup::Open) setup_ = Setup::Lost;
    return true;
  }
  if (!inTransaction()) {
    if (setup_ == Setup::Open) setup_ = Setup::Lost;
    return true;
  }
  if (setup_ == Setup::Open && setupDepth_ > 0) {
    const QString name = QStringLiteral("klw_%1").arg(setupDepth_--);
    return exec(QStringLiteral("ROLLBACK TO ") + name + QStringLiteral("; RELEASE ") + name);
  }
  return exec(QStringLiteral("ROLLBACK"));
}

QStringList Connection::tableNames() const {
  sys::awaitLongStep();
  QStringList names;
  if (!db_) return names;
  eachRow(db_,
          QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                         "ESCAPE '\\' ORDER BY name"),
          [&](sqlite3_stmt* st) { names << columnText(st, 0); });
  return names;
}

QString Connection::resolveTableName(const QString& name) const {
  for (const QString& t : tableNames())
    if (t.compare(name, Qt::CaseInsensitive) == 0) return t;
  return {};
}

QList<ColumnInfo> Connection::columns(const QString& table) const {
  sys::awaitLongStep();
  QList<ColumnInfo> cols;
  if (!db_) return cols;
  eachRow(db_, QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(table)), [&](sqlite3_stmt* st) {
    ColumnInfo c;
    c.name = columnText(st, 1);
    c.declaredType = columnText(st, 2);
    c.type = fieldTypeFromDeclared(c.declaredType);
    c.hasDefault = sqlite3_column_type(st, 4) != SQLITE_NULL;
    c.primaryKey = sqlite3_column_int(st, 5) > 0;
    cols << c;
  });
  return cols;
}

qint64 Connection::lastInsertId() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }

qint64 Connection::changes() const { return db_ ? sqlite3_changes(db_) : 0; }

bool Connection::changeKey(const QString& newKey) {
  if (!db_) {
    reportError(SQLITE_MISUSE, QString::fromUtf8(kNotOpen));
    return false;
  }
  const QString path = fileName_;
  // Checked while still open: closed, an emptied file would be opened again as a new one, and a cut
  // one would be copied as if whole.
  if (readsBroken(*this)) {
    const QString broken = brokenFileText(fileNoun_.isEmpty() ? QStringLiteral("Die Datei") : fileNoun_, path,
                                          QStringLiteral("ihr Kennwort wurde nicht geändert."));
    report(SQLITE_CORRUPT, broken, broken, true);
    return false;
  }
  QString oldKey = QString::fromUtf8(key_);
  const QString absolute = absolutePath_;
  const quint64 device = device_;
  const QString noun = fileNoun_.isEmpty() ? QStringLiteral("Die Datei") : fileNoun_;
  close();
  bool changed = false;
  bool reopened = false;
  {
    FileKeyChange change(path, oldKey, newKey);
    // The whole file is copied and made durable: on a stick that takes a while.
    sys::runLongStep(QStringLiteral("Datei wird neu verschlüsselt ..."), [&change, &changed] { changed = change.run(); });
    reopened = open(path, changed ? newKey : oldKey, false);
    // A stick pulled (a share dropped) in the middle: that is the reason, with the key the file opens
    // with once it is back. Only a pull right at the rename leaves the other one.
    if ((!changed || !reopened) && outOfReach(absolute, device))
      report(changed ? SQLITE_IOERR : change.errorCode(), changed ? lastErrorMessage_ : change.errorMessage(),
             unreachableText(noun, absolute) +
                 (changed ? QStringLiteral(" Das Kennwort wurde noch geändert: Sie öffnet, sobald sie wieder erreichbar "
                                           "ist, mit dem neuen Dateikennwort (nur wenn die Verbindung genau beim "
                                           "Abschluss der Änderung abbrach, mit dem bisherigen).")
                          : QStringLiteral(" Das Kennwort wurde nicht geändert: Sie öffnet, sobald sie wieder erreichbar "
                                           "ist, mit dem bisherigen Dateikennwort (nur wenn die Verbindung genau beim "
                                           "Abschluss der Änderung abbrach, mit dem neuen).")));
    else if (!changed)
      report(change.errorCode(), change.errorMessage(), change.fileProblem());
  }
  wipe(oldKey);
  return changed && reopened;
}

namespace {

// Refuses, while a statement is prepared, every change of the main file's rows or schema.
int keepMainUnchanged(void*, int AAction, const char*, const char*, const char* ADatabase, const char*) {
  switch (AAction) {
    case SQLITE_INSERT: case SQLITE_UPDATE: case SQLITE_DELETE:
    case SQLITE_CREATE_INDEX: case SQLITE_CREATE_TABLE: case SQLITE_CREATE_TRIGGER: case SQLITE_CREATE_VIEW:
    case SQLITE_DROP_INDEX: case SQLITE_DROP_TABLE: case SQLITE_DROP_TRIGGER: case SQLITE_DROP_VIEW:
    case SQLITE_ALTER_TABLE: case SQLITE_REINDEX: case SQLITE_ANALYZE:
    case SQLITE_CREATE_VTABLE: case SQLITE_DROP_VTABLE:
      return ADatabase && qstrcmp(ADatabase, "main") != 0 ? SQLITE_OK : SQLITE_DENY;
    default:
      return SQLITE_OK;
  }
}

}  // namespace

WritesToAttached::WritesToAttached(Connection& AConnection) : connection_(AConnection) {
  sqlite3* db = connection_.handle();
  if (!db || connection_.readOnlyReason().isEmpty()) return;
  // The guard comes first: no statement is prepared without it while writes are allowed.
  sqlite3_set_authorizer(db, keepMainUnchanged, nullptr);
  lifted_ = sqlite3_exec(db, "PRAGMA query_only = 0", nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!lifted_) sqlite3_set_authorizer(db, nullptr, nullptr);
}

WritesToAttached::~WritesToAttached() {
  if (!lifted_) return;
  sqlite3* db = connection_.handle();
  sqlite3_exec(db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
  sqlite3_set_authorizer(db, nullptr, nullptr);
}

}  // namespace db
