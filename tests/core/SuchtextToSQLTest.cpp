/*
 * Checks how SuchtextToSQL turns one line of pupil-search text into SQL condition lines on the
 * Schueler table. A parameterized suite maps each text to the single condition that follows the
 * fixed ID line. A second test covers the prefix argument and the AbgaengerAUS leaver filter. A
 * third runs the conditions against a new SQLite pupil table and counts matching rows.
 * AbgaengerAUS is a global that changes the output, so each test sets it first and resets it to
 * false. The database test also points the global dmData at its local TdmData and clears it at the
 * end.
 */
#include <gtest/gtest.h>

#include "core/Data.h"
#include "core/KLDB.h"
#include "tests/support/TempDir.h"

namespace {

struct Case {
  const char* text;
  const char* line;  // the condition line after the ID line
};

// Lets gtest show a failing parameter as its search text.
void PrintTo(const Case& c, std::ostream* os) { *os << c.text; }

class SuchtextLines : public ::testing::TestWithParam<Case> {};

// With an empty prefix the result starts with this line. Each line ends in CRLF.
const QString kId = QStringLiteral("Schueler.ID IS Not NUll\r\n");

}  // namespace

// With the leaver filter off, the result is exactly the ID line plus one condition line. The texts
// are UTF-8 literals, hence fromUtf8.
TEST_P(SuchtextLines, MakesTheConditionOfTheFirstRuleThatApplies) {
  AbgaengerAUS = false;
  const Case& c = GetParam();
  EXPECT_EQ(SuchtextToSQL(QString::fromUtf8(c.text), {}), kId + QString::fromUtf8(c.line) + "\r\n");
}

