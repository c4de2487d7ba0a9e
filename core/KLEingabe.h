#pragma once
// Typed values checked by their kind, one check per kind, for every window and import that writes the
// kind. A check refuses with a German sentence where the value cannot be right and asks where it may
// be right but is unusual; the cancelling answer of such a question is the default.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

struct TEingabe {
  enum class Urteil { Gut, Frage, Fehler };
  Urteil urteil = Urteil::Gut;
  QString meldung;  // the refusal or the question
  QVariant wert;    // what to store once accepted: QDate, int or QString; null for an empty entry
  QString liste;          // a selection list that takes neueCodes when the question is answered "Ja"
  QStringList neueCodes;

  bool gut() const { return urteil == Urteil::Gut; }
  bool fehler() const { return urteil == Urteil::Fehler; }
  bool frage() const { return urteil == Urteil::Frage; }
};

enum class TDatumArt {
  Datum,              // any date; asked when more than a year ahead or a century back
  Geburtsdatum,       // never in the future; asked when more than a century back
  Schuljahrestermin,  // report-card dates and school days: asked when outside the given school year
};

// A typed date of its kind; AFeld names the field in the sentence ("Das Geburtsdatum"). ASchuljahr
// ("2024/2025") bounds a Schuljahrestermin. Empty text is an empty value.
TEingabe EingabeDatum(const QString& AText, const QString& AFeld, TDatumArt AArt = TDatumArt::Datum,
                      const QString& ASchuljahr = {});
// Two dates that must follow each other (first and last school day, entry and leaving): refused when
// the second lies before the first; fine when either is missing.
TEingabe EingabeZeitraum(const QDate& AVon, const QString& AVonFeld, const QDate& ABis, const QString& ABisFeld);
// A calendar year of four digits (enrolment): refused unless a year from 1900 to 2100, asked when more
// than one year ahead or 30 years back.
TEingabe EingabeJahr(const QString& AText, const QString& AFeld);
// A whole number from AMin to AMax; empty text is an empty value.
TEingabe EingabeZahl(const QString& AText, const QString& AFeld, int AMin, int AMax);
// A number with decimal comma (or point) from AMin to AMax.
TEingabe EingabeDezimal(const QString& AText, const QString& AFeld, double AMin, double AMax);
// A year level of the school (1 to 13).
TEingabe EingabeStufe(const QString& AText, const QString& AFeld);
// The school's range of year levels: refused when the first lies above the last.
TEingabe EingabeStufen(int AVon, int ABis);
// A code of selection list AListe (with AMehrere, codes separated by commas): asked whether the codes
// the list lacks are to be taken into it; "Nein" refuses the value.
TEingabe EingabeListenwert(const QString& AText, const QString& AFeld, const QString& AListe, const QStringList& ACodes,
                           bool AMehrere = false);
// The same against the list as the open file holds it.
TEingabe EingabeAuswahlliste(const QString& AText, const QString& AFeld, const QString& AListe, bool AMehrere = false);
// One or more e-mail addresses (separated by ";" or ","): refused when one cannot be an address.
TEingabe EingabeEMail(const QString& AText, const QString& AFeld);

// Shows the refusal (false) or asks the question ("Nein" the default; true only for "Ja", after which
// new codes are in their list); true for a good value without a word.
bool EingabeAnnehmen(const TEingabe& AEingabe);
