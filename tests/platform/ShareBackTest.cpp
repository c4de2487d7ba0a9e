// A file on a stick that is pulled and put back (or a share dropped and mounted again) comes back with
// a new device number while the open handle points at the lost mount. When the same file is back as
// the program left it, the connection opens it again and the next save or read goes into it; a file
// that really is another is told as replaced and gets nothing.
#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>
#include <unistd.h>

#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include "platform/db/Connection.h"
#include "platform/db/FileKeyChange.h"
#include "platform/db/Query.h"
#include "platform/db/Reading.h"
#include "platform/sys/FileReplace.h"
#include "platform/sys/TempFolder.h"
#include "tests/support/CaseBlindDisk.h"
#include "tests/support/SshShare.h"

namespace {

const QString kKey = QStringLiteral("geheim");

qint64 rows(const QString& AFile) {
  db::Connection c;
  if (!c.open(AFile, kKey)) return -1;
  db::Query q(&c, QStringLiteral("SELECT count(*) AS n FROM Noten"));
  return q.open() ? q.asInteger(QStringLiteral("n")) : -1;
}

// The file with one grade, on the stick as a stick ejected and put back holds it.
void makeFile(test::CaseBlindDisk& AStick, const QString& AFile) {
  {
    db::Connection c;
    ASSERT_TRUE(c.open(AFile, kKey, true));
    ASSERT_TRUE(c.exec("CREATE TABLE Noten (ID INTEGER PRIMARY KEY, Note TEXT); INSERT INTO Noten (Note) VALUES ('1')"));
  }
  ASSERT_TRUE(AStick.eject());
  ASSERT_TRUE(AStick.putBack());
}

// The file made and opened as the data module keeps it: a commit's end is on the stick before the
// next step, also on the handle of the file opened again.
void openOnStick(test::CaseBlindDisk& AStick, const QString& AFile, db::Connection& AConnection) {
  ASSERT_NO_FATAL_FAILURE(makeFile(AStick, AFile));
  ASSERT_TRUE(AConnection.open(AFile, kKey));
  ASSERT_TRUE(AConnection.exec("PRAGMA synchronous = EXTRA"));
  AConnection.events.afterReopen = [&AConnection] { AConnection.exec("PRAGMA synchronous = EXTRA"); };
}

QByteArray bytes(const QString& AFile) {
  QFile f(AFile);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void put(const QString& AFile, const QByteArray& ABytes) {
  QFile f(AFile);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(ABytes), ABytes.size());
}

// Runs ASql in one transaction on AConnection (its file AFile) and returns the journal as it stood at
// the commit: what a stick may show again under the journal's name later.
QByteArray journalOfCommit(db::Connection& AConnection, const QString& AFile, const QString& ASql) {
  QByteArray journal;
  AConnection.events.beforeCommit = [&] {
    journal = bytes(AFile + "-journal");
    return QString();
  };
  const bool done = AConnection.begin() && AConnection.exec(ASql) && AConnection.commit();
  AConnection.events.beforeCommit = {};
  return done ? journal : QByteArray();
}

// A journal as SQLite leaves it once its pages are on the disk: its magic and its count of pages set
// in the header (sector size at byte 20, page size at 24, each page with its number and sum).
QByteArray madeHot(QByteArray AJournal) {
  const auto at = [&AJournal](int i) {
    return quint32(uchar(AJournal[i])) << 24 | quint32(uchar(AJournal[i + 1])) << 16 |
           quint32(uchar(AJournal[i + 2])) << 8 | quint32(uchar(AJournal[i + 3]));
  };
  const quint32 pages = (quint32(AJournal.size()) - at(20)) / (at(24) + 8);
  AJournal.replace(0, 8, QByteArray("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8));
  for (int i = 0; i < 4; ++i) AJournal[8 + i] = char(pages >> (24 - 8 * i));
  return AJournal;
}

QStringList notes(const QString& AFile) {
  db::Connection c;
  QStringList all;
  if (!c.open(AFile, kKey)) return {QStringLiteral("nicht zu öffnen")};
  db::Query check(&c, QStringLiteral("PRAGMA integrity_check"));
  if (!check.open() || check.asString("integrity_check") != "ok") return {QStringLiteral("beschädigt")};
  db::Query q(&c, QStringLiteral("SELECT Note FROM Noten ORDER BY ID"));
  for (bool ok = q.open(); ok && !q.eof(); q.next()) all << q.asString("Note");
  return all;
}

// A bulk change as the program runs it: in one savepoint, a look at the rows (whose failure only
// leaves it out), one statement for the rows, a line in the log. AAfterLook runs between the look and
// the change.
bool bulkChange(db::Connection& AConnection, const QString& ANote, const std::function<void()>& AAfterLook = {}) {
  if (!AConnection.exec("SAVEPOINT Sammelaenderung")) return false;
  db::Query look(&AConnection, QStringLiteral("SELECT count(*) AS n FROM Noten"));
  look.open();
  if (AAfterLook) AAfterLook();
  db::Query change(&AConnection, QStringLiteral("UPDATE Noten SET Note = :Note"));
  change.setParam("Note", ANote);
  db::Query log(&AConnection, QStringLiteral("INSERT INTO Protokoll (Text) VALUES (:Text)"));
  log.setParam("Text", ANote);
  if (change.execute() && log.execute() && AConnection.exec("RELEASE Sammelaenderung")) return true;
  AConnection.rollback();
  return false;
}

qint64 logLines(const QString& AFile) {
  db::Connection c;
  if (!c.open(AFile, kKey)) return -1;
  db::Query q(&c, QStringLiteral("SELECT count(*) AS n FROM Protokoll"));
  return q.open() ? q.asInteger("n") : -1;
}

// The stick pulled where a commit has all its pages in the file and removes its journal: SQLite's
// removal of a journal passes through here, and the pull armed last comes first. For connections
// opened while this lives.
class PullAtTheJournalsRemoval {
 public:
  PullAtTheJournalsRemoval() {
    real_ = sqlite3_vfs_find(nullptr);
    vfs_ = *real_;
    vfs_.zName = "klw-zieht-beim-loeschen";
    vfs_.xDelete = &remove;
    self() = this;
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~PullAtTheJournalsRemoval() {
    sqlite3_vfs_register(real_, 1);
    sqlite3_vfs_unregister(&vfs_);
    self() = nullptr;
  }
  PullAtTheJournalsRemoval(const PullAtTheJournalsRemoval&) = delete;
  PullAtTheJournalsRemoval& operator=(const PullAtTheJournalsRemoval&) = delete;
  void arm(std::function<void()> APull) { pull_ = std::move(APull); }
  bool pulled() const { return pulled_; }

 private:
  static PullAtTheJournalsRemoval*& self() {
    static PullAtTheJournalsRemoval* s = nullptr;
    return s;
  }
  static int remove(sqlite3_vfs*, const char* AName, int ASyncFolder) {
    PullAtTheJournalsRemoval& me = *self();
    if (QByteArray(AName).endsWith("-journal") && me.pull_) {
      std::exchange(me.pull_, {})();
      me.pulled_ = true;
    }
    return me.real_->xDelete(me.real_, AName, ASyncFolder);
  }
  sqlite3_vfs* real_ = nullptr;
  sqlite3_vfs vfs_{};
  std::function<void()> pull_;
  bool pulled_ = false;
};

// A file on a stick, open on c as the data module keeps it.
class ShareBack : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!stick.ok()) GTEST_SKIP() << "no exFAT stick can be mounted here: " << stick.why().toStdString();
    file = stick.file("Schule.klwkd");
    ASSERT_NO_FATAL_FAILURE(openOnStick(stick, file, c));
  }
  // 400 long rows added, then an update of every row whose pages go to the file before its commit (a
  // cache of 4 pages), cut by a pull in the commit. The rows as they were saved.
  QStringList cutAStepThatWrotePages() {
    EXPECT_TRUE(c.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                       "INSERT INTO Noten (Note) SELECT printf('%.300c', '2') FROM n"));
    const QStringList saved = notes(file);
    EXPECT_TRUE(c.exec("PRAGMA cache_size = 4"));
    EXPECT_TRUE(c.begin());
    EXPECT_TRUE(c.exec("UPDATE Noten SET Note = Note || '+'"));
    EXPECT_TRUE(stick.pull());
    EXPECT_FALSE(c.commit());
    c.rollback();
    return saved;
  }
  test::CaseBlindDisk stick;
  QString file;
  db::Connection c;
};

}  // namespace

