// What the report-card overview prints, previews and exports, on a real data file: workbook and
// clipboard, the grid as PDF, the preview page and its report variables, the projector view.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QPrintDialog>
#include <QPrinter>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include "core/KLProg.h"
#include "core/KLSystem.h"
#include "platform/files/WorkbookReader.h"
#include "platform/files/ZipArchive.h"
#include "platform/report/PreviewWidget.h"
#include "platform/sys/Clock.h"
#include "tests/windows/grades/NotentabelleFixture.h"
#include "tests/support/PdfTools.h"
#include "tests/support/WorkbookRows.h"

namespace {

using F = TfrmNotentabelle;

class NotentabelleDruck : public test::NotentabelleFixture {
 protected:
  void SetUp() override {
    NotentabelleFixture::SetUp();
    saved = {EntwertungLeerfelder, TextendeMarkieren, klNotensammlung->NotenAlsText, AuswahlSJ, AuswahlHJ};
    EntwertungLeerfelder = TextendeMarkieren = false;
    addNote(anna, "DE", "2", sj, hj);
    addNote(anna, "MA", "3", sj, hj);
    addNote(ben, "DE", "5", sj, hj, "E");
  }
  void TearDown() override {
    std::tie(EntwertungLeerfelder, TextendeMarkieren, klNotensammlung->NotenAlsText, AuswahlSJ, AuswahlHJ) = saved;
    AuswahlDatenfeld.clear();
    AuswahlTitel.clear();
    NotentabelleFixture::TearDown();
  }

  // Answers the print dialog with a PDF file and returns its path.
  QString druckInPdf(const QString& name) {
    const QString pdf = dir.file(name);
    prompter.modal([pdf](QDialog& d) {
      auto* dialog = qobject_cast<QPrintDialog*>(&d);
      EXPECT_NE(dialog, nullptr);
      if (!dialog) return int(QDialog::Rejected);
      dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
      dialog->printer()->setOutputFileName(pdf);
      return int(QDialog::Accepted);
    });
    return pdf;
  }

  // "595 x 842 pts (A4)": width below height.
  static bool hochformat(const QString& pdf) {
    const QStringList teile = test::pdfInfo(pdf, "Page size").split(' ');
    return teile.size() > 2 && teile[0].toDouble() < teile[2].toDouble();
  }

