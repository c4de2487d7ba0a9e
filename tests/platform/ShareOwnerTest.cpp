// A share whose files all show another owner than the user writing (sshfs without idmap=user logged in
// as another user; CIFS and NFS mounts with a fixed owner show the same): exports and backups are
// written there as anywhere the user may write, nothing is left beside them, and what a killed write
// left goes at the next one. A stick pulled before a backup gets no folder on its empty mount point.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/db/Connection.h"
#include "platform/db/FileKeyChange.h"
#include "platform/sys/FileReplace.h"
#include "platform/sys/TempFolder.h"
#include "tests/support/KilledWriter.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/SshShare.h"
#include "tests/support/TempDir.h"

namespace {

QStringList entries(const QString& AFolder) {
  return QDir(AFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A small encrypted data file.
QString dataFile(const test::TempDir& ADir) {
  const QString file = ADir.file("Schule.klwkd");
  db::Connection c;
  EXPECT_TRUE(c.open(file, "geheim", true));
  EXPECT_TRUE(c.exec("CREATE TABLE Schueler (ID INTEGER PRIMARY KEY, Name TEXT); INSERT INTO Schueler (Name) VALUES ('Albers')"));
  return file;
}

}  // namespace

TEST(ShareOwner, ExportsAndBackupsAreWrittenWhereEveryFileShowsAnotherOwner) {
  test::SshShare share;
  if (!share.ok()) {
    GTEST_SKIP() << share.why().toStdString();
  }
  const QString point = share.mount(QString::fromLatin1(test::SshShare::kSecondUser));
  ASSERT_FALSE(point.isEmpty()) << share.why().toStdString();
  test::TempDir local;
  const QString source = dataFile(local);

  QString error;
  EXPECT_TRUE(sys::writeFile(point + "/Export.csv", "Albers;Anna", &error)) << error.toStdString();
  // What the share shows: not the writer as the owner of what he made.
  ASSERT_NE(QFileInfo(point + "/Export.csv").ownerId(), ::geteuid());
  EXPECT_TRUE(db::copyDatabaseFile(source, "geheim", point + "/Sicherung/Schule.klwkd", &error)) << error.toStdString();
  db::Connection copy;
  EXPECT_TRUE(copy.open(point + "/Sicherung/Schule.klwkd", "geheim"));
  copy.close();
  // A second time over the first, as the next backup does.
  EXPECT_TRUE(db::copyDatabaseFile(source, "geheim", point + "/Sicherung/Schule.klwkd", &error)) << error.toStdString();
  EXPECT_EQ(entries(point), QStringList({"Export.csv", "Sicherung"}));
  EXPECT_EQ(entries(point + "/Sicherung"), QStringList({"Schule.klwkd"}));

  // A write killed on the share left its folder: the next write there removes it.
  const QString left = test::killedWriter(point + "/Noten.csv");
  ASSERT_EQ(left, sys::pendingName(point + "/Noten.csv"));
  EXPECT_TRUE(sys::writeFile(point + "/Noten.csv", "neu", &error)) << error.toStdString();
  EXPECT_EQ(entries(point), QStringList({"Export.csv", "Noten.csv", "Sicherung"}));
}

// The target folder of a backup is chosen on a stick that is pulled before the copy: its mount point,
// now an empty folder of the disk below, gets no folder, and the backup says the folder is out of reach.
TEST(ShareOwner, ABackupToAPulledStickMakesNoFolderOnItsMountPoint) {
  test::SmallDisk stick(8 << 20);
  if (!stick.ok()) {
    GTEST_SKIP() << "no disk of its own (needs root)";
  }
  test::TempDir local;
  const QString source = dataFile(local);
  const QString target = stick.file("Sicherung/Schule.klwkd");
  const sys::FolderAnchor chosen = sys::folderAnchor(QFileInfo(target).absolutePath());
  ASSERT_EQ(chosen.folder, stick.path());
  ASSERT_EQ(::umount2(QFile::encodeName(stick.path()).constData(), MNT_DETACH), 0);
  QString error;
  EXPECT_FALSE(db::copyDatabaseFile(source, "geheim", target, &error, nullptr, chosen));
  EXPECT_TRUE(error.contains("ist nicht mehr erreichbar")) << error.toStdString();
  EXPECT_TRUE(entries(stick.path()).isEmpty()) << entries(stick.path()).join(", ").toStdString();
}
