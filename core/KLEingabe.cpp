/*
 * Checks what the user typed into date, year, number, grade, list and e-mail fields without
 * showing anything, and returns a TEingabe verdict: Gut with the value (none for a blank field),
 * Fehler with a message, or Frage with a message and the value to keep on confirmation.
 * EingabeAnnehmen is the one step that shows the verdict, asks, and for list values extends the
 * list, so callers check first and then pass the result to it.
 */
#include "core/KLEingabe.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include "core/KLEinstellungen.h"
#include "core/Kldate.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Locale.h"
#include "platform/ui/Prompt.h"

namespace {

// Leaves liste and neueCodes at their defaults; only EingabeListenwert fills them, which is how
// EingabeAnnehmen knows to extend a list.
TEingabe Ergebnis(TEingabe::Urteil AUrteil, const QString& AMeldung, const QVariant& AWert) {
  TEingabe e;
  e.urteil = AUrteil;
  e.meldung = AMeldung;
  e.wert = AWert;
  return e;
}
TEingabe Gut(const QVariant& AWert) { return Ergebnis(TEingabe::Urteil::Gut, {}, AWert); }
TEingabe Fehler(const QString& AMeldung) { return Ergebnis(TEingabe::Urteil::Fehler, AMeldung, {}); }
// Every Frage message ends with the question whether to take the value anyway; EingabeListenwert
// builds its own message through Ergebnis because it asks something else.
TEingabe Frage(const QString& AMeldung, const QVariant& AWert) {
  return Ergebnis(TEingabe::Urteil::Frage, AMeldung + QStringLiteral("\n\nSoll der Wert trotzdem übernommen werden?"), AWert);
}

QString Datumstext(const QDate& ADate) { return DateToText(QStringLiteral("dd.mm.yyyy"), ADate); }

// "2024/2025" or "2024-2025" -> 2024; 0 when the text starts with no year.
int Startjahr(const QString& ASchuljahr) {
  // A year of 1900 or less, or an unreadable start such as "24/25" (left four "24/2"), gives 0,
  // and callers then skip the school-year check.
  bool ok = false;
  const int jahr = ASchuljahr.trimmed().left(4).toInt(&ok);
  return ok && jahr > 1900 ? jahr : 0;
}

}  // namespace

// Blank input is accepted as empty; an unreadable date or one before 1900 is refused; only then
// does the kind of date decide which implausible dates need confirmation.
TEingabe EingabeDatum(const QString& AText, const QString& AFeld, TDatumArt AArt, const QString& ASchuljahr) {
  const QString text = AText.trimmed();
  if (text.isEmpty()) return Gut({});
  const QDate datum = DateFromInput(text);
  if (!datum.isValid())
    return Fehler(QStringLiteral("\"%1\" ist kein gültiges Datum.\n\nFeld \"%2\": Bitte geben Sie das Datum in der Form "
                                 "TT.MM.JJJJ ein, zum Beispiel 01.08.2024.")
                      .arg(text, AFeld));
  if (datum.year() < 1900)
    return Fehler(QStringLiteral("\"%1\" ist kein gültiges Datum.\n\nFeld \"%2\": Daten vor dem Jahr 1900 werden nicht "
                                 "angenommen.")
                      .arg(text, AFeld));
  const QDate heute = sys::today();
  const QString gezeigt = Datumstext(datum);
  switch (AArt) {
    case TDatumArt::Geburtsdatum:
      if (datum > heute)
        return Fehler(QStringLiteral("Der %1 liegt in der Zukunft.\n\nFeld \"%2\": Ein Geburtsdatum liegt nicht nach dem "
                                     "heutigen Tag.")
                          .arg(gezeigt, AFeld));
      // With today 2025-03-10, a birth date of 1920-05-01 lies before 1925-03-10 and is asked
      // about, not refused.
      if (datum < heute.addYears(-100))
        return Frage(QStringLiteral("Der %1 liegt mehr als 100 Jahre zurück (Feld \"%2\").").arg(gezeigt, AFeld), datum);
      break;
    case TDatumArt::Schuljahrestermin:
      // For "2024/2025" the window runs from 2024-08-01 to 2025-07-31, both ends included.
      if (const int jahr = Startjahr(ASchuljahr); jahr > 0) {
        const QDate beginn(jahr, 8, 1);
        const QDate ende(jahr + 1, 7, 31);
        if (datum < beginn || datum > ende)
          return Frage(QStringLiteral("Der %1 liegt nicht im Schuljahr %2/%3 (Feld \"%4\").")
                           .arg(gezeigt)
                           .arg(jahr)
                           .arg(jahr + 1)
                           .arg(AFeld),
                       datum);
      }
      break;
    case TDatumArt::Datum:
      if (datum > heute.addYears(1))
        return Frage(QStringLiteral("Der %1 liegt mehr als ein Jahr in der Zukunft (Feld \"%2\").").arg(gezeigt, AFeld), datum);
      if (datum < heute.addYears(-100))
        return Frage(QStringLiteral("Der %1 liegt mehr als 100 Jahre zurück (Feld \"%2\").").arg(gezeigt, AFeld), datum);
      break;
  }
  return Gut(datum);
}