TEST_F(ShareBack, TheSameFileBackTakesTheSaveTriedAgain) {
  // Pulled while grades wait: the save fails, and says the folder is out of reach.
  ASSERT_TRUE(stick.pull());
  EXPECT_FALSE(c.begin() && c.exec("INSERT INTO Noten (Note) VALUES ('2')") && c.commit());
  c.rollback();
  EXPECT_TRUE(c.fileProblem().contains("nicht erreichbar")) << c.fileProblem().toStdString();
  EXPECT_FALSE(c.fileLost());

  // Put back: the save tried again goes into the file.
  ASSERT_TRUE(stick.putBack());
  EXPECT_TRUE(c.begin());
  EXPECT_TRUE(c.exec("INSERT INTO Noten (Note) VALUES ('2')"));
  EXPECT_TRUE(c.commit()) << c.lastErrorMessage().toStdString();
  EXPECT_EQ(c.fileProblem(), QString());

  // Pulled and put back while nothing was typed: the next read and write find the file.
  ASSERT_TRUE(stick.pull());
  ASSERT_TRUE(stick.putBack());
  {
    db::Query q(&c, QStringLiteral("SELECT count(*) AS n FROM Noten"));
    ASSERT_TRUE(q.open()) << c.lastErrorMessage().toStdString();
    EXPECT_EQ(q.asInteger("n"), 2);
  }
  EXPECT_TRUE(c.exec("INSERT INTO Noten (Note) VALUES ('3')")) << c.lastErrorMessage().toStdString();
  c.close();
  EXPECT_EQ(rows(file), 3);
}

