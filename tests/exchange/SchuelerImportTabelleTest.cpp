// The quick-entry grid: typing aids, pasting, the workbook and the transfer into the pupil table.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <xlsxwriter.h>
#include <QPushButton>
#include <QTableWidget>

#include "core/KLEinstellungen.h"
#include "exchange/KLSchuelerExport.h"
#include "exchange/KLSchuelerImportTabelle.h"
#include "exchange/fSchuelerImportTabelle.h"
#include "platform/files/Workbook.h"
#include "tests/exchange/SchuelerImportFixture.h"
#include "tests/support/ForeignWorkbooks.h"
#include "tests/support/RawWorkbook.h"
#include "tests/support/ZipFiles.h"

namespace {

class SchuelerImportTabelle : public test::SchuelerImportFixture {
 protected:
  static void tippen(TfrmSchuelerImportTabelle& frm, int row, int column, const QString& text) {
    frm.sg->setCurrentCell(row, column);
    if (!frm.sg->item(row, column)) frm.sg->setItem(row, column, new QTableWidgetItem);
    frm.sg->item(row, column)->setText(text);
  }
  static QString zelle(const TfrmSchuelerImportTabelle& frm, int row, int column) {
    const QTableWidgetItem* item = frm.sg->item(row, column);
    return item ? item->text() : QString();
  }
};

TEST_F(SchuelerImportTabelle, TypingRepeatsTheClassAndTidiesGenderAndDate) {
  TfrmSchuelerImportTabelle frm;
  tippen(frm, 0, stKlasse, "5a");
  tippen(frm, 1, stName, "Kurz");
  tippen(frm, 2, stName, "Lang");
  tippen(frm, 1, stGeschlecht, "junge");
  tippen(frm, 2, stGeschlecht, "?");
  tippen(frm, 1, stGeburtsdatum, "010312");
  tippen(frm, 2, stGeburtsdatum, "kein Datum");
  EXPECT_EQ(zelle(frm, 1, stKlasse), "5a");
  EXPECT_EQ(zelle(frm, 2, stKlasse), "5a");
  EXPECT_EQ(zelle(frm, 1, stGeschlecht), "M");
  EXPECT_EQ(zelle(frm, 2, stGeschlecht), "?");  // stays as typed: the transfer refuses it
  EXPECT_EQ(zelle(frm, 1, stGeburtsdatum), "01.03.2012");
  EXPECT_EQ(zelle(frm, 2, stGeburtsdatum), "kein Datum");

  // Enter goes on to the next cell, from the last column to the next row, appending one at the end.
  frm.sg->setCurrentCell(0, stEMail);
  frm.NaechsteZelle();
  EXPECT_EQ(frm.sg->currentRow(), 1);
  EXPECT_EQ(frm.sg->currentColumn(), 0);
  const int zeilen = frm.sg->rowCount();
  frm.sg->setCurrentCell(zeilen - 1, stEMail);
  frm.NaechsteZelle();
  EXPECT_EQ(frm.sg->rowCount(), zeilen + 1);

  // Insert adds an empty row above the current one, Ctrl+Delete removes it again.
  frm.sg->setCurrentCell(1, stName);
  QKeyEvent einfuegen(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
  QApplication::sendEvent(frm.sg, &einfuegen);
  EXPECT_EQ(zelle(frm, 2, stName), "Kurz");
  EXPECT_EQ(zelle(frm, 1, stName), "");
  QKeyEvent loeschen(QEvent::KeyPress, Qt::Key_Delete, Qt::ControlModifier);
  QApplication::sendEvent(frm.sg, &loeschen);
  EXPECT_EQ(zelle(frm, 1, stName), "Kurz");

  frm.sg->setCurrentCell(5, stName);
  frm.PasteText("Özdemir\tÇelik\tm\t3.4.2013\r\nBrandt\tLea\tweiblich\t2013-05-06\r\n");
  EXPECT_EQ(zelle(frm, 5, stVorname), "Çelik");
  EXPECT_EQ(zelle(frm, 5, stGeschlecht), "M");
  EXPECT_EQ(zelle(frm, 5, stGeburtsdatum), "03.04.2013");
  EXPECT_EQ(zelle(frm, 6, stGeschlecht), "W");
}

TEST_F(SchuelerImportTabelle, SameNameOtherBirthDateIsANewPupilAndEmptyCellsKeepValues) {
  exec("INSERT INTO Schueler (Name, Vorname, Geburtsdatum, Geschlecht, Klasse, Telefon, GUID, NV) VALUES "
       "('Müller', 'Anna', '2013-04-01', 'W', '4a', '0511 123', '{ALT}', 1)");
  exec("CREATE TRIGGER kein_fehler BEFORE INSERT ON Schueler WHEN NEW.Name = 'Fehler' "
       "BEGIN SELECT RAISE(ABORT, 'abgelehnt'); END");
  QList<QStringList> zeilen(5, QStringList(stAnzahl));
  const auto setze = [&zeilen](int r, std::initializer_list<std::pair<int, QString>> zellen) {
    for (const auto& [c, t] : zellen) zeilen[r][c] = t;
  };
  setze(0, {{stName, "müller"}, {stVorname, "anna"}, {stGeschlecht, "w"}, {stGeburtsdatum, "01.04.2013"},
            {stKlasse, "5a"}, {stSNR, "17"}});
  setze(1, {{stName, "Müller"}, {stVorname, "Anna"}, {stGeschlecht, "W"}, {stGeburtsdatum, "02.02.2014"}});
  setze(2, {{stName, "Ohne"}, {stVorname, "Geschlecht"}, {stGeburtsdatum, "02.02.2014"}});
  setze(3, {{stName, "Fehler"}, {stVorname, "Fall"}, {stGeschlecht, "M"}, {stGeburtsdatum, "02.02.2014"}});

  prompter.button(ui::mrOk);  // the data module shows the failed save
  const TSchuelerTabelleErgebnis e = SchuelerTabelleUebernehmen(zeilen);
  EXPECT_EQ(e.Eingefuegt, 1);
  EXPECT_EQ(e.Aktualisiert, 1);
  EXPECT_EQ(e.Ausgelassen, 1);
  ASSERT_EQ(e.Fehler.size(), 1);  // the failed save is not counted
  EXPECT_EQ(e.Fehler[0].Quelle, "Fehler, Fall");
  EXPECT_EQ(pupils("Name, Vorname, Geburtsdatum, Klasse, Telefon, IFNULL(GUID, 'NULL') = '{ALT}', NV, SNR"),
            lines({"Müller|Anna|2014-02-02|||0|0|", "müller|anna|2013-04-01|5a|0511 123|1|1|17"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM Schueler WHERE GUID LIKE '{%}' AND GUID <> '{ALT}'"), 1);
  const QString text = SchuelerTabelleErgebnisText(e);
  EXPECT_TRUE(text.startsWith("Datenübernahme durchgeführt.\n\nSchüler eingefügt: 1\nSchüler aktualisiert: 1"));
}

// A gender or birth date the grid cannot read was made "W" or left empty: it is refused as the CSV
// import refuses it, naming row and value, and the other rows are taken over.
TEST_F(SchuelerImportTabelle, UnreadableGenderAndBirthDateAreRefusedNamingRowAndValue) {
  TfrmSchuelerImportTabelle frm;
  frm.sg->setCurrentCell(0, stName);
  frm.PasteText("Adler\tAnna\tx\t01.02.2013\nBauer\tBen\tunbekannt\t02.03.2013\nCarl\tCora\tw\t31.02.2013\n"
                "Dorn\tDina\tweiblich\t04.05.2013");
  EXPECT_EQ(zelle(frm, 0, stGeschlecht), "x");
  EXPECT_EQ(zelle(frm, 2, stGeburtsdatum), "31.02.2013");
  EXPECT_EQ(zelle(frm, 3, stGeschlecht), "W");
  const TSchuelerTabelleErgebnis e = SchuelerTabelleUebernehmen(frm.Zeilen());
  EXPECT_EQ(e.Eingefuegt, 1);
  ASSERT_EQ(e.Fehler.size(), 3);
  EXPECT_EQ(e.Fehler[0].Quelle, "Zeile 1 (Adler, Anna)");
  EXPECT_EQ(e.Fehler[0].Grund,
            "Unbekannte Angabe \"x\" im Feld Geschlecht (erwartet: m, w, d, männlich, weiblich, divers).");
  EXPECT_TRUE(e.Fehler[1].Grund.contains("\"unbekannt\""));
  EXPECT_EQ(e.Fehler[2].Quelle, "Zeile 3 (Carl, Cora)");
  EXPECT_EQ(e.Fehler[2].Grund, "Das Geburtsdatum \"31.02.2013\" ist kein gültiges Datum.");
  EXPECT_EQ(pupils("Name, Geschlecht, Geburtsdatum"), "Dorn|W|2013-05-04");
  EXPECT_TRUE(SchuelerTabelleErgebnisText(e).contains("Zeile 3 (Carl, Cora): Das Geburtsdatum \"31.02.2013\""));
}

// An OpenDocument sheet is told as such, with what to do, not as an unreadable workbook.
TEST_F(SchuelerImportTabelle, AnOdsSheetIsToldToBeSavedAsXlsx) {
  const QString ods = dir.file("Schueler.ods");
  ASSERT_TRUE(test::writeZip(ods, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                   {"content.xml", "<office:document-content/>"}}));
  TfrmSchuelerImportTabelle frm;
  prompter.button(ui::mrOk);
  EXPECT_FALSE(frm.ImportXLS(ods));
  EXPECT_TRUE(prompter.last().content.contains("OpenDocument-Tabelle (*.ods)")) << prompter.last().content.toStdString();
  EXPECT_TRUE(prompter.last().content.contains("als Excel-Arbeitsmappe (*.xlsx)"));
}

// The grid's nationality is stored as the state list's code, as the file readers store it.
TEST_F(SchuelerImportTabelle, NationalityBecomesTheStateListsCode) {
  // The file's state list: the default list and a state the school added.
  ASSERT_TRUE(klOptions->AuswahldatenImportFromResTXT("TXT_VorgabeSTAAT", "STAAT", 0, false));
  exec("INSERT INTO Einstellungen (Kategorie, Name, VS, Aktiv, POS) VALUES ('STAAT', 'XK', 'Kosovo', 1, 999)");
  const QStringList staaten{"Deutschland", "D", "deu", "italien", "TR", "Xanadu", "KOSOVO"};
  QList<QStringList> zeilen;
  for (int i = 0; i < staaten.size(); ++i) {
    zeilen << QStringList(stAnzahl);
    zeilen.last()[stName] = QString("Kind%1").arg(i + 1);
    zeilen.last()[stVorname] = "Anna";
    zeilen.last()[stGeschlecht] = "W";
    zeilen.last()[stGeburtsdatum] = "01.04.2013";
    zeilen.last()[stStaat] = staaten[i];
  }
  EXPECT_EQ(SchuelerTabelleUebernehmen(zeilen).Eingefuegt, staaten.size());
  EXPECT_EQ(pupils("Name, Staat"), lines({"Kind1|DE", "Kind2|DE", "Kind3|DE", "Kind4|IT", "Kind5|TR", "Kind6|Xanadu", "Kind7|XK"}));
}

// Workbooks of other spreadsheet programs: a date cell lands as the date, an empty text cell as an
// empty cell, in .xls as in .xlsx.
TEST_F(SchuelerImportTabelle, ForeignWorkbooksWithDateAndEmptyTextCells) {
  const QList<test::ForeignSheet> blaetter = {
      {QStringLiteral("Schüler"),
       {{"Name", "Vorname", "Geschlecht", "Geburtsdatum", "Ort"},
        {"Berg", "Tom", "m", QDate(2012, 4, 3), QString()},
        {QStringLiteral("Öz"), "Ida", "w", QDate(2011, 12, 31), "Celle"}}}};
  const QString xls = dir.file("Schueler.xls");
  const QString xlsx = dir.file("Schueler.xlsx");
  ASSERT_TRUE(test::writeForeignXls(xls, blaetter));
  ASSERT_TRUE(test::writeForeignXlsx(xlsx, blaetter));
  for (const QString& datei : {xls, xlsx}) {
    SCOPED_TRACE(datei.toStdString());
    TfrmSchuelerImportTabelle frm;
    ASSERT_TRUE(frm.ImportXLS(datei));
    EXPECT_EQ(frm.Zeilen().value(0).join('|').toStdString(), "|||Berg|Tom|M|03.04.2012||||||||||");
    EXPECT_EQ(frm.Zeilen().value(1).join('|').toStdString(), "|||Öz|Ida|W|31.12.2011|||||||Celle|||");
  }
}

TEST_F(SchuelerImportTabelle, ALockedPupilIsListedAndKeepsItsData) {
  exec("INSERT INTO Schueler (Name, Vorname, Geburtsdatum, Geschlecht, Klasse, MLock) VALUES "
       "('Łukasz', 'Ağca', '2013-04-01', 'M', '4a', 1)");
  QList<QStringList> zeilen(1, QStringList(stAnzahl));
  for (const auto& [c, t] : {std::pair{stName, "łukasz"}, std::pair{stVorname, "Ağca"}, std::pair{stGeschlecht, "m"},
                             std::pair{stGeburtsdatum, "01.04.2013"}, std::pair{stKlasse, "5a"}})
    zeilen[0][c] = QString::fromUtf8(t);
  const TSchuelerTabelleErgebnis e = SchuelerTabelleUebernehmen(zeilen);
  EXPECT_EQ(e.Aktualisiert, 0);
  ASSERT_EQ(e.Fehler.size(), 1);
  EXPECT_EQ(e.Fehler[0].Grund, "Der Schüler ist gesperrt. Daten können nicht geändert werden.");
  EXPECT_EQ(pupils("Name, Klasse, MLock"), lines({"Łukasz|4a|1"}));
}

TEST_F(SchuelerImportTabelle, TransferThroughTheWindowAndWorkbook) {
  const QString xlsx = dir.file("Schueler.xlsx");
  prompter.modal([&](QDialog& d) {
    auto& frm = static_cast<TfrmSchuelerImportTabelle&>(d);
    frm.sg->setCurrentCell(0, 0);
    frm.PasteText("GS\t2\t2b\tNeu\tNina\tw\t05.06.2017");
    frm.pmnuExportXLSClick();
    frm.btnImport->click();
    frm.btnClose->click();
    return d.result();
  });
  prompter.file(xlsx);
  prompter.button(ui::mrCustom1);
  prompter.button(ui::mrOk);
  TfrmSchuelerImportTabelle frm;
  EXPECT_EQ(frm.Execute("Schueler"), 0);
  EXPECT_EQ(pupils("Schulform, Stufe, Klasse, Name, Vorname, Geschlecht, Geburtsdatum"),
            lines({"GS|2|2b|Neu|Nina|W|2017-06-05"}));
  EXPECT_TRUE(prompter.anyContains("Schüler eingefügt: 1"));

  // The workbook reads back into an empty grid, the header row included.
  TfrmSchuelerImportTabelle zurueck;
  zurueck.sg->horizontalHeaderItem(stName)->setText("anders");
  ASSERT_TRUE(zurueck.ImportXLS(xlsx));
  EXPECT_EQ(zurueck.sg->horizontalHeaderItem(stName)->text(), "Name *");
  EXPECT_EQ(zurueck.Zeilen().first().join('|').toStdString(), "GS|2|2b|Neu|Nina|W|05.06.2017||||||||||");

  prompter.button(ui::mrOk);
  EXPECT_FALSE(zurueck.ImportXLS(datei("keine.xlsx", "kein ZIP")));
  EXPECT_TRUE(prompter.anyContains("Daten konnten nicht eingelesen werden."));
}

// Only the transfer button of the question takes the grid over: a question closed without it, or
// answered with Enter, leaves the pupil table as it was.
TEST_F(SchuelerImportTabelle, TheGridIsTakenOverOnlyThroughTheTransferButton) {
  for (const test::Answer& antwort : {test::Answer::button_(ui::mrCancel), test::Answer::enter_()}) {
    prompter.modal([&](QDialog& d) {
      auto& frm = static_cast<TfrmSchuelerImportTabelle&>(d);
      frm.sg->setCurrentCell(0, 0);
      frm.PasteText("GS\t2\t2b\tŁukasz\tAyşe\tw\t05.06.2017");
      frm.btnImport->click();
      EXPECT_EQ(prompter.last().instruction, "Schülerdaten übernehmen?");
      EXPECT_EQ(prompter.last().defaultButton, ui::mrCustom2);
      // Not taken over: closing asks before the pasted pupils go, Enter keeping the window.
      int geschlossen = 0;
      QObject::connect(&frm, &QDialog::finished, [&geschlossen] { ++geschlossen; });
      prompter.answer(test::Answer::enter_());
      frm.btnClose->click();
      EXPECT_EQ(prompter.last().instruction, "Einträge verwerfen?");
      EXPECT_EQ(geschlossen, 0);
      prompter.button(ui::mrCustom1);  // "Schließen und Einträge verwerfen"
      frm.btnClose->click();
      EXPECT_EQ(geschlossen, 1);
      return d.result();
    });
    prompter.answer(antwort);
    TfrmSchuelerImportTabelle frm;
    frm.Execute("Schueler");
    EXPECT_EQ(pupils("Name"), "");
  }
}

// The pupil export's workbook has its columns in another order and more of them: each lands under the
// grid's heading of the same name, and the transfer takes what the grid shows.
TEST_F(SchuelerImportTabelle, ThePupilExportsWorkbookReadsBackByItsHeadings) {
  exec("INSERT INTO Schueler (Name, Vorname, Geschlecht, Geburtsdatum, Schulform, Stufe, Klasse, Staat, Staat2, "
       "Ort, EMail, NV) VALUES "
       "('Łukasz', 'Ayşe', 'W', '2012-04-03', 'GS', 3, '3a', 'PL', 'TR', 'Köln', 'a@example.org', 1), "
       "('Kurz', 'Tim', 'M', '2013-05-06', 'GS', 2, '2b', '', '', '', '', 0), "
       "('Zorn', 'Zoë', 'W', '2011-01-31', 'GS', 4, '4c', '', '', '', '', 0)");
  const QString xlsx = dir.file("Schuelerdaten.xlsx");
  TKLSchuelerExport exp("SELECT * FROM Schueler ORDER BY ID");
  exp.FFileName = xlsx;
  ASSERT_TRUE(exp.ExportXLS()) << exp.Fehler.toStdString();
  exec("DELETE FROM Schueler");

  TfrmSchuelerImportTabelle frm;
  prompter.button(ui::mrOk);  // the columns the grid has no place for
  ASSERT_TRUE(frm.ImportXLS(xlsx));
  EXPECT_TRUE(prompter.last().content.contains("Staat 2, NV, Ortsteil")) << prompter.last().content.toStdString();
  EXPECT_FALSE(prompter.last().content.contains("E-Mail"));
  EXPECT_EQ(frm.sg->horizontalHeaderItem(stName)->text(), "Name *");
  EXPECT_EQ(frm.Zeilen().first().join('|').toStdString(),
            "GS|3|3a|Łukasz|Ayşe|W|03.04.2012||PL|||||Köln|||a@example.org");
  const TSchuelerTabelleErgebnis e = SchuelerTabelleUebernehmen(frm.Zeilen());
  EXPECT_EQ(e.Eingefuegt, 3);
  EXPECT_EQ(e.Ausgelassen, 0);
  // As exported, but for the state a new pupil gets when the sheet leaves it empty.
  EXPECT_EQ(pupils("Name, Vorname, Geschlecht, Geburtsdatum, Schulform, Stufe, Klasse, Staat, Ort, EMail"),
            "Kurz|Tim|M|2013-05-06|GS|2|2b|DE||\nZorn|Zoë|W|2011-01-31|GS|4|4c|DE||\n"
            "Łukasz|Ayşe|W|2012-04-03|GS|3|3a|PL|Köln|a@example.org");

  // Typed entries are replaced only when the user agrees.
  frm.sg->setCurrentCell(0, 0);
  frm.PasteText("GS\t1\t1a\tNeu\tNina\tw\t05.06.2017");
  prompter.enter();  // "Nein"
  EXPECT_FALSE(frm.ImportXLS(xlsx));
  EXPECT_EQ(frm.Zeilen().first().value(stName), "Neu");

  // A sheet without the headings "Name" and "Vorname" changes nothing.
  files::WorkbookSheet blatt;
  blatt.name = "Schüler";
  blatt.rows = {{"Nachname?", "Rufname"}, {"Kurz", "Tim"}};
  const QString fremd = dir.file("fremd.xlsx");
  ASSERT_TRUE(files::writeWorkbook(fremd, blatt));
  prompter.button(ui::mrOk);
  EXPECT_FALSE(frm.ImportXLS(fremd));
  EXPECT_TRUE(prompter.last().content.contains("\"Name\" und \"Vorname\""));
  EXPECT_EQ(frm.Zeilen().first().value(stName), "Neu");
}

}  // namespace

namespace {

// The warnings Qt gives while it lives.
struct QtWarnungen {
  static inline QStringList gesehen;
  QtMessageHandler vorher;
  QtWarnungen() {
    gesehen.clear();
    vorher = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { gesehen << text; });
  }
  ~QtWarnungen() { qInstallMessageHandler(vorher); }
};

// Typed into the cell editor the first key opens, then Enter, as a secretary types.
void tippeMitEnter(QTableWidget* g, const QString& text) {
  QKeyEvent taste(QEvent::KeyPress, text.at(0).toUpper().unicode(), Qt::NoModifier, text.left(1));
  QCoreApplication::sendEvent(g, &taste);
  QWidget* editor = g->indexWidget(g->currentIndex());
  ASSERT_NE(editor, nullptr) << text.toStdString();
  for (const QChar c : text.mid(1)) {
    QKeyEvent weiter(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(editor, &weiter);
  }
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(editor, &enter);
  QCoreApplication::processEvents();  // the editor closes through a queued call, the move follows
  QCoreApplication::processEvents();
}

}  // namespace

// Enter after typing moves one field on, as the window's help says; what the transfer cannot take is
// refused by row and value, and closing after that asks before the rows go.
TEST_F(SchuelerImportTabelle, EnterMovesOneFieldAndEveryRefusedRowIsNamed) {
  prompter.modal([&](QDialog& d) {
    auto& frm = static_cast<TfrmSchuelerImportTabelle&>(d);
    frm.show();
    frm.sg->setFocus();
    frm.sg->setCurrentCell(0, stName);
    {
      const QtWarnungen warnungen;
      for (const char* t : {"Kurz", "Kai", "m", "3.4.2013", "Celle"}) tippeMitEnter(frm.sg, QString::fromUtf8(t));
      EXPECT_TRUE(QtWarnungen::gesehen.filter("closeEditor").isEmpty()) << QtWarnungen::gesehen.join('\n').toStdString();
    }
    EXPECT_EQ(zelle(frm, 0, stName), "Kurz");
    EXPECT_EQ(zelle(frm, 0, stVorname), "Kai");
    EXPECT_EQ(zelle(frm, 0, stGeschlecht), "M");
    EXPECT_EQ(zelle(frm, 0, stGeburtsdatum), "03.04.2013");
    EXPECT_EQ(zelle(frm, 0, stGeburtsort), "Celle");
    EXPECT_EQ(frm.sg->currentColumn(), stStaat);
    // Enter on a cell without editor moves one field too.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(frm.sg, &enter);
    EXPECT_EQ(frm.sg->currentColumn(), stReligion);

    frm.sg->setCurrentCell(1, stName);
    frm.PasteText("Eins\tEva\t1\t01.02.2013\nJott\tJan\tJ\t01.02.2013\nPlus\tPia\t+\t01.02.2013\n"
                  "Alt\tAnna\tw\t1.1.1850\nFuenf\tFritz\tm\t5\nOhne\tOtto\tm\t\n\tNurVorname\tw\t01.02.2013");
    EXPECT_EQ(zelle(frm, 1, stGeschlecht), "1");
    EXPECT_EQ(zelle(frm, 4, stGeburtsdatum), "1.1.1850");  // kept as typed
    prompter.button(ui::mrCustom1);
    prompter.button(ui::mrOk);
    frm.btnImport->click();
    const QString text = prompter.last().content;
    for (const char* erwartet :
         {"Zeile 2 (Eins, Eva): Unbekannte Angabe \"1\" im Feld Geschlecht", "Zeile 3 (Jott, Jan): Unbekannte Angabe \"J\"",
          "Zeile 4 (Plus, Pia): Unbekannte Angabe \"+\"", "Zeile 5 (Alt, Anna): Das Geburtsdatum \"1.1.1850\" ist kein "
          "gültiges Datum.", "Zeile 6 (Fuenf, Fritz): Das Geburtsdatum \"5\" ist kein gültiges Datum.",
          "Ausgelassen (Name, Vorname, Geschlecht oder Geburtsdatum fehlt): 2\nZeile 7 (Ohne, Otto): Geburtsdatum fehlt\n"
          "Zeile 8 (, NurVorname): Name fehlt"})
      EXPECT_TRUE(text.contains(QString::fromUtf8(erwartet))) << erwartet << "\n" << text.toStdString();
    // Closing now asks, naming the rows that would go.
    prompter.answer(test::Answer::enter_());
    frm.btnClose->click();
    EXPECT_EQ(prompter.last().instruction, "Einträge verwerfen?");
    EXPECT_TRUE(prompter.last().content.contains("Zeile 7 (Ohne, Otto): Geburtsdatum fehlt"));
    EXPECT_TRUE(frm.isVisible());
    prompter.button(ui::mrCustom1);
    frm.btnClose->click();
    return d.result();
  });
  TfrmSchuelerImportTabelle frm;
  frm.Execute("Schueler");
  EXPECT_EQ(pupils("Name, Vorname, Geschlecht, Geburtsdatum, Geburtsort"), "Kurz|Kai|M|2013-04-03|Celle");
}

// A workbook saved by a spreadsheet program: a postcode stored as the number 1067 with the format
// "00000", a class merged over three rows, a hidden column. The grid holds what the sheet shows and
// says what it read that the sheet did not show plainly.
TEST_F(SchuelerImportTabelle, AWorkbookIsReadAsItsSheetShowsIt) {
  const QString path = dir.file("calc.xlsx");
  {
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Schüler");
    lxw_format* plz = workbook_add_format(wb);
    format_set_num_format(plz, "00000");
    int c = 0;
    for (const char* kopf : {"Klasse", "Name", "Vorname", "PLZ", "Ort"}) worksheet_write_string(ws, 0, lxw_col_t(c++), kopf, nullptr);
    for (int r = 1; r <= 3; ++r) {
      worksheet_write_string(ws, lxw_row_t(r), 1, QStringLiteral("Kind%1").arg(r).toUtf8().constData(), nullptr);
      worksheet_write_string(ws, lxw_row_t(r), 2, "Vorname", nullptr);
      worksheet_write_number(ws, lxw_row_t(r), 3, 1067, plz);
      worksheet_write_string(ws, lxw_row_t(r), 4, "Dresden", nullptr);
    }
    worksheet_merge_range(ws, 1, 0, 3, 0, "5a", nullptr);
    lxw_row_col_options versteckt = {LXW_TRUE, 0, 0};
    worksheet_set_column_opt(ws, 4, 4, 10, nullptr, &versteckt);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
  }
  TfrmSchuelerImportTabelle frm;
  prompter.button(ui::mrOk);
  ASSERT_TRUE(frm.ImportXLS(path));
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(zelle(frm, r, stKlasse), "5a") << r;
    EXPECT_EQ(zelle(frm, r, stPLZ), "01067") << r;
    EXPECT_EQ(zelle(frm, r, stOrt), "Dresden") << r;
  }
  EXPECT_TRUE(prompter.last().content.contains("ausgeblendet und wurden eingelesen:\n\nOrt")) << prompter.last().content.toStdString();
  EXPECT_TRUE(prompter.last().content.contains("In der Spalte \"Klasse\" sind Zellen verbunden: Ihr Wert wurde auch in die "
                                               "Zeilen 2, 3 eingetragen."));
}

// A few bytes of merged ranges repeated over 7,000 rows and every column: the sheet is read at once
// and the note names the rows as runs, not seven thousand numbers a column.
TEST_F(SchuelerImportTabelle, RepeatedMergedRangesAreReadOnceAndNamedAsRuns) {
  const QString path = dir.file("verbunden.xlsx");
  ASSERT_TRUE(test::writeRawXlsx(
      path, QStringLiteral("Schüler"),
      "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Name</t></is></c>"
      "<c r=\"B1\" t=\"inlineStr\"><is><t>Vorname</t></is></c><c r=\"C1\" t=\"inlineStr\"><is><t>Klasse</t></is></c></row>"
      "<row r=\"2\"><c r=\"C2\" t=\"inlineStr\"><is><t>5a</t></is></c></row></sheetData><mergeCells>" +
          QByteArray("<mergeCell ref=\"C2:C5000\"/>").repeated(20000) + "</mergeCells>"));
  TfrmSchuelerImportTabelle frm;
  prompter.button(ui::mrOk);
  ASSERT_TRUE(frm.ImportXLS(path));
  EXPECT_EQ(frm.sg->rowCount(), 4999);
  EXPECT_EQ(zelle(frm, 4998, stKlasse), "5a");
  EXPECT_EQ(prompter.last().content, QStringLiteral("In der Spalte \"Klasse\" sind Zellen verbunden: Ihr Wert wurde "
                                                    "auch in die Zeilen 2–4999 eingetragen."));
}
