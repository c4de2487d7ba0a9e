// The report variables on a real data file: grades, texts and averages of the report card, the
// columns of grade, document and subject rows, the print-selection values, and a failing lookup.
#include <gtest/gtest.h>

#include <QVariantMap>

#include "core/Data.h"
#include "core/KLProg.h"
#include "core/KLSystem.h"
#include "grades/KLNotensammlung.h"
#include "platform/report/Report.h"
#include "platform/report/RowSource.h"
#include "school/KLSchuldatenDB.h"
#include "tests/core/DataFixture.h"
#include "texts/KLReportVariablen.h"
#include "texts/KLWPTMerge.h"

namespace {

constexpr int kSJ = 2020;

class ReportVariablen : public test::DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    create(dir.file("Schule.klwkd"), "pw");
    anna = addPupil("Adler", "Anna", "4a");
    saved = {EntwertungLeerfelder, TextendeMarkieren, DruckNotenAlsText, DruckDNotenAlsText, AuswahlSJ, AuswahlHJ};
    EntwertungLeerfelder = TextendeMarkieren = DruckNotenAlsText = DruckDNotenAlsText = false;
    AuswahlSJ = kSJ;
    AuswahlHJ = 1;
  }
  void TearDown() override {
    std::tie(EntwertungLeerfelder, TextendeMarkieren, DruckNotenAlsText, DruckDNotenAlsText, AuswahlSJ, AuswahlHJ) =
        saved;
    DataFixture::TearDown();
  }

  void eintrag(const QString& fach, const QString& note, const QString& text = {}) {
    db::Query q(&dmData->DBConnection,
                "INSERT INTO Notensammlung (SID, SJ, HJ, FachKZ, Note, Text) VALUES (:SID, :SJ, 1, :F, :N, :T)");
    q.setParam("SID", anna);
    q.setParam("SJ", kSJ);
    q.setParam("F", fach);
    q.setParam("N", note);
    q.setParam("T", text);
    ASSERT_TRUE(q.execute());
  }

  // The value for a row of these columns (Anna's SID unless the row says otherwise).
  std::optional<QString> wert(const QString& name, QVariantMap row = {}) {
    if (!row.contains("SID") && !row.contains("-SID")) row["SID"] = anna;
    row.remove("-SID");
    const TKLReportZeile zeile = [&](const QString& column) -> std::optional<QVariant> {
      for (auto it = row.cbegin(); it != row.cend(); ++it)
        if (it.key().compare(column, Qt::CaseInsensitive) == 0) return it.value();
      return std::nullopt;
    };
    const TKLReportWert w = ReportVariablenWert(name, QString(), zeile);
    EXPECT_TRUE(w.Fehler.isEmpty()) << w.Fehler.toStdString();
    return w.Value;
  }

  qint64 anna = 0;
  std::tuple<bool, bool, bool, bool, int, int> saved;
};

TEST_F(ReportVariablen, GradesOfTheReportCardWithAndWithoutEntryAndBothSwitches) {
  eintrag("MA", "2");
  eintrag("EN", "NE");
  eintrag("KU", "ME");
  const struct {
    const char* name;
    bool entwertung, inWorten;
    const char* value;
  } cases[] = {
      {"Zeugnis.Note_DE", false, false, ""},   {"Zeugnis.Note_DE", true, false, "---"},
      {"Zeugnis.Note_MA", false, false, "2"},  {"Zeugnis.Note_MA", false, true, "gut"},
      {"Zeugnis.Fach_DE", true, false, "---"}, {"Zeugnis.Kurs_MA", true, false, "---"},
      {"Zeugnis.FTG", true, false, "---"},
      // Abbreviations print as their text, empty-field marks or not, in any letter case.
      {"Zeugnis.Note_EN", false, false, "nicht erteilt"}, {"Zeugnis.Note_EN", true, false, "nicht erteilt"},
      {"Zeugnis.Note_KU", false, false, "m.E.tg."},
  };
  for (const auto& c : cases) {
    EntwertungLeerfelder = c.entwertung;
    DruckNotenAlsText = c.inWorten;
    EXPECT_EQ(wert(c.name), QString::fromUtf8(c.value)) << c.name << c.entwertung << c.inWorten;
  }
  // The group compares with case: a lower-case group is a plain name the engine keeps; a lower-case
  // name inside the group is no grade variable and goes to the report-card object.
  EntwertungLeerfelder = true;
  EXPECT_EQ(wert("zeugnis.Note_DE"), std::nullopt);
  EXPECT_EQ(wert("Zeugnis.note_DE"), QString());
  EXPECT_EQ(wert("Zeugnis.FachBZ_DE"), std::nullopt);
  // Without column SID every grade variable is empty, empty marks or not.
  EXPECT_EQ(wert("Zeugnis.Note_MA", {{"-SID", 0}}), QString());
  EXPECT_EQ(wert("Zeugnis.Text_MA", {{"-SID", 0}}), QString());
}