// A field word followed by ":", or by "=" when the text has no colon, selects the column. Text a
// field cannot take falls back to a surname search. Digits search SNR, and a dotted date searches
// the birth date in ISO form. Quotes are doubled, and "%" or "_" get a backslash with ESCAPE.
// "Surname, first name" matches the whole surname. Test names use the case index.
INSTANTIATE_TEST_SUITE_P(
    Rules, SuchtextLines,
    ::testing::Values(
        Case{"Müller", "AND Schueler.Name LIKE 'Müller%'"},
        Case{"klasse: 4b", "AND Schueler.Klasse LIKE '4b%'"},
        Case{"Klasse:", "AND (Schueler.Klasse = '' OR (Schueler.Klasse IS NULL))"},
        // "=" stands for ":" where the text has no colon; the word alone asks for no class-less pupils.
        Case{"klasse=4b", "AND Schueler.Klasse LIKE '4b%'"},
        Case{"Klasse =", "AND (Schueler.Klasse = '' OR (Schueler.Klasse IS NULL))"},
        Case{"Klasse 4b", "AND Schueler.Name LIKE 'Klasse 4b%'"},
        Case{"Klasse", "AND Schueler.Name LIKE 'Klasse%'"},
        Case{"stufe=7", "AND Schueler.Stufe = 7"},
        Case{"name=O'Neil", "AND Schueler.Name LIKE 'O''Neil%'"},
        Case{"ort: a=b", "AND Schueler.Ort LIKE 'a=b%'"},
        Case{"Stufe: 7", "AND Schueler.Stufe = 7"},
        Case{"stufe: sieben", "AND Schueler.Name LIKE 'stufe: sieben%'"},
        Case{"vn: Ann", "AND Schueler.Vorname LIKE 'Ann%'"},
        Case{"vorname: Ann", "AND Schueler.Vorname LIKE 'Ann%'"},
        Case{"name: O'Neil", "AND Schueler.Name LIKE 'O''Neil%'"},
        Case{"geburtsort: Hamburg", "AND Schueler.Geburtsort LIKE 'Hamburg%'"},
        Case{"ort: Hamburg", "AND Schueler.Ort LIKE 'Hamburg%'"},
        Case{"12.03.2011", "AND Schueler.Geburtsdatum = '2011-03-12'"},
        Case{"Dr. Meier", "AND Schueler.Name LIKE 'Dr. Meier%'"},
        Case{"4711", "AND Schueler.SNR = 4711"},
        Case{"[M]", "AND Schueler.M = 1"},
        Case{"Mädchen", "AND Schueler.Geschlecht = 'W'"},
        Case{"MÄDCHEN", "AND Schueler.Name LIKE 'MÄDCHEN%'"},
        Case{"Jungen", "AND Schueler.Geschlecht = 'M'"},  // not the pupils of gender "D"
        Case{"Klasse: 5a + [M]", "AND Schueler.M = 1"},
        Case{"geschlecht: w", "AND Schueler.Geschlecht = 'W'"},
        Case{"telefon: 0511", "AND (Schueler.Telefon LIKE '0511%' OR Schueler.Telefon2 Like '0511%' OR Schueler.Telefon3 Like '0511%')"},
        Case{"einschuljahr: 2019", "AND Schueler.Einschuljahr = 2019"},
        Case{"herkunftssprache: MT", "AND Schueler.Muttersprache = 'MT'"},
        Case{"Straße: Hauptstr+", "AND Schueler.Strasse LIKE 'Hauptstr%'"},
        Case{"gruppe: A", "AND Schueler.Gruppe = 'A'"},
        // As the pupil list shows a pupil: the whole surname, the start of the first name.
        Case{"Bäcker, Jörg", "AND Schueler.Name LIKE 'Bäcker' AND Schueler.Vorname LIKE 'Jörg%'"},
        Case{"Bäcker,Jö", "AND Schueler.Name LIKE 'Bäcker' AND Schueler.Vorname LIKE 'Jö%'"},
        Case{"Bäcker, ", "AND Schueler.Name LIKE 'Bäcker'"},
        Case{"100%_, a", "AND Schueler.Name LIKE '100\\%\\_' ESCAPE '\\' AND Schueler.Vorname LIKE 'a%'"},
        // Hostile texts stay literals.
        Case{"x' OR 1=1 --", "AND Schueler.Name LIKE 'x'' OR 1=1 --%'"},
        Case{"name: a' OR 'a'='a", "AND Schueler.Name LIKE 'a'' OR ''a''=''a%'"},
        Case{"Klasse: 1'; DROP TABLE Schueler; --", "AND Schueler.Klasse LIKE '1''; DROP TABLE Schueler; --%'"},
        Case{"\"x\" OR 1=1", "AND Schueler.Name LIKE '\"x\" OR 1=1%'"}),
    [](const ::testing::TestParamInfo<Case>& info) { return "Fall" + std::to_string(info.index); });

// No text and no leaver filter give an empty string. With a prefix the ID line is left out, except
// for "WHERE", which goes in front of it. With the filter on, the leaver condition is added as the
// last line, or stands alone without CRLF when there is no text.
TEST(SuchtextToSQL, PrefixesAndLeavers) {
  AbgaengerAUS = false;
  EXPECT_EQ(SuchtextToSQL({}, {}), QString());
  EXPECT_EQ(SuchtextToSQL("Müller", "AND"), "AND Schueler.Name LIKE 'Müller%'\r\n");
  EXPECT_EQ(SuchtextToSQL("Ort: A_b", "AND"), "AND Schueler.Ort LIKE 'A\\_b%' ESCAPE '\\'\r\n");
  EXPECT_EQ(SuchtextToSQL("4711", "WHERE"), "WHERE Schueler.ID IS Not NUll\r\nAND Schueler.SNR = 4711\r\n");
  AbgaengerAUS = true;
  EXPECT_EQ(SuchtextToSQL({}, {}), "(Schueler.Klasse IS NULL OR Schueler.Klasse <> '<AB>')");
  EXPECT_EQ(SuchtextToSQL("staat: TR", {}),
            kId + "AND (Schueler.Staat = 'TR' OR Staat2 = 'TR')\r\nAND (Schueler.Klasse IS NULL OR Schueler.Klasse <> '<AB>')\r\n");
  AbgaengerAUS = false;
}

