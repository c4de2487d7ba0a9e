// School data, recommendation data, term dates and average settings in the settings store.

#include <QDir>
#include <QFileInfo>
#include <initializer_list>

#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "core/Kldate.h"
#include "platform/sys/Clock.h"
#include "school/KLSchuldatenDB.h"
#include "school/KLSchuldatenDBIntern.h"
#include "school/klSchule.h"

namespace {

// One row of the issue-day table: state code, school year as "yyyy/yyyy" and the issue day of each
// half-year as text. GetStandardZeugnisausgabe returns a non-null text unchanged as the proposal,
// even an empty one; only nullptr sends it on to the fallback rule.
struct Ausgabetermin {
  const char* land;
  const char* schuljahr;
  const char* hj1;  // nullptr: not listed, the year rule stands
  const char* hj2;
};

// Report-card issue days of past school years as the states published them.
constexpr Ausgabetermin kAusgabetermine[] = {
    {"NI", "2009/2010", "29.01.2010", ""},           {"NI", "2010/2011", "28.01.2011", "06.07.2011"},
    {"NI", "2012/2013", "20.01.2013", "26.06.2013"}, {"NI", "2013/2014", "29.01.2014", "30.07.2014"},
    {"NI", "2014/2015", "30.01.2015", "22.07.2015"}, {"NI", "2015/2016", "27.01.2016", "22.06.2016"},
    {"NI", "2016/2017", "27.01.2017", "21.06.2017"}, {"NI", "2017/2018", "31.01.2018", "27.06.2018"},
    {"NI", "2018/2019", "30.01.2019", "03.07.2019"}, {"NI", "2019/2020", "31.01.2020", "15.07.2020"},
    {"NI", "2020/2021", "29.01.2021", "21.07.2021"}, {"NI", "2021/2022", "28.01.2022", "13.07.2022"},
    {"NI", "2022/2023", "27.01.2023", "05.07.2023"}, {"NI", "2023/2024", "31.01.2024", "24.06.2024"},
    {"ST", "2010/2011", "04.02.2011", "08.07.2011"}, {"ST", "2011/2012", "03.02.2012", "20.07.2012"},
    {"ST", "2012/2013", "31.01.2013", "12.07.2013"}, {"ST", "2013/2014", "31.01.2014", "18.07.2014"},
    {"NW", "2010/2011", "07.02.2011", nullptr},      {"NW", "2012/2013", "01.02.2013", "19.07.2013"},
    {"RP", "2012/2013", "29.01.2013", "05.07.2013"}, {"BW", "2017/2018", "09.02.2018", "25.07.2018"},
};

// Category names in the settings store: the school's own texts and numbers, the recommendation
// texts of SLETexte, and the average settings of klZeugnisnoten.
const QString kSchule = QStringLiteral("Schule");
const QString kSLE = QStringLiteral("SLE");
const QString kZeugnis = QStringLiteral("Zeugnis");

// The texts of category "Schule" in the order they are stored; Schuljahr, Halbjahr and the year
// levels are read and written apart.
constexpr TSchulText kSchulTexte[] = {
    {"Schulnummer", &TKLSchule::schulnummer},
    {"Schulname1", &TKLSchule::schulname1},
    {"Schulname2", &TKLSchule::schulname2},
    {"Schulname3", &TKLSchule::schulname3},
    {"Strasse", &TKLSchule::strasse},
    {"PLZ", &TKLSchule::plz},
    {"Ort", &TKLSchule::ort},
    {"Ortsteil", &TKLSchule::ortsteil},
    {"Telefon", &TKLSchule::Telefon},
    {"Fax", &TKLSchule::fax},
    {"EMail", &TKLSchule::email},
    {"Internet", &TKLSchule::internet},
    {"Schulträger", &TKLSchule::schultraeger},
    {"Bundesland", &TKLSchule::bundesland},
    {"Landkreis", &TKLSchule::Landkreis},
    {"Aufsichtsbehörde", &TKLSchule::bezirksregierung},
    {"Unfallverband", &TKLSchule::Unfallverband},
    {"UnfallverbandMitgliedsNr", &TKLSchule::UnfallverbandMitgliedsNr},
    {"Schulformen", &TKLSchule::schulformen},
};
// Stored after StufeVon and StufeBis; SchuldatenLoadDB and schreibeAlles both handle the tables in
// this same order.
constexpr TSchulText kSchulTexteNachStufen[] = {
    {"Gruppenbezeichnung", &TKLSchule::Gruppenbezeichnung},
    {"LeitungName", &TKLSchule::LeitungName},
    {"KontoInhaber", &TKLSchule::KontoInhaber},
    {"KontoNr", &TKLSchule::KontoNr},
    {"KontoBLZ", &TKLSchule::KontoBLZ},
    {"KontoBank", &TKLSchule::KontoBank},
    {"KontoIBAN", &TKLSchule::KontoIBAN},
    {"KontoBIC", &TKLSchule::KontoBIC},
};

// Texts that only the legacy school file sets; stored once taken over, so that the signature and
// letter-head merge fields keep them.
constexpr TSchulText kSchulTexteAltdatei[] = {
    {"LeitungUnterschrift", &TKLSchule::LeitungUnterschrift},
    {"BriefkopfZ1", &TKLSchule::BriefkopfZ1},
    {"BriefkopfZ2", &TKLSchule::BriefkopfZ2},
    {"BriefkopfZ3", &TKLSchule::BriefkopfZ3},
    {"BriefAdresszeile", &TKLSchule::BriefAdresszeile},
    {"BriefUnterschrift", &TKLSchule::BriefUnterschrift},
    {"BriefBearbeitet", &TKLSchule::BriefBearbeitet},
    {"BriefPostanschrift", &TKLSchule::BriefPostanschrift},
};

// The term dates of both half-years of the school year, kept in the half-years' own categories under
// the names of the current half-year's dates (kTermine).
struct HalbjahrTermin {
  // The entry name, the same in the categories of both half-years.
  const char* name;
  // Member that receives the value from the category of half-year 1.
  QDate TKLSchule::*hj1;
  // Member that receives the value from the category of half-year 2.
  QDate TKLSchule::*hj2;
};
// Read by leseSchuljahrTermine for both half-years of klSchule's school year; written only when
// the legacy file is taken over.
constexpr HalbjahrTermin kHalbjahrTermine[] = {
    {"Zeugnisausgabe", &TKLSchule::DatZeugnisAusgabeHJ1, &TKLSchule::DatZeugnisAusgabeHJ2},
    {"Zeugniskonferenz", &TKLSchule::DatZeugniskonferenzHJ1, &TKLSchule::DatZeugniskonferenzHJ2},
    {"ErsterSchultag-HJ", &TKLSchule::DatErsterSchultagHJ1, &TKLSchule::DatErsterSchultagHJ2},
    {"LetzterSchultag-HJ", &TKLSchule::DatLetzterSchultagHJ1, &TKLSchule::DatLetzterSchultagHJ2},
};

// Dates of the school year as a whole, kept in the category of its first half-year.
struct Schuljahrtermin {
  // Entry name in the category of half-year 1.
  const char* name;
  QDate TKLSchule::*field;
};
// Whole-year dates are stored only under half-year 1's category, e.g. "2023-2024-1";
// leseSchuljahrTermine reads them from there as well.
constexpr Schuljahrtermin kSchuljahrTermine[] = {
    {"Einschulung", &TKLSchule::DatEinschulung},
    {"SLEKonferenz", &TKLSchule::DatSLEKonferenz},
    {"SLEAusgabe", &TKLSchule::DatSLEAusgabe},
    {"ZeugnisausgabeAbgaenger", &TKLSchule::DatZeugnisausgabeAbgaenger},
};

// The term dates of one half-year.
struct Termin {
  const char* name;
  QDate TKLSchule::*field;
};
// The dates of the half-year klSchule is set to. TermineLoadDB reads them for any half-year, and
// schreibeAlles writes them under klSchule's own school year and half-year.
constexpr Termin kTermine[] = {
    {"Zeugnisausgabe", &TKLSchule::DatZeugnisausgabe},
    {"Zeugniskonferenz", &TKLSchule::DatZeugniskonferenz},
    {"ErsterSchultag-HJ", &TKLSchule::DatErsterSchultagHJ},
    {"LetzterSchultag-HJ", &TKLSchule::DatLetzterSchultagHJ},
};

// The entry names are decoded as UTF-8 because some, such as "Schulträger", are not plain ASCII.
QString name(const char* AName) { return QString::fromUtf8(AName); }

// "2023/2024" and 1 -> "2023-2024-1".
QString terminKategorie(const QString& ASchuljahr, int AHalbjahr) {
  // Works on a copy, because replace changes the string it is called on; every '/' becomes '-', so
  // "2023/2024" with 2 gives "2023-2024-2".
  return QString(ASchuljahr).replace(QLatin1Char('/'), QLatin1Char('-')) + QLatin1Char('-') + QString::number(AHalbjahr);
}

// An invalid date is written as a null QDateTime, not as midnight of an invalid day.
QDateTime alsDatumZeit(const QDate& d) { return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime(); }

// Sets each member named in the range to the category's text stored under the same entry name.
void leseTexte(TKLSchule& s, const TKLOptions::Kategorie& AKategorie, const TSchulText* begin, const TSchulText* end) {
  for (const TSchulText* t = begin; t != end; ++t) s.*(t->field) = AKategorie.String(name(t->name));
}

// Stops at the first write that fails; entries written before it are undone only by the caller's
// savepoint.
bool schreibeTexte(const TKLSchule& s, const QString& AKategorie, const TSchulText* begin, const TSchulText* end) {
  for (const TSchulText* t = begin; t != end; ++t)
    if (!klOptions->WriteDBString(AKategorie, name(t->name), s.*(t->field))) return false;
  return true;
}

// Writes in a fixed order: the Schule category, the SLE texts, then the current half-year's dates,
// lesson start and parents' day, then the average settings. The && chain stops at the first failed
// write; the caller runs this in AllesOderNichts, so earlier writes are rolled back.
bool schreibeAlles() {
  TKLOptions& o = *klOptions;
  const TKLSchule& s = *klSchule;
  const bool schule =
      o.WriteDBString(kSchule, QStringLiteral("Schuljahr"), s.Schuljahr) &&
      o.WriteDBInteger(kSchule, QStringLiteral("Halbjahr"), s.Halbjahr) &&
      schreibeTexte(s, kSchule, std::begin(kSchulTexte), std::end(kSchulTexte)) &&
      o.WriteDBInteger(kSchule, QStringLiteral("StufeVon"), s.StufeVon) &&
      o.WriteDBInteger(kSchule, QStringLiteral("StufeBis"), s.StufeBis) &&
      schreibeTexte(s, kSchule, std::begin(kSchulTexteNachStufen), std::end(kSchulTexteNachStufen)) &&
      schreibeTexte(s, kSchule, std::begin(kSchulTexteAltdatei), std::end(kSchulTexteAltdatei)) &&
      schreibeTexte(s, kSLE, std::begin(SLETexte), std::end(SLETexte));
  // Once the school part has failed, no term date is written.
  if (!schule) return false;
  // The category comes from klSchule's current school year and half-year, not from a parameter.
  const QString kategorie = terminKategorie(s.Schuljahr, s.Halbjahr);
  for (const Termin& t : kTermine)
    if (!o.WriteDBDateTime(kategorie, name(t.name), alsDatumZeit(s.*(t.field)))) return false;
  // Without klZeugnisnoten the average settings are skipped, and that still counts as success.
  return o.WriteDBString(kategorie, QStringLiteral("Unterrichtsbeginn"), s.Unterrichtsbeginn) &&
         o.WriteDBString(kategorie, QStringLiteral("Elternsprechtag"), s.Elternsprechtag) &&
         (!klZeugnisnoten ||
          (o.WriteDBInteger(kZeugnis, QStringLiteral("DNotenFormat"), klZeugnisnoten->DNotenFormat) &&
           o.WriteDBInteger(kZeugnis, QStringLiteral("DNotenBerechnungsmethode"), klZeugnisnoten->DNotenBerechnungsmethode)));
}

// The legacy file's dates of both half-years and of the whole school year, where it has them.
bool schreibeSchuljahrTermine() {
  TKLOptions& o = *klOptions;
  const TKLSchule& s = *klSchule;
  // A value that is not a date is skipped and counts as success, so a date missing from the legacy
  // file leaves the stored entry as it is.
  const auto schreibe = [&](const QString& AKategorie, const char* AName, const QDate& ADatum) {
    return !IstDatum(ADatum) || o.WriteDBDateTime(AKategorie, name(AName), alsDatumZeit(ADatum));
  };
  // Both half-year categories of klSchule's school year, e.g. "2023-2024-1" and "2023-2024-2".
  const QString hj1 = terminKategorie(s.Schuljahr, 1);
  const QString hj2 = terminKategorie(s.Schuljahr, 2);
  for (const HalbjahrTermin& t : kHalbjahrTermine)
    if (!schreibe(hj1, t.name, s.*(t.hj1)) || !schreibe(hj2, t.name, s.*(t.hj2))) return false;
  // The whole-year dates go only into half-year 1's category, which is where leseSchuljahrTermine
  // reads them.
  for (const Schuljahrtermin& t : kSchuljahrTermine)
    if (!schreibe(hj1, t.name, s.*(t.field))) return false;
  return true;
}

// Fills the dates of both half-years and of the whole school year for klSchule's Schuljahr; it
// must run after Schuljahr is set.
void leseSchuljahrTermine(TKLSchule& s) {
  const TKLOptions::Kategorie hj1 = klOptions->ReadDBKategorie(terminKategorie(s.Schuljahr, 1));
  const TKLOptions::Kategorie hj2 = klOptions->ReadDBKategorie(terminKategorie(s.Schuljahr, 2));
  for (const HalbjahrTermin& t : kHalbjahrTermine) {
    s.*(t.hj1) = hj1.DateTime(name(t.name)).date();
    s.*(t.hj2) = hj2.DateTime(name(t.name)).date();
  }
  for (const Schuljahrtermin& t : kSchuljahrTermine) s.*(t.field) = hj1.DateTime(name(t.name)).date();
}

}  // namespace

