// The document store on a real data file: storing files and texts with the properties dialog, the
// work record, look-ups, export, opening on the desktop, deletes and the store's own table script.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <unistd.h>

#include "core/Data.h"
#include "core/KLEinstellungen.h"
#include "tests/core/DataFixture.h"
#include "tests/school/DokumenteFixture.h"
#include "tests/support/FakeOpener.h"

namespace {

using test::DokumenteFixture;

// No additions: every test runs on the data file and store that DokumenteFixture sets up.
class Dokumente : public DokumenteFixture {};

// Today in the ISO form that DatumE and DatumB hold.
QString today() { return QDate::currentDate().toString("yyyy-MM-dd"); }

TEST_F(Dokumente, SameNameAndTypeOfOnePupilReplacesOtherPupilsAndTypesAddRows) {
  QString heading;
  // The handler records the dialog's heading and saves with the name the dialog proposes.
  prompter.modal(properties(&heading));
  // With no type and no content given, type and name come from the file: "Bericht.PDF" gives type
  // PDF and name Bericht.
  const int first = klDokumente->SaveDocDLG(-1, 1, "", "", file("Bericht.PDF", "%PDF eins"), "");
  EXPECT_EQ(heading, "Neues Dokument einfügen");
  ASSERT_GE(first, 0);
  EXPECT_TRUE(klDokumente->MChanged);
  EXPECT_EQ(text(QString("SELECT Typ || '|' || Bezeichnung || '|' || PID FROM Dokumente WHERE ID = %1").arg(first)),
            "PDF|Bericht|1");
  // A GUID is 38 characters: braces around upper-case hex groups of 8-4-4-4-12.
  EXPECT_EQ(text(QString("SELECT GUID FROM Dokumente WHERE ID = %1").arg(first)).size(), 38);
  EXPECT_TRUE(text(QString("SELECT GUID FROM Dokumente WHERE ID = %1").arg(first))
                  .contains(QRegularExpression("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$")));

  // The same name in another case of the extension: the first row is offered and replaced.
  prompter.modal(properties(&heading));
  // Same pupil and name, with the extension differing only in case: the existing row is offered as
  // "Dokument ändern", its blob is replaced and its ID comes back.
  EXPECT_EQ(klDokumente->SaveDocDLG(-1, 1, "", "", file("Bericht.pdf", "%PDF zwei"), ""), first);
  EXPECT_EQ(heading, "Dokument ändern");
  EXPECT_EQ(blob(first), "%PDF zwei");

  // Another pupil, another type: rows of their own.
  prompter.modal(properties(&heading));
  // Pupil 2 has no row of that name, so a new one is made.
  const int other = klDokumente->SaveDocDLG(-1, 2, "", "", file("Bericht.pdf", "%PDF Ben"), "");
  EXPECT_EQ(heading, "Neues Dokument einfügen");
  prompter.modal(properties(&heading));
  // Type DOCX differs from PDF, so the same name still gives a new row.
  const int docx = klDokumente->SaveDocDLG(-1, 1, "", "", file("Bericht.docx", "PK docx"), "");
  EXPECT_EQ(heading, "Neues Dokument einfügen");
  EXPECT_NE(other, first);
  EXPECT_NE(docx, first);
  // Three rows, because the second save replaced the first instead of adding one.
  EXPECT_EQ(count("SELECT COUNT(*) FROM Dokumente"), 3);
  EXPECT_EQ(text(QString("SELECT Typ FROM Dokumente WHERE ID = %1").arg(docx)), "DOCX");
}

TEST_F(Dokumente, ARenamedSecondScanIsANewDocumentAndTheKeptNameReplaces) {
  prompter.modal(properties(nullptr));
  // The proposed name "Scan" overrides the file's name scan1.
  const int scan = klDokumente->SaveDocDLG(-1, 1, "", "", file("scan1.pdf", "erster Scan"), "Scan");
  // The second scan is offered as a change of the first; the user names it differently.
  QString heading;
  prompter.modal(properties(&heading, "Attest"));
  // The dialog offers the Scan row, but the name typed is "Attest", so a new row is made and Scan
  // keeps its content.
  const int attest = klDokumente->SaveDocDLG(-1, 1, "", "", file("scan2.pdf", "zweiter Scan"), "Scan");
  EXPECT_EQ(heading, "Dokument ändern");
  EXPECT_NE(attest, scan);
  EXPECT_EQ(blob(scan), "erster Scan");
  EXPECT_EQ(text(QString("SELECT Bezeichnung FROM Dokumente WHERE ID = %1").arg(scan)), "Scan");
  EXPECT_EQ(blob(attest), "zweiter Scan");

  // Renaming to the name of another document of the pupil replaces that one.
  prompter.modal(properties(nullptr, "Scan"));
  // Proposed "Neu" but renamed to "Scan" in the dialog: that matches pupil 1's Scan, so its ID
  // returns and the count stays at 2.
  EXPECT_EQ(klDokumente->SaveDocDLG(-1, 1, "", "", file("scan3.pdf", "dritter Scan"), "Neu"), scan);
  EXPECT_EQ(blob(scan), "dritter Scan");
  EXPECT_EQ(count("SELECT COUNT(*) FROM Dokumente"), 2);
}

TEST_F(Dokumente, CancelOrNoNameStoresNothingAndReturnsTheRowFound) {
  prompter.modal(properties(nullptr));
  const int id = klDokumente->SaveDocDLG(-1, 1, "", "", file("Zeugnis.pdf", "alt"), "");
  // A cancel on a matching row still returns that row's ID; MChanged reading false shows the
  // cancel was not counted as a change.
  prompter.modal(properties(nullptr, {}, false));
  EXPECT_EQ(klDokumente->SaveDocDLG(-1, 1, "", "", file("Zeugnis.pdf", "neu"), ""), id);
  EXPECT_FALSE(klDokumente->MChanged);
  prompter.modal(properties(nullptr, {}, false));
  // Pupil 2 has no Zeugnis, so cancelling returns -1.
  EXPECT_EQ(klDokumente->SaveDocDLG(-1, 2, "", "", file("Zeugnis.pdf", "neu"), ""), -1);
  EXPECT_EQ(blob(id), "alt");
  EXPECT_EQ(count("SELECT COUNT(*) FROM Dokumente"), 1);
}

TEST_F(Dokumente, AFileWithoutExtensionIsTypeXxxNamedAfterTheFileWithItsDate) {
  const QString path = file("Lebenslauf", "ohne Endung");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  // The file's modification time is set to 2023-05-17, which becomes DatumE, while DatumB is the
  // day of saving.
  ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2023, 5, 17), QTime(10, 0)), QFileDevice::FileModificationTime));
  f.close();
  // "<NODIALOG>" as the name skips the properties dialog, so the name comes from the file.
  const int id = klDokumente->SaveDocDLG(-1, 1, "", "", path, "<NODIALOG>");
  EXPECT_EQ(prompter.count("modal"), 0);
  EXPECT_EQ(text(QString("SELECT Typ || '|' || Bezeichnung || '|' || DatumE || '|' || DatumB FROM Dokumente WHERE "
                         "ID = %1")
                     .arg(id)),
            "XXX|Lebenslauf|2023-05-17|" + today());
  EXPECT_EQ(klDokumente->SaveDoc(-1, 1, path), id);  // stored again without dialog: the same row
  EXPECT_EQ(count("SELECT COUNT(*) FROM Dokumente"), 1);
}

