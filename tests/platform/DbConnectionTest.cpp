#include <sqlcipher/sqlite3.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/db/Connection.h"
#include "platform/db/FileKeyChange.h"
#include "platform/db/FileStateReadOnce.h"
#include "platform/db/Query.h"
#include "platform/db/Reading.h"
#include "tests/platform/DbTestSupport.h"
#include "tests/support/SmallDisk.h"

namespace {

constexpr int kNotADb = 26;
const QString kSchema = QStringLiteral(
    "CREATE TABLE Schueler (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(60));"
    "INSERT INTO Schueler (Name) VALUES ('Müller'), ('Schmidt');"
    "PRAGMA user_version = 7;");

class DbConnection : public test::DbTest {};

TEST_F(DbConnection, CreatesAnEncryptedFile) {
  ASSERT_TRUE(conn.open(path, "geheim", true));
  EXPECT_TRUE(conn.isOpen());
  EXPECT_EQ(conn.fileName(), path);
  ASSERT_TRUE(conn.exec(kSchema));
  conn.close();
  const QByteArray bytes = test::fileBytes(path);
  EXPECT_GT(bytes.size(), 0);
  EXPECT_FALSE(test::isPlainSqlite(path));
  EXPECT_FALSE(bytes.contains("Schmidt"));
}

TEST_F(DbConnection, EveryConnectionSortsTextsInGermanOrder) {
  ASSERT_TRUE(conn.open(path, "geheim", true));
  ASSERT_TRUE(conn.exec("CREATE TABLE T (ID INTEGER PRIMARY KEY, Name TEXT);"
                        "INSERT INTO T (Name) VALUES ('Özdemir'), ('Zander'), ('Krüger'), ('Dietrich'), ('Köhler'),"
                        "('Çelik'), ('de Vries'), ('Abel'), ('Ärger'), ('10b'), ('5a'), ('Straße'), ('Strauch')"));
  const auto sorted = [this](const QString& order) {
    QStringList names;
    db::Query q(&conn, "SELECT Name FROM T ORDER BY " + order);
    if (q.open())
      for (; !q.eof(); q.next()) names << q.asString("Name");
    return names;
  };
  const QStringList german{"10b", "5a", "Abel", "Ärger", "Çelik", "de Vries", "Dietrich", "Köhler", "Krüger",
                           "Özdemir", "Straße", "Strauch", "Zander"};
  EXPECT_EQ(sorted(db::germanOrder("Name")), german);
  // A second connection (another file) has it as well.
  db::Connection other;
  ASSERT_TRUE(other.open(dir.file("andere.klwkd"), "", true));
  EXPECT_TRUE(other.exec("SELECT 'ä' < 'b' COLLATE DE"));
}

TEST_F(DbConnection, ANewFileIsEncryptedEvenWhenClosedAtOnce) {
  ASSERT_TRUE(conn.open(path, "geheim", true));
  conn.close();
  EXPECT_FALSE(test::isPlainSqlite(path));
  EXPECT_FALSE(conn.open(path, {}, false));
  EXPECT_EQ(lastCode(), kNotADb);
  EXPECT_TRUE(conn.open(path, "geheim", false));
}

TEST_F(DbConnection, ALargerPageSizeHoldsForNewPlainFilesAndEveryEncryptedOne) {
  const auto pageSize = [](db::Connection& c) {
    db::Query q(&c, "PRAGMA page_size");
    return q.open() ? q.valueAt(0).toLongLong() : -1;
  };
  conn.setPageSize(4096);
  ASSERT_TRUE(conn.open(path, "geheim", true));
  ASSERT_TRUE(conn.exec(kSchema));
  EXPECT_EQ(pageSize(conn), 4096);
  conn.close();
  ASSERT_TRUE(conn.open(path, "geheim", false));
  EXPECT_EQ(conn.exec("SELECT count(*) FROM Schueler") ? pageSize(conn) : 0, 4096);
  conn.close();
  // Without the setting the cipher reads the pages wrongly.
  db::Connection other;
  EXPECT_FALSE(other.open(path, "geheim", false));

  // A plain file that exists keeps its own size.
  const QString plain = dir.file("klar.db");
  conn.setPageSize(8192);
  ASSERT_TRUE(other.open(plain, {}, true));
  ASSERT_TRUE(other.exec(kSchema));
  const qint64 own = pageSize(other);
  other.close();
  ASSERT_NE(own, 8192);
  ASSERT_TRUE(conn.open(plain, {}, false));
  EXPECT_EQ(pageSize(conn), own);
}

TEST_F(DbConnection, OpensOnlyWithTheRightKey) {
  makeFile(path, "geheim", kSchema);
  const QByteArray before = test::fileBytes(path);
  struct Case {
    QString key;
    bool opens;
  };
  for (const Case& c :
       {Case{"geheim", true}, Case{"falsch", false}, Case{"", false}, Case{"Geheim", false}}) {
    SCOPED_TRACE(c.key.toStdString());
    errors.clear();
    EXPECT_EQ(conn.open(path, c.key), c.opens);
    EXPECT_EQ(conn.isOpen(), c.opens);
    if (c.opens) {
      EXPECT_EQ(scalar("SELECT count(*) FROM Schueler").toInt(), 2);
      EXPECT_TRUE(errors.empty());
    } else {
      EXPECT_EQ(lastCode(), kNotADb);
      EXPECT_EQ(conn.lastErrorCode(), kNotADb);
    }
    conn.close();
    EXPECT_EQ(test::fileBytes(path), before);
  }
}

TEST_F(DbConnection, APlainFileOpensWithAnEmptyKeyOnly) {
  makeFile(path, {}, kSchema);
  EXPECT_TRUE(test::isPlainSqlite(path));
  const QByteArray before = test::fileBytes(path);
  ASSERT_TRUE(conn.open(path));
  EXPECT_EQ(scalar("SELECT Name FROM Schueler WHERE ID = 1").toString(), "Müller");
  conn.close();
  EXPECT_FALSE(conn.open(path, "geheim"));
  EXPECT_EQ(lastCode(), kNotADb);
  EXPECT_EQ(test::fileBytes(path), before);
}

TEST_F(DbConnection, AFileThatIsNoDatabaseStaysUnchanged) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray("Dies ist keine Datenbank, nur ein Text.\n").repeated(100));
  f.close();
  const QByteArray before = test::fileBytes(path);
  for (const QString& key : {QString(), QStringLiteral("geheim")}) {
    EXPECT_FALSE(conn.open(path, key));
    EXPECT_EQ(lastCode(), kNotADb);
    EXPECT_FALSE(conn.isOpen());
    EXPECT_EQ(test::fileBytes(path), before);
  }
}