TEST_F(ShareBack, AnotherFileBackIsToldAsReplacedAndGetsNothing) {
  ASSERT_TRUE(stick.pull());
  ASSERT_TRUE(stick.putBack());
  // Meanwhile another file took the name (a copy from elsewhere, of the same size even).
  ASSERT_TRUE(QFile::remove(file));
  {
    db::Connection other;
    ASSERT_TRUE(other.open(file, kKey, true));
    ASSERT_TRUE(other.exec("CREATE TABLE Noten (ID INTEGER PRIMARY KEY, Note TEXT)"));
  }
  EXPECT_FALSE(c.begin() && c.exec("INSERT INTO Noten (Note) VALUES ('2')") && c.commit());
  c.rollback();
  EXPECT_TRUE(c.fileProblem().contains("ersetzt")) << c.fileProblem().toStdString();
  c.close();
  EXPECT_EQ(rows(file), 0);
}

// A stick pulled while the journal of a step is written may show, once it is back, the blocks of the
// journal of an earlier commit under the new journal's name (they were freed when that journal was
// removed, and the new one got them). Rolled back, it would take the grades saved since out of the
// file; only the journal of the step that was cut may take anything back.
TEST_F(ShareBack, AJournalOfAnEarlierCommitTakesNothingBack) {
  // Two grades saved; the journal of their commit, as its blocks stay on the stick.
  const QByteArray earlier =
      journalOfCommit(c, file, "INSERT INTO Noten (Note) VALUES ('5'); INSERT INTO Noten (Note) VALUES ('4')");
  ASSERT_GT(earlier.size(), 512);
  ASSERT_EQ(notes(file), QStringList({"1", "5", "4"}));

  // A promotion pulled before its journal was on the stick; back, the stick shows the earlier one.
  ASSERT_TRUE(c.begin());
  ASSERT_TRUE(c.exec("UPDATE Noten SET Note = Note || '+'"));
  ASSERT_TRUE(stick.pull());
  EXPECT_FALSE(c.commit());
  c.rollback();
  ASSERT_TRUE(stick.putBack());
  ASSERT_NO_FATAL_FAILURE(put(file + "-journal", madeHot(earlier)));

  // Tried again: the file is taken back as it was left, and the step runs whole.
  EXPECT_TRUE(c.begin()) << c.lastErrorMessage().toStdString();
  EXPECT_TRUE(c.exec("UPDATE Noten SET Note = Note || '+'")) << c.lastErrorMessage().toStdString();
  EXPECT_TRUE(c.commit()) << c.lastErrorMessage().toStdString();
  c.close();
  EXPECT_EQ(notes(file), QStringList({"1+", "5+", "4+"}));
}

