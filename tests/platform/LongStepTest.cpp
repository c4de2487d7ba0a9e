// Commits and files made durable on a slow disk: they run away from the window's thread with the busy
// cursor and, when they last, the wait box; what the window does meanwhile never meets them halfway.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include "platform/db/Reading.h"
#include "platform/sys/FileReplace.h"
#include "platform/sys/LongStep.h"
#include "platform/ui/Repainting.h"
#include "tests/platform/DbTestSupport.h"
#include "tests/support/SlowSteps.h"

namespace {

class LongStep : public test::DbTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(conn.open(path, "pw", true));
    ASSERT_TRUE(conn.exec("CREATE TABLE t (x INTEGER)"));
  }
  // What another program finds in the file.
  int rowsInFile() {
    db::Connection other;
    return other.open(path, "pw") ? test::scalar(other, "SELECT COUNT(*) FROM t").toInt() : -1;
  }
  void insertInTransaction(int AValue) {
    ASSERT_TRUE(conn.begin());
    db::Query q(&conn, "INSERT INTO t VALUES (:x)");
    q.setParam("x", AValue);
    ASSERT_TRUE(q.execute());
  }

  test::ScriptedPrompter p;
};

TEST_F(LongStep, ACommitThatWritesGoesAwayWithTheCursorAndTheBoxOnlyWhenItLasts) {
  const int zeigerVorher = p.busyShows();
  // The open of the fixture may have shown its box already on a loaded machine (under the sanitizers).
  const int boxenVorher = p.waitShows();
  {
    test::SlowSteps quick(p, false);
    insertInTransaction(1);
    EXPECT_EQ(quick.steps, 0);  // the rows go into the journal here; only the commit waits for the disk
    const auto beginn = std::chrono::steady_clock::now();
    ASSERT_TRUE(conn.commit());
    // A disk that a loaded machine (or a sanitizer) keeps busy can make even this commit last; then
    // its box is no fault.
    const bool gedauert = std::chrono::steady_clock::now() - beginn >= std::chrono::milliseconds(ui::kWaitBoxAfterMs);
    EXPECT_EQ(quick.steps, 1);
    // A read transaction's commit writes nothing and stays.
    { db::ReadTransaction lesen(conn); }
    EXPECT_TRUE(conn.exec("SELECT COUNT(*) FROM t"));
    EXPECT_EQ(quick.steps, 1);
    EXPECT_EQ(p.busyShows(), zeigerVorher + 1);
    if (!gedauert) {
      EXPECT_EQ(p.waitShows(), boxenVorher);
    }
  }
  const qsizetype texteVorher = p.waitTexts().size();
  {
    test::SlowSteps slow(p);
    // A write outside a transaction commits at once, through the query as through exec.
    db::Query q(&conn, "INSERT INTO t VALUES (2)");
    ASSERT_TRUE(q.execute());
    EXPECT_EQ(q.rowsAffected(), 1);
    EXPECT_TRUE(conn.exec("UPDATE t SET x = x + 10 WHERE x = 2"));
    EXPECT_EQ(slow.steps, 2);
    EXPECT_EQ(p.waitTexts().mid(texteVorher), QStringList({sys::commitWaitText(), sys::commitWaitText()}));
  }
  EXPECT_FALSE(p.waitShown());
  EXPECT_FALSE(p.busyCursorShown());
  EXPECT_EQ(rowsInFile(), 2);
  EXPECT_EQ(test::scalar(conn, "SELECT SUM(x) FROM t").toInt(), 13);
  EXPECT_TRUE(errors.empty());
}

