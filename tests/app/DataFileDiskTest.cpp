// The data file on a disk that runs full or is write-protected, and taken away by another program
// while it is open: each is told once, in German, naming the file or its folder, never as a bare code
// or in SQLite's English; the file stays whole with its key, and is either fully open or closed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <cstdio>
#include <functional>

#include "app/fOptions.h"
#include "core/KLDB.h"
#include "exchange/KLSchuelerExport.h"
#include "exchange/KLSchuelerImportStaging.h"
#include "exchange/KLSchuelerImportUebernahme.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "school/fDatenErziehungsberechtigte.h"
#include "windows/school/fDatenblatt.h"
#include "tests/core/DataFixture.h"
#include "tests/support/SmallDisk.h"

namespace {

using test::child;

class DataFileDisk : public test::DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    if (!disk.ok()) GTEST_SKIP() << "no tmpfs can be mounted here";
    file = disk.file(QStringLiteral("Schule.klwkd"));
    create(file, "geheim");
    if (HasFatalFailure()) return;
    addPupil("Muster", "Anna", "4a");
    addPupil("Beispiel", "Ben", "4b");
  }
  void TearDown() override {
    DataFixture::TearDown();
    disk.setReadOnly(false);
  }

  // The warnings and messages shown since AFrom.
  QStringList shownSince(size_t AFrom) const {
    QStringList texts;
    for (size_t i = AFrom; i < prompter.shown().size(); ++i)
      if (prompter.shown()[i].kind == "message") texts << prompter.shown()[i].content;
    return texts;
  }
  // A disk is made read-only while nothing on it is open for writing: the file opens from it again.
  void openWriteProtected() {
    dmData->DBClose();
    ASSERT_TRUE(disk.setReadOnly(true));
    // The open says that the disk takes no change.
    prompter.modal(test::filePassword("geheim")).button(ui::mrOk);
    dmData->DBOpen();
    ASSERT_TRUE(klProg->DBOpen);
  }
  QString folderText() const { return QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(disk.path())); }

  int pupilsIn(const QString& AFile, const QString& AKey) {
    db::Connection c;
    if (!c.open(AFile, AKey)) return -1;
    return test::scalar(c, "SELECT count(*) FROM Schueler").toInt();
  }

  test::SmallDisk disk{8 * 1024 * 1024};
  QString file;
};

bool noCodeNoEnglish(const QString& AText) {
  return !AText.contains(QLatin1String("Datenbankfehler")) && !AText.contains(QLatin1String("database")) &&
         !AText.contains(QLatin1String("disk"));
}

}  // namespace

// A key change that cannot write its new file leaves the file with its old key and says why once.
TEST_F(DataFileDisk, AKeyChangeOnAFullOrProtectedDiskSaysWhyOnceAndKeepsTheOldKey) {
  const struct {
    const char* name;
    std::function<void()> happen;
    const char* says;
  } cases[] = {
      {"full", [&] { ASSERT_TRUE(disk.fill()); }, "ist kein Platz mehr frei"},
      {"write-protected", [&] { openWriteProtected(); },
       "schreibgeschützt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.happen();
    if (HasFatalFailure()) return;
    const QByteArray before = test::bytesOf(file);
    const size_t from = prompter.shown().size();
    prompter.button(ui::mrOk);
    EXPECT_FALSE(ChangeSQLiteFilePassword(dmData->DBConnection, "neu"));
    const QStringList shown = shownSince(from);
    ASSERT_EQ(shown.size(), 1) << shown.join("\n|\n").toStdString();
    EXPECT_TRUE(shown[0].contains(QString::fromUtf8(c.says))) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(folderText())) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains("das bisherige Dateikennwort gilt weiter")) << shown[0].toStdString();
    EXPECT_TRUE(noCodeNoEnglish(shown[0])) << shown[0].toStdString();
    // Closing does not say it again.
    dmData->DBClose();
    EXPECT_EQ(shownSince(from).size(), 1);
    EXPECT_EQ(test::bytesOf(file), before);
    EXPECT_EQ(pupilsIn(file, "geheim"), 2);
    EXPECT_TRUE(QDir(disk.path()).entryList({".Schule*"}, QDir::Files | QDir::Hidden).isEmpty());
    disk.empty();
    // Opened again for the next case.
    ASSERT_TRUE(disk.setReadOnly(false));
    prompter.modal(test::filePassword("geheim"));
    dmData->DBOpen();
    ASSERT_TRUE(klProg->DBOpen);
  }
}

