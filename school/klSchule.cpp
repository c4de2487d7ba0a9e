/*
 * Implements the school-year helpers, display words and import mappings declared in klSchule.h.
 * Most mappings go through lookup for exact keys or lookupContains for substrings. Both walk a
 * literal table in the listed order, so the first match wins. Selection lists of the open data
 * file (KONFESSION, STAAT, ABSCHLUSS) are read through klOptions only while klProg reports an open
 * database. TKLStaaten reads its list once when built and answers KZ from a hash.
 */
#include "school/klSchule.h"

#include <initializer_list>

#include <QFile>

#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "core/KLSystem.h"
#include "core/Kldate.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Resources.h"

namespace {

// Key and value are UTF-8 literals, decoded with fromUtf8, so keys and texts such as "FÖS" or
// "Thüringen" compare and display correctly.
struct Pair {
  const char* from;
  const char* to;
};

// The text of the first pair whose key equals AKey; AFound tells whether there was one.
QString lookup(std::initializer_list<Pair> ATable, const QString& AKey, bool* AFound = nullptr) {
  // Linear scan that converts each key anew; with no match, or an empty table, the result is an
  // empty string.
  for (const Pair& p : ATable) {
    if (AKey == QString::fromUtf8(p.from)) {
      if (AFound) *AFound = true;
      return QString::fromUtf8(p.to);
    }
  }
  if (AFound) *AFound = false;
  return {};
}

// The first pair whose key the text contains.
QString lookupContains(std::initializer_list<Pair> ATable, const QString& AText, bool* AFound) {
  // Unlike lookup, AFound must be given; with overlapping keys the listed order decides, so in
  // ReligionToKZ a text holding both "evang" and "kath" gives "EV".
  for (const Pair& p : ATable) {
    if (AText.contains(QString::fromUtf8(p.from))) {
      *AFound = true;
      return QString::fromUtf8(p.to);
    }
  }
  *AFound = false;
  return {};
}

// A whole decimal number, or 0.
int wholeNumber(const QString& AText) {
  bool ok = false;
  // Base 10 only: "2020" gives 2020, while "20a" or an empty text fails and gives 0.
  const int n = AText.toInt(&ok, 10);
  return ok ? n : 0;
}

}  // namespace

// ---- School years

int SchuljahrToJahr(const QString& ASchuljahr) { return wholeNumber(ASchuljahr.left(4)); }

// No padding: 2020 gives "2020/2021", 999 gives "999/1000".
QString JahrToSchuljahr(int AJahr) { return QString::number(AJahr) + QLatin1Char('/') + QString::number(AJahr + 1); }

// The half-year before half-year 2 is half-year 1 of the same school year; before half-year 1 lies
// half-year 2 of the previous one, so (2020, 1) gives 2019.
int GetVorherigesHJJahr(int AJahr, int AHalbjahr) { return AHalbjahr >= 2 ? AJahr : AJahr - 1; }

// Every value other than 2, including 0 or 3, gives 2.
int GetVorherigesHJ(int AHalbjahr) { return AHalbjahr == 2 ? 1 : 2; }

int SchulbesuchsjahrVonDatum(int AJahr, const QDate& ADatum) {
  // Only the calendar year of the date counts: AJahr 2020 with a date in 2014 gives 7, whatever
  // the month.
  return ADatum.isValid() ? AJahr - ADatum.year() + 1 : 0;
}

int SchulbesuchsjahrVonJahr(int AJahr, int AEinschuljahr) { return AJahr - AEinschuljahr + 1; }

void SchuljahreToStrings(QStringList& AStrings, int AVon, int ABis, bool AAktuell) {
  AStrings.clear();
  // With AVon greater than ABis no years are added; the current school year is appended at the
  // end, not sorted in.
  for (int y = AVon; y <= ABis; ++y) AStrings << JahrToSchuljahr(y);
  if (AAktuell) {
    // Uses today's calendar year, so in January 2021 the added entry is "2021/2022".
    const QString current = JahrToSchuljahr(sys::today().year());
    if (!AStrings.contains(current)) AStrings << current;
  }
}

QDate JahrToSchuljahrBeginn(const QString& AJahr) {
  bool ok = false;
  // A school-year text such as "2020/2021" fails toInt as a whole and yields an invalid date, as
  // do empty texts and years outside 1 to 9999.
  const int year = AJahr.toInt(&ok, 10);
  if (!ok || year < 1 || year > 9999) return {};
  return QDate(year, 8, 1);
}