TEST_F(DbConnection, AMissingFileIsCreatedOnlyWhenAsked) {
  EXPECT_FALSE(conn.open(path, "geheim", false));
  EXPECT_NE(lastCode(), 0);
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_FALSE(conn.open(dir.path(), {}, true));  // a folder
}

TEST_F(DbConnection, ConnectAndDisconnectEventsFollowTheState) {
  bool dbOpen = false;
  int disconnects = 0;
  conn.events.afterConnect = [&] { dbOpen = conn.isOpen(); };
  conn.events.afterDisconnect = [&] {
    dbOpen = conn.isOpen();
    ++disconnects;
  };
  conn.events.beforeDisconnect = [&] { EXPECT_TRUE(conn.exec("PRAGMA optimize")); };
  ASSERT_TRUE(conn.open(path, "geheim", true));
  EXPECT_TRUE(dbOpen);
  conn.close();
  EXPECT_FALSE(dbOpen);
  EXPECT_EQ(disconnects, 1);
  conn.close();
  EXPECT_EQ(disconnects, 1);
  EXPECT_FALSE(conn.open(path, "falsch"));
  EXPECT_FALSE(dbOpen);
  EXPECT_EQ(disconnects, 1);
}

TEST_F(DbConnection, ExecRunsScriptsAndReportsFailures) {
  ASSERT_TRUE(conn.open(path, "geheim", true));
  ASSERT_TRUE(conn.exec(kSchema));
  EXPECT_EQ(scalar("PRAGMA user_version").toInt(), 7);

  // A failing statement inside the script's own transaction: nothing of it stays, no transaction is left.
  EXPECT_FALSE(
      conn.exec("BEGIN TRANSACTION;\r\nINSERT INTO Schueler (Name) VALUES ('Neu');\r\n"
                "INSERT INTO Fehlt VALUES (1);\r\nCOMMIT;"));
  EXPECT_EQ(lastCode(), 1);
  EXPECT_TRUE(errors.back().second.contains("Fehlt"));
  EXPECT_FALSE(conn.inTransaction());
  EXPECT_EQ(scalar("SELECT count(*) FROM Schueler").toInt(), 2);

  ASSERT_TRUE(conn.begin());
  EXPECT_TRUE(conn.inTransaction());
  ASSERT_TRUE(conn.exec("INSERT INTO Schueler (Name) VALUES ('Weg')"));
  ASSERT_TRUE(conn.rollback());
  EXPECT_EQ(scalar("SELECT count(*) FROM Schueler").toInt(), 2);
  conn.close();
  errors.clear();
  EXPECT_FALSE(conn.exec("SELECT 1"));
  EXPECT_EQ(lastCode(), 21);
}

