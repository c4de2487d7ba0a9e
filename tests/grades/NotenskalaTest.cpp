// The grade scale without a data file: levels, display texts, behaviour phrases and the formatting
// of averages.
#include <gtest/gtest.h>

#include "grades/KLNotensammlung.h"
#include "tests/support/ProgramFixture.h"

namespace {

// Fixture for the grade-scale functions; klNotensammlung keeps its grade format between cases, so
// each case sets the format it needs before it calls a function.
class Notenskala : public test::ProgramFixture {
 protected:
  // Sets the collection's Notenformat, which the free functions NoteToNotenstufe and
  // NoteToAnzeigeText are expected to read; the value stays set until the next call.
  void format(int AFormat) { klNotensammlung->Notenformat = AFormat; }
};

TEST_F(Notenskala, LevelsOfGradeTexts) {
  struct Case {
    int format;
    const char* note;
    int stufe;
  };
  // In format 1 a trailing + or - is dropped ("2+" gives 2), surrounding spaces are ignored (" 3 "
  // gives 3), and "NE", "*)" and the empty text give 0; format 2 reads "09" as 9 and "TG" as 0.
  const Case cases[] = {{1, "2+", 2}, {1, "1-", 1}, {1, "NE", 0}, {1, "*)", 0}, {1, "12", 1},  {1, " 3 ", 3},
                        {1, "", 0},   {0, "4", 4},  {2, "09", 9}, {2, "15", 15}, {2, "7", 7}, {2, "TG", 0}};
  for (const Case& c : cases) {
    format(c.format);
    // The format and grade text are streamed so that a failure names its case, because every case
    // runs in this one test.
    EXPECT_EQ(NoteToNotenstufe(c.note), c.stufe) << c.format << " " << c.note;
  }
}

TEST_F(Notenskala, DisplayTexts) {
  struct Case {
    int format;
    const char* note;
    bool worte;
    bool kuerzel;
    const char* text;
  };
  // worte asks for grade words: "2-" in format 1 becomes "gut". Without words the tendency is
  // dropped ("2+" gives "2"). Format 2 pads points to two digits ("7" gives "07"). An unknown text
  // such as "XX" or "NE" comes back unchanged.
  const Case cases[] = {
      {1, "2-", true, false, "gut"},       {1, "6", true, false, "ungenügend"}, {1, "5", false, false, "5"},
      {1, "2+", false, false, "2"},        {2, "7", false, false, "07"},        {2, "12", false, false, "12"},
      // Points are never read as grade words.
      {2, "05", true, false, "05"},        {2, "5", true, true, "05"},          {1, "XX", false, true, "XX"},
      {1, "NE", false, false, "NE"},
  };
  for (const Case& c : cases) {
    format(c.format);
    // The expected text goes through fromUtf8 because "ungenügend" contains a non-ASCII character.
    EXPECT_EQ(NoteToAnzeigeText(c.note, c.worte, c.kuerzel), QString::fromUtf8(c.text)) << c.format << " " << c.note;
  }
}

TEST_F(Notenskala, BehaviourPhrases) {
  struct Case {
    const char* text;
    int art;
    const char* stufe;
  };
  // art 1 yields digits, art 2 lower-case letters and art 3 upper-case letters. art 0 and 4 give
  // the empty text. A bare phrase fragment still matches, but a different capital letter does not.
  const Case cases[] = {
      {"Ihr Verhalten verdient besondere Anerkennung.", 1, "1"},
      {"Sein Verhalten entspricht den Erwartungen in vollem Umfang.", 1, "2"},
      {"Das Arbeitsverhalten entspricht den Erwartungen.", 2, "c"},
      {"entspricht den Erwartungen mit Einschränkungen", 2, "d"},
      {"entspricht nicht den Erwartungen", 3, "E"},
      // The level-5 phrase wins over every other one in the same text.
      {"verdient besondere Anerkennung, aber entspricht nicht den Erwartungen", 1, "5"},
      {"Keine der Wendungen.", 1, ""},
      {"entspricht den Erwartungen", 0, ""},
      {"entspricht den Erwartungen", 4, ""},
      {"Entspricht den Erwartungen", 1, ""},  // case-sensitive
  };
  for (const Case& c : cases)
    EXPECT_EQ(VerhaltenTextToStufe(QString::fromUtf8(c.text), c.art), QString::fromUtf8(c.stufe)) << c.text;
}

TEST_F(Notenskala, AveragesAreFormattedExactly) {
  struct Case {
    qint64 summe;
    qint64 anzahl;
    int stellen;
    int methode;
    const char* text;
  };
  // methode 1 cuts off and methode 0 rounds. Worked numbers: 8/3 is 2.666…, which cut to one place
  // is "2,6" and rounded is "2,7". 9/4 is 2.25, which rounded half up to one place is "2,3". A
  // count of 0 gives the empty text. The decimal separator is always a comma.
  const Case cases[] = {
      // Cut off (the default method) acts on the exact mean.
      {13, 5, 1, 1, "2,6"}, {14, 5, 1, 1, "2,8"}, {7, 5, 1, 1, "1,4"}, {23, 10, 1, 1, "2,3"},
      {5, 2, 1, 1, "2,5"},  {7, 3, 2, 1, "2,33"}, {8, 3, 1, 1, "2,6"}, {8, 3, 0, 1, "2"},
      // Rounding: half up.
      {8, 3, 1, 0, "2,7"},  {9, 4, 1, 0, "2,3"},  {9, 4, 2, 0, "2,25"}, {5, 2, 0, 0, "3"},
      {2, 1, 1, 0, "2,0"},  {2, 1, 2, 1, "2,00"}, {0, 0, 1, 1, ""},
      // An average of 0 points is one.
      {0, 2, 1, 1, "0,0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(klNotensammlung->FormatDNote(TKLDNote{c.summe, c.anzahl}, c.stellen, c.methode), QString(c.text))
        << c.summe << "/" << c.anzahl << " " << c.stellen << " " << c.methode;
}

TEST_F(Notenskala, ValuesAreFormattedAsWritten) {
  struct Case {
    double wert;
    int stellen;
    int methode;
    const char* text;
  };
  // 2.26 gives "2,2" when cut and "2,3" when rounded. 1.05 rounds to "1,1" even though the double
  // lies just below 1.05. A value of 0.0 gives the empty text, while the integer mean 0/2 gives
  // "0,0".
  const Case cases[] = {{2.38, 2, 0, "2,38"}, {2.38, 2, 1, "2,38"}, {2.26, 1, 0, "2,3"}, {2.26, 1, 1, "2,2"},
                        {2.3, 1, 1, "2,3"},   {0.0, 1, 0, ""},      {2.5, 0, 0, "3"},   {1.05, 1, 0, "1,1"}};
  for (const Case& c : cases)
    EXPECT_EQ(klNotensammlung->FormatDNote(c.wert, c.stellen, c.methode), QString(c.text)) << c.wert;
  // Negative decimals and method take the collection's defaults.
  klNotensammlung->DNotenFormat = 2;
  // With two decimals and method 0 as defaults, the call without those arguments rounds 8/3 to
  // "2,67".
  klNotensammlung->DNotenBerechnungsmethode = 0;
  EXPECT_EQ(klNotensammlung->FormatDNote(TKLDNote{8, 3}), "2,67");
  // FormatDNoteText parses a comma-separated text first: "2,125" cut to two places is "2,12", and
  // a text that is no number gives the empty text.
  EXPECT_EQ(FormatDNoteText("2,125", 2, 1), "2,12");
  EXPECT_EQ(FormatDNoteText("kein", 1, 1), "");
}

TEST_F(Notenskala, AveragesInWords) {
  EXPECT_EQ(TKLNotensammlung::DNoteStrInWorten("2,5"), "Zwei-Komma-Fünf");
  // After the comma each digit is spelled on its own: "09" becomes "Null-Neun" and not a single
  // number word.
  EXPECT_EQ(TKLNotensammlung::DNoteStrInWorten("1,09"), "Eins-Komma-Null-Neun");
}

TEST_F(Notenskala, TheLevelRuleOfAllAverages) {
  struct Grade {
    int stufe;
    const char* kurs;
  };
  struct Case {
    int format;
    std::vector<Grade> grades;
    qint64 summe;
    qint64 anzahl;
  };
  // Traces of TKLDNote::add. In the second case, 3 with course "E" counts as 2, so the sum is
  // 2+3=5. In the third case, four 4s add up to 14 instead of 16, so two of the four course codes
  // count one better. In format 2 no course changes points. A level of -1 is skipped, while 0
  // points raise the count.
  const Case cases[] = {
      {1, {{2, ""}, {3, ""}}, 5, 2},
      // A course of the higher level counts one better ...
      {1, {{3, "E"}, {3, ""}}, 5, 2},
      {1, {{4, "A"}, {4, "Z"}, {4, "G"}, {4, "e"}}, 14, 4},
      // ... but a 1 stays a 1 and counts.
      {1, {{1, "A"}}, 1, 1},
      // Points are not made worse by a course.
      {2, {{12, "E"}, {9, ""}}, 21, 2},
      // Values that are no grade do not count; 0 points do.
      {1, {{-1, ""}, {-1, "E"}, {5, ""}}, 5, 1},
      {2, {{15, ""}, {5, ""}, {0, ""}, {7, ""}}, 27, 4},
  };
  for (const Case& c : cases) {
    // The test relies on a default TKLDNote starting with Summe and Anzahl at zero.
    TKLDNote d;
    // Each grade is added with the case's format, because a course code counts differently in the
    // point format.
    for (const Grade& g : c.grades) d.add(g.stufe, g.kurs, c.format);
    EXPECT_EQ(d.Summe, c.summe);
    EXPECT_EQ(d.Anzahl, c.anzahl);
  }
}

TEST_F(Notenskala, TextModuleCategoriesOfTextSubjects) {
  // Only the exact spelling of a known subject maps to a category; lower case or an unknown
  // subject returns the input unchanged.
  EXPECT_EQ(TKLNotensammlung::GetFachTBKategorie("Bemerkungen"), "BM");
  EXPECT_EQ(TKLNotensammlung::GetFachTBKategorie("RaumForm"), "MA:RF");
  EXPECT_EQ(TKLNotensammlung::GetFachTBKategorie("bemerkungen"), "bemerkungen");
  EXPECT_EQ(TKLNotensammlung::GetFachTBKategorie("Religion"), "Religion");
}

}  // namespace
