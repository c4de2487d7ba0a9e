// What a connection and a writer say when the file's disk runs full or is write-protected, or another
// program takes the open file away: one German sentence that names the file or its folder, never
// SQLite's English text nor a bare code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <functional>

#include "platform/db/Connection.h"
#include "platform/db/FileKeyChange.h"
#include "platform/db/Query.h"
#include "platform/sys/FileReplace.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempDir.h"

namespace {

// A row of about 64 KB, more than the room the tests leave.
bool insertRow(db::Connection& c) { return c.exec(QStringLiteral("INSERT INTO T (B) VALUES (randomblob(65536))")); }

bool writeRow(db::Connection& c) {
  return c.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS T (ID INTEGER PRIMARY KEY, B BLOB)")) && insertRow(c);
}

bool saysNoEnglish(const QString& AText) {
  return !AText.contains(QLatin1String("database")) && !AText.contains(QLatin1String("disk")) &&
         !AText.contains(QLatin1String("Datenbankfehler"));
}

}  // namespace

TEST(DiskProblem, TheConnectionSaysWhatHappenedToTheFileOrItsDisk) {
  test::SmallDisk disk(4 * 1024 * 1024);
  if (!disk.ok()) GTEST_SKIP() << "no tmpfs can be mounted here";
  const QString folder = QDir::toNativeSeparators(disk.path());
  const struct {
    const char* name;
    std::function<void(const QString& AFile, db::Connection& AConn)> happen;
    const char* says;
    bool namesFolder;
  } cases[] = {
      {"disk full", [&](const QString&, db::Connection&) { ASSERT_TRUE(disk.fill()); }, "ist kein Platz mehr frei", true},
      // A disk is made read-only only while nothing on it is open for writing: the file opens from it.
      {"disk write-protected",
       [&](const QString& AFile, db::Connection& AConn) {
         AConn.close();
         ASSERT_TRUE(disk.setReadOnly(true));
         ASSERT_TRUE(AConn.open(AFile, QStringLiteral("geheim")));
       },
       "schreibgeschützt", true},
      {"file deleted", [](const QString& AFile, db::Connection&) { ASSERT_TRUE(QFile::remove(AFile)); },
       "ist nicht mehr da, sie wurde außerhalb des Programms verschoben oder gelöscht", false},
      {"file renamed", [](const QString& AFile, db::Connection&) { ASSERT_TRUE(QFile::rename(AFile, AFile + ".alt")); },
       "ist nicht mehr da, sie wurde außerhalb des Programms verschoben oder gelöscht", false},
      {"file cut to nothing",
       [](const QString& AFile, db::Connection&) { ASSERT_EQ(::truncate(QFile::encodeName(AFile).constData(), 0), 0); },
       "gekürzt oder geleert", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = disk.file(QStringLiteral("Schule.klwkd"));
    db::Connection conn;
    conn.setFileNoun(QStringLiteral("Die Datendatei"));
    QStringList told;
    conn.events.onError = [&told](int, const QString& AMessage) { told << AMessage; };
    ASSERT_TRUE(conn.open(file, QStringLiteral("geheim"), true));
    ASSERT_TRUE(writeRow(conn));
    c.happen(file, conn);
    if (HasFatalFailure()) return;
    EXPECT_FALSE(insertRow(conn) && insertRow(conn));
    ASSERT_FALSE(told.isEmpty());
    const QString text = told.first();
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.says))) << text.toStdString();
    EXPECT_TRUE(saysNoEnglish(text)) << text.toStdString();
    EXPECT_EQ(conn.fileProblem(), text);
    if (c.namesFolder) {
      EXPECT_TRUE(text.contains(QStringLiteral("\"%1\"").arg(folder))) << text.toStdString();
    } else {
      EXPECT_TRUE(text.startsWith(QStringLiteral("Die Datendatei \"Schule.klwkd\""))) << text.toStdString();
    }
    conn.close();
    disk.setReadOnly(false);
    disk.empty();
    for (const QString& name : QDir(disk.path()).entryList(QDir::Files | QDir::Hidden)) QFile::remove(disk.file(name));
  }
}

// A copy or a re-keyed file built on a full disk while the file it comes from lies elsewhere: the
// sentence names the full disk, not the source's.
TEST(DiskProblem, AnAttachedFileOnAFullDiskIsTheOneNamed) {
  test::SmallDisk disk(1024 * 1024);
  if (!disk.ok()) GTEST_SKIP() << "no tmpfs can be mounted here";
  test::TempDir dir;
  const QString source = dir.file(QStringLiteral("Schule.klwkd"));
  {
    db::Connection c;
    ASSERT_TRUE(c.open(source, QStringLiteral("geheim"), true));
    for (int i = 0; i < 24; ++i) ASSERT_TRUE(writeRow(c));
  }
  ASSERT_TRUE(disk.fill(64 * 1024));
  const QString target = disk.file(QStringLiteral("Kopie.klwkd"));
  QString error;
  EXPECT_FALSE(db::copyDatabaseFile(source, QStringLiteral("geheim"), target, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("Auf dem Datenträger von \"%1\" ist kein Platz mehr frei")
                                 .arg(QDir::toNativeSeparators(disk.path()))))
      << error.toStdString();
  EXPECT_FALSE(QFile::exists(target));
}

// A writer of plain bytes on a full or write-protected disk: the earlier file stays, and the reason
// names the disk.
TEST(DiskProblem, AWriterOnAFullOrProtectedDiskKeepsTheEarlierFileAndSaysWhy) {
  test::SmallDisk disk(1024 * 1024);
  if (!disk.ok()) GTEST_SKIP() << "no tmpfs can be mounted here";
  const QString target = disk.file(QStringLiteral("Liste.csv"));
  ASSERT_TRUE(sys::writeFile(target, "alt;\r\n"));
  const struct {
    const char* name;
    std::function<bool()> happen;
    const char* says;
  } cases[] = {
      {"full", [&] { return disk.fill(); }, "ist kein Platz mehr frei"},
      {"write-protected", [&] { return disk.setReadOnly(true); }, "schreibgeschützt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.happen());
    QString error;
    EXPECT_FALSE(sys::writeFile(target, QByteArray(256 * 1024, 'x'), &error));
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.says))) << error.toStdString();
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(disk.path()))) << error.toStdString();
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "alt;\r\n");
    disk.setReadOnly(false);
    disk.empty();
  }
}
