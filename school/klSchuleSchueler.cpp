/*
 * Turns the current pupil's record into merge-field text. GetFieldText looks a field name up in a
 * hash that is built once from name-to-function entries. Each function formats one or more fields
 * of TKLSchuelerDaten; a few also read the school year through klSchule, the selection lists
 * through AuswahlText, or other fields through GetFieldText itself. A name that is not in the hash
 * but holds a '/' is treated as a gendered word pair, and any other name returns the caller's old
 * text. Clear resets the data part in one assignment, and GetLernfelder reads one training section
 * out of an INI text.
 */
#include "school/klSchuleSchueler.h"

#include <QHash>
#include <cmath>
#include <initializer_list>

#include "core/KLSystem.h"
#include "core/Kldate.h"
#include "platform/sys/Clock.h"
#include "platform/sys/IniFile.h"
#include "platform/sys/Locale.h"
#include "school/klSchule.h"

// Stays null until other code assigns the one instance; nothing in this file allocates it.
TKLSchueler* klSchueler = nullptr;

void TKLSchueler::Clear() {
  // Assigning a default-constructed TKLSchuelerDaten to the base subobject resets every data field
  // at once, so a field added to the struct is reset without touching Clear. The next three lines
  // then override the struct defaults for SNR, Geschlecht and Zugangdatum.
  static_cast<TKLSchuelerDaten&>(*this) = TKLSchuelerDaten();
  SNR = -1;
  Geschlecht = QStringLiteral("M");
  Zugangdatum = sys::today();
}

