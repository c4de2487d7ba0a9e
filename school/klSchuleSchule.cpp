/*
 * Holds the school's master data and term dates and turns them into merge-field text. The
 * constructor takes the current school year and half-year from today and the data file from
 * klProg. LoadData calls Clear and then fills the fields from the SCHULE, TERMINE_SJ…, TERMINE,
 * SLE and Zeugnis sections of that INI file, so it must run before the fields are read.
 * GetFieldText then scans an ordered name table case-insensitively. The free functions list the
 * school-form codes and map the first form of a list to its range of grade levels.
 */
#include "school/klSchuleSchule.h"

#include "school/KLSchulformen.h"

#include <QList>
#include <initializer_list>

#include "core/KLProg.h"
#include "core/KLSystem.h"
#include "core/Kldate.h"
#include "platform/sys/Clock.h"
#include "platform/sys/IniFile.h"
#include "school/klSchuleZeugnis.h"

// Stays null until other code assigns it. schulbesuchsjahr in the pupil code checks it before use.
TKLSchule* klSchule = nullptr;

// The school year text is built with "/" as separator and, like the half-year, comes from today's
// date.
TKLSchule::TKLSchule()
    : Schuljahr(SchuljahrText(QStringLiteral("/"), sys::today())),
      Halbjahr(HalbjahrOfDate(sys::today())) {
  // Without klProg, datafile keeps its default value, and LoadData then reads that path.
  if (klProg) datafile = klProg->ProgIniFile();
}

// Resets the strings and term dates and restores today's school year and half-year. StufeVon,
// StufeBis, Gruppenbezeichnung, the letterhead and letter fields, KontoIBAN, KontoBIC and the
// current-half dates are not touched here. LoadData assigns each of them after calling Clear.
void TKLSchule::Clear() {
  for (QString* s : {&schulname1, &schulname2, &schulname3, &strasse, &plz, &ort, &ortsteil, &Telefon, &fax, &email,
                     &internet, &schultraeger, &Landkreis, &bezirksregierung, &bundesland, &schulformen, &schulnummer,
                     &Unfallverband, &UnfallverbandMitgliedsNr, &LeitungName, &LeitungUnterschrift, &KontoInhaber,
                     &KontoNr, &KontoBLZ, &KontoBank, &SLESchuleHS, &SLESchuleRS, &SLESchuleGY, &SLESchuleGE,
                     &SLEDatumHJAusgabe, &SLEDatumHJRueckgabe, &SLEDatumEMKonferenz, &SLEDatumEMAusgabe,
                     &SLEDatumASAusgabe, &SLEDatumASAnmeldung, &SLEDatumASRueckgabe})
    s->clear();
  for (QDate* d : {&DatErsterSchultagHJ1, &DatLetzterSchultagHJ1, &DatErsterSchultagHJ2, &DatLetzterSchultagHJ2,
                   &DatEinschulung, &DatZeugniskonferenzHJ1, &DatZeugnisAusgabeHJ1, &DatZeugniskonferenzHJ2,
                   &DatZeugnisAusgabeHJ2, &DatZeugnisausgabeAbgaenger, &DatSLEKonferenz, &DatSLEAusgabe})
    *d = QDate();
  Schuljahr = SchuljahrText(QStringLiteral("/"), sys::today());
  Halbjahr = HalbjahrOfDate(sys::today());
}