TEST_F(ReportVariablen, BehaviourGradesTextsAndCounts) {
  eintrag("Arbeitsverhalten", "", "Sie arbeitet entspricht den Erwartungen.");
  eintrag("DE", "3", "Liest flüssig.");
  eintrag("MA", "3-");
  EXPECT_EQ(wert("Zeugnis.Note_AV"), "C");
  // A behaviour text without a standard phrase prints as it stands, never as an empty field.
  eintrag("Sozialverhalten", "", "Hilft anderen gern.");
  EntwertungLeerfelder = true;
  EXPECT_EQ(wert("Zeugnis.Note_SV"), "Hilft anderen gern.");
  EntwertungLeerfelder = false;
  EXPECT_EQ(wert("Zeugnis.Text_DE"), "Liest flüssig.");
  TextendeMarkieren = true;
  EXPECT_EQ(wert("Zeugnis.Text_DE"), "Liest flüssig. •/•");
  EXPECT_EQ(wert("Zeugnis.Text_EN"), "");
  EntwertungLeerfelder = true;
  EXPECT_EQ(wert("Zeugnis.Text_EN"), "- kein Eintrag -");
  EXPECT_EQ(wert("Zeugnis.NotenAnzahl3"), "2");
  EXPECT_EQ(wert("Zeugnis.NotenAnzahl1"), "");
}

TEST_F(ReportVariablen, AveragesMeanTheSameInReportTemplatesAndWordProcessorForms) {
  // D1 and PFWPF are the compulsory subjects (groups PF and WPF: DE, MA, BI), D2 and DEMAEN are DE, MA
  // and EN, as the average settings explain them; the grade sheet's "D1: " line stays DE, MA, EN.
  eintrag("DE", "1");
  eintrag("MA", "1");
  eintrag("EN", "1");
  eintrag("BI", "5");
  ASSERT_TRUE(SchuelerLoad(int(anna)));
  const auto formular = [&](const QString& name) {
    TWPTMergeKontext k;
    k.SID = int(anna);
    k.SJ = kSJ;
    k.HJ = 1;
    return WPTPreviewFeldwert(name + "@zeugnis", QString(), k);
  };
  const struct {
    const char* name;
    const char* value;
  } cases[] = {{"NotendurchschnittD1", "2,3"},     {"NotendurchschnittPFWPF", "2,3"}, {"NotendurchschnittD2", "1,0"},
               {"NotendurchschnittDEMAEN", "1,0"}, {"NotendurchschnittD3", "5,0"},    {"Notendurchschnitt", "2,0"}};
  for (const auto& c : cases) {
    EXPECT_EQ(wert(QStringLiteral("Zeugnis.") + c.name), c.value) << c.name;
    EXPECT_EQ(formular(c.name), c.value) << c.name;
  }
  EXPECT_EQ(wert("Zeugnis.DFaecher_DE_MA_EN"), "1,0");
  EXPECT_TRUE(wert("Zeugnis.DNListe")->contains("D1: 1,0")) << wert("Zeugnis.DNListe")->toStdString();
  EXPECT_TRUE(wert("Zeugnis.DNListe")->contains("D2: 2,3")) << wert("Zeugnis.DNListe")->toStdString();
  DruckDNotenAlsText = true;
  EXPECT_EQ(wert("Zeugnis.Notendurchschnitt"), klNotensammlung->GetNotendurschnittStr(kSJ, 1, anna, "", true));
}

TEST_F(ReportVariablen, ASubjectKeyIsEverythingAfterTheFirstUnderscore) {
  eintrag("WP_IT", "2", "Programmiert gern.");
  eintrag("WP", "4", "Falsches Fach.");
  EXPECT_EQ(wert("Zeugnis.Note_WP_IT"), "2");
  EXPECT_EQ(wert("Zeugnis.Text_WP_IT"), "Programmiert gern.");
  EXPECT_EQ(wert("Zeugnis.Note_WP"), "4");
}