// ---- Display words

QString GeschlechtTextMW(const QString& AText, const QString& AGeschlecht) {
  // "Er/Sie" with a male form gives "Er", with a female form "Sie"; Beide falls through to the
  // whole text.
  switch (GeschlechtsForm(AGeschlecht)) {
    case TGeschlechtsform::Maennlich: return GetToken(AText, QLatin1Char('/'), 1);
    case TGeschlechtsform::Weiblich: return GetToken(AText, QLatin1Char('/'), 2);
    case TGeschlechtsform::Beide: break;
  }
  return AText;
}

QString AbschlussBezeichnung(const QString& AAbschluss) {
  // Without an open file AuswahlText returns the code, so the code itself is shown.
  const QString text = AuswahlText(QStringLiteral("ABSCHLUSS"), AAbschluss);
  return text.isEmpty() ? AAbschluss : text;
}

QString SchulformToSchulzweig(const QString& ASchulform) {
  // Exact case; an unknown form gives an empty string.
  return lookup({{"GS", "Grundschulzweig"},
                 {"HS", "Hauptschulzweig"},
                 {"RS", "Realschulzweig"},
                 {"OBS", "Gymnasialzweig"},
                 {"FÖS", "Förderschulzweig"}},
                ASchulform);
}

QString BundeslandName(const QString& ABundesland) {
  return lookup({{"NI", "Niedersachsen"},
                 {"BE", "Berlin"},
                 {"HE", "Hessen"},
                 {"TH", "Thüringen"},
                 {"NW", "Nordrhein Westfalen"},
                 {"RP", "Rheinland-Pfalz"},
                 {"MV", "Mecklenburg-Vorpommern"},
                 {"SH", "Schleswig-Holstein"},
                 {"HH", "Hamburg"},
                 {"SN", "Sachsen"},
                 {"ST", "Sachsen-Anhalt"},
                 {"BY", "Bayern"},
                 {"BB", "Brandenburg"},
                 {"HB", "Bremen"},
                 {"BW", "Baden-Württemberg"},
                 {"SL", "Saarland"},
                 {"A", "Österreich"},
                 {"CH", "Schweiz"},
                 {"--", "Sonstiges"}},
                ABundesland);
}

QString EBKategorieText(const QString& AKategorie) {
  // Upper-cased and trimmed first, so " gv " gives "Großvater"; any other non-empty code gives
  // "Sonstige".
  const QString code = AKategorie.toUpper().trimmed();
  if (code.isEmpty()) return {};
  bool found = false;
  const QString word = lookup({{"V", "Vater"},
                               {"M", "Mutter"},
                               {"GV", "Großvater"},
                               {"GM", "Großmutter"},
                               {"BR", "Bruder"},
                               {"SW", "Schwester"},
                               {"ON", "Onkel"},
                               {"TA", "Tante"},
                               {"VM", "Vormund"},
                               {"JA", "Jugendamt"}},
                              code, &found);
  return found ? word : QStringLiteral("Sonstige");
}

QString AnredeToGeehrt(const QString& AAnrede) {
  // Exact comparison, so "herr" gets the neutral form.
  if (AAnrede == QLatin1String("Herr")) return QStringLiteral("geehrter Herr");
  if (AAnrede == QLatin1String("Frau")) return QStringLiteral("geehrte Frau");
  return QStringLiteral("geehrte(r) Frau/Herr");
}

// ---- Import mappings

QStringList KonfessionCodes() {
  QStringList codes, texte;
  // Only the codes are kept: each one trimmed and empty ones removed; the texts are read and
  // dropped.
  if (klOptions && klProg && klProg->DBOpen) klOptions->AuswahldatenRead(QStringLiteral("KONFESSION"), codes, texte);
  for (QString& c : codes) c = c.trimmed();
  codes.removeAll(QString());
  return codes;
}