// Another program deletes, renames or cuts the open file: the next write says so once, naming the file,
// and nothing more is said until the main window closes it.
TEST_F(DataFileDisk, AFileTakenAwayWhileOpenIsToldOnce) {
  QByteArray altBytes;
  const struct {
    const char* name;
    std::function<void()> happen;
    const char* says;
  } cases[] = {
      {"deleted", [&] { ASSERT_TRUE(QFile::remove(file)); }, "ist nicht mehr da, sie wurde außerhalb des Programms verschoben oder gelöscht"},
      {"renamed", [&] { ASSERT_TRUE(QFile::rename(file, file + ".weg")); }, "ist nicht mehr da, sie wurde außerhalb des Programms verschoben oder gelöscht"},
      {"cut to nothing", [&] { ASSERT_EQ(::truncate(QFile::encodeName(file).constData(), 0), 0); }, "gekürzt oder geleert"},
      // A restore by another program: the old file lives on under another name and gets nothing either.
      {"replaced",
       [&] {
         ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(file + ".alt").constData()), 0);
         altBytes = test::bytesOf(file);
         ASSERT_TRUE(QFile::copy(file, file + ".neu"));
         ASSERT_EQ(std::rename(QFile::encodeName(file + ".neu").constData(), QFile::encodeName(file).constData()), 0);
       },
       "wurde außerhalb dieses Programms durch eine andere Datei ersetzt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(file + ".weg");
    const QString copy = disk.file("kopie.klwkd");
    QFile::remove(copy);
    ASSERT_TRUE(QFile::copy(file, copy));
    c.happen();
    if (HasFatalFailure()) return;
    const size_t from = prompter.shown().size();
    prompter.button(ui::mrOk);
    for (int i = 0; i < 3; ++i) klOptions->WriteDBString("PROGRAMM", "Versuch", QString::number(i));
    EXPECT_TRUE(dmData->DateiVerloren());
    dmData->DBClose();
    const QStringList shown = shownSince(from);
    ASSERT_EQ(shown.size(), 1) << shown.join("\n|\n").toStdString();
    EXPECT_TRUE(shown[0].startsWith("Die Datendatei \"Schule.klwkd\"")) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(QString::fromUtf8(c.says))) << shown[0].toStdString();
    EXPECT_TRUE(noCodeNoEnglish(shown[0])) << shown[0].toStdString();
    EXPECT_FALSE(klProg->DBOpen);
    if (QFileInfo::exists(file + ".alt")) {
      EXPECT_EQ(test::bytesOf(file + ".alt"), altBytes);
      EXPECT_FALSE(shown[0].contains("Sicherungskopie")) << shown[0].toStdString();
      QFile::remove(file + ".alt");
    }
    // The next case works on the file as it was.
    QFile::remove(file);
    ASSERT_TRUE(QFile::rename(copy, file));
    prompter.modal(test::filePassword("geheim"));
    dmData->DBOpen();
    ASSERT_TRUE(klProg->DBOpen);
  }
}

