// The report-template preview: kinds by band name, report cards per pupil with their own forms, a
// template file over a list, and the designer's save into the collection.
#include <gtest/gtest.h>

#include <utility>

#include <QBuffer>
#include <QFile>
#include <QImage>

#include "core/Data.h"
#include "core/KLFile.h"
#include "school/KLSchuelerHalbjahr.h"
#include "platform/report/DesignerWindow.h"
#include "platform/report/PreviewWidget.h"
#include "platform/sys/PasswordHash.h"
#include "tests/core/PasswordPrompt.h"
#include "tests/texts/FormularFixture.h"
#include "texts/fKLPreviewFR.h"

namespace {

using test::child;

// FormularArtVonBaendern returns the kind and, through its out parameter, the band that decided
// it; an empty list or unknown names give faFormular and an empty band.
TEST(PreviewFR, TheKindFollowsTheFirstKnownDataBand) {
  const struct {
    QStringList bands;
    TFormularArt art;
    const char* band;
  } cases[] = {
      {{}, faFormular, ""},
      {{"Daten1"}, faFormular, ""},
      {{"Notenliste"}, faNotenliste, "Notenliste"},
      {{"faecherliste"}, faNotenliste, "faecherliste"},
      {{"Zeugnisliste", "Schueler"}, faKlassenliste, "Schueler"},  // Schueler is asked for first
      {{"Dokument"}, faDokumente, "Dokument"},
      {{"Kalender", "Fehlzeiten"}, faFehlzeiten, "Fehlzeiten"},
      {{"Notenliste", "Datenliste"}, faDatenliste, "Datenliste"},
      {{"Zeugnisse"}, faZensurenliste, "Zeugnisse"},
  };
  // Some names win regardless of list order: "Datenliste" beats "Notenliste", and the unknown
  // "Kalender" is skipped in favour of "Fehlzeiten".
  for (const auto& c : cases) {
    QString band;
    EXPECT_EQ(FormularArtVonBaendern(c.bands, band), c.art) << c.bands.join(',').toStdString();
    EXPECT_EQ(band, c.band);
  }
}

class PreviewFRTest : public test::FormularFixture {
 protected:
  // One title band with one text holding kopf; a field in brackets such as [Schueler.Vorname] is
  // filled per pupil.
  static QByteArray karte(const QString& kopf) {
    return (R"(<report><page><band type="title" name="Kopf" height="10"><text name="Kopf" x="0" y="0" width="150" height="8">)" +
            kopf + "</text></band></page></report>")
        .toUtf8();
  }
  // Every pupil goes into class 4a; an empty formular means the pupil has no own form.
  static void pupil(const QString& vorname, const QString& formular = {}) {
    exec(QStringLiteral(
             "INSERT INTO Schueler (Name, Vorname, Klasse, Zeugnisformular) VALUES ('Muster', '%1', '4a', '%2')")
             .arg(vorname, formular));
  }
  // The first text of every page of the window's report.
  static QStringList heads(const TfrmPreviewFR& w) {
    QStringList out;
    // value(0) gives an empty string for a page with no text instead of failing.
    for (int p = 0; p < w.frxReport1.prepared().pageCount(); ++p) out << w.frxReport1.prepared().texts(p).value(0);
    return out;
  }
  // The print query is reset to all pupils ordered by ID, so pages follow insertion order.
  db::Query& print() {
    dmData->QYPrint.close();
    dmData->QYPrint.setSql("SELECT schueler.*, schueler.ID AS SID FROM Schueler ORDER BY ID");
    return dmData->QYPrint;
  }
};

TEST_F(PreviewFRTest, ReportCardsTakeEachPupilsOwnReportTemplate) {
  const int allgemein = addForm("Allgemein", "Zeugnis", "FR3", {}, {}, karte("Allgemein: [Schueler.Vorname]"));
  addForm("Eigenes", "Zeugnis", "FR3", {}, {}, karte("Eigenes: [Schueler.Vorname]"));
  // "Textform" has type VXZ, not FR3, so it cannot serve as a report template.
  addForm("Textform", "Zeugnis", "VXZ");
  pupil("Anna");
  pupil("Ben", "Eigenes");
  pupil("Cem", "Textform");  // not a report template: the chosen form
  QStringList shown;
  // The handler stores the first text of each page, checks the title and status, and rejects the
  // preview.
  prompter.modal([&](QDialog& d) {
    auto& w = dynamic_cast<TfrmPreviewFR&>(d);
    shown = heads(w);
    EXPECT_EQ(w.windowTitle(), "Druckvorschau");
    EXPECT_EQ(w.statusText(), " 3  Seiten     FR3     Allgemein");  // page count, the type, the form
    return int(QDialog::Rejected);
  });
  // The school year and half-year are set for the PDF name and restored at the end of the test.
  const int sj = std::exchange(AuswahlSJ, 2026), hj = std::exchange(AuswahlHJ, 1);
  TfrmPreviewFR w;
  w.executeDB("Zeugnis", allgemein, print());
  // Cem's VXZ form is passed over, so his page uses the chosen "Allgemein".
  EXPECT_EQ(shown, (QStringList{"Allgemein: Anna", "Eigenes: Ben", "Allgemein: Cem"}));
  EXPECT_EQ(w.FormularArt, faFormular);
  EXPECT_TRUE(prompter.waitTexts().contains("Druckvorschau für Ben Muster"));
  // Its PDF is proposed under what is printed: the report cards of the class all three share.
  EXPECT_EQ(w.outputOptions().pdfFileName, "Zeugnisse 4a 2026-1.pdf");

  // Another category: every pupil gets the chosen form.
  const int liste = addForm("Liste", "Zeugnisse", "FR3", {}, {}, karte("Liste: [Schueler.Vorname]"));
  prompter.modal([&](QDialog& d) {
    shown = heads(dynamic_cast<TfrmPreviewFR&>(d));
    return int(QDialog::Rejected);
  });
  TfrmPreviewFR zwei;
  zwei.executeDB("Zeugnis", liste, print());
  EXPECT_EQ(shown, (QStringList{"Liste: Anna", "Liste: Ben", "Liste: Cem"}));
  // This name is built from the form name and the class, without the year.
  EXPECT_EQ(zwei.outputOptions().pdfFileName, "Liste 4a.pdf");
  AuswahlSJ = sj;
  AuswahlHJ = hj;
}

TEST_F(PreviewFRTest, ATemplateFileRunsItsListBandOverTheRows) {
  pupil("Anna");
  pupil("Ben");
  const QString file = dir.file("Klassenliste.fr3");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // A page header with the selection title, then one line per row of the "Schueler" band.
  f.write(
      R"(<report><page><band type="pageHeader" name="Kopf" height="8"><text x="0" y="0" width="100" height="6">[Auswahl.Titel]</text></band>
      <band type="masterData" name="Schueler" height="6"><text x="0" y="0" width="100" height="6">[Schueler.Vorname] [Schueler.Klasse]</text></band>
    </page></report>)");
  f.close();
  // AuswahlTitel fills [Auswahl.Titel]; it is cleared again after the run.
  AuswahlTitel = "Klasse 4a";
  QStringList texts;
  prompter.modal([&](QDialog& d) {
    auto& w = dynamic_cast<TfrmPreviewFR&>(d);
    texts = w.frxReport1.prepared().texts(0);
    EXPECT_EQ(w.FormularArt, faKlassenliste);
    return int(QDialog::Rejected);
  });
  TfrmPreviewFR w;
  w.executeFileRes("", file, print(), "");
  AuswahlTitel.clear();
  EXPECT_EQ(texts, (QStringList{"Klasse 4a", "Anna 4a", "Ben 4a"}));

  // Neither a file nor a resource: nothing is shown.
  TfrmPreviewFR nichts;
  // A missing file returns mrCancel without a preview, so the count stays at the one modal above.
  EXPECT_EQ(nichts.executeFileRes("", dir.file("fehlt.fr3"), print(), ""), ui::mrCancel);
  EXPECT_EQ(prompter.count("modal"), 1);
}

// A report card of an earlier half-year printed from the overview: its PDF and its print job are named
// by the class the pupil had then (a leaver's too; a leaver with none kept gets none, never "<AB>"),
// and by the pupil printed, whose grade rows are many.
TEST_F(PreviewFRTest, AReprintIsNamedByTheHalfYearsClassAndItsPupil) {
  const QString file = dir.file("Zeugnis.fr3");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(R"(<report><page><band type="masterData" name="Zeugnisse" height="6"><text x="0" y="0" width="100" height="6">[Zeugnisse.FachKZ]</text></band></page></report>)");
  f.close();
  const struct {
    const char* heute;
    const char* damals;  // nullptr: nothing kept
    const char* klasse;
  } cases[] = {{"6a", "5a", "5a"}, {"<AB>", "10b", "10b"}, {"<AB>", nullptr, ""}, {"6a", nullptr, "6a"}};
  AuswahlTitel = "Notensammlung - Zeugnis 2025/2026 1. Halbjahr";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.heute) + " " + (c.damals ? c.damals : "-"));
    // The three tables are emptied for every case, so no rows carry over.
    exec("DELETE FROM Schueler");
    exec("DELETE FROM SchuelerHalbjahre");
    exec("DELETE FROM Notensammlung");
    exec(QStringLiteral("INSERT INTO Schueler (ID, Name, Vorname, Klasse) VALUES (7, 'Adler', 'Anna', '%1'), "
                        "(8, 'Berg', 'Ben', '%1')")
             .arg(c.heute));
    // Only Anna (ID 7) may get a kept half-year record.
    if (c.damals)
      exec(QStringLiteral("INSERT INTO SchuelerHalbjahre (SID, SJ, HJ, Klasse, Stufe) VALUES (7, 2025, 1, '%1', 5)")
               .arg(c.damals));
    // Anna has two grade rows and Ben one, so the single-pupil query yields several rows.
    exec("INSERT INTO Notensammlung (SID, SJ, HJ, FachKZ, Note) VALUES (7, 2025, 1, 'DE', '2'), (7, 2025, 1, 'MA', '3'), "
         "(8, 2025, 1, 'DE', '1')");
    // Each case opens two previews, so two rejecting handlers are queued.
    prompter.modal([](QDialog&) { return int(QDialog::Rejected); });
    prompter.modal([](QDialog&) { return int(QDialog::Rejected); });
    const TZeugnisHalbjahr halbjahr(2025, 1);
    dmData->QYPrint.close();
    dmData->QYPrint.setSql("SELECT notensammlung.*, schueler.* FROM schueler LEFT JOIN notensammlung ON "
                           "schueler.ID=notensammlung.SID WHERE notensammlung.SJ=2025 AND notensammlung.HJ=1 AND "
                           "notensammlung.SID=7");
    TfrmPreviewFR w;
    w.executeFileRes("", file, dmData->QYPrint, "");
    // One pupil printed: the title, the class of that half-year, and her name.
    EXPECT_EQ(w.outputOptions().pdfFileName.toStdString(), PdfDateiname({AuswahlTitel, c.klasse, "Anna Adler"}).toStdString());
    // Both pupils: no pupil's name, the class they shared then.
    dmData->QYPrint.close();
    dmData->QYPrint.setSql("SELECT notensammlung.*, schueler.* FROM schueler LEFT JOIN notensammlung ON "
                           "schueler.ID=notensammlung.SID WHERE notensammlung.SJ=2025 AND notensammlung.HJ=1");
    TfrmPreviewFR beide;
    beide.executeFileRes("", file, dmData->QYPrint, "");
    // With a kept class only Anna has one, so the pupils share no class and it is left out;
    // without one both have today's class: "6a", or "" for "<AB>".
    EXPECT_EQ(beide.outputOptions().pdfFileName.toStdString(),
              PdfDateiname({AuswahlTitel, c.damals ? QString() : QString::fromUtf8(c.klasse)}).toStdString());
  }
  AuswahlTitel.clear();
}

