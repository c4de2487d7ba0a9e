// The built-in lists and the single report card printed from the program's templates over a seeded
// data file, each written to PDF and read back with pdftotext; the document-list filter; the report
// card's form types and the report-card context it leaves as it found it.
#include "texts/KLFormularPrint.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QRadioButton>
#include <QRegularExpression>
#include <functional>

#include "core/Data.h"
#include "core/KLProg.h"
#include "app/fMain.h"
#include "grades/KLNotensammlung.h"
#include "core/KLEinstellungen.h"
#include "exchange/KLSchuelerAbgang.h"
#include "exchange/KLSchuelerImportTabelle.h"
#include "platform/db/Dataset.h"
#include "school/KLSchuelerdatenUpdate.h"
#include "school/KLDokumente.h"
#include "school/KLVersetzung.h"
#include "school/klSchuleSchule.h"
#include "school/klSchuleZeugnis.h"
#include "tests/support/FakeOpener.h"
#include "tests/support/PdfTools.h"
#include "tests/texts/FormularFixture.h"
#include "tests/texts/PreviewPdf.h"
#include "texts/fDokumentenlistePrint.h"
#include "texts/fKLPreviewFR.h"
#include "texts/fPreviewWPT.h"

namespace {

using test::child;

class FormularPrint : public test::FormularFixture {
 protected:
  void SetUp() override {
    FormularFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(klNotensammlung->Setup());
    ASSERT_TRUE(klDokumente->Setup());
    exec("DELETE FROM Faecher");
    exec("INSERT INTO Faecher (Name, Bezeichnung, Gruppe, Pos, MNotenfeld, MTextfeld, Aktiv) VALUES "
         "('DE', 'Deutsch', '1 Kern', 1, 1, 1, 1), ('MA', 'Mathematik', '1 Kern', 2, 1, 0, 1), "
         "('KU', 'Kunst', '2 Neben', 1, 1, 0, 0)");
    anna = pupil("Adler", "Anna", "5a", "2011-03-04");
    ben = pupil("Becker", "Ben", "5a", "2011-07-08");
    clara = pupil("Cramer", "Clara", "6b", "2010-01-02");
    grade(anna, 2020, 1, "DE", "2", "");
    grade(anna, 2020, 1, "MA", "3", "");
    grade(ben, 2020, 1, "DE", "1", "Ben liest gern.");
    grade(clara, 2020, 1, "DE", "5", "");
    grade(anna, 2019, 2, "DE", "4", "");
    // The school's current year is the one of the seeded grades: its report cards print without a note.
    klSchule->Schuljahr = "2020/2021";
    klSchule->Halbjahr = 1;
    // The second half-year has its issue date stored: its cards print without a note either.
    ASSERT_TRUE(klOptions->WriteDBDateTime("2020-2021-2", "Zeugnisausgabe", QDateTime(QDate(2021, 7, 14), QTime(0, 0))));
    // The grid shows class 5a only.
    ASSERT_TRUE(dmData->tbSchueler.setFilterSql("Schueler.Klasse = '5a'"));
  }
  void TearDown() override {
    AuswahlTitel.clear();
    FormularFixture::TearDown();
  }

  static int pupil(const QString& name, const QString& vorname, const QString& klasse, const QString& geb) {
    db::Query q(&dmData->DBConnection,
                "INSERT INTO Schueler (Name, Vorname, Klasse, Geburtsdatum) VALUES (:N, :V, :K, :G)");
    q.setParam("N", name);
    q.setParam("V", vorname);
    q.setParam("K", klasse);
    q.setParam("G", geb);
    EXPECT_TRUE(q.execute());
    return int(q.lastInsertId());
  }
  static void grade(int sid, int sj, int hj, const QString& fach, const QString& note, const QString& text) {
    db::Query q(&dmData->DBConnection,
                "INSERT INTO Notensammlung (SID, SJ, HJ, FachKZ, Note, Text, Gruppe) VALUES (:S, :J, :H, :F, :N, :T, '1')");
    q.setParam("S", sid);
    q.setParam("J", sj);
    q.setParam("H", hj);
    q.setParam("F", fach);
    q.setParam("N", note);
    q.setParam("T", text);
    EXPECT_TRUE(q.execute());
  }

  // Runs APrint; the preview it opens writes its pages to a PDF file. The file's text, empty when no
  // preview was shown.
  QString printed(const std::function<void()>& APrint) {
    const QString file = dir.file(QStringLiteral("liste%1.pdf").arg(++pdfs));
    bool shown = false;
    prompter.modal(test::previewToPdf(prompter, file, &shown));
    APrint();
    EXPECT_TRUE(shown);
    return shown ? test::pdfText(file) : QString();
  }

