// The checks of a grade cell by kind, on a data file whose list NKZ holds the default abbreviations.
#include <gtest/gtest.h>

#include "core/Data.h"
#include "grades/KLNotenpruefung.h"
#include "grades/KLNotensammlung.h"
#include "tests/core/DataFixture.h"

namespace {

using A = TKLEingabeUrteil;

// Each test starts on a new data file "Schule.klwkd" with password "pw", so the abbreviation list
// NKZ holds its defaults and the earlier tests' deletions are gone.
class Notenpruefung : public test::DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    create(dir.file("Schule.klwkd"), "pw");
  }
};

TEST_F(Notenpruefung, GradesOfBothFormatsWordsAndAbbreviations) {
  struct Case {
    int format;
    const char* eingabe;
    A::Art art;
    const char* wert;
  };
  // The cases trace the normalising rules. Under format 1, " 2+ " is trimmed to "2+", a word grade
  // is lowered ("GUT" becomes "gut"), and an abbreviation takes its listed case ("nE" becomes
  // "NE"). Empty input passes. Under format 2, points from 0 to 15 keep their leading zeros ("07",
  // "00"), and a grade with a sign such as "2+" is refused.
  const Case cases[] = {
      {1, "1", A::Gueltig, "1"},          {1, "6-", A::Gueltig, "6-"},        {1, " 2+ ", A::Gueltig, "2+"},
      {0, "4", A::Gueltig, "4"},          {1, "", A::Gueltig, ""},            {1, "GUT", A::Gueltig, "gut"},
      {1, "ungenügend", A::Gueltig, "ungenügend"},                            {1, "nE", A::Gueltig, "NE"},
      {1, "me", A::Gueltig, "me"},        {1, "*)", A::Gueltig, "*)"},        {1, "0", A::Ungueltig, ""},
      {1, "7", A::Ungueltig, ""},         {1, "12", A::Ungueltig, ""},        {1, "2+-", A::Ungueltig, ""},
      {1, "+", A::Ungueltig, ""},         {1, "abc", A::Ungueltig, ""},       {1, "2,5", A::Ungueltig, ""},
      {2, "15", A::Gueltig, "15"},        {2, "07", A::Gueltig, "07"},        {2, "0", A::Gueltig, "0"},
      {2, "00", A::Gueltig, "00"},        {2, "TG", A::Gueltig, "TG"},        {2, "16", A::Ungueltig, ""},
      {2, "2+", A::Ungueltig, ""},        {2, "150", A::Ungueltig, ""},       {2, "-1", A::Ungueltig, ""},
  };
  for (const Case& c : cases) {
    klNotensammlung->Notenformat = c.format;
    const A u = NotePruefen(QString::fromUtf8(c.eingabe));
    EXPECT_EQ(u.Ergebnis, c.art) << c.format << " " << c.eingabe;
    if (c.art == A::Gueltig) { EXPECT_EQ(u.Wert, QString::fromUtf8(c.wert)) << c.eingabe; }
    // A refusal names the value and what the scale takes, the abbreviations of the list among it.
    if (c.art == A::Ungueltig) {
      // The reason quotes the trimmed input, so " 2+ "-style padding never shows in the message.
      EXPECT_TRUE(u.Grund.contains(QString::fromUtf8(c.eingabe).trimmed())) << u.Grund.toStdString();
      EXPECT_TRUE(u.Grund.contains(c.format == 2 ? "Punkte von 0 bis 15" : "Noten von 1 bis 6")) << u.Grund.toStdString();
      EXPECT_TRUE(u.Grund.contains("NE")) << u.Grund.toStdString();
    }
  }
  // An abbreviation taken out of the list is no grade any more.
  klNotensammlung->Notenformat = 1;
  // "BF" passes while its row is in NKZ; after the row is deleted, the next call already refuses
  // it.
  EXPECT_TRUE(NotePruefen("BF").gueltig());
  ASSERT_TRUE(dmData->DBConnection.exec("DELETE FROM Einstellungen WHERE Kategorie='NKZ' AND Name='BF'"));
  EXPECT_EQ(NotePruefen("BF").Ergebnis, A::Ungueltig);
}