// A step that had written pages into the file when the stick went (a large one, beyond the page
// cache): back, its own journal takes them out again, and the step tried again is done once.
TEST_F(ShareBack, TheJournalOfTheCutStepTakesItBack) {
  const QStringList saved = cutAStepThatWrotePages();
  ASSERT_EQ(saved.size(), 401);
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(stick.putBack());
  ASSERT_FALSE(bytes(file + "-journal").isEmpty());  // the pages it wrote are in the file

  EXPECT_TRUE(c.begin()) << c.lastErrorMessage().toStdString();
  EXPECT_TRUE(c.exec("UPDATE Noten SET Note = Note || '+'")) << c.lastErrorMessage().toStdString();
  EXPECT_TRUE(c.commit()) << c.lastErrorMessage().toStdString();
  c.close();
  QStringList once = saved;
  for (QString& n : once) n += '+';
  EXPECT_EQ(notes(file), once);
}

// A step runs whole in one transaction on one handle, or not at all: pulled in its middle and put back
// before its next statement, nothing after the pull goes into the file on its own or on a handle opened
// anew; tried again with the stick back, the step is done once and says so; with the stick still out,
// it says why.
TEST_F(ShareBack, AStepCutByAPullIsNotDoneAtAllAndTriedAgainDoneOnce) {
  ASSERT_TRUE(c.exec("CREATE TABLE Protokoll (Text TEXT); INSERT INTO Noten (Note) VALUES ('2')"));
  struct Case {
    const char* what;
    bool inTheCommit;   // pulled in the commit, else between the look and the change
    bool backForRetry;  // put back before the step is tried again
  };
  for (const Case& k : {Case{"between two statements", false, true}, Case{"in the commit", true, true},
                        Case{"in the commit, still out", true, false}}) {
    SCOPED_TRACE(k.what);
    bool pulled = false;
    const auto pull = [&] {
      if (pulled || !stick.pull()) return;
      pulled = true;
      // Back before the step goes on: the handle still points at the lost mount.
      if (!k.inTheCommit) stick.putBack();
    };
    if (k.inTheCommit)
      c.events.beforeCommit = [&] {
        pull();
        return QString();
      };
    EXPECT_FALSE(bulkChange(c, "Celle", k.inTheCommit ? std::function<void()>() : pull));
    c.events.beforeCommit = {};
    EXPECT_TRUE(pulled);
    EXPECT_FALSE(c.inTransaction());
    if (!k.backForRetry) {
      EXPECT_FALSE(bulkChange(c, "Celle"));
      EXPECT_TRUE(c.fileProblem().contains("nicht erreichbar")) << c.fileProblem().toStdString();
    }
    if (k.inTheCommit) {
      ASSERT_TRUE(stick.putBack());
    }
    EXPECT_EQ(notes(file), QStringList({"1", "2"}));  // nothing of it
    EXPECT_EQ(logLines(file), 0);
    EXPECT_TRUE(bulkChange(c, "Celle")) << c.lastErrorMessage().toStdString();
    EXPECT_EQ(notes(file), QStringList({"Celle", "Celle"}));
    EXPECT_EQ(logLines(file), 1);
    ASSERT_TRUE(c.exec("UPDATE Noten SET Note = ID; DELETE FROM Protokoll"));
  }
}

