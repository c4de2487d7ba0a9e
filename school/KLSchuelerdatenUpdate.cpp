/*
 * Checks a typed value against a fixed table of master-data fields and writes it into that field
 * of every selected pupil who is not locked. kFelder maps each offered name to its Schueler column
 * and to the kind of value it takes. SchuelerdatenWert turns the text into the value to store, and
 * SchuelerdatenUpdate calls it first, then runs all its statements inside one
 * SchuelerSammelaenderung call. When the class becomes "<AB>", or a class or level is changed, the
 * kept half-year rows are updated before the column itself is written.
 */
#include "school/KLSchuelerdatenUpdate.h"

#include <QDate>

#include "core/Data.h"
#include "core/KLEingabe.h"
#include "core/KLSchuelerSperre.h"
#include "core/Kldate.h"
#include "platform/ui/Prompt.h"
#include "school/KLSchuelerAuswahl.h"
#include "school/KLSchuelerHalbjahr.h"

namespace {

// The kind decides how SchuelerdatenWert reads the typed text: as it stands, as a whole year, as a
// level checked by EingabeStufe, or as a date.
enum class Art { Text, Jahr, Datum, Stufe };

// spalte is pasted into the UPDATE statement as a column name, so it must be a fixed, known
// column, never user text.
struct Feld {
  const char* name;
  const char* spalte;  // a fixed column of table Schueler
  Art art;
};

// The entries appear in the dialog in this order. Names must be unique, because FeldVon returns
// the first match.
const Feld kFelder[] = {
    {"Einschuljahr", "Einschuljahr", Art::Jahr},
    {"Zugangdatum", "Zugangdatum", Art::Datum},
    {"Zugangschule", "Zugangschule", Art::Text},
    {"Abgangdatum", "Abgangdatum", Art::Datum},
    {"Abgangschule", "Abgangschule", Art::Text},
    {"Schulempfehlung", "Schulempfehlung", Art::Text},
    {"Abschluss", "Abschluss", Art::Text},
    {"Schulform", "Schulform", Art::Text},
    {"Jahrgangsstufe", "Stufe", Art::Stufe},
    {"Klasse", "Klasse", Art::Text},
    {"Gruppe", "Gruppe", Art::Text},
    {"PLZ", "PLZ", Art::Text},
    {"Ort", "Ort", Art::Text},
    {"Ortsteil", "Ortsteil", Art::Text},
    {"Teilnahme Religion", "Religionsunterricht", Art::Text},
    {"Muttersprachl. Unterricht", "Muttersprache", Art::Text},
    {"Fremdsprachen", "Fremdsprachen", Art::Text},
    {"Wahlpflichtfächer", "WPF", Art::Text},
    {"Wahlfächer", "WF", Art::Text},
    {"AG", "AG", Art::Text},
    {"Förderunterricht", "FU", Art::Text},
    {"Klassenlehrer", "Klassenlehrer", Art::Text},
};

// A linear search by display name. SchuelerdatenUpdate dereferences the result without a check and
// relies on SchuelerdatenWert having already rejected an unknown name.
const Feld* FeldVon(const QString& AName) {
  for (const Feld& f : kFelder)
    if (AName == QString::fromUtf8(f.name)) return &f;
  return nullptr;
}

}  // namespace

QStringList SchuelerdatenFeldnamen() {
  QStringList names;
  for (const Feld& f : kFelder) names << QString::fromUtf8(f.name);
  return names;
}

QString SchuelerdatenWert(const QString& AFeld, const QString& AText, QVariant& AWert) {
  const Feld* feld = FeldVon(AFeld);
  if (!feld) return QStringLiteral("Das Datenfeld „%1“ ist unbekannt.").arg(AFeld);
  const QString text = AText.trimmed();
  // The window fills fields; it never empties one for every pupil shown.
  if (text.isEmpty()) return QStringLiteral("Bitte geben Sie den Wert ein, der eingetragen werden soll.");
  // Parsed once for every kind, but only Art::Jahr uses the number.
  bool zahl = false;
  const int n = text.toInt(&zahl);
  switch (feld->art) {
    case Art::Text:
      // A class is stored as every other window stores it: without blanks, "AB" as the leavers' "<AB>".
      if (QLatin1String(feld->spalte) == QLatin1String("Klasse"))
        AWert = text.toUpper() == QLatin1String("AB") ? QStringLiteral("<AB>") : text;
      else
        AWert = AText;
      return {};
    case Art::Jahr:
      // For example, "0", "-3" and "20a" are all refused; "2019" is stored as the integer 2019.
      if (!zahl || n < 1) return QStringLiteral("„%1“ ist keine gültige Jahreszahl.").arg(AText);
      AWert = n;
      return {};
    case Art::Stufe: {
      // The one check of a year level that every window uses.
      const TEingabe stufe = EingabeStufe(text, AFeld);
      if (!stufe.gut()) return stufe.meldung;
      AWert = stufe.wert;
      return {};
    }
    case Art::Datum: {
      const QDate datum = TextToDate(text);
      if (!datum.isValid())
        return QStringLiteral("„%1“ ist kein gültiges Datum. Bitte das Datum als TT.MM.JJJJ eingeben.").arg(AText);
      // The date is stored as ISO text "yyyy-MM-dd", whatever form TextToDate accepted.
      AWert = datum.toString(Qt::ISODate);
      return {};
    }
  }
  return {};
}