  int anna = 0, ben = 0, clara = 0, pdfs = 0;
};

TEST_F(FormularPrint, EveryGradeListPrintsTitleRowsAndPageCount) {
  const QString datei = QFileInfo(klProg->AFileName).fileName();
  const struct {
    const char* name;
    std::function<void()> print;
    QString titel;
    QStringList expected;
    QStringList absent;
  } cases[] = {
      {"per pupil",
       [] { PrintNotensammlungSchueler(2020, 1, -1, "", "FR3_NotensammlungSchueler"); },
       "Notensammlung - Zeugnis 2020/2021 1. Halbjahr",
       {"Adler, Anna", "Becker, Ben", "Ben liest gern.",
        "Seite 1 von 1", "KLW"},
       {"Cramer", "Seite 2"}},
      {"grade sheets",
       [] { PrintNotensammlungSchueler(2020, 1, -1, "", "FR3_NotenblattSchueler"); },
       "Notenblatt - Zeugnis 2020/2021 1. Halbjahr",
       {"Adler, Anna", "Becker, Ben", "Seite 1 von 2",
        "Seite 2 von 2", "Notenanzahl"},
       {"Cramer"}},
      {"one grade sheet",
       [this] { PrintNotensammlungSchueler(2020, 1, ben, "", "FR3_NotenblattSchueler"); },
       "Notenblatt - Zeugnis 2020/2021 1. Halbjahr",
       {"Becker, Ben", "Seite 1 von 1"},
       {"Adler"}},
      {"by subject",
       [] { PrintNotensammlungFaecher(2020, 1, "", "", "FR3_NotensammlungFaecher"); },
       "Notensammlung - Zeugnis  2020/2021 1. Halbjahr",
       {"DE", "MA", "Adler, Anna", "Seite 1 von 1"},
       {"Cramer"}},
      {"whole collection",
       [] { PrintNotensammlungGesamtliste(2020, 1, "", "", "FR3_NotensammlungGesamtliste"); },
       "Notensammlung - Zeugnis  (" + datei + ")",
       {"2019 2. Halbjahr", "2020 1. Halbjahr", "Seite 1 von 2",
        "Seite 2 von 2"},
       {"Cramer"}},
      {"one subject's grades",
       [] { PrintNotensammlungEinzelfach(2020, 1, "", "DE", "FR3_NotensammlungEinzelfachNoten"); },
       "Notensammlung - Zeugnis 2020/2021 1. Halbjahr",
       {"Adler, Anna", "Becker, Ben"},
       {"Cramer", "Seite", "MA"}},
      {"one subject's texts",
       [] { PrintNotensammlungEinzelfach(2020, 1, "", "DE", "FR3_NotensammlungEinzelfachText"); },
       "Notensammlung - Zeugnis 2020/2021 1. Halbjahr",
       {"Becker, Ben", "Ben liest gern."},
       {"Cramer", "Seite"}},
      {"subjects",
       [] { PrintFaecherliste(); },
       "Fächer / Datenfelder",
       {"1 Kern", "2 Neben", "Deutsch", "Mathematik", "Kunst", "Seite 1 von 1"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString text = printed(c.print);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_EQ(AuswahlTitel, c.titel);
    // The page's layout spreads the columns; words are compared with single blanks.
    const QString flat = text.simplified();
    EXPECT_TRUE(flat.contains(c.titel.simplified()));
    for (const QString& e : c.expected) EXPECT_TRUE(flat.contains(e.simplified())) << e.toStdString() << "\n" << text.toStdString();
    for (const QString& a : c.absent) EXPECT_FALSE(flat.contains(a)) << a.toStdString() << "\n" << text.toStdString();
    EXPECT_FALSE(dmData->QYPrint.isOpen());
  }
}

TEST_F(FormularPrint, ListsFollowTheirOwnOrderOrTheGrids) {
  // The whole collection ignores the grid's order; by subject follows it inside each subject.
  ASSERT_TRUE(dmData->tbSchueler.setIndexFieldNames("Name DESC"));
  QString text = printed([] { PrintNotensammlungGesamtliste(2020, 1, "", "", "FR3_NotensammlungGesamtliste"); });
  const QString halbjahr1 = text.section('\f', 1);
  EXPECT_LT(halbjahr1.indexOf("Adler"), halbjahr1.indexOf("Becker"));
  text = printed([] { PrintNotensammlungFaecher(2020, 1, "", "", "FR3_NotensammlungFaecher"); });
  EXPECT_GT(text.indexOf("Adler"), text.indexOf("Becker"));
  EXPECT_LT(text.indexOf("DE"), text.indexOf("MA"));
}

TEST_F(FormularPrint, WithoutMatchingRowsTheListsSayNoDataInsteadOfAnEmptyPreview) {
  const int ohne = pupil("Dietz", "David", "5a", "2011-01-01");
  const QString notensammlung =
      "Für das ausgewählte Halbjahr sind noch keine passenden Einträge in der Notensammlung vorhanden.";
  const struct {
    const char* name;
    std::function<void()> print;
    QString message;
  } cases[] = {
      {"grade sheet of a pupil without grades",
       [&] { PrintNotensammlungSchueler(2020, 1, ohne, "", "FR3_NotenblattSchueler"); },
       "Für die ausgewählten Schüler sind noch keine Einträge in der Notensammlung vorhanden."},
      {"a half-year without grades", [] { PrintNotensammlungFaecher(2021, 2, "", "", "FR3_NotensammlungFaecher"); },
       notensammlung},
      {"a subject without grades",
       [] { PrintNotensammlungEinzelfach(2020, 1, "", "KU", "FR3_NotensammlungEinzelfachNoten"); },
       "Für das Fach \"KU\" sind noch keine passenden Einträge in der Notensammlung vorhanden."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int messages = prompter.count("message");
    prompter.button(ui::mrOk);
    c.print();
    EXPECT_EQ(prompter.count("message"), messages + 1);
    EXPECT_TRUE(prompter.anyContains(c.message));
    EXPECT_EQ(prompter.count("modal"), 0);
  }
  // A grid filter that leaves no pupil with grades.
  ASSERT_TRUE(dmData->tbSchueler.setFilterSql("Schueler.Name = 'Dietz'"));
  prompter.button(ui::mrOk);
  PrintNotensammlungGesamtliste(2020, 1, "", "", "FR3_NotensammlungGesamtliste");
  EXPECT_TRUE(prompter.anyContains(notensammlung));
  EXPECT_EQ(prompter.count("modal"), 0);
}

class DokumentenlistePrint : public FormularPrint {
 protected:
  void SetUp() override {
    FormularPrint::SetUp();
    if (HasFatalFailure()) return;
    exec(QStringLiteral("INSERT INTO Dokumente (PID, Kategorie, TYP, Bezeichnung, Bemerkung, Ersteller, DatumE) VALUES "
                        "(%1, 'Zeugnisse', 'PDF', 'Scan Halbjahr', '', 'Frau Kurz', '2021-02-01'), "
                        "(%1, 'Gespräche', 'NOTIZ', 'Elterngespräch', 'Mutter kam pünktlich.', 'Herr Lang', '2021-01-10'), "
                        "(%2, 'Zeugnisse', 'PDF', 'Scan Bens Zeugnis', '', 'Frau Kurz', '2020-12-01'), "
                        "(%3, 'Zeugnisse', 'PDF', 'Scan Claras Zeugnis', '', 'Frau Kurz', '2021-03-01')")
             .arg(anna)
             .arg(ben)
             .arg(clara));
  }
  // Answers the filter dialog: AFill sets its controls, then "Weiter".
  void filter(const std::function<void(TfrmDokumentenlistePrint&)>& AFill) {
    prompter.modal([AFill](QDialog& d) {
      auto& f = dynamic_cast<TfrmDokumentenlistePrint&>(d);
      EXPECT_EQ(f.eKategorie->itemText(0), "<Alle>");
      EXPECT_TRUE(f.rbEinzel->isChecked());
      AFill(f);
      f.btWeiter->click();
      return d.result();
    });
  }
};

TEST_F(DokumentenlistePrint, OnePupilsDocumentsAndNotesUnderHisName) {
  filter([](TfrmDokumentenlistePrint& f) {
    EXPECT_EQ(f.eErsteller->count(), 3);  // <Alle>, Frau Kurz, Herr Lang
  });
  const QString text = printed([this] { PrintDokumentenliste(anna); });
  for (const char* e : {"Dokumente und Notizen", "Adler, Anna, geb. 04.03.2011", "Scan Halbjahr",
                        "Mutter kam pünktlich.", "10.01.2021"})
    EXPECT_TRUE(text.contains(e)) << e << "\n" << text.toStdString();
  EXPECT_TRUE(text.contains("Seite 1 von 1"));
  EXPECT_FALSE(text.contains("Bens"));
}

TEST_F(DokumentenlistePrint, AllSelectedPupilsOfOneTypeNewestLast) {
  filter([](TfrmDokumentenlistePrint& f) {
    f.eTyp->setCurrentText("PDF");
    f.rbAlle->setChecked(true);
  });
  const QString text = printed([this] { PrintDokumentenliste(anna); });
  EXPECT_LT(text.indexOf("Scan Bens Zeugnis"), text.indexOf("Scan Halbjahr"));
  EXPECT_FALSE(text.contains("Elterngespräch"));
  EXPECT_FALSE(text.contains("Claras"));  // not in the grid
}

TEST_F(DokumentenlistePrint, CancellingPrintsNothingAndSaysNothing) {
  prompter.modal([](QDialog& d) {
    dynamic_cast<TfrmDokumentenlistePrint&>(d).btAbbrechen->click();
    return d.result();
  });
  PrintDokumentenliste(anna);
  EXPECT_EQ(prompter.count("modal"), 1);
  EXPECT_EQ(prompter.count("message"), 0);
}

TEST_F(FormularPrint, AReportCardWithoutOwnFormIsTheGeneralOneAndTheContextIsKept) {
  klZeugnis->Schuljahr = "2024/2025";
  klZeugnis->Halbjahr = 1;
  QString during;
  const QString text = printed([&] {
    PrintZeugnis(2020, 1, anna, -1);
    during = AuswahlSchuljahr;
  });
  for (const char* e : {"Zeugnis", "Anna Adler", "geboren am 04.03.2011", "Deutsch: - 2 -", "Mathematik: - 3 -"})
    EXPECT_TRUE(text.contains(e)) << e << "\n" << text.toStdString();
  // The card goes to the parents: the form's notes on itself are not printed on it.
  for (const char* e : {"Allgemeines Zeugnisformular", "Reihenfolge", "Fächerliste"})
    EXPECT_FALSE(text.contains(e)) << e << "\n" << text.toStdString();
  EXPECT_FALSE(text.contains("<B>"));
  EXPECT_FALSE(text.contains("Seite"));  // one page: no head for further pages
  EXPECT_EQ(during, "2020/2021");
  EXPECT_EQ(klZeugnis->Schuljahr, "2024/2025");
  EXPECT_EQ(klZeugnis->Halbjahr, 1);
}

TEST_F(FormularPrint, ALongReportCardHeadsItsFurtherPagesWithThePupil) {
  exec("INSERT INTO Faecher (Name, Bezeichnung, Gruppe, Pos, MTextfeld) VALUES ('BEM', 'Bemerkungen', 'TEXT', 1, 1)");
  grade(ben, 2020, 1, "BEM", "", QString("Ben liest gern und viel, am liebsten über Tiere und ferne Länder. ").repeated(60));
  const QStringList pages = printed([&] { PrintZeugnis(2020, 1, ben, -1); }).split('\f', Qt::SkipEmptyParts);
  ASSERT_GE(pages.size(), 2);
  EXPECT_FALSE(pages[0].contains("Zeugnis für Ben Becker"));
  // No date of issue yet: the joining "vom" is left out with it.
  EXPECT_TRUE(pages[1].contains("Zeugnis für Ben Becker")) << pages[1].toStdString();
  EXPECT_FALSE(pages[1].contains(" vom")) << pages[1].toStdString();
  EXPECT_TRUE(pages[1].contains("Seite 2"));
  EXPECT_TRUE(pages.last().contains("Erziehungsberechtigte(r)"));
}

TEST_F(FormularPrint, AReportCardOfAnUnprintableTypeSaysSo) {
  const int stt = addForm("Brief", "Zeugnis", "STT");
  prompter.button(ui::mrOk);
  PrintZeugnis(2020, 2, anna, stt);
  EXPECT_TRUE(prompter.anyContains("Ungültiger Formulartyp"));
  EXPECT_TRUE(prompter.anyContains("\"STT\""));
  EXPECT_EQ(prompter.count("modal"), 0);
}

TEST_F(FormularPrint, ReportCardsOfAllPupilsAreTheGridsPupils) {
  // Clara is outside the grid's filter, Dora a hidden leaver of class 5a.
  const int dora = pupil("Dietz", "Dora", "5a", "2011-01-01");
  exec(QStringLiteral("UPDATE Schueler SET Abgangdatum='2020-07-01' WHERE ID=%1").arg(dora));
  ASSERT_TRUE(dmData->tbSchueler.setFilterSql(
      "Schueler.Klasse = '5a' AND (Schueler.Abgangdatum IS NULL OR Schueler.Abgangdatum = '')"));
  const int fr3 = addForm("Karte", "Zeugnis", "FR3", {}, {},
                          R"(<report><page><band type="title" name="Kopf" height="10"><text x="0" y="0" width="150" height="8">Karte für [Schueler.Vorname]</text></band></page></report>)");
  const QString text = printed([&] { PrintZeugnis(2020, 1, -1, fr3); });
  EXPECT_TRUE(text.contains("Karte für Anna")) << text.toStdString();
  EXPECT_TRUE(text.contains("Karte für Ben")) << text.toStdString();
  EXPECT_FALSE(text.contains("Clara")) << text.toStdString();
  EXPECT_FALSE(text.contains("Dora")) << text.toStdString();
}

TEST_F(FormularPrint, TheSampleListsNumberTheRowsAndShowEveryGuardian) {
  const auto sample = [&](const QString& name) {
    QFile f(":/FORMULARE/" + name + ".fr3");
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return addForm(name, "Listen", "FR3", {}, {}, f.readAll());
  };
  const int klassenliste = sample("Klassenliste");
  const int adressliste = sample("Adressliste");
  // Anna has only a second guardian, Ben two, a pupil without first name none.
  exec(QStringLiteral("UPDATE Schueler SET EB2Anrede='Frau', EB2Vorname='Maria', EB2Name='Adler' WHERE ID=%1").arg(anna));
  exec(QStringLiteral("UPDATE Schueler SET EB1Vorname='Bernd', EB1Name='Becker', EB2Vorname='Berta', EB2Name='Becker' "
                      "WHERE ID=%1").arg(ben));
  pupil(QString::fromUtf8("Łukasiewicz"), "", "5a", "2011-05-06");
  const QString liste = printed([&] {
    FormularDrucken(QString(), klassenliste, SchuelerAuswahlSQL(), QStringLiteral("Keine passenden Schüler vorhanden."), false);
  });
  const QStringList nummern{"1\\s+Adler, Anna", "2\\s+Becker, Ben", QString::fromUtf8("3\\s+Łukasiewicz\\s")};
  for (const QString& n : nummern)
    EXPECT_TRUE(liste.contains(QRegularExpression(n))) << n.toStdString() << "\n" << liste.toStdString();
  // Without a first name no comma joins it.
  EXPECT_FALSE(liste.contains(QString::fromUtf8("Łukasiewicz,"))) << liste.toStdString();

  const QString adressen = printed([&] {
    FormularDrucken(QString(), adressliste, SchuelerAuswahlSQL(), QStringLiteral("Keine passenden Schüler vorhanden."), false);
  });
  for (const char* eb : {"Frau Maria Adler", "Bernd", "Berta"})
    EXPECT_TRUE(adressen.contains(eb)) << eb << "\n" << adressen.toStdString();
}

// The data keeps no class per half-year: report cards of another school year than the school's say so
// before printing (class and level are today's), and a leaver's card prints no class at all.
TEST_F(FormularPrint, AReprintAfterThePromotionSaysWhereClassAndLevelComeFromAndALeaverHasNoClass) {
  test::FakeOpener opener;  // the written PDF is shown; no viewer starts
  klSchule->Schuljahr = "2021/2022";
  exec(QStringLiteral("UPDATE Schueler SET Klasse='6a', Stufe=6 WHERE ID=%1").arg(anna));
  exec(QStringLiteral("UPDATE Schueler SET Klasse='<AB>', Stufe=NULL WHERE ID=%1").arg(ben));
  const int fr3 = addForm("Karte", "Zeugnis", "FR3", {}, {},
                          R"(<report><page><band type="title" name="Kopf" height="10"><text x="0" y="0" width="190" height="8">Karte [Schueler.Vorname] Klasse ([Schueler.Klasse]) ([Auswahl.Klasse])</text></band></page></report>)");
  QFile muster(":/FORMULARE/Zeugnis_allgemein.vxz");
  ASSERT_TRUE(muster.open(QIODevice::ReadOnly));
  const int vxz = addForm("Zeugnis allgemein", "Zeugnis", "VXZ", {}, {}, muster.readAll());
  const QString hinweis = QString::fromUtf8(
      "Sie drucken Zeugnisse des Schuljahres 2020/2021: Klasse und Jahrgangsstufe kommen aus den heutigen "
      "Schülerdaten (Schuljahr 2021/2022), die damaligen sind nicht gespeichert.");
  AuswahlKlasse = "<AB>";
  const struct {
    int sid, formular;
    QString expected;
  } cases[] = {{anna, fr3, "Karte Anna Klasse (6a) ()"},
               {ben, fr3, "Karte Ben Klasse () ()"},
               {anna, vxz, "Klasse 6a"},
               {ben, vxz, "für Ben Becker"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected.toStdString());
    const QString pdf = dir.file(QStringLiteral("zeugnis%1.pdf").arg(++pdfs));
    bool shown = false;
    // The note comes first (an answer of the wrong kind would fail), then the preview.
    const int hinweise = prompter.count("message");
    prompter.button(ui::mrOk);
    prompter.modal([&](QDialog& d) {
      if (auto* wp = dynamic_cast<TfrmPreviewWPT*>(&d)) {
        wp->PDFDokument(pdf);
        shown = true;
        return int(QDialog::Rejected);
      }
      return test::previewToPdf(prompter, pdf, &shown)(d);
    });
    PrintZeugnis(2020, 1, c.sid, c.formular);
    ASSERT_TRUE(shown);
    EXPECT_EQ(prompter.count("message"), hinweise + 1);
    EXPECT_TRUE(prompter.anyContains(hinweis));
    const QString text = test::pdfText(pdf);
    EXPECT_TRUE(text.contains(c.expected)) << text.toStdString();
    EXPECT_FALSE(text.contains("<AB>")) << text.toStdString();
    EXPECT_FALSE(text.contains("AB>")) << text.toStdString();
  }
  AuswahlKlasse.clear();

  // The school's own year: no note.
  klSchule->Schuljahr = "2020/2021";
  const int vorher = prompter.count("message");
  EXPECT_TRUE(printed([&] { PrintZeugnis(2020, 1, anna, fr3); }).contains("Karte Anna Klasse (6a)"));
  EXPECT_EQ(prompter.count("message"), vorher);
}

TEST_F(FormularPrint, AReportCardOfAReportTemplateShowsThePupil) {
  const int fr3 = addForm("Karte", "Zeugnis", "FR3", {}, {},
                          R"(<report><page><band type="title" name="Kopf" height="10"><text x="0" y="0" width="150" height="8">Karte für [Schueler.Vorname] [Auswahl.Schuljahr]</text></band></page></report>)");
  prompter.button(ui::mrOk);  // the note on today's class and level
  const QString text = printed([&] { PrintZeugnis(2019, 2, ben, fr3); });
  EXPECT_TRUE(text.contains("Karte für Ben 2019/2020")) << text.toStdString();
}

// Every shipped report card prints the class teacher's and the head's name under their signature
// lines (above the caption of the line, in its column), and nothing there when the names are empty.
TEST_F(FormularPrint, ShippedReportCardsPrintTheTeachersNamesUnderTheirSignatureLines) {
  test::FakeOpener opener;  // the written PDF is shown; no viewer starts
  const auto muster = [](const QString& name) {
    QFile f(":/FORMULARE/" + name + ".vxz");
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return addForm(name, "Zeugnis", "VXZ", {}, {}, f.readAll());
  };
  const struct {
    const char* name;
    int formular;
  } formulare[] = {{"eingebautes Zeugnis", -1},
                   {"Zeugnis allgemein", muster("Zeugnis_allgemein")},
                   {"Textzeugnis Grundschule", muster("Textzeugnis_Grundschule")}};
  // The captions as a new file's report-card defaults give them.
  klZeugnis->UnterschriftKL = "Klassenlehrerin oder Klassenlehrer";
  klZeugnis->UnterschriftSL = "Schulleiterin oder Schulleiter";
  for (const bool mitNamen : {true, false}) {
    klSchule->LeitungName = mitNamen ? QString::fromUtf8("Dr. Jörg Roßbach") : QString();
    exec(QStringLiteral("UPDATE Schueler SET Klassenlehrer=%1 WHERE ID=%2")
             .arg(mitNamen ? QStringLiteral("'Frau Sommerfeld'") : QStringLiteral("NULL"))
             .arg(anna));
    for (const auto& f : formulare) {
      SCOPED_TRACE(std::string(f.name) + (mitNamen ? " mit Namen" : " ohne Namen"));
      const QString pdf = dir.file(QStringLiteral("zeugnis%1.pdf").arg(++pdfs));
      bool shown = false;
      prompter.modal([&](QDialog& d) {
        if (auto* wp = dynamic_cast<TfrmPreviewWPT*>(&d)) {
          wp->PDFDokument(pdf);
          shown = true;
          return int(QDialog::Rejected);
        }
        return test::previewToPdf(prompter, pdf, &shown)(d);
      });
      PrintZeugnis(2020, 1, anna, f.formular);
      ASSERT_TRUE(shown);
      const QString text = test::pdfText(pdf);
      const QMap<QString, QRectF> woerter = test::pdfWordBoxes(pdf);
      ASSERT_TRUE(woerter.contains("Klassenlehrerin")) << text.toStdString();
      ASSERT_TRUE(woerter.contains("Schulleiterin")) << text.toStdString();
      EXPECT_FALSE(text.contains("Klassenlehrer@") || text.contains("LeitungName") || text.contains('['))
          << text.toStdString();
      if (!mitNamen) {
        EXPECT_FALSE(text.contains("Sommerfeld") || text.contains(QString::fromUtf8("Roßbach"))) << text.toStdString();
        continue;
      }
      const struct {
        const char* name;
        const char* von;  // first and last word of the caption
        const char* bis;
      } unterschriften[] = {{"Sommerfeld", "Klassenlehrerin", "Klassenlehrer"}, {"Roßbach", "Schulleiterin", "Schulleiter"}};
      for (const auto& u : unterschriften) {
        const QRectF name = woerter.value(QString::fromUtf8(u.name));
        const QRectF von = woerter.value(u.von);
        const QRectF bis = woerter.value(u.bis);
        ASSERT_FALSE(name.isNull()) << u.name << "\n" << text.toStdString();
        // Right above the caption, within the caption's column.
        EXPECT_LT(name.bottom(), von.top() + 1) << u.name;
        EXPECT_LT(von.top() - name.bottom(), 20) << u.name;
        EXPECT_GT(name.center().x(), von.left()) << u.name;
        EXPECT_LT(name.center().x(), bis.right()) << u.name;
      }
      EXPECT_TRUE(text.contains(QString::fromUtf8("Frau Sommerfeld"))) << text.toStdString();
      EXPECT_TRUE(text.contains(QString::fromUtf8("Dr. Jörg Roßbach"))) << text.toStdString();
    }
  }
}

// A class's cards as a new school office prints them: each names its class teacher as the teacher list
// does (free text as typed) and lists the subjects in the subject list's order, not by their groups;
// the shipped form shows the subjects the school starred.
TEST_F(FormularPrint, AClassesCardsNameTheClassTeacherAndFollowTheSubjectList) {
  test::FakeOpener opener;
  QFile muster(":/FORMULARE/Zeugnis_allgemein.vxz");
  ASSERT_TRUE(muster.open(QIODevice::ReadOnly));
  const int allgemein = addForm("Zeugnis allgemein", "Zeugnis", "VXZ", {}, {}, muster.readAll());
  exec("INSERT INTO Einstellungen (Kategorie, Name, VS) VALUES ('LEHRER', 'BRA', 'Frau Brandt')");
  exec(QStringLiteral("UPDATE Schueler SET Klassenlehrer='BRA' WHERE ID=%1").arg(anna));
  exec(QStringLiteral("UPDATE Schueler SET Klassenlehrer='Herr Özdemir' WHERE ID=%1").arg(ben));
  // Mathematics' group comes first, yet German stands first in the list.
  exec("UPDATE Faecher SET Gruppe='2 Neben' WHERE Name='DE'");
  exec("UPDATE Faecher SET Gruppe='1 Kern', Pos=2 WHERE Name='MA'");
  grade(ben, 2020, 1, "MA", "2", "");
  // The pages printed for ASID (-1: the grid's pupils, as one serial PDF).
  const auto drucken = [&](int ASID, int AFormular) {
    const QString pdf = dir.file(QStringLiteral("klasse%1.pdf").arg(++pdfs));
    bool shown = false;
    prompter.modal([&](QDialog& d) {
      if (auto* wp = dynamic_cast<TfrmPreviewWPT*>(&d)) {
        wp->PDFSeriendruck(pdf);
        shown = true;
        return int(QDialog::Rejected);
      }
      return test::previewToPdf(prompter, pdf, &shown)(d);
    });
    PrintZeugnis(2020, 1, ASID, AFormular);
    EXPECT_TRUE(shown);
    return test::pdfText(pdf).split('\f', Qt::SkipEmptyParts);
  };
  const struct {
    const char* schueler;
    const char* lehrer;
  } karten[] = {{"Anna Adler", "Frau Brandt"}, {"Ben Becker", "Herr Özdemir"}};
  // The general card the windows print for one pupil, and the shipped form for the class.
  const QStringList seiten = drucken(anna, -1) + drucken(ben, -1) + drucken(-1, allgemein);
  ASSERT_EQ(seiten.size(), 4) << seiten.join("\f").toStdString();
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const QString& text = seiten[i];
    const auto& karte = karten[i % 2];
    EXPECT_TRUE(text.contains(karte.schueler)) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(karte.lehrer))) << text.toStdString();
    EXPECT_FALSE(text.contains(QRegularExpression("\\bBRA\\b"))) << text.toStdString();
    const qsizetype de = text.indexOf("Deutsch"), ma = text.indexOf("Mathematik");
    EXPECT_GE(de, 0) << text.toStdString();
    EXPECT_LT(de, ma) << text.toStdString();
    // Not starred and without an entry: not on the shipped form either.
    EXPECT_FALSE(text.contains("Kunst")) << text.toStdString();
  }
}

}  // namespace