// A file kept for reading only gives its rows to a copy in an attached file, and still takes no write.
TEST_F(DbConnection, AReadOnlyFileWritesIntoAttachedFilesOnlyWhileAsked) {
  ASSERT_TRUE(conn.open(path, "geheim", true));
  ASSERT_TRUE(conn.exec(kSchema));
  const QString copy = dir.file("kopie.klwkd");
  db::Connection made;
  ASSERT_TRUE(made.open(copy, "anders", true));
  ASSERT_TRUE(made.exec("CREATE TABLE Schueler (ID INTEGER PRIMARY KEY, Name VARCHAR(60))"));
  made.close();
  conn.setReadOnlyReason("Nur zum Lesen.");
  db::Query attach(&conn, "ATTACH DATABASE :File AS kd KEY :Key");
  attach.setParam("File", copy);
  attach.setParam("Key", "anders");
  ASSERT_TRUE(attach.execute());
  const QByteArray before = test::fileBytes(path);
  EXPECT_FALSE(conn.exec("INSERT INTO kd.Schueler SELECT * FROM main.Schueler"));
  {
    const db::WritesToAttached writes(conn);
    EXPECT_TRUE(conn.exec("INSERT INTO kd.Schueler SELECT * FROM main.Schueler"));
    for (const char* sql : {"INSERT INTO Schueler (Name) VALUES ('x')", "UPDATE main.Schueler SET Name = 'x'",
                            "DELETE FROM Schueler", "CREATE TABLE main.Neu (A)", "DROP TABLE Schueler"}) {
      SCOPED_TRACE(sql);
      EXPECT_FALSE(conn.exec(sql));
    }
  }
  EXPECT_FALSE(conn.exec("INSERT INTO kd.Schueler (Name) VALUES ('danach')"));
  EXPECT_FALSE(conn.exec("DELETE FROM Schueler"));
  EXPECT_EQ(test::fileBytes(path), before);
  EXPECT_TRUE(conn.exec("DETACH DATABASE kd"));
  ASSERT_TRUE(made.open(copy, "anders"));
  db::Query names(&made, "SELECT group_concat(Name) FROM Schueler");
  ASSERT_TRUE(names.open());
  EXPECT_EQ(names.valueAt(0).toString(), "Müller,Schmidt");
}

// While it lives, the default file system of SQLite refuses one shared lock (the n-th from now) as busy,
// as when another program begins a commit at that moment.
class OneBusyLock {
 public:
  explicit OneBusyLock(int ANth) {
    real_ = sqlite3_vfs_find(nullptr);
    vfs_ = *real_;
    vfs_.zName = "klw-ein-belegt";
    vfs_.xOpen = &OneBusyLock::open;
    countdown() = ANth;
    self() = this;
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~OneBusyLock() {
    sqlite3_vfs_register(real_, 1);
    sqlite3_vfs_unregister(&vfs_);
    self() = nullptr;
  }
  OneBusyLock(const OneBusyLock&) = delete;
  OneBusyLock& operator=(const OneBusyLock&) = delete;

 private:
  static OneBusyLock*& self() {
    static OneBusyLock* s = nullptr;
    return s;
  }
  static int& countdown() {
    static int n = 0;
    return n;
  }
  // The file is the real one; only its lock call passes through here.
  static int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    OneBusyLock& me = *self();
    const int rc = me.real_->xOpen(me.real_, name, file, flags, outFlags);
    if (rc == SQLITE_OK && file->pMethods && (flags & SQLITE_OPEN_MAIN_DB)) {
      me.realMethods_ = *file->pMethods;
      me.methods_ = *file->pMethods;
      me.methods_.xLock = &OneBusyLock::lock;
      file->pMethods = &me.methods_;
    }
    return rc;
  }
  static int lock(sqlite3_file* file, int level) {
    if (level == SQLITE_LOCK_SHARED && --countdown() == 0) return SQLITE_BUSY;
    return self()->realMethods_.xLock(file, level);
  }