TEST_F(Dokumente, AFileThatCannotBeReadStoresNothingAndSaysSo) {
  prompter.button(ui::mrOk);
  // A missing file gives a message naming it, and no dialog opens.
  EXPECT_EQ(klDokumente->SaveDocDLG(-1, 1, "", "", dir.file("Eingang/fehlt.pdf"), ""), -1);
  EXPECT_TRUE(prompter.last().content.contains("konnte nicht gelesen werden"));
  EXPECT_TRUE(prompter.last().content.contains("fehlt.pdf"));
  EXPECT_EQ(prompter.count("modal"), 0);

  // Larger than the data file can hold: refused before anything is read (a sparse file).
  const QString huge = file("Video.pdf", "");
  // QFile::resize makes a file of 1000000001 bytes without writing them, so the size test runs
  // without real data.
  ASSERT_TRUE(QFile::resize(huge, 1000000001));
  prompter.button(ui::mrOk);
  EXPECT_EQ(klDokumente->SaveDocDLG(-1, 1, "", "", huge, ""), -1);
  EXPECT_TRUE(prompter.last().content.contains("zu groß"));
  QFile::remove(huge);

  // Gone while the dialog was open.
  const QString weg = file("weg.pdf", "gleich weg");
  // The file is removed while the dialog is open; reading after Speichern then fails and the
  // message names the file.
  prompter.modal([&](QDialog& d) {
    QFile::remove(weg);
    return properties(nullptr)(d);
  });
  prompter.button(ui::mrOk);
  EXPECT_EQ(klDokumente->SaveDocDLG(-1, 1, "", "", weg, ""), -1);
  EXPECT_TRUE(prompter.last().content.contains("weg.pdf"));

  const QString locked = file("gesperrt.pdf", "geheim");
  // With no permissions left the file cannot be read, except by root, which the geteuid check
  // leaves out.
  QFile::setPermissions(locked, QFileDevice::Permissions());
  if (::geteuid() != 0) {  // root reads every file
    prompter.button(ui::mrOk);
    EXPECT_EQ(klDokumente->SaveDocDLG(-1, 1, "", "", locked, ""), -1);
  }
  // None of the four attempts stored a row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM Dokumente"), 0);
}