int SchuelerdatenUpdate(const QString& AFeld, const QString& AText, QStringList* AGesperrt) {
  // Cleared at the start, so after any failure the caller finds an empty list rather than names
  // from an earlier call.
  if (AGesperrt) AGesperrt->clear();
  QVariant wert;
  if (const QString fehler = SchuelerdatenWert(AFeld, AText, wert); !fehler.isEmpty()) {
    ui::showMessage(fehler);
    return -1;
  }
  // Every pupil the grid shows, locked or not. Locked pupils are removed by the SchuelerFreiSQL
  // condition added below.
  const QString auswahl = QStringLiteral("ID IN (%1)").arg(SchuelerAuswahlIDs());
  int anzahl = 0;
  QSet<int> gesperrt;
  // The lambda's result decides the outcome: returning false makes SchuelerSammelaenderung write
  // nothing, and the call then returns -1.
  const bool ok = SchuelerSammelaenderung(
      QStringLiteral("Ändern - Schülerstammdaten %1 = %2").arg(AFeld, AText),
      QStringLiteral("Die Schülerdaten konnten nicht geändert werden."), [&] {
        // Read inside the same run as the updates, so the reported locked pupils match the rows
        // that were actually passed over.
        gesperrt = SchuelerGesperrtIDs(auswahl);
        const QString frei = auswahl + QStringLiteral(" AND ") + SchuelerFreiSQL();
        const QString spalte = QString::fromUtf8(FeldVon(AFeld)->spalte);
        const bool klasse = spalte == QLatin1String("Klasse");
        // Only the class column set to the leaver marker counts as a leaving; for any other
        // column, "<AB>" is plain text.
        const bool abgang = klasse && wert.toString() == QLatin1String("<AB>");
        if (abgang) {
          // Pupils who leave keep their class for the current half-year, and their level at leaving, as
          // the leaving window and the data sheet do.
          if (!SchuelerHalbjahrAbgangMerken(frei, {}) ||
              !SchuelerSQL(QStringLiteral("UPDATE Schueler\r\nSET Abgangstufe=CASE WHEN COALESCE(Stufe, 0)>=1 AND "
                                          "COALESCE(Abgangstufe, 0)<1 THEN Stufe ELSE Abgangstufe END, Stufe=NULL\r\n"
                                          "WHERE %1")
                               .arg(frei),
                           {}))
            return false;
        } else if (klasse || spalte == QLatin1String("Stufe")) {
          // The class kept for the current half-year follows a correction; leavers given a class return,
          // and their old leaving date and level at leaving go.
          if (!SchuelerHalbjahrBerichtigen(frei, {}, klasse ? wert : QVariant(), klasse ? QVariant() : wert, !klasse))
            return false;
          // This must run before the final UPDATE, while returning leavers still hold '<AB>'.
          // After it, they could no longer be told apart from other pupils.
          if (klasse && !SchuelerSQL(QStringLiteral("UPDATE Schueler\r\nSET Abgangdatum=NULL, Abgangstufe=NULL\r\n"
                                                    "WHERE Klasse='<AB>' AND %1")
                                         .arg(frei),
                                     {}))
            return false;
        }
        // The last statement. For a leaving, it writes Klasse='<AB>' after Stufe and Abgangstufe
        // have already been set above.
        const bool done = SchuelerSQL(QStringLiteral("UPDATE Schueler\r\nSET %1=:AData\r\nWHERE %2 AND %3")
                                          .arg(spalte, auswahl, SchuelerFreiSQL()),
                                      {{QStringLiteral("AData"), wert}});
        // changes() counts the rows of the most recent statement, which is this UPDATE. anzahl is
        // therefore the number of pupils written, not the half-year or leaver rows touched before
        // it.
        anzahl = int(dmData->DBConnection.changes());
        return done;
      });
  // The skipped names are handed out only when the write succeeded.
  if (ok && AGesperrt) *AGesperrt = SchuelerNamen(gesperrt);
  return ok ? anzahl : -1;
}