TEST_F(PreviewFRTest, AGradeListShowsEachPupilsPhotoInItsGroupHead) {
  pupil("Anna");
  pupil("Ben");
  // An 8×10 blue picture is saved as JPEG into Ben's Bild column only.
  QImage photo(8, 10, QImage::Format_RGB32);
  photo.fill(Qt::blue);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  photo.save(&buffer, "JPG");
  db::Query set(&dmData->DBConnection, "UPDATE Schueler SET Bild = :Bild WHERE Vorname = 'Ben'");
  set.setParam("Bild", jpeg);
  ASSERT_TRUE(set.execute());
  const QString file = dir.file("Notenblatt.fr3");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // A group head per Notenliste.SID holds the name and a picture read from Notenliste.Bild.
  f.write(R"(<report><page>
      <band type="groupHeader" name="GroupSchueler" height="12" condition="[Notenliste.SID]">
        <text name="Name" x="0" y="0" width="60" height="6">[Schueler.Vorname]</text>
        <picture name="Foto" x="100" y="0" width="8" height="10" field="Notenliste.Bild"/></band>
      <band type="masterData" name="Notenliste" height="6"><text x="0" y="0" width="60" height="6">[Notensammlung.Vorname]</text></band>
    </page></report>)");
  f.close();
  QList<bool> photos;
  prompter.modal([&](QDialog& d) {
    const report::PreparedReport& r = dynamic_cast<TfrmPreviewFR&>(d).frxReport1.prepared();
    // For each object named "Foto" on page 0, this records whether a picture was loaded.
    for (int i : r.objectsNamed(0, "Foto")) photos << !r.page(0).objects[i].picture.isNull();
    // Each group head prints the pupil's name, then the data row prints it again.
    EXPECT_EQ(r.texts(0), (QStringList{"Anna", "Anna", "Ben", "Ben"}));
    return int(QDialog::Rejected);
  });
  TfrmPreviewFR w;
  w.executeFileRes("", file, print(), "");
  EXPECT_EQ(w.FormularArt, faNotenliste);
  EXPECT_EQ(photos, (QList<bool>{false, true}));
}