namespace {

using S = const TKLSchueler&;
using O = const QString&;
using SchuelerFeld = QString (*)(S, O AOldText, O ACR);

// Passes an empty format string, so DateToText decides how the date is written.
QString datum(const QDate& d) { return DateToText(QString(), d); }
QString zahl(int n) { return IntToStrDef(n, QString()); }
// Looks up the display text of a code in the named selection list, for example liste("STAAT",
// s.Staat) for Staat_BZ.
QString liste(const char* AListe, const QString& ACode) { return AuswahlText(QLatin1String(AListe), ACode); }

// The list texts of every code of a comma-separated code list, joined by ", ".
QString listenTexte(const char* AListe, const QString& ACodes) {
  // An empty list gives an empty text rather than the lookup of one empty code.
  if (ACodes.isEmpty()) return {};
  QStringList texts;
  // The split does not trim, so "E, F" looks up "E" and " F" with its space. With "E,F" the result
  // is the text for "E", then ", ", then the text for "F".
  for (const QString& code : ACodes.split(QLatin1Char(','))) texts << liste(AListe, code);
  return texts.join(QStringLiteral(", "));
}

// The class teacher as the teacher list names them; a value that is no code of the list, or a code
// without a name, as it stands.
QString klassenlehrer(const QString& AWert) {
  if (AWert.isEmpty()) return {};
  const QString name = liste("LEHRER", AWert);
  // A name that is only whitespace counts as no name, so the raw value is printed instead.
  return name.trimmed().isEmpty() ? AWert : name;
}

// Used with numbers 1 to 6 by the AG, WPF, WF, FS and FU fields, so "AG1" asks GetToken for token
// 1 of the list.
QString token(const QString& AList, int n) { return GetToken(AList, QLatin1Char(','), quint8(n)); }
// The trim means an empty PLZ or Ort leaves no stray space, and both empty give an empty text.
QString plzOrt(S s) { return (s.PLZ + QLatin1Char(' ') + s.Ort).trimmed(); }
QString kreuz(bool b) { return b ? QStringLiteral("X") : QString(); }
// Both a null time and exactly 0:00 print empty, so midnight cannot be printed. A time of 7:05
// prints as "7:05", with no leading zero on the hour.
QString zeit(const QTime& t) { return t.isValid() && t != QTime(0, 0) ? t.toString(QStringLiteral("h:mm")) : QString(); }

QString beitrag(double v) {
  // The negated comparison also catches NaN, along with zero and negative fees, and all of these
  // print empty.
  if (!(v > 0)) return {};
  QLocale german = sys::germanLocale();
  german.setNumberOptions(QLocale::OmitGroupSeparator);
  // The value is first rounded to four decimals and then written in shortest form with grouping
  // turned off. For example, 12.345678 becomes 12.3457, and 1234.5 has no thousands separator. The
  // decimal sign comes from the locale that sys::germanLocale returns.
  return german.toString(std::round(v * 10000) / 10000, 'f', QLocale::FloatingPointShortest);
}

QString eb(const QString& anrede, const QString& vorname, const QString& name) {
  // The trim drops the outer spaces left by an empty Anrede or an empty surname.
  return (anrede + QLatin1Char(' ') + vorname + QLatin1Char(' ') + name).trimmed();
}

// Builds the guardians' address block, with ACR between the lines. The name line always comes from
// the pupil's own Strasse, PLZ and Ort, never from the EB1 or EB2 address fields.
QString postanschriftEB(S s, O cr) {
  QString r;
  // A pupil of age gets the letter in their own name.
  if (s.MVJ) {
    r = s.Vorname + QLatin1Char(' ') + s.Name;
  } else if (s.EB1Name.isEmpty() && s.EB2Name.isEmpty()) {
    // With no guardian surnames at all, a generic addressee line is followed by the pupil's name
    // on the next line.
    r = QStringLiteral("An die Erziehungsberechtigten von") + cr + s.Vorname + QLatin1Char(' ') + s.Name;
  } else if (s.EB2Name == s.EB1Name) {
    // Equal surnames are non-empty here, because the both-empty case is handled above. The first
    // names are joined EB2 first and followed by the one shared surname.
    r = AddStrSep(AddStrSep(s.EB2Vorname, s.EB1Vorname, QStringLiteral(" und ")), s.EB2Name, QStringLiteral(" "));
  } else {
    // Different surnames: each full name is built on its own, EB2 before EB1, and the two are
    // joined with " und ".
    r = AddStrSep(AddStrSep(s.EB2Vorname, s.EB2Name, QStringLiteral(" ")),
                  AddStrSep(s.EB1Vorname, s.EB1Name, QStringLiteral(" ")), QStringLiteral(" und "));
  }
  r = AddStrSep(r, s.Strasse, cr);
  r = AddStrSep(r, s.PLZ, cr);
  // Ort follows PLZ on the same line, separated by a space.
  return AddStrSep(r, s.Ort, QStringLiteral(" "));
}

// The salutation line of a letter. ACR only splits the two guardians' greetings.
QString anredeEB(S s, O cr) {
  if (s.MVJ) {
    const TGeschlechtsform form = GeschlechtsForm(s.Geschlecht);
    if (form == TGeschlechtsform::Maennlich) return QStringLiteral("Sehr geehrter Herr ") + s.Name;
    if (form == TGeschlechtsform::Weiblich) return QStringLiteral("Sehr geehrte Frau ") + s.Name;
    // Any gender form other than male or female gets the neutral greeting with the full name.
    return QStringLiteral("Guten Tag ") + s.Vorname + QLatin1Char(' ') + s.Name;
  }
  QString r;
  // EB2 is greeted first. AnredeToGeehrt supplies the word that follows "Sehr".
  if (!s.EB2Name.isEmpty()) r = QStringLiteral("Sehr ") + AnredeToGeehrt(s.EB2Anrede) + QLatin1Char(' ') + s.EB2Name;
  if (!s.EB1Name.isEmpty()) {
    const QString eb1 = AnredeToGeehrt(s.EB1Anrede) + QLatin1Char(' ') + s.EB1Name;
    // When EB2 already has a greeting, EB1 is added after a comma on a new line, starting with a
    // lower-case "sehr".
    r = r.isEmpty() ? QStringLiteral("Sehr ") + eb1 : r + QLatin1Char(',') + cr + QStringLiteral("sehr ") + eb1;
  }
  // If neither guardian has a surname, or the greeting is only whitespace, the collective greeting
  // is used.
  return r.trimmed().isEmpty() ? QStringLiteral("Sehr geehrte Erziehungsberechtigte") : r;
}

QString nameVornameEB(S s) {
  // This branch is also taken when both surnames are empty. The first names, joined with " und ",
  // go to InsertStrSep together with the shared surname and ", ".
  if (s.EB2Name == s.EB1Name)
    return InsertStrSep(AddStrSep(s.EB2Vorname, s.EB1Vorname, QStringLiteral(" und ")), s.EB2Name, QStringLiteral(", "));
  // Different surnames: "Name, Vorname" for EB2 and then for EB1, joined with " und ".
  return AddStrSep(AddStrSep(s.EB2Name, s.EB2Vorname, QStringLiteral(", ")),
                   AddStrSep(s.EB1Name, s.EB1Vorname, QStringLiteral(", ")), QStringLiteral(" und "));
}

QString schulbesuchsjahr(S s, O old) {
  // Without a school object the school year is an empty text; SchuljahrToJahr turns it into a year
  // number.
  const int jahr = SchuljahrToJahr(klSchule ? klSchule->Schuljahr : QString());
  // The exact enrolment date takes priority over the bare enrolment year.
  if (s.Einschuldatum.isValid()) return QString::number(SchulbesuchsjahrVonDatum(jahr, s.Einschuldatum));
  if (s.Einschuljahr > 0) return QString::number(SchulbesuchsjahrVonJahr(jahr, s.Einschuljahr));
  // With neither an enrolment date nor an enrolment year, the caller's text is returned unchanged.
  return old;
}

QString zInfo(S s) {
  QString r;
  for (const char* name : {"Fahrschüler", "Ganztagsschule", "Schulessen", "Nichtschwimmer"})
    r = AddStrSep(r, s.GetFieldText(QString::fromUtf8(name), QString(), QString()), QStringLiteral(", "));
  // The emergency note follows the flag list after " - ".
  return AddStrSep(r, s.Notfallhinweis, QStringLiteral(" - "));
}

// Age on a day of the current calendar year.
QString alterAm(S s, int month, int day) { return AlterText(QDate(sys::today().year(), month, day), s.Geburtsdatum); }

// The merge fields by name; where a name stands twice the first entry counts.
const QHash<QString, SchuelerFeld>& schuelerFelder() {
  // The table is built once, on the first call; a C++ function-local static is initialised only
  // once, even when several threads call it. Lookup is an exact, case-sensitive hash lookup.
  static const QHash<QString, SchuelerFeld> felder = [] {
    QHash<QString, SchuelerFeld> f;
    // A name that is already present keeps its earlier entry, so the first add wins. Each lambda
    // captures nothing, which lets it convert to the plain SchuelerFeld function pointer.
    const auto add = [&f](std::initializer_list<const char*> names, SchuelerFeld text) {
      for (const char* name : names) {
        const QString key = QString::fromUtf8(name);
        if (!f.contains(key)) f.insert(key, text);
      }
    };
    add({"Geschlecht"}, [](S s, O, O) { return s.Geschlecht; });
    add({"Name"}, [](S s, O, O) { return s.Name; });
    add({"Vorname"}, [](S s, O, O) { return s.Vorname; });
    // The first space-separated part of the first name, for example "Anna" from "Anna Maria".
    add({"Vorname1"}, [](S s, O, O) { return GetToken(s.Vorname, QLatin1Char(' '), 1); });
    add({"NameVorname"}, [](S s, O, O) { return AddStrSep(s.Name, s.Vorname, QStringLiteral(", ")); });
    add({"NameVN"}, [](S s, O, O) {
      // Surname plus the first initial, for example "Müller, A."; an empty first name leaves only
      // the surname.
      return AddStrSep(s.Name, s.Vorname.isEmpty() ? QString() : s.Vorname.left(1) + QLatin1Char('.'), QStringLiteral(", "));
    });
    add({"ID"}, [](S s, O, O) { return QString::number(s.ID); });
    add({"MVJ"}, [](S s, O, O) { return kreuz(s.MVJ); });
    // SNR -1 means none. If there is no SNR but a positive ID exists, the ID is printed: SNR -1
    // with ID 42 gives "42", and SNR -1 with ID 0 gives "-1".
    add({"SNR"}, [](S s, O, O) { return QString::number(s.SNR < 0 && s.ID > 0 ? s.ID : s.SNR); });
    add({"Geburtsdatum"}, [](S s, O, O) { return datum(s.Geburtsdatum); });
    add({"Geburtsjahr"}, [](S s, O, O) { return DateToText(QStringLiteral("yyyy"), s.Geburtsdatum); });
    add({"Geburtsmonat"}, [](S s, O, O) { return DateToText(QStringLiteral("mm"), s.Geburtsdatum); });
    add({"GeburtsdatumMMMM"}, [](S s, O, O) { return DateToText(QStringLiteral("mmmm"), s.Geburtsdatum); });
    add({"GeburtsdatumTT"}, [](S s, O, O) { return DateToText(QStringLiteral("dd"), s.Geburtsdatum); });
    add({"GeburtsdatumT"}, [](S s, O, O) { return DateToText(QStringLiteral("d"), s.Geburtsdatum); });
    add({"Geburtsdatum_3J"}, [](S s, O, O) { return AddYearsText(3, s.Geburtsdatum); });
    add({"Geburtsdatum_5J"}, [](S s, O, O) { return AddYearsText(5, s.Geburtsdatum); });
    // Same as Alter_KZ with " Jahre" appended, so an empty age text still yields " Jahre".
    add({"Alter"}, [](S s, O, O) { return AlterText(sys::today(), s.Geburtsdatum) + QStringLiteral(" Jahre"); });
    add({"Alter_KZ"}, [](S s, O, O) { return AlterText(sys::today(), s.Geburtsdatum); });
    add({"Alter_0103"}, [](S s, O, O) { return alterAm(s, 3, 1); });
    add({"Alter_0110"}, [](S s, O, O) { return alterAm(s, 10, 1); });
    add({"AlterImKalenderjahr"}, [](S s, O, O) { return YearsSinceText(0, s.Geburtsdatum); });
    add({"Geburtsort"}, [](S s, O, O) { return s.Geburtsort; });
    add({"Herkunftsland", "Geburtsland"}, [](S s, O, O) { return s.Herkunftsland; });
    add({"Kreis"}, [](S s, O, O) { return s.Kreis; });
    add({"Staat"}, [](S s, O, O) { return s.Staat; });
    add({"Staat_BZ"}, [](S s, O, O) { return liste("STAAT", s.Staat); });
    add({"Staat2"}, [](S s, O, O) { return s.Staat2; });
    add({"Staat2_BZ"}, [](S s, O, O) { return liste("STAAT", s.Staat2); });
    add({"Religion"}, [](S s, O, O) { return s.Religion; });
    add({"Religion_BZ"}, [](S s, O, O) { return liste("KONFESSION", s.Religion); });
    add({"Schulform"}, [](S s, O, O) { return s.Schulform; });
    add({"Schulform_BZ", "Schulform_T", "SchulformB"}, [](S s, O, O) { return liste("SCHULFORM", s.Schulform); });
    add({"Schulzweig"}, [](S s, O, O) { return SchulformToSchulzweig(s.Schulform); });
    add({"Stufe"}, [](S s, O, O) { return zahl(s.Stufe); });
    add({"Klasse"}, [](S s, O, O) { return KlasseFuerDruck(s.Klasse); });
    add({"Gruppe"}, [](S s, O, O) { return s.Gruppe; });
    add({"Einschuldatum"}, [](S s, O, O) { return datum(s.Einschuldatum); });
    add({"Einschuljahr"}, [](S s, O, O) { return DateToText(QStringLiteral("yyyy"), s.Einschuldatum); });
    // The only caller-text pass-through among the date fields: schulbesuchsjahr may return the old
    // text.
    add({"Schulbesuchsjahr"}, [](S s, O old, O) { return schulbesuchsjahr(s, old); });
    add({"Einschulschule"}, [](S s, O, O) { return s.Einschulschule; });
    add({"Zugangdatum"}, [](S s, O, O) { return datum(s.Zugangdatum); });
    add({"Zugangschule"}, [](S s, O, O) { return s.Zugangschule; });
    add({"Zugangstufe"}, [](S s, O, O) { return zahl(s.Zugangstufe); });
    // The half-year number from HalbjahrOfDate is followed by a dot, for example "1.".
    add({"ZugangHJ"}, [](S s, O, O) { return zahl(HalbjahrOfDate(s.Zugangdatum)) + QLatin1Char('.'); });
    add({"ZugangSJ"}, [](S s, O, O) { return SchuljahrText(QStringLiteral("/"), s.Zugangdatum); });
    add({"Abgangdatum"}, [](S s, O, O) { return datum(s.Abgangdatum); });
    add({"Abgangschule"}, [](S s, O, O) { return s.Abgangschule; });
    add({"Abgangstufe"}, [](S s, O, O) { return zahl(s.Abgangstufe); });
    add({"Abschluss"}, [](S s, O, O) { return s.Abschluss; });
    add({"AbschlussBezeichnung", "Abschluss_BZ"}, [](S s, O, O) { return liste("ABSCHLUSS", s.Abschluss); });
    add({"Berufswunsch"}, [](S s, O, O) { return s.Berufswunsch; });
    add({"Bildungsgang"}, [](S s, O, O) { return liste("BERUF", s.AusbildungsberufKZ); });
    add({"AusbildungsberufKZ"}, [](S s, O, O) { return s.AusbildungsberufKZ; });
    add({"Ausbildungsberuf"}, [](S s, O, O) {
      // Hands the list text of the training code, the gender and '/' to GetGeschlechtText, which
      // forms the gendered job name.
      return GetGeschlechtText(liste("BERUF", s.AusbildungsberufKZ), s.Geschlecht, QLatin1Char('/'));
    });
    add({"Ausbildungsbetrieb"}, [](S s, O, O) { return s.Ausbildungsbetrieb; });
    add({"Strasse"}, [](S s, O, O) { return s.Strasse; });
    add({"PLZ"}, [](S s, O, O) { return s.PLZ; });
    add({"Ort"}, [](S s, O, O) { return s.Ort; });
    add({"Ortsteil"}, [](S s, O, O) { return s.Ortsteil; });
    add({"Telefon"}, [](S s, O, O) {
      const QString sep = QStringLiteral(", ");
      return AddStrSep(AddStrSep(s.Telefon, s.Telefon2, sep), s.Telefon3, sep);
    });
    add({"Telefon1"}, [](S s, O, O) { return s.Telefon; });
    add({"Telefon2"}, [](S s, O, O) { return s.Telefon2; });
    add({"Telefon3"}, [](S s, O, O) { return s.Telefon3; });
    add({"EMail"}, [](S s, O, O) { return s.EMail; });
    add({"Fax"}, [](S s, O, O) { return s.Fax; });
    add({"Linie"}, [](S s, O, O) { return s.Linie; });
    add({"Haltestelle"}, [](S s, O, O) { return s.Haltestelle; });
    add({"Schulempfehlung"}, [](S s, O, O) { return s.Schulempfehlung; });
    add({"Schulempfehlung_T"}, [](S s, O, O) { return liste("SCHULFORM", s.Schulempfehlung); });
    add({"SchulempfehlungTR"}, [](S s, O, O) { return s.SchulempfehlungTR; });
    add({"SchulempfehlungTR_T"}, [](S s, O, O) { return liste("SCHULFORM", s.SchulempfehlungTR); });
    add({"SchulempfehlungEW"}, [](S s, O, O) { return s.SchulempfehlungEW; });
    add({"SchulempfehlungSW"}, [](S s, O, O) { return s.SchulempfehlungSW; });
    add({"SchulempfehlungAM"}, [](S s, O, O) { return s.SchulempfehlungAM; });
    add({"SchulempfehlungKM"}, [](S s, O, O) { return s.SchulempfehlungKM; });
    add({"Schulartempfehlung", "SLEKZ"}, [](S s, O, O) { return s.Schulempfehlung; });
    // A one-line address: the street, then ", ", then "PLZ Ort".
    add({"Anschrift"}, [](S s, O, O) { return AddStrSep(s.Strasse, plzOrt(s), QStringLiteral(", ")); });
    add({"Postanschrift"}, [](S s, O, O cr) {
      // The pupil's own address on three lines separated by ACR: name, street, then "PLZ Ort".
      return AddStrSep(AddStrSep(AddStrSep(s.Vorname, s.Name, QStringLiteral(" ")), s.Strasse, cr), plzOrt(s), cr);
    });
    add({"PostanschriftEB"}, [](S s, O, O cr) { return postanschriftEB(s, cr); });
    add({"AnredeEB"}, [](S s, O, O cr) { return anredeEB(s, cr); });
    add({"AnschriftTelefonEB_1Z"}, [](S s, O, O) {
      QString r = AddStrSep(s.Strasse, s.PLZ, QStringLiteral(", "));
      r = AddStrSep(r, s.Ort, QStringLiteral(" "));
      // Street, PLZ and Ort on one line, with the first phone number added after ", Tel. ".
      return AddStrSep(r, s.Telefon, QStringLiteral(", Tel. "));
    });
    add({"NameVornameEB"}, [](S s, O, O) { return nameVornameEB(s); });
    add({"EB1Anrede"}, [](S s, O, O) { return s.EB1Anrede; });
    add({"EB1Name"}, [](S s, O, O) { return s.EB1Name; });
    add({"EB1Vorname"}, [](S s, O, O) { return s.EB1Vorname; });
    add({"EB1Art", "EB1Kategorie"}, [](S s, O, O) { return s.EB1Kategorie; });
    add({"EB1Strasse"}, [](S s, O, O) { return s.EB1Strasse; });
    add({"EB1Ort"}, [](S s, O, O) { return s.EB1Ort; });
    add({"EB1Telefon"}, [](S s, O, O) { return s.EB1Telefon; });
    add({"EB1Fax"}, [](S s, O, O) { return s.EB1Fax; });
    add({"EB1EMail"}, [](S s, O, O) { return s.EB1EMail; });
    add({"EB2Anrede"}, [](S s, O, O) { return s.EB2Anrede; });
    add({"EB2Name"}, [](S s, O, O) { return s.EB2Name; });
    add({"EB2Vorname"}, [](S s, O, O) { return s.EB2Vorname; });
    add({"EB2Art", "EB2Kategorie"}, [](S s, O, O) { return s.EB2Kategorie; });
    add({"EB2Strasse"}, [](S s, O, O) { return s.EB2Strasse; });
    add({"EB2Ort"}, [](S s, O, O) { return s.EB2Ort; });
    add({"EB2Telefon"}, [](S s, O, O) { return s.EB2Telefon; });
    add({"EB2Fax"}, [](S s, O, O) { return s.EB2Fax; });
    add({"EB2EMail"}, [](S s, O, O) { return s.EB2EMail; });
    add({"EB1"}, [](S s, O, O) { return eb(s.EB1Anrede, s.EB1Vorname, s.EB1Name); });
    add({"EB2"}, [](S s, O, O) { return eb(s.EB2Anrede, s.EB2Vorname, s.EB2Name); });
    add({"EB"}, [](S s, O, O) {
      // Both guardians' full names joined by " u. ", EB1 first.
      return AddStrSep(eb(s.EB1Anrede, s.EB1Vorname, s.EB1Name), eb(s.EB2Anrede, s.EB2Vorname, s.EB2Name), QStringLiteral(" u. "));
    });
    add({"NichtVersetzt"}, [](S s, O, O) { return s.NV ? QStringLiteral("NV") : QString(); });
    add({"Versetzungsvermerk"}, [](S s, O, O) { return s.Versetzungsvermerk; });
    add({"Wiederholungen"}, [](S s, O, O) { return s.Wiederholungen; });
    add({"Klassenlehrer"}, [](S s, O, O) { return klassenlehrer(s.Klassenlehrer); });
    add({"Notfallhinweis"}, [](S s, O, O) { return s.Notfallhinweis; });
    // With the flag unset these four fields return the caller's text. zInfo passes an empty one,
    // so an unset flag vanishes there.
    add({"Nichtschwimmer"}, [](S s, O old, O) { return s.Nichtschwimmer ? QStringLiteral("Nichtschwimmer") : old; });
    add({"Schulessen"}, [](S s, O old, O) { return s.Schulessen ? QStringLiteral("Schulessen") : old; });
    add({"Ganztagsschule"}, [](S s, O old, O) { return s.Ganztagsschule ? QStringLiteral("Ganztagsschule") : old; });
    add({"Fahrschüler"}, [](S s, O old, O) { return s.Fahrschueler ? QStringLiteral("Fahrschüler") : old; });
    add({"ZInfo"}, [](S s, O, O) { return zInfo(s); });
    add({"Klassenlehrer"}, [](S s, O, O) { return klassenlehrer(s.Klassenlehrer); });
    add({"Betreuer"}, [](S s, O, O) { return s.Betreuer; });
    add({"Schwerpunkt", "Profil"}, [](S s, O, O) { return s.Profil; });
    add({"Schwerpunkt_BZ", "Profil_BZ"}, [](S s, O, O) { return liste("PROFIL", s.Profil); });
    add({"ProfilNr"}, [](S s, O, O) { return QString::number(s.ProfilNr); });
    add({"Muttersprache", "Herkunftsprache", "MSP"}, [](S s, O, O) { return s.Muttersprache; });
    add({"MSP_BZ"}, [](S s, O, O) { return liste("HS", s.Muttersprache); });
    add({"RE", "Relikurs", "REUnterricht"}, [](S s, O, O) { return s.Relikurs; });
    add({"RE_BZ", "REUnterricht_BZ"}, [](S s, O, O) { return liste("RE", s.Relikurs); });
    add({"AG"}, [](S s, O, O) { return s.AG; });
    add({"AG_BZ"}, [](S s, O, O) { return listenTexte("AG", s.AG); });
    add({"AG1"}, [](S s, O, O) { return token(s.AG, 1); });
    add({"AG2"}, [](S s, O, O) { return token(s.AG, 2); });
    add({"AG3"}, [](S s, O, O) { return token(s.AG, 3); });
    add({"AG4"}, [](S s, O, O) { return token(s.AG, 4); });
    add({"AG5"}, [](S s, O, O) { return token(s.AG, 5); });
    add({"AG6"}, [](S s, O, O) { return token(s.AG, 6); });
    add({"WPF"}, [](S s, O, O) { return s.WPF; });
    add({"WPF_BZ"}, [](S s, O, O) { return listenTexte("WPF", s.WPF); });
    add({"WPF1"}, [](S s, O, O) { return token(s.WPF, 1); });
    add({"WPF2"}, [](S s, O, O) { return token(s.WPF, 2); });
    add({"WPF3"}, [](S s, O, O) { return token(s.WPF, 3); });
    add({"WPF4"}, [](S s, O, O) { return token(s.WPF, 4); });
    add({"WF"}, [](S s, O, O) { return s.WF; });
    add({"WF_BZ"}, [](S s, O, O) { return listenTexte("WF", s.WF); });
    add({"WF1"}, [](S s, O, O) { return token(s.WF, 1); });
    add({"WF2"}, [](S s, O, O) { return token(s.WF, 2); });
    add({"WF3"}, [](S s, O, O) { return token(s.WF, 3); });
    add({"WF4"}, [](S s, O, O) { return token(s.WF, 4); });
    add({"Fremdsprachen", "FS"}, [](S s, O, O) { return s.Fremdsprachen; });
    add({"FS_BZ"}, [](S s, O, O) { return listenTexte("FS", s.Fremdsprachen); });
    add({"FS1"}, [](S s, O, O) { return token(s.Fremdsprachen, 1); });
    add({"FS2"}, [](S s, O, O) { return token(s.Fremdsprachen, 2); });
    add({"FS3"}, [](S s, O, O) { return token(s.Fremdsprachen, 3); });
    add({"FS4"}, [](S s, O, O) { return token(s.Fremdsprachen, 4); });
    add({"FU", "FUnterricht"}, [](S s, O, O) { return s.FU; });
    add({"FU1"}, [](S s, O, O) { return token(s.FU, 1); });
    add({"FU2"}, [](S s, O, O) { return token(s.FU, 2); });
    add({"FU3"}, [](S s, O, O) { return token(s.FU, 3); });
    add({"FU4"}, [](S s, O, O) { return token(s.FU, 4); });
    add({"KursDE"}, [](S s, O, O) { return s.KursDE; });
    add({"KursMA"}, [](S s, O, O) { return s.KursMA; });
    add({"KursFS1"}, [](S s, O, O) { return s.KursFS1; });
    add({"KursFS2"}, [](S s, O, O) { return s.KursFS2; });
    add({"KursNW"}, [](S s, O, O) { return s.KursNW; });
    add({"Ganztagsangebote"}, [](S s, O, O) { return s.Ganztagsangebote; });
    add({"Impfnachweis_X"}, [](S s, O, O) { return kreuz(s.Impfnachweis); });
    add({"Fotoerlaubnis_X"}, [](S s, O, O) { return kreuz(s.Fotoerlaubnis); });
    add({"Inklusion_X"}, [](S s, O, O) { return kreuz(s.Inklusion); });
    add({"Hochbegabt_X"}, [](S s, O, O) { return kreuz(s.Hochbegabt); });
    add({"Mittagessen_X"}, [](S s, O, O) { return kreuz(s.Mittagessen); });
    add({"Ankommzeit"}, [](S s, O, O) { return zeit(s.Ankommzeit); });
    add({"Abholzeit"}, [](S s, O, O) { return zeit(s.Abholzeit); });
    add({"Beitrag"}, [](S s, O, O) { return beitrag(s.Beitrag); });
    add({"Bemerkung"}, [](S s, O, O) { return s.Bemerkung; });
    // Gender "D" (or none) names both forms, never silently one.
    add({"DerDieSchuelerIn"}, [](S s, O, O) {
      if (GeschlechtsForm(s.Geschlecht) == TGeschlechtsform::Maennlich) return QStringLiteral("Der Schüler");
      if (GeschlechtsForm(s.Geschlecht) == TGeschlechtsform::Weiblich) return QStringLiteral("Die Schülerin");
      return QStringLiteral("Die Schülerin / der Schüler");
    });
    add({"derdieSchuelerIn"}, [](S s, O, O) {
      if (GeschlechtsForm(s.Geschlecht) == TGeschlechtsform::Maennlich) return QStringLiteral("der Schüler");
      if (GeschlechtsForm(s.Geschlecht) == TGeschlechtsform::Weiblich) return QStringLiteral("die Schülerin");
      return QStringLiteral("die Schülerin / der Schüler");
    });
    return f;
  }();
  return felder;
}

}  // namespace