namespace {

// Stores an entry the way the grade windows do.
void noteSpeichern(int sid, int sj, int hj, const QString& fach, const QString& note) {
  klNotensammlung->ANote = TKLNote();
  klNotensammlung->ANote.SJ = sj;
  klNotensammlung->ANote.HJ = hj;
  klNotensammlung->ANote.Schueler_ID = sid;
  klNotensammlung->ANote.FachKZ = fach;
  klNotensammlung->ANote.Note = note;
  ASSERT_EQ(klNotensammlung->AddANote(), 1) << klNotensammlung->Fehlertext.toStdString();
}

}  // namespace

namespace {

// The school data and the report-card settings stand in the given half-year.
void halbjahrSetzen(const QString& schuljahr, int halbjahr) {
  klSchule->Schuljahr = schuljahr;
  klSchule->Halbjahr = halbjahr;
  klZeugnis->Schuljahr = schuljahr;
  klZeugnis->Halbjahr = halbjahr;
}

}  // namespace

// A half-year's card shows the class and level of that half-year and its own issue date, also when it
// is printed again after a promotion and a leaving; a leaver keeps class and level at leaving.
TEST_F(FormularPrint, AReprintShowsTheClassLevelAndIssueDateOfItsOwnHalfYear) {
  test::FakeOpener opener;
  halbjahrSetzen("2020/2021", 2);
  exec(QStringLiteral("UPDATE Schueler SET Stufe=5 WHERE ID IN (%1, %2)").arg(anna).arg(ben));
  exec(QStringLiteral("UPDATE Schueler SET Klasse='10a', Stufe=10 WHERE ID=%1").arg(clara));
  noteSpeichern(anna, 2020, 2, "DE", "2");
  // Only the second half-year's issue date was stored (SetUp); today's half-year has one of its own.
  klZeugnis->Ausstellungsdatum = QDate(2022, 1, 28);

  // 5a moves up, 10a leaves: the stored grade already kept Anna's class, the promotion keeps the rest.
  ASSERT_TRUE(VersetzungAusfuehren({TVersetzungZeile{"5a", "6a", "6", "", true, false},
                                    TVersetzungZeile{"10a", "", "", "", false, true}},
                                   QDate(2021, 7, 15)));
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Schueler WHERE ID=%1 AND Abgangstufe=10 AND Klasse='<AB>'").arg(clara)), 1);
  // The new school year.
  halbjahrSetzen("2021/2022", 1);

  const int fr3 = addForm("Karte", "Zeugnis", "FR3", {}, {},
                          R"(<report><page><band type="title" name="Kopf" height="10"><text x="0" y="0" width="190" height="8">Karte [Schueler.Vorname] K([Zeugnis.Klasse]) S([Schueler.Stufe]) A([Schueler.Abgangdatum]) D([Zeugnis.Ausstellungsdatum])</text></band></page></report>)");
  const struct {
    const char* name;
    int sid, sj, hj;
    QString expected;
    QString hinweis;  // empty: no note
  } cases[] = {
      {"Anna, second half-year", anna, 2020, 2, "Karte Anna K(5a) S(5) A() D(14.07.2021)", {}},
      {"Anna, first half-year", anna, 2020, 1, "Karte Anna K(5a) S(5) A() D()",
       QString::fromUtf8("Für das 1. Halbjahr 2020/2021 ist kein Ausgabedatum gespeichert: Die Zeugnisse werden ohne "
                         "Ausgabedatum gedruckt.")},
      {"Clara, the leaver", clara, 2020, 2, "Karte Clara K(10a) S(10) A(15.07.2021) D(14.07.2021)", {}},
      {"Anna, today's half-year", anna, 2021, 1, "Karte Anna K(6a) S(6) A() D(28.01.2022)", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int hinweise = prompter.count("message");
    if (!c.hinweis.isEmpty()) prompter.button(ui::mrOk);
    const QString text = printed([&] { PrintZeugnis(c.sj, c.hj, c.sid, fr3); });
    EXPECT_TRUE(text.contains(c.expected)) << text.toStdString();
    EXPECT_EQ(prompter.count("message"), hinweise + (c.hinweis.isEmpty() ? 0 : 1));
    if (!c.hinweis.isEmpty()) {
      EXPECT_TRUE(prompter.anyContains(c.hinweis));
    }
  }
  // The print leaves today's issue date as it was.
  EXPECT_EQ(klZeugnis->Ausstellungsdatum, QDate(2022, 1, 28));
}

// The general card ("Übersicht" -> "Zeugnis") holds every entered value of its half-year, the
// absence days too.
TEST_F(FormularPrint, TheGeneralCardShowsTheAbsenceDays) {
  exec("INSERT INTO Faecher (Name, Bezeichnung, Gruppe, Pos, MNotenfeld, Aktiv) VALUES "
       "('FTG', 'Fehltage', 'FEHLZEITEN', 1, 1, 1), ('FTGUE', 'Fehltage unentschuldigt', 'FEHLZEITEN', 2, 1, 1)");
  grade(anna, 2020, 1, "FTG", "4", "");
  grade(anna, 2020, 1, "FTGUE", "1", "");
  const QString text = printed([&] { PrintZeugnis(2020, 1, anna, -1); });
  for (const char* e : {"Deutsch: - 2 -", "Fehltage: 4", "Fehltage unentschuldigt: 1"})
    EXPECT_TRUE(text.contains(e)) << e << "\n" << text.toStdString();
}

namespace {

// Changes a pupil the way the data sheet saves him (the pupil table with its checks).
void datenblattSpeichern(int sid, const std::function<void(db::Dataset&)>& setzen) {
  db::Dataset& tb = dmData->tbSchueler;
  ASSERT_TRUE(tb.setFilterSql(QString()));
  ASSERT_TRUE(tb.isActive() ? tb.refresh() : tb.open());
  ASSERT_TRUE(tb.locate("ID", sid));
  ASSERT_TRUE(tb.edit());
  setzen(tb);
  ASSERT_TRUE(tb.post());
}

// Two pupils of level 5 with an entry of the first half-year 2020/2021 (the one printed), which keeps
// their class.
void ersteHalbjahrEintraege(int sid1, int sid2) {
  klZeugnis->Schuljahr = "2020/2021";
  klZeugnis->Halbjahr = 1;
  ASSERT_TRUE(dmData->DBConnection.exec(QStringLiteral("UPDATE Schueler SET Stufe=5 WHERE ID IN (%1, %2)").arg(sid1).arg(sid2)));
  noteSpeichern(sid1, 2020, 1, "KU", "2");
  noteSpeichern(sid2, 2020, 1, "KU", "1");
}

// A report card that shows name, class and level.
constexpr const char* kKarte =
    R"(<report><page><band type="title" name="Kopf" height="10"><text x="0" y="0" width="190" height="8">Karte [Schueler.Vorname] K([Zeugnis.Klasse]) S([Schueler.Stufe])</text></band></page></report>)";

// A row of the quick-entry grid for a stored pupil.
QStringList gridZeile(const QString& name, const QString& vorname, const QString& geschlecht, const QString& geburt,
                      const QString& klasse, const QString& stufe = {}) {
  QStringList zeile(stAnzahl);
  zeile[stStufe] = stufe;
  zeile[stKlasse] = klasse;
  zeile[stName] = name;
  zeile[stVorname] = vorname;
  zeile[stGeschlecht] = geschlecht;
  zeile[stGeburtsdatum] = geburt;
  return zeile;
}

// Class and level kept for the pupil's half-year, as "Klasse/Stufe"; empty when none is kept.
QString kept(int sid, int sj, int hj) {
  db::Query q(&dmData->DBConnection, QStringLiteral("SELECT Klasse || '/' || COALESCE(Stufe, '') AS K FROM SchuelerHalbjahre "
                                                    "WHERE SID=%1 AND SJ=%2 AND HJ=%3").arg(sid).arg(sj).arg(hj));
  return q.open() && !q.eof() ? q.asString("K") : QString();
}

}  // namespace

// A pupil who repeats the year stays in his class at the promotion and is put into another class of his
// level in the new year: his card of the closing half-year keeps the class he had then, the new
// half-year's card shows the new one.
TEST_F(FormularPrint, ARepeaterPutIntoAnotherClassKeepsHisClassOnTheEarlierCard) {
  test::FakeOpener opener;
  halbjahrSetzen("2020/2021", 2);
  exec(QStringLiteral("UPDATE Schueler SET Stufe=5 WHERE ID IN (%1, %2)").arg(anna).arg(ben));
  exec(QStringLiteral("UPDATE Schueler SET NV=1 WHERE ID=%1").arg(ben));
  ASSERT_TRUE(VersetzungAusfuehren({TVersetzungZeile{"5a", "6a", "6", "", true, false}}, QDate(2021, 7, 15)));
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Schueler WHERE ID=%1 AND Klasse='5a' AND Stufe=5").arg(ben)), 1);
  halbjahrSetzen("2021/2022", 1);
  datenblattSpeichern(ben, [](db::Dataset& tb) { tb.setValue("Klasse", "5b"); });

  const int fr3 = addForm("Karte", "Zeugnis", "FR3", {}, {}, kKarte);
  const struct {
    const char* name;
    int sid, sj, hj;
    QString expected;
  } cases[] = {
      {"Ben, the closing half-year", ben, 2020, 2, "Karte Ben K(5a) S(5)"},
      {"Ben, the new half-year", ben, 2021, 1, "Karte Ben K(5b) S(5)"},
      {"Anna, promoted", anna, 2020, 2, "Karte Anna K(5a) S(5)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString text = printed([&] { PrintZeugnis(c.sj, c.hj, c.sid, fr3); });
    EXPECT_TRUE(text.contains(c.expected)) << text.toStdString();
  }
}

// A class or level corrected in the current half-year, in the data sheet or for many pupils at once, and
// a leaver who comes back into another class: the current half-year's card shows the new class, an
// earlier half-year's and the one a promotion moved past keep theirs, and the returned pupil carries no
// leaving date any more.
TEST_F(FormularPrint, ACorrectedClassAndAReturnPrintOnTheCurrentCard) {
  test::FakeOpener opener;
  ersteHalbjahrEintraege(anna, ben);
  exec(QStringLiteral("INSERT INTO SchuelerHalbjahre (SID, SJ, HJ, Klasse, Stufe) VALUES (%1, 2019, 2, '4a', 4)").arg(anna));
  const int fr3 = addForm("Karte", "Zeugnis", "FR3", {}, {},
                          R"(<report><page><band type="title" name="Kopf" height="10"><text x="0" y="0" width="190" height="8">Karte [Schueler.Vorname] K([Zeugnis.Klasse]) S([Schueler.Stufe]) A([Schueler.Abgangdatum])</text></band></page></report>)");
  const auto zeigt = [&](int sid, const QString& erwartet) {
    const QString text = printed([&] { PrintZeugnis(2020, klSchule->Halbjahr, sid, fr3); });
    EXPECT_TRUE(text.contains(erwartet)) << erwartet.toStdString() << "\n" << text.toStdString();
  };

  // The data sheet: class and level corrected.
  datenblattSpeichern(anna, [](db::Dataset& tb) {
    tb.setValue("Klasse", "6b");
    tb.setValue("Stufe", 6);
  });
  zeigt(anna, "Karte Anna K(6b) S(6) A()");
  EXPECT_EQ(kept(anna, 2019, 2), "4a/4");

  // Ben leaves through the leaving window and comes back into 5c in the same half-year.
  exec(QStringLiteral("UPDATE Schueler SET M=1 WHERE ID=%1").arg(ben));
  QStringList zeilen;
  ASSERT_TRUE(SchuelerAbgangAusfuehren({kAbgangMarkiert}, QDate(2020, 11, 20), zeilen));
  exec(QStringLiteral("UPDATE Schueler SET Abgangstufe=5 WHERE ID=%1").arg(ben));
  zeigt(ben, "Karte Ben K(5a) S(5) A(20.11.2020)");
  datenblattSpeichern(ben, [](db::Dataset& tb) {
    tb.setValue("Klasse", "5c");
    tb.setValue("Stufe", 5);
  });
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Schueler WHERE ID=%1 AND Klasse='5c' AND Abgangdatum IS NULL "
                                 "AND Abgangstufe IS NULL").arg(ben)), 1);
  zeigt(ben, "Karte Ben K(5c) S(5) A()");

  // Many pupils at once ("Schülerstammdaten ändern"): a class corrected; a leaver given a class again.
  ASSERT_TRUE(dmData->tbSchueler.setFilterSql(QStringLiteral("Schueler.ID = %1").arg(ben)));
  EXPECT_EQ(SchuelerdatenUpdate("Klasse", "5d"), 1);
  zeigt(ben, "Karte Ben K(5d) S(5) A()");
  ASSERT_TRUE(SchuelerAbgangAusfuehren({"5d"}, QDate(2020, 12, 1), zeilen));
  exec(QStringLiteral("UPDATE Schueler SET Abgangstufe=5 WHERE ID=%1").arg(ben));
  ASSERT_TRUE(dmData->tbSchueler.setFilterSql(QStringLiteral("Schueler.ID = %1").arg(ben)));
  EXPECT_EQ(SchuelerdatenUpdate("Klasse", "5e"), 1);
  EXPECT_EQ(SchuelerdatenUpdate("Jahrgangsstufe", "6"), 1);
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Schueler WHERE ID=%1 AND Klasse='5e' AND Abgangdatum IS NULL "
                                 "AND Abgangstufe IS NULL").arg(ben)), 1);
  zeigt(ben, "Karte Ben K(5e) S(6) A()");

  // The quick-entry grid finds Ben and corrects his class.
  EXPECT_EQ(SchuelerTabelleUebernehmen({gridZeile("Becker", "Ben", "m", "08.07.2011", "6f", "6")}).Aktualisiert, 1);
  zeigt(ben, "Karte Ben K(6f) S(6) A()");

  // A promotion at the end of the year keeps the half-year it moves the pupils out of: a later
  // correction of the new class is not the one of that half-year.
  klSchule->Halbjahr = 2;
  klZeugnis->Halbjahr = 2;
  ASSERT_TRUE(VersetzungAusfuehren({TVersetzungZeile{"6b", "7b", "7", "", true, false}}, QDate(2021, 1, 29)));
  datenblattSpeichern(anna, [](db::Dataset& tb) { tb.setValue("Klasse", "7c"); });
  EXPECT_EQ(kept(anna, 2020, 1), "6b/6");
  EXPECT_EQ(kept(anna, 2020, 2), "6b/6");
  zeigt(anna, "Karte Anna K(6b) S(6) A()");
}

