#pragma once
// One open SQLite file, encrypted with SQLCipher (AES-256) or plain. A key is checked by a real read on
// open, because SQLCipher accepts any key and only the first read fails (code 26); a failed open leaves
// the file as it was and the connection closed. Every failure on this connection, also those of its
// queries and datasets, goes to one error handler with the SQLite result code.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

#include "platform/db/Values.h"
#include "platform/sys/FolderId.h"

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_file;

namespace db {

// A column of a table as PRAGMA table_info reports it.
struct ColumnInfo {
  QString name;
  QString declaredType;
  FieldType type = FieldType::Unknown;
  bool primaryKey = false;
  bool hasDefault = false;
};

// Something that holds prepared statements or rows of a connection and must let go of them when it
// closes (queries, datasets). Registers itself with the connection.
class ConnectionListener {
 public:
  virtual ~ConnectionListener() = default;
  virtual void connectionClosing() = 0;    // finalize statements, drop rows
  virtual void connectionDestroyed() = 0;  // forget the connection
  // The connection opened its file again on a new handle (Connection::reopenIfBack): statements of
  // the old one go, rows read stay.
  virtual void connectionReopened() { connectionClosing(); }
};

// The sentence for a new file whose name another program took meanwhile.
QString createdElsewhereText(const QString& APath);

// A key for a scratch file that lives only in this process: 256 random bits handed to the cipher as
// they are (a raw key, "x'…'"), so that opening the file skips the slow derivation a password needs.
QString randomScratchKey();

// Every connection has this collation: German alphabetical order; case only decides between texts that
// are otherwise equal. Sort orders of names and other texts use it ("ORDER BY Name COLLATE DE").
inline constexpr const char* kGermanCollation = "DE";
// "AExpression COLLATE DE".
QString germanOrder(const QString& AExpression);
// The same order in C++: below 0 when left comes first.
int germanCompare(const QString& left, const QString& right);

class Connection {
 public:
  struct Events {
    std::function<void(int sqliteCode, const QString& message)> onError;
    std::function<void()> afterConnect;
    std::function<void()> beforeDisconnect;  // the file is still open here
    std::function<void()> afterDisconnect;
    // Asked before every commit that writes: a reason (one German sentence) not to write into the file
    // any more. The commit fails with it, and the file stays read-only for it (setReadOnlyReason).
    // Always asked on the connection's own thread, also for a commit that runs away (stepToEnd): that
    // thread does it for the step, which waits meanwhile; so it must not use this connection.
    std::function<QString()> beforeCommit;
    // Asked before a file that came back is opened again (reopenIfBack, reopenAt) at APath, its old
    // place or where it was found: false keeps it from being taken back (its mark of use is no longer
    // this program's, or cannot go along).
    std::function<bool(const QString& APath)> mayReopen;
    // After the file was opened again on a new handle: the session's settings the handle carries (PRAGMAs).
    std::function<void()> afterReopen;
  };
  Events events;

  Connection() = default;
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Opens path with key (empty = unencrypted). A missing file is created (encrypted with key) only when
  // createIfMissing is set, exclusively: never through a link (also a dangling one), never over a file
  // another program created meanwhile; a failed open removes only the file it created. Closes a file
  // that is open first. A file whose header claims more pages than it holds is refused as damaged
  // (SQLITE_CORRUPT), whoever opens it: every file from outside (exchange, grade, class, pupil,
  // text-module and form files, backups) passes this door.
  bool open(const QString& path, const QString& key = {}, bool createIfMissing = false);
  // The page size in bytes of the files open() makes, for files of wide rows; 0 (the default) keeps
  // SQLite's. An encrypted file opens only with the size it was made with (the cipher cannot read it
  // from the file), so it is applied to every encrypted file opened; a plain file keeps its own.
  // Not for files whose key is changed later (changeKey copies with the default size).
  void setPageSize(int bytes) { pageSize_ = bytes; }
  // The folder every later open() must find the file in: the one its mark of use was taken in
  // (sys::UseLock::folderId). Where the file's folder as its name leads there at the open is another (a
  // colleague renamed the folder between the mark and the open), nothing is read or written there and
  // the open fails with the reason. Nothing (the default) for any folder.
  void requireFolder(const sys::FolderId& AFolder) { requiredFolder_ = AFolder; }
  const sys::FolderId& requiredFolder() const { return requiredFolder_; }
  // The folder the open file was found in at its open (held by descriptor since where the system
  // offers that); nothing while no file is open.
  const sys::FolderId& folderId() const { return folderId_; }
  // Takes over the file that other has open, with its key, as if this connection had opened it (its
  // afterConnect runs); other is closed without its events. A file checked on a connection of its own
  // thus becomes the working one without deriving its key a second time. False when other is not open.
  bool takeOver(Connection& other);
  void close();
  bool isOpen() const { return db_ != nullptr; }
  // The last open() created the file (it did not exist before).
  bool createdFile() const { return created_; }
  // The open file is encrypted (opened or re-keyed with a key).
  bool isEncrypted() const { return db_ != nullptr && !key_.isEmpty(); }
  QString fileName() const { return fileName_; }

