/*
 * Tests loading the school's settings from the legacy schule.ini through TKLSchule::LoadData. It
 * decodes the text as Windows-1252 and takes the term dates of the school year from its TERMINE_SJ
 * section, unless a TERMINE section overrides them. Keys missing from the file fall back to
 * defaults, and a missing file gives defaults throughout. The school year and half-year derived
 * from today's date are the expected fallback. Clear is checked for which fields it empties and
 * which it keeps.
 */
#include <gtest/gtest.h>

#include "core/Kldate.h"
#include "school/klSchule.h"
#include "tests/support/ProgramFixture.h"

namespace {

class LegacySchoolFile : public test::ProgramFixture {
 protected:
  // Writes the given bytes to Daten/schule.ini in the test directory and returns its path, which
  // the tests assign to datafile.
  QString write(const QByteArray& content) { return writeFile(dir.file("Daten/schule.ini"), content); }
  // School year text for today with "/" between the years, the value expected whenever the file
  // names no school year.
  const QString today = SchuljahrText("/", QDate::currentDate());
  const int halfYear = HalbjahrOfDate(QDate::currentDate());
};

}  // namespace

TEST_F(LegacySchoolFile, ReadsTheWindows1252FileWithUmlautsAndTheTermsOfItsYear) {
  klSchule->datafile = test::dataFile("schule.ini");
  klSchule->LoadData(QString());
  const TKLSchule& s = *klSchule;
  EXPECT_EQ(s.schulname1, "Grundschule Süd");
  EXPECT_EQ(s.schulname2, "Außenstelle Öhringer Straße");
  EXPECT_EQ(s.schulname3, "");
  EXPECT_EQ(s.strasse, "Mühlenweg 7");
  EXPECT_EQ(s.schulformen, "GS,FÖS");
  // Typographic quotes, the dash and the euro sign exist in Windows-1252 but not in Latin-1, so
  // this value only comes out right with that code page.
  EXPECT_EQ(s.KontoInhaber, "Förderverein „Süd“ e.V. – Beitrag 5 €");
  // A value spanning several lines keeps its CR LF breaks.
  EXPECT_EQ(s.BriefPostanschrift, "Grundschule Süd\r\nMühlenweg 7\r\n38100 Braunschweig");
  EXPECT_EQ(s.StufeBis, 4);
  EXPECT_EQ(s.Gruppenbezeichnung, "Klasse");
  EXPECT_EQ(s.Schuljahr, "2019/2020");
  EXPECT_EQ(s.Halbjahr, 2);
  // Without section TERMINE the current half-year takes the second-half dates of TERMINE_SJ2019.
  EXPECT_EQ(s.DatErsterSchultagHJ, QDate(2020, 2, 3));
  EXPECT_EQ(s.DatLetzterSchultagHJ, QDate(2020, 7, 15));
  EXPECT_EQ(s.DatZeugniskonferenz, QDate(2020, 7, 1));
  EXPECT_EQ(s.DatZeugnisausgabe, QDate(2020, 7, 15));
  EXPECT_EQ(s.DatZeugnisAusgabeHJ1, QDate(2020, 1, 31));
  EXPECT_EQ(s.DatEinschulung, QDate(2019, 8, 17));
  EXPECT_EQ(s.Elternsprechtag, "Dienstag nach den Osterferien");
  EXPECT_EQ(s.SLESchuleHS, "Hauptschule Nord");
  // LoadData also sets the grade format and calculation method on klZeugnisnoten.
  EXPECT_EQ(klZeugnisnoten->DNotenFormat, 2);
  EXPECT_EQ(klZeugnisnoten->DNotenBerechnungsmethode, 1);
  EXPECT_EQ(klSchule->GetFieldText("BriefPostanschrift", "", "\n"), s.BriefPostanschrift);

  // A school year given by the caller picks its own term section, whatever the file says.
  klSchule->LoadData("2020/2021");
  EXPECT_EQ(s.Schuljahr, "2020/2021");
  EXPECT_EQ(s.DatZeugnisausgabe, QDate(2021, 7, 21));
  EXPECT_EQ(s.DatErsterSchultagHJ, QDate(2021, 2, 1));
  // The 2020 section gives no enrolment date or parents' day, so the values of the earlier load do
  // not survive.
  EXPECT_FALSE(s.DatEinschulung.isValid());
  EXPECT_EQ(s.Elternsprechtag, "");
}