// The half-year's class changes only together with the pupil's: a save from the data sheet whose write
// fails and is discarded, one refused at its commit (the file taken over meanwhile), and a row of the
// quick-entry grid that is not saved leave the card with the class the pupil still has.
TEST_F(FormularPrint, ASaveThatFailsLeavesTheHalfYearsClassWithThePupils) {
  test::FakeOpener opener;
  ersteHalbjahrEintraege(anna, ben);
  const int fr3 = addForm("Karte", "Zeugnis", "FR3", {}, {}, kKarte);
  const auto zeigt = [&](int sid, const QString& erwartet) {
    const QString text = printed([&] { PrintZeugnis(2020, 1, sid, fr3); });
    EXPECT_TRUE(text.contains(erwartet)) << erwartet.toStdString() << "\n" << text.toStdString();
  };
  const auto klasse = [&](int sid) {
    db::Query q(&dmData->DBConnection, QStringLiteral("SELECT Klasse FROM Schueler WHERE ID=%1").arg(sid));
    return q.open() && !q.eof() ? q.asString("Klasse") : QString();
  };
  db::Dataset& tb = dmData->tbSchueler;
  const auto bearbeiten = [&](int sid) {
    ASSERT_TRUE(tb.setFilterSql(QString()));
    ASSERT_TRUE(tb.isActive() ? tb.refresh() : tb.open());
    ASSERT_TRUE(tb.locate("ID", sid));
    ASSERT_TRUE(tb.edit());
    tb.setValue("Klasse", "6b");
    tb.setValue("Stufe", 6);
  };

  // The write fails; the typing is discarded.
  exec("CREATE TRIGGER Abgelehnt BEFORE UPDATE OF Klasse ON Schueler BEGIN SELECT RAISE(ABORT, 'abgelehnt'); END");
  bearbeiten(anna);
  prompter.button(ui::mrOk);  // the data module shows the failed save
  EXPECT_FALSE(tb.post());
  tb.cancel();
  EXPECT_EQ(klasse(anna), "5a");
  zeigt(anna, "Karte Anna K(5a) S(5)");

  // A row of the quick-entry grid that cannot be saved.
  prompter.button(ui::mrOk);
  const TSchuelerTabelleErgebnis e = SchuelerTabelleUebernehmen({gridZeile("Becker", "Ben", "m", "08.07.2011", "6f", "6")});
  EXPECT_EQ(e.Aktualisiert, 0);
  EXPECT_EQ(e.Fehler.size(), 1);
  EXPECT_EQ(klasse(ben), "5a");
  zeigt(ben, "Karte Ben K(5a) S(5)");
  exec("DROP TRIGGER Abgelehnt");

  // A file taken over by another program refuses every commit from then on: a takeover while the save
  // runs cannot split it, pupil and half-year go into the file in one commit.
  db::Connection& c = dmData->DBConnection;
  const auto pruefung = std::exchange(c.events.beforeCommit, {});
  int commits = 0;
  c.events.beforeCommit = [&commits] {
    return ++commits > 1 ? QStringLiteral("Die Datei wurde von einem anderen Programm zum Bearbeiten übernommen.") : QString();
  };
  bearbeiten(anna);
  EXPECT_TRUE(tb.post());
  c.events.beforeCommit = pruefung;
  EXPECT_EQ(commits, 1);
  EXPECT_EQ(klasse(anna), "6b");
  zeigt(anna, "Karte Anna K(6b) S(6)");
}

