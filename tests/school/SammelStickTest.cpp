// A bulk change on a stick pulled in its commit: told as not done, in one box, and nothing of it is in the file;
// tried again once the stick is back, it is done once and told as done (never done and told as not
// done, never half done on a file opened anew).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

#include "school/KLSchuelerAuswahl.h"
#include "tests/school/SammelFixture.h"
#include "tests/support/CaseBlindDisk.h"

namespace {

class SammelStick : public test::SammelFixture {
 protected:
  void SetUp() override {
    SammelFixture::SetUp();
    if (HasFatalFailure()) return;
    if (!stick.ok()) GTEST_SKIP() << "no exFAT stick can be mounted here: " << stick.why().toStdString();
    addSchool();
    // The school's file on the stick, as a stick ejected after the copy holds it, opened there as the
    // data module keeps it.
    dmData->DBConnection.close();
    ASSERT_TRUE(QFile::copy(dataFile, stick.file("daten.klwkd")));
    ASSERT_TRUE(stick.eject() && stick.putBack());
    ASSERT_TRUE(dmData->DBConnection.open(stick.file("daten.klwkd"), "geheim"));
    exec("PRAGMA synchronous = EXTRA");
  }
  void TearDown() override {
    dmData->DBConnection.events.beforeCommit = {};
    SammelFixture::TearDown();
  }
  static bool ortCelle() {
    return SchuelerSammelaenderung(QStringLiteral("Ändern - Schülerstammdaten Ort = Celle"),
                                   QStringLiteral("Die Schülerdaten konnten nicht geändert werden."), [] {
                                     return SchuelerSQL(QStringLiteral("UPDATE Schueler SET Ort=:AData WHERE Klasse='5a'"),
                                                        {{QStringLiteral("AData"), QStringLiteral("Celle")}});
                                   });
  }
  test::CaseBlindDisk stick;
};

}  // namespace

TEST_F(SammelStick, ABulkChangeCutByAPullAndTriedAgainIsDoneOnceAndToldSo) {
  const auto vorher = dmData->DBConnection.events.beforeCommit;
  bool gezogen = false;
  dmData->DBConnection.events.beforeCommit = [&] {
    if (!gezogen) gezogen = stick.pull();
    return vorher ? vorher() : QString();
  };
  prompter.button(ui::mrOk);
  EXPECT_FALSE(ortCelle());
  EXPECT_TRUE(gezogen);
  // What waits for the end of the wait box comes now: a stick out of reach was written by nobody.
  QCoreApplication::processEvents();
  // One box for the one event: what failed, why, and that nothing changed.
  ASSERT_EQ(prompter.shown().size(), 1u);
  EXPECT_TRUE(prompter.anyContains("nicht erreichbar"));
  EXPECT_TRUE(prompter.anyContains("Es wurde nichts verändert."));
  dmData->DBConnection.events.beforeCommit = vorher;
  // What fails after it while the stick is out (the main list's refresh once its window closes, a mark
  // set in the grid) says nothing more. The small file's pages are all in memory: a write reaches the stick.
  EXPECT_FALSE(dmData->DBConnection.exec(QStringLiteral("UPDATE Schueler SET MLock = MLock")));
  EXPECT_TRUE(dmData->DBConnection.fileProblem().contains("nicht erreichbar"));
  QCoreApplication::processEvents();
  EXPECT_EQ(prompter.shown().size(), 1u);
  ASSERT_TRUE(stick.putBack());
  EXPECT_EQ(names("Ort = 'Celle'"), "");

  const int gezeigt = int(prompter.shown().size());
  EXPECT_TRUE(ortCelle()) << dmData->DBConnection.lastErrorMessage().toStdString();
  QCoreApplication::processEvents();
  EXPECT_EQ(int(prompter.shown().size()), gezeigt);  // nothing said: it was done
  EXPECT_EQ(names("Ort = 'Celle'"), "Adler,Bauer,Cem");
  EXPECT_FALSE(prompter.anyContains("ersetzt"));
  EXPECT_EQ(scalar("PRAGMA integrity_check").toString(), "ok");
}
