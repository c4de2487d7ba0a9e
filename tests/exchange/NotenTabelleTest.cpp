// The single-grade grid: pasting, the tools of its menu, workbooks out and in, and the take-over that
// this version only confirms.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTableWidget>

#include "exchange/fNotensammlungImportTabelle.h"
#include "platform/files/Workbook.h"
#include "tests/core/DataFixture.h"
#include "tests/support/ForeignWorkbooks.h"

namespace {

class GradeGrid : public test::DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    create(dir.file("schule.klwkd"), "geheim");
  }
  TfrmNotensammlungImportTabelle frm;
};

}  // namespace

// "Geburtsdatum *" broke into three lines whose last one was cut at the bottom of the heading row.
TEST_F(GradeGrid, HeadingLinesFitTheirColumnsAndRow) {
  QTableWidget* g = frm.Grid;
  for (int c = 0; c < g->columnCount(); ++c) {
    const QTableWidgetItem* kopf = g->item(0, c);
    const QFontMetrics fm(kopf->font());
    const QStringList zeilen = kopf->text().split('\n');
    for (const QString& zeile : zeilen) EXPECT_LE(fm.horizontalAdvance(zeile) + 6, g->columnWidth(c)) << zeile.toStdString();
    EXPECT_LE(zeilen.size() * fm.lineSpacing(), g->rowHeight(0)) << kopf->text().toStdString();
  }
}

TEST_F(GradeGrid, PasteTidiesBirthDatesOnly) {
  QApplication::clipboard()->setText("Berg\tTom\t3.5.10\t2020\t1\tDE\tDeutsch 1\tE\t2\tgut\r\nKuhn\tIda\tx\t2021\t2\tMA\n");
  frm.Grid->setCurrentCell(1, 0);
  prompter.button(ui::mrCustom2);  // "Abbrechen": nothing pasted
  frm.Einfuegen();
  EXPECT_EQ(frm.Zelle(1, 0), "");
  EXPECT_EQ(prompter.last().defaultButton, ui::mrCustom2);
  prompter.button(ui::mrCustom1);
  frm.Einfuegen();
  EXPECT_EQ(frm.Zelle(1, 2), "03.05.2010");
  EXPECT_EQ(frm.Zelle(1, 6), "Deutsch 1");
  EXPECT_EQ(frm.Zelle(1, 9), "gut");
  EXPECT_EQ(frm.Zelle(2, 2), "");
  EXPECT_EQ(frm.Zelle(2, 5), "MA");
  EXPECT_EQ(frm.Zelle(0, 0), "Name *");  // the header row stays

  frm.Kopieren();
  EXPECT_TRUE(QApplication::clipboard()->text().contains("Kuhn\tIda\t\t2021\t2\tMA"));
}

TEST_F(GradeGrid, SchoolYearOfTheFirstEntryForAll) {
  for (int r : {1, 2, 4}) frm.SetZelle(r, 0, "Name" + QString::number(r));
  frm.SetZelle(3, 3, "1999");  // a row without a name keeps its cells
  frm.SetZelle(1, 3, "2020");
  frm.SetZelle(1, 4, "2");
  prompter.button(ui::mrCustom1);
  frm.SJHJFuerAlle();
  EXPECT_EQ(frm.Zelle(4, 3) + frm.Zelle(4, 4), "20202");
  EXPECT_EQ(frm.Zelle(3, 3), "1999");
  // An empty first data row empties the cells of every named row.
  for (int c = 0; c < 10; ++c) frm.SetZelle(1, c, "");
  prompter.button(ui::mrCustom1);
  frm.SJHJFuerAlle();
  EXPECT_EQ(frm.Zelle(2, 3) + frm.Zelle(2, 4), "");
}

TEST_F(GradeGrid, WorkbookOutAndInRestoresTheGrid) {
  frm.SetZelle(1, 0, "Müller");
  frm.SetZelle(1, 2, "03.05.2010");
  frm.SetZelle(1, 9, "Zwei\nZeilen");
  frm.SetZelle(1099, 5, "EN");
  const QString file = dir.file("Einzelnoten.xlsx");
  prompter.file(file);
  frm.ExcelSpeichern();
  frm.SetZelle(5, 5, "weg");
  prompter.file(file).button(ui::mrCustom1);  // "Einträge durch die Excel-Tabelle ersetzen"
  frm.ExcelLesen();
  EXPECT_EQ(frm.Zelle(0, 2), "Geburtsdatum *\n(TT.MM.JJJJ)");
  EXPECT_EQ(frm.Zelle(1, 0), "Müller");
  EXPECT_EQ(frm.Zelle(1, 2), "03.05.2010");
  EXPECT_EQ(frm.Zelle(1, 9), "Zwei\nZeilen");
  EXPECT_EQ(frm.Zelle(1099, 5), "EN");
  EXPECT_EQ(frm.Zelle(5, 5), "");

  // What lies outside the grid is dropped; a file that is no workbook is refused.
  files::WorkbookSheet sheet;
  sheet.name = "Notensammlung";
  QStringList breit;
  for (int c = 0; c < 12; ++c) breit << "S" + QString::number(c);
  sheet.rows << breit;
  for (int r = 1; r < 1200; ++r) sheet.rows << QStringList{"Z" + QString::number(r)};
  const QString gross = dir.file("gross.xlsx");
  ASSERT_TRUE(files::writeWorkbook(gross, sheet));
  prompter.file(gross);
  frm.ExcelLesen();
  EXPECT_EQ(frm.Zelle(0, 9), "S9");
  EXPECT_EQ(frm.Grid->columnCount(), 10);
  EXPECT_EQ(frm.Zelle(1099, 0), "Z1099");
  EXPECT_EQ(frm.Grid->rowCount(), 1100);
  prompter.file(writeFile(dir.file("kaputt.xlsx"), "PK kein zip"));
  prompter.button(ui::mrOk);
  frm.SetZelle(3, 3, "getippt");
  frm.ExcelLesen();
  EXPECT_TRUE(prompter.anyContains("Daten konnten nicht eingelesen werden."));
  // A refused file leaves the grid as it was.
  EXPECT_EQ(frm.Zelle(1099, 0), "Z1099");
  EXPECT_EQ(frm.Zelle(3, 3), "getippt");
}

