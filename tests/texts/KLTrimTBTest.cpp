/*
 * Checks TrimTBString, which turns a stored module into the text printed for the current pupil.
 * Angle-bracket placeholders are filled from klSchueler, klSchule and the options table, and
 * male/female choices such as <er/sie> are resolved by Geschlecht. CR/LF line ends are normalised
 * and the last break is dropped. The fixture's pupil() sets only first name and gender on the
 * shared klSchueler, so tests assign any other field directly before calling trim(). Inserted
 * values are not scanned again for choices or placeholders, and RTF or word-processor documents
 * pass through unchanged.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>

#include "core/KLEinstellungen.h"
#include "school/klSchuleSchueler.h"
#include "school/klSchuleSchule.h"
#include "tests/texts/TextbauFixture.h"

namespace {

class TrimTBString : public test::TextbauFixture {
 protected:
  // Both helpers act on the shared objects the fixture provides, so a value set in one case stays
  // for the next unless overwritten.
  QString trim(const QString& text) { return klTextbausteine->TrimTBString(text); }
  void pupil(const QString& vorname, const QString& geschlecht) {
    klSchueler->Vorname = vorname;
    klSchueler->Geschlecht = geschlecht;
  }
};

TEST_F(TrimTBString, NamesAndGenderChoicesForGirlsAndBoys) {
  const QString modul = "<Schülervorname> hat <sein/ihr> Ziel erreicht.\r\n";
  pupil("Lena", "W");
  EXPECT_EQ(trim(modul), "Lena hat ihr Ziel erreicht.");
  pupil("Jonas", "M");
  EXPECT_EQ(trim(modul), "Jonas hat sein Ziel erreicht.");

  struct Case {
    QString vorname, erwartet;
  };
  // Names ending in s, x or z, in either case, take a typographic apostrophe and others take 's';
  // an empty name leaves only the blank before 'Mappe'.
  for (const Case& c : {Case{"Jonas", "Jonas’ Mappe"}, Case{"Lena", "Lenas Mappe"}, Case{"Hans", "Hans’ Mappe"},
                        Case{"Max", "Max’ Mappe"}, Case{"Anna", "Annas Mappe"}, Case{"MAX", "MAX’ Mappe"},
                        Case{"Fritz", "Fritz’ Mappe"}, Case{"", " Mappe"}})
    EXPECT_EQ((pupil(c.vorname, "W"), trim("<Schülervornames> Mappe")), c.erwartet) << c.vorname.toStdString();

  pupil("Anna Maria", "W");
  // <Schülervorname1> keeps only the first word of a multi-word first name, while <Schülervorname>
  // keeps all of it.
  EXPECT_EQ(trim("<Schülervorname1>/<Schülervorname>"), "Anna/Anna Maria");
}

TEST_F(TrimTBString, ChoicesFollowTheGenderBothFormsForDOrNoneAndUnknownGroupsStay) {
  struct Case {
    QString geschlecht, erwartet;
  };
  // Gender compares case-insensitively; 'D' and an empty gender both keep the two forms joined by
  // the slash.
  for (const Case& c : {Case{"m", "Text-Junge"}, Case{"M", "Text-Junge"}, Case{"W", "Text-Mädchen"},
                        Case{"w", "Text-Mädchen"}, Case{"D", "Text-Junge/Text-Mädchen"},
                        Case{"", "Text-Junge/Text-Mädchen"}}) {
    pupil("Kim", c.geschlecht);
    EXPECT_EQ(trim("<Text-Junge/Text-Mädchen>"), c.erwartet) << c.geschlecht.toStdString();
  }
  // A module as the card prints it for a pupil of gender "D": both forms, never the female alone.
  pupil("Kim", "D");
  EXPECT_EQ(trim("<Er/Sie> schreibt <seine/ihre> eigenen Texte, <ein zuverlässiger Mitschüler/eine zuverlässige "
                 "Mitschülerin>."),
            "Er/Sie schreibt seine/ihre eigenen Texte, ein zuverlässiger Mitschüler/eine zuverlässige Mitschülerin.");
  // Groups that are neither placeholders nor choices are kept as written, for every pupil.
  for (const QString& g : {QString("M"), QString("W")}) {
    pupil("Kim", g);
    // Unknown groups stay verbatim while the choice in the same text still resolves to the pupil's
    // form.
    EXPECT_EQ(trim("<Schulname3> und <Schülernames>, <er/sie>"),
              QString("<Schulname3> und <Schülernames>, ") + (g == "M" ? "er" : "sie"));
  }
  // A ">" before the first "<" ends the choices; the line breaks are still normalised.
  pupil("Kim", "W");
  EXPECT_EQ(trim("a > b, <er/sie>\r\n"), "a > b, <er/sie>");
  // Every occurrence of a group is replaced.
  EXPECT_EQ(trim("<Er/Sie> und <Er/Sie>"), "Sie und Sie");
}

TEST_F(TrimTBString, ValuesAreNeverReadAsChoicesOrPlaceholders) {
  TKLSchule& sch = *klSchule;
  TKLSchueler& s = *klSchueler;
  // Each value here contains brackets or a slash, and the expected text shows them unchanged, so
  // inserted values are not read again.
  sch.schulname1 = "Schule <am/im> Park";
  sch.ort = "<Schülername>";
  s.Klasse = "4<a/b>";
  s.Name = "<Er/Sie>";
  for (const QString& g : {QString("M"), QString("W")}) {
    pupil("Kim", g);
    // The town '<Schülername>' is printed as written, not replaced by the pupil's surname.
    EXPECT_EQ(trim("<Schulname1>, Klasse <SchülerKlasse>: <er/sie> heißt <Schülername> (<SchuleOrt>)"),
              QString("Schule <am/im> Park, Klasse 4<a/b>: ") + (g == "M" ? "er" : "sie") + " heißt <Er/Sie> (<Schülername>)");
  }
  // A choice that holds a placeholder keeps the value in the chosen form.
  pupil("Kim", "W");
  EXPECT_EQ(trim("<der Schüler <Schülervorname>/die Schülerin <Schülervorname>>"), "die Schülerin Kim");
  // Private-use characters of the text itself stay as they are.
  const QString privat = QString(QChar(0xE000)) + "0" + QChar(0xE000) + " <Schülervorname>";
  EXPECT_EQ(trim(privat), QString(QChar(0xE000)) + "0" + QChar(0xE000) + " Kim");
}

TEST_F(TrimTBString, JobTitleUsesTheSameGenderRuleAsTheChoices) {
  // The job code maps through the BERUF section of the options to a male/female title, which is
  // split by the same gender rule as the choices.
  ASSERT_TRUE(klOptions->WriteDBString("BERUF", "KFZ", "Mechatroniker/Mechatronikerin"));
  klSchueler->AusbildungsberufKZ = "KFZ";
  // No gender and 'D' both keep the whole title, just as they keep 'er/sie'.
  for (const QString& g : {QString(), QString("D")}) {
    pupil("Kim", g);
    EXPECT_EQ(trim("<SchülerAusbildungsberuf>, <er/sie>"), "Mechatroniker/Mechatronikerin, er/sie");
  }
  pupil("Kim", "w");
  EXPECT_EQ(trim("<SchülerAusbildungsberuf>, <er/sie>"), "Mechatronikerin, sie");
  pupil("Kim", "m");
  EXPECT_EQ(trim("<SchülerAusbildungsberuf>, <er/sie>"), "Mechatroniker, er");
  // A code without an entry prints the code itself.
  klSchueler->AusbildungsberufKZ = "XYZ";
  EXPECT_EQ(trim("<SchülerAusbildungsberuf>"), "XYZ");
}

TEST_F(TrimTBString, DatesSchoolValuesAndMissingDates) {
  TKLSchueler& s = *klSchueler;
  s.Name = "Meyer";
  s.Geburtsdatum = QDate(2014, 5, 3);
  s.Geburtsort = "Celle";
  s.Einschuljahr = 2020;
  s.Stufe = 3;
  s.Klasse = "3b";
  s.Abgangdatum = QDate();
  s.Zugangdatum = QDate();
  TKLSchule& sch = *klSchule;
  sch.schulname1 = "Grundschule am Park";
  sch.Schuljahr = "2025/2026";
  sch.Halbjahr = 2;
  sch.DatZeugniskonferenz = QDate(2026, 6, 20);
  sch.DatZeugnisausgabe = QDate();
  EXPECT_EQ(trim("<Schülername>, *<SchülerGeburtsdatum> (<SchülerGeburtsjahr>) in <SchülerGeburtsort>"),
            "Meyer, *03.05.2014 (2014) in Celle");
  // SchülerNeueStufe and NeueStufe both give Stufe plus one, so 3 becomes 4.
  EXPECT_EQ(trim("<SchülerEinschuljahr> <SchülerStufe>-><SchülerNeueStufe>/<NeueStufe> <SchülerKlasse>"),
            "2020 3->4/4 3b");
  // A leaver's class prints empty, as on the card's header, never as the mark "<AB>".
  const QString klasse = s.Klasse;
  s.Klasse = "<AB>";
  EXPECT_EQ(trim("Klasse [<SchülerKlasse>]"), "Klasse []");
  s.Klasse = klasse;
  // Konferenzdatum and DatumZeugniskonferenz name the same date, printed as dd.MM.yyyy.
  EXPECT_EQ(trim("<Schulname1> <Schuljahr> <Halbjahr> <Konferenzdatum>=<DatumZeugniskonferenz>"),
            "Grundschule am Park 2025/2026 2 20.06.2026=20.06.2026");
  // No date: an empty text, never a day of 1899.
  EXPECT_EQ(trim("[<SchülerAbgangdatum>|<SchülerAbgangjahr>|<SchülerZugangjahr>|<DatumZeugnisausgabe>]"), "[|||]");
  // Today's date drives these placeholders, so the expected text is built the same way, with month
  // and weekday names from the German locale.
  const QDate heute = QDate::currentDate();
  const QLocale de(QLocale::German);
  EXPECT_EQ(trim("<Datum> <Jahr> <Monat> <Tag>"),
            heute.toString("dd.MM.yyyy") + " " + QString::number(heute.year()) + " " +
                de.monthName(heute.month()) + " " + de.dayName(heute.dayOfWeek()));
}

TEST_F(TrimTBString, LineEndsAndRichTextModules) {
  pupil("Kim", "W");
  struct Case {
    QString in, out;
  };
  // CR LF, a lone CR and LF all become LF and one final break is dropped: 'a\r\n\r\n' gives 'a\n',
  // and a lone CR gives an empty text.
  for (const Case& c : {Case{"a\r\nb\rc\n", "a\nb\nc"}, Case{"a\r\n\r\n", "a\n"}, Case{"\r", ""}, Case{"", ""}})
    EXPECT_EQ(trim(c.in), c.out) << c.in.toStdString();
  const QString rtf = "{\\rtf1 <Schülervorname> <er/sie>\r\n}";
  // A text starting with the RTF header is returned unchanged, line break and placeholders
  // included.
  EXPECT_EQ(trim(rtf), rtf);
  const QString doc = "<!WPTools_Format V=1> <er/sie>\r\n";
  // The same holds for a text starting with the word processor's format tag.
  EXPECT_EQ(trim(doc), doc);
}

}  // namespace