// The open file emptied or cut by whole pages from outside: a backup and a password change check it
// before they write, refuse it with one sentence, and an earlier backup stays byte for byte.
TEST_F(DataFileDisk, ABackupAndAKeyChangeOfAFileCutWhileOpenRefuseAndKeepTheEarlierBackup) {
  const QString sicherung = dir.file("Sicherung/Schule-Sicherung.klwkd");
  QDir().mkpath(QFileInfo(sicherung).absolutePath());
  const struct {
    const char* name;
    qint64 (*laenge)(qint64 size, qint64 page);
  } cases[] = {
      {"emptied", [](qint64, qint64) { return qint64(0); }},
      {"cut to half", [](qint64 size, qint64 page) { return size / 2 / page * page; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prompter.file(sicherung).button(ui::mrOk);
    ASSERT_TRUE(dmData->DBBackup());
    ASSERT_TRUE(klProg->DBOpen);
    const QByteArray gut = test::bytesOf(sicherung);
    ASSERT_EQ(pupilsIn(sicherung, "geheim"), 2);
    const qint64 page = scalar("PRAGMA page_size").toLongLong();
    const QString copy = disk.file("kopie.klwkd");
    QFile::remove(copy);
    ASSERT_TRUE(QFile::copy(file, copy));
    const qint64 laenge = c.laenge(QFileInfo(file).size(), page);
    ASSERT_EQ(::truncate(QFile::encodeName(file).constData(), laenge), 0);

    const size_t from = prompter.shown().size();
    prompter.button(ui::mrOk);
    EXPECT_FALSE(ChangeSQLiteFilePassword(dmData->DBConnection, "neu"));
    prompter.file(sicherung).button(ui::mrOk);
    EXPECT_FALSE(dmData->DBBackup());
    dmData->DBClose();
    const QStringList shown = shownSince(from);
    ASSERT_EQ(shown.size(), 2) << shown.join("\n|\n").toStdString();
    EXPECT_EQ(shown[0], "Die Datendatei \"Schule.klwkd\" ist leer, gekürzt oder beschädigt; ihr Kennwort wurde nicht "
                        "geändert.");
    EXPECT_EQ(shown[1], "Die Datendatei \"Schule.klwkd\" ist leer, gekürzt oder beschädigt; es wurde keine "
                        "Sicherungskopie angelegt, frühere Sicherungskopien bleiben unverändert.");
    EXPECT_EQ(test::bytesOf(sicherung), gut);
    EXPECT_EQ(QFileInfo(file).size(), laenge);
    EXPECT_TRUE(QDir(disk.path()).entryList({".Schule*"}, QDir::Files | QDir::Hidden).isEmpty());
    // The next case works on the file as it was.
    QFile::remove(file);
    ASSERT_TRUE(QFile::rename(copy, file));
    prompter.modal(test::filePassword("geheim"));
    dmData->DBOpen();
    ASSERT_TRUE(klProg->DBOpen);
  }
}

// A file cut by whole pages while open reads as damaged at every step: said once, naming the file as
// damaged or cut, with what to do, and never blaming the password it opened with.
TEST_F(DataFileDisk, AFileCutWhileOpenIsToldOnceAsDamagedNotAsAWrongPassword) {
  const qint64 page = scalar("PRAGMA page_size").toLongLong();
  ASSERT_EQ(::truncate(QFile::encodeName(file).constData(), QFileInfo(file).size() / 2 / page * page), 0);
  const size_t from = prompter.shown().size();
  prompter.button(ui::mrOk);
  for (int i = 0; i < 3; ++i) klOptions->WriteDBString("PROGRAMM", "Versuch", QString::number(i));
  dmData->tbSchueler.refresh();
  dmData->DSMark();
  EXPECT_TRUE(dmData->DateiVerloren());
  dmData->DBClose();
  const QStringList shown = shownSince(from);
  ASSERT_EQ(shown.size(), 1) << shown.join("\n|\n").toStdString();
  EXPECT_EQ(shown[0], "Die Datendatei \"Schule.klwkd\" ist beschädigt oder wurde außerhalb des Programms gekürzt; in "
                      "sie wird nichts mehr geschrieben. Bitte stellen Sie sie aus einer Sicherungskopie wieder her.");
  EXPECT_FALSE(klProg->DBOpen);
}

// An older file whose text-module tables are added at its first open, on a full or write-protected
// disk: the open ends, the file is closed again and unchanged, and one message says what the disk lacks.
TEST_F(DataFileDisk, AFileThatNeedsTablesOpensFullyOrNotAtAll) {
  ASSERT_TRUE(dmData->DBConnection.exec(
      "DROP TABLE Textbausteine; DROP TABLE Textbausteinsammlungen; DROP TABLE Textbausteingruppen"));
  dmData->DBClose();
  const QByteArray before = test::bytesOf(file);
  const struct {
    const char* name;
    std::function<bool()> happen;
    QString says;
  } cases[] = {
      {"full", [&] { return disk.fill(); }, "Auf dem Datenträger von " + folderText() + " ist kein Platz mehr frei"},
      {"write-protected", [&] { return disk.setReadOnly(true); }, "Der Datenträger von " + folderText() + " ist schreibgeschützt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.happen());
    const size_t from = prompter.shown().size();
    // A full disk takes no mark either: the user chooses to work in the file all the same.
    if (QString(c.name) == "full") prompter.button(ui::mrCustom1 + 1);
    prompter.modal(test::filePassword("geheim")).button(ui::mrOk);
    dmData->DBOpen();
    EXPECT_FALSE(klProg->DBOpen);
    EXPECT_FALSE(dmData->DBConnection.isOpen());
    const QStringList shown = shownSince(from);
    ASSERT_EQ(shown.size(), 1) << shown.join("\n|\n").toStdString();
    EXPECT_TRUE(shown[0].startsWith("Die Datei \"Schule.klwkd\" kann nicht geöffnet werden.")) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(c.says)) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains("Die Datei wurde wieder geschlossen.")) << shown[0].toStdString();
    EXPECT_TRUE(noCodeNoEnglish(shown[0])) << shown[0].toStdString();
    EXPECT_EQ(test::bytesOf(file), before);
    ASSERT_TRUE(disk.setReadOnly(false));
    disk.empty();
  }
  // With room again it opens fully, with its tables.
  prompter.modal(test::filePassword("geheim"));
  dmData->DBOpen();
  ASSERT_TRUE(klProg->DBOpen);
  EXPECT_EQ(scalar("SELECT count(*) FROM sqlite_master WHERE name = 'Textbausteine'").toInt(), 1);
}

// A pupil export onto the data file's disk when it is full (with a little room left, too) or
// write-protected: the export names the disk, and closing the file does not tell the same cause again.
TEST_F(DataFileDisk, AnExportOnAFullOrProtectedDiskIsTheOneMessageOfThatCause) {
  const struct {
    const char* name;
    std::function<void()> happen;
    QString says;
  } cases[] = {
      {"full", [&] { ASSERT_TRUE(disk.fill()); }, "Auf dem Datenträger von " + folderText() + " ist kein Platz mehr frei"},
      {"nearly full", [&] { ASSERT_TRUE(disk.fill(12 * 1024)); },
       "Auf dem Datenträger von " + folderText() + " ist kein Platz mehr frei"},
      {"write-protected", [&] { openWriteProtected(); },
       "Der Datenträger von " + folderText() + " ist schreibgeschützt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.happen();
    if (HasFatalFailure()) return;
    const size_t from = prompter.shown().size();
    // A short CSV still fits where only a few pages are left.
    const bool wenig = QString(c.name) == "nearly full";
    for (bool (TKLSchuelerExport::*write)() : {&TKLSchuelerExport::ExportSQLite, &TKLSchuelerExport::ExportCSV}) {
      if (wenig && write == &TKLSchuelerExport::ExportCSV) continue;
      TKLSchuelerExport e(QStringLiteral("SELECT * FROM Schueler"));
      e.FFileName = disk.file("Schueler.dat");
      EXPECT_FALSE((e.*write)());
      EXPECT_EQ(e.Fehler.count(c.says), 1) << e.Fehler.toStdString();
      EXPECT_TRUE(noCodeNoEnglish(e.Fehler)) << e.Fehler.toStdString();
      EXPECT_FALSE(e.Fehler.contains("Tabelle")) << e.Fehler.toStdString();
    }
    dmData->DBClose();
    EXPECT_TRUE(shownSince(from).isEmpty()) << shownSince(from).join("\n|\n").toStdString();
    EXPECT_EQ(pupilsIn(file, "geheim"), 2);
    ASSERT_TRUE(disk.setReadOnly(false));
    disk.empty();
    prompter.modal(test::filePassword("geheim"));
    dmData->DBOpen();
    ASSERT_TRUE(klProg->DBOpen);
  }
}

// A restore onto a disk with too little room for the backup names the data file and the full disk, not
// the copy it could not finish; the data file stays open as it was and nothing is left beside it.
TEST_F(DataFileDisk, ARestoreOntoAFullDiskNamesTheDataFileAndTheDisk) {
  const QString backup = dir.file("Sicherung.klwkd");
  ASSERT_TRUE(QFile::copy(file, backup));
  {
    // Room for a few pages of it only.
    QFile f(backup);
    ASSERT_TRUE(f.open(QIODevice::Append));
    ASSERT_TRUE(f.write(QByteArray(2 * 1024 * 1024, '\0')) > 0);
  }
  ASSERT_TRUE(disk.fill(64 * 1024));
  const QByteArray before = test::bytesOf(file);
  const QStringList entries = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
  const size_t from = prompter.shown().size();
  prompter.button(ui::mrOk);
  EXPECT_FALSE(DatenWiederherstellen(backup, false));
  const QStringList shown = shownSince(from);
  ASSERT_EQ(shown.size(), 1) << shown.join("\n|\n").toStdString();
  EXPECT_TRUE(shown[0].contains("neben die Datendatei \"Schule.klwkd\"")) << shown[0].toStdString();
  EXPECT_TRUE(shown[0].contains("Auf dem Datenträger von " + folderText() + " ist kein Platz mehr frei")) << shown[0].toStdString();
  EXPECT_FALSE(shown[0].contains("wiederherstellen")) << shown[0].toStdString();
  EXPECT_TRUE(klProg->DBOpen);
  EXPECT_EQ(test::bytesOf(file), before);
  EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), entries);
}

