/*
 * Supplies the report-card context and the average-grade formatting. TKLZeugnis holds one report
 * card's values; GetFieldText turns a merge-field name into text in two passes. The first pass
 * looks the name up in a table of name lists and text functions that is built once. The second
 * pass checks a fixed set of names whose wording depends on the half-year, and its answer replaces
 * the first pass's. TKLZeugnisnoten formats an average grade either rounded or cut off, and spells
 * a grade text out in words.
 */
#include "school/klSchuleZeugnis.h"

#include <QList>
#include <QStringList>
#include <charconv>
#include <initializer_list>

#include "core/KLSystem.h"
#include "core/Kldate.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Locale.h"
#include "school/klSchule.h"

// These globals stay null until they are assigned; nothing in this file creates the objects.
TKLZeugnis* klZeugnis = nullptr;
TKLZeugnisnoten* klZeugnisnoten = nullptr;
std::function<QString(const QString&)> ZeugnisTextbausteinVonCode;

TKLZeugnis::TKLZeugnis()
    : Schuljahr(SchuljahrText(QStringLiteral("/"), sys::today())),
      Halbjahr(HalbjahrOfDate(sys::today())) {}

void TKLZeugnis::Clear() {
  ZID = SID = SNR = -1;
  Stufe = Einschuljahr = FTGE = FTGUE = FSTE = FSTUE = VSP = VSPUE = 0;
  for (QDate* d : {&Geburtsdatum, &Zugangdatum, &Abgangdatum, &Ausstellungsdatum, &Konferenzdatum}) *d = QDate();
  for (QString* s : {&Schulname1, &Schulname2, &Schulname3, &Schulform, &Klasse, &Name, &Vorname, &Geburtsort,
                     &VersetzungsvermerkKZ, &Schulartempfehlung, &Abschluss, &Ausstellungsort, &Unterrichtsbeginn,
                     &Elternsprechtag, &UnterschriftKL, &UnterschriftSL})
    s->clear();
  // Clear resets these two the same way the constructor sets them, so a cleared record matches a
  // new one.
  Schuljahr = SchuljahrText(QStringLiteral("/"), sys::today());
  Halbjahr = HalbjahrOfDate(sys::today());
}