TEingabe EingabeZeitraum(const QDate& AVon, const QString& AVonFeld, const QDate& ABis, const QString& ABisFeld) {
  // A missing or non-date end raises no complaint, and equal dates are fine; the Gut carries no
  // value.
  if (!IstDatum(AVon) || !IstDatum(ABis) || AVon <= ABis) return Gut({});
  return Fehler(QStringLiteral("\"%1\" (%2) liegt nach \"%3\" (%4).\n\nBitte prüfen Sie die beiden Daten.")
                    .arg(AVonFeld, Datumstext(AVon), ABisFeld, Datumstext(ABis)));
}

TEingabe EingabeJahr(const QString& AText, const QString& AFeld) {
  const QString text = AText.trimmed();
  if (text.isEmpty()) return Gut({});
  static const QRegularExpression vierZiffern(QStringLiteral("^[0-9]{4}$"));
  // Only exactly four digits count: "24" or "+2024" become 0 and fall below 1900, so they are
  // refused.
  const int jahr = vierZiffern.match(text).hasMatch() ? text.toInt() : 0;
  if (jahr < 1900 || jahr > 2100)
    return Fehler(QStringLiteral("\"%1\" ist keine Jahreszahl (Feld \"%2\").\n\nBitte geben Sie das Jahr vierstellig ein, "
                                 "zum Beispiel 2024.")
                      .arg(text, AFeld));
  const int heute = sys::today().year();
  // With the current year 2025, 2027 and 1994 are asked about, while 1995 through 2026 pass.
  if (jahr > heute + 1 || jahr < heute - 30)
    return Frage(QStringLiteral("Das Jahr %1 im Feld \"%2\" ist ungewöhnlich.").arg(text, AFeld), jahr);
  return Gut(jahr);
}

TEingabe EingabeZahl(const QString& AText, const QString& AFeld, int AMin, int AMax) {
  const QString text = AText.trimmed();
  if (text.isEmpty()) return Gut({});
  // At most nine digits keeps toInt within int, so the range test sees the real number; "1.0" and
  // "1e3" are refused.
  static const QRegularExpression ganz(QStringLiteral("^[+-]?[0-9]{1,9}$"));
  const bool zahl = ganz.match(text).hasMatch();
  const int n = zahl ? text.toInt() : 0;
  if (!zahl || n < AMin || n > AMax)
    return Fehler(QStringLiteral("\"%1\" ist keine ganze Zahl von %2 bis %3 (Feld \"%4\").").arg(text).arg(AMin).arg(AMax).arg(AFeld));
  return Gut(n);
}

TEingabe EingabeDezimal(const QString& AText, const QString& AFeld, double AMin, double AMax) {
  const QString text = AText.trimmed();
  if (text.isEmpty()) return Gut({});
  static const QRegularExpression dezimal(QStringLiteral("^[+-]?[0-9]{1,9}([.,][0-9]{1,6})?$"));
  const bool zahl = dezimal.match(text).hasMatch();
  // A comma or a dot separates up to six decimals: "3,5" becomes 3.5.
  const double n = zahl ? QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble() : 0;
  if (!zahl || n < AMin || n > AMax) {
    const QLocale& de = sys::germanLocale();
    return Fehler(QStringLiteral("\"%1\" ist keine Zahl von %2 bis %3 (Feld \"%4\").")
                      .arg(text, de.toString(AMin), de.toString(AMax), AFeld));
  }
  return Gut(n);
}

TEingabe EingabeStufe(const QString& AText, const QString& AFeld) {
  // Reuses the number check for 1 to 13 but replaces its message with one that names a grade.
  const TEingabe e = EingabeZahl(AText, AFeld, 1, 13);
  if (e.fehler())
    return Fehler(QStringLiteral("\"%1\" ist keine Jahrgangsstufe von 1 bis 13 (Feld \"%2\").").arg(AText.trimmed(), AFeld));
  return e;
}

TEingabe EingabeStufen(int AVon, int ABis) {
  // Equal grades are a valid range.
  if (AVon <= ABis) return Gut({});
  return Fehler(QStringLiteral("Die erste Jahrgangsstufe (%1) liegt über der letzten (%2).\n\nBitte geben Sie bei \"Stufe "
                               "Von\" keine größere Zahl als bei \"Stufe Bis\" ein.")
                    .arg(AVon)
                    .arg(ABis));
}

