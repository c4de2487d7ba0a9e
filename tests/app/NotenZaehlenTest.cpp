// Which values count in averages and distributions: every grade the grade check takes (0 points and
// grade words among them), no abbreviation and no empty cell. The same grades are read by the grade
// entry's side panel, the overview, the report-card variables and the word-processor merge.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTableWidget>

#include "core/Data.h"
#include "core/KLProg.h"
#include "core/KLSystem.h"
#include "grades/KLNotenpruefung.h"
#include "grades/KLNotensammlung.h"
#include "windows/grades/fNoteneingabe.h"
#include "windows/grades/fNotentabelle.h"
#include "school/KLSchuldatenDB.h"
#include "school/klSchuleSchule.h"
#include "tests/core/DataFixture.h"
#include "tests/support/PdfTools.h"
#include "tests/texts/PreviewPdf.h"
#include "texts/KLFormularPrint.h"
#include "texts/KLReportVariablen.h"
#include "texts/KLWPTMerge.h"

namespace {

using test::child;

constexpr int kSJ = 2020;

struct Fall {
  int format;
  std::array<const char*, 4> noten;
  const char* schnitt;  // with two decimals, cut off
  const char* spiegel;  // counts of grades 1 to 6 (points as the grade they stand for)
};

const Fall kFaelle[] = {
    // Points: 0 is "ungenügend" and counts.
    {2, {"15", "05", "0", "07"}, "6,75", "1||1|1||1"},
    {2, {"0", "00", "TG", ""}, "0,00", "|||||2"},
    // Grade words count with their level, abbreviations and empty cells do not.
    {1, {"sehr gut", "ungenügend", "3", "NE"}, "3,33", "1||1|||1"},
    {1, {"2+", "*)", "", "gut"}, "2,00", "|2||||"},
    {1, {"NE", "*)", "", "TG"}, "", "|||||"},
};

const char* const kFaecher[] = {"DE", "MA", "EN", "BI"};

class NotenZaehlen : public test::DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    create(dir.file("Schule.klwkd"), "pw");
    klSchule->Schuljahr = "2020/2021";
    klSchule->Halbjahr = 1;
    for (const char* name : {"Albers", "Berg", "Cordes", "Dahl"}) sids << addPupil(name, "Kim", "5a");
    klNotensammlung->DNotenFormat = 2;
    klNotensammlung->DNotenBerechnungsmethode = 1;
    saved = {AuswahlSJ, AuswahlHJ, DruckDNotenAlsText};
    AuswahlSJ = kSJ;
    AuswahlHJ = 2;
    DruckDNotenAlsText = false;
  }
  void TearDown() override {
    std::tie(AuswahlSJ, AuswahlHJ, DruckDNotenAlsText) = saved;
    DataFixture::TearDown();
  }

  // Half-year 1: the class's grades in DE, one a pupil. Half-year 2: the first pupil's grades in four
  // subjects, for the averages of one report card.
  void eintragen(const Fall& f) {
    ASSERT_TRUE(dmData->DBConnection.exec("DELETE FROM Notensammlung"));
    for (int i = 0; i < 4; ++i) {
      addNote(sids[i], "DE", f.noten[size_t(i)], kSJ, 1);
      addNote(sids[0], kFaecher[i], f.noten[size_t(i)], kSJ, 2);
    }
  }

  QList<qint64> sids;
  std::tuple<int, int, bool> saved;
};

