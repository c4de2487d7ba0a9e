// The checks of typed values by their kind: what each refuses, asks about and takes, and how the
// answer to a question is given.
#include "core/KLEingabe.h"

#include <gtest/gtest.h>

#include "platform/sys/Clock.h"
#include "tests/core/DataFixture.h"

namespace {

using U = TEingabe::Urteil;

// One typed value, the check it goes through, the verdict expected, and the value expected when
// the check takes it.
struct Fall {
  const char* art;  // which check
  QString text;
  U urteil;
  QVariant wert;  // the value to store, when taken
};

// Maps each check name to its function, with the field caption and limits the cases rely on; an
// unknown name fails the test and returns a default result.
TEingabe pruefe(const Fall& f) {
  const QString art = QString::fromLatin1(f.art);
  if (art == "Geburtsdatum") return EingabeDatum(f.text, "Geburtsdatum", TDatumArt::Geburtsdatum);
  // Dates are judged against the school year 2024/2025.
  if (art == "Termin") return EingabeDatum(f.text, "Zeugnisausgabe", TDatumArt::Schuljahrestermin, "2024/2025");
  if (art == "Datum") return EingabeDatum(f.text, "Zugangsdatum");
  if (art == "Jahr") return EingabeJahr(f.text, "Einschulungsjahr");
  if (art == "Stufe") return EingabeStufe(f.text, "Stufe Von (1..13)");
  if (art == "Zahl") return EingabeZahl(f.text, "GW (Gewichtung)", 0, 99);
  if (art == "Dezimal") return EingabeDezimal(f.text, "Faktor", 0, 10);
  if (art == "EMail") return EingabeEMail(f.text, "E-Mail");
  if (art == "Liste") return EingabeListenwert(f.text, "Abschluss", "ABSCHLUSS", {"HS", "RS", "GYM"});
  if (art == "Listen") return EingabeListenwert(f.text, "Fremdsprachen (FS)", "FS", {"E", "F", "L"}, true);
  ADD_FAILURE() << f.art;
  return {};
}

class Eingabe : public test::DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    // Fixes the clock so that "today" is 10.03.2025 for every check that compares with the current
    // date.
    sys::setNow(QDateTime(QDate(2025, 3, 10), QTime(9, 0)));
  }
};

