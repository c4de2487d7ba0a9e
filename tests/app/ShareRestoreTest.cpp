// A restore in the school's shared folder: a colleague's link at the name of the restore copy (made
// before, as his leftover a sticky folder keeps) never lets the backup be written into, or the rights
// be changed of, a private file of the teacher who restores. Two users in one group, the restore run as
// the teacher in a process of her own.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "app/fOptions.h"
#include "core/Data.h"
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