bool SchuldatenLoadDB() {
  if (!klSchule || !klOptions) return false;
  TKLSchule& s = *klSchule;
  TKLOptions& o = *klOptions;
  // Today is read once and used for the defaults of Schuljahr and Halbjahr when neither was ever
  // stored.
  const QDate heute = sys::today();
  // Starting from a cleared object, every field below is set again from the store or from a
  // default.
  s.Clear();
  const TKLOptions::Kategorie schule = o.ReadDBKategorie(kSchule);
  // The school year defaults to the one that contains today, written with "/" as the separator.
  s.Schuljahr = schule.String(QStringLiteral("Schuljahr"), SchuljahrText(QStringLiteral("/"), heute));
  s.Halbjahr = schule.Integer(QStringLiteral("Halbjahr"), HalbjahrOfDate(heute));
  leseTexte(s, schule, std::begin(kSchulTexte), std::end(kSchulTexte));
  s.StufeVon = schule.Integer(QStringLiteral("StufeVon"), 0);
  s.StufeBis = schule.Integer(QStringLiteral("StufeBis"), 0);
  leseTexte(s, schule, std::begin(kSchulTexteNachStufen), std::end(kSchulTexteNachStufen));
  leseTexte(s, schule, std::begin(kSchulTexteAltdatei), std::end(kSchulTexteAltdatei));
  leseTexte(s, o.ReadDBKategorie(kSLE), std::begin(SLETexte), std::end(SLETexte));

  // Empty or unusable values get defaults; for example a StufeVon and StufeBis of 0 become 1 and
  // 13.
  if (s.bundesland.isEmpty()) s.bundesland = QStringLiteral("NI");
  if (s.schulformen.isEmpty()) s.schulformen = QStringLiteral("GS");
  if (s.StufeVon < 1) s.StufeVon = 1;
  if (s.StufeBis < 1) s.StufeBis = 13;
  if (s.Gruppenbezeichnung.isEmpty()) s.Gruppenbezeichnung = QStringLiteral("Klasse");
  if (s.schulname1.isEmpty()) s.schulname1 = QStringLiteral("<Schulname>");

  // Runs after the state default, so that an issue date never stored is proposed from the table
  // for "NI" when no state was saved.
  TermineLoadDB(s.Schuljahr, s.Halbjahr);
  leseSchuljahrTermine(s);

  // A data file that never stored school data takes them over once from the legacy school file.
  if (schuldaten::DateiOffen() && klProg && !klProg->DataDir().isEmpty() && o.CountEinstellungenKategorie(kSchule) == 0) {
    // The path is kept in klSchule.datafile; LoadData is then called with an empty name.
    s.datafile = QDir(klProg->DataDir()).filePath(QStringLiteral("schule.ini"));
    if (QFileInfo::exists(s.datafile)) {
      // Everything the file holds is taken over; the current half-year's dates are written last and win.
      s.LoadData(QString(), false);
      // Both writes share one savepoint. SchuldatenSaveDB opens its own savepoint inside it, so a
      // failure in either rolls back the whole take-over. The function then returns false before
      // klZeugnisnoten is filled.
      if (!schuldaten::AllesOderNichts(QStringLiteral("Altdatei"),
                                       [] { return schreibeSchuljahrTermine() && SchuldatenSaveDB(); }))
        return false;
    }
  }

  // Without stored values the average settings default to format 1 and method 0.
  if (klZeugnisnoten) {
    const TKLOptions::Kategorie zeugnis = o.ReadDBKategorie(kZeugnis);
    klZeugnisnoten->DNotenFormat = zeugnis.Integer(QStringLiteral("DNotenFormat"), 1);
    klZeugnisnoten->DNotenBerechnungsmethode = zeugnis.Integer(QStringLiteral("DNotenBerechnungsmethode"), 0);
  }
  return true;
}