TEST_F(LegacySchoolFile, SectionSchuleOnlyGivesTodayAndNoDates) {
  // A file with only a SCHULE section: keys it lacks take defaults, such as "Grundschule" for the
  // second name line and "0000" for the postcode.
  klSchule->datafile = write("[SCHULE]\r\nSchulname1=Schule am Deich\r\nOrt=Husum\r\n");
  klSchule->LoadData(QString());
  EXPECT_EQ(klSchule->schulname1, "Schule am Deich");
  EXPECT_EQ(klSchule->schulname2, "Grundschule");
  EXPECT_EQ(klSchule->ort, "Husum");
  EXPECT_EQ(klSchule->plz, "0000");
  EXPECT_EQ(klSchule->Schuljahr, today);
  EXPECT_EQ(klSchule->Halbjahr, halfYear);
  for (const QDate* d : {&klSchule->DatErsterSchultagHJ, &klSchule->DatZeugnisausgabe, &klSchule->DatZeugniskonferenz,
                         &klSchule->DatErsterSchultagHJ1, &klSchule->DatSLEAusgabe})
    EXPECT_FALSE(d->isValid());
  // Without such entries in the file the grade settings fall back to format 1 and method 0.
  EXPECT_EQ(klZeugnisnoten->DNotenFormat, 1);
  EXPECT_EQ(klZeugnisnoten->DNotenBerechnungsmethode, 0);
}

TEST_F(LegacySchoolFile, SectionTermineWinsAndBadDatesReadAsNone) {
  // The year section and TERMINE both give dates; a key from TERMINE replaces the year's value,
  // and text that is no date reads as no date.
  klSchule->datafile = write(
      "[SCHULE]\r\nSchuljahr=2019/2020\r\nHalbjahr=1\r\n[TERMINE_SJ2019]\r\nZeugnisausgabeHJ1=31.01.2020\r\n"
      "LetzterSchultagHJ1=kein Datum\r\n[TERMINE]\r\nDatZeugnisausgabe=29.01.2020\r\n");
  klSchule->LoadData(QString());
  EXPECT_EQ(klSchule->DatZeugnisAusgabeHJ1, QDate(2020, 1, 31));
  EXPECT_EQ(klSchule->DatZeugnisausgabe, QDate(2020, 1, 29));
  EXPECT_FALSE(klSchule->DatLetzterSchultagHJ.isValid());
}

TEST_F(LegacySchoolFile, MissingFileGivesTheDefaults) {
  klSchule->datafile = dir.file("gibt-es-nicht.ini");
  // Set beforehand so the test proves the missing file overwrites it with the default.
  klSchule->schulname1 = "vorher";
  klSchule->LoadData(QString());
  EXPECT_EQ(klSchule->schulname1, "Schulzentrum Musterhausen");
  EXPECT_EQ(klSchule->ort, "Musterhausen");
  EXPECT_EQ(klSchule->bundesland, "NI");
  EXPECT_EQ(klSchule->schulformen, "GS");
  EXPECT_EQ(klSchule->StufeVon, 1);
  EXPECT_EQ(klSchule->StufeBis, 13);
  EXPECT_EQ(klSchule->Schuljahr, today);
}

// Clear empties the school's name, but keeps the bank and letterhead texts and the dates of the
// current half-year; it drops the enrolment date and resets the school year to today's.
TEST_F(LegacySchoolFile, ClearKeepsLetterTextsAndTermsOfTheHalfYear) {
  klSchule->schulname1 = "X";
  klSchule->KontoIBAN = "DE00";
  klSchule->BriefkopfZ1 = "Kopf";
  klSchule->DatZeugnisausgabe = QDate(2021, 1, 29);
  klSchule->DatEinschulung = QDate(2020, 8, 15);
  klSchule->Schuljahr = "2000/2001";
  klSchule->Clear();
  EXPECT_EQ(klSchule->schulname1, "");
  EXPECT_EQ(klSchule->KontoIBAN, "DE00");
  EXPECT_EQ(klSchule->BriefkopfZ1, "Kopf");
  EXPECT_EQ(klSchule->DatZeugnisausgabe, QDate(2021, 1, 29));
  EXPECT_FALSE(klSchule->DatEinschulung.isValid());
  EXPECT_EQ(klSchule->Schuljahr, today);
}