TEST_F(PreviewFRTest, WithPrintingForAdministratorsAWrongPasswordPrintsNothing) {
  const int id = addForm("Allgemein", "Zeugnis", "FR3", {}, {}, karte("[Schueler.Vorname]"));
  pupil("Anna");
  // The stored admin hash belongs to "Admin-1", and printing for administrators is switched on.
  klProg->PWAdmin = sys::hashPassword("Admin-1");
  DruckenAdmin = true;
  prompter.modal([&](QDialog& d) {
    auto& w = dynamic_cast<TfrmPreviewFR&>(d);
    // Inside the preview, a wrong password followed by OK is queued before each output attempt.
    prompter.modal(test::typePassword("falsch")).button(ui::mrOk);
    EXPECT_FALSE(w.print());
    prompter.modal(test::typePassword("falsch")).button(ui::mrOk);
    EXPECT_FALSE(w.savePdf());  // no file dialog either
    // A refused password opens no save dialog.
    EXPECT_EQ(prompter.count("save"), 0);
    return int(QDialog::Rejected);
  });
  TfrmPreviewFR w;
  w.executeDB("", id, print());
  // The global flag is reset so later tests print without a password.
  DruckenAdmin = false;
}

TEST_F(PreviewFRTest, TheDesignerSavesIntoTheCollectionUnderTheFormsName) {
  const int id = addForm("Halbjahr RP", "Zeugnis", "FR3", {}, {}, karte("alt"));
  // The form's data is loaded from the collection before the designer edits it.
  klFormularsammlung->GetAFormularDatenFromID(id);
  prompter.modal([&](QDialog& d) {
    auto& designer = dynamic_cast<report::DesignerWindow&>(d);
    EXPECT_EQ(designer.editor().page().bands.size(), 1);
    // The designer hides its own preview button here.
    EXPECT_FALSE(child<QPushButton>(designer, "btPreview")->isVisible());
    // Adding a summary band gives the two bands the saved template is checked for.
    designer.editor().addBand(report::BandType::Summary);
    EXPECT_TRUE(designer.save());
    designer.reject();  // saved: closes without asking
    return designer.result();
  });
  prompter.button(ui::mrOk);  // "Formularupdate ... gespeichert"
  TfrmPreviewFR w;
  w.executeEdit(id);
  EXPECT_TRUE(prompter.anyContains("Formularupdate \"Halbjahr RP\" gespeichert"));
  report::Template saved;
  // The saved XML is read back from the collection under the form's name.
  ASSERT_TRUE(report::Template::fromXml(content("Halbjahr RP"), saved));
  EXPECT_EQ(saved.pages[0].bands.size(), 2);
  EXPECT_EQ(forms(), QStringList{"Halbjahr RP|Zeugnis|FR3||"});
}

}  // namespace