void TKLSchule::LoadData(const QString& ASchuljahr, bool AMusterwerte) {
  // Clearing first means that a key missing from the file can never keep a value from an earlier
  // load.
  Clear();
  sys::IniFile ini;
  ini.load(datafile);  // a missing file reads as an empty one: every value takes its default

  const QString s = QStringLiteral("SCHULE");
  // Reads one key of section SCHULE, with an optional default.
  const auto str = [&](const char* key, const char* def = "") {
    return ini.readString(s, QLatin1String(key), QString::fromUtf8(def));
  };
  // Sample values are used as defaults only when AMusterwerte is set; otherwise the default is
  // empty. Bundesland "NI", Schulformen "GS" and Gruppenbezeichnung "Klasse" are defaults in both
  // cases.
  const auto muster = [AMusterwerte](const char* def) { return AMusterwerte ? def : ""; };
  schulname1 = str("Schulname1", muster("Schulzentrum Musterhausen"));
  schulname2 = str("Schulname2", muster("Grundschule"));
  schulname3 = str("Schulname3");
  strasse = str("Strasse");
  plz = str("PLZ", muster("0000"));
  ort = str("Ort", muster("Musterhausen"));
  ortsteil = str("Ortsteil");
  Telefon = str("Telefon");
  fax = str("Fax");
  email = str("eMail");
  internet = str("Internet");
  schultraeger = str("Schultraeger");
  Landkreis = str("Landkreis");
  bezirksregierung = str("Bezirksregierung");
  bundesland = str("Bundesland", "NI");
  Unfallverband = str("Unfallverband");
  UnfallverbandMitgliedsNr = str("UnfallverbandMitgliedsNr");
  schulformen = str("Schulformen", "GS");
  schulnummer = str("Schulnummer");
  StufeVon = ini.readInteger(s, QStringLiteral("StufeVon"), 1);
  StufeBis = ini.readInteger(s, QStringLiteral("StufeBis"), 13);
  Gruppenbezeichnung = str("Gruppenbezeichnung", "Klasse");
  LeitungName = str("LeitungName");
  LeitungUnterschrift = str("LeitungUnterschrift");
  BriefkopfZ1 = str("BriefkopfZ1");
  BriefkopfZ2 = str("BriefkopfZ2");
  BriefkopfZ3 = str("BriefkopfZ3");
  BriefkopfArt = static_cast<qint8>(ini.readInteger(s, QStringLiteral("BriefkopfArt"), 0));
  BriefAdresszeile = str("BriefAdresszeile");
  BriefUnterschrift = str("BriefUnterschrift");
  BriefBearbeitet = str("BriefBearbeitet");
  // Inside the INI value '#' stands for a line break, and each '#' becomes CR LF. This does not
  // depend on the ACR separator that GetFieldText later receives.
  BriefPostanschrift = str("BriefPostanschrift").replace(QLatin1Char('#'), QLatin1String("\r\n"));
  KontoInhaber = str("KontoInhaber");
  KontoNr = str("KontoNr");
  KontoBLZ = str("KontoBLZ");
  KontoBank = str("KontoBank");
  KontoIBAN = str("KontoIBAN");
  KontoBIC = str("KontoBIC");
  // The defaults are the values that Clear just derived from today, so a file without these keys
  // keeps today's year and half-year.
  Schuljahr = ini.readString(s, QStringLiteral("Schuljahr"), Schuljahr);
  Halbjahr = ini.readInteger(s, QStringLiteral("Halbjahr"), Halbjahr);

  // A school year passed by the caller overrides the file. Halbjahr stays as read.
  if (!ASchuljahr.isEmpty()) Schuljahr = ASchuljahr;

  // The section is named after the first four characters of Schuljahr. A Schuljahr of the form
  // "yyyy/yy" therefore reads section "TERMINE_SJyyyy".
  const QString sj = QStringLiteral("TERMINE_SJ") + Schuljahr.left(4);
  const auto date = [&](const QString& section, const char* key, const QDate& def = {}) {
    return ini.readDate(section, QLatin1String(key), def);
  };
  DatErsterSchultagHJ1 = date(sj, "ErsterSchultagHJ1");
  DatLetzterSchultagHJ1 = date(sj, "LetzterSchultagHJ1");
  DatErsterSchultagHJ2 = date(sj, "ErsterSchultagHJ2");
  DatLetzterSchultagHJ2 = date(sj, "LetzterSchultagHJ2");
  DatZeugniskonferenzHJ1 = date(sj, "ZeugniskonferenzHJ1");
  DatZeugniskonferenzHJ2 = date(sj, "ZeugniskonferenzHJ2");
  DatZeugnisAusgabeHJ1 = date(sj, "ZeugnisausgabeHJ1");
  DatZeugnisAusgabeHJ2 = date(sj, "ZeugnisausgabeHJ2");
  DatEinschulung = date(sj, "Einschulung");
  DatSLEKonferenz = date(sj, "SLEKonferenz");
  DatSLEAusgabe = date(sj, "SLEAusgabe");
  DatZeugnisausgabeAbgaenger = date(sj, "ZeugnisausgabeAbgaenger");
  Elternsprechtag = ini.readString(sj, QStringLiteral("Elternsprechtag"));
  Unterrichtsbeginn = ini.readString(sj, QStringLiteral("Unterrichtsbeginn"));

  const QString t = QStringLiteral("TERMINE");
  // Only Halbjahr 1 selects the HJ1 dates; every other value, 3 included, selects the HJ2 dates.
  const bool hj1 = Halbjahr == 1;
  // An entry in section TERMINE overrides the date of the selected half. These lines must follow
  // the reads above, because those reads supply the defaults.
  DatErsterSchultagHJ = date(t, "DatErsterSchultagHJ", hj1 ? DatErsterSchultagHJ1 : DatErsterSchultagHJ2);
  DatLetzterSchultagHJ = date(t, "DatLetzterSchultagHJ", hj1 ? DatLetzterSchultagHJ1 : DatLetzterSchultagHJ2);
  DatZeugniskonferenz = date(t, "DatZeugniskonferenz", hj1 ? DatZeugniskonferenzHJ1 : DatZeugniskonferenzHJ2);
  DatZeugnisausgabe = date(t, "DatZeugnisausgabe", hj1 ? DatZeugnisAusgabeHJ1 : DatZeugnisAusgabeHJ2);

  // Each entry of SLETexte pairs a key of section SLE with a member pointer, and the value read is
  // stored through that pointer.
  for (const TSchulText& t : SLETexte) this->*(t.field) = ini.readString(QStringLiteral("SLE"), QLatin1String(t.name));

  // The grade settings are written only when the grade object exists. The defaults are format 1
  // and calculation method 0.
  if (klZeugnisnoten) {
    klZeugnisnoten->DNotenFormat = ini.readInteger(QStringLiteral("Zeugnis"), QStringLiteral("DNotenFormat"), 1);
    klZeugnisnoten->DNotenBerechnungsmethode =
        ini.readInteger(QStringLiteral("Zeugnis"), QStringLiteral("DNotenBerechnungsmethode"), 0);
  }
}

