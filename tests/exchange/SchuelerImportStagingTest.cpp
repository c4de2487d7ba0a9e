// The staging file of the pupil import: private, encrypted, new per reading, removed afterwards.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/KLProg.h"
#include "exchange/KLSchuelerImportStaging.h"
#include "platform/db/Query.h"
#include "tests/support/OpenFileFixture.h"
#include "tests/support/ScriptedPrompter.h"

namespace {

class SchuelerImportStagingTest : public test::OpenFileFixture {
 protected:
  test::ScriptedPrompter prompter;
};

// Returns the first 16 bytes, or an empty array if the file cannot be opened; 16 is the length of
// the SQLite header compared below, so a missing file also passes that check.
QByteArray anfang(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.read(16) : QByteArray();
}

TEST_F(SchuelerImportStagingTest, FileIsPrivateEncryptedNewPerReadingAndRemoved) {
  TSchuelerImportStaging staging;
  ASSERT_TRUE(staging.Create());
  const QString file = staging.FileName();
  // The staging file must sit inside the program's temporary directory; its folder and the file
  // itself must grant no read right to group or others.
  EXPECT_TRUE(file.startsWith(klProg->TMPDir + "/")) << file.toStdString();
  EXPECT_EQ(QFileInfo(QFileInfo(file).absolutePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
  EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

  TSchuelerImportZeile zeile("Zeile 1");
  zeile.setValue("Name", "Müller");
  zeile.setValue("Vorname", "Anna");
  ASSERT_TRUE(staging.AddRow(zeile));
  EXPECT_EQ(staging.RowCount(), 1);
  // Whatever is in the file, it is not readable as plain SQLite.
  EXPECT_NE(anfang(file), QByteArray("SQLite format 3\0", 16));

  // A second reading starts from an empty table.
  ASSERT_TRUE(staging.Create());
  // Calling Create again on an open staging drops the row added above, so each reading starts
  // empty.
  EXPECT_EQ(staging.RowCount(), 0);
  EXPECT_EQ(staging.StagedCount(), 0);

  // After Remove, the file is gone from disk and the connection is closed.
  staging.Remove();
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_FALSE(staging.IsOpen());
}

TEST_F(SchuelerImportStagingTest, RowsKeepWhatTheSourceDoesNotCarryUnknown) {
  TSchuelerImportStaging staging;
  ASSERT_TRUE(staging.Create());
  int schritte = 0;
  // OnStep receives the running row count; after the first AddRow it is 1.
  staging.OnStep = [&schritte](int n) { schritte = n; };

  TSchuelerImportZeile zeile("Zeile 1");
  // setValue matches column names in any case, and returns false for a name the staging table
  // lacks.
  EXPECT_TRUE(zeile.setValue("name", "Öztürk"));  // any case
  EXPECT_FALSE(zeile.setValue("Unbekannt", "x"));
  zeile.setValue("Vorname", "Çağla");
  zeile.setValue("Geburtsdatum", QDate(2014, 3, 5));
  zeile.setValue("MIK", true);
  zeile.setValue("Klasse", "ab");
  ASSERT_TRUE(staging.AddRow(zeile));
  EXPECT_EQ(schritte, 1);

  TSchuelerImportZeile ohneName("Zeile 2");
  ohneName.setValue("Vorname", "Max");
  // A row without Name is refused and listed in Refused before the entry from the later Refuse
  // call; the order follows the calls.
  EXPECT_FALSE(staging.AddRow(ohneName));
  staging.Refuse("Zeile 3", "Unlesbar");
  ASSERT_EQ(staging.Refused().size(), 2);
  EXPECT_EQ(staging.Refused()[0].Quelle, "Zeile 2");
  EXPECT_EQ(staging.Refused()[1].Grund, "Unlesbar");

  db::Query q(&staging.Connection(),
              "SELECT Name, Vorname, Jahrgang, MIK, MKiga, M, MImport, Klasse, MAB FROM KLW_Import_Schuelerdaten");
  ASSERT_TRUE(q.open());
  EXPECT_EQ(q.asString("Name"), "Öztürk");
  EXPECT_EQ(q.asString("Vorname"), "Çağla");
  EXPECT_EQ(q.asInteger("Jahrgang"), 2014);
  EXPECT_TRUE(q.asBool("MIK"));
  EXPECT_TRUE(q.isNull("MKiga"));  // not carried: the transfer keeps the pupil's value
  EXPECT_FALSE(q.isNull("M"));
  EXPECT_FALSE(q.asBool("MImport"));
  // The class "ab" is stored upper-cased in angle brackets, and MAB is set with it.
  EXPECT_EQ(q.asString("Klasse"), "<AB>");  // normalised
  EXPECT_TRUE(q.asBool("MAB"));
  // Only the first row was written; the refused rows leave no row in the table.
  q.next();
  EXPECT_TRUE(q.eof());
}

TEST_F(SchuelerImportStagingTest, LeftoversOfEndedRunsGoAtTheNextStart) {
  // A non-empty folder named like a staging folder of an ended run; RemoveLeftovers must delete it
  // with its contents.
  const QString alt = QDir(klProg->TMPDir).filePath("Schuelerimport-99999999");
  ASSERT_TRUE(QDir().mkpath(alt));
  ProgramFixture::writeFile(QDir(alt).filePath("KLW_KDQ_Import_Schuelerdaten.db"));
  TSchuelerImportStaging::RemoveLeftovers(klProg->TMPDir);
  EXPECT_FALSE(QFileInfo::exists(alt));
}

}  // namespace