TEST_F(NotenZaehlen, TheSameGradesCountInEveryAverageAndDistribution) {
  for (const Fall& f : kFaelle) {
    const QString fall = QString::number(f.format) + ": " + QString::fromUtf8(f.noten[0]) + " " + f.noten[1] + " " +
                         f.noten[2] + " " + f.noten[3];
    SCOPED_TRACE(fall.toStdString());
    klNotensammlung->Notenformat = f.format;
    AuswahlSJ = kSJ;  // the report card's half-year; the prints below set their own
    AuswahlHJ = 2;
    eintragen(f);
    const QString schnitt = QString::fromUtf8(f.schnitt);
    // The check takes exactly the values that count, besides the abbreviations.
    for (const char* n : f.noten) {
      const bool zaehlt = NoteZaehlstufe(QString::fromUtf8(n), f.format) >= 0;
      const bool kuerzel = NotenkuerzelSuchen(QString::fromUtf8(n), nullptr, nullptr);
      EXPECT_TRUE(NotePruefen(QString::fromUtf8(n)).gueltig()) << n;
      EXPECT_TRUE(zaehlt || kuerzel || QString(n).isEmpty()) << n;
    }

    // The grade collection: the class's subject and the pupil's report card.
    auto& ns = *klNotensammlung;
    EXPECT_EQ(ns.GetNotendurschnittFachStr(kSJ, 1, -2, "DE"), schnitt);
    EXPECT_EQ(ns.GetNotendurschnittStr(kSJ, 2, int(sids[0]), "", false), schnitt);
    EXPECT_EQ(ns.GetDNoteFaecherStr(kSJ, 2, int(sids[0]), "DFaecher_DE_MA_EN_BI"), schnitt);

    // The report card: template variables and word-processor fields.
    ASSERT_TRUE(SchuelerLoad(int(sids[0])));
    const TKLReportZeile zeile = [&](const QString& c) -> std::optional<QVariant> {
      if (c.compare("SID", Qt::CaseInsensitive) == 0) return QVariant(sids[0]);
      return std::nullopt;
    };
    EXPECT_EQ(ReportVariablenWert("Zeugnis.Notendurchschnitt", QString(), zeile).Value, schnitt);
    TWPTMergeKontext k;
    k.SID = int(sids[0]);
    k.SJ = kSJ;
    k.HJ = 2;
    EXPECT_EQ(WPTPreviewFeldwert("Notendurchschnitt@zeugnis", QString(), k), schnitt);
    {
      QStringList anzahl, variablen, felder;
      for (int stufe = 1; stufe <= 6; ++stufe) {
        const int n = ns.GetNotenAnzahl(kSJ, 2, int(sids[0]), QString::number(stufe));
        anzahl << (n ? QString::number(n) : QString());
        variablen << ReportVariablenWert(QStringLiteral("Zeugnis.NotenAnzahl%1").arg(stufe), QString(), zeile).Value.value_or("?");
        felder << WPTPreviewFeldwert(QStringLiteral("NotenAnzahl%1@zeugnis").arg(stufe), QString(), k);
      }
      EXPECT_EQ(anzahl.join('|'), f.spiegel);
      EXPECT_EQ(variablen.join('|'), f.spiegel);
      EXPECT_EQ(felder.join('|'), f.spiegel);
    }

    // The printed grade sheet: its list of averages and its grade counts.
    {
      const QString pdf = dir.file("Notenblatt.pdf");
      bool gezeigt = false;
      prompter.modal(test::previewToPdf(prompter, pdf, &gezeigt));
      PrintNotensammlungSchueler(kSJ, 2, int(sids[0]), QString(), "FR3_NotenblattSchueler");
      ASSERT_TRUE(gezeigt);
      const QString text = test::pdfText(pdf);
      if (!schnitt.isEmpty()) {
        EXPECT_TRUE(text.contains(QRegularExpression("Ø\\s+" + QRegularExpression::escape(schnitt)))) << text.toStdString();
      }
      if (schnitt.isEmpty()) { EXPECT_FALSE(text.contains("Ø")) << text.toStdString(); }
    }

    // The grade sheets of the whole class: each page's averages are its own pupil's, not the next one's.
    {
      const QString pdf = dir.file("Notenblaetter.pdf");
      bool gezeigt = false;
      prompter.modal(test::previewToPdf(prompter, pdf, &gezeigt));
      PrintNotensammlungSchueler(kSJ, 1, -1, QString(), "FR3_NotenblattSchueler");
      ASSERT_TRUE(gezeigt);
      const QStringList seiten = test::pdfText(pdf).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
      for (int i = 0; i < 4; ++i) {
        const QString eigener = ns.GetNotendurschnittStr(kSJ, 1, int(sids[i]), "", false);
        for (const QString& seite : seiten) {
          if (!seite.contains(scalar(QString("SELECT Name FROM Schueler WHERE ID=%1").arg(sids[i])).toString())) continue;
          if (eigener.isEmpty()) {
            EXPECT_FALSE(seite.contains("Ø")) << i << seite.toStdString();
          } else {
            EXPECT_TRUE(seite.contains(QRegularExpression("Ø\\s+" + QRegularExpression::escape(eigener) + "\\s")))
                << i << seite.toStdString();
          }
        }
      }
    }

    // The overview: the class's averages row and the pupil's average column.
    {
      TfrmNotentabelle frm;
      frm.FillGruppe(kSJ, 1);
      const QTableWidget* g = frm.Gruppe();
      int de = -1;
      for (int c = 0; c < g->columnCount(); ++c)
        if (TfrmNotentabelle::Kopf(g, c) == "DE") de = c;
      ASSERT_GE(de, 0);
      const QTableWidgetItem* d = g->item(g->rowCount() - 1, de);
      EXPECT_EQ(d ? d->text() : QString(), schnitt);
      frm.FillGruppe(kSJ, 2);
      int spalte = -1;
      for (int c = 0; c < g->columnCount(); ++c)
        if (TfrmNotentabelle::Kopf(g, c) == "-D-") spalte = c;
      ASSERT_GE(spalte, 0);
      EXPECT_EQ(g->item(0, spalte) ? g->item(0, spalte)->text() : QString(), schnitt);
    }

    // The grade entry's side panel over the same column.
    prompter.modal([&](QDialog& d) {
      auto& w = static_cast<TfrmNoteneingabe&>(d);
      auto* cb = child<QComboBox>(d, "cbFachauswahl");
      const int i = cb->findText("DE = ", Qt::MatchStartsWith);
      cb->setCurrentIndex(i);
      emit cb->activated(i);
      EXPECT_EQ(w.lbDurchschnitt->text(), schnitt.isEmpty() ? "Ø " : "Ø " + schnitt);
      if (f.format == 1) {
        QStringList spiegel;
        for (int c = 0; c < 6; ++c) spiegel << w.sgNotenspiegel->item(0, c)->text();
        EXPECT_EQ(spiegel.join('|'), f.spiegel);
      }
      d.reject();
      return d.result();
    });
    TfrmNoteneingabe().execute();
  }
}