bool SchuldatenSaveDB() {
  if (!klSchule || !klOptions) return false;
  // A missing data file makes AllesOderNichts return false without writing anything.
  return schuldaten::AllesOderNichts(QStringLiteral("Schuldaten"), schreibeAlles);
}

void TermineLoadDB(const QString& ASchuljahr, int AHalbjahr) {
  if (!klSchule || !klOptions) return;
  TKLSchule& s = *klSchule;
  const TKLOptions::Kategorie termine = klOptions->ReadDBKategorie(terminKategorie(ASchuljahr, AHalbjahr));
  for (const Termin& t : kTermine) s.*(t.field) = termine.DateTime(name(t.name)).date();
  s.Unterrichtsbeginn = termine.String(QStringLiteral("Unterrichtsbeginn"));
  s.Elternsprechtag = termine.String(QStringLiteral("Elternsprechtag"));
  // A day number below 1 means the issue date was never stored, or was stored empty. In that case
  // the proposal is computed from the state, the year and this half-year's last school day, which
  // is read above from the same category.
  if (schuldaten::Tagesnummer(s.DatZeugnisausgabe) < 1)
    s.DatZeugnisausgabe =
        TextToDate(GetStandardZeugnisausgabe(s.bundesland, ASchuljahr, AHalbjahr, s.DatLetzterSchultagHJ));
  // If the proposal also gives no date, for example because the table entry is empty, today is
  // used.
  if (schuldaten::Tagesnummer(s.DatZeugnisausgabe) < 1) s.DatZeugnisausgabe = sys::today();
}

