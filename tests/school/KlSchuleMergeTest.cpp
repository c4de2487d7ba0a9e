/*
 * Checks the merge-field words that turn the pupil, school and report-card records into text.
 * Every test starts from one filled pupil and one filled school set up before it. Each lookup goes
 * through GetFieldText with kAlt as the text for an unknown name and kCR as the line break. So a
 * kAlt result means the name was not recognised, and each "\n" in an expected text is a kCR. The
 * tests also show which names are matched exactly and which ignore case, and they read an RTF
 * field back with a small parser.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/Kldate.h"
#include "school/klSchule.h"
#include "tests/support/ProgramFixture.h"

namespace {

// One expected field: the merge name and the text it must produce.
struct Feld {
  QString name;
  QString text;
};

// This text differs from every real field text, so getting it back can only mean the name went
// unrecognised.
const QString kAlt = QStringLiteral("<alt>");
const QString kCR = QStringLiteral("\n");

class MergeFields : public test::ProgramFixture {
 protected:
  // Both records are cleared before filling, so fields not set here keep their cleared values.
  // School year 2020/2021 with half-year 3 is the reference for every year count in the tests.
  void SetUp() override {
    test::ProgramFixture::SetUp();
    TKLSchueler& s = *klSchueler;
    s.Clear();
    s.ID = 17;
    s.Name = "Muster";
    s.Vorname = "Lena Marie";
    s.Geschlecht = "W";
    s.Geburtsdatum = QDate(2012, 3, 5);
    s.Geburtsort = "Hannover";
    s.Herkunftsland = "Deutschland";
    s.Staat = "DE";
    s.Schulform = "GS";
    s.Stufe = 4;
    s.Klasse = "4a";
    s.Strasse = "Lindenweg 3";
    s.PLZ = "30159";
    s.Ort = "Hannover";
    s.Telefon = "0511 123";
    s.Telefon3 = "0170 9";
    s.Einschuldatum = QDate(2017, 8, 1);
    s.Zugangdatum = QDate(2019, 9, 2);
    s.EB1Kategorie = "V";
    s.EB1Anrede = "Herr";
    s.EB1Vorname = "Peter";
    s.EB1Name = "Muster";
    s.EB2Anrede = "Frau";
    s.EB2Vorname = "Anna";
    s.EB2Name = "Muster";
    s.AG = "CH,SP";
    s.Fremdsprachen = "EN,FR";
    s.Klassenlehrer = "Frau Sommer";
    s.Fahrschueler = true;
    s.Fotoerlaubnis = true;
    s.Beitrag = 12.5;
    s.Ankommzeit = QTime(7, 45);

    TKLSchule& k = *klSchule;
    k.Clear();
    k.schulname1 = "Grundschule am Lindenhof";
    k.strasse = "Schulweg 1";
    k.plz = "30159";
    k.ort = "Hannover";
    k.fax = "0511 99";
    k.schulformen = "GS,HS";
    k.KontoNr = "123456";
    k.LeitungUnterschrift = "Rektorin";
    k.SLEDatumEMKonferenz = "im März";
    k.Schuljahr = "2020/2021";
    k.Halbjahr = 3;
    k.StufeVon = 1;
  }

  // Prints the source and the field name on failure, since one call checks dozens of fields.
  static void expectFields(const char* source, const std::function<QString(const QString&)>& get,
                           std::initializer_list<Feld> fields) {
    for (const Feld& f : fields) EXPECT_EQ(get(f.name), f.text) << source << " field " << f.name.toStdString();
  }
  static QString pupil(const QString& name) { return klSchueler->GetFieldText(name, kAlt, kCR); }
  static QString school(const QString& name) { return klSchule->GetFieldText(name, kAlt, kCR); }
  // klZeugnis starts empty; only the report-card test fills it.
  static QString card(const QString& name) { return klZeugnis->GetFieldText(name, kAlt, kCR); }
};

}  // namespace

namespace {

// Reads a small RTF fragment back: its text and the text of its struck-through group. A brace that
// closes more groups than were opened, or a group left open, fails the test.
std::pair<QString, QString> rtfTexts(const QString& rtf) {
  QString plain, struck;
  // A stack of strike flags: a new group starts with its parent's flag. The bottom entry stands
  // for text outside every group, so popping it means a brace closed one group too many.
  std::vector<bool> strike{false};
  for (int i = 0; i < rtf.size(); ++i) {
    const QChar c = rtf[i];
    if (c == '{') {
      strike.push_back(strike.back());
    } else if (c == '}') {
      strike.pop_back();
      if (strike.empty()) {
        ADD_FAILURE() << "unbalanced: " << rtf.toStdString();
        return {};
      }
    } else if (c == '\\') {
      // A control word is the backslash plus the letters after it. Only \strike changes state, and
      // a following space ends the word and is dropped. For example, "{\strike Schuljahr}" pushes
      // false, sets it to true, then adds "Schuljahr" to both texts.
      int j = i + 1;
      while (j < rtf.size() && rtf[j].isLetter()) ++j;
      if (rtf.mid(i + 1, j - i - 1) == "strike") strike.back() = true;
      if (j < rtf.size() && rtf[j] == ' ') ++j;  // the delimiter belongs to the word
      i = j - 1;
    } else {
      plain += c;
      if (strike.back()) struck += c;
    }
  }
  EXPECT_EQ(strike.size(), 1u) << "groups left open: " << rtf.toStdString();
  // simplified() collapses the spaces left between groups, so "{\plain 1. Halbjahr/{\strike
  // Schuljahr} } " reads as "1. Halbjahr/Schuljahr".
  return {plain.simplified(), struck.trimmed()};
}
}  // namespace

TEST_F(MergeFields, PupilVocabularyIsExactAndFirstMatchWins) {
  const int year = QDate::currentDate().year();
  // Pupil names are case-sensitive: "name" is unknown. Geburtsdatum_3J adds three years to the
  // birth date. Alter_0103 is one less than Alter_0110, which fits a birthday on 5 March that
  // falls after 1 March but before 1 October. Schulbesuchsjahr is 2020 − 2017 + 1 = 4, and the
  // entry on 2 September gives half 1 of 2019/2020. A key whose ü is the character pair U+00C3
  // U+00BC also gives "Schülerin".
  expectFields("schueler", pupil,
               {{"Geschlecht", "W"},
                {"Name", "Muster"},
                {"name", kAlt},
                {"Vorname1", "Lena"},
                {"NameVorname", "Muster, Lena Marie"},
                {"NameVN", "Muster, L."},
                {"ID", "17"},
                {"SNR", "17"},
                {"MVJ", ""},
                {"Geburtsdatum", "05.03.2012"},
                {"Geburtsjahr", "2012"},
                {"Geburtsmonat", "03"},
                {"GeburtsdatumMMMM", "März"},
                {"GeburtsdatumTT", "05"},
                {"GeburtsdatumT", "5"},
                {"Geburtsdatum_3J", "05.03.2015"},
                {"AlterImKalenderjahr", QString::number(year - 2012)},
                {"Alter_0103", QString::number(year - 2013)},
                {"Alter_0110", QString::number(year - 2012)},
                {"Geburtsland", "Deutschland"},
                {"Staat_BZ", "DE"},
                {"Schulzweig", "Grundschulzweig"},
                {"Stufe", "4"},
                {"Zugangstufe", ""},
                {"Einschuljahr", "2017"},
                {"Schulbesuchsjahr", "4"},
                {"ZugangHJ", "1."},
                {"ZugangSJ", "2019/2020"},
                {"Telefon", "0511 123, 0170 9"},
                {"Telefon1", "0511 123"},
                {"Anschrift", "Lindenweg 3, 30159 Hannover"},
                {"Postanschrift", "Lena Marie Muster\nLindenweg 3\n30159 Hannover"},
                {"PostanschriftEB", "Anna und Peter Muster\nLindenweg 3\n30159 Hannover"},
                {"AnredeEB", "Sehr geehrte Frau Muster,\nsehr geehrter Herr Muster"},
                {"NameVornameEB", "Muster, Anna und Peter"},
                {"AnschriftTelefonEB_1Z", "Lindenweg 3, 30159 Hannover, Tel. 0511 123"},
                {"EB1", "Herr Peter Muster"},
                {"EB", "Herr Peter Muster u. Frau Anna Muster"},
                {"EB1Art", "V"},
                {"NichtVersetzt", ""},
                {"Nichtschwimmer", kAlt},
                {"Fahrschüler", "Fahrschüler"},
                {"ZInfo", "Fahrschüler"},
                {"Klassenlehrer", "Frau Sommer"},
                {"AG1", "CH"},
                {"AG2", "SP"},
                {"AG3", ""},
                {"FS2", "FR"},
                {"ProfilNr", "0"},
                {"Ankommzeit", "7:45"},
                {"Abholzeit", ""},
                {"Beitrag", "12,5"},
                {"Inklusion_X", ""},
                {"Fotoerlaubnis_X", "X"},
                {"Schüler/Schülerin", "Schülerin"},
                {QStringLiteral("Sch\u00C3\u00BCler/Sch\u00C3\u00BClerin"), "Schülerin"},
                {"DerDieSchuelerIn", "Die Schülerin"},
                {"derdieSchuelerIn", "die Schülerin"},
                {"Unbekannt", kAlt}});
}

TEST_F(MergeFields, PupilWithoutBirthDateGuardiansOrEntryDate) {
  TKLSchueler& s = *klSchueler;
  // After Clear only a few fields are set, so the missing birth date, guardians and entry date
  // show their empty forms. The age keeps only " Jahre", the entry half-year only its dot, and the
  // attendance year counts from Einschuljahr: 2020 − 2018 + 1 = 3.
  s.Clear();
  s.ID = 5;
  s.SNR = 12;
  s.Name = "Yilmaz";
  s.Vorname = "Can";
  s.Zugangdatum = QDate();
  s.Einschuljahr = 2018;
  expectFields("schueler", pupil,
               {{"SNR", "12"},
                {"Geburtsdatum", ""},
                {"Geburtsjahr", ""},
                {"GeburtsdatumMMMM", ""},
                {"Alter_KZ", ""},
                {"AlterImKalenderjahr", ""},
                {"Alter", " Jahre"},
                {"ZugangHJ", "."},
                {"ZugangSJ", ""},
                {"Schulbesuchsjahr", "3"},
                {"AnredeEB", "Sehr geehrte Erziehungsberechtigte"},
                {"PostanschriftEB", "An die Erziehungsberechtigten von\nCan Yilmaz"},
                {"Beitrag", ""},
                {"Schüler/Schülerin", "Schüler"}});
  // A start year of zero is not counted; it makes the field unknown.
  s.Einschuljahr = 0;
  EXPECT_EQ(pupil("Schulbesuchsjahr"), kAlt);

  s.EB1Anrede = "Frau";
  s.EB1Vorname = "Ayse";
  s.EB1Name = "Yilmaz";
  EXPECT_EQ(pupil("EB"), "Frau Ayse Yilmaz");
  // The second guardian has names but no salutation, so the greeting falls back to "geehrte(r)
  // Frau/Herr". Different surnames are written in full, with the second guardian first.
  s.EB2Vorname = "Jan";
  s.EB2Name = "Berg";
  EXPECT_EQ(pupil("PostanschriftEB"), "Jan Berg und Ayse Yilmaz");
  EXPECT_EQ(pupil("NameVornameEB"), "Berg, Jan und Yilmaz, Ayse");
  EXPECT_EQ(pupil("AnredeEB"), "Sehr geehrte(r) Frau/Herr Berg,\nsehr geehrte Frau Yilmaz");
  // Once MVJ is set, the greeting and the postal address go to the pupil instead of the guardians.
  s.MVJ = true;
  EXPECT_EQ(pupil("AnredeEB"), "Sehr geehrter Herr Yilmaz");
  EXPECT_EQ(pupil("PostanschriftEB"), "Can Yilmaz");
}

// Gender "D": word pairs and the pupil words name both forms, never silently one; a pupil of age is
// greeted without "Herr" or "Frau".
TEST_F(MergeFields, GenderDNamesBothForms) {
  TKLSchueler& s = *klSchueler;
  s.Clear();
  s.Name = "Sommer";
  s.Vorname = "Kim";
  s.Geschlecht = "D";
  s.MVJ = true;
  expectFields("schueler", pupil,
               {{"Schüler/Schülerin", "Schüler/Schülerin"},
                {"Schülerin/Schüler", "Schülerin/Schüler"},
                {"DerDieSchuelerIn", "Die Schülerin / der Schüler"},
                {"derdieSchuelerIn", "die Schülerin / der Schüler"},
                {"AnredeEB", "Guten Tag Kim Sommer"}});
  // M switches to the single masculine form and to a "Herr" greeting.
  s.Geschlecht = "M";
  EXPECT_EQ(pupil("DerDieSchuelerIn"), "Der Schüler");
  EXPECT_EQ(pupil("AnredeEB"), "Sehr geehrter Herr Sommer");
}

TEST_F(MergeFields, SchoolVocabularyIgnoresCase) {
  // School names match regardless of case. Halbjahr 3 reads as both halves, BriefTelFaxMail shows
  // only the parts that are set, and the postal lines join the name, the street, and the postcode
  // with the town.
  expectFields("schule", school,
               {{"schulname", "Grundschule am Lindenhof"},
                {"SCHULNAME1", "Grundschule am Lindenhof"},
                {"Straße", "Schulweg 1"},
                {"PLZOrt", "30159 Hannover"},
                {"Schulform1", "GS"},
                {"Schulformen", "GS,HS"},
                {"StufeVon", "1"},
                {"Halbjahr", "1. und 2."},
                {"StrasseOrt", "Schulweg 1, 30159 Hannover"},
                {"OrtDatum", "Hannover, den " + DateToText("d.m.yyyy", QDate::currentDate())},
                {"DatZeugnisausgabe", ""},
                {"EM_KDatum", "im März"},
                {"KontoNummer", "123456"},
                {"UnterschriftSL", "Rektorin"},
                {"BriefAdresszeile", "Grundschule am Lindenhof 30159 Hannover"},
                {"Postanschrift", "Grundschule am Lindenhof\nSchulweg 1\n30159 Hannover"},
                {"BriefTelFaxMail", "Fax 0511 99"},
                {"Unbekannt", kAlt}});
  klSchule->Halbjahr = 2;
  klSchule->DatZeugnisausgabe = QDate(2021, 7, 21);
  EXPECT_EQ(school("halbjahr"), "2.");
  EXPECT_EQ(school("DatZeugnisausgabe"), "21.07.2021");
  QStringList stufen;
  klSchule->StufeVon = 5;
  klSchule->StufeBis = 10;
  // Levels run from StufeVon to StufeBis inclusive: 5 to 10 gives six entries, and the count is
  // also returned.
  EXPECT_EQ(klSchule->StufenToSrings(stufen), 6);
  EXPECT_EQ(stufen, QStringList({"5", "6", "7", "8", "9", "10"}));
}

TEST_F(MergeFields, ReportCardVocabularyInTwoPasses) {
  EXPECT_EQ(card("UnterschriftSL"), kAlt);  // not filled before a file is opened
  TKLZeugnis& z = *klZeugnis;
  z.Halbjahr = 2;
  z.Stufe = 0;
  z.Schuljahr = "2020/2021";
  z.Ausstellungsort = "Hannover";
  z.Ausstellungsdatum = QDate(2021, 3, 5);
  z.Schulartempfehlung = "GY";
  z.UnterschriftSL = "Schulleiterin oder Schulleiter";
  // Some card names ignore case (halbjahr), while others match only exactly (einschuljahr,
  // schulartempfehlung). With half-year 2 and Stufe 0, the next level is 1, the next school year
  // is 2021/2022, and the VS_BE lines speak of the coming year. OrtDatum spells out the month,
  // while AusstellungsOrtDatum uses digits.
  expectFields("zeugnis", card,
               {{"halbjahr", "2."},
                {"Einschuljahr", "0"},
                {"einschuljahr", kAlt},
                {"NeueStufe", "1"},
                {"NeuesSchuljahr", "2021/2022"},
                {"FTG", ""},
                {"VSP", ""},
                {"Jahr", "2021"},
                {"Monat", "03"},
                {"OrtDatum", "Hannover, den 5. März 2021"},
                {"AusstellungsOrtDatum", "Hannover, den 05.03.2021"},
                {"Schulartempfehlung", "Gymnasiums"},
                {"schulartempfehlung", kAlt},
                {"VS_BE_Z1", "Sie ist im kommenden Schuljahr"},
                {"VS_BE_Z2", "Schülerin der Jahrgangsstufe 1."},
                {"Halbjahreszeugnis/Jahreszeugnis", "Jahreszeugnis"},
                {"HJ1SJ", "Schuljahr"},
                {"Halbjahr12", "1. und 2."},
                {"Text_Abgangsdatum", kAlt},
                {"Versetzungsvermerk", ""},
                {"UnterschriftSL", "Schulleiterin oder Schulleiter"},
                {"Unbekannt", kAlt}});

  // In the first half there is no next level (----), and the VS_BE lines name the current year and
  // class. FTG adds the two counts, 2 + 1 = 3, and the pupil's leaving date reaches
  // Text_Abgangsdatum.
  z.Halbjahr = 1;
  z.Klasse = "4a";
  z.FTGE = 2;
  z.FTGUE = 1;
  z.Schulartempfehlung = "GE";
  klSchueler->Abgangdatum = QDate(2021, 7, 20);
  expectFields("zeugnis", card,
               {{"NeueStufe", "----"},
                {"FTG", "3"},
                {"FTGUE", "1"},
                {"Schulartempfehlung", "GE"},
                {"VS_BE_Z1", "Sie ist im Schuljahr 2020/2021"},
                {"VS_BE_Z2", "Schülerin der Klasse 4a."},
                {"Halbjahreszeugnis/Jahreszeugnis", "Halbjahreszeugnis"},
                {"#HJ1SJ", "{\\rtf {\\plain 1. Halbjahr/{\\strike Schuljahr} } }"},
                {"Text_Abgangsdatum", "20.07.2021"}});
  z.Halbjahr = 3;
  EXPECT_EQ(card("Halbjahr"), "1. und 2.");
  // The RTF fragment is well-formed in both halves and strikes the other word.
  for (int hj : {1, 2}) {
    z.Halbjahr = hj;
    const auto [plain, struck] = rtfTexts(card("#HJ1SJ"));
    EXPECT_EQ(plain, "1. Halbjahr/Schuljahr") << hj;
    // In half 1 the struck word is Schuljahr; in half 2 it is 1. Halbjahr.
    EXPECT_EQ(struck, hj == 1 ? "Schuljahr" : "1. Halbjahr");
  }
  z.Halbjahr = 3;
  EXPECT_EQ(card("HJ1SJ"), "Schuljahr");  // 3 counts as not the first half

  z.VersetzungsvermerkKZ = "VV1";
  // The hook supplies the text for a code. It is reset afterwards so that later tests do not see
  // it.
  ZeugnisTextbausteinVonCode = [](const QString& code) { return code == "VV1" ? QString("wird versetzt") : QString(); };
  EXPECT_EQ(card("Versetzungsvermerk"), "wird versetzt");
  ZeugnisTextbausteinVonCode = nullptr;
}

TEST(AverageGrades, FormatAndWords) {
  TKLZeugnisnoten n;
  // With format 1, the arguments -1, -1 round to one decimal (1.76 gives 1,8), while 1, 1 cut
  // after one decimal (2.39 gives 2,3). A second argument of 2 gives two decimals whatever the
  // third argument is.
  n.DNotenFormat = 1;
  EXPECT_EQ(n.KLFormatDNote(1.76f, -1, -1), "1,8");
  EXPECT_EQ(n.KLFormatDNote(2.3f, 1, 1), "2,3");  // cut, not the binary neighbour 2,2
  EXPECT_EQ(n.KLFormatDNote(2.39f, 1, 1), "2,3");
  EXPECT_EQ(n.KLFormatDNote(2.0f, 2, 1), "2,00");
  EXPECT_EQ(n.KLFormatDNote(2.0f, 2, 0), "2,00");
  // Each digit becomes a word, the words are joined by hyphens, and both a comma and a dot are
  // read as the decimal mark.
  EXPECT_EQ(TKLZeugnisnoten::KLDNoteStrInWorten("1,75"), "Eins-Komma-Sieben-Fünf");
  EXPECT_EQ(TKLZeugnisnoten::KLDNoteStrInWorten("2.5"), "Zwei-Komma-Fünf");
}

TEST_F(MergeFields, LearningFieldsOfTheTrade) {
  klSchueler->AusbildungsberufKZ = "KFZ";
  QStringList fields;
  // Only the section named after the pupil's trade code is returned, as its key=value lines in
  // order.
  EXPECT_TRUE(klSchueler->GetLernfelder(fields, "[Ausbildung-BAU]\nLF1=Mauern\n[Ausbildung-KFZ]\nLF1=Motoren\nLF2=Bremsen\n"));
  EXPECT_EQ(fields, QStringList({"LF1=Motoren", "LF2=Bremsen"}));
}