// The take-over is not released, so rows typed or pasted are kept only in a workbook: closing asks
// first ("Abbrechen" keeps the window); saved, read, emptied or untouched, the window closes at once.
TEST_F(GradeGrid, ClosingAsksBeforeUnsavedRowsGo) {
  int geschlossen = 0;
  QObject::connect(&frm, &QDialog::finished, [&geschlossen] { ++geschlossen; });
  frm.done(QDialog::Accepted);
  EXPECT_EQ(geschlossen, 1);  // untouched

  frm.SetZelle(1, 0, "Berg");
  const int vorher = prompter.count();
  prompter.button(ui::mrCancel);
  frm.done(QDialog::Rejected);
  EXPECT_EQ(geschlossen, 1);
  EXPECT_EQ(prompter.count() - vorher, 1);
  EXPECT_EQ(frm.Zelle(1, 0), "Berg");
  prompter.button(ui::mrCustom1);  // "Schließen und Einträge verwerfen"
  frm.done(QDialog::Accepted);
  EXPECT_EQ(geschlossen, 2);

  // Saved as a workbook: nothing to lose.
  frm.SetZelle(2, 0, "Kuhn");
  prompter.file(dir.file("gesichert.xlsx"));
  frm.ExcelSpeichern();
  frm.done(QDialog::Accepted);
  EXPECT_EQ(geschlossen, 3);
  EXPECT_EQ(prompter.count() - vorher, 3);  // the two questions before and the save dialog, none after
}

// Workbooks of other spreadsheet programs: date cells show as dates, an empty text cell as an empty
// cell, in .xls as in .xlsx.
TEST_F(GradeGrid, ForeignWorkbooksShowDatesAndEmptyTextCells) {
  const QList<test::ForeignSheet> blaetter = {
      {"Notensammlung",
       {{"Name", "Vorname", "Geburtsdatum", "Schuljahr", "Halbjahr", "Fach"},
        {"Berg", QString(), QDate(2015, 3, 7), 2020.0, 1.0, "DE"},
        {"Kuhn", "Ida", QDate(2010, 5, 3), 2021.0, 2.0, QString()}}}};
  const QString xls = dir.file("Einzelnoten.xls");
  const QString xlsx = dir.file("Einzelnoten.xlsx");
  ASSERT_TRUE(test::writeForeignXls(xls, blaetter));
  ASSERT_TRUE(test::writeForeignXlsx(xlsx, blaetter));
  for (const QString& datei : {xls, xlsx}) {
    SCOPED_TRACE(datei.toStdString());
    prompter.file(datei);
    frm.ExcelLesen();
    EXPECT_FALSE(prompter.anyContains("Daten konnten nicht eingelesen werden."));
    EXPECT_EQ(frm.Zelle(1, 0) + "|" + frm.Zelle(1, 1) + "|" + frm.Zelle(1, 2) + "|" + frm.Zelle(1, 3), "Berg||07.03.2015|2020");
    EXPECT_EQ(frm.Zelle(2, 2) + "|" + frm.Zelle(2, 4) + "|" + frm.Zelle(2, 5), "03.05.2010|2|");
  }
}

TEST_F(GradeGrid, RowsAndTheConfirmedTakeOver) {
  frm.SetZelle(1, 0, "Berg");
  frm.Grid->setCurrentCell(1, 0);
  frm.ZeileEinfuegen();
  EXPECT_EQ(frm.Grid->rowCount(), 1101);
  EXPECT_EQ(frm.Zelle(1, 0), "Berg");
  frm.ZeileLoeschen();
  EXPECT_EQ(frm.Grid->rowCount(), 1100);
  EXPECT_EQ(frm.Zelle(1, 0), "");
  // Two rows (header and one data row): the data row is only emptied.
  frm.Grid->setRowCount(2);
  frm.SetZelle(1, 0, "Kuhn");
  frm.Grid->setCurrentCell(1, 0);
  frm.ZeileLoeschen();
  EXPECT_EQ(frm.Grid->rowCount(), 2);
  EXPECT_EQ(frm.Zelle(1, 0), "");

  frm.SetZelle(1, 0, "Kuhn");
  prompter.button(ui::mrCustom1).button(ui::mrOk);
  frm.Uebernehmen();
  // Named by the number beside the row: the heading is row 1.
  EXPECT_TRUE(prompter.anyContains("Zeile 2 (Kuhn, ): Name oder Vorname fehlt")) << prompter.last().content.toStdString();
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Notensammlung").toInt(), 0);
}
