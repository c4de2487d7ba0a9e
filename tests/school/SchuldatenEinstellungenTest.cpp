/*
 * Tests keeping the school's settings in the Einstellungen table of an open file. School-wide
 * values live in category "Schule", and dates of one half-year live in a category named like
 * "2023-2024-2". GetStandardZeugnisausgabe proposes the report issue date from a per-state table,
 * or else from a calendar rule. TermineLoadDB loads one half-year and falls back to that proposal.
 * SchuldatenLoadDB and SchuldatenSaveDB read and write everything, and the first load takes over a
 * legacy schule.ini once.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "core/Kldate.h"
#include "school/KLSchuldatenDB.h"
#include "school/klSchule.h"
#include "tests/support/OpenFileFixture.h"

namespace {

class SchoolSettings : public test::OpenFileFixture {
 protected:
  // Expected defaults derive from today's date and its school year text.
  const QDate today = QDate::currentDate();
  const QString todaysYear = SchuljahrText("/", today);
};

}  // namespace

// Calls GetStandardZeugnisausgabe directly for listed and unlisted states, years and half-years,
// with and without a stored last school day.
TEST(StandardIssueDate, TableAndYearRule) {
  struct Fall {
    const char* land;
    const char* schuljahr;
    int halbjahr;
    // Expected text in day.month.year form; empty where the table lists the year without a date.
    QString expected;
  };
  const Fall cases[] = {
      {"NI", "2012/2013", 1, "20.01.2013"},
      {"NI", "2012/2013", 2, "26.06.2013"},
      {"HE", "2012/2013", 1, "31.01.2013"},  // not listed: the last school day of January, not 1 January
      {"ni", "2012/2013", 1, "31.01.2013"},  // state codes compare exactly
      {"NI", "2009/2010", 2, ""},            // listed as empty
      {"NW", "2010/2011", 2, "29.07.2011"},  // not listed: the last school day of July (31 July is a Sunday)
      {"NI", "2025/2026", 2, "31.07.2026"},
      {"NI", "2025/2026", 1, "30.01.2026"},  // 31 January is a Saturday
      {"NW", "2010/2011", 1, "07.02.2011"},
      {"BW", "2017/2018", 2, "25.07.2018"},
      {"NI", "2012/2013", 3, "01.01.2013"},
      {"NI", "2030/2031", 1, "31.01.2031"},
      {"NI", "2032/2033", 1, "31.01.2033"},
      {"NI", "2026/2027", 1, "29.01.2027"},  // 31 January is a Sunday
      {"NI", "2026/2027", 2, "30.07.2027"},  // 31 July is a Saturday
      {"NI", "", 1, [] {
         // Without a school year the rule uses 31 January of the current year and steps back over
         // the weekend: for a Sunday, day 7 goes back to the Saturday and then to Friday the 29th.
         QDate d(QDate::currentDate().year(), 1, 31);
         while (d.dayOfWeek() > 5) d = d.addDays(-1);
         // DateToText with an empty first argument gives the day.month.year text the other cases
         // expect.
         return DateToText("", d);
       }()},
  };
  for (const Fall& c : cases)
    EXPECT_EQ(GetStandardZeugnisausgabe(c.land, c.schuljahr, c.halbjahr), c.expected) << c.land << " " << c.schuljahr
                                                                                       << " " << c.halbjahr;
  // The stored last school day of a half-year the table lacks wins over the calendar; a listed year keeps its day.
  EXPECT_EQ(GetStandardZeugnisausgabe("NI", "2025/2026", 2, QDate(2026, 7, 1)), "01.07.2026");
  EXPECT_EQ(GetStandardZeugnisausgabe("NI", "2025/2026", 1, QDate(2026, 1, 30)), "30.01.2026");
  EXPECT_EQ(GetStandardZeugnisausgabe("NI", "2012/2013", 2, QDate(2013, 7, 1)), "26.06.2013");
  EXPECT_EQ(GetStandardZeugnisausgabe("NI", "2025/2026", 2, QDate(1899, 12, 30)), "31.07.2026");  // day 0: none
}

TEST_F(SchoolSettings, IssueDateOf2025Half2FallsBackToTheStoredLastSchoolDay) {
  // Stores 1 July 2026 as the last school day of half-year 2 of 2025/2026, a year the table does
  // not list.
  ASSERT_TRUE(klOptions->WriteDBDateTime("2025-2026-2", "LetzterSchultag-HJ", QDateTime(QDate(2026, 7, 1), QTime(0, 0))));
  // The table is chosen by state, so the state must be set before loading.
  klSchule->bundesland = "NI";
  // Half-year 2 has a stored last school day, which becomes the issue date.
  TermineLoadDB("2025/2026", 2);
  EXPECT_EQ(klSchule->DatZeugnisausgabe, QDate(2026, 7, 1));
  TermineLoadDB("2025/2026", 1);
  EXPECT_EQ(klSchule->DatZeugnisausgabe, QDate(2026, 1, 30));  // the last school day of January, not 1 January
}

TEST_F(SchoolSettings, FileWithoutSchoolDataReadsTheDefaultsAndWritesNothing) {
  // Loads from a file with no school entries, so every value comes from defaults.
  SchuldatenLoadDB();
  const TKLSchule& s = *klSchule;
  EXPECT_EQ(s.bundesland, "NI");
  EXPECT_EQ(s.schulformen, "GS");
  EXPECT_EQ(s.StufeVon, 1);
  EXPECT_EQ(s.StufeBis, 13);
  EXPECT_EQ(s.Gruppenbezeichnung, "Klasse");
  EXPECT_EQ(s.schulname1, "<Schulname>");
  EXPECT_EQ(s.Schuljahr, todaysYear);
  EXPECT_EQ(s.Halbjahr, HalbjahrOfDate(today));
  // For half-year 1 the expected date is the last weekday of January in the second year of the
  // school year, found as in the table test.
  QDate januarEnde(SchuljahrToJahr(todaysYear) + 1, 1, 31);
  while (januarEnde.dayOfWeek() > 5) januarEnde = januarEnde.addDays(-1);
  EXPECT_EQ(s.DatZeugnisausgabe, s.Halbjahr == 1 ? januarEnde : QDate(SchuljahrToJahr(todaysYear) + 1, 7, 31));
  EXPECT_EQ(klZeugnisnoten->DNotenFormat, 1);
  EXPECT_EQ(klZeugnisnoten->DNotenBerechnungsmethode, 0);
  // Loading the defaults must not store them.
  EXPECT_EQ(count("SELECT COUNT(*) FROM Einstellungen"), 0);
}

TEST_F(SchoolSettings, SavedSchoolDataReadBack) {
  TKLSchule& s = *klSchule;
  s.Schuljahr = "2023/2024";
  s.Halbjahr = 2;
  s.schulname1 = "Grundschule Am Bach";
  s.schultraeger = "Gemeinde Weyhe";
  s.bezirksregierung = "RLSB Hannover";
  s.bundesland = "HB";
  s.schulformen = "GS,FÖS";
  s.StufeVon = 1;
  s.StufeBis = 4;
  s.Gruppenbezeichnung = "Lerngruppe";
  s.KontoIBAN = "DE02120300000000202051";
  s.SLESchuleGY = "Gymnasium Süd";
  s.SLEDatumEMKonferenz = "Mitte März";
  s.DatZeugnisausgabe = QDate(2024, 6, 21);
  s.DatZeugniskonferenz = QDate(2024, 6, 10);
  s.DatErsterSchultagHJ = QDate(2024, 2, 1);
  s.Elternsprechtag = "12. März";
  klZeugnisnoten->DNotenFormat = 2;
  klZeugnisnoten->DNotenBerechnungsmethode = 1;
  // Saving returns true when the file is open.
  ASSERT_TRUE(SchuldatenSaveDB());
  // bezirksregierung is stored under key "Aufsichtsbehörde" and schultraeger under "Schulträger".
  EXPECT_EQ(klOptions->ReadDBString("Schule", "Aufsichtsbehörde", ""), "RLSB Hannover");
  EXPECT_EQ(klOptions->ReadDBString("Schule", "Schulträger", ""), "Gemeinde Weyhe");
  // The half-year dates and texts go into the category built from school year 2023/2024 and
  // half-year 2.
  EXPECT_EQ(count("SELECT COUNT(*) FROM Einstellungen WHERE Kategorie = '2023-2024-2'"), 6);

  // Clear keeps the IBAN and grade settings, so they are emptied by hand to prove that the load
  // brings them back.
  s.Clear();
  s.KontoIBAN.clear();
  klZeugnisnoten->DNotenFormat = 0;
  SchuldatenLoadDB();
  EXPECT_EQ(s.Schuljahr, "2023/2024");
  EXPECT_EQ(s.Halbjahr, 2);
  EXPECT_EQ(s.schulname1, "Grundschule Am Bach");
  EXPECT_EQ(s.bezirksregierung, "RLSB Hannover");
  EXPECT_EQ(s.bundesland, "HB");
  EXPECT_EQ(s.schulformen, "GS,FÖS");
  EXPECT_EQ(s.StufeBis, 4);
  EXPECT_EQ(s.Gruppenbezeichnung, "Lerngruppe");
  EXPECT_EQ(s.KontoIBAN, "DE02120300000000202051");
  EXPECT_EQ(s.SLESchuleGY, "Gymnasium Süd");
  EXPECT_EQ(s.SLEDatumEMKonferenz, "Mitte März");
  EXPECT_EQ(s.DatZeugnisausgabe, QDate(2024, 6, 21));  // a stored issue date wins over the proposal
  EXPECT_EQ(s.DatZeugniskonferenz, QDate(2024, 6, 10));
  EXPECT_EQ(s.DatErsterSchultagHJ, QDate(2024, 2, 1));
  // Never set before saving, so it reads back as no date.
  EXPECT_FALSE(s.DatLetzterSchultagHJ.isValid());
  EXPECT_EQ(s.Elternsprechtag, "12. März");
  EXPECT_EQ(klZeugnisnoten->DNotenFormat, 2);
  EXPECT_EQ(klZeugnisnoten->DNotenBerechnungsmethode, 1);

  // Another half-year reads its own category and leaves the stored one alone.
  s.bundesland = "NI";
  // Category 2023-2024-1 holds nothing, so the issue date is the table's proposal for Lower
  // Saxony, and the other dates and texts are empty.
  TermineLoadDB("2023/2024", 1);
  EXPECT_EQ(s.DatZeugnisausgabe, QDate(2024, 1, 31));
  EXPECT_FALSE(s.DatZeugniskonferenz.isValid());
  EXPECT_EQ(s.Elternsprechtag, "");
  // Loading half-year 1 left the stored date of half-year 2 as it was.
  EXPECT_EQ(klOptions->ReadDBDateTime("2023-2024-2", "Zeugnisausgabe", QDateTime()).date(), QDate(2024, 6, 21));
  TermineLoadDB("2009/2010", 2);  // proposal empty: today
  EXPECT_EQ(s.DatZeugnisausgabe, today);
}

TEST_F(SchoolSettings, SavingWithoutAnOpenFileWritesNothing) {
  // Marks the file as closed so the save has to refuse; reset before counting rows.
  klProg->DBOpen = false;
  EXPECT_FALSE(SchuldatenSaveDB());
  klProg->DBOpen = true;
  EXPECT_EQ(count("SELECT COUNT(*) FROM Einstellungen"), 0);
}

TEST_F(SchoolSettings, LegacySchoolFileIsTakenOverOnce) {
  // SchuldatenLoadDB looks for the legacy file in Daten under this data directory.
  klProg->SetDataDir(dir.file("Daten"));
  // Copies the sample file's bytes; if the sample cannot be read, the file is written empty.
  const QString legacy = writeFile(dir.file("Daten/schule.ini"), [] {
    QFile f(test::dataFile("schule.ini"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }());
  SchuldatenLoadDB();
  // After the takeover, datafile names the legacy file.
  EXPECT_EQ(klSchule->datafile, legacy);
  EXPECT_EQ(klSchule->schulname1, "Grundschule Süd");
  EXPECT_EQ(klSchule->Schuljahr, "2019/2020");
  EXPECT_EQ(klZeugnisnoten->DNotenFormat, 2);
  // The legacy values are written into Einstellungen: the school's under "Schule", the dates under
  // the half-year category.
  EXPECT_EQ(klOptions->ReadDBString("Schule", "Schulname2", ""), "Außenstelle Öhringer Straße");
  EXPECT_EQ(klOptions->ReadDBString("Schule", "KontoInhaber", ""), "Förderverein „Süd“ e.V. – Beitrag 5 €");
  EXPECT_EQ(klOptions->ReadDBDateTime("2019-2020-2", "Zeugnisausgabe", QDateTime()).date(), QDate(2020, 7, 15));

  // The second open reads the stored data and leaves the legacy file alone.
  writeFile(legacy, "[SCHULE]\r\nSchulname1=Andere Schule\r\n");
  SchuldatenLoadDB();
  EXPECT_EQ(klSchule->schulname1, "Grundschule Süd");
  EXPECT_EQ(klSchule->DatZeugnisausgabe, QDate(2020, 7, 15));
}

TEST_F(SchoolSettings, APartialLegacyFileGivesNoSampleValuesAndKeepsAllItHolds) {
  klProg->SetDataDir(dir.file("Daten"));
  writeFile(dir.file("Daten/schule.ini"),
            "[SCHULE]\r\nSchulname1=Grundschule Am Deich\r\nLeitungName=Frau Ahrens\r\n"
            "LeitungUnterschrift=Rektorin\r\nBriefkopfZ1=Grundschule Am Deich\r\nBriefkopfZ2=Deichstra\xdf" "e 3\r\n"
            "Schuljahr=2021/2022\r\nHalbjahr=1\r\n"
            "[TERMINE_SJ2021]\r\nErsterSchultagHJ2=01.02.2022\r\nLetzterSchultagHJ2=13.07.2022\r\n"
            "ZeugnisausgabeHJ1=28.01.2022\r\nEinschulung=03.09.2021\r\n");
  SchuldatenLoadDB();
  // The "?" default tells a missing key from one stored empty: keys the file lacks must be stored
  // empty, not with sample values.
  for (const char* key : {"Schulname2", "PLZ", "Ort"}) EXPECT_EQ(klOptions->ReadDBString("Schule", key, "?"), "") << key;
  EXPECT_EQ(klSchule->schulname2, "");
  EXPECT_EQ(klSchule->plz, "");
  EXPECT_EQ(klSchule->ort, "");

  // A later open reads back what the file held beyond the current half-year.
  klSchule->Clear();
  klSchule->BriefkopfZ2.clear();
  SchuldatenLoadDB();
  const TKLSchule& s = *klSchule;
  EXPECT_EQ(s.schulname1, "Grundschule Am Deich");
  EXPECT_EQ(s.LeitungUnterschrift, "Rektorin");
  EXPECT_EQ(s.BriefkopfZ2, "Deichstraße 3");
  // The UnterschriftSL field text comes from LeitungUnterschrift.
  EXPECT_EQ(s.GetFieldText("UnterschriftSL", "", "\n"), "Rektorin");
  // The file names half-year 1, so the current issue date is its ZeugnisausgabeHJ1 value.
  EXPECT_EQ(s.DatZeugnisausgabe, QDate(2022, 1, 28));  // the current half-year
  EXPECT_EQ(s.DatZeugnisAusgabeHJ1, QDate(2022, 1, 28));
  EXPECT_EQ(s.DatErsterSchultagHJ2, QDate(2022, 2, 1));
  EXPECT_EQ(s.DatLetzterSchultagHJ2, QDate(2022, 7, 13));
  EXPECT_EQ(s.DatEinschulung, QDate(2021, 9, 3));
  // The second half-year's last school day is stored under its own category although the current
  // half-year is 1.
  EXPECT_EQ(klOptions->ReadDBDateTime("2021-2022-2", "LetzterSchultag-HJ", QDateTime()).date(), QDate(2022, 7, 13));
}