  sqlite3_vfs* real_ = nullptr;
  sqlite3_vfs vfs_{};
  sqlite3_io_methods realMethods_{};
  sqlite3_io_methods methods_{};
};

// Another program's commit met at any read of the open is a busy file, never a damaged one. (The open
// takes the file's lock twice: its first reads share one read transaction.)
TEST_F(DbConnection, AFileBusyWhileItOpensIsNotTakenForDamaged) {
  makeFile(path, "geheim", kSchema);
  for (int nth = 1; nth <= 2; ++nth) {
    SCOPED_TRACE(nth);
    errors.clear();
    {
      const OneBusyLock busy(nth);
      EXPECT_FALSE(conn.open(path, "geheim"));
    }
    EXPECT_EQ(lastCode(), 5);
    EXPECT_FALSE(conn.lastErrorMessage().contains("beschädigt")) << conn.lastErrorMessage().toStdString();
    EXPECT_TRUE(conn.open(path, "geheim"));
    conn.close();
  }
}

// Whether another process finds a lock of SQLite's on the file at APath (any of its lock bytes).
bool sqliteLockSeenFromAnotherProcess(const QString& APath) {
  const QByteArray name = QFile::encodeName(APath);
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0x40000000;  // the pending, reserved and shared bytes
    range.l_len = 512;
    ::_exit(fd >= 0 && ::fcntl(fd, F_GETLK, &range) == 0 && range.l_type != F_UNLCK ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The check whether the file is as this program left it runs inside the commit: reading the file there
// must not drop the locks SQLite holds (closing any descriptor of the file would), or another program
// could read or write it in the middle of the commit.
TEST_F(DbConnection, TheFileCheckInACommitKeepsSqlitesLocks) {
  makeFile(path, "geheim", kSchema);
  ASSERT_TRUE(conn.open(path, "geheim"));
  int commits = 0;
  bool asLeft = false;
  bool lockedBefore = false;
  bool lockedAfter = false;
  conn.events.beforeCommit = [&] {
    ++commits;
    lockedBefore = sqliteLockSeenFromAnotherProcess(path);
    asLeft = conn.asLeft();
    lockedAfter = sqliteLockSeenFromAnotherProcess(path);
    return QString();
  };
  ASSERT_TRUE(conn.exec(QStringLiteral("INSERT INTO Schueler (Name) VALUES ('Weber')")));
  EXPECT_EQ(commits, 1);
  EXPECT_TRUE(lockedBefore);
  EXPECT_TRUE(asLeft);
  EXPECT_TRUE(lockedAfter);
  EXPECT_FALSE(sqliteLockSeenFromAnotherProcess(path));
  EXPECT_TRUE(conn.asLeft());
}

// The checks of one step read the file's state once (on a share each read costs round trips); the
// commit's own check does not take that reading: another program's write in between is seen there,
// and after the step. A commit of this program's own is noted, and not taken for another's.
TEST_F(DbConnection, TheChecksOfOneStepReadTheFileOnceButACommitLooksAnew) {
  makeFile(path, "geheim", kSchema);
  ASSERT_TRUE(conn.open(path, "geheim"));
  QList<bool> imCommit;
  conn.events.beforeCommit = [&] {
    imCommit << conn.asLeft(false);
    return QString();
  };
  {
    const db::FileStateReadOnce einmal(conn);
    EXPECT_TRUE(conn.asLeft());
    ASSERT_TRUE(conn.exec(QStringLiteral("INSERT INTO Schueler (Name) VALUES ('Weber')")));
    EXPECT_TRUE(conn.asLeft());  // its own commit
    db::Connection fremd;
    ASSERT_TRUE(fremd.open(path, "geheim"));
    ASSERT_TRUE(fremd.exec(QStringLiteral("INSERT INTO Schueler (Name) VALUES ('Fremd')")));
    fremd.close();
    EXPECT_TRUE(conn.asLeft(false));  // read once in this step
    EXPECT_TRUE(conn.exec(QStringLiteral("INSERT INTO Schueler (Name) VALUES ('Kuhn')")));
  }
  EXPECT_EQ(imCommit, QList<bool>({true, false}));
  // The commit above was this program's last: after it the file is as left again.
  EXPECT_TRUE(conn.asLeft(false));
  db::Connection fremd;
  ASSERT_TRUE(fremd.open(path, "geheim"));
  ASSERT_TRUE(fremd.exec(QStringLiteral("INSERT INTO Schueler (Name) VALUES ('Fremd')")));
  fremd.close();
  EXPECT_FALSE(conn.asLeft(false));
}

TEST_F(DbConnection, ListsTablesAndColumns) {
  ASSERT_TRUE(conn.open(path, "geheim", true));
  ASSERT_TRUE(
      conn.exec(kSchema + "CREATE TABLE Einstellungen (ID INTEGER PRIMARY KEY, VB BOOLEAN DEFAULT 0);"));
  EXPECT_EQ(conn.tableNames(), QStringList({"Einstellungen", "Schueler"}));  // no sqlite_sequence
  EXPECT_EQ(conn.resolveTableName("schueler"), "Schueler");
  EXPECT_EQ(conn.resolveTableName("Fehlt"), "");
  const QList<db::ColumnInfo> cols = conn.columns("Einstellungen");
  ASSERT_EQ(cols.size(), 2);
  EXPECT_TRUE(cols[0].primaryKey);
  EXPECT_EQ(cols[1].type, db::FieldType::Boolean);
  EXPECT_TRUE(cols[1].hasDefault);
  EXPECT_TRUE(conn.columns("Fehlt\"; DROP TABLE Schueler; --").isEmpty());
  EXPECT_EQ(conn.tableNames().size(), 2);
}

// ---- key changes

struct KeyCase {
  const char* name;
  QString oldKey;
  QString newKey;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class DbKeyChange : public test::DbTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(DbKeyChange, ChangesTheKeyOfAFile) {
  const KeyCase& c = GetParam();
  makeFile(path, c.oldKey, kSchema);
  int code = -1;
  QString message;
  ASSERT_TRUE(db::changeFileKey(path, c.oldKey, c.newKey, &code, &message)) << message.toStdString();
  EXPECT_EQ(test::isPlainSqlite(path), c.newKey.isEmpty());
  EXPECT_FALSE(conn.open(path, c.oldKey));
  EXPECT_EQ(lastCode(), kNotADb);
  ASSERT_TRUE(conn.open(path, c.newKey));
  EXPECT_EQ(scalar("SELECT group_concat(Name) FROM Schueler").toString(), "Müller,Schmidt");
  EXPECT_EQ(scalar("PRAGMA user_version").toInt(), 7);
  conn.close();
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"daten.klwkd"}));
}