TEST_F(Dokumente, ChangingOnlyThePropertiesKeepsTheContentAndSetsTheSaveDay) {
  exec("INSERT INTO Dokumente (ID, PID, TYP, Bezeichnung, Daten, Kategorie, DatumE, DatumB) VALUES "
       "(7, 2, 'PDF', 'Gutachten', X'25504446', 'Förderung', '2022-01-10', '2022-01-10')");
  QString heading, shownName, shownCategory;
  QDate shownDate;
  prompter.modal([&](QDialog& d) {
    heading = test::child<QLabel>(d, "lbTitel")->text();
    shownName = test::child<QLineEdit>(d, "edBezeichnung")->text();
    shownCategory = d.findChild<QComboBox*>("cbKategorie")->currentText();
    shownDate = d.findChild<QDateEdit*>("dtDatum")->date();
    test::child<QLineEdit>(d, "edBezeichnung")->setText("Gutachten 2022");
    // The creator is typed into the editable combo box, which accepts names not in its list.
    d.findChild<QComboBox*>("cbErsteller")->setEditText("Frau Lehmann");
    test::child<QPushButton>(d, "btSpeichern")->click();
    return d.result();
  });
  // ID 7 with PID -1 and no type, content or file changes only the properties: PID, type, content
  // and DatumE stay, and DatumB becomes today.
  EXPECT_EQ(klDokumente->SaveDocDLG(7, -1, "", "", "", ""), 7);
  EXPECT_EQ(heading, "Dokument ändern");
  EXPECT_EQ(shownName, "Gutachten");
  EXPECT_EQ(shownCategory, "Förderung");
  EXPECT_EQ(shownDate, QDate(2022, 1, 10));
  EXPECT_EQ(text("SELECT PID || '|' || Typ || '|' || Bezeichnung || '|' || Ersteller || '|' || DatumE || '|' || "
                 "DatumB FROM Dokumente WHERE ID = 7"),
            "2|PDF|Gutachten 2022|Frau Lehmann|2022-01-10|" + today());
  EXPECT_EQ(blob(7), "%PDF");

  // The properties of a document that is gone store nothing.
  prompter.modal(properties(nullptr, "Waise"));
  // ID 99 has no row; its ID comes back, but no row is inserted.
  EXPECT_EQ(klDokumente->SaveDocDLG(99, -1, "", "", "", ""), 99);
  EXPECT_EQ(count("SELECT COUNT(*) FROM Dokumente"), 1);
}

TEST_F(Dokumente, ATextReplacesTheContentOfTheChosenDocument) {
  prompter.modal(properties(nullptr, "Brief an die Eltern"));
  // Type STT with content and no file: the name comes from the dialog.
  const int id = klDokumente->SaveDocDLG(-1, 1, "STT", "<doc>eins</doc>", "", "");
  EXPECT_EQ(text(QString("SELECT Typ || '|' || Bezeichnung FROM Dokumente WHERE ID = %1").arg(id)),
            "STT|Brief an die Eltern");
  prompter.modal(properties(nullptr));
  // An existing ID with new content replaces the stored text, which GetDocAsString reads back.
  EXPECT_EQ(klDokumente->SaveDocDLG(id, 1, "STT", "<doc>zwei</doc>", "", ""), id);
  EXPECT_EQ(klDokumente->GetDocAsString(id), "<doc>zwei</doc>");
  EXPECT_EQ(count("SELECT COUNT(*) FROM Dokumente"), 1);
}