TEingabe EingabeListenwert(const QString& AText, const QString& AFeld, const QString& AListe, const QStringList& ACodes,
                           bool AMehrere) {
  const QString text = AText.trimmed();
  if (text.isEmpty()) return Gut({});
  QStringList neu;
  // With codes {"A","B"} and text "a, C, C", "a" matches without regard to case and "C" is
  // collected once, so the verdict asks about "C" alone; the value kept is the whole text as
  // typed.
  const QStringList codes = AMehrere ? text.split(QLatin1Char(','), Qt::SkipEmptyParts) : QStringList{text};
  for (const QString& code : codes)
    if (!ACodes.contains(code.trimmed(), Qt::CaseInsensitive) && !neu.contains(code.trimmed())) neu << code.trimmed();
  if (neu.isEmpty()) return Gut(text);
  TEingabe e = Ergebnis(TEingabe::Urteil::Frage,
             QStringLiteral("\"%1\" steht nicht in der Auswahlliste \"%2\" (Feld \"%3\").\n\nSoll der Wert in die "
                            "Liste aufgenommen werden? Mit \"Nein\" bleibt der gespeicherte Wert.")
                 .arg(neu.join(QStringLiteral(", ")), AListe, AFeld),
             text);
  e.liste = AListe;
  e.neueCodes = neu;
  return e;
}

TEingabe EingabeAuswahlliste(const QString& AText, const QString& AFeld, const QString& AListe, bool AMehrere) {
  QStringList codes;
  QStringList texte;
  // Without klOptions the code list stays empty, so every code typed counts as new.
  if (klOptions) klOptions->AuswahldatenRead(AListe, codes, texte);
  return EingabeListenwert(AText, AFeld, AListe, codes, AMehrere);
}

namespace {

// Appends the codes to the end of list AListe, keeping every entry it has.
bool InListeAufnehmen(const QString& AListe, const QStringList& ACodes) {
  if (!klOptions) return false;
  QStringList zeilen;
  if (!klOptions->AuswahldatenSetStringsKZName(zeilen, AListe)) return false;
  // Each new code becomes a line of the form "code=", with nothing after the equals sign.
  for (const QString& code : ACodes) zeilen << code + QLatin1Char('=');
  return klOptions->AuswahldatenImportFromStringList(zeilen, AListe, 0);
}

}  // namespace

TEingabe EingabeEMail(const QString& AText, const QString& AFeld) {
  const QString text = AText.trimmed();
  if (text.isEmpty()) return Gut({});
  // Letters of every script are allowed; what no address holds is not.
  static const QRegularExpression adresse(QStringLiteral(
      R"(^[^@\s"<>(),;:\[\]]+@([^@\s"<>(),;:\[\].]+\.)+[^@\s"<>(),;:\[\].0-9]{2,}$)"));
  static const QRegularExpression trenner(QStringLiteral("[;,]"));
  const QStringList teile = text.split(trenner, Qt::SkipEmptyParts);
  for (const QString& teil : teile)
    if (!adresse.match(teil.trimmed()).hasMatch())
      return Fehler(QStringLiteral("\"%1\" ist keine gültige E-Mail-Adresse (Feld \"%2\").\n\nEine Adresse hat die Form "
                                   "name@beispiel.de.")
                        .arg(teil.trimmed(), AFeld));
  return Gut(text);
}

// True means the caller may store the value. A Fehler beeps and warns; a Frage defaults to No;
// after a Yes, new list codes must be appended first, and a failed append refuses the value.
bool EingabeAnnehmen(const TEingabe& AEingabe) {
  switch (AEingabe.urteil) {
    case TEingabe::Urteil::Gut:
      return true;
    case TEingabe::Urteil::Fehler:
      ui::prompter().beep();
      ui::showWarning(AEingabe.meldung);
      return false;
    case TEingabe::Urteil::Frage:
      if (ui::prompter().messageBox(AEingabe.meldung, QCoreApplication::applicationName(), ui::Icon::Question,
                                    ui::btnYes | ui::btnNo, ui::mrNo) != ui::mrYes)
        return false;
      if (!AEingabe.neueCodes.isEmpty() && !InListeAufnehmen(AEingabe.liste, AEingabe.neueCodes)) {
        ui::showWarning(QStringLiteral("Die Auswahlliste \"%1\" konnte nicht ergänzt werden.").arg(AEingabe.liste));
        return false;
      }
      return true;
  }
  // Reached only by a verdict outside the three handled, which is refused.
  return false;
}