TEST_F(ReportVariablen, ColumnsOfGradeDocumentAndSubjectRows) {
  const struct {
    const char* name;
    QVariantMap row;
    const char* value;
  } cases[] = {
      {"Notensammlung.Daten", {{"Note", "2"}, {"Kurs", "E"}, {"Text", "gut"}}, "2 E\ngut"},
      {"Notensammlung.Daten", {{"Note", ""}, {"Kurs", ""}, {"Text", "gut"}}, "gut"},
      {"Notensammlung.NOTE", {{"Note", "2-"}}, "2-"},
      {"Notensammlung.SJHJ", {{"SJ", 2020}, {"HJ", 2}}, "2020-2"},
      {"Notensammlung.Datum", {{"Datum", "2021-01-29"}}, "29.01.2021"},
      {"Notensammlung.SGEBDATUM", {{"SGEBDATUM", "2012-02-03"}}, "3.2.2012"},
      {"Notensammlung.LehrerKZ", {{"Lehrer", "Mü"}}, "Mü"},
      {"Notensammlung.Klasse", {}, ""},  // the row lacks the column
      {"Dokument.Inhalt",
       {{"Typ", "NOTIZ"}, {"Bemerkung", "Elterngespräch"}, {"Bezeichnung", "Notiz"}},
       "Elterngespräch"},
      {"Dokument.Inhalt", {{"Typ", "PDF"}, {"Bemerkung", ""}, {"Bezeichnung", "Scan Zeugnis"}}, "Scan Zeugnis"},
      {"Dokument.DatumE", {{"DatumE", "2024-05-01"}}, "01.05.2024"},
      {"Fach.Feldart", {{"MTextfeld", 1}, {"MNotenfeld", 1}, {"MAnkreuzfeld", 0}}, "T N"},
      {"Fach.Feldart", {{"MTextfeld", 0}}, ""},
      {"Fach.M", {{"Aktiv", 1}}, "X"},
      {"Fach.bezeichnung", {{"Bezeichnung", "Deutsch"}}, "Deutsch"},
  };
  for (const auto& c : cases) EXPECT_EQ(wert(c.name, c.row), QString::fromUtf8(c.value)) << c.name;
  // The group compares with case: upper case is a plain name the engine keeps.
  EXPECT_EQ(wert("NOTENSAMMLUNG.Note", {{"Note", "2"}}), std::nullopt);
}

TEST_F(ReportVariablen, PrintSelectionAndPlainNames) {
  AuswahlHJ = 3;
  EXPECT_EQ(wert("Auswahl.Halbjahr"), "1+2");
  AuswahlHJ = 2;
  EXPECT_EQ(wert("Auswahl.halbjahr"), "2");
  AuswahlTitel = "Notensammlung";
  EXPECT_EQ(wert("Auswahl.Titel"), "Notensammlung");
  EXPECT_EQ(wert("Auswahl.Jahr"), "0");
  EXPECT_EQ(wert("PName"), klProg->PName);
  EXPECT_EQ(wert("PDatei"), "Schule.klwkd");
  EXPECT_EQ(wert("Jahr"), QString::number(QDate::currentDate().year()));
  EXPECT_EQ(wert("PAGE#"), std::nullopt);  // the engine's own
  EXPECT_EQ(wert("Schueler.Gibtsnicht"), "");
  AuswahlTitel.clear();
}

TEST_F(ReportVariablen, AFailureWhileReadingStopsTheReportWithAMessage) {
  eintrag("DE", "2");
  db::Query q(&dmData->DBConnection, "SELECT ID AS SID FROM Schueler");
  report::QueryRowSource rows(q);
  report::Template t;
  QString error;
  ASSERT_TRUE(report::Template::fromXml(R"(<report><page><band type="masterData" name="Liste" source="Liste" height="6">
      <text x="0" y="0" width="60" height="6">[Zeugnis.Note_DE]</text></band></page></report>)",
                                        t, &error));
  report::Report r;
  r.setTemplate(t);
  r.setRowSource("Liste", &rows);
  ReportVariablenBinden(r, "Liste");
  ASSERT_TRUE(r.prepare()) << r.errorText().toStdString();
  EXPECT_EQ(r.prepared().texts(0), QStringList{"2"});

  prompter.button(ui::mrOk);  // the data module's message of the failing statement
  ASSERT_TRUE(dmData->DBConnection.exec("ALTER TABLE Notensammlung RENAME TO Weg"));
  EXPECT_FALSE(r.prepare());
  EXPECT_TRUE(r.errorText().startsWith("Die Werte für den Druck konnten nicht gelesen werden (Zeugnis.Note_DE)."))
      << r.errorText().toStdString();
  EXPECT_EQ(r.prepared().texts(0), QStringList{"2"});  // nothing printed empty
  EXPECT_EQ(messages(), QStringList{"Die Datendatei konnte nicht gelesen oder geändert werden."});
}

}  // namespace
