// A restore in the school's shared folder: a colleague's link at the name of the restore copy (made
// before, as his leftover a sticky folder keeps), or his swap of the data file's folder while the
// restore runs, never lets the backup be written into, or the rights be changed of, a private file of
// the teacher who restores. Two users in one group, the restore run as the teacher in a process of her
// own.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <thread>

#include "app/fOptions.h"
#include "core/Data.h"
#include "platform/db/Connection.h"
#include "platform/sys/LongStep.h"
#include "tests/support/QueryResults.h"
#include "tests/core/DataFixture.h"
#include "tests/support/TwoUsers.h"

using test::TwoUsers;

class ShareRestore : public test::DataFixture {};

TEST_F(ShareRestore, AColleaguesLinkAtTheRestoreCopyRedirectsNothing) {
  for (const bool sticky : {true, false}) {
    SCOPED_TRACE(sticky ? "sticky folder" : "plain folder");
    TwoUsers users(sticky);
    if (!users.ok()) {
      GTEST_SKIP() << users.why().toStdString();
    }
    const QString file = users.shared("schule.klwkd");
    create(file, "geheim");
    addPupil("Albers", "Anna", "4a");
    dmData->DBClose();
    const QString backup = users.own("sicherung.klwkd");
    ASSERT_TRUE(QFile::copy(file, backup));
    for (const QString& f : {file, backup}) {
      ASSERT_EQ(::chown(QFile::encodeName(f).constData(), TwoUsers::kAnna, TwoUsers::kKollegium), 0);
      ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0660), 0);
    }
    const QString privat = users.own("noten.klwkd");
    ASSERT_TRUE(TwoUsers::give(privat, TwoUsers::kAnna, 0600, "A private"));
    const TwoUsers::Look before = TwoUsers::look(privat);
    const QString kopie = TdmData::RestoreCopyName(file);
    ASSERT_EQ(TwoUsers::as(TwoUsers::kBen,
                           [&] {
                             return ::symlink(QFile::encodeName(privat).constData(), QFile::encodeName(kopie).constData());
                           }),
              0);

    const int restored = TwoUsers::as(TwoUsers::kAnna, [&] {
      klProg->AFileName = file;
      prompter.allowLeftovers();
      for (int i = 0; i < 8; ++i) prompter.button(ui::mrOk);
      if (!dmData->DBOpen("geheim") || klProg->ReadOnly) return 2;
      const bool ok = DatenWiederherstellen(backup, false);
      const bool said = prompter.last().content.startsWith("Wiederherstellung ausgeführt");
      dmData->DBClose();
      return ok && said ? 0 : 3;
    });
    EXPECT_EQ(restored, 0);
    EXPECT_EQ(TwoUsers::look(privat), before) << "Anna's private file changed";
    EXPECT_TRUE(QFileInfo(kopie).isSymLink()) << "Ben's link stays his";
    // The restored file has the data file's rights.
    const TwoUsers::Look now = TwoUsers::look(file);
    EXPECT_EQ(now.mode & 07777, 0660u);
    EXPECT_EQ(now.group, TwoUsers::kKollegium);
    for (const QString& name : QDir(users.shared(".")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
      EXPECT_FALSE(name.contains(".wiederherstellen-")) << name.toStdString() << " left behind";
  }
}

namespace {

// When Ben swaps the data file's folder: before the restore begins, or before the n-th long step of
// the restore once its copy's folder stands beside the data file (the copy, the check that it opens,
// the old file kept, the new one made durable, the rename made durable).
struct Moment {
  const char* name;
  int step;  // 0: before the restore
};
const Moment kMoments[] = {{"before the restore", 0},        {"as the copy is written", 1},
                           {"as the copy is checked", 2},    {"as the old file is kept", 3},
                           {"as the new file is made durable", 4}, {"as the rename is made durable", 5}};

int pupils(const QString& AFile, const char* AName) {
  db::Connection c;
  if (!c.open(AFile, "geheim")) return -1;
  return test::scalar(c, QStringLiteral("SELECT count(*) FROM Schueler WHERE Name = '%1'").arg(AName)).toInt();
}

}  // namespace