TEST_F(Notenpruefung, AbsenceCountsAndCoursesAndTheKindOfEachGroup) {
  struct Case {
    const char* fach;
    const char* eingabe;
    A::Art art;
    const char* wert;
  };
  // Day counts: up to 200 are taken, 201 to 366 need a question (Fragen), and anything above is
  // refused. "007" is stored as "7", and VSP refuses 400 where FST takes it.
  const Case cases[] = {
      {"FTG", "0", A::Gueltig, "0"},       {"FTG", " 12 ", A::Gueltig, "12"},   {"FTGUE", "007", A::Gueltig, "7"},
      {"FTG", "200", A::Gueltig, "200"},   {"FTG", "201", A::Fragen, "201"},    {"FTG", "366", A::Fragen, "366"},
      {"FTG", "367", A::Ungueltig, ""},    {"FTG", "9999", A::Ungueltig, ""},   {"FTG", "-5", A::Ungueltig, ""},
      {"FTG", "3,5", A::Ungueltig, ""},    {"FTG", "abc", A::Ungueltig, ""},    {"VSP", "400", A::Ungueltig, ""},
      {"FTG", "99999999999", A::Ungueltig, ""},
      // Hours: more than a school year has days, never more than its lessons.
      {"FST", "400", A::Gueltig, "400"},   {"FSTUE", "4392", A::Gueltig, "4392"}, {"FST", "4393", A::Ungueltig, ""},
  };
  for (const Case& c : cases) {
    const A u = NotenfeldPruefen(c.eingabe, c.fach, "FEHLZEITEN");
    EXPECT_EQ(u.Ergebnis, c.art) << c.fach << " " << c.eingabe;
    // A Fragen result still carries the normalised value, so after a Yes the caller can store it.
    if (c.art != A::Ungueltig) { EXPECT_EQ(u.Wert, c.wert) << c.eingabe; }
    if (c.art != A::Gueltig) { EXPECT_TRUE(u.Grund.contains(QString(c.eingabe).trimmed())) << u.Grund.toStdString(); }
  }
  // Group names are matched without regard to case ("fehlzeiten"). Both "PF" and an empty group
  // check as grades.
  EXPECT_EQ(NotenArtDerGruppe("PF"), TKLNotenArt::Note);
  EXPECT_EQ(NotenArtDerGruppe(""), TKLNotenArt::Note);
  EXPECT_EQ(NotenArtDerGruppe("fehlzeiten"), TKLNotenArt::Fehlzeit);
  for (const char* frei : {"TEXT", "DATEN", "INFO", "AKF"}) {
    EXPECT_EQ(NotenArtDerGruppe(frei), TKLNotenArt::Frei) << frei;
    // A free group only trims: " beliebig " is kept as "beliebig" for any subject.
    EXPECT_EQ(NotenfeldPruefen(" beliebig ", "X", frei).Wert, "beliebig");
  }

  // The course is upper-cased against the subject's comma list, and an empty course passes. A
  // course outside the list, or any course for a subject with no list, asks and quotes the list as
  // it was given.
  EXPECT_EQ(KursPruefen("e", "DE", "G,E").Wert, "E");
  EXPECT_TRUE(KursPruefen("", "DE", "G,E").gueltig());
  const A q = KursPruefen("Q", "DE", "G, E");
  EXPECT_EQ(q.Ergebnis, A::Fragen);
  EXPECT_TRUE(q.Grund.contains("„Q“") && q.Grund.contains("G, E")) << q.Grund.toStdString();
  EXPECT_EQ(KursPruefen("G", "KU", "").Ergebnis, A::Fragen);
}

// As used here, prompter.button() sets the answer for the next dialog, enter() takes its default
// button, and last() describes the dialog shown last.
TEST_F(Notenpruefung, RefusalsAreShownAndQuestionsDefaultToNo) {
  EXPECT_TRUE(EingabeAnnehmen(NotePruefen("2")));
  prompter.button(ui::mrOk);
  EXPECT_FALSE(EingabeAnnehmen(NotePruefen("7")));
  EXPECT_EQ(prompter.last().icon, ui::Icon::Warning);
  prompter.enter();
  EXPECT_FALSE(EingabeAnnehmen(FehlzeitPruefen("250", "FTG")));
  EXPECT_EQ(prompter.last().defaultButton, ui::mrNo);
  prompter.button(ui::mrYes);
  EXPECT_TRUE(EingabeAnnehmen(FehlzeitPruefen("250", "FTG")));
}

}  // namespace