  // Runs one or several statements; rows of SELECTs are skipped. A transaction that the text began and
  // left open when a statement failed is rolled back.
  bool exec(const QString& sql) { return execStatements(sql, {}); }
  // Inside a SetupTransaction (Reading.h) these take and end savepoints within it.
  bool begin();
  bool commit();
  // Nothing to do when no transaction is open: a COMMIT that failed (a full disk) has rolled back.
  bool rollback();
  // Also while a step is lost: SQLite rolled the caller's transaction back after a failure (a read
  // error, a pulled stick), and until the caller ends it (ROLLBACK, COMMIT, rollback(), commit())
  // every statement fails with that failure, runs on no other handle and commits nothing by itself.
  // So a step runs whole in one transaction on one handle or not at all.
  bool inTransaction() const;

  QStringList tableNames() const;  // without SQLite's own tables, sorted
  // The table's true name when a table of that name exists (compared without regard to case).
  QString resolveTableName(const QString& name) const;
  QList<ColumnInfo> columns(const QString& table) const;  // empty when the table does not exist

  qint64 lastInsertId() const;
  qint64 changes() const;
  int lastErrorCode() const { return lastErrorCode_; }
  // SQLite's text of the last failure, or the German sentence of fileProblem() when there is one.
  QString lastErrorMessage() const { return lastErrorMessage_; }
  // When the last failure lies with the file or its disk, what happened as one German sentence that
  // names the file or the folder and says what the user can do: no room left, a write-protected disk,
  // no permission, or the file gone, replaced or cut by another program while it was open. Empty for
  // any other failure.
  QString fileProblem() const { return fileProblem_; }
  // The last failure found the open file gone, replaced or cut: nothing more can go into it.
  bool fileLost() const { return fileLost_; }
  // How that sentence names the file ("Die Datendatei"); "Die Datei" when not set.
  void setFileNoun(const QString& ANoun) { fileNoun_ = ANoun; }
  // Failures reported so far: a caller that runs routines which swallow failures compares it before
  // and after.
  quint64 errorCount() const { return errorCount_; }

  // Keeps the file for reading only, for the reason given (one German sentence): every write fails
  // (SQLITE_READONLY) and fileProblem() is that reason. Holds for the open file and every later open of
  // this connection; empty makes it writable again.
  void setReadOnlyReason(const QString& AReason);
  const QString& readOnlyReason() const { return readOnlyReason_; }

  // The file's share dropped or its stick was pulled, and it is back at its place: the handle still
  // points at the lost mount (a failure showed it cut off). When it is the
  // same file as this program left it (its header, size and last change, and mayReopen agrees), it is
  // opened again on a new handle, and true is returned; a file that really is another stays untouched.
  // Begin of a transaction (BEGIN, or a SAVEPOINT outside one) and a statement that failed outside one
  // ask it, so a save tried again, or a read after an idle drop, finds the file again; never inside a
  // transaction or a lost step. A journal beside the file is rolled back only when it is the one of the
  // step that was cut here (its header names it); any other (an earlier commit's, whose blocks a pulled
  // stick shows again as the new journal's) is removed unapplied while the file is as it was left, and
  // the file is not taken back otherwise.
  // A file out of reach at its place is looked for where its stick comes back beside the old mount
  // point (a desktop mounts it as "STICK1" while the old one is busy): the same file only as this
  // program left it (its first bytes, with the cipher's salt, size and last change), and only one.
  bool reopenIfBack();
  // The same, at APath, where the user points to the file whose handle lost it: its name is APath
  // from then on. False (nothing opened) for another file or an older copy.
  bool reopenAt(const QString& APath);
  // The file at its name is as this program's last commit left it (its first bytes and size, and with
  // AChangeToo its last change): no other program wrote into it since. True before anything was noted.
  // Asked in a commit whose transaction has written pages into the file already (a large one), only
  // the first bytes compare: the first page stays in the cache while a transaction runs, and every
  // commit of another program rewrites it.
  bool asLeft(bool AChangeToo = true) const;
  // Notes the file as it is now as this program's: after this program wrote it through another
  // connection (the one it closed before taking this one's place).
  void noteFileState();

  // Closes, re-encrypts the file with newKey (empty = remove the encryption) and opens it again, with
  // the new key on success, the old one otherwise.
  bool changeKey(const QString& newKey);

