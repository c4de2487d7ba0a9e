// Writes into a folder colleagues share: a name a colleague planted (a link to one of the writer's
// private files, or a file of his own) never redirects a write or a change of rights, whether it was
// there before or swapped in while the file was written. Two users in one group, in a folder with and
// without the sticky bit.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "platform/db/Connection.h"
#include "platform/db/FileKeyChange.h"
#include "platform/sys/FileReplace.h"
#include "tests/support/TwoUsers.h"

namespace {

using test::TwoUsers;

// What Anna keeps for herself, and must stay exactly so.
const QByteArray kPrivat = "A private";

struct Folder {
  const char* name;
  bool sticky;
};
const Folder kFolders[] = {{"sticky", true}, {"plain", false}};

// Ben puts a link to Anna's private file under ALinkName: made aside and renamed onto the name, which
// replaces what is there where the folder lets him.
int plantLink(const QString& ATarget, const QString& ALinkName) {
  const QString aside = ALinkName + QStringLiteral(".ben");
  if (::symlink(QFile::encodeName(ATarget).constData(), QFile::encodeName(aside).constData()) != 0) return 10;
  if (::rename(QFile::encodeName(aside).constData(), QFile::encodeName(ALinkName).constData()) != 0) {
    ::unlink(QFile::encodeName(aside).constData());
    return 11;
  }
  return 0;
}

}  // namespace

TEST(SharedFolder, AColleaguesLinkAtTheTemporaryNameRedirectsNoWriteAndNoRight) {
  for (const Folder& f : kFolders) {
    for (const bool during : {false, true}) {
      SCOPED_TRACE(std::string(f.name) + (during ? ", swapped during the write" : ", planted before"));
      TwoUsers users(f.sticky);
      if (!users.ok()) {
        GTEST_SKIP() << users.why().toStdString();
      }
      const QString privat = users.own("noten.klwkd");
      ASSERT_TRUE(TwoUsers::give(privat, TwoUsers::kAnna, 0600, kPrivat));
      const QString target = users.shared("Export.csv");
      const QString pending = sys::pendingName(target);
      const TwoUsers::Look before = TwoUsers::look(privat);
      if (!during) {
        ASSERT_EQ(TwoUsers::as(TwoUsers::kBen, [&] { return plantLink(privat, pending); }), 0);
      }

      test::Handshake step;
      ASSERT_TRUE(step.ok());
      const pid_t anna = TwoUsers::start(TwoUsers::kAnna, [&] {
        QString error;
        const bool ok = sys::writeReplacing(
            target,
            [&](const QString& APending) {
              QFile out(APending);
              if (!out.open(QIODevice::WriteOnly) || out.write("EXPORTDATA") != 10 || !out.flush()) return false;
              if (during) step.childReached();  // Ben swaps the name now
              return true;
            },
            &error);
        if (!ok) return error.contains("ersetzt") ? 2 : 3;
        return 0;
      });
      int swap = -1;
      if (during) {
        ASSERT_TRUE(step.waitForChild());
        swap = TwoUsers::as(TwoUsers::kBen, [&] { return plantLink(privat, pending); });
        step.releaseChild();
      }
      const int wrote = TwoUsers::finish(anna);

      EXPECT_EQ(TwoUsers::look(privat), before) << "Anna's private file changed";
      if (during && f.sticky) {
        // The folder keeps Ben from touching Anna's file: the export goes through.
        EXPECT_EQ(swap, 11);
        EXPECT_EQ(wrote, 0);
      } else if (during) {
        EXPECT_EQ(swap, 0);
        EXPECT_EQ(wrote, 2) << "the swap is told, not written through";
        EXPECT_FALSE(QFileInfo(target).exists());
      } else {
        // A name of its own beside Ben's link, which stays his.
        EXPECT_EQ(wrote, 0);
        EXPECT_EQ(TwoUsers::look(target).bytes, "EXPORTDATA");
        EXPECT_TRUE(QFileInfo(pending).isSymLink());
      }
    }
  }
}

// A killed run of Ben's left its temporary file: Anna's export takes another name instead of failing
// with a number, and Ben's leftover stays his.
TEST(SharedFolder, AColleaguesLeftoverTemporaryFileIsNoObstacle) {
  for (const Folder& f : kFolders) {
    SCOPED_TRACE(f.name);
    TwoUsers users(f.sticky);
    if (!users.ok()) {
      GTEST_SKIP() << users.why().toStdString();
    }
    const QString target = users.shared("Noten.csv");
    const QString pending = sys::pendingName(target);
    ASSERT_TRUE(TwoUsers::give(pending, TwoUsers::kBen, 0600, "Ben halb"));
    const TwoUsers::Look left = TwoUsers::look(pending);
    EXPECT_EQ(TwoUsers::as(TwoUsers::kAnna, [&] { return sys::writeFile(target, "Anna") ? 0 : 1; }), 0);
    EXPECT_EQ(TwoUsers::look(target).bytes, "Anna");
    EXPECT_EQ(TwoUsers::look(pending), left);
  }
}

// The data file's new rights come from the file it replaces, set through the new file's descriptor: a
// link planted at the target lends no rights, and Anna's private file keeps its own.
TEST(SharedFolder, AReplacedFileTakesItsRightsThroughItsOwnDescriptor) {
  for (const Folder& f : kFolders) {
    SCOPED_TRACE(f.name);
    TwoUsers users(f.sticky);
    if (!users.ok()) {
      GTEST_SKIP() << users.why().toStdString();
    }
    const QString privat = users.own("noten.klwkd");
    ASSERT_TRUE(TwoUsers::give(privat, TwoUsers::kAnna, 0600, kPrivat));
    const TwoUsers::Look before = TwoUsers::look(privat);
    const QString target = users.shared("Schule.klwkd");
    ASSERT_TRUE(TwoUsers::give(target, TwoUsers::kAnna, 0660, "alt"));
    ASSERT_EQ(::chown(QFile::encodeName(target).constData(), TwoUsers::kAnna, TwoUsers::kKollegium), 0);
    EXPECT_EQ(TwoUsers::as(TwoUsers::kAnna, [&] { return sys::writeFile(target, "neu") ? 0 : 1; }), 0);
    const TwoUsers::Look now = TwoUsers::look(target);
    EXPECT_EQ(now.bytes, "neu");
    EXPECT_EQ(now.mode & 07777, 0660u);
    EXPECT_EQ(now.group, TwoUsers::kKollegium);
    EXPECT_EQ(TwoUsers::look(privat), before);
  }
}

// A file made new by the connection never goes through a link, also not a dangling one.
TEST(SharedFolder, ANewFileIsCreatedExclusively) {
  TwoUsers users(true);
  if (!users.ok()) {
    GTEST_SKIP() << users.why().toStdString();
  }
  const QString elsewhere = users.own("neu.klwkd");  // does not exist yet
  const QString name = users.shared("Schule 2027.klwkd");
  ASSERT_EQ(TwoUsers::as(TwoUsers::kBen, [&] { return plantLink(elsewhere, name); }), 0);
  EXPECT_EQ(TwoUsers::as(TwoUsers::kAnna,
                         [&] {
                           db::Connection c;
                           return c.open(name, "geheim", true) ? 1 : 0;
                         }),
            0);
  EXPECT_FALSE(QFileInfo::exists(elsewhere));
  EXPECT_TRUE(QFileInfo(name).isSymLink());
}