QString ReligionToKZ(const QString& AText, const QStringList& ACodes) {
  // A code of the file's own list stays that code: "O" (ohne Glaubensbekenntnis) is no "--".
  for (const QString& code : ACodes)
    if (code.compare(AText.trimmed(), Qt::CaseInsensitive) == 0) return code;
  // After the file's own codes come exact short keys on the lower-cased text, then substrings:
  // "Evangelisch-lutherisch" gives "EV" through "evang"; an unmatched text comes back unchanged,
  // untrimmed.
  const QString lower = AText.toLower();
  bool found = false;
  QString kz = lookup({{"ev", "EV"}, {"rk", "RK"}, {"is", "IS"}, {"so", "SO"}, {"o", "--"}}, lower, &found);
  if (found) return kz;
  kz = lookupContains({{"evang", "EV"}, {"kath", "RK"}, {"islam", "IS"}, {"sonstig", "SO"}, {"ohne", "--"}}, lower, &found);
  return found ? kz : AText;
}

QString DBFReligionToKZ(const QString& AText) {
  // The first character maps digits 1 to 3; a word match replaces that result, and with neither
  // the result is empty: "2" gives "RK".
  QString kz = lookup({{"1", "EV"}, {"2", "RK"}, {"3", "EU"}}, AText.left(1));
  bool found = false;
  const QString byWord = lookupContains(
      {{"evang", "EV"}, {"kath", "RK"}, {"islam", "IS"}, {"werte", "WN"}, {"ethik", "ET"}, {"kein", "--"}},
      AText.toLower(), &found);
  return found ? byWord : kz;
}

TKLStaaten::TKLStaaten() {
  QStringList codes, texte;
  if (klOptions && klProg && klProg->DBOpen) klOptions->AuswahldatenRead(QStringLiteral("STAAT"), codes, texte);
  if (codes.isEmpty()) {
    // Without a file (or with its list emptied) the default list stands in.
    QFile res(sys::resourcePath(QStringLiteral("DBDATA"), QStringLiteral("TXT_VorgabeSTAAT")));
    if (!res.fileName().isEmpty() && res.open(QIODevice::ReadOnly))
      for (const QString& zeile : QString::fromUtf8(res.readAll()).split(QLatin1Char('\n'))) {
        codes << GetToken(zeile.trimmed(), QLatin1Char(';'), 1);
        texte << GetToken(zeile.trimmed(), QLatin1Char(';'), 2);
      }
  }
  // Codes win over names; the first of a code or name that occurs twice counts, as list lookups do.
  for (int i = 0; i < codes.size(); ++i)
    if (!codes[i].trimmed().isEmpty()) FKZ.insert(codes[i].trimmed().toUpper(), codes[i].trimmed());
  // Names are paired with codes by index up to the shorter list, and are added only where no code
  // already uses the same key.
  for (int i = 0; i < codes.size() && i < texte.size(); ++i) {
    const QString name = texte[i].trimmed().toUpper();
    if (!name.isEmpty() && !codes[i].trimmed().isEmpty() && !FKZ.contains(name)) FKZ.insert(name, codes[i].trimmed());
  }
}

QString TKLStaaten::KZ(const QString& AText) const {
  const QString text = AText.trimmed();
  const QString key = text.toUpper();
  // A trimmed, upper-cased key found among codes or names returns the list's code at once.
  if (const auto it = FKZ.constFind(key); it != FKZ.constEnd()) return *it;
  // Codes of older files and other programs, and adjectives that pupil files hold.
  bool found = false;
  const QString kz = lookup({{"D", "DE"},
                             {"DEU", "DE"},
                             {"DEUTSCH", "DE"},
                             {"I", "IT"},
                             {"ITA", "IT"},
                             {"ITALIENISCH", "IT"},
                             {"TUR", "TR"},
                             {"TÜRKIS", "TR"},
                             {"TÜRKISCH", "TR"}},
                            key, &found);
  // An alias result is looked up again so the list's spelling wins: "deu" gives "DE", or the
  // list's entry for "DE"; an unmatched text is returned trimmed, in its own case.
  if (found) return FKZ.value(kz, kz);
  return text;
}

// Each call builds a new table and reads the list again.
QString StaatToKZ(const QString& AText) { return TKLStaaten().KZ(AText); }

QString DBFSchulformToKZ(const QString& AText) {
  // Exact match on the trimmed text; unknown numbers give an empty string.
  return lookup({{"00", "SKG"},
                 {"01", "GS"},
                 {"03", "IGS"},
                 {"10", "OS"},
                 {"11", "HS"},
                 {"12", "RS"},
                 {"13", "GYM SEK I"},
                 {"14", "IGS"},
                 {"15", "KGS OS"},
                 {"16", "KGS HS"},
                 {"17", "KGS RS"},
                 {"18", "KGS GY"},
                 {"23", "GYM SEK II"},
                 {"40", "OBS"},
                 {"60", "FÖS-L"},
                 {"65", "FÖS-GE"},
                 {"66", "FÖS-KM"},
                 {"90", "BBS"}},
                AText.trimmed());
}