QString KlasseFuerDruck(const QString& AKlasse) {
  // The comparison trims the value, so " <AB> " also prints empty; any other class is returned
  // untrimmed.
  return AKlasse.trimmed() == QLatin1String("<AB>") ? QString() : AKlasse;
}

// Three steps in order. First an exact entry in the table. Then, for a name containing '/', a
// gendered word pair after the misencoded "ü" sequences are repaired. Otherwise the caller's
// AOldText is returned, so an unknown name leaves the text as it was.
QString TKLSchueler::GetFieldText(const QString& AFieldName, const QString& AOldText, const QString& ACR) const {
  const auto it = schuelerFelder().constFind(AFieldName);
  if (it != schuelerFelder().constEnd()) return it.value()(*this, AOldText, ACR);
  if (AFieldName.contains(QLatin1Char('/'))) {
    // A pair of words such as "Schüler/Schülerin"; names that passed through a wrong code page carry
    // the "ü" as "ï¿½" or "Ã¼".
    QString name = AFieldName;
    name.replace(QStringLiteral("\u00EF\u00BF\u00BD"), QStringLiteral("ü"));
    name.replace(QStringLiteral("\u00C3\u00BC"), QStringLiteral("ü"));
    return GeschlechtTextMW(name, Geschlecht);  // gender "D": both words
  }
  return AOldText;
}

bool TKLSchueler::GetLernfelder(QStringList& SL, const QString& AText) const {
  sys::IniFile ini;
  // The INI text is parsed from memory; nothing is read from disk.
  ini.setText(AText);
  // With an empty AusbildungsberufKZ the section looked up is just "Ausbildung-". SL is replaced,
  // not appended to.
  SL = ini.sectionLines(QStringLiteral("Ausbildung-") + AusbildungsberufKZ);
  // Always returns true, even when the section is missing.
  return true;
}