// A timer waits until the commit is done; a call posted meanwhile that reads or commits on the same
// connection waits for it and then runs, never in its middle.
TEST_F(LongStep, WhatTheWindowDoesMeanwhileWaitsForTheCommit) {
  const sys::LongStepRunner vorher = sys::setLongStepRunner(ui::runWaiting);
  std::atomic<bool> gepostet = false;
  sys::setLongStepDelay([&gepostet] {
    for (int i = 0; i < 3000 && !gepostet; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  bool zeitgeber = false;
  QTimer timer;
  timer.setSingleShot(true);
  timer.setInterval(1);
  timer.callOnTimeout([&zeitgeber] { zeitgeber = true; });
  bool waehrend = false;
  int gelesen = -1;
  bool nachLesen = true;
  bool zweiter = false;
  QMetaObject::invokeMethod(
      qApp,
      [&] {
        waehrend = sys::longStepAway();
        gepostet = true;
        gelesen = scalar("SELECT COUNT(*) FROM t").toInt();
        nachLesen = sys::longStepAway();
        zweiter = conn.exec("INSERT INTO t VALUES (2)");
      },
      Qt::QueuedConnection);
  timer.start();
  insertInTransaction(1);
  EXPECT_TRUE(conn.commit());
  sys::setLongStepDelay({});
  sys::setLongStepRunner(vorher);
  EXPECT_TRUE(waehrend);
  EXPECT_FALSE(nachLesen);  // the read waited for the commit
  EXPECT_EQ(gelesen, 1);
  EXPECT_TRUE(zweiter);
  EXPECT_FALSE(zeitgeber);
  for (int i = 0; i < 500 && !zeitgeber; ++i) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  EXPECT_TRUE(zeitgeber);
  EXPECT_EQ(rowsInFile(), 2);
  EXPECT_TRUE(errors.empty());
}

// A commit refused because another program took the file over fails as it did on the window's thread:
// the reason is asked there, nothing goes into the file, and the file stays read-only for it.
TEST_F(LongStep, ARefusedCommitAwayFailsWithItsReasonAskedOnTheCallersThread) {
  const QString grund = "Die Datei wurde von einem anderen Programm zum Bearbeiten übernommen.";
  std::thread::id gefragtAuf;
  conn.events.beforeCommit = [&] {
    gefragtAuf = std::this_thread::get_id();
    return grund;
  };
  test::SlowSteps slow(p);
  insertInTransaction(1);
  EXPECT_FALSE(conn.commit());
  EXPECT_EQ(slow.steps, 1);
  EXPECT_EQ(gefragtAuf, std::this_thread::get_id());
  EXPECT_EQ(conn.fileProblem(), grund);
  EXPECT_EQ(conn.readOnlyReason(), grund);
  EXPECT_FALSE(conn.inTransaction());
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(rowsInFile(), 0);
}

// Steps of another thread (a worker writing a file of its own) run where they are called and wait for
// nobody, while the window's steps go away and come back beside them.
TEST_F(LongStep, AWorkersStepsRunOnItsOwnThreadBesideTheWindowsSteps) {
  test::SlowSteps quick(p, false);
  std::atomic<bool> fertig = false;
  std::atomic<int> anderswo = 0;  // steps of the worker that ran off its thread
  std::atomic<int> schritte = 0;
  std::thread arbeiter([&] {
    const std::thread::id eigener = std::this_thread::get_id();
    while (!fertig) {
      sys::runLongStep(sys::fileWaitText(), [&] {
        if (std::this_thread::get_id() != eigener) ++anderswo;
      });
      ++schritte;
    }
  });
  int geschrieben = 0;
  for (int i = 0; i < 30; ++i) geschrieben += conn.exec(QString("INSERT INTO t VALUES (%1)").arg(i)) ? 1 : 0;
  fertig = true;
  arbeiter.join();
  EXPECT_EQ(geschrieben, 30);
  EXPECT_EQ(quick.steps, 30);
  EXPECT_EQ(anderswo, 0);
  EXPECT_GT(schritte, 0);
  EXPECT_EQ(rowsInFile(), 30);
  EXPECT_TRUE(errors.empty());
}

TEST_F(LongStep, AFileMadeDurableOnASlowDiskShowsTheWaitBox) {
  const qsizetype texteVorher = p.waitTexts().size();  // the fixture's open may have had its box
  test::SlowSteps slow(p);
  const QString ziel = dir.file("Klasse.klwk");
  QString fehler;
  ASSERT_TRUE(sys::writeFile(ziel, "Inhalt", &fehler)) << fehler.toStdString();
  EXPECT_GE(slow.steps, 1);
  const QStringList texte = p.waitTexts().mid(texteVorher);
  EXPECT_FALSE(texte.isEmpty());
  EXPECT_EQ(texte.filter(sys::fileWaitText()).size(), texte.size());
  EXPECT_EQ(test::fileBytes(ziel), "Inhalt");
  EXPECT_FALSE(p.busyCursorShown());
}

}  // namespace

namespace {

// The key's derivation and the first reads of an open wait away from the window, for a file that
// opens, a new one and a wrong key alike; what the open reports comes after the step, on this thread.
TEST_F(LongStep, AnOpenDerivesItsKeyAndReadsAwayFromTheWindow) {
  conn.close();
  const struct {
    const char* name;
    QString file;
    const char* key;
    bool create;
    bool opens;
  } faelle[] = {
      {"the file", path, "pw", false, true},
      {"a new file", dir.file("Neu.klwkd"), "neu", true, true},
      {"a wrong key", path, "falsch", false, false},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    test::ScriptedPrompter box;
    test::SlowSteps slow(box);
    db::Connection c;
    std::thread::id gemeldetAuf;
    c.events.onError = [&gemeldetAuf](int, const QString&) { gemeldetAuf = std::this_thread::get_id(); };
    EXPECT_EQ(c.open(fall.file, fall.key, fall.create), fall.opens);
    EXPECT_EQ(slow.steps, 1);
    EXPECT_EQ(box.waitTexts(), QStringList{QString("Datei wird geöffnet ...")});
    EXPECT_FALSE(box.busyCursorShown());
    EXPECT_EQ(c.isOpen(), fall.opens);
    if (!fall.opens) {
      EXPECT_EQ(c.lastErrorCode(), 26);
      EXPECT_EQ(gemeldetAuf, std::this_thread::get_id());
    }
  }
  EXPECT_TRUE(QFileInfo(dir.file("Neu.klwkd")).size() > 0);
}

// A transaction larger than the page cache writes pages into the file before its commit (with the
// journal's sync): from then on its writes wait away from the window as well.
TEST_F(LongStep, WritesOfATransactionThatSpilledGoAway) {
  ASSERT_TRUE(conn.exec("PRAGMA cache_size = 10"));
  test::SlowSteps quick(p, false);
  ASSERT_TRUE(conn.begin());
  db::Query q(&conn, "INSERT INTO t VALUES (randomblob(500))");
  int zeilen = 0;
  for (; zeilen < 500 && quick.steps == 0; ++zeilen) ASSERT_TRUE(q.execute());
  EXPECT_GT(zeilen, 1);  // not from the first row on
  ASSERT_EQ(quick.steps, 1);
  ASSERT_TRUE(q.execute());
  ++zeilen;
  EXPECT_EQ(quick.steps, 2);
  ASSERT_TRUE(conn.commit());
  EXPECT_EQ(quick.steps, 3);
  // The next transaction starts without.
  insertInTransaction(1);
  EXPECT_EQ(quick.steps, 3);
  ASSERT_TRUE(conn.commit());
  EXPECT_EQ(rowsInFile(), zeilen + 1);
  EXPECT_TRUE(errors.empty());
}

// A key change copies the whole file: it waits away from the window, and the file opens with the new
// key afterwards, holding its rows.
TEST_F(LongStep, AKeyChangeCopiesTheFileAwayFromTheWindow) {
  ASSERT_TRUE(conn.exec("INSERT INTO t VALUES (7)"));
  {
    test::SlowSteps slow(p);
    ASSERT_TRUE(conn.changeKey("neu"));
    EXPECT_TRUE(p.waitTexts().contains(QString("Datei wird neu verschlüsselt ..."))) << p.waitTexts().join('|').toStdString();
  }
  EXPECT_FALSE(p.busyCursorShown());
  EXPECT_EQ(test::scalar(conn, "SELECT SUM(x) FROM t").toInt(), 7);
  db::Connection other;
  EXPECT_FALSE(other.open(path, "pw"));
  ASSERT_TRUE(other.open(path, "neu"));
  EXPECT_EQ(test::scalar(other, "SELECT COUNT(*) FROM t").toInt(), 1);
}

}  // namespace