namespace {

using ZeugnisFeld = QString (*)(const TKLZeugnis&, const QString& AOldText);

// One table row: every name in names maps to the same text function. The function gets the record
// and the caller's old text.
struct ZeugnisFeldEintrag {
  QStringList names;
  bool exact;  // the name must match in case too
  ZeugnisFeld text;
};

QString datum(const QDate& d) { return DateToText(QString(), d); }
// The count as text; empty below 1.
QString anzahl(int n) { return n < 1 ? QString() : QString::number(n); }
// 3 stands for both halves, so it prints "1. und 2.". Any other value prints with a point, for
// example 2 gives "2.".
QString halbjahrText(int hj) { return hj == 3 ? QStringLiteral("1. und 2.") : QString::number(hj) + QLatin1Char('.'); }

// The static local is built by the lambda on the first call only. Later calls return the same
// list, and the search keeps its order.
const QList<ZeugnisFeldEintrag>& ersterDurchgang() {
  static const QList<ZeugnisFeldEintrag> felder = [] {
    QList<ZeugnisFeldEintrag> f;
    // Without exact, a name matches in any case. The rows that pass true need the case of the
    // field name to match as well.
    const auto add = [&f](std::initializer_list<const char*> names, ZeugnisFeld text, bool exact = false) {
      QStringList n;
      for (const char* name : names) n << QString::fromUtf8(name);
      f.append({n, exact, text});
    };
    using Z = const TKLZeugnis&;
    using O = const QString&;
    add({"Schulname1"}, [](Z z, O) { return z.Schulname1; });
    add({"Schulname2"}, [](Z z, O) { return z.Schulname2; });
    add({"Schulname3"}, [](Z z, O) { return z.Schulname3; });
    add({"Schulform"}, [](Z z, O) { return z.Schulform; });
    add({"Schulform_BZ", "SchulformB"}, [](Z z, O) { return AuswahlText(QStringLiteral("SCHULFORM"), z.Schulform); });
    add({"Schulzweig"}, [](Z z, O) { return SchulformToSchulzweig(z.Schulform); });
    add({"Jahr"}, [](Z z, O) { return DateToText(QStringLiteral("yyyy"), z.Ausstellungsdatum); });
    add({"Monat"}, [](Z z, O) { return DateToText(QStringLiteral("mm"), z.Ausstellungsdatum); });
    add({"Schuljahr"}, [](Z z, O) { return z.Schuljahr; });
    add({"Halbjahr"}, [](Z z, O) { return halbjahrText(z.Halbjahr); });
    add({"Stufe", "Jahrgangsstufe"}, [](Z z, O) { return QString::number(z.Stufe); });
    add({"Klasse"}, [](Z z, O) { return z.Klasse; });
    // In the first half-year there is no new level yet, so it prints dashes. Otherwise it prints,
    // for example, Stufe 7 as "8".
    add({"NeueStufe"}, [](Z z, O) { return z.Halbjahr == 1 ? QStringLiteral("----") : QString::number(z.Stufe + 1); });
    // With y from SchuljahrToJahr, the text is "y+1/y+2". For example, y = 2020 gives "2021/2022".
    add({"NeuesSchuljahr"}, [](Z z, O) {
      const int y = SchuljahrToJahr(z.Schuljahr);
      return QString::number(y + 1) + QLatin1Char('/') + QString::number(y + 2);
    });
    add({"ZID"}, [](Z z, O) { return QString::number(z.ZID); });
    add({"SID"}, [](Z z, O) { return QString::number(z.SID); });
    add({"SNR"}, [](Z z, O) { return QString::number(z.SNR); });
    add({"Name"}, [](Z z, O) { return z.Name; });
    add({"Vorname"}, [](Z z, O) { return z.Vorname; });
    add({"Geburtsdatum"}, [](Z z, O) { return datum(z.Geburtsdatum); });
    add({"Geburtsort"}, [](Z z, O) { return z.Geburtsort; });
    add({"Einschuljahr"}, [](Z z, O) { return QString::number(z.Einschuljahr); }, true);
    add({"Zugangdatum"}, [](Z z, O) { return datum(z.Zugangdatum); }, true);
    add({"Abgangdatum"}, [](Z z, O) { return datum(z.Abgangdatum); }, true);
    // Reads the pupil in klSchueler, not this record. With no pupil or no valid leaving date, the
    // field keeps its old text.
    add({"Text_Abgangsdatum"}, [](Z, O old) {
      return klSchueler && klSchueler->Abgangdatum.isValid() ? datum(klSchueler->Abgangdatum) : old;
    }, true);
    add({"VersetzungsvermerkKZ"}, [](Z z, O) { return z.VersetzungsvermerkKZ; });
    add({"Versetzungsvermerk"}, [](Z z, O) {
      return ZeugnisTextbausteinVonCode ? ZeugnisTextbausteinVonCode(z.VersetzungsvermerkKZ) : QString();
    });
    add({"Abschluss"}, [](Z z, O) { return z.Abschluss; });
    // The sum of both kinds of absent days, empty below 1. For example, FTGE 2 and FTGUE 0 gives
    // "2" here, while FTGUE alone prints empty.
    add({"FTG"}, [](Z z, O) { return anzahl(z.FTGE + z.FTGUE); });
    add({"FTGE"}, [](Z z, O) { return anzahl(z.FTGE); });
    add({"FTGUE"}, [](Z z, O) { return anzahl(z.FTGUE); });
    add({"FST"}, [](Z z, O) { return anzahl(z.FSTE + z.FSTUE); });
    add({"FSTE"}, [](Z z, O) { return anzahl(z.FSTE); });
    add({"FSTUE"}, [](Z z, O) { return anzahl(z.FSTUE); });
    // Unlike anzahl, only 0 prints empty here.
    add({"VSP"}, [](Z z, O) { return z.VSP == 0 ? QString() : QString::number(z.VSP); });
    add({"VSPUE"}, [](Z z, O) { return z.VSPUE == 0 ? QString() : QString::number(z.VSPUE); });
    add({"Ausstellungsdatum"}, [](Z z, O) { return datum(z.Ausstellungsdatum); });
    add({"Ausstellungsort"}, [](Z z, O) { return z.Ausstellungsort; });
    // The comma and "den" join a place: without one, only the date.
    add({"AusstellungsOrtDatum"}, [](Z z, O) { return AddStrSep(z.Ausstellungsort, datum(z.Ausstellungsdatum), QStringLiteral(", den ")); });
    add({"Konferenzdatum"}, [](Z z, O) { return datum(z.Konferenzdatum); });
    add({"Unterrichtsbeginn", "WiederbeginnUnterricht"}, [](Z z, O) { return z.Unterrichtsbeginn; });
    add({"Elternsprechtag"}, [](Z z, O) { return z.Elternsprechtag; });
    // An empty caption keeps the template's old text instead of blanking it.
    add({"UnterschriftSL"}, [](Z z, O old) { return z.UnterschriftSL.isEmpty() ? old : z.UnterschriftSL; });
    add({"UnterschriftKL"}, [](Z z, O old) { return z.UnterschriftKL.isEmpty() ? old : z.UnterschriftKL; });
    return f;
  }();
  return felder;
}

bool gleich(const QString& AName, const char* AWort) {
  return AName.compare(QLatin1String(AWort), Qt::CaseInsensitive) == 0;
}

QString pupilGender() { return klSchueler ? klSchueler->Geschlecht : QString(); }

}  // namespace

