// A file on a stick that is pulled and put back (or a share dropped and mounted again) comes back with
// a new device number while the open handle points at the lost mount. When the same file is back as
// the program left it, the connection opens it again and the next save or read goes into it; a file
// that really is another is told as replaced and gets nothing.
#include <gtest/gtest.h>

#include <QFile>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "tests/support/CaseBlindDisk.h"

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

}  // namespace

TEST(ShareBack, TheSameFileBackTakesTheSaveTriedAgain) {
  test::CaseBlindDisk stick;
  if (!stick.ok()) GTEST_SKIP() << "no exFAT stick can be mounted here: " << stick.why().toStdString();
  const QString file = stick.file("Schule.klwkd");
  db::Connection c;
  ASSERT_NO_FATAL_FAILURE(openOnStick(stick, file, c));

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

TEST(ShareBack, AnotherFileBackIsToldAsReplacedAndGetsNothing) {
  test::CaseBlindDisk stick;
  if (!stick.ok()) GTEST_SKIP() << "no exFAT stick can be mounted here: " << stick.why().toStdString();
  const QString file = stick.file("Schule.klwkd");
  db::Connection c;
  ASSERT_NO_FATAL_FAILURE(openOnStick(stick, file, c));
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