  // For the layer's own classes.
  // exec() with bind called for every prepared statement before it runs.
  bool execStatements(const QString& sql, const std::function<void(sqlite3_stmt*)>& bind);
  sqlite3* handle() const { return db_; }
  void reportError(int sqliteCode, const QString& message);
  // A failure of a call on this connection's handle; read right after the failing call (before a
  // reset), so SQLite's extended code and the system's errno still belong to it.
  struct SqliteFailure {
    int code = 0;  // the extended result code
    int systemErrno = 0;
    QString message;
    bool lostStep = false;  // refused in a lost step: reported as the failure that lost it
  };
  SqliteFailure sqliteFailure(int resultCode) const { return failureOf(db_, resultCode); }
  // reopenIfBack after a statement outside a transaction failed: true when the statement may be run
  // once more on the new handle.
  bool reopenAfterFailure(const SqliteFailure& failure);
  // Steps st to its end (rows are skipped) and returns SQLite's code (SQLITE_DONE on success); on a
  // failure AFailure holds it, read right after the step. A step that commits written rows (a COMMIT
  // after writes, a write outside a transaction) waits for the disk's fsyncs: it runs through
  // sys::runLongStep, so the window goes on painting and shows that it waits.
  int stepToEnd(sqlite3_stmt* st, SqliteFailure& AFailure);
  // Before st runs: 0 to run it; else, in a lost step, the code it ends with without running
  // (SQLITE_DONE for a rollback, which has nothing left to undo), AFailure holding the failure.
  int lostStepAnswer(sqlite3_stmt* st, SqliteFailure& AFailure);
  // After st ran (AOutside: no transaction was open before) with SQLite's code rc: notes a step SQLite
  // rolled back after a failure, and the journal of the transaction under way.
  void stepEnded(sqlite3_stmt* st, bool AOutside, int rc);
  void reportSqliteFailure(const SqliteFailure& failure);
  void reportSqliteError(int resultCode) { reportSqliteFailure(sqliteFailure(resultCode)); }
  void addListener(ConnectionListener* l) { listeners_.append(l); }
  void removeListener(ConnectionListener* l) { listeners_.removeAll(l); }

 private:
  void clearError();
  static SqliteFailure failureOf(sqlite3* db, int resultCode);
  void report(int sqliteCode, const QString& message, const QString& problem, bool lost = false);
  QString diagnose(sqlite3* db, const SqliteFailure& failure, bool* lost = nullptr) const;
  void rememberFile(sqlite3* db);
  // Every commit first checks that the file under the name is still the one that was opened: a file
  // replaced meanwhile (a restore by another program) gets nothing, neither the new one nor the old.
  static int commitHook(void* AConnection);
  // At the end of a statement that committed: the file's state as this program left it.
  static void statementEnded(void* AConnection, const char*, unsigned long long);
  // A failure (with the system's AErrno) showed the handle cut off from its file: its mount went.
  void noteLostHandle(int ASystemErrno);
  bool replacedUnderneath() const;
  // reopenIfBack and reopenAt may run now; the file as it was left at APath; where else it is; the
  // reopen itself at APath.
  bool mayReopenNow() const;
  bool leftAt(const QString& APath, bool AChangeToo) const;
  QString foundElsewhere() const;
  bool reopenFrom(const QString& APath);
  // st commits rows written to the file (and fsyncs): a write outside a transaction, or the COMMIT of
  // one that changed rows.
  bool commitsWrites(sqlite3_stmt* st, bool AOutsideTransaction) const;
  void applyReadOnly(sqlite3* db) const;
  // The hooks that tie a handle to this object, and their removal before the handle goes elsewhere.
  void attachHooks(sqlite3* db);
  void detachHooks();