TEST_P(DbKeyChange, AConnectionChangesTheKeyOfItsFileAndReopens) {
  const KeyCase& c = GetParam();
  makeFile(path, c.oldKey, kSchema);
  int connects = 0;
  conn.events.afterConnect = [&] { ++connects; };
  ASSERT_TRUE(conn.open(path, c.oldKey));
  ASSERT_TRUE(conn.changeKey(c.newKey));
  EXPECT_TRUE(conn.isOpen());
  EXPECT_EQ(connects, 2);
  EXPECT_EQ(scalar("SELECT count(*) FROM Schueler").toInt(), 2);
  conn.close();
  EXPECT_TRUE(conn.open(path, c.newKey));
}

INSTANTIATE_TEST_SUITE_P(Keys, DbKeyChange,
                         ::testing::Values(KeyCase{"Add", "", "neu"}, KeyCase{"Change", "alt", "neu"},
                                           KeyCase{"Remove", "alt", ""},
                                           KeyCase{"Quotes", "it's", "x'); DROP TABLE Schueler; --\""}),
                         [](const auto& info) { return std::string(info.param.name); });

class DbKeyChangeFailure : public test::DbTest {};

TEST_F(DbKeyChangeFailure, AnInterruptedChangeLeavesTheOldFile) {
  makeFile(path, "alt", kSchema);
  const QByteArray before = test::fileBytes(path);
  db::FileKeyChange change(path, "alt", "neu");
  QString newFile;
  change.beforeReplace = [&](const QString& file) {
    newFile = file;
    db::Connection check;
    EXPECT_TRUE(check.open(file, "neu"));  // the new file is complete at this point
    return false;
  };
  EXPECT_FALSE(change.run());
  EXPECT_EQ(change.errorCode(), 4);
  EXPECT_FALSE(change.errorMessage().isEmpty());
  EXPECT_FALSE(newFile.isEmpty());
  EXPECT_FALSE(QFile::exists(newFile));
  EXPECT_EQ(test::fileBytes(path), before);
  ASSERT_TRUE(conn.open(path, "alt"));
  EXPECT_EQ(scalar("SELECT count(*) FROM Schueler").toInt(), 2);
}