TEST_F(NotenZaehlen, LevelsThatCountAndTheRefusalOfTheScale) {
  struct Fall {
    int format;
    const char* note;
    int stufe;
  };
  const Fall faelle[] = {
      {1, "1", 1},    {1, "6-", 6},  {1, " 2+ ", 2}, {1, "GUT", 2}, {1, "ungenügend", 6}, {0, "4", 4},
      {1, "0", -1},   {1, "7", -1},  {1, "12", -1},  {1, "NE", -1}, {1, "*)", -1},        {1, "", -1},
      {2, "0", 0},    {2, "00", 0},  {2, "07", 7},   {2, "15", 15}, {2, "16", -1},        {2, "gut", -1},
      {2, "2+", -1},  {2, "TG", -1},
  };
  for (const Fall& f : faelle) {
    EXPECT_EQ(NoteZaehlstufe(QString::fromUtf8(f.note), f.format), f.stufe) << f.format << " " << f.note;
    klNotensammlung->Notenformat = f.format;
    // Points have no grade words: the check refuses what would not count.
    if (f.stufe >= 0) { EXPECT_TRUE(NotePruefen(QString::fromUtf8(f.note)).gueltig()) << f.note; }
  }
  klNotensammlung->Notenformat = 2;
  EXPECT_FALSE(NotePruefen("sehr gut").gueltig());
  // The abbreviations are listed each in quotes, so the last one, "*)", does not end in "*))".
  klNotensammlung->Notenformat = 1;
  const QString grund = NotePruefen("7").Grund;
  EXPECT_TRUE(grund.contains("„NE“")) << grund.toStdString();
  EXPECT_TRUE(grund.contains("„*)“ ein.")) << grund.toStdString();
  EXPECT_FALSE(grund.contains("*))")) << grund.toStdString();
  EXPECT_TRUE(grund.contains("Notenwort")) << grund.toStdString();
  klNotensammlung->Notenformat = 2;
  EXPECT_FALSE(NotePruefen("7a").Grund.contains("Notenwort"));
}

}  // namespace