namespace {

using SchulFeld = QString (*)(const TKLSchule&, const QString& aCR);

struct SchulFeldEintrag {
  QStringList names;
  SchulFeld text;
};

QString datum(const QDate& d) { return DateToText(QString(), d); }

// The school merge fields in the order they are tried.
const QList<SchulFeldEintrag>& schulFelder() {
  // A list, not a hash, because entries are tried in order and compared case-insensitively. The
  // first entry with a matching name wins.
  static const QList<SchulFeldEintrag> felder = [] {
    QList<SchulFeldEintrag> f;
    // Gathers the alias names of one entry, all of which share the same text function.
    const auto add = [&f](std::initializer_list<const char*> names, SchulFeld text) {
      QStringList n;
      for (const char* name : names) n << QString::fromUtf8(name);
      f.append({n, text});
    };
    using S = const TKLSchule&;
    using CR = const QString&;
    add({"Schulname", "Schulname1"}, [](S s, CR) { return s.schulname1; });
    add({"Schulname2"}, [](S s, CR) { return s.schulname2; });
    add({"Schulname3"}, [](S s, CR) { return s.schulname3; });
    add({"Straße", "Strasse"}, [](S s, CR) { return s.strasse; });
    add({"PLZOrt"}, [](S s, CR) { return s.plz + QLatin1Char(' ') + s.ort; });
    add({"PLZ"}, [](S s, CR) { return s.plz; });
    add({"Ort"}, [](S s, CR) { return s.ort; });
    add({"Ortsteil"}, [](S s, CR) { return s.ortsteil; });
    add({"Telefon"}, [](S s, CR) { return s.Telefon; });
    add({"Fax"}, [](S s, CR) { return s.fax; });
    add({"EMail", "E-Mail"}, [](S s, CR) { return s.email; });
    add({"Internet"}, [](S s, CR) { return s.internet; });
    add({"Schulnummer"}, [](S s, CR) { return s.schulnummer; });
    add({"Schulträger"}, [](S s, CR) { return s.schultraeger; });
    add({"Landkreis"}, [](S s, CR) { return s.Landkreis; });
    add({"Bezirksregierung", "Schulbehoerde"}, [](S s, CR) { return s.bezirksregierung; });
    add({"Bundesland"}, [](S s, CR) { return s.bundesland; });
    add({"Schulform", "Schulformen"}, [](S s, CR) { return s.schulformen; });
    // The first comma-separated form of the Schulformen list.
    add({"Schulform1"}, [](S s, CR) { return GetToken(s.schulformen, QLatin1Char(','), 1); });
    add({"Gruppenbezeichnung"}, [](S s, CR) { return s.Gruppenbezeichnung; });
    add({"StufeVon"}, [](S s, CR) { return QString::number(s.StufeVon); });
    add({"StufeBis"}, [](S s, CR) { return QString::number(s.StufeBis); });
    add({"Unfallverband"}, [](S s, CR) { return s.Unfallverband; });
    add({"UnfallverbandMitgliedsNr"}, [](S s, CR) { return s.UnfallverbandMitgliedsNr; });
    add({"LeitungName"}, [](S s, CR) { return s.LeitungName; });
    add({"LeiterUnterschrift", "UnterschriftSL"}, [](S s, CR) { return s.LeitungUnterschrift; });
    add({"Schuljahr"}, [](S s, CR) { return s.Schuljahr; });
    add({"Halbjahr"}, [](S s, CR) {
      // Halbjahr 3 prints "1. und 2."; any other value prints its number with a dot, for example
      // "2.".
      return s.Halbjahr == 3 ? QStringLiteral("1. und 2.") : QString::number(s.Halbjahr) + QLatin1Char('.');
    });
    add({"StrasseOrt"}, [](S s, CR) { return s.strasse + QLatin1String(", ") + s.plz + QLatin1Char(' ') + s.ort; });
    add({"OrtDatum"}, [](S s, CR) {
      // Today's date follows the place name after ", den ".
      return AddStrSep(s.ort, DateToText(QStringLiteral("d.m.yyyy"), sys::today()), QStringLiteral(", den "));
    });
    add({"KontoInhaber"}, [](S s, CR) { return s.KontoInhaber; });
    add({"KontoNummer"}, [](S s, CR) { return s.KontoNr; });
    add({"KontoBLZ"}, [](S s, CR) { return s.KontoBLZ; });
    add({"KontoBank"}, [](S s, CR) { return s.KontoBank; });
    add({"KontoIBAN"}, [](S s, CR) { return s.KontoIBAN; });
    add({"KontoBIC"}, [](S s, CR) { return s.KontoBIC; });
    add({"DatZeugnisausgabe"}, [](S s, CR) { return datum(s.DatZeugnisausgabe); });
    add({"DatZeugniskonferenz"}, [](S s, CR) { return datum(s.DatZeugniskonferenz); });
    add({"DatErsterSchultagHJ1"}, [](S s, CR) { return datum(s.DatErsterSchultagHJ1); });
    add({"DatErsterSchultagHJ2"}, [](S s, CR) { return datum(s.DatErsterSchultagHJ2); });
    add({"DatLetzterSchultagHJ1"}, [](S s, CR) { return datum(s.DatLetzterSchultagHJ1); });
    add({"DatLetzterSchultagHJ2"}, [](S s, CR) { return datum(s.DatLetzterSchultagHJ2); });
    add({"DatZeugnisausgabeHJ1"}, [](S s, CR) { return datum(s.DatZeugnisAusgabeHJ1); });
    add({"DatZeugnisausgabeHJ2"}, [](S s, CR) { return datum(s.DatZeugnisAusgabeHJ2); });
    add({"DatZeugnisausgabeAbgaenger"}, [](S s, CR) { return datum(s.DatZeugnisausgabeAbgaenger); });
    add({"DatEinschulung"}, [](S s, CR) { return datum(s.DatEinschulung); });
    add({"DatSLEKonferenz"}, [](S s, CR) { return datum(s.DatSLEKonferenz); });
    add({"DatSLEAusgabe"}, [](S s, CR) { return datum(s.DatSLEAusgabe); });
    add({"EM_KDatum", "SLEDatumEMKonferenz"}, [](S s, CR) { return s.SLEDatumEMKonferenz; });
    add({"EM_ADatum", "SLEDatumEMAusgabe"}, [](S s, CR) { return s.SLEDatumEMAusgabe; });
    add({"SLESchuleHS"}, [](S s, CR) { return s.SLESchuleHS; });
    add({"SLESchuleRS"}, [](S s, CR) { return s.SLESchuleRS; });
    add({"SLESchuleGY"}, [](S s, CR) { return s.SLESchuleGY; });
    add({"SLESchuleGE"}, [](S s, CR) { return s.SLESchuleGE; });
    add({"Elternsprechtag"}, [](S s, CR) { return s.Elternsprechtag; });
    add({"Unterrichtsbeginn"}, [](S s, CR) { return s.Unterrichtsbeginn; });
    add({"BriefkopfZ1"}, [](S s, CR) { return s.BriefkopfZ1; });
    add({"BriefkopfZ2"}, [](S s, CR) { return s.BriefkopfZ2; });
    add({"BriefkopfZ3"}, [](S s, CR) { return s.BriefkopfZ3; });
    add({"BriefUnterschrift"}, [](S s, CR) { return s.BriefUnterschrift; });
    add({"BriefBearbeitet"}, [](S s, CR) { return s.BriefBearbeitet; });
    add({"BriefAdresszeile"}, [](S s, CR) {
      // An explicit address line from the file wins. Otherwise it is built from the first school
      // name, PLZ and Ort.
      if (!s.BriefAdresszeile.isEmpty()) return s.BriefAdresszeile;
      return s.schulname1 + QLatin1Char(' ') + s.plz + QLatin1Char(' ') + s.ort;
    });
    add({"BriefPostanschrift", "Postanschrift"}, [](S s, CR cr) {
      // An explicit BriefPostanschrift wins, and its '#' marks were already turned into CR LF by
      // LoadData. Otherwise the address is built from the three school-name lines, the street and
      // "PLZ Ort", separated by ACR.
      if (!s.BriefPostanschrift.isEmpty()) return s.BriefPostanschrift;
      QString r;
      for (const QString* part : {&s.schulname1, &s.schulname2, &s.schulname3, &s.strasse}) r = AddStrSep(r, *part, cr);
      return AddStrSep(r, AddStrSep(s.plz, s.ort, QStringLiteral(" ")), cr);
    });
    // One-line contact parts of a letterhead: an empty value leaves out its label and separator.
    add({"StrassePLZOrt"}, [](S s, CR) {
      return AddStrSep(s.strasse, AddStrSep(s.plz, s.ort, QStringLiteral(" ")), QStringLiteral(" · "));
    });
    add({"TelefonEMail"}, [](S s, CR) {
      const QString punkt = QStringLiteral(" · ");
      return AddStrSep(AddStrSep(QString(), s.Telefon, punkt, QStringLiteral("Telefon ")), s.email, punkt,
                       QStringLiteral("E-Mail "));
    });
    add({"BriefTelFaxMail", "Brief_TelFaxMail"}, [](S s, CR cr) {
      // Telephone, fax and e-mail each go on their own line, each with its own label in front.
      QString r = AddStrSep(QString(), s.Telefon, cr, QStringLiteral("Tel. "));
      r = AddStrSep(r, s.fax, cr, QStringLiteral("Fax "));
      return AddStrSep(r, s.email, cr, QStringLiteral("E-Mail "));
    });
    return f;
  }();
  return felder;
}

}  // namespace