TEST_F(DbKeyChangeFailure, AWrongOldKeyOrAMissingFileChangesNothing) {
  makeFile(path, "alt", kSchema);
  const QByteArray before = test::fileBytes(path);
  int code = 0;
  EXPECT_FALSE(db::changeFileKey(path, "falsch", "neu", &code));
  EXPECT_EQ(code, kNotADb);
  EXPECT_EQ(test::fileBytes(path), before);
  EXPECT_FALSE(db::changeFileKey(dir.file("fehlt.klwkd"), "alt", "neu", &code));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"daten.klwkd"}));
}

TEST_F(DbKeyChangeFailure, AChangeFailsOnAVanishedFileOrAClosedConnection) {
  ASSERT_TRUE(conn.open(path, "alt", true));
  ASSERT_TRUE(conn.exec(kSchema));
  QFile::remove(path);  // the file vanished under the open connection
  EXPECT_FALSE(conn.changeKey("neu"));
  EXPECT_NE(lastCode(), 0);
  EXPECT_FALSE(conn.isOpen());
  db::Connection closed;
  EXPECT_FALSE(closed.changeKey("neu"));
}

TEST_F(DbKeyChangeFailure, TheNewFileIsTheUsersAloneWhileItIsBuilt) {
  makeFile(path, "alt", kSchema);
  QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ReadOther);
  db::FileKeyChange change(path, "alt", "");
  change.beforeReplace = [&](const QString& file) {
    EXPECT_EQ(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    return true;
  };
  ASSERT_TRUE(change.run());
  EXPECT_EQ(QFile::permissions(path), QFile::permissions(path) | QFileDevice::ReadOther);  // the old file's again
}

// The set-up of a file in one transaction: steps that begin and commit transactions of their own take
// savepoints inside it, one that rolls back undoes only its own part, and what is not committed at its
// end is gone.
TEST_F(DbConnection, ASetupTransactionHoldsTheTransactionsOfItsSteps) {
  makeFile(path, "k", kSchema);
  ASSERT_TRUE(conn.open(path, "k"));
  const auto anzahl = [this] { return scalar("SELECT count(*) FROM Schueler").toInt(); };
  {
    db::SetupTransaction setup(conn);
    ASSERT_TRUE(conn.inTransaction());
    ASSERT_TRUE(conn.begin());
    ASSERT_TRUE(conn.exec("INSERT INTO Schueler (Name) VALUES ('Albers')"));
    ASSERT_TRUE(conn.commit());
    ASSERT_TRUE(conn.begin());
    ASSERT_TRUE(conn.exec("INSERT INTO Schueler (Name) VALUES ('Becker')"));
    ASSERT_TRUE(conn.rollback());
    EXPECT_TRUE(conn.inTransaction());  // still the set-up's
    // A schema script brackets itself with a savepoint: inside the set-up, too.
    ASSERT_TRUE(conn.exec("SAVEPOINT Tabellen; CREATE TABLE IF NOT EXISTS Neu (ID INTEGER); RELEASE Tabellen;"));
    {
      db::Connection other;
      ASSERT_TRUE(other.open(path, "k"));
      EXPECT_EQ(test::scalar(other, "SELECT count(*) FROM Schueler").toInt(), 2);  // nothing committed yet
    }
    EXPECT_EQ(anzahl(), 3);
    EXPECT_TRUE(setup.commit());
    EXPECT_FALSE(conn.inTransaction());
  }
  EXPECT_EQ(anzahl(), 3);
  EXPECT_EQ(scalar("SELECT count(*) FROM Neu").toInt(), 0);
  {
    db::SetupTransaction setup(conn);
    ASSERT_TRUE(conn.begin());
    ASSERT_TRUE(conn.exec("INSERT INTO Schueler (Name) VALUES ('Celik')"));
    ASSERT_TRUE(conn.commit());
  }  // a set-up that failed before its end
  EXPECT_FALSE(conn.inTransaction());
  EXPECT_EQ(anzahl(), 3);
  // Outside a set-up, begin and commit are transactions of their own again.
  ASSERT_TRUE(conn.begin());
  ASSERT_TRUE(conn.exec("INSERT INTO Schueler (Name) VALUES ('Dietrich')"));
  ASSERT_TRUE(conn.commit());
  EXPECT_FALSE(conn.inTransaction());
  EXPECT_EQ(anzahl(), 4);
  // SQLite ends the set-up's transaction itself after some failures (a full disk, an I/O error):
  // the steps after it, with a transaction of their own or none, commit nothing either.
  {
    db::SetupTransaction setup(conn);
    ASSERT_TRUE(conn.exec("INSERT INTO Schueler (Name) VALUES ('Ebert')"));
    ASSERT_TRUE(conn.exec("ROLLBACK"));  // as SQLite does it
    EXPECT_FALSE(conn.exec("INSERT INTO Schueler (Name) VALUES ('Fuchs')"));
    ASSERT_TRUE(conn.begin());
    ASSERT_TRUE(conn.exec("INSERT INTO Schueler (Name) VALUES ('Graf')"));
    EXPECT_FALSE(conn.commit());
    EXPECT_FALSE(setup.commit());
  }
  EXPECT_FALSE(conn.inTransaction());
  EXPECT_EQ(anzahl(), 4);
  // Afterwards the connection commits again.
  ASSERT_TRUE(conn.exec("INSERT INTO Schueler (Name) VALUES ('Haas')"));
  EXPECT_EQ(anzahl(), 5);
}

