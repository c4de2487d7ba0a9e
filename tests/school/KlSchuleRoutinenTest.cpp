/*
 * Table-driven checks of the free helper functions behind school years, year levels, display words
 * and the import code tables. Most tests run without a fixture. Only the DaNiS school-form mapping
 * needs ProgramFixture, because its fallback reads the school's own forms. The tables also pin
 * down edge cases: empty or malformed input, case handling and unknown values.
 */
#include <gtest/gtest.h>

#include <functional>

#include "school/klSchule.h"
#include "tests/support/ProgramFixture.h"

namespace {

// One case: the UTF-8 input text and the text the mapping must return.
struct Fall {
  const char* input;
  const char* expected;
};

// Runs a text mapping over a table of cases.
void expectMapping(const char* name, const std::function<QString(const QString&)>& f, std::initializer_list<Fall> cases) {
  // Both sides are built with fromUtf8 so that umlauts in the tables compare correctly, and the
  // input is printed on failure.
  for (const Fall& c : cases)
    EXPECT_EQ(f(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << name << "(" << c.input << ")";
}

}  // namespace

TEST(SchoolYears, ArithmeticOnYearTextsAndHalfYears) {
  // Text without a leading year gives 0 rather than failing.
  EXPECT_EQ(SchuljahrToJahr("2020/2021"), 2020);
  EXPECT_EQ(SchuljahrToJahr(""), 0);
  EXPECT_EQ(SchuljahrToJahr("abcd/efgh"), 0);
  EXPECT_EQ(JahrToSchuljahr(2020), "2020/2021");
  // The half-year before the first half of 2020/2021 is the second half of 2019/2020.
  EXPECT_EQ(GetVorherigesHJJahr(2020, 1), 2019);
  EXPECT_EQ(GetVorherigesHJ(1), 2);
  EXPECT_EQ(GetVorherigesHJJahr(2020, 2), 2020);
  EXPECT_EQ(GetVorherigesHJ(2), 1);
  // The year count includes the start year: 2020 − 2017 + 1 = 4. An invalid date gives 0.
  EXPECT_EQ(SchulbesuchsjahrVonDatum(2020, QDate(2017, 8, 1)), 4);
  EXPECT_EQ(SchulbesuchsjahrVonDatum(2020, QDate()), 0);
  EXPECT_EQ(SchulbesuchsjahrVonJahr(2020, 2018), 3);
  // A school year begins on 1 August. Text that is not a year gives an invalid date.
  EXPECT_EQ(JahrToSchuljahrBeginn("2019"), QDate(2019, 8, 1));
  EXPECT_FALSE(JahrToSchuljahrBeginn("").isValid());
  EXPECT_FALSE(JahrToSchuljahrBeginn("20x9").isValid());
}

TEST(SchoolYears, ListOfSchoolYears) {
  const QString current = JahrToSchuljahr(QDate::currentDate().year());
  QStringList list{"alt"};
  // The list is replaced, not appended to ("alt" is gone), and both end years are included.
  SchuljahreToStrings(list, 2018, 2020, false);
  EXPECT_EQ(list, QStringList({"2018/2019", "2019/2020", "2020/2021"}));
  SchuljahreToStrings(list, 2021, 2020, false);
  EXPECT_TRUE(list.isEmpty());
  // With the last flag true, the current school year is added even when the range is empty.
  SchuljahreToStrings(list, 2021, 2020, true);
  EXPECT_EQ(list, QStringList{current});
  const int year = QDate::currentDate().year();
  SchuljahreToStrings(list, year - 1, year, true);  // already holds the current entry: not added twice
  EXPECT_EQ(list, QStringList({JahrToSchuljahr(year - 1), current}));
}

TEST(SchoolYears, YearLevelOfAClassName) {
  // The leading number counts as the level only from 1 to 13. 14, and anything without a leading
  // digit, gives 0.
  for (const auto& [klasse, stufe] : std::initializer_list<std::pair<const char*, int>>{
           {"10a", 10}, {"7", 7}, {"5b", 5}, {"13", 13}, {"14b", 0}, {"14", 0}, {"Ga", 0}, {"", 0}})
    EXPECT_EQ(KlasseToStufe(klasse), stufe) << klasse;
}

TEST(SchoolYears, YearLevelsOfASchoolForm) {
  const struct {
    const char* schulformen;
    const char* land;
    int von, bis;  // 0: no fixed levels, the values stay
  } cases[] = {{"GS", "NI", 1, 4},         {"GS,FÖS", "HB", 1, 4},        {"GS", "BB", 1, 6},
               {"RS", "NI", 5, 10},        {"GYM SEK II", "NI", 11, 13}, {"IGS SEK I", "NI", 5, 10},
               {"FÖS-L", "NI", 1, 10},     {"BBS", "NI", 0, 0},          {"", "NI", 0, 0},
               {" OBS ,GS", "NI", 5, 10}};
  // An unknown form returns false and leaves von and bis untouched, so -1 survives. The state
  // matters: GS in BB runs to 6. The results fit the first entry of the list after trimming, as "
  // OBS ,GS" giving 5 to 10 shows.
  for (const auto& c : cases) {
    int von = -1, bis = -1;
    const bool bekannt = SchulformStufen(QString::fromUtf8(c.schulformen), c.land, von, bis);
    EXPECT_EQ(bekannt, c.von != 0) << c.schulformen;
    EXPECT_EQ(von, c.von ? c.von : -1) << c.schulformen;
    EXPECT_EQ(bis, c.bis ? c.bis : -1) << c.schulformen;
  }
}

TEST(DisplayWords, GenderFormsStatesBranchesAndGuardians) {
  // The text is split at '/'. m or M picks the first part, w or W the second, and any other value
  // keeps the whole text. With no slash, W gives an empty text; with three parts, W still takes
  // the second.
  EXPECT_EQ(GeschlechtTextMW("Er/Sie", "w"), "Sie");
  EXPECT_EQ(GeschlechtTextMW("Schüler/Schülerin", "m"), "Schüler");
  EXPECT_EQ(GeschlechtTextMW("Schüler/Schülerin", "M"), "Schüler");
  EXPECT_EQ(GeschlechtTextMW("Schüler/Schülerin", "W"), "Schülerin");
  EXPECT_EQ(GeschlechtTextMW("Schüler/Schülerin", ""), "Schüler/Schülerin");
  EXPECT_EQ(GeschlechtTextMW("Schüler/Schülerin", "d"), "Schüler/Schülerin");
  EXPECT_EQ(GeschlechtTextMW("Kind", "W"), "");
  EXPECT_EQ(GeschlechtTextMW("a/b/c", "W"), "b");

  // State codes match only in upper case.
  expectMapping("BundeslandName", BundeslandName,
                {{"NI", "Niedersachsen"}, {"ni", ""}, {"HH", "Hamburg"}, {"BW", "Baden-Württemberg"},
                 {"TH", "Thüringen"}, {"A", "Österreich"}, {"--", "Sonstiges"}, {"XY", ""}, {"", ""}});
  expectMapping("SchulformToSchulzweig", SchulformToSchulzweig,
                {{"GS", "Grundschulzweig"}, {"OBS", "Gymnasialzweig"}, {"FÖS", "Förderschulzweig"}, {"GY", ""}});
  // Guardian codes are trimmed and matched regardless of case. Any other non-empty code counts as
  // Sonstige.
  expectMapping("EBKategorieText", EBKategorieText,
                {{" v ", "Vater"}, {"M", "Mutter"}, {"gm", "Großmutter"}, {"JA", "Jugendamt"}, {"SO", "Sonstige"},
                 {"XX", "Sonstige"}, {"", ""}});
  expectMapping("AnredeToGeehrt", AnredeToGeehrt,
                {{"Herr", "geehrter Herr"}, {"Frau", "geehrte Frau"}, {"herr", "geehrte(r) Frau/Herr"}, {"", "geehrte(r) Frau/Herr"}});
}

TEST(ImportMappings, ReligionNationalityAndDBaseNumbers) {
  // An unknown religion is returned as given.
  expectMapping("ReligionToKZ", [](const QString& t) { return ReligionToKZ(t); },
                {{"ev", "EV"}, {"RK", "RK"}, {"o", "--"}, {"Evangelisch-lutherisch", "EV"}, {"röm.-kath.", "RK"},
                 {"Islam", "IS"}, {"sonstige", "SO"}, {"ohne Bekenntnis", "--"}, {"Buddhistisch", "Buddhistisch"}});
  // DBase religion codes go by their leading number or by a known word; an unknown number gives an
  // empty text.
  expectMapping("DBFReligionToKZ", DBFReligionToKZ,
                {{"1", "EV"}, {"3", "EU"}, {"2 kath.", "RK"}, {"1 Ethik", "ET"}, {"Ethik", "ET"},
                 {"Werte und Normen", "WN"}, {"keine", "--"}, {"9", ""}});
  // Without a data file the default state list gives the codes.
  expectMapping("StaatToKZ", StaatToKZ,
                {{"Deutschland", "DE"}, {"deutschland", "DE"}, {" DEUTSCHLAND ", "DE"}, {"D", "DE"}, {"deu", "DE"},
                 {"DE", "DE"}, {"de", "DE"}, {"deutsch", "DE"}, {"Türkei", "TR"}, {"türkis", "TR"},
                 {"türkisch", "TR"}, {"Italien", "IT"}, {"I", "IT"}, {"ita", "IT"}, {"Polen", "PL"},
                 {"Xanadu", "Xanadu"}, {"", ""}});
  expectMapping("DBFSchulformToKZ", DBFSchulformToKZ,
                {{" 11 ", "HS"}, {"00", "SKG"}, {"13", "GYM SEK I"}, {"60", "FÖS-L"}, {"99", ""}, {"11a", ""}});
  // A comma list is mapped item by item. A space does not separate items, and an unknown code
  // stays as it is.
  expectMapping("DBFFremdspracheToKZ", DBFFremdspracheToKZ,
                {{"12", "FR"}, {"22", "FR"}, {"11", "EN"}, {"11,13", "EN,LA"}, {"11 12", "EN 12"}, {"25,17", "SN,NL"},
                 {"99", "99"}});
}

TEST(ImportMappings, DaNiSValues) {
  // Only the exact "gMaennlich" gives M; anything else, even the lower-case spelling, gives W.
  expectMapping("DaNiSGeschlechtToKZ", DaNiSGeschlechtToKZ,
                {{"gMaennlich", "M"}, {"gWeiblich", "W"}, {"gmaennlich", "W"}});
  expectMapping("DaNiSReligionToKZ", DaNiSReligionToKZ,
                {{"EV", "EV"}, {"Evangelisch", "EV"}, {"katholisch", "RK"}, {"Werte und Normen", "WN"},
                 {"ohne", "--"}, {"evangelisch-lutherisch", ""}});
  expectMapping("DaNiSAbschlussToKZ", DaNiSAbschlussToKZ,
                {{"Hauptschulabschluss", "HS"}, {"Realschulabschluss", "RS"}, {"Abitur", ""}});
  expectMapping("DaNiSSchulempfehlungToKZ", DaNiSSchulempfehlungToKZ,
                {{"empfGymnasium", "GY"}, {"empfFörderschule", "FÖ"}, {"Gymnasium", ""}});
}

class DaNiSSchulform : public test::ProgramFixture {};

TEST_F(DaNiSSchulform, UnknownNumbersTakeTheSchoolsFirstSchoolForm) {
  klSchule->schulformen = "GS,HS";
  // -1 gives the first form in the school's list, and with an empty list the result is empty.
  EXPECT_EQ(DaNiSSchulformToKZ(1), "GS");
  EXPECT_EQ(DaNiSSchulformToKZ(18), "KGS GYM SEK I");
  EXPECT_EQ(DaNiSSchulformToKZ(68), "FÖS");
  EXPECT_EQ(DaNiSSchulformToKZ(3), "IGS SKG");
  klSchule->schulformen = "HS,RS";
  EXPECT_EQ(DaNiSSchulformToKZ(-1), "HS");
  EXPECT_EQ(DaNiSSchulformToKZ(2), "HS");
  klSchule->schulformen.clear();
  EXPECT_EQ(DaNiSSchulformToKZ(-1), "");
}
