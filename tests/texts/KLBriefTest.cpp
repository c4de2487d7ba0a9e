// The letter data: the merge fields of the source "brief" and where their values come from.
#include <gtest/gtest.h>

#include "core/Kldate.h"
#include "platform/db/Dataset.h"
#include "school/klSchuleSchueler.h"
#include "school/klSchuleSchule.h"
#include "tests/support/ProgramFixture.h"
#include "texts/klBrief.h"

namespace {

// kAlt is the fallback handed to GetFieldText, so a result equal to it means the name was not
// recognised; every test here compares against it to tell known names from unknown ones.
const QString kAlt = QStringLiteral("alt");

// A fresh letter answers with default texts for the greeting and the sender line, with empty
// recipient fields, and with today's date while Datum is not set.
TEST(KLBrief, AsCreated) {
  TKLBrief b;
  EXPECT_EQ(b.GetFieldText("Briefanrede", kAlt), "Sehr geehrte Damen und Herren");
  EXPECT_EQ(b.GetFieldText("AbsenderAdresszeile", kAlt), "*** Adresszeile ***");
  EXPECT_EQ(b.GetFieldText("EMPFPostanschrift", kAlt), "");
  EXPECT_EQ(b.GetFieldText("EMPFGeburtsdatum", kAlt), "");
  // The date of the day the letter is printed.
  EXPECT_EQ(b.GetFieldText("Datum", kAlt), QDate::currentDate().toString("dd.MM.yyyy"));
  // Once Datum holds a valid date, it is formatted as day.month.year instead of today's date.
  b.Datum = QDate(2024, 3, 9);
  EXPECT_EQ(b.GetFieldText("Datum", kAlt), "09.03.2024");
  EXPECT_EQ(b.GetFieldText("datum", kAlt), kAlt);  // names are compared exactly
  EXPECT_EQ(b.GetFieldText("Unbekannt", kAlt), kAlt);
  b.Clear();
  EXPECT_FALSE(b.Datum.isValid());
}

// Each name the field dialog lists must get its own answer from GetFieldText, even if that answer
// is an empty string, so that no merge field prints the fallback.
TEST(KLBrief, EveryOfferedNameHasAnAnswer) {
  // The names the field dialog offers for the source "brief".
  const QStringList offered = {
      "Datum", "Ort", "Kopfzeile1", "Kopfzeile2", "Kopfzeile3", "Betreff", "Bearbeiter", "IhrZeichen", "MeinZeichen",
      "Versandart", "Briefanrede", "Grussformel", "AbsenderPostanschrift", "AbsenderPLZ", "AbsenderOrt",
      "AbsenderStrasse", "AbsenderHausNr", "AbsenderTelefon", "AbsenderFax", "AbsenderEMail", "AbsenderInternet",
      "EMPFPostanschrift", "EMPFAnrede", "EMPFTitel", "EMPFVorname", "EMPFName1", "EMPFName2", "EMPFName3",
      "EMPFStrasse", "EMPFHausNr", "EMPFLand", "EMPFPLZ", "EMPFOrt", "EMPFOrtsteil", "EMPFTelefon", "EMPFFax",
      "EMPFEMail", "EMPFInternet", "EMPFGeburtsdatum"};
  TKLBrief b;
  for (const QString& n : offered) EXPECT_NE(b.GetFieldText(n, kAlt), kAlt) << n.toStdString();
  // Some field names differ from the member that feeds them: EMPFLand reads EMPFStaat and Ort
  // reads AbsenderOrt.
  b.EMPFStaat = "CH";
  b.EMPFOrtsteil = "Altstadt";
  b.AbsenderOrt = "Celle";
  EXPECT_EQ(b.GetFieldText("EMPFLand", kAlt), "CH");
  EXPECT_EQ(b.GetFieldText("EMPFOrtsteil", kAlt), "Altstadt");
  EXPECT_EQ(b.GetFieldText("Ort", kAlt), "Celle");
}

// While Postanschrift is empty, the recipient block is built from its parts, one line each, joined
// by CRLF, with empty parts dropped. Street and house number share a line with one space between
// them, and PLZ and Ort are separated by two spaces. The Staat code goes in front of the place
// line, but the cases show that D is left out. With only a street and CH, the block ends in a line
// holding "CH" alone.
TEST(KLBrief, BuiltAddressBlock) {
  struct Case {
    QStringList parts;  // Anrede, Name1, Name2, Strasse, HausNr, Staat, PLZ, Ort
    QString block;
  };
  const Case cases[] = {
      {{"Herrn", "Max Muster", "", "Weg", "5", "D", "29221", "Celle"}, "Herrn\r\nMax Muster\r\nWeg 5\r\n29221  Celle"},
      {{"", "Firma", "Postfach 12", "Weg", "5", "CH", "8000", "Zürich"}, "Firma\r\nPostfach 12\r\nCH 8000  Zürich"},
      {{"", "A", "", "", "", "", "", "Celle"}, "A\r\nCelle"},
      {{"", "A", "", "Weg", "", "CH", "", ""}, "A\r\nWeg\r\nCH"},
      {{"", "", "", "", "", "", "", ""}, ""},
  };
  // Each case uses a fresh letter, so no field carries over from the case before.
  for (const Case& c : cases) {
    TKLBrief b;
    b.EMPFAnrede = c.parts[0];
    b.EMPFName1 = c.parts[1];
    b.EMPFName2 = c.parts[2];
    b.EMPFStrasse = c.parts[3];
    b.EMPFHausNr = c.parts[4];
    b.EMPFStaat = c.parts[5];
    b.EMPFPLZ = c.parts[6];
    b.EMPFOrt = c.parts[7];
    EXPECT_EQ(b.GetFieldText("EMPFPostanschrift", kAlt), c.block);
    // A set Postanschrift replaces the built block whole.
    b.Postanschrift = "fertig";
    EXPECT_EQ(b.GetFieldText("EMPFPostanschrift", kAlt), "fertig");
  }
}

class KLBriefProgram : public test::ProgramFixture {};

// Fills the program-wide letter from the program-wide school and pupil objects set up by
// ProgramFixture.
TEST_F(KLBriefProgram, SenderFromTheSchoolAndRecipientFromThePupil) {
  ASSERT_NE(klBrief, nullptr);
  klSchule->schulname1 = "Grundschule am Bach";
  klSchule->strasse = "Bachweg 3";
  klSchule->plz = "29221";
  klSchule->ort = "Celle";
  klSchule->email = "gs@example.org";
  // KLDatenFromSchule gives a one-line sender line with its parts joined by " - " and a multi-line
  // sender block, and the school's town also becomes Ort.
  klBrief->KLDatenFromSchule(*klSchule);
  EXPECT_EQ(klBrief->GetFieldText("AbsenderAdresszeile", kAlt), "Grundschule am Bach - Bachweg 3 - 29221 Celle");
  EXPECT_EQ(klBrief->GetFieldText("AbsenderPostanschrift", kAlt), "Grundschule am Bach\r\nBachweg 3\r\n29221  Celle");
  EXPECT_EQ(klBrief->GetFieldText("Ort", kAlt), "Celle");
  EXPECT_EQ(klBrief->GetFieldText("AbsenderEMail", kAlt), "gs@example.org");

  // With no first guardian set, the pupil's own address is used under the salutation "Familie".
  klSchueler->Clear();
  klSchueler->Name = "Muster";
  klSchueler->Strasse = "Am Hang 1";
  klSchueler->PLZ = "29223";
  klSchueler->Ort = "Celle";
  klBrief->KLDatenFromSchueler(*klSchueler);
  EXPECT_EQ(klBrief->GetFieldText("EMPFPostanschrift", kAlt), "Familie\r\nMuster\r\nAm Hang 1\r\n29223  Celle");
  // Once EB1 fields are set they take over, and EB1Ort is copied as given, single space included,
  // not split into a postcode and a town.
  klSchueler->EB1Anrede = "Frau";
  klSchueler->EB1Vorname = "Eva";
  klSchueler->EB1Name = "Muster-Klein";
  klSchueler->EB1Strasse = "Talweg 2";
  klSchueler->EB1Ort = "29227 Celle";
  klBrief->KLDatenFromSchueler(*klSchueler);
  EXPECT_EQ(klBrief->GetFieldText("EMPFPostanschrift", kAlt), "Frau\r\nEva Muster-Klein\r\nTalweg 2\r\n29227 Celle");
  // EMPFName is not in the offered list, but it is still answered, here with the guardian's
  // surname.
  EXPECT_EQ(klBrief->GetFieldText("EMPFName", kAlt), "Muster-Klein");
}

}  // namespace