class DbFileCopy : public test::DbTest {
 protected:
  // The data file with ARows more pupils of long names (some MB).
  void largeFile(int ARows) {
    makeFile(path, "k", kSchema);
    db::Connection c;
    ASSERT_TRUE(c.open(path, "k"));
    ASSERT_TRUE(c.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                      "INSERT INTO Schueler (Name) SELECT printf('%.900c', 'x') FROM n")
                           .arg(ARows)));
  }
};

TEST_F(DbFileCopy, ACopyHoldsWhatAnotherWriterCommittedAndNeverHalfAChange) {
  makeFile(path, "k", kSchema);
  const QString target = dir.file("sicherung.klwkd");
  // Another program is half-way through a large change and holds the file for writing.
  db::Connection writer;
  ASSERT_TRUE(writer.open(path, "k"));
  ASSERT_TRUE(writer.exec("BEGIN EXCLUSIVE; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                          "FROM n WHERE i < 400) INSERT INTO Schueler (Name) SELECT printf('%.900c', 'x') FROM n"));
  db::Connection reader;
  EXPECT_FALSE(reader.open(path, "k"));  // locked out
  std::thread commit([&writer] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    writer.commit();
  });
  QString error;
  const bool copied = db::copyDatabaseFile(path, "k", target, &error);
  commit.join();
  ASSERT_TRUE(copied) << error.toStdString();
  ASSERT_TRUE(conn.open(target, "k"));
  EXPECT_EQ(scalar("PRAGMA integrity_check").toString(), "ok");
  EXPECT_EQ(scalar("SELECT count(*) FROM Schueler").toInt(), 402);
  EXPECT_EQ(scalar("PRAGMA user_version").toInt(), 7);
}

TEST_F(DbFileCopy, AFailedCopyLeavesTheTargetAsItWasAndNothingBesideIt) {
  const QString target = dir.file("sicherung.klwkd");
  QFile t(target);
  ASSERT_TRUE(t.open(QIODevice::WriteOnly));
  t.write("vorige Sicherung");
  t.close();
  QFile bad(path);
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write(QByteArray(4096, 'x'));
  bad.close();
  QString error;
  EXPECT_FALSE(db::copyDatabaseFile(path, "k", target, &error));
  EXPECT_EQ(error, "Die Datei \"daten.klwkd\" kann nicht gelesen werden.");
  EXPECT_EQ(test::fileBytes(target), "vorige Sicherung");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"daten.klwkd", "sicherung.klwkd"}));
}

// A long copy says how far it is, and a stop in any of its phases (the source checked, exported, the
// copy checked) ends it with nothing left beside the target, which stays as it was.
TEST_F(DbFileCopy, ACopyTellsHowFarItIsAndACancelLeavesNothing) {
  largeFile(3000);
  const QString target = dir.file("sicherung.klwkd");
  QString error;
  {
    db::CopyProgress progress;
    ASSERT_TRUE(db::copyDatabaseFile(path, "k", target, &error, &progress)) << error.toStdString();
    EXPECT_EQ(progress.percent.load(), 100);
  }
  const QByteArray vorige = test::fileBytes(target);
  for (const int stopBei : {0, 15, 45, 70}) {
    SCOPED_TRACE(stopBei);
    db::CopyProgress progress;
    std::atomic<bool> fertig = false;
    // Stops the copy once it has passed stopBei percent.
    std::thread halt([&] {
      while (!fertig && progress.percent.load() < stopBei) std::this_thread::sleep_for(std::chrono::microseconds(50));
      progress.cancel = true;
    });
    const bool copied = db::copyDatabaseFile(path, "k", target, &error, &progress);
    fertig = true;
    halt.join();
    EXPECT_FALSE(copied);
    EXPECT_EQ(error, "Das Kopieren wurde abgebrochen; es wurde keine Kopie angelegt.");
    EXPECT_EQ(test::fileBytes(target), vorige);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"daten.klwkd", "sicherung.klwkd"}));
  }
}