TEST_F(Eingabe, EachKindRefusesAsksOrTakes) {
  // With today as 10.03.2025, a birth date of tomorrow is refused, today is taken, and 1910 is
  // asked about. School-year dates from 01.08.2024 to 31.07.2025 are taken, and dates outside that
  // span are asked about, not refused. An empty birth date or year is taken as an empty value.
  const Fall faelle[] = {
      {"Geburtsdatum", "", U::Gut, {}},
      {"Geburtsdatum", "4.3.2012", U::Gut, QDate(2012, 3, 4)},
      {"Geburtsdatum", "31.02.2019", U::Fehler, {}},
      {"Geburtsdatum", "00.00.0000", U::Fehler, {}},
      {"Geburtsdatum", "01.01.1899", U::Fehler, {}},
      {"Geburtsdatum", "01.01.2100", U::Fehler, {}},
      {"Geburtsdatum", "11.03.2025", U::Fehler, {}},  // tomorrow
      {"Geburtsdatum", "10.03.2025", U::Gut, QDate(2025, 3, 10)},
      {"Geburtsdatum", "01.01.1910", U::Frage, QDate(1910, 1, 1)},
      {"Geburtsdatum", "abc", U::Fehler, {}},
      {"Termin", "31.01.2025", U::Gut, QDate(2025, 1, 31)},
      {"Termin", "01.08.2024", U::Gut, QDate(2024, 8, 1)},
      {"Termin", "31.07.2025", U::Gut, QDate(2025, 7, 31)},
      {"Termin", "15.03.2099", U::Frage, QDate(2099, 3, 15)},
      {"Termin", "01.02.2100", U::Frage, QDate(2100, 2, 1)},
      {"Termin", "31.07.2024", U::Frage, QDate(2024, 7, 31)},
      {"Termin", "kein Datum", U::Fehler, {}},
      {"Datum", "abc", U::Fehler, {}},
      {"Datum", "1.8.2024", U::Gut, QDate(2024, 8, 1)},
      {"Datum", "1.8.2099", U::Frage, QDate(2099, 8, 1)},
      {"Jahr", "2019", U::Gut, 2019},
      {"Jahr", "20x2", U::Fehler, {}},
      {"Jahr", "19", U::Fehler, {}},
      {"Jahr", "1899", U::Fehler, {}},
      {"Jahr", "1960", U::Frage, 1960},
      {"Jahr", "", U::Gut, {}},
      {"Stufe", "5", U::Gut, 5},
      {"Stufe", "x5", U::Fehler, {}},
      {"Stufe", "99", U::Fehler, {}},
      {"Stufe", "0", U::Fehler, {}},
      {"Zahl", "2", U::Gut, 2},
      {"Zahl", "abc", U::Fehler, {}},
      {"Zahl", "-3", U::Fehler, {}},
      {"Zahl", "3,5", U::Fehler, {}},
      {"Dezimal", "2,5", U::Gut, 2.5},
      {"Dezimal", "2.5", U::Gut, 2.5},
      {"Dezimal", "-1", U::Fehler, {}},
      {"EMail", "lina@example.org", U::Gut, "lina@example.org"},
      {"EMail", "lina.beck@schule-am-park.de; eltern@beispiel.de", U::Gut,
       "lina.beck@schule-am-park.de; eltern@beispiel.de"},
      {"EMail", "jürgen@müller.de", U::Gut, "jürgen@müller.de"},
      {"EMail", "lina@@", U::Fehler, {}},
      {"EMail", "keine mail at all", U::Fehler, {}},
      {"EMail", "lina@example", U::Fehler, {}},
      {"EMail", "@example.org", U::Fehler, {}},
      {"Liste", "RS", U::Gut, "RS"},
      {"Liste", "rs", U::Gut, "rs"},
      {"Liste", "99", U::Frage, "99"},
      {"Listen", "E,F", U::Gut, "E,F"},
      {"Listen", "E,X,Y", U::Frage, "E,X,Y"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(std::string(f.art) + " " + f.text.toStdString());
    const TEingabe e = pruefe(f);
    EXPECT_EQ(e.urteil, f.urteil) << e.meldung.toStdString();
    // A message exists exactly when the verdict is not Gut; the value is compared only for Gut and
    // Frage, because a refused value is not stored.
    EXPECT_EQ(e.meldung.isEmpty(), f.urteil == U::Gut);
    if (f.urteil != U::Fehler) {
      EXPECT_EQ(e.wert, f.wert);
    }
  }
  // The sentences name what was typed and where.
  EXPECT_TRUE(EingabeDatum("31.02.2019", "Geburtsdatum").meldung.startsWith("\"31.02.2019\" ist kein gültiges Datum."));
  EXPECT_TRUE(EingabeEMail("lina@@", "E-Mail").meldung.startsWith("\"lina@@\" ist keine gültige E-Mail-Adresse (Feld \"E-Mail\")."));
  // neueCodes lists, in the order typed, the entered codes that are not in the list.
  EXPECT_EQ(EingabeListenwert("E,X,Y", "FS", "FS", {"E"}, true).neueCodes, QStringList({"X", "Y"}));
}

TEST_F(Eingabe, TwoDatesAndTwoLevelsMustFollowEachOther) {
  // Equal dates pass and an empty last date passes; a first date after the last is refused, with
  // both names and both dates in the message.
  EXPECT_TRUE(EingabeZeitraum(QDate(2024, 8, 1), "Erster", QDate(2025, 1, 31), "Letzter").gut());
  EXPECT_TRUE(EingabeZeitraum(QDate(2024, 8, 1), "Erster", QDate(2024, 8, 1), "Letzter").gut());
  EXPECT_TRUE(EingabeZeitraum(QDate(2024, 8, 1), "Erster", QDate(), "Letzter").gut());
  const TEingabe falsch = EingabeZeitraum(QDate(2025, 2, 1), "Erster", QDate(2024, 8, 1), "Letzter");
  EXPECT_TRUE(falsch.fehler());
  EXPECT_TRUE(falsch.meldung.startsWith("\"Erster\" (01.02.2025) liegt nach \"Letzter\" (01.08.2024)."));
  // Levels may rise or stay the same; 5 followed by 3 is refused.
  EXPECT_TRUE(EingabeStufen(5, 10).gut());
  EXPECT_TRUE(EingabeStufen(5, 3).fehler());
}

TEST_F(Eingabe, RefusalsAreSaidAndQuestionsDefaultToNo) {
  // Creates a data file, so the settings store holds an ABSCHLUSS list that the question can
  // extend.
  create(dir.file("Schule.klwkd"), "pw");
  const int gezeigt = prompter.count();
  const int beeps = prompter.beeps();
  // A Gut verdict shows nothing and returns true.
  EXPECT_TRUE(EingabeAnnehmen(EingabeJahr("2019", "Einschulungsjahr")));
  EXPECT_EQ(prompter.count(), gezeigt);

  // A refusal shows a warning with exactly one beep and returns false once OK is pressed.
  prompter.button(ui::mrOk);
  EXPECT_FALSE(EingabeAnnehmen(EingabeJahr("20x2", "Einschulungsjahr")));
  EXPECT_EQ(prompter.last().icon, ui::Icon::Warning);
  EXPECT_EQ(prompter.beeps(), beeps + 1);

  // Pressing Enter takes the question's default button, No, so the value is not taken.
  prompter.enter();
  EXPECT_FALSE(EingabeAnnehmen(EingabeJahr("1960", "Einschulungsjahr")));
  EXPECT_EQ(prompter.last().icon, ui::Icon::Question);
  EXPECT_EQ(prompter.last().defaultButton, ui::mrNo);
  prompter.button(ui::mrYes);
  EXPECT_TRUE(EingabeAnnehmen(EingabeJahr("1960", "Einschulungsjahr")));

  // A code the list lacks: "Nein" leaves the list alone, "Ja" takes it in after the entries it has.
  QStringList vorher;
  ASSERT_TRUE(klOptions->AuswahldatenSetStringsKZName(vorher, "ABSCHLUSS"));
  ASSERT_FALSE(vorher.isEmpty());
  prompter.button(ui::mrNo);
  EXPECT_FALSE(EingabeAnnehmen(EingabeAuswahlliste("99", "Abschluss", "ABSCHLUSS")));
  QStringList nachher;
  klOptions->AuswahldatenSetStringsKZName(nachher, "ABSCHLUSS");
  EXPECT_EQ(nachher, vorher);
  prompter.button(ui::mrYes);
  EXPECT_TRUE(EingabeAnnehmen(EingabeAuswahlliste("99", "Abschluss", "ABSCHLUSS")));
  klOptions->AuswahldatenSetStringsKZName(nachher, "ABSCHLUSS");
  // Yes appends "99=", the code with empty text, after the existing entries, so the next check
  // finds 99 in the list and judges it Gut.
  EXPECT_EQ(nachher, vorher + QStringList{"99="});
  EXPECT_TRUE(EingabeAuswahlliste("99", "Abschluss", "ABSCHLUSS").gut());
}

}  // namespace