// A stick put back while its old mount point is still busy comes back beside it ("Stick1"): the file
// is found there by what it holds (as this program left it), and the save tried again goes into it;
// an older copy is not taken for it, where it is found or where the user points.
TEST_F(ShareBack, TheFileBackUnderAnotherMountPointIsFoundByWhatItHolds) {
  const QString older = QFileInfo(stick.path()).absolutePath() + "/aelter.klwkd";
  ASSERT_TRUE(QFile::copy(file, older));
  ASSERT_TRUE(c.exec("INSERT INTO Noten (Note) VALUES ('5')"));

  ASSERT_TRUE(stick.pull());
  EXPECT_FALSE(c.begin() && c.exec("INSERT INTO Noten (Note) VALUES ('4')") && c.commit());
  c.rollback();
  EXPECT_TRUE(c.fileProblem().contains("nicht erreichbar")) << c.fileProblem().toStdString();
  EXPECT_FALSE(c.reopenAt(older));  // an older copy is another state of the file
  EXPECT_EQ(c.fileName(), file);

  const QString beside = stick.path() + "1";
  ASSERT_TRUE(stick.putBack(beside));
  EXPECT_TRUE(c.begin()) << c.lastErrorMessage().toStdString();
  EXPECT_TRUE(c.exec("INSERT INTO Noten (Note) VALUES ('4')")) << c.lastErrorMessage().toStdString();
  EXPECT_TRUE(c.commit()) << c.lastErrorMessage().toStdString();
  EXPECT_EQ(c.fileName(), stick.file("Schule.klwkd"));
  c.close();
  EXPECT_EQ(notes(stick.file("Schule.klwkd")), QStringList({"1", "5", "4"}));
}

// Where the stick comes back far from its old place, the user points to the file.
TEST_F(ShareBack, TheUserPointsToTheFileBackElsewhere) {
  ASSERT_TRUE(stick.pull());
  EXPECT_FALSE(c.exec("INSERT INTO Noten (Note) VALUES ('4')"));
  ASSERT_TRUE(stick.putBack(QFileInfo(stick.path()).absolutePath() + "/anderswo/Stick"));
  EXPECT_FALSE(c.exec("INSERT INTO Noten (Note) VALUES ('4')"));  // not found by itself
  EXPECT_TRUE(c.reopenAt(stick.file("Schule.klwkd")));
  EXPECT_TRUE(c.exec("INSERT INTO Noten (Note) VALUES ('4')")) << c.lastErrorMessage().toStdString();
  c.close();
  EXPECT_EQ(notes(stick.file("Schule.klwkd")), QStringList({"1", "4"}));
}

// A stick whose write-protect switch is moved while the file is open reads on and takes no write: it
// answers, and is told as refusing, not as a disk that does not answer.
TEST_F(ShareBack, AStickThatReadsButTakesNoWriteIsToldSo) {
  ASSERT_TRUE(stick.writeProtect());
  EXPECT_FALSE(c.exec("INSERT INTO Noten (Note) VALUES ('4')"));
  EXPECT_TRUE(c.fileProblem().contains("Schreibschutz")) << c.fileProblem().toStdString();
  EXPECT_FALSE(c.fileProblem().contains("antwortet nicht")) << c.fileProblem().toStdString();
  ASSERT_TRUE(stick.writeProtect(false));
}

// A share whose sshfs ended while the file was open, its pages read ahead into the system's cache: the
// next step fails first at its journal, "not connected", while the system may still give the file's
// attributes it holds. The failure says the file is out of reach, as for a pulled stick: nothing is lost
// and the same step succeeds once the share is back.
TEST(ShareDropped, AStepOnADroppedShareSaysTheFileIsOutOfReach) {
  test::SshShare share;
  const QString point = share.mount();
  if (point.isEmpty()) GTEST_SKIP() << share.why().toStdString();
  const QString file = point + "/Schule.klwkd";
  {
    db::Connection c;
    ASSERT_TRUE(c.open(file, kKey, true));
    ASSERT_TRUE(c.exec("CREATE TABLE Noten (ID INTEGER PRIMARY KEY, Note TEXT); INSERT INTO Noten (Note) VALUES ('1')"));
  }
  db::Connection c;
  ASSERT_TRUE(c.open(file, kKey));
  db::readAhead(c, db::kReadAheadUpTo);
  ASSERT_TRUE(share.drop(point));
  EXPECT_FALSE(c.begin() && c.exec("INSERT INTO Noten (Note) VALUES ('2')") && c.commit());
  c.rollback();
  EXPECT_TRUE(c.fileProblem().contains("nicht erreichbar")) << c.fileProblem().toStdString();
  EXPECT_FALSE(c.fileLost());
}