QString TKLSchule::GetFieldText(const QString& AFieldName, const QString& AOldText, const QString& ACR) const {
  // A linear scan over every name of every entry, ignoring case, unlike the exact lookup of the
  // pupil fields. An unknown name returns AOldText.
  for (const SchulFeldEintrag& e : schulFelder())
    for (const QString& name : e.names)
      if (name.compare(AFieldName, Qt::CaseInsensitive) == 0) return e.text(*this, ACR);
  return AOldText;
}

namespace {

struct SchulformStufe {
  const char* schulform;
  int von, bis;
};
// The grade range of each school-form code. The order of the rows is also the order that
// SchulformCodes returns.
const SchulformStufe kStufen[] = {
    {"GS", 1, 4},           {"HS", 5, 10},          {"RS", 5, 10},          {"GY", 5, 13},
    {"GYM SEK I", 5, 10},   {"GYM SEK II", 11, 13}, {"OS", 5, 6},           {"OBS", 5, 10},
    {"RGS", 5, 10},         {"SEK", 5, 10},         {"GE", 5, 13},          {"IGS SEK I", 5, 10},
    {"IGS SEK II", 11, 13}, {"KGS HS", 5, 10},      {"KGS RS", 5, 10},      {"KGS GYM SEK I", 5, 10},
    {"KGS GYM SEK II", 11, 13}};

}  // namespace

