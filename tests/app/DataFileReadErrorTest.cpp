// A data file on a disk that cannot read one place of it (a stick whose cells went bad): the open says
// so at once and opens the file for reading only; a backup names the disk's read error instead of
// blaming the file, is not reported as made and leaves the earlier backup; the file keeps every byte.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "core/Data.h"
#include "core/KLProg.h"
#include "tests/core/DataFixture.h"
#include "tests/support/BadReadDisk.h"

namespace {

class DataFileReadError : public test::DataFixture {};

}  // namespace

TEST_F(DataFileReadError, TheOpenAndTheBackupNameTheDisksReadErrorAndChangeNothing) {
  test::BadReadDisk disk;
  const QString lokal = dir.file("Schule.klwkd");
  create(lokal, "geheim");
  const qint64 schueler = addPupil("Muster", "Anna", "5a");
  ASSERT_TRUE(dmData->DBConnection.begin());
  for (int i = 0; i < 3000; ++i) addNote(schueler, QString("F%1").arg(i), "2", 2020, 1, {}, "ein Text zur Note");
  ASSERT_TRUE(dmData->DBConnection.commit());
  dmData->DBClose();
  ASSERT_TRUE(QFile::copy(lokal, disk.backingFile("Schule.klwkd")));
  const QByteArray vorher = test::bytesOf(lokal);
  // A place late in the file: one of the grades' pages, which the open itself does not need.
  const qint64 mitte = vorher.size() * 3 / 4 / 4096 * 4096;
  if (!disk.start("Schule.klwkd", mitte, 512)) GTEST_SKIP() << disk.why().toStdString();

  const int gezeigt = int(messages().size());
  klProg->AFileName = disk.file("Schule.klwkd");
  prompter.modal(test::filePassword("geheim")).button(ui::mrOk);
  dmData->DBOpen();
  ASSERT_TRUE(klProg->DBOpen);
  EXPECT_TRUE(klProg->ReadOnly);
  QStringList neu = messages().mid(gezeigt);
  ASSERT_EQ(neu.size(), 1) << neu.join("\n|\n").toStdString();
  EXPECT_TRUE(neu[0].contains("\"Schule.klwkd\" kann nicht vollständig gelesen werden")) << neu[0].toStdString();
  EXPECT_TRUE(neu[0].contains("Lesefehler")) << neu[0].toStdString();

  // The backup over an earlier one.
  const QString sicherung = dir.file("sicherung.klwkd");
  {
    QFile f(sicherung);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("frühere Sicherung") > 0);
  }
  const QByteArray frueher = test::bytesOf(sicherung);
  prompter.file(sicherung).button(ui::mrOk);
  EXPECT_FALSE(dmData->DBBackup());
  neu = messages().mid(gezeigt + 1);
  ASSERT_EQ(neu.size(), 1) << neu.join("\n|\n").toStdString();
  EXPECT_TRUE(neu[0].startsWith("Fehler: Sicherungsdatei konnte nicht angelegt werden.")) << neu[0].toStdString();
  EXPECT_TRUE(neu[0].contains("Lesefehler")) << neu[0].toStdString();
  EXPECT_FALSE(neu[0].contains("beschädigt;")) << neu[0].toStdString();
  EXPECT_EQ(test::bytesOf(sicherung), frueher);
  EXPECT_TRUE(klProg->DBOpen);
  dmData->DBClose();
  EXPECT_EQ(test::bytesOf(disk.backingFile("Schule.klwkd")), vorher);
}
