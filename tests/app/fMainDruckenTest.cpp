// The main window's print action: the print dialog's choice printed over the pupils the grid shows,
// a built-in list and a report template of the collection, each written to PDF and read back.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <memory>

#include "core/Data.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "app/fMain.h"
#include "grades/KLNotensammlung.h"
#include "school/klSchule.h"
#include "platform/db/Query.h"
#include "tests/core/DataFixture.h"
#include "tests/support/FakeOpener.h"
#include "tests/support/PdfTools.h"
#include "tests/support/Widgets.h"
#include "tests/texts/PreviewPdf.h"
#include "texts/KLFormular.h"
#include "texts/fPrint.h"
#include "texts/fPreviewWPT.h"

namespace {

using test::child;

// Three pupils, two in 5a and one in 6b, each with a DE grade in the current half-year; the grid
// is filtered to 5a, so prints must list Anna and Ben but not Clara.
class MainWindowPrint : public test::DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    frm = std::make_unique<TfrmMain>();
    create(dir.file("Schule.klwkd"), QStringLiteral("Kennwort-1"));
    // create uses fatal assertions; if it failed there is no file to fill.
    if (HasFatalFailure()) return;
    const int anna = int(addPupil("Adler", "Anna", "5a"));
    const int ben = int(addPupil("Becker", "Ben", "5a"));
    const int clara = int(addPupil("Cramer", "Clara", "6b"));
    // The current school year and half-year of the collection, so the grades fall in the half-year
    // the prints use.
    sj = klNotensammlung->ASJ;
    hj = klNotensammlung->AHJ;
    for (const auto& [sid, note] : {std::pair{anna, "2"}, {ben, "3"}, {clara, "4"}}) {
      db::Query q(&dmData->DBConnection,
                  "INSERT INTO Notensammlung (SID, SJ, HJ, FachKZ, Note) VALUES (:S, :J, :H, 'DE', :N)");
      q.setParam("S", sid);
      q.setParam("J", sj);
      q.setParam("H", hj);
      q.setParam("N", note);
      ASSERT_TRUE(q.execute());
    }
    frm->RefreshMainWindow();
    child<QLineEdit>(*frm, "eFilter")->setText("Klasse: 5a");
  }
  // Resets the globals the print dialog sets, so a choice does not carry into the next test.
  void TearDown() override {
    frm.reset();
    AuswahlFormularID = 0;
    AuswahlFormularKategorie.clear();
    AuswahlTitel.clear();
    DataFixture::TearDown();
  }

  // The print dialog picks AValue.
  void choose(int AValue) {
    prompter.modal([AValue](QDialog& d) {
      auto& p = dynamic_cast<TfrmPrint&>(d);
      EXPECT_EQ(p.windowTitle(), "Drucken - Formular auswählen");
      p.tvFormu->WertAuswaehlen(AValue);
      p.btOK->click();
      return d.result();
    });
  }

  // The print action: the dialog picks AValue, the preview writes a PDF file; the file's text.
  QString print(int AValue) {
    choose(AValue);
    // The file name uses -AValue: -100 gives druck100.pdf, a form ID of 5 gives druck-5.pdf.
    const QString file = dir.file(QStringLiteral("druck%1.pdf").arg(-AValue));
    // The queued preview handler writes the shown document to that file.
    prompter.modal(test::previewToPdf(prompter, file));
    QAction* a = frm->findChild<QAction*>("acPrint");
    EXPECT_TRUE(a->isEnabled());
    a->trigger();
    // simplified collapses line breaks and runs of blanks, so phrases split across lines still
    // match.
    return test::pdfText(file).simplified();
  }

  std::unique_ptr<TfrmMain> frm;
  int sj = 0, hj = 0;
};

TEST_F(MainWindowPrint, AGradeListCoversThePupilsOfTheGrid) {
  const QString text = print(-100);
  EXPECT_EQ(AuswahlFormularID, -100);
  EXPECT_EQ(AuswahlFormularKategorie, "Notensammlung");
  EXPECT_TRUE(text.contains(QStringLiteral("Notensammlung - Zeugnis %1 %2. Halbjahr").arg(JahrToSchuljahr(sj)).arg(hj)))
      << text.toStdString();
  EXPECT_TRUE(text.contains("Adler, Anna"));
  EXPECT_TRUE(text.contains("Becker, Ben"));
  // Cramer is in 6b and outside the grid's filter.
  EXPECT_FALSE(text.contains("Cramer"));
  EXPECT_TRUE(text.contains("Seite 1 von 1"));
  // The grid's filter "Klasse: 5a" comes out as "Klasse 5a".
  EXPECT_EQ(AuswahlFilter, "Klasse 5a");
  // The print query is closed again afterwards.
  EXPECT_FALSE(dmData->QYPrint.isOpen());
}