  std::tuple<bool, bool, bool, int, int> saved;
};

TEST_F(NotentabelleDruck, WorkbookLeavesOutIdAndCombinedNameAndRefusesTheDataFile) {
  exec(QStringLiteral("UPDATE Schueler SET Geburtsdatum = '1965-07-01' WHERE ID = %1").arg(anna));
  F frm;
  frm.FillGruppe(sj, hj);
  const QString xlsx = dir.file("gruppe.xlsx");
  const int beeps = prompter.beeps();
  prompter.file(xlsx);
  ASSERT_TRUE(frm.ExportXLS());
  const ui::Shown save = prompter.last();
  EXPECT_EQ(save.title, "Tabelle speichern unter...");
  EXPECT_EQ(save.instruction, "Excel-Tabelle (*.xlsx)");
  EXPECT_TRUE(save.content.endsWith(QStringLiteral("|Zeugnisnoten %1-%2-%3.xlsx").arg(sj).arg(sj + 1).arg(hj)));
  EXPECT_EQ(prompter.beeps(), beeps + 1);
  // Read back: the sheet holds the grid from the separate name columns on, as the grid shows it.
  files::ZipReader zip;
  ASSERT_TRUE(zip.open(xlsx)) << zip.error().toStdString();
  EXPECT_GE(zip.indexOf("xl/worksheets/sheet1.xml"), 0);
  zip.close();
  QList<files::WorkbookRow> gelesen;
  ASSERT_TRUE(files::readWorkbook(xlsx, QString(), gelesen));
  const QList<QStringList> zeilen = test::rowTexts(gelesen);
  ASSERT_EQ(zeilen.size(), 4);  // header, Anna, Ben, averages
  EXPECT_EQ(zeilen[0], QStringList({"Name", "Vorname", "Geschlecht", "Geburtsdatum", "Klasse", "SJ", "HJ", "DE", "MA", "-D-"}));
  EXPECT_EQ(zeilen[1].mid(0, 2), QStringList({"Adler", "Anna"}));
  EXPECT_EQ(zeilen[2].value(7), "5 E");
  // The birth date is a date cell, read back in the German form; school year and half-year are numbers.
  EXPECT_EQ(zeilen[1].value(3), "01.07.1965");
  QStringList anna = frm.ExportZeilen(frm.Gruppe())[1];
  anna[3] = "01.07.1965";
  EXPECT_EQ(zeilen[1], anna);
  EXPECT_EQ(zeilen[2], frm.ExportZeilen(frm.Gruppe())[2]);
  ASSERT_TRUE(zip.open(xlsx));
  QByteArray strings, sheet;
  ASSERT_TRUE(zip.read(zip.indexOf("xl/sharedStrings.xml"), strings, 1 << 20));
  ASSERT_TRUE(zip.read(zip.indexOf("xl/worksheets/sheet1.xml"), sheet, 1 << 20));
  zip.close();
  EXPECT_FALSE(strings.contains("1965-07-01"));
  EXPECT_FALSE(strings.contains(QStringLiteral("<t>%1</t>").arg(sj).toUtf8()));
  EXPECT_TRUE(sheet.contains(QStringLiteral("<v>%1</v>").arg(sj).toUtf8()));
  EXPECT_EQ(zeilen[3].value(7), frm.ExportZeilen(frm.Gruppe())[3].value(7));  // the averages row
  // The open data file is never the target; the next dialog starts in the folder chosen last.
  const QByteArray vorher = test::bytesOf(klProg->AFileName);
  prompter.file(klProg->AFileName);
  prompter.button(ui::mrOk);
  EXPECT_FALSE(frm.ExportXLS());
  EXPECT_TRUE(prompter.last().content.contains("geöffnete Datendatei"));
  EXPECT_EQ(test::bytesOf(klProg->AFileName), vorher);
  EXPECT_TRUE(prompter.shown().at(prompter.shown().size() - 2).content.startsWith(dir.path() + "|"));
}

TEST_F(NotentabelleDruck, ClipboardGetsTheGridWithoutIdAndCombinedName) {
  F frm;
  frm.FillGruppe(sj, hj);
  const int beeps = prompter.beeps();
  frm.CopyToClipboard();
  const QStringList zeilen = QApplication::clipboard()->text().split('\n');
  ASSERT_GE(zeilen.size(), 4);
  EXPECT_EQ(zeilen[0], "Name\tVorname\tGeschlecht\tGeburtsdatum\tKlasse\tSJ\tHJ\tDE\tMA\t-D-");
  EXPECT_TRUE(zeilen[1].startsWith("Adler\tAnna\t"));
  EXPECT_TRUE(zeilen[3].startsWith("\t\t\t\t\t\t\t"));  // the averages row
  EXPECT_EQ(prompter.beeps(), beeps + 1);

  // The tools menu: everything on the group page, the one-subject list only there.
  auto* einzelfach = frm.findChild<QAction*>("pmnuPrintEinzelfach");
  emit frm.ToolsMenu()->aboutToShow();
  EXPECT_TRUE(einzelfach->isEnabled());
  frm.Seiten()->setCurrentIndex(1);  // the pupil page without a pupil
  emit frm.ToolsMenu()->aboutToShow();
  EXPECT_FALSE(einzelfach->isEnabled());
  EXPECT_FALSE(frm.findChild<QAction*>("pmnuCopyClipboard")->isEnabled());
}

TEST_F(NotentabelleDruck, GridPrintsLandscapeAboveTwentyFiveColumnsWithTitleAndMarks) {
  addNote(anna, "DE", "5", hj == 1 ? sj - 1 : sj, hj == 1 ? 2 : 1);  // the half-year before
  {
    F frm;
    frm.FillGruppe(sj, hj);
    const QString pdf = druckInPdf("schmal.pdf");
    ASSERT_TRUE(frm.PrintGitter());
    EXPECT_TRUE(hochformat(pdf)) << test::pdfInfo(pdf, "Page size").toStdString();
    const QString text = test::pdfText(pdf);
    EXPECT_TRUE(text.contains(frm.GruppeName().simplified().split(' ').first()));
    EXPECT_TRUE(text.contains("Adler, Anna"));
    EXPECT_TRUE(text.contains("1/1"));
    EXPECT_FALSE(text.contains("Geburtsdatum"));
    // The pupil page prints the half-year texts with the subject and average columns.
    frm.FillSchuelerListe();
    frm.FillSchueler(int(anna));
    frm.Seiten()->setCurrentIndex(1);
    const QString einzeln = druckInPdf("schueler.pdf");
    ASSERT_TRUE(frm.PrintGitter());
    const QString seite = test::pdfText(einzeln);
    EXPECT_TRUE(seite.contains(JahrToSchuljahr(sj))) << seite.toStdString();
    EXPECT_TRUE(seite.contains("-D1-"));
    EXPECT_TRUE(seite.contains("Anna Adler"));  // the title
  }
  // 17 more subjects make 28 columns.
  for (int i = 1; i <= 17; ++i) {
    exec(QStringLiteral("INSERT INTO Faecher (Name, Pos) VALUES ('F%1', %2)").arg(i, 2, 10, QLatin1Char('0')).arg(100 + i));
    addNote(ben, QStringLiteral("F%1").arg(i, 2, 10, QLatin1Char('0')), "[PAGE#]", sj, hj);
  }
  F frm;
  frm.FillGruppe(sj, hj);
  ASSERT_GT(frm.Gruppe()->columnCount(), 25);
  const QString pdf = druckInPdf("breit.pdf");
  ASSERT_TRUE(frm.PrintGitter());
  EXPECT_FALSE(hochformat(pdf)) << test::pdfInfo(pdf, "Page size").toStdString();
  const QString text = test::pdfText(pdf);
  EXPECT_TRUE(text.contains("F17"));
  EXPECT_TRUE(text.contains("[PAGE#]"));  // cell texts print as they stand
  // The jump mark prints fuchsia.
  bool fuchsia = false;
  for (const report::PreparedObject& o : frm.GitterDruck().page(0).objects)
    fuchsia = fuchsia || (o.style.fill == QColor(0xFF, 0x00, 0xFF) && o.text() == "2");
  EXPECT_TRUE(fuchsia);
}

TEST_F(NotentabelleDruck, PreviewShowsThePupilsHalfYearAndKeepsItsZoom) {
  F frm;
  frm.FillSchuelerListe();
  frm.FillGruppe(sj, hj);
  frm.FillSchueler(int(anna));
  EXPECT_EQ(AuswahlSJ, sj);
  EXPECT_EQ(AuswahlHJ, hj);
  const report::PreparedReport& seiten = frm.Vorschau().prepared();
  ASSERT_EQ(seiten.pageCount(), 1);
  const QString text = seiten.texts(0).join('\n');
  EXPECT_TRUE(text.contains("Zeugnisdaten   Schuljahr")) << text.toStdString();
  // Anna has no birth date: the joining ", geb." is left out with it.
  EXPECT_TRUE(text.contains("Anna Adler")) << text.toStdString();
  EXPECT_FALSE(text.contains("geb.")) << text.toStdString();
  EXPECT_TRUE(text.contains("- 2 -")) << text.toStdString();
  EXPECT_TRUE(text.contains(klProg->PName));
  EXPECT_FALSE(text.contains("Zeugnis für"));  // the head of further pages
  const QString pdf = druckInPdf("vorschau.pdf");
  ASSERT_TRUE(frm.VorschauDrucken());
  EXPECT_TRUE(test::pdfText(pdf).contains("Zeugnisdaten"));

  auto* preview = frm.findChild<report::PreviewWidget*>("frxPreview1");
  frm.SetVorschauZoom(F::vz100);
  // A pupil without entries in the half-year: an empty preview, the zoom stays.
  exec(QStringLiteral("DELETE FROM Notensammlung WHERE SID=%1").arg(ben));
  frm.SchuelerSchritt(1);
  EXPECT_EQ(frm.SchuelerID(), ben);
  EXPECT_EQ(seiten.pageCount(), 0);
  EXPECT_EQ(preview->zoomMode(), report::PreviewWidget::ZoomMode::Factor);
  EXPECT_DOUBLE_EQ(preview->zoom(), 1.0);
  // "Formular Drucken..." on the empty preview says that there are no grades yet.
  prompter.button(ui::mrOk);
  EXPECT_FALSE(frm.VorschauDrucken());
  EXPECT_EQ(prompter.last().kind, "message");
  EXPECT_TRUE(prompter.last().content.startsWith("Für den Schüler sind in diesem Halbjahr noch keine Einträge in der "
                                                 "Notensammlung vorhanden."));

  frm.Seiten()->setCurrentIndex(2);
  EXPECT_TRUE(frm.Titel().endsWith(QStringLiteral("   %1 %2. Halbjahr").arg(JahrToSchuljahr(sj)).arg(hj)))
      << frm.Titel().toStdString();
  // The tools button opens the preview menu here; the print buttons are for the grids.
  EXPECT_EQ(test::child<QToolButton>(frm, "btnTools")->menu(), frm.VorschauMenu());
  EXPECT_TRUE(test::child<QPushButton>(frm, "btPrintZeugnis")->isHidden());
}

TEST_F(NotentabelleDruck, ProjectorViewAnnouncesItselfAndClosesTheWindow) {
  F frm;
  frm.FillSchuelerListe();
  frm.FillSchueler(int(anna));
  prompter.button(ui::mrOk);
  frm.SetVollbild(true);
  EXPECT_EQ(prompter.last().instruction, "Vollbildanzeige");
  EXPECT_TRUE(prompter.last().content.contains("Bild-Auf"));
  EXPECT_TRUE(frm.Vollbild());
  EXPECT_TRUE(frm.findChild<QWidget*>("pnUnten")->isHidden());
  EXPECT_TRUE(frm.windowFlags() & Qt::FramelessWindowHint);
  frm.SetVollbild(false);
  EXPECT_EQ(frm.result(), QDialog::Accepted);
}

TEST_F(NotentabelleDruck, ReportVariablesOfThePreview) {
  addNote(anna, "Arbeitsverhalten", "", sj, hj, {}, "Anna entspricht den Erwartungen.");
  addNote(anna, "Bemerkung", "", sj, hj, {}, "Fleißig.");
  sys::setNow(QDateTime(QDate(2024, 5, 6), QTime(10, 0)));
  F frm;
  frm.FillSchuelerListe();
  frm.FillGruppe(sj, hj);
  frm.FillSchueler(int(anna));
  const struct {
    const char* name;
    bool entwertung, textende, inWorten;
    std::optional<QString> value;
  } cases[] = {
      {"Zeugnis.Note_MA", false, false, false, "3"},
      {"Zeugnis.Note_MA", false, false, true, "befriedigend"},  // the grade collection's switch
      {"Zeugnis.Note_EN", false, false, false, ""},
      {"Zeugnis.Note_EN", true, false, false, "---"},
      {"Zeugnis.Note_AV", false, false, false, "C"},
      {"Zeugnis.Text_Bemerkung", false, true, false, "Fleißig. •/•"},
      {"Zeugnis.Text_Sport", true, true, false, "- kein Eintrag -"},
      {"Zeugnis.NotenAnzahl3", false, false, false, "1"},
      {"Zeugnis.NotenAnzahl4", false, false, false, ""},
      {"Fach.Name", false, false, false, ""},
      {"Dokument.Bezeichnung", false, false, false, std::nullopt},
      {"schule.Name", false, false, false, std::nullopt},
      {"Datum", false, false, false, "06.05.2024"},
      {"Notensammlung.SID", false, false, false, QString::number(anna)},
      {"Notensammlung.SJ", false, false, false, QString::number(sj)},
  };
  for (const auto& c : cases) {
    EntwertungLeerfelder = c.entwertung;
    TextendeMarkieren = c.textende;
    klNotensammlung->NotenAlsText = c.inWorten;
    EXPECT_EQ(frm.frxReport1GetValue(c.name, QString()), c.value) << c.name;
  }
  AuswahlHJ = 3;
  EXPECT_EQ(frm.frxReport1GetValue("Auswahl.Halbjahr", QString()), "1+2");
}

TEST_F(NotentabelleDruck, PrintButtonsHandTheRowsPupilToTheReportPrints) {
  F frm;
  frm.FillSchuelerListe();
  frm.FillSchueler(int(ben));
  frm.FillGruppe(sj, hj);
  frm.Gruppe()->setCurrentCell(0, F::colErstesFach);  // Anna's DE
  QString titel;
  prompter.modal([&](QDialog& d) {
    titel = d.objectName();
    return int(QDialog::Rejected);
  });
  frm.btPrintZeugnisClick(true);
  EXPECT_EQ(titel, "frmPreviewFR");
  EXPECT_EQ(klSchueler->ID, ben);  // the pupil page's pupil stays current

  // The one-subject list takes the current column's subject.
  titel.clear();
  prompter.modal([&](QDialog& d) {
    titel = d.objectName();
    return int(QDialog::Rejected);
  });
  frm.pmnuPrintEinzelfachClick();
  EXPECT_EQ(titel, "frmPreviewFR");
  EXPECT_EQ(AuswahlDatenfeld, "DE");
}

}  // namespace