bool ZeugnisausgabeSpeichern(const QString& ASchuljahr, int AHalbjahr, const QDate& ADatum) {
  // An invalid date is not written and still counts as success; a missing settings store gives
  // false.
  if (!IstDatum(ADatum)) return true;
  return klOptions && klOptions->WriteDBDateTime(terminKategorie(ASchuljahr, AHalbjahr), QStringLiteral("Zeugnisausgabe"),
                                                 alsDatumZeit(ADatum));
}

QDate GespeicherteZeugnisausgabe(const QString& ASchuljahr, int AHalbjahr) {
  if (!klOptions) return {};
  // Values on or before 30 December 1899 count as not stored, so a stored empty date reads back as
  // an invalid QDate.
  const QDate d = klOptions->ReadDBDateTime(terminKategorie(ASchuljahr, AHalbjahr), QStringLiteral("Zeugnisausgabe"), QDateTime()).date();
  return schuldaten::Tagesnummer(d) < 1 ? QDate() : d;
}

QString GetStandardZeugnisausgabe(const QString& ABundesland, const QString& ASchuljahr, int AHalbjahr,
                                  const QDate& AHalbjahrEnde) {
  // The starting value is 1 January of the current year. If SchuljahrToJahr gives a year above
  // 1900, for example 2023, it becomes 1 January 2024. A half-year other than 1 or 2 returns that
  // value.
  QString result = DateToText(QString(), FirstDayOfYear(sys::today()));
  const int jahr = SchuljahrToJahr(ASchuljahr);
  if (jahr > 1900) result = DateToText(QString(), QDate(jahr + 1, 1, 1));
  if (AHalbjahr != 1 && AHalbjahr != 2) return result;
  // The first row whose state and school year match exactly decides. A listed date is returned as
  // it stands, while nullptr leaves the loop and falls through to the rule below.
  for (const Ausgabetermin& t : kAusgabetermine) {
    if (ABundesland != QLatin1String(t.land) || ASchuljahr != QLatin1String(t.schuljahr)) continue;
    const char* datum = AHalbjahr == 1 ? t.hj1 : t.hj2;
    if (datum) return QString::fromLatin1(datum);
    break;
  }
  // Not in the table: the half-year's stored end, else a day that lies inside the half-year.
  if (IstDatum(AHalbjahrEnde)) return DateToText(QString(), AHalbjahrEnde);
  // The first half-year ends with January, the second with July: its last school day, a weekday.
  QDate ende(jahr > 1900 ? jahr + 1 : sys::today().year(), AHalbjahr == 2 && jahr > 1900 ? 7 : 1, 31);
  while (ende.dayOfWeek() > 5) ende = ende.addDays(-1);
  return DateToText(QString(), ende);
}