QString DBFFremdspracheToKZ(const QString& AText) {
  bool found = false;
  QString kz = lookup({{"11", "EN"}, {"12", "FR"}, {"13", "LA"}, {"14", "RS"}, {"17", "NL"}, {"18", "IT"}, {"21", "EN"}, {"25", "SN"}},
                      AText, &found);
  // A whole-value miss keeps the text itself, so the replacements below work on lists: "11,13"
  // gives "EN,LA", while "12" becomes "FR" only as a whole value.
  if (!found) kz = AText;
  // Lists of numbers: every number inside is replaced as well ("12" only as a whole value above).
  for (const Pair& p : {Pair{"11", "EN"}, Pair{"13", "LA"}, Pair{"14", "RS"}, Pair{"17", "NL"}, Pair{"18", "IT"},
                        Pair{"21", "EN"}, Pair{"22", "FR"}, Pair{"25", "SN"}})
    kz.replace(QLatin1String(p.from), QLatin1String(p.to));
  return kz;
}

QString DaNiSGeschlechtToKZ(const QString& AText) {
  // Only the exact text "gMaennlich" gives "M"; anything else, including empty, gives "W".
  return AText == QLatin1String("gMaennlich") ? QStringLiteral("M") : QStringLiteral("W");
}

QString DaNiSReligionToKZ(const QString& AText) {
  // Exact match on the lower-cased text; unknown texts give an empty string.
  return lookup({{"ev", "EV"},
                 {"evangelisch", "EV"},
                 {"katholisch", "RK"},
                 {"islam", "IS"},
                 {"werte und normen", "WN"},
                 {"ohne", "--"},
                 {"sonstig", "SO"}},
                AText.toLower());
}

QString DaNiSSchulformToKZ(int AKennzahl) {
  bool found = false;
  // The number is converted to decimal text, so -1 never matches and falls through to the school's
  // first form, or empty without school data.
  const QString kz = lookup({{"0", "SKG"},         {"1", "GS"},         {"3", "IGS SKG"},   {"11", "HS"},
                             {"12", "RS"},         {"13", "GYM SEK I"}, {"14", "IGS SEK I"}, {"16", "KGS HS"},
                             {"17", "KGS RS"},     {"18", "KGS GYM SEK I"}, {"23", "GYM SEK II"},
                             {"24", "IGS SEK II"}, {"28", "KGS GYM SEK II"}, {"30", "Abend-GYM"},
                             {"40", "OBS"},        {"60", "FÖS-L"},     {"61", "FÖS-ES"},   {"62", "FÖS-SP"},
                             {"63", "FÖS-SE"},     {"64", "FÖS-HÖ"},    {"65", "FÖS-GE"},   {"66", "FÖS-KM"},
                             {"67", "FÖS"},        {"68", "FÖS"},       {"69", "FÖS"},      {"90", "BBS"}},
                            QString::number(AKennzahl), &found);
  if (found) return kz;
  return klSchule ? GetToken(klSchule->schulformen, QLatin1Char(','), 1) : QString();
}

QString DaNiSAbschlussToKZ(const QString& AText) {
  // Exact case; any other text gives an empty string.
  return lookup({{"Hauptschulabschluss", "HS"}, {"Realschulabschluss", "RS"}}, AText);
}

QString DaNiSSchulempfehlungToKZ(const QString& AText) {
  return lookup({{"empfHauptschule", "HS"},
                 {"empfRealschule", "RS"},
                 {"empfGymnasium", "GY"},
                 {"empfGesamtschule", "GE"},
                 {"empfFörderschule", "FÖ"}},
                AText);
}

QString AuswahlText(const QString& AListe, const QString& ACode) {
  // The selection lists live in the settings store of the open data file.
  if (!klOptions || !klProg || !klProg->DBOpen) return ACode;
  // The text comes from the settings store through klOptions, looked up by list name and code.
  return klOptions->GetBezeichnungFromName(AListe, ACode);
}