TEST_F(MainWindowPrint, AReportTemplateOfTheCollectionListsThePupilsOfTheGrid) {
  const int id = klFormularsammlung->GetIDFromName("Klassenliste");
  ASSERT_GT(id, 0);
  AuswahlFormularKategorie = "Listen";
  const QString text = print(id);
  EXPECT_TRUE(text.contains("Adler, Anna")) << text.toStdString();
  EXPECT_TRUE(text.contains("Becker, Ben"));
  EXPECT_FALSE(text.contains("Cramer"));
  // The list keeps the grid's name order.
  EXPECT_LT(text.indexOf("Adler"), text.indexOf("Becker"));
  EXPECT_EQ(AuswahlFormularID, id);
}

TEST_F(MainWindowPrint, AReportCardFormGoesToTheWordProcessorPreviewWithTheReportSwitches) {
  const int id = klFormularsammlung->GetIDFromName("Zeugnis allgemein");
  ASSERT_GT(id, 0);
  // The option stored in the file turns on the global DruckNotenAlsText for the print; it is reset
  // at the end since it is global.
  klOptions->WriteDBBool("NOTENSAMMLUNG", "NotenAlsText", true);
  AuswahlFormularKategorie = "Zeugnis";
  choose(id);
  QString status;
  prompter.modal([&](QDialog& d) {
    auto& w = dynamic_cast<TfrmPreviewWPT&>(d);
    // Status panels 0 and 2 hold the pupil count and the form name.
    status = w.Status[0]->text() + "|" + w.Status[2]->text();
    return int(QDialog::Rejected);
  });
  frm->findChild<QAction*>("acPrint")->trigger();
  EXPECT_TRUE(DruckNotenAlsText);
  EXPECT_EQ(status, "2 Schüler|Zeugnis allgemein");  // the pupils of the grid
  DruckNotenAlsText = false;
}

// The class moved up within the half-year: its report cards still show the class and level kept for it.
TEST_F(MainWindowPrint, AReportCardShowsTheClassOfItsHalfYearAfterAPromotion) {
  test::FakeOpener opener;  // the written PDF is shown; no viewer starts
  // Snapshot rows for the 5a pupils with level 5 in the current half-year, written before the
  // promotion.
  ASSERT_TRUE(dmData->DBConnection.exec(QStringLiteral("INSERT INTO SchuelerHalbjahre (SID, SJ, HJ, Klasse, Stufe) SELECT "
                                                       "ID, %1, %2, Klasse, 5 FROM Schueler WHERE Klasse='5a'")
                                            .arg(sj)
                                            .arg(hj)));
  // Promoted within the half-year: the report card must still show 5a from the snapshot.
  ASSERT_TRUE(dmData->DBConnection.exec("UPDATE Schueler SET Klasse='6a', Stufe=6 WHERE Klasse='5a'"));
  child<QLineEdit>(*frm, "eFilter")->setText("Klasse: 6a");
  const int id = klFormularsammlung->GetIDFromName("Zeugnis allgemein");
  ASSERT_GT(id, 0);
  AuswahlFormularKategorie = "Zeugnis";
  choose(id);
  const QString file = dir.file("zeugnis.pdf");
  prompter.modal([&](QDialog& d) {
    dynamic_cast<TfrmPreviewWPT&>(d).PDFDokument(file);
    return int(QDialog::Rejected);
  });
  frm->findChild<QAction*>("acPrint")->trigger();
  const QString text = test::pdfText(file).simplified();
  EXPECT_TRUE(text.contains("Anna Adler")) << text.toStdString();
  EXPECT_TRUE(text.contains("Klasse 5a")) << text.toStdString();
  EXPECT_FALSE(text.contains("6a")) << text.toStdString();
}

TEST_F(MainWindowPrint, AFormOfAnotherTypeCannotBePrinted) {
  const int id = klFormularsammlung->GetIDFromName("Elternbrief");
  ASSERT_GT(id, 0);
  // A type the print action does not accept.
  db::Query q(&dmData->DBConnection, "UPDATE Formulare SET Typ = 'STT' WHERE ID = :ID");
  q.setParam("ID", id);
  ASSERT_TRUE(q.execute());
  AuswahlFormularKategorie = "Elternbriefe";
  choose(id);
  // OK answers the message about the invalid form type.
  prompter.button(ui::mrOk);
  frm->findChild<QAction*>("acPrint")->trigger();
  EXPECT_TRUE(prompter.anyContains("Ungültiger Formulartyp"));
  EXPECT_FALSE(DruckNotenAlsText);
}

TEST_F(MainWindowPrint, CancellingTheDialogPrintsNothing) {
  const int modal = prompter.count("modal");
  prompter.modal([](QDialog& d) { return test::cancelDialog(d); });
  frm->findChild<QAction*>("acPrint")->trigger();
  // Only the print dialog itself opened, and no print query is left open.
  EXPECT_EQ(prompter.count("modal"), modal + 1);
  EXPECT_FALSE(dmData->QYPrint.isOpen());
}

}  // namespace