  sqlite3* db_ = nullptr;
  QString fileName_;
  int pageSize_ = 0;
  QByteArray key_;  // kept while open, for re-opening after a key change
  int lastErrorCode_ = 0;
  quint64 errorCount_ = 0;
  QString lastErrorMessage_;
  QString fileProblem_;
  bool fileLost_ = false;
  bool created_ = false;
  sys::FolderId requiredFolder_;
  sys::FolderId folderId_;
  QString fileNoun_;
  QString readOnlyReason_;
  QString commitRefusal_;  // beforeCommit's reason, until the failure it caused is reported
  qint64 changesAtBegin_ = -1;  // SQLite's count of changed rows when the open transaction began
  // A lost step (inTransaction), with the failure that lost it as it was reported first; the savepoint
  // a ROLLBACK TO named just before, whose RELEASE then commits nothing.
  bool stepLost_ = false;
  bool lostNoted_ = false;
  int lostCode_ = 0;
  QString lostMessage_;
  QString lostProblem_;
  bool lostFile_ = false;
  QByteArray lostRolledBackTo_;
  // What names the journal of the transaction under way (its header's seed, sizes): read once it has
  // one, kept when its commit was cut, forgotten once a transaction ended well; those forgotten last.
  QByteArray journalId_;
  QList<QByteArray> finishedJournals_;
  void forgetJournal();
  // A SetupTransaction's state: none, open (begin() nests savepoints, setupDepth_ of them), or lost
  // (SQLite ended it after a failure).
  enum class Setup { None, Open, Lost };
  Setup setup_ = Setup::None;
  int setupDepth_ = 0;
  friend class SetupTransaction;
  // The open file as it was when it opened, to tell later whether another program took it away.
  QString absolutePath_;
  QString mountRoot_;  // the mount point the file was on
  quint64 device_ = 0;
  quint64 inode_ = 0;
  qint64 pageBytes_ = 0;
  // Threads. A commit that writes runs away from the window thread (stepToEnd through
  // sys::runLongStep), and SQLite calls commitHook and statementEnded on that step's thread while the
  // window thread waits in the runner. Members read across the two:
  // - inCommit_, commitFile_, spilling_: written only by commitHook on the step's thread, set before
  //   and reset after it asks beforeCommit through sys::onWindowThreadOfStep; read by asLeft, which
  //   beforeCommit calls on the window thread inside that call. The mutex of the long step's hand-over
  //   (LongStep.cpp) orders both ways; no lock of this class guards them. Outside a commit they are
  //   false, null and false, but asLeft on the window thread while a step is away (from what the
  //   runner lets run meanwhile) reads them unordered: such code calls sys::awaitLongStep first.
  // - commitRefusal_: written by beforeCommit's result on the window thread, read by commitHook on
  //   the step's thread after the hand-over returns; ordered by the same mutex. Reported and cleared
  //   on the calling thread after the step.
  // - leftHead_, leftSize_, leftChange_, committed_: written on the step's thread by commitHook (committed_)
  //   and statementEnded (noteFileState), on the window thread by open, reopenIfBack and close after the
  //   step; read by asLeft on either. Ordered only by the step's end (the runner joins the step's thread).
  // What the file looked like after this program's last commit: its first bytes, size and last change.
  bool committed_ = false;
  // The commit running now belongs to a transaction that already wrote pages into the file (a spill
  // of the page cache): only the head compares (asLeft).
  bool spilling_ = false;
  // The commit hook runs: SQLite holds its locks on the file (asLeft reads through its handle).
  bool inCommit_ = false;
  sqlite3_file* commitFile_ = nullptr;  // SQLite's handle of the file while inCommit_
  bool handleLost_ = false;
  QByteArray leftHead_;
  qint64 leftSize_ = -1;
  qint64 leftChange_ = 0;
  QList<ConnectionListener*> listeners_;
};

// While it lives, a connection kept for reading only (setReadOnlyReason) also writes into the files
// attached to it, as a copy into a new file needs; the main file still takes no write of any statement.
// A writable connection is left as it is.
class WritesToAttached {
 public:
  explicit WritesToAttached(Connection& AConnection);
  ~WritesToAttached();
  WritesToAttached(const WritesToAttached&) = delete;
  WritesToAttached& operator=(const WritesToAttached&) = delete;

 private:
  Connection& connection_;
  bool lifted_ = false;
};

// While it lives, the connection's failures reach no error handler: the caller says them in its own
// one message (with fileProblem() where there is one). With AOnlyFileProblems only a full or
// write-protected disk is kept from the handler (a loop of writes says it once, at its end); other
// failures, and a file another program took away, still reach it.
class ErrorsToCaller {
 public:
  explicit ErrorsToCaller(Connection& AConnection, bool AOnlyFileProblems = false)
      : ErrorsToCaller(AConnection, AOnlyFileProblems ? [](const Connection& AC) {
          return AC.fileProblem().isEmpty() || AC.fileLost();
        } : Reaches(nullptr)) {}
  ~ErrorsToCaller() { connection_.events.onError = std::move(saved_); }
  ErrorsToCaller(const ErrorsToCaller&) = delete;
  ErrorsToCaller& operator=(const ErrorsToCaller&) = delete;

 protected:
  // Which failures still reach the handler while it lives; none without it.
  using Reaches = bool (*)(const Connection&);
  ErrorsToCaller(Connection& AConnection, Reaches AReaches)
      : connection_(AConnection), saved_(std::exchange(AConnection.events.onError, {})) {
    if (AReaches && saved_)
      connection_.events.onError = [this, AReaches](int ACode, const QString& AMessage) {
        if (AReaches(connection_)) saved_(ACode, AMessage);
      };
  }

 private:
  Connection& connection_;
  std::function<void(int, const QString&)> saved_;
};

}  // namespace db