// The conditions run against a real pupil table: hostile texts select nothing and change nothing.
TEST(SuchtextToSQL, SelectsOnlyWhatTheRuleMeans) {
  AbgaengerAUS = false;
  test::TempDir dir;
  TdmData data;
  dmData = &data;
  ASSERT_TRUE(data.DBConnection.open(dir.file("s.klwkd"), "k", true));
  ASSERT_TRUE(ExecSQLResource("SQL_SQLite_KD_CreateTables"));
  // The rows cover a class prefix shared by 4b and 4b2, a NULL class, the leaver mark <AB>, and
  // names holding "_", "%", a backslash or a letter in the backslash's place.
  ASSERT_TRUE(data.DBConnection.exec(
      "INSERT INTO Schueler (Name, Vorname, Klasse, SNR, M, Geschlecht, Geburtsdatum) VALUES "
      "('Müller','Anna','4b',1,1,'W','2011-03-12'), ('O''Neil','Ben','4b2',2,0,'M','2012-01-01'),"
      "('Schmidt','Cem','5a',4711,0,'M',NULL), ('Adler','Dana','<AB>',5,0,'W',NULL),"
      "('Neu','Emil',NULL,6,0,'M',NULL), ('Klein','Ida','1_b',7,0,'W',NULL), ('Klein','Jan','12',8,0,'M',NULL),"
      "('100%','Ute','1a',9,0,'W',NULL), ('Back\\slash','Udo','1a',10,0,'M',NULL), ('Backxslash','Uwe','1a',11,0,'M',NULL)"));
  // A condition the database cannot run gives -1, so it fails as a wrong count.
  const auto count = [&](const QString& text) {
    db::Query q(&data.DBConnection, "SELECT COUNT(*) AS N FROM Schueler WHERE " + SuchtextToSQL(text, {}));
    return q.open() ? q.asInteger("N") : -1;
  };
  EXPECT_EQ(count("Müller"), 1);
  EXPECT_EQ(count("klasse: 4b"), 2);
  // Emil has no class: no class filter but the empty one ("Klasse:") finds him.
  for (const auto& [text, n] : {std::pair{"klasse=4b", 2}, {"KLASSE = 4b", 2}, {"Klasse 4b", 0}, {"klasse", 0}})
    EXPECT_EQ(count(text), n) << text;
  EXPECT_EQ(count("Klasse:"), 1);
  EXPECT_EQ(count("name: O'Neil"), 1);
  EXPECT_EQ(count("12.03.2011"), 1);
  EXPECT_EQ(count("4711"), 1);
  EXPECT_EQ(count("[m]"), 1);
  // Mädchen finds the four W rows; Jungen and "Geschlecht: m" find all six M rows, not the pupil
  // whose mark column M is 1.
  EXPECT_EQ(count("Mädchen"), 4);
  // The letter M, never the mark column M (a double-quoted "M" names the column where one exists).
  EXPECT_EQ(count("Jungen"), 6);
  EXPECT_EQ(count("Geschlecht: m"), 6);
  EXPECT_EQ(count("x' OR 1=1 --"), 0);
  EXPECT_EQ(count("Klasse: 1'; DROP TABLE Schueler; --"), 0);
  EXPECT_EQ(count("\"Müller\" OR 1=1"), 0);
  // "_", "%" and "\\" are letters of the search, not wildcards.
  EXPECT_EQ(count("Klasse: 1_"), 1);
  EXPECT_EQ(count("Klasse: 1%"), 0);
  EXPECT_EQ(count("Klasse: 1"), 5);
  EXPECT_EQ(count("100%"), 1);
  EXPECT_EQ(count("10%"), 0);
  // The backslash is matched as itself, and "_" does not stand in for the x of Backxslash.
  EXPECT_EQ(count("Back\\s"), 1);
  EXPECT_EQ(count("Back_s"), 0);
  AbgaengerAUS = true;
  // Adler's class <AB> marks a leaver and is filtered out, while Neu's NULL class is kept.
  EXPECT_EQ(count("Adler"), 0);
  EXPECT_EQ(count("Neu"), 1);  // no class yet: no leaver
  AbgaengerAUS = false;
  EXPECT_EQ(count("Adler"), 1);
  // Cleared before data leaves scope, so the global never points at a destroyed object.
  dmData = nullptr;
}