// A pupil who left in the year-end promotion and gets a class again before the school data move to
// the new year keeps the class he left from on the closing half-year's card, as does a pupil the
// promotion left in his class and who is put into another; a promotion that closed the previous year
// late does not close the half-year after it.
TEST_F(FormularPrint, AReturnAfterTheYearEndPromotionBelongsToTheNextHalfYear) {
  test::FakeOpener opener;
  klSchule->Halbjahr = 2;
  klZeugnis->Schuljahr = "2020/2021";
  klZeugnis->Halbjahr = 2;
  exec(QStringLiteral("UPDATE Schueler SET Stufe=5 WHERE ID IN (%1, %2)").arg(anna).arg(ben));
  exec(QStringLiteral("UPDATE Schueler SET Klasse='10a', Stufe=10 WHERE ID=%1").arg(clara));
  const int fr3 = addForm("Karte", "Zeugnis", "FR3", {}, {}, kKarte);

  // A promotion that closes 2019/2020, run late in its first half-year, keeps the second one open.
  klSchule->Halbjahr = 1;
  ASSERT_TRUE(VersetzungAusfuehren({TVersetzungZeile{"6b", "7b", "7", "", true, false}}, QDate(2020, 8, 20)));
  klSchule->Halbjahr = 2;
  noteSpeichern(ben, 2020, 2, "KU", "1");
  datenblattSpeichern(ben, [](db::Dataset& tb) { tb.setValue("Klasse", "5b"); });
  EXPECT_EQ(kept(ben, 2020, 2), "5b/5");

  // The year-end promotion: 10a leaves, 5b stays where it is (not in the run).
  ASSERT_TRUE(VersetzungAusfuehren({TVersetzungZeile{"10a", "", "", "", false, true}}, QDate(2021, 7, 15)));
  noteSpeichern(anna, 2020, 2, "KU", "2");
  EXPECT_EQ(kept(clara, 2020, 2), "10a/10");
  datenblattSpeichern(clara, [](db::Dataset& tb) {
    tb.setValue("Klasse", "10b");
    tb.setValue("Stufe", 10);
  });
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Schueler WHERE ID=%1 AND Klasse='10b' AND Abgangdatum IS NULL").arg(clara)), 1);
  datenblattSpeichern(ben, [](db::Dataset& tb) { tb.setValue("Klasse", "6c"); });
  datenblattSpeichern(anna, [](db::Dataset& tb) { tb.setValue("Klasse", "6a"); });
  for (const auto& [sid, erwartet] : {std::pair{clara, "Karte Clara K(10a) S(10)"}, std::pair{ben, "Karte Ben K(5b) S(5)"},
                                      std::pair{anna, "Karte Anna K(5a) S(5)"}}) {
    const QString text = printed([&] { PrintZeugnis(2020, 2, sid, fr3); });
    EXPECT_TRUE(text.contains(erwartet)) << erwartet << "\n" << text.toStdString();
  }
  EXPECT_EQ(kept(clara, 2020, 1), "10a/10");

  // In the new school year a correction moves the row of its half-year again.
  klSchule->Schuljahr = "2021/2022";
  klSchule->Halbjahr = 1;
  noteSpeichern(clara, 2021, 1, "KU", "3");
  datenblattSpeichern(clara, [](db::Dataset& tb) { tb.setValue("Klasse", "10c"); });
  EXPECT_EQ(kept(clara, 2021, 1), "10c/10");
  EXPECT_EQ(kept(clara, 2020, 2), "10a/10");
}