// Pupils taken over from an import into a data file whose disk is full: nothing is taken (also no row
// after the failed one, written on its own), the result says the full disk once instead of a reason
// per row or SQLite's English, nothing else pops up per row, and with room again the same rows go in.
TEST_F(DataFileDisk, APupilTakeOverOntoAFullDiskTakesNothingAndSaysSoOnce) {
  TSchuelerImportStaging staging;
  ASSERT_TRUE(staging.Create());
  for (int i = 1; i <= 30; ++i) {
    TSchuelerImportZeile z;
    z.setValue("Name", QString("Kind%1").arg(i));
    z.setValue("Vorname", QString(60, QChar('x')));  // as long as the column holds
    z.setValue("Geburtsdatum", QDate(2014, 1, 1 + i % 28));
    z.setValue("Bemerkung", QString(3200, QChar('y')));
    ASSERT_TRUE(staging.AddRow(z));
  }
  QList<qint64> ids;
  {
    db::Query q(&staging.Connection(), "SELECT ID FROM KLW_Import_Schuelerdaten ORDER BY ID");
    ASSERT_TRUE(q.open());
    for (; !q.eof(); q.next()) ids << q.asInteger("ID");
  }
  const QString full = "Auf dem Datenträger von " + folderText() + " ist kein Platz mehr frei";
  ASSERT_TRUE(disk.fill());
  const size_t from = prompter.shown().size();
  const TSchuelerImportErgebnis e = SchuelerImportUebernehmen(staging, ids);
  EXPECT_EQ(e.Uebernommen(), 0);
  EXPECT_EQ(e.Abgelehnt.size(), 30);
  const QString text = SchuelerImportErgebnisText(e);
  EXPECT_EQ(text.count(full), 1) << text.toStdString();
  EXPECT_TRUE(noCodeNoEnglish(text)) << text.toStdString();
  EXPECT_FALSE(text.contains("transaction")) << text.toStdString();
  EXPECT_TRUE(shownSince(from).isEmpty()) << shownSince(from).join("\n|\n").toStdString();
  EXPECT_FALSE(dmData->DBConnection.inTransaction());
  EXPECT_EQ(test::scalar(dmData->DBConnection, "SELECT count(*) FROM Schueler").toInt(), 2);
  EXPECT_EQ(test::scalar(staging.Connection(), "SELECT count(*) FROM KLW_Import_Schuelerdaten WHERE MImport = 1").toInt(), 0);

  disk.empty();
  EXPECT_EQ(SchuelerImportUebernehmen(staging, ids).Eingefuegt, 30);
  staging.Remove();
  EXPECT_EQ(pupilsIn(file, "geheim"), 32);
}