// In the group's folder without the sticky bit Anna keeps her data file in her folder "Klasse7"; Ben
// may rename it. At each moment of her restore he renames it away and puts a link to her private folder
// (where a data file of the same name and key lies) under its name. No step of the restore (copy, keep,
// replace, put back, open again) reaches her private folder; the restore is refused with the reason,
// and the state of her data file survives in the renamed folder.
TEST_F(ShareRestore, AColleagueWhoSwapsTheDataFilesFolderRedirectsNoStepOfTheRestore) {
  for (const Moment& m : kMoments) {
    SCOPED_TRACE(m.name);
    TwoUsers users(false);
    if (!users.ok()) {
      GTEST_SKIP() << users.why().toStdString();
    }
    const QString klasse = users.annasFolder("Klasse7");
    ASSERT_FALSE(klasse.isEmpty());
    const QString file = klasse + "/S.klwkd";
    const QString backup = users.own("sicherung.klwkd");
    const QString privat = users.own("S.klwkd");
    create(file, "geheim");
    addPupil("Albers", "Anna", "4a");
    dmData->DBClose();
    ASSERT_TRUE(QFile::copy(file, backup));
    ASSERT_TRUE(QFile::copy(file, privat));
    reopen("geheim");
    addPupil("Berger", "Ben", "4a");
    dmData->DBClose();
    for (const QString& f : {file, backup, privat}) {
      ASSERT_EQ(::chown(QFile::encodeName(f).constData(), TwoUsers::kAnna, TwoUsers::kKollegium), 0);
      ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0660), 0);
    }
    const TwoUsers::Look privatBefore = TwoUsers::look(privat);
    const TwoUsers::Look backupBefore = TwoUsers::look(backup);

    test::Handshake step;
    ASSERT_TRUE(step.ok());
    const pid_t anna = TwoUsers::start(TwoUsers::kAnna, [&] {
      klProg->AFileName = file;
      prompter.allowLeftovers();
      for (int i = 0; i < 8; ++i) prompter.button(ui::mrOk);
      if (!dmData->DBOpen("geheim") || klProg->ReadOnly) return 2;
      // The long steps run on a thread of their own, as under the window; Ben gets his moment before one.
      sys::setLongStepRunner([](const QString&, const std::function<void()>& AWork) {
        std::thread work(AWork);
        while (!sys::waitLongStep(std::chrono::milliseconds(10))) {
        }
        work.join();
      });
      int seen = 0;
      bool reached = m.step == 0;
      sys::setLongStepDelay([&] {
        if (reached) return;
        if (seen > 0 || !QDir(klasse).entryList({"S.klwkd.wiederherstellen*"}, QDir::Dirs | QDir::Hidden).isEmpty())
          ++seen;
        if (seen == m.step) {
          reached = true;
          step.childReached();
        }
      });
      if (m.step == 0) step.childReached();
      const bool ok = DatenWiederherstellen(backup, false);
      QFile said(users.shared(QStringLiteral("gesagt-%1.txt").arg(::getpid())));
      if (said.open(QIODevice::WriteOnly)) said.write(prompter.last().content.toUtf8());
      sys::setLongStepDelay({});
      dmData->DBClose();
      return ok ? 0 : reached ? 3 : 4;
    });
    ASSERT_TRUE(step.waitForChild()) << "the restore ended before the moment";
    const int swap = TwoUsers::as(TwoUsers::kBen, [&] { return TwoUsers::swapFolder(klasse, users.own(".")); });
    step.releaseChild();
    const int restored = TwoUsers::finish(anna);
    ASSERT_EQ(swap, 0);
    QFile said(users.shared(QStringLiteral("gesagt-%1.txt").arg(anna)));
    ASSERT_TRUE(said.open(QIODevice::ReadOnly));
    const QString message = QString::fromUtf8(said.readAll());

    EXPECT_EQ(restored, 3) << "the restore reported success: " << message.toStdString();
    EXPECT_TRUE(message.contains(m.step == 0 ? "Verknüpfung" : "umbenannt")) << message.toStdString();
    EXPECT_FALSE(message.contains("unvollständige Kopie")) << message.toStdString();
    EXPECT_EQ(TwoUsers::look(privat), privatBefore) << "Anna's private file changed";
    EXPECT_EQ(TwoUsers::look(backup), backupBefore) << "the backup changed";
    EXPECT_EQ(QDir(users.own(".")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"S.klwkd", "sicherung.klwkd"}))
        << "a file came into Anna's private folder";
    // Her data file's state lies in the renamed folder: under its name, or kept beside it (its twin, or
    // the old file beside the restored one).
    const QStringList renamed = QDir(klasse + ".weg").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    int states = 0;
    for (const QString& name : renamed) {
      EXPECT_FALSE(name.contains(".wiederherstellen")) << name.toStdString() << " left behind";
      if (name.endsWith(".klwkd") && !name.startsWith('.') && pupils(klasse + ".weg/" + name, "Berger") == 1) ++states;
    }
    EXPECT_GE(states, 1) << renamed.join(", ").toStdString();
  }
}
