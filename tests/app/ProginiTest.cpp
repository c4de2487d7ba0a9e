/*
 * Tests that program settings and the pupil filter are saved and loaded, both in the user's
 * settings store and, for the portable edition, in an ini file beside the program. Each test
 * starts with a fresh TdmData and a cleared AbgaengerAUS, since the save and load functions read
 * and write these shared globals. Most tests save, clear the in-memory value and load again to
 * show a round trip. The last test checks what ProgCloseQuery reports when the final write fails.
 */
#include "core/Progini.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/Data.h"
#include "core/KLProg.h"
#include "app/KLStart.h"
#include "tests/support/ProgramFixture.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/SmallDisk.h"

namespace {

class Progini : public test::ProgramFixture {
 protected:
  // dmData must exist before any test runs, because the filter functions read and write
  // dmData->ADBFilterStr. AbgaengerAUS is reset so that no test inherits another's value.
  void SetUp() override {
    ProgramFixture::SetUp();
    dmData = new TdmData;
    AbgaengerAUS = false;
  }
  // The pointer is set to null after the delete so that no later code sees a freed TdmData.
  void TearDown() override {
    delete dmData;
    dmData = nullptr;
    AbgaengerAUS = false;
    ProgramFixture::TearDown();
  }
  // Yields an empty string when the ini file cannot be opened, so the contains checks fail instead
  // of erroring.
  QString iniText() const {
    QFile f(klProg->ProgIniFile());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
};

}  // namespace

TEST_F(Progini, FirstStartCreatesTheDataAndBackupFolders) {
  // ReadOnly is set first so the last check shows that LoadProgSettings clears it.
  klProg->ReadOnly = true;
  LoadProgSettings();
  // With nothing stored, the data folder falls back to KLW-Programm under the documents folder,
  // with Datensicherung inside it, each ending in a slash.
  EXPECT_EQ(klProg->DataDir(), documents + "/KLW-Programm/");
  EXPECT_EQ(klProg->BackupDir(), documents + "/KLW-Programm/Datensicherung/");
  EXPECT_TRUE(QFileInfo(klProg->DataDir()).isDir());
  EXPECT_TRUE(QFileInfo(klProg->BackupDir()).isDir());
  EXPECT_EQ(klProg->AFileName, "");
  EXPECT_FALSE(AbgaengerAUS);
  EXPECT_FALSE(klProg->ReadOnly);
}

TEST_F(Progini, SettingsSurviveARestart) {
  // Spaces and umlauts in the name check that non-ASCII paths round-trip unchanged.
  const QString file = writeFile(dir.file("Daten/Klasse 5ä Müller.klwkd"));
  klProg->AFileName = file;
  AbgaengerAUS = true;
  EXPECT_TRUE(SaveProgSettings());
  {
    const auto s = userSettings();
    EXPECT_EQ(s->value("Programm/Datei").toString(), file);
    // The flag is stored as the string "1" or "0", not as a bool.
    EXPECT_EQ(s->value("Programm/AbgaengerAUS").toString(), "1");
    EXPECT_EQ(s->value("Datei/DO").toString(), "");
    EXPECT_EQ(s->value("Datei/Datenordner").toString(), "");
  }
  // The installed edition writes only to the user's settings and creates no ini file.
  EXPECT_FALSE(QFileInfo::exists(klProg->ProgIniFile()));

  klProg->AFileName.clear();
  AbgaengerAUS = false;
  LoadProgSettings();
  EXPECT_EQ(klProg->AFileName, file);
  EXPECT_TRUE(AbgaengerAUS);

  AbgaengerAUS = false;
  EXPECT_TRUE(SaveProgSettings());
  EXPECT_EQ(userSettings()->value("Programm/AbgaengerAUS").toString(), "0");
  AbgaengerAUS = true;
  LoadProgSettings();
  EXPECT_FALSE(AbgaengerAUS);
}

// On load, a stored last file is dropped when it no longer exists or is not a file.
TEST_F(Progini, ADeletedLastFileIsNotOffered) {
  const QString file = writeFile(dir.file("Daten/alt.klwkd"));
  klProg->AFileName = file;
  SaveProgSettings();
  QFile::remove(file);
  LoadProgSettings();
  EXPECT_EQ(klProg->AFileName, "");

  userSettings()->setValue("Programm/Datei", dir.path());  // a folder is no data file either
  LoadProgSettings();
  EXPECT_EQ(klProg->AFileName, "");
}

// A stored backup path gets a trailing slash on load, and its folder is created.
TEST_F(Progini, StoredBackupFolderIsUsedAndCreated) {
  const QString backup = dir.file("Sicherungen/KLW");
  userSettings()->setValue("Programm/Sicherungsordner", backup);
  LoadProgSettings();
  EXPECT_EQ(klProg->BackupDir(), backup + "/");
  EXPECT_TRUE(QFileInfo(backup).isDir());
}

TEST_F(Progini, DataFolderIsWrittenByItsKindCode) {
  LoadProgSettings();
  // Each pair maps a kind code to what is written under Datei/Datenordner: "" and "S" write
  // nothing, "P" and "E" write placeholders, and "X" writes the actual data folder.
  const std::pair<QString, QString> cases[] = {
      {"", ""}, {"S", ""}, {"P", "<Programm>"}, {"E", "<Eigene Dateien>"}, {"X", klProg->DataDir()},
  };
  for (const auto& [code, written] : cases) {
    klProg->DataDirCode = code;
    SaveProgSettings();
    const auto s = userSettings();
    EXPECT_EQ(s->value("Datei/DO").toString(), code);
    EXPECT_EQ(s->value("Datei/Datenordner").toString(), written) << code.toStdString();
  }
}

TEST_F(Progini, PortableEditionKeepsEverythingBesideTheProgram) {
  makePortable();
  // A backup folder stored in the user's settings must be ignored by the portable edition and
  // never created.
  userSettings()->setValue("Programm/Sicherungsordner", dir.file("nicht im portablen Programm"));
  LoadProgSettings();
  EXPECT_EQ(klProg->DataDir(), dir.file("Programm/Daten/"));
  EXPECT_EQ(klProg->BackupDir(), dir.file("Programm/Daten/Datensicherung/"));
  EXPECT_TRUE(QFileInfo(klProg->BackupDir()).isDir());
  EXPECT_FALSE(QFileInfo::exists(dir.file("nicht im portablen Programm")));
  EXPECT_FALSE(QFileInfo::exists(documents + "/KLW-Programm"));

  const QString file = writeFile(dir.file("Programm/Daten/Klasse 6.klwkd"));
  klProg->AFileName = file;
  AbgaengerAUS = true;
  dmData->ADBFilterStr = "Klasse 6";
  // In the portable edition both save functions return false, yet the ini file is still written,
  // as the following checks show.
  EXPECT_FALSE(SaveProgSettings());
  EXPECT_FALSE(SaveSchuelerFilter());
  const QString ini = iniText();
  EXPECT_TRUE(ini.contains("[Programm]")) << ini.toStdString();
  EXPECT_TRUE(ini.contains("AbgaengerAUS=1")) << ini.toStdString();
  EXPECT_TRUE(ini.contains("Filter=Klasse 6")) << ini.toStdString();
  EXPECT_FALSE(ini.contains("DO=")) << ini.toStdString();

  // Nothing reached the user's settings but what the test put there itself.
  EXPECT_EQ(userSettings()->allKeys(), QStringList({"Programm/Sicherungsordner"}));

  // Clearing the values before loading proves that they come back from the ini file.
  klProg->AFileName.clear();
  AbgaengerAUS = false;
  dmData->ADBFilterStr.clear();
  LoadProgSettings();
  LoadSchuelerFilter();
  EXPECT_EQ(klProg->AFileName, file);
  EXPECT_TRUE(AbgaengerAUS);
  EXPECT_EQ(dmData->ADBFilterStr, "Klasse 6");
}

TEST_F(Progini, SchuelerFilterSurvivesAClose) {
  dmData->ADBFilterStr = "m 7a";
  EXPECT_TRUE(SaveSchuelerFilter());
  EXPECT_EQ(userSettings()->value("Datei/Filter").toString(), "m 7a");
  dmData->ADBFilterStr.clear();
  // LoadSchuelerFilter also clears ReadOnly and sets the default data folder, as LoadProgSettings
  // does.
  klProg->ReadOnly = true;
  LoadSchuelerFilter();
  EXPECT_EQ(dmData->ADBFilterStr, "m 7a");
  EXPECT_FALSE(klProg->ReadOnly);
  EXPECT_EQ(klProg->DataDir(), documents + "/KLW-Programm/");

  // A close with the filter unchanged leaves the settings file as it is (no rewrite, no sync to disk).
  const QString settingsFile = userSettings()->fileName();
  QFile aging(settingsFile);
  ASSERT_TRUE(aging.open(QIODevice::ReadWrite));
  // Moving the modification time back 60 seconds makes any rewrite by the next save show up as a
  // changed time.
  const QDateTime aged = aging.fileTime(QFileDevice::FileModificationTime).addSecs(-60);
  ASSERT_TRUE(aging.setFileTime(aged, QFileDevice::FileModificationTime));
  aging.close();
  EXPECT_TRUE(SaveSchuelerFilter());
  EXPECT_EQ(QFileInfo(settingsFile).fileTime(QFileDevice::FileModificationTime), aged);

  dmData->ADBFilterStr.clear();  // a closed search is stored as none
  SaveSchuelerFilter();
  // "alt" is preset so the load has to overwrite it with the stored empty filter.
  dmData->ADBFilterStr = "alt";
  LoadSchuelerFilter();
  EXPECT_EQ(dmData->ADBFilterStr, "");
}

TEST_F(Progini, AFailedWriteAtShutDownIsShownAndTheProgramStillCloses) {
  const QString settingsFile = userSettings()->fileName();
  QFile::remove(settingsFile);
  ASSERT_TRUE(QDir().mkpath(settingsFile));  // a folder where the settings file belongs: no write can succeed
  test::ScriptedPrompter p;
  // The scripted prompter answers the single warning with OK.
  p.button(ui::mrOk);
  QWidget window;
  // A return of true means the program may still close although the settings could not be written.
  EXPECT_TRUE(ProgCloseQuery(&window));
  ASSERT_EQ(p.count("message"), 1);
  EXPECT_TRUE(p.last().content.startsWith("Die Programmeinstellungen"));
  EXPECT_TRUE(p.last().content.contains(QDir::toNativeSeparators(settingsFile))) << p.last().content.toStdString();
  EXPECT_EQ(p.last().icon, ui::Icon::Warning);
  QDir(settingsFile).removeRecursively();

  // The settings' folder on a full disk: the message names the file and the full disk, and the settings
  // written before stay as they were.
  test::SmallDisk disk(1024 * 1024);
  // The full-disk part runs only where SmallDisk could set up its small volume; otherwise it is
  // skipped without failing.
  if (disk.ok()) {
    const QString folder = QFileInfo(settingsFile).absolutePath();
    klProg->AFileName = writeFile(dir.file("vorher.klwkd"));
    ASSERT_TRUE(SaveProgSettings());
    // The saved settings are copied onto the small disk, and the settings folder is replaced by a
    // link to it, so the settings path now lies on the disk that will be full.
    ASSERT_TRUE(QFile::copy(settingsFile, disk.file(QFileInfo(settingsFile).fileName())));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QFile::link(disk.path(), folder));
    ASSERT_TRUE(disk.fill());
    klProg->AFileName = writeFile(dir.file("nachher.klwkd"));
    test::ScriptedPrompter voll;
    voll.button(ui::mrOk);
    EXPECT_TRUE(ProgCloseQuery(&window));
    ASSERT_EQ(voll.count("message"), 1);
    const QString text = voll.last().content;
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators(settingsFile))) << text.toStdString();
    EXPECT_TRUE(text.contains("ist kein Platz mehr frei")) << text.toStdString();
    QFile gespeichert(settingsFile);
    ASSERT_TRUE(gespeichert.open(QIODevice::ReadOnly));
    const QByteArray inhalt = gespeichert.readAll();
    // The failed write must leave the earlier contents intact rather than truncate them.
    EXPECT_TRUE(inhalt.contains("vorher.klwkd") && !inhalt.contains("nachher.klwkd")) << inhalt.toStdString();
    // Emptying the disk and removing the link put the settings folder back for the steps after
    // this.
    disk.empty();
    QFile::remove(folder);
  }

  // The portable edition's writes are not reported, as before.
  makePortable();
  // PPortableVersion is set in addition to makePortable, so ProgCloseQuery sees the portable
  // edition.
  klProg->PPortableVersion = true;
  test::ScriptedPrompter quiet;
  EXPECT_TRUE(ProgCloseQuery(&window));
  // No button is scripted for this prompter, so a count of zero shows that no message was raised.
  EXPECT_EQ(quiet.count("message"), 0);
}