// The data sheet saved onto a full disk: the typing stays in the sheet and the window open, one message
// names the disk and says so; with room again the same button saves it, and the file stays whole.
TEST_F(DataFileDisk, TheDataSheetOnAFullDiskKeepsTheTypingUntilItCanBeSaved) {
  dmData->tbSchueler.refresh();
  ASSERT_TRUE(dmData->tbSchueler.locate("Name", "Muster"));
  const size_t from = prompter.shown().size();
  QStringList zustand;
  prompter.modal([&](QDialog& d) {
    child<QLineEdit>(d, "edOrt")->setText("Celle");
    EXPECT_TRUE(disk.fill());
    prompter.button(ui::mrOk);
    child<QPushButton>(d, "btSchliessen")->click();
    zustand << QString::number(d.result()) << child<QLineEdit>(d, "edOrt")->text();
    prompter.button(ui::mrYes);  // "Änderungen speichern?"
    prompter.button(ui::mrOk);
    d.reject();  // Esc or the close box
    zustand << QString::number(d.result()) << child<QLineEdit>(d, "edOrt")->text();
    disk.empty();
    child<QPushButton>(d, "btSchliessen")->click();
    return d.result();
  });
  TfrmDatenblatt frm;
  EXPECT_TRUE(frm.execute());
  EXPECT_EQ(zustand, (QStringList{"0", "Celle", "0", "Celle"}));
  const QStringList shown = shownSince(from);
  ASSERT_EQ(shown.size(), 2) << shown.join("\n|\n").toStdString();
  for (const QString& text : shown) {
    EXPECT_EQ(text.count("Auf dem Datenträger von " + folderText() + " ist kein Platz mehr frei"), 1) << text.toStdString();
    EXPECT_TRUE(text.contains("Die Eingaben bleiben erhalten")) << text.toStdString();
    EXPECT_TRUE(noCodeNoEnglish(text)) << text.toStdString();
  }
  dmData->DBClose();
  db::Connection c;
  ASSERT_TRUE(c.open(file, "geheim"));
  EXPECT_EQ(test::scalar(c, "PRAGMA integrity_check").toString(), "ok");
  EXPECT_EQ(test::scalar(c, "SELECT Ort FROM Schueler WHERE Name = 'Muster'").toString(), "Celle");
}