QStringList SchulformCodes() {
  QStringList codes;
  for (const SchulformStufe& s : kStufen) codes << QString::fromUtf8(s.schulform);
  // "FÖS" has no row in the table; SchulformStufen handles it separately.
  codes << QStringLiteral("FÖS");
  return codes;
}

bool SchulformStufen(const QString& ASchulformen, const QString& ABundesland, int& AVon, int& ABis) {
  // Only the first comma-separated form counts, trimmed: "GS,HS" is treated as "GS".
  const QString schulform = ASchulformen.section(QLatin1Char(','), 0, 0).trimmed();
  // Primary schools in BE or BB run to grade 6 instead of the table's 4. The state codes are
  // compared exactly, including case.
  if (schulform == QLatin1String("GS") && (ABundesland == QLatin1String("BE") || ABundesland == QLatin1String("BB"))) {
    AVon = 1;
    ABis = 6;
    return true;
  }
  // The special schools of every kind.
  if (schulform.startsWith(QStringLiteral("FÖS"))) {
    AVon = 1;
    ABis = 10;
    return true;
  }
  for (const SchulformStufe& s : kStufen)
    if (schulform == QLatin1String(s.schulform)) {
      AVon = s.von;
      ABis = s.bis;
      return true;
    }
  // For an unknown form AVon and ABis are left unchanged.
  return false;
}

int TKLSchule::StufenToSrings(QStringList& AStrings) const {
  AStrings.clear();
  // Inclusive on both ends: the defaults 1 and 13 give 13 entries. If StufeVon is greater than
  // StufeBis the list stays empty and 0 is returned.
  for (int i = StufeVon; i <= StufeBis; ++i) AStrings << QString::number(i);
  return int(AStrings.size());
}