// A step that builds its file beside the target (a backup, a PDF) cut by a pull leaves its folder on
// the stick: it stays noted while the stick is out and goes at the next look once it is back.
TEST_F(ShareBack, TheFolderOfAStepCutByAPullGoesOnceTheStickIsBack) {
  for (const char* name : {"Sicherung1.klwkd", "Noten.pdf"}) {
    SCOPED_TRACE(name);
    const QString target = stick.file(name);
    const QString folder = sys::pendingName(target);
    {
      sys::PendingFile pending(target);
      ASSERT_TRUE(pending.ok()) << pending.error().toStdString();
      QFile f(pending.path());
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      ASSERT_EQ(f.write(QByteArray(64 * 1024, 'x')), 64 * 1024);
      ASSERT_TRUE(f.flush());
      ASSERT_EQ(::fsync(f.handle()), 0);  // what was begun is on the stick
      f.close();
      ASSERT_TRUE(QFileInfo(folder).isDir());
      ASSERT_TRUE(stick.pull());
      // Put in place while the stick is out: the pull is the reason, no rename of a colleague.
      EXPECT_FALSE(pending.commit());
      EXPECT_TRUE(pending.error().contains("nicht mehr erreichbar")) << pending.error().toStdString();
    }
    sys::removeLeftPendingFiles();  // the stick still out: looked at again later
    ASSERT_TRUE(stick.putBack());
    ASSERT_TRUE(QFileInfo(folder).isDir());
    sys::removeLeftPendingFiles();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(QFileInfo::exists(target));
  }
}