// School data stored onto a full disk: one question names the disk and offers to try again or to
// discard, and no sentence about an unreadable file follows; with room again the same step stores it.
TEST_F(DataFileDisk, SchoolDataOnAFullDiskIsToldOnceAndStoredWithRoomAgain) {
  const int ortZeile = 6;
  for (const bool voll : {true, false}) {
    SCOPED_TRACE(voll ? "full" : "room again");
    const size_t from = prompter.shown().size();
    prompter.modal([&](QDialog& d) {
      child<QTableWidget>(d, "sgSchuldaten")->item(ortZeile, 1)->setText("Anderswo");
      if (voll) {
        EXPECT_TRUE(disk.fill());
        prompter.button(ui::mrCustom1);  // "Verwerfen"
      }
      child<QPushButton>(d, "btnSchliessen")->click();
      if (d.result() != QDialog::Accepted) d.reject();
      return d.result();
    });
    TfrmOptions frm;
    EXPECT_EQ(frm.execute({}), !voll);
    QStringList shown;  // messages and questions
    for (size_t i = from; i < prompter.shown().size(); ++i)
      if (prompter.shown()[i].kind != "modal") shown << prompter.shown()[i].instruction + prompter.shown()[i].content;
    if (voll) {
      ASSERT_EQ(shown.size(), 1) << shown.join("\n|\n").toStdString();
      EXPECT_TRUE(shown[0].startsWith("Die Einstellungen konnten nicht gespeichert werden: Auf dem Datenträger von " +
                                      folderText() + " ist kein Platz mehr frei"))
          << shown[0].toStdString();
      disk.empty();
    } else {
      EXPECT_TRUE(shown.isEmpty()) << shown.join("\n|\n").toStdString();
    }
  }
  dmData->DBClose();
  db::Connection c;
  ASSERT_TRUE(c.open(file, "geheim"));
  EXPECT_EQ(test::scalar(c, "PRAGMA integrity_check").toString(), "ok");
  EXPECT_EQ(test::scalar(c, "SELECT VS FROM Einstellungen WHERE Kategorie = 'Schule' AND Name = 'Ort'").toString(),
            "Anderswo");
}