// "AB" or "<AB>" given in "Schülerstammdaten ändern" or the quick-entry grid makes a leaver as the data
// sheet and the leaving window do: his card keeps the class and level of the half-year he leaves in,
// and he keeps his level at leaving. A class typed with blanks is stored without them.
TEST_F(FormularPrint, ALeaverMadeInTheBulkUpdateOrTheGridKeepsHisHalfYearsClass) {
  test::FakeOpener opener;
  klZeugnis->Schuljahr = "2020/2021";
  klZeugnis->Halbjahr = 1;
  const int fr3 = addForm("Karte", "Zeugnis", "FR3", {}, {}, kKarte);
  const struct {
    const char* weg;
    bool tabelle;  // the quick-entry grid, else the bulk update
    QString eingabe;
  } cases[] = {{"bulk update, ab", false, " ab "}, {"bulk update, <AB>", false, "<AB>"},
               {"grid, AB", true, "AB"},           {"grid, <AB>", true, "<AB>"}};
  int nr = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.weg);
    const QString vorname = QStringLiteral("Kind%1").arg(++nr);
    const int sid = pupil("Zander", vorname, "7d", "2009-05-06");
    exec(QStringLiteral("UPDATE Schueler SET Stufe=7, Geschlecht='W' WHERE ID=%1").arg(sid));
    if (c.tabelle) {
      EXPECT_EQ(SchuelerTabelleUebernehmen({gridZeile("Zander", vorname, "w", "06.05.2009", c.eingabe)}).Aktualisiert, 1);
    } else {
      ASSERT_TRUE(dmData->tbSchueler.setFilterSql(QStringLiteral("Schueler.ID = %1").arg(sid)));
      EXPECT_EQ(SchuelerdatenUpdate("Klasse", c.eingabe), 1);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Schueler WHERE ID=%1 AND Klasse='<AB>' AND Stufe IS NULL "
                                   "AND Abgangstufe=7").arg(sid)), 1);
    const QString text = printed([&] { PrintZeugnis(2020, 1, sid, fr3); });
    EXPECT_TRUE(text.contains(QStringLiteral("Karte %1 K(7d) S(7)").arg(vorname))) << text.toStdString();
  }

  ASSERT_TRUE(dmData->tbSchueler.setFilterSql(QStringLiteral("Schueler.ID = %1").arg(anna)));
  EXPECT_EQ(SchuelerdatenUpdate("Klasse", " 5c "), 1);
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Schueler WHERE ID=%1 AND Klasse='5c'").arg(anna)), 1);
}