// A key change whose stick is pulled as it begins: the reason, and the key the file opens with once the
// stick is back; it opens with that one alone, and nothing of the change is left beside it.
TEST_F(ShareBack, AKeyChangeCutByAPullSaysWhyAndWhichKeyOpensTheFile) {
  c.events.afterDisconnect = [this] {
    c.events.afterDisconnect = {};
    stick.pull();
  };
  EXPECT_FALSE(c.changeKey("neu"));
  EXPECT_TRUE(c.fileProblem().contains("\"Schule.klwkd\" ist nicht erreichbar")) << c.fileProblem().toStdString();
  EXPECT_TRUE(c.fileProblem().contains("mit dem bisherigen Dateikennwort")) << c.fileProblem().toStdString();
  ASSERT_TRUE(stick.putBack());
  db::Connection neu;
  EXPECT_FALSE(neu.open(file, "neu"));
  EXPECT_EQ(notes(file), QStringList({"1"}));
  sys::removeLeftPendingFiles();
  db::removeKeyChangeLeftovers(file);
  EXPECT_EQ(QDir(stick.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList({"Schule.klwkd"}));
}

// The same two journals found by a program's first open of the file (the one that cut the step ended
// meanwhile): only the cut step's journal takes anything back; an earlier commit's goes unapplied; one
// that is no journal of this file (another file's) is neither applied nor removed, and the file is not
// opened, with the reason.
TEST_F(ShareBack, AJournalFoundAtTheFirstOpenTakesBackOnlyTheStepItBelongsTo) {
  ASSERT_TRUE(c.exec("INSERT INTO Noten (Note) VALUES ('5')"));
  // An earlier commit's journal, with the file's first page in it before the commit (its commit puts
  // it there anyway).
  const QByteArray earlier = journalOfCommit(c, file, "PRAGMA user_version = 7; INSERT INTO Noten (Note) VALUES ('4')");
  ASSERT_GT(earlier.size(), 512);
  c.close();
  ASSERT_NO_FATAL_FAILURE(put(file + "-journal", madeHot(earlier)));
  EXPECT_EQ(notes(file), QStringList({"1", "5", "4"}));
  EXPECT_FALSE(QFile::exists(file + "-journal"));

  // The journal of a step cut in its commit, found by the next program.
  ASSERT_TRUE(c.open(file, kKey));
  const QStringList saved = cutAStepThatWrotePages();
  ASSERT_EQ(saved.size(), 403);
  ASSERT_FALSE(HasFailure());
  c.close();
  ASSERT_TRUE(stick.putBack());
  const QByteArray cut = bytes(file + "-journal");
  ASSERT_FALSE(cut.isEmpty());
  EXPECT_EQ(notes(file), saved);

  // A journal of another file (one with another key) under the file's journal name.
  QByteArray foreign;
  {
    db::Connection andere;
    ASSERT_TRUE(andere.open(stick.file("Andere.klwkd"), "anders", true));
    ASSERT_TRUE(andere.exec("CREATE TABLE Noten (ID INTEGER PRIMARY KEY, Note TEXT)"));
    foreign = journalOfCommit(andere, stick.file("Andere.klwkd"),
                              "PRAGMA user_version = 3; INSERT INTO Noten (Note) VALUES ('6')");
  }
  ASSERT_GT(foreign.size(), 512);
  ASSERT_NO_FATAL_FAILURE(put(file + "-journal", madeHot(foreign)));
  const QByteArray before = bytes(file);
  db::Connection other;
  EXPECT_FALSE(other.open(file, kKey));
  EXPECT_TRUE(other.fileProblem().contains("weder angewandt noch gelöscht")) << other.fileProblem().toStdString();
  EXPECT_EQ(bytes(file + "-journal"), madeHot(foreign));
  EXPECT_EQ(bytes(file), before);
}

// A step whose commit had all its pages in the file when the stick went, only its journal's removal
// missing, was told as not done: the next program's first open takes it back, and what was saved
// before it stays. Its journal beside an older copy of the file (a copy put there meanwhile) is of a
// later state: applied, it would mix the two states, removed, the later file would lose its way back.
// It is neither, and the copy does not open, with the reason; also without this program's note (the
// step cut on another computer). With the file back, it takes the step back.
TEST_F(ShareBack, AStepToldAsNotDoneIsTakenBackAtTheNextOpenButNeverIntoAnOlderCopy) {
  c.close();
  const QByteArray older = bytes(file);
  PullAtTheJournalsRemoval pullThere;
  {
    db::Connection d;
    ASSERT_TRUE(d.open(file, kKey));
    ASSERT_TRUE(d.exec("PRAGMA synchronous = EXTRA"));
    ASSERT_TRUE(d.exec("INSERT INTO Noten (Note) VALUES ('5')"));
    ASSERT_TRUE(d.begin());
    ASSERT_TRUE(d.exec("UPDATE Noten SET Note = Note || '+'"));
    pullThere.arm([this] { stick.pull(); });
    EXPECT_FALSE(d.commit());
    d.rollback();
    ASSERT_TRUE(pullThere.pulled());
    EXPECT_TRUE(d.fileProblem().contains("nicht erreichbar")) << d.fileProblem().toStdString();
    // What the program runs on before it ends (a setting of the handle) ends no step of the file's.
    d.exec("PRAGMA cache_size = 100");
  }
  ASSERT_TRUE(stick.putBack());
  const QByteArray journal = bytes(file + "-journal");
  const QByteArray newer = bytes(file);
  ASSERT_FALSE(journal.isEmpty());

  const QString notesOfSteps = QDir(sys::pendingNotesFolder()).filePath("schritte");
  QMap<QString, QByteArray> noted;
  for (const QString& name : QDir(notesOfSteps).entryList(QDir::Files)) noted[name] = bytes(QDir(notesOfSteps).filePath(name));
  for (const bool noteKept : {true, false}) {
    SCOPED_TRACE(noteKept ? "noted here" : "cut elsewhere");
    if (!noteKept)
      for (const QString& name : noted.keys()) QFile::remove(QDir(notesOfSteps).filePath(name));
    ASSERT_NO_FATAL_FAILURE(put(file, older));
    db::Connection copy;
    EXPECT_FALSE(copy.open(file, kKey));
    EXPECT_TRUE(copy.fileProblem().contains("ältere Kopie")) << copy.fileProblem().toStdString();
    EXPECT_EQ(bytes(file + "-journal"), journal);
    EXPECT_EQ(bytes(file), older);
  }
  // The note of the step back, as the program that cut it left it.
  ASSERT_FALSE(noted.isEmpty());
  for (auto it = noted.cbegin(); it != noted.cend(); ++it)
    ASSERT_NO_FATAL_FAILURE(put(QDir(notesOfSteps).filePath(it.key()), it.value()));
  ASSERT_NO_FATAL_FAILURE(put(file, newer));
  EXPECT_EQ(notes(file), QStringList({"1", "5"}));
  EXPECT_FALSE(QFile::exists(file + "-journal"));
}