// result starts as AOldText, so a name matched by neither pass returns it unchanged. A match in
// the second pass returns at once and overrides the first pass.
QString TKLZeugnis::GetFieldText(const QString& AFieldName, const QString& AOldText, const QString&) const {
  QString result = AOldText;
  bool found = false;
  // The search stops at the first row with a matching name, so earlier rows win.
  for (const ZeugnisFeldEintrag& e : ersterDurchgang()) {
    for (const QString& name : e.names) {
      if (name.compare(AFieldName, e.exact ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0) {
        result = e.text(*this, AOldText);
        found = true;
        break;
      }
    }
    if (found) break;
  }

  // Second pass: words that depend on the half-year.
  const bool hj1 = Halbjahr == 1;
  if (gleich(AFieldName, "Halbjahr12")) return hj1 ? QStringLiteral("1.") : QStringLiteral("1. und 2.");
  if (gleich(AFieldName, "HJ1SJ")) return hj1 ? QStringLiteral("1. Halbjahr") : QStringLiteral("Schuljahr");
  if (gleich(AFieldName, "#HJ1SJ"))
    return hj1 ? QStringLiteral("{\\rtf {\\plain 1. Halbjahr/{\\strike Schuljahr} } }")
               : QStringLiteral("{\\rtf {\\plain {\\strike 1. Halbjahr}/Schuljahr } }");
  // Uses its own date format, unlike AusstellungsOrtDatum. With no place, only the date remains.
  if (gleich(AFieldName, "OrtDatum"))
    return AddStrSep(Ausstellungsort, DateToText(QStringLiteral("d. mmmm yyyy"), Ausstellungsdatum), QStringLiteral(", den "));
  // This name is compared with its case. HS, RS and GY become words, and any other code is
  // returned as stored.
  if (AFieldName == QLatin1String("Schulartempfehlung")) {
    if (Schulartempfehlung == QLatin1String("HS")) return QStringLiteral("Hauptschule");
    if (Schulartempfehlung == QLatin1String("RS")) return QStringLiteral("Realschule");
    if (Schulartempfehlung == QLatin1String("GY")) return QStringLiteral("Gymnasiums");
    return Schulartempfehlung;
  }
  if (gleich(AFieldName, "VS_BE_Z1")) {
    const QString pronoun = GeschlechtTextMW(QStringLiteral("Er/Sie"), pupilGender());
    return hj1 ? pronoun + QLatin1String(" ist im Schuljahr ") + Schuljahr : pronoun + QLatin1String(" ist im kommenden Schuljahr");
  }
  if (gleich(AFieldName, "VS_BE_Z2")) {
    const QString word = GeschlechtTextMW(QStringLiteral("Schüler/Schülerin"), pupilGender());
    return hj1 ? word + QLatin1String(" der Klasse ") + Klasse + QLatin1Char('.')
               : word + QLatin1String(" der Jahrgangsstufe ") + QString::number(Stufe + 1) + QLatin1Char('.');
  }
  // A name with a slash picks its first part in the first half-year and its second part otherwise.
  // For example, "a/b" gives "a" when Halbjahr is 1, and "b" when it is 2 or 3.
  if (AFieldName.contains(QLatin1Char('/'))) return GetToken(AFieldName, QLatin1Char('/'), hj1 ? 1 : 2);
  return result;
}

// Negative arguments fall back to DNotenFormat and DNotenBerechnungsmethode. For example, (2.37f,
// -1, -1) uses the object's decimals and method.
QString TKLZeugnisnoten::KLFormatDNote(float aDNote, int AStellen, int ABerechnungsmethode) const {
  const int stellen = AStellen < 0 ? DNotenFormat : AStellen;
  const int methode = ABerechnungsmethode < 0 ? DNotenBerechnungsmethode : ABerechnungsmethode;
  // Method 0 rounds through QLocale with a German decimal comma and no group separator. For
  // example, 2.37 with 1 decimal gives "2,4".
  if (methode == 0) {
    QLocale german = sys::germanLocale();
    german.setNumberOptions(QLocale::OmitGroupSeparator);
    return german.toString(double(aDNote), 'f', stellen);
  }
  // Cut off after the decimals. The single-precision value is written in its shortest form first, so
  // that 2.3 cuts to "2,3" and not to the "2,2" of its binary neighbour 2.2999999.
  char buf[64];
  // The fixed format without a precision gives the shortest text that reads back as the same
  // float, for example "2.37" for 2.37f.
  const auto r = std::to_chars(buf, buf + sizeof buf, aDNote, std::chars_format::fixed);
  const QString text = QString::fromLatin1(buf, r.ptr - buf);
  const QString ganz = GetToken(text, QLatin1Char('.'), 1);
  if (stellen <= 0) return ganz;
  // leftJustified with truncate both cuts and pads. For example, "37" gives "3" for 1 decimal and
  // "370" for 3 decimals, so 2.37 with 1 decimal cuts to "2,3".
  const QString dezimal = GetToken(text, QLatin1Char('.'), 2).leftJustified(stellen, QLatin1Char('0'), true);
  return ganz + QLatin1Char(',') + dezimal;
}

// Digits become words, and comma or point becomes "Komma". Any other character is copied as it is.
QString TKLZeugnisnoten::KLDNoteStrInWorten(const QString& ADNoteStr) {
  static const char* const kZiffern[] = {"Null ", "Eins ", "Zwei ", "Drei ", "Vier ",
                                         "Fünf ", "Sechs ", "Sieben ", "Acht ", "Neun "};
  QString r;
  for (const QChar c : ADNoteStr) {
    if (c == u',' || c == u'.')
      r += QStringLiteral("Komma ");
    else if (c >= u'0' && c <= u'9')
      r += QString::fromUtf8(kZiffern[c.unicode() - u'0']);
    else
      r += c;
  }
  // Each word carries a trailing space. Trimming drops the last one, and the rest become hyphens:
  // "Zwei Komma Fünf " gives "Zwei-Komma-Fünf". A space in the input also becomes a hyphen.
  return r.trimmed().replace(QLatin1Char(' '), QLatin1Char('-'));
}