// The copy is made in the user's private temporary folder and leaves nothing there, whether it ends
// well, fails or is cancelled; where that folder has no room for it, the copy goes the direct way.
TEST_F(DbFileCopy, ACopyLeavesNothingInTheTemporaryFolderAndNeedsNoRoomThere) {
  largeFile(2000);
  const QByteArray tmpVorher = qgetenv("TMPDIR");
  struct Zurueck {
    QByteArray wert;
    ~Zurueck() { wert.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", wert); }
  } zurueck{tmpVorher};
  test::TempDir tmp;
  qputenv("TMPDIR", QFile::encodeName(tmp.path()));
  const QString target = dir.file("sicherung.klwkd");
  const auto inTmp = [&tmp] {
    QStringList names;
    QDirIterator it(tmp.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) names << QDir(tmp.path()).relativeFilePath(it.next());
    return names;
  };
  const auto kopieGut = [&] {
    db::Connection c;
    return c.open(target, "k") && test::scalar(c, "PRAGMA integrity_check").toString() == "ok" &&
           test::scalar(c, "SELECT count(*) FROM Schueler").toInt() == 2002 &&
           test::scalar(c, "PRAGMA user_version").toInt() == 7;
  };
  QString error;
  ASSERT_TRUE(db::copyDatabaseFile(path, "k", target, &error)) << error.toStdString();
  EXPECT_TRUE(kopieGut());
  EXPECT_EQ(inTmp(), QStringList({"klw-kopien"}));
  {
    db::CopyProgress progress;
    progress.cancel = false;
    // The cancel comes at 30 %, or once the copy has ended without getting there (then it failed, and
    // the test says so instead of waiting for ever).
    std::atomic<bool> zuEnde = false;
    std::thread halt([&progress, &zuEnde] {
      while (progress.percent.load() < 30 && !zuEnde) std::this_thread::sleep_for(std::chrono::microseconds(50));
      progress.cancel = true;
    });
    EXPECT_FALSE(db::copyDatabaseFile(path, "k", target, &error, &progress));
    zuEnde = true;
    halt.join();
    EXPECT_GE(progress.percent.load(), 30);
    EXPECT_EQ(inTmp(), QStringList({"klw-kopien"}));
  }
  QFile::remove(target);
  // A temporary folder too small for the copy.
  test::SmallDisk klein(512 * 1024);
  if (!klein.ok()) GTEST_SKIP() << "no tmpfs can be mounted here";
  qputenv("TMPDIR", QFile::encodeName(klein.path()));
  ASSERT_TRUE(db::copyDatabaseFile(path, "k", target, &error)) << error.toStdString();
  EXPECT_TRUE(kopieGut());
}

}  // namespace

namespace {

// The lines of category klw.db.sqlite while it lives.
class SqliteLog {
 public:
  SqliteLog() {
    lines().clear();
    previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
      if (QLatin1String(context.category) == QLatin1String("klw.db.sqlite")) lines() << text;
    });
  }
  ~SqliteLog() { qInstallMessageHandler(previous_); }
  static QStringList& lines() {
    static QStringList l;
    return l;
  }

 private:
  QtMessageHandler previous_;
};

}  // namespace

TEST_F(DbConnection, SqliteTextGoesToTheLogWithTheCodeButNeverTheKey) {
  ASSERT_TRUE(conn.open(path, "Geheimnis-4711", true));
  ASSERT_TRUE(conn.exec(kSchema));
  conn.close();
  SqliteLog log;
  EXPECT_FALSE(conn.open(path, "Falsch-0815"));
  ASSERT_TRUE(conn.open(path, "Geheimnis-4711"));
  EXPECT_FALSE(conn.exec("SELECT * FROM Lehrer"));
  const QStringList lines = SqliteLog::lines();
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].startsWith("SQLite 26 in \"" + QFileInfo(path).fileName() + "\": ")) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].startsWith("SQLite 1 in ")) << lines[1].toStdString();
  EXPECT_TRUE(lines[1].contains("no such table: Lehrer"));
  for (const QString& line : lines) EXPECT_FALSE(line.contains("Geheimnis") || line.contains("Falsch")) << line.toStdString();
}