TEST_F(Dokumente, TheWorkRecordInsertsOnceThenUpdatesAndNeverStoresACategoryPlaceholder) {
  // Each of these placeholders must be stored as an empty Kategorie.
  for (const char* placeholder : {"<Alle>", "<ALLGEMEIN>", "<alle Kategorien>"}) {
    TKLDokument& d = klDokumente->ADokument;
    // Clearing before each round makes the first save insert a new row; the count of 3 at the end
    // confirms one row per round.
    d.Clear();
    d.PID = 1;
    d.Typ = "NOTIZ";
    d.Bezeichnung = "Notiz";
    d.Bemerkung = "Erster Stand";
    d.Kategorie = placeholder;
    d.DatumE = QDateTime(QDate(2024, 9, 2), QTime(0, 0));
    // The first save inserts the row and writes its ID into d.ID; the second updates the same row.
    const int id = klDokumente->ADokument_Save();
    ASSERT_GE(id, 0) << placeholder;
    EXPECT_EQ(d.ID, id);
    d.Bemerkung = "Zweiter Stand";
    EXPECT_EQ(klDokumente->ADokument_Save(), id);
    EXPECT_EQ(text(QString("SELECT Bemerkung || '|' || Kategorie || '|' || DatumE || '|' || DatumB FROM Dokumente "
                           "WHERE ID = %1")
                       .arg(id)),
              "Zweiter Stand||2024-09-02|" + today())
        << placeholder;
    EXPECT_EQ(klDokumente->ADokument_Load(id), id);
    EXPECT_EQ(d.Bemerkung, "Zweiter Stand");
    EXPECT_EQ(d.DatumE.date(), QDate(2024, 9, 2));
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM Dokumente"), 3);
  // An unknown ID returns -1 and leaves ADokument empty with ID -1.
  EXPECT_EQ(klDokumente->ADokument_Load(4711), -1);
  EXPECT_EQ(klDokumente->ADokument.ID, -1);
  EXPECT_TRUE(klDokumente->ADokument.Bezeichnung.isEmpty());
}

TEST_F(Dokumente, DistinctValuesOfAColumnUnderTheTopEntry) {
  QStringList list{"alt"};
  // An empty table gives false and clears the list, so the old entry "alt" goes.
  EXPECT_FALSE(klDokumente->DatenfeldToStrings("Kategorie", list, "<Alle>"));
  EXPECT_TRUE(list.isEmpty());

  exec("INSERT INTO Dokumente (PID, Kategorie) VALUES (1, NULL), (1, '')");
  // NULL and '' give no values, so only the top entry is listed.
  EXPECT_TRUE(klDokumente->DatenfeldToStrings("Kategorie", list, "<Alle>"));
  EXPECT_EQ(list, QStringList{"<Alle>"});

  exec("INSERT INTO Dokumente (PID, Kategorie, Ersteller) VALUES (1, 'Zeugnis', 'Frau B'), (2, 'Attest', 'Herr A'), "
       "(2, 'Zeugnis', 'Frau B')");
  const struct {
    const char* feld;
    const char* leer;
    QStringList expected;
  } cases[] = {
      {"Kategorie", "<Alle>", {"<Alle>", "Attest", "Zeugnis"}},
      {"kategorie", "", {"", "Attest", "Zeugnis"}},
      {"Ersteller", "<kein Leerstring>", {"Frau B", "Herr A"}},
  };
  // The column name is matched regardless of case ("kategorie"), values come distinct and sorted,
  // and "<kein Leerstring>" adds no top entry.
  for (const auto& c : cases) {
    EXPECT_TRUE(klDokumente->DatenfeldToStrings(c.feld, list, c.leer)) << c.feld;
    EXPECT_EQ(list, c.expected) << c.feld;
  }
  // Only a column of the table goes into the statement.
  EXPECT_FALSE(klDokumente->DatenfeldToStrings("Kategorie FROM Dokumente; DROP TABLE Schueler; --", list, ""));
  EXPECT_TRUE(list.isEmpty());
  // Schueler still has its two rows, so nothing after the column name ran; the call gives false
  // and an empty list.
  EXPECT_EQ(count("SELECT COUNT(*) FROM Schueler"), 2);
}

TEST_F(Dokumente, LookUpsByGuidNameAndTypeAndTheTextOfADocument) {
  exec("INSERT INTO Dokumente (ID, PID, GUID, TYP, Bezeichnung, Daten, Bemerkung) VALUES "
       "(3, 1, '{A}', 'STT', 'Brief', '<doc/>', 'Bemerkung'), (4, 1, '{B}', 'NOTIZ', 'Notiz', NULL, 'Text der Notiz'), "
       "(5, 2, '{C}', 'notiz', 'Notiz', X'', 'klein geschrieben')");
  EXPECT_EQ(klDokumente->GetIDFromGUID("{B}"), 4);
  EXPECT_EQ(klDokumente->GetIDFromGUID("{X}"), -1);
  EXPECT_EQ(klDokumente->GetIDFromPIDBezeichungTyp(1, "Brief", "STT"), 3);
  // The name must match in case and the pupil must match as well.
  EXPECT_EQ(klDokumente->GetIDFromPIDBezeichungTyp(1, "brief", "STT"), -1);
  EXPECT_EQ(klDokumente->GetIDFromPIDBezeichungTyp(2, "Brief", "STT"), -1);
  EXPECT_EQ(klDokumente->GetDocAsString(3), "<doc/>");
  // Rows 4 and 5 give their Bemerkung, while row 3 gives its Daten.
  EXPECT_EQ(klDokumente->GetDocAsString(4), "Text der Notiz");
  EXPECT_EQ(klDokumente->GetDocAsString(5), "klein geschrieben");
  EXPECT_EQ(klDokumente->GetDocAsString(6), "");
  EXPECT_EQ(klDokumente->GetBezeichnungFromDID(3), "Brief");
}

TEST_F(Dokumente, ExportProposesTheNameAndTypeAndWritesTheContent) {
  exec("INSERT INTO Dokumente (ID, PID, TYP, Bezeichnung, Daten, Bemerkung) VALUES "
       "(1, 1, 'NOTIZ', 'Elterngespräch', NULL, 'Vater kommt am Dienstag.'), "
       "(2, 1, 'PDF', 'Zeugnis: 1/2', X'25504446000102', NULL)");
  const QString ziel = dir.file("Ausgabe");
  QDir().mkpath(ziel);
  // The file answer stands for the save dialog; its title, proposed name (in content) and filter
  // (in instruction) are checked after the call.
  prompter.file(ziel + "/Elterngespräch.txt");
  EXPECT_TRUE(klDokumente->ExportDoc(1));
  EXPECT_EQ(prompter.last().title, "Dokument speichern unter");
  EXPECT_TRUE(prompter.last().content.contains("Elterngespräch.txt")) << prompter.last().content.toStdString();
  // A NOTIZ is exported as TXT from its Bemerkung.
  EXPECT_EQ(prompter.last().instruction, "TXT-Datei (*.TXT)");
  QFile note(ziel + "/Elterngespräch.txt");
  ASSERT_TRUE(note.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(note.readAll()), "Vater kommt am Dienstag.");

  prompter.file(ziel + "/Zeugnis.pdf");
  EXPECT_TRUE(klDokumente->ExportDoc(2));
  // "Zeugnis: 1/2" becomes "Zeugnis 1-2.pdf": the colon is dropped, leaving its space, and the
  // slash turns into a dash.
  EXPECT_TRUE(prompter.last().content.contains("Zeugnis 1-2.pdf")) << prompter.last().content.toStdString();
  EXPECT_EQ(prompter.last().instruction, "PDF-Datei (*.PDF)");
  QFile pdf(ziel + "/Zeugnis.pdf");
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  // The expected bytes carry an explicit length of 7, so the zero bytes in the content are
  // compared too.
  EXPECT_EQ(pdf.readAll(), QByteArray("%PDF\0\1\2", 7));

  // An empty answer means the dialog was cancelled, so false comes back.
  prompter.file("");  // cancelled
  EXPECT_FALSE(klDokumente->ExportDoc(2));
  EXPECT_FALSE(klDokumente->ExportDoc(99));  // unknown: no dialog
}

TEST_F(Dokumente, OnlyKnownDocumentTypesAreHandedToTheDesktop) {
  test::FakeOpener opener;
  exec("INSERT INTO Dokumente (ID, PID, TYP, Bezeichnung, Daten) VALUES "
       "(1, 1, 'PDF', 'Bericht', CAST('%PDF-1.4 Bericht' AS BLOB)), "
       "(2, 1, 'EXE', 'Programm', X'4D5A900003'), "
       "(3, 1, 'DESKTOP', 'Starter', CAST('[Desktop Entry]\nType=Application\nExec=echo hallo\n' AS BLOB)), "
       "(4, 1, 'SH', 'Skript', CAST('#!/bin/sh\necho hallo\n' AS BLOB)), "
       "(5, 1, 'TXT', 'Getarnt', CAST('#!/bin/sh\necho hallo\n' AS BLOB)), "
       "(6, 1, 'XXX', 'Ohne Endung', CAST('Text' AS BLOB)), "
       "(7, 1, '../../x', 'Pfad', CAST('Text' AS BLOB))");
  // Types EXE, DESKTOP, SH, XXX and a path-like type are refused by their type alone.
  for (int id : {2, 3, 4, 6, 7}) {
    prompter.button(ui::mrOk);
    EXPECT_FALSE(klDokumente->OpenDocStandardprogramm(id)) << id;
    EXPECT_TRUE(prompter.last().content.contains("aus Sicherheitsgründen nicht geöffnet")) << id;
  }
  // A script whose type claims text: its content gives it away.
  prompter.button(ui::mrOk);
  EXPECT_FALSE(klDokumente->OpenDocStandardprogramm(5));
  EXPECT_TRUE(prompter.last().content.contains("aus Sicherheitsgründen nicht geöffnet"));
  // The refused attempts leave no file in the temp folder.
  EXPECT_TRUE(QDir(klDokumente->TempFolder()).entryList(QDir::Files).isEmpty());

  // Opening the same document twice gives two different temp files.
  EXPECT_TRUE(klDokumente->OpenDocStandardprogramm(1));
  EXPECT_TRUE(klDokumente->OpenDocStandardprogramm(1));
  const QStringList opened = opener.opened(2);
  ASSERT_EQ(opened.size(), 2);
  EXPECT_NE(opened[0], opened[1]);
  const QString folder = klDokumente->TempFolder();
  for (const QString& path : opened) {
    // The opener may receive a URL or a plain path, so both are reduced to a file path.
    const QFileInfo info(QUrl(path).isLocalFile() ? QUrl(path).toLocalFile() : path);
    EXPECT_EQ(info.absolutePath(), folder);
    EXPECT_TRUE(info.fileName().contains(QRegularExpression("^KLW_Dok\\w+\\.pdf$"))) << path.toStdString();
    QFile f(info.absoluteFilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "%PDF-1.4 Bericht");
    EXPECT_FALSE(info.isExecutable());
  }
  // The temp folder grants nothing to group or others.
  const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  EXPECT_EQ(QFileInfo(folder).permissions() & others, QFileDevice::Permissions());
  // An unknown ID opens nothing.
  EXPECT_FALSE(klDokumente->OpenDocStandardprogramm(99));
}

TEST_F(Dokumente, OpenedCopiesGoAtTheEndAndLeftoversOfEndedRunsAtTheStart) {
  test::FakeOpener opener;
  exec("INSERT INTO Dokumente (ID, PID, TYP, Bezeichnung, Daten) VALUES (1, 1, 'PDF', 'Bericht', X'25504446')");
  ASSERT_TRUE(klDokumente->OpenDocStandardprogramm(1));
  opener.opened();
  const QString folder = klDokumente->TempFolder();
  ASSERT_FALSE(QDir(folder).entryList(QDir::Files).isEmpty());

  // A run that ended without cleaning up (no such process), and one that still runs (process 1).
  const QString parent = QFileInfo(folder).absolutePath();
  writeFile(parent + "/Dokumente-999999999/KLW_Dok1.pdf", "alt");
  writeFile(parent + "/Dokumente-1/KLW_Dok2.pdf", "läuft");
  // Deleting the store removes its own temp folder; a new store removes folders of ended processes
  // but keeps those of running ones, such as process 1.
  delete klDokumente;
  klDokumente = nullptr;
  EXPECT_FALSE(QFileInfo::exists(folder));
  klDokumente = new TKLDokumente;
  EXPECT_FALSE(QFileInfo::exists(parent + "/Dokumente-999999999"));
  EXPECT_TRUE(QFileInfo::exists(parent + "/Dokumente-1/KLW_Dok2.pdf"));
  // Removes the folder the new store kept, since process 1 is still running.
  QDir(parent + "/Dokumente-1").removeRecursively();
}

TEST_F(Dokumente, DeletesRemoveTheirRowsAndWriteTheActionLog) {
  exec("INSERT INTO Dokumente (ID, PID, Kategorie, DatumE) VALUES (1, 1, 'A', '2024-01-10'), (2, 1, 'B', "
       "'2024-02-10'), (3, 2, 'A', '2024-03-10'), (4, 2, 'C', '2024-04-10'), (5, 2, 'C', '2024-05-10')");
  const auto log = [] { return listRows("PROTOKOLL", "VS"); };
  // An unknown ID deletes 0 rows, sets no MChanged and writes no log.
  EXPECT_EQ(klDokumente->DeleteID(42), 0);
  EXPECT_FALSE(klDokumente->MChanged);
  EXPECT_TRUE(log().isEmpty());

  EXPECT_EQ(klDokumente->DeleteID(1), 1);
  EXPECT_TRUE(klDokumente->MChanged);
  EXPECT_EQ(log(), QStringList{"Dokument Nr. 1 gelöscht (1)"});
  // Entries of the same minute keep each other.
  EXPECT_EQ(klDokumente->DeleteKategorie("A"), 1);
  // Row 1 was deleted above and category A took row 3, so April hits only row 4 (2024-04-10),
  // pupil 2 then has only row 5, and DeleteAll removes the remaining row 2.
  EXPECT_EQ(klDokumente->DeleteZeitraum(QDate(2024, 4, 1), QDate(2024, 4, 30)), 1);
  EXPECT_EQ(klDokumente->DeletePID(2), 1);
  EXPECT_EQ(klDokumente->DeleteAll(), 1);
  EXPECT_EQ(log(), QStringList({"Dokument Nr. 1 gelöscht (1)", "Dokumente der Kategorie \"A\" gelöscht (1)",
                                "Dokumente vom 01.04.2024 bis 30.04.2024 gelöscht (1)",
                                "Dokumente des Schülers Nr. 2 gelöscht (1)", "Alle Dokumente gelöscht (1)"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM Dokumente"), 0);
}

TEST_F(Dokumente, TheStoresScriptCreatesTheTableOnlyWhereItIsMissing) {
  exec("DROP TABLE Dokumente");
  // Setup creates the missing table.
  ASSERT_TRUE(klDokumente->Setup());
  db::Query columns(&dmData->DBConnection, "PRAGMA table_info(Dokumente)");
  QStringList names;
  for (bool row = columns.open() && !columns.eof(); row; row = columns.next()) names << columns.asString("name");
  // The table has 18 columns, none named CODE.
  EXPECT_EQ(names.size(), 18);
  EXPECT_FALSE(names.contains("CODE", Qt::CaseInsensitive));
  exec("INSERT INTO Dokumente (PID, Bezeichnung) VALUES (1, 'bleibt')");
  // A second Setup on an existing table keeps its rows.
  ASSERT_TRUE(klDokumente->Setup());
  EXPECT_EQ(count("SELECT COUNT(*) FROM Dokumente"), 1);
}

TEST(DokumentTypen, TypesComeFromTheExtensionAndCanNeverNameAPath) {
  const struct {
    const char* file;
    const char* typ;
  } cases[] = {
      {"/a/Bericht.PDF", "PDF"}, {"Bericht.pdf", "PDF"},      {"Lebenslauf", "XXX"},
      {"x.tar.gz", "GZ"},        {"bild.JpEg", "JPEG"},       {"seltsam.a-b_c", "ABC"},
      {"lang.abcdefghijklm", "ABCDEFGHIJ"}, {"punkt.", "XXX"}, {"nur.-_", "XXX"},
  };
  // The last extension is upper-cased and stripped of non-alphanumerics ("a-b_c" gives ABC) and
  // cut to ten characters ("abcdefghijklm" gives ABCDEFGHIJ); XXX comes back when nothing is left.
  for (const auto& c : cases) EXPECT_EQ(DokTypFromFile(c.file), c.typ) << c.file;
  // Dots and slashes are stripped: "../../etc/x" gives ETCX.
  EXPECT_EQ(DokTypClean("../../etc/x"), "ETCX");
  // The desktop check ignores case ("pdf"), and an empty type and XXX are refused.
  for (const char* typ : {"PDF", "pdf", "DOCX", "XLSX", "ODT", "TXT", "JPG", "TIFF", "PNG"})
    EXPECT_TRUE(DokTypOpensOnDesktop(typ)) << typ;
  for (const char* typ : {"EXE", "DESKTOP", "SH", "BAT", "CMD", "JS", "VBS", "HTML", "XXX", "", "JAR", "PY", "APPIMAGE"})
    EXPECT_FALSE(DokTypOpensOnDesktop(typ)) << typ;
  // The image check ignores case, and PDF is not an image.
  for (const char* typ : {"JPG", "tif", "TIFF", "BMP", "png"}) EXPECT_TRUE(DokTypIsImage(typ)) << typ;
  EXPECT_FALSE(DokTypIsImage("PDF"));
}

// Escape (or the close box) in the properties dialog: typed properties are not dropped without a word.
TEST_F(Dokumente, EscapeAsksBeforeTypedPropertiesGo) {
  const struct {
    const char* was;
    bool tippen;
    int antwort;  // to "Dokument speichern?"; 0 when nothing may be asked
    bool offen;   // the window stays after Escape
    bool gespeichert;
  } faelle[] = {
      {"nichts getippt", false, 0, false, false},
      {"Ja speichert", true, ui::mrYes, false, true},
      {"Nein verwirft", true, ui::mrNo, false, false},
      {"Abbrechen bleibt", true, ui::mrCancel, true, false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.was);
    // The table is emptied each round so the count checks see only that round's row.
    ASSERT_TRUE(dmData->DBConnection.exec("DELETE FROM Dokumente"));
    // Question counts before the round, so each round counts only its own question.
    const int fragen = prompter.count("task") + prompter.count("message");
    bool offen = false;
    prompter.modal([&](QDialog& d) {
      d.show();
      if (f.tippen) {
        test::child<QLineEdit>(d, "edBezeichnung")->setText("Gutachten Mai");
        test::child<QPlainTextEdit>(d, "mmBemerkung")->setPlainText("vom Schulpsychologen");
      }
      // The answer is queued inside the handler, before Escape asks its question.
      if (f.antwort) prompter.button(f.antwort);
      QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QCoreApplication::sendEvent(&d, &esc);
      // isVisible reflects Escape only because show() was called at the start of the handler.
      offen = d.isVisible();
      if (offen) {
        // What was typed is still there; the button drops it without asking.
        EXPECT_EQ(test::child<QLineEdit>(d, "edBezeichnung")->text(), "Gutachten Mai");
        test::child<QPushButton>(d, "btAbbrechen")->click();
      }
      return d.result();
    });
    // The result is not used; the outcome is read from the table.
    klDokumente->SaveDocDLG(-1, 1, "", "", file("Scan.pdf", "%PDF"), "");
    EXPECT_EQ(offen, f.offen);
    // A typed dialog asks exactly once; an untouched one asks nothing.
    EXPECT_EQ(prompter.count("task") + prompter.count("message") - fragen, f.antwort ? 1 : 0);
    if (f.antwort) { EXPECT_EQ(prompter.last().instruction, "Dokument speichern?"); }
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dokumente WHERE Bezeichnung = 'Gutachten Mai' AND "
                    "Bemerkung = 'vom Schulpsychologen'"),
              f.gespeichert ? 1 : 0);
    // Opened with the file's name and closed untouched by Escape, nothing is stored either.
    if (!f.tippen) { EXPECT_EQ(count("SELECT COUNT(*) FROM Dokumente"), 0); }
  }
}

}  // namespace

// ---- with the data module: the store follows the file's open and close

class DokumenteDatei : public test::ProgramFixture {
 protected:
  // Unlike DokumenteFixture, no file is open yet: each test gets a new TdmData, and TearDown
  // deletes it and sets the global to null.
  void SetUp() override {
    ProgramFixture::SetUp();
    dmData = new TdmData;
  }
  void TearDown() override {
    delete dmData;
    dmData = nullptr;
    ProgramFixture::TearDown();
  }
  test::ScriptedPrompter prompter;
};

TEST_F(DokumenteDatei, TheStoreIsReadyAfterEveryOpenAndIdleWhileNoFileIsOpen) {
  klProg->AFileName = dir.file("Schule.klwkd");
  // The modal that opening a new file raises is answered by test::wizard with the password
  // "Geheim-1".
  prompter.modal(test::wizard("Geheim-1"));
  dmData->DBOpen();
  ASSERT_TRUE(klProg->DBOpen);
  const int id = klDokumente->SaveNotiz(-1, 1, "Notiz", "Bleibt gespeichert", "", QDateTime::currentDateTime(), {}, 0);
  ASSERT_GE(id, 0);
  // With the file closed, the store reads "" and saving gives -1.
  dmData->DBClose();
  EXPECT_EQ(klDokumente->GetDocAsString(id), "");
  EXPECT_EQ(klDokumente->ADokument_Save(), -1);

  // Reopening with the same password brings the stored note back.
  dmData->DBOpen("Geheim-1");
  ASSERT_TRUE(klProg->DBOpen);
  EXPECT_EQ(klDokumente->GetDocAsString(id), "Bleibt gespeichert");
}
