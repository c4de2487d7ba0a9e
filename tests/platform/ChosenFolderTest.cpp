// Folders made where colleagues may write: a link a colleague put on the way, in place of one of the
// teacher's folders, never gets a folder made behind it (in her private folder); her own links are
// followed, and a file in the way is named. Two users in one group, in a folder without the sticky bit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/sys/FileReplace.h"
#include "tests/support/TwoUsers.h"

namespace {

using test::TwoUsers;

QStringList entries(const QString& AFolder) {
  return QDir(AFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// What stands before Anna makes "Klasse7/Listen/2026" in the shared folder, and what she gets.
struct Case {
  const char* name;
  int (*prepare)(const TwoUsers& AUsers, const QString& AKlasse);  // as root; 0 when done
  bool made;
  const char* said;  // part of the reason when refused
};

const Case kCases[] = {
    {"the folders stand already",
     [](const TwoUsers&, const QString& AKlasse) { return QDir().mkpath(AKlasse + "/Listen/2026") ? 0 : 1; }, true, ""},
    {"only the class folder stands", [](const TwoUsers&, const QString&) { return 0; }, true, ""},
    {"a colleague's link in place of the class folder",
     [](const TwoUsers& AUsers, const QString& AKlasse) {
       return TwoUsers::as(TwoUsers::kBen, [&] { return TwoUsers::swapFolder(AKlasse, AUsers.own(".")); });
     },
     false, "Verknüpfung"},
    {"a colleague's link in place of a folder below it",
     [](const TwoUsers& AUsers, const QString& AKlasse) {
       if (!QDir().mkdir(AKlasse + "/Listen") ||
           ::chown(QFile::encodeName(AKlasse + "/Listen").constData(), TwoUsers::kAnna, TwoUsers::kKollegium) != 0 ||
           ::chmod(QFile::encodeName(AKlasse + "/Listen").constData(), 02775) != 0)
         return 1;
       return TwoUsers::as(TwoUsers::kBen, [&] { return TwoUsers::swapFolder(AKlasse + "/Listen", AUsers.own(".")); });
     },
     false, "Verknüpfung"},
    {"her own link in place of the class folder",
     [](const TwoUsers& AUsers, const QString& AKlasse) {
       const QString privat = AUsers.own("Klasse7");
       if (!QDir().mkdir(privat) || ::chown(QFile::encodeName(privat).constData(), TwoUsers::kAnna, TwoUsers::kAnna) != 0 ||
           !QDir().rename(AKlasse, AKlasse + ".alt"))
         return 1;
       return TwoUsers::as(TwoUsers::kAnna, [&] { return QFile::link(privat, AKlasse) ? 0 : 2; });
     },
     true, ""},
    {"a file under the name of a folder",
     [](const TwoUsers&, const QString& AKlasse) {
       return TwoUsers::give(AKlasse + "/Listen", TwoUsers::kAnna, 0660, "Liste") ? 0 : 1;
     },
     false, "steht eine Datei"},
};

}  // namespace

TEST(ChosenFolder, AColleaguesLinkOnTheWayGetsNoFolderMadeBehindIt) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TwoUsers users(false);
    if (!users.ok()) {
      GTEST_SKIP() << users.why().toStdString();
    }
    const QString klasse = users.annasFolder("Klasse7");
    ASSERT_FALSE(klasse.isEmpty());
    ASSERT_TRUE(TwoUsers::give(users.own("Notiz.txt"), TwoUsers::kAnna, 0600, "A private"));
    ASSERT_EQ(c.prepare(users, klasse), 0);
    const QStringList privat = entries(users.own("."));
    const QString wanted = klasse + "/Listen/2026";
    const QString said = users.shared("gesagt.txt");
    const int anna = TwoUsers::as(TwoUsers::kAnna, [&] {
      QString grund;
      const bool made = sys::makeChosenFolders(wanted, &grund);
      QFile f(said);
      if (f.open(QIODevice::WriteOnly)) f.write(grund.toUtf8());
      return made ? 0 : 3;
    });
    QFile f(said);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString grund = QString::fromUtf8(f.readAll());
    EXPECT_EQ(anna, c.made ? 0 : 3) << grund.toStdString();
    EXPECT_EQ(QFileInfo(wanted).isDir(), c.made);
    if (c.made) {
      EXPECT_TRUE(grund.isEmpty()) << grund.toStdString();
      continue;
    }
    EXPECT_TRUE(grund.contains(c.said)) << grund.toStdString();
    EXPECT_TRUE(grund.contains(wanted)) << grund.toStdString();
    EXPECT_EQ(entries(users.own(".")), privat) << "a folder came into Anna's private folder";
  }
}