// The guardians' copy of the pupil's address, pressed while the sheet holds typing the full disk does
// not take: the typing stays pending for the sheet, and is saved with room again.
TEST_F(DataFileDisk, TheGuardiansCopyOnAFullDiskKeepsTheSheetsTyping) {
  db::Dataset& ds = dmData->tbSchueler;
  ds.refresh();
  ASSERT_TRUE(ds.locate("Name", "Muster"));
  ASSERT_TRUE(ds.edit());
  ds.setValue("Ort", "Celle");
  ASSERT_TRUE(disk.fill());
  prompter.button(ui::mrOk);
  TfrmDatenErziehungsberechtigte frm;
  frm.btUebernehmenClick();
  EXPECT_EQ(ds.state(), db::Dataset::State::Edit);
  EXPECT_EQ(ds.asString("Ort"), "Celle");
  disk.empty();
  EXPECT_TRUE(ds.post());
  EXPECT_EQ(test::scalar(dmData->DBConnection, "SELECT Ort FROM Schueler WHERE Name = 'Muster'").toString(), "Celle");
}

// A new file password the full disk does not take: the file stays open with its old password, as the
// message says, instead of being closed without a word.
TEST_F(DataFileDisk, AFailedPasswordChangeOnAFullDiskLeavesTheFileOpen) {
  prompter.modal([&](QDialog& d) {
    prompter.modal([](QDialog& k) {
      child<QLineEdit>(k, "edPassword")->setText("neu");
      child<QLineEdit>(k, "edPasswordWDH")->setText("neu");
      child<QPushButton>(k, "btnSpeichern")->click();
      return k.result();
    });
    EXPECT_TRUE(disk.fill());
    prompter.button(ui::mrOk);
    child<QPushButton>(d, "btPWDBChange")->click();
    EXPECT_TRUE(prompter.last().content.startsWith("Fehler beim Ändern des Dateikennworts")) << prompter.last().content.toStdString();
    EXPECT_TRUE(prompter.last().content.contains("bisherige Dateikennwort gilt weiter")) << prompter.last().content.toStdString();
    d.reject();
    return d.result();
  });
  TfrmOptions frm;
  frm.execute({});
  EXPECT_TRUE(klProg->DBOpen);
  EXPECT_TRUE(dmData->DBConnection.isOpen());
  EXPECT_EQ(klProg->Password, "geheim");
  disk.empty();
}

// A disk mounted for reading only (a stick so mounted): the file opens with the read-only sign and
// says why at once, instead of taking typing that only its save would refuse.
TEST_F(DataFileDisk, AFileOnADiskMountedReadOnlyOpensReadOnlyAndSaysWhy) {
  dmData->DBClose();
  ASSERT_TRUE(disk.setReadOnly(true));
  const size_t from = prompter.shown().size();
  prompter.modal(test::filePassword("geheim")).button(ui::mrOk);
  dmData->DBOpen();
  ASSERT_TRUE(klProg->DBOpen);
  EXPECT_TRUE(klProg->ReadOnly);
  const QString says = "Der Datenträger von " + folderText() + " ist schreibgeschützt";
  EXPECT_TRUE(klProg->ReadOnlyGrund.contains(says)) << klProg->ReadOnlyGrund.toStdString();
  const QStringList shown = shownSince(from);
  ASSERT_EQ(shown.size(), 1) << shown.join("\n|\n").toStdString();
  EXPECT_TRUE(shown[0].contains(says)) << shown[0].toStdString();
  EXPECT_TRUE(shown[0].contains("schreibgeschützt geöffnet")) << shown[0].toStdString();
  // A change is refused with that reason before anything is typed into the file.
  prompter.button(ui::mrOk);
  EXPECT_TRUE(klProg->CheckReadOnly(true));
  EXPECT_TRUE(prompter.last().content.contains(says.toHtmlEscaped())) << prompter.last().content.toStdString();
  dmData->DBClose();
  ASSERT_TRUE(disk.setReadOnly(false));
  EXPECT_EQ(pupilsIn(file, "geheim"), 2);
}
