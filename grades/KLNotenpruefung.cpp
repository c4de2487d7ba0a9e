/*
 * Checks a value typed into a grade cell and returns a verdict: valid with the value to store, a
 * question to ask, or a refusal with its German reason. NotenfeldPruefen chooses the check from
 * the kind of the subject's group. NotePruefen tries the scale through NoteZaehlstufe and then the
 * abbreviations through NotenkuerzelSuchen. FehlzeitPruefen bounds whole counts, and KursPruefen
 * matches the subject's course list. EingabeAnnehmen then turns a verdict into acceptance, a
 * confirmation, or a beep and a warning.
 */
#include "grades/KLNotenpruefung.h"

#include <QStringList>

#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "core/KLSystem.h"
#include "grades/KLNotensammlung.h"
#include "platform/ui/Prompt.h"

// Ordered by level, so index 0 is the word of grade 1. NotePruefen stores a matched word in the
// spelling given here, so a typed "GUT" is stored as "gut".
const std::array<const char*, 6> kNotenworte{"sehr gut", "gut", "befriedigend", "ausreichend", "mangelhaft", "ungenügend"};

namespace {

TKLEingabeUrteil Urteil(TKLEingabeUrteil::Art AArt, const QString& AWert, const QString& AGrund = {}) {
  return {AArt, AWert, AGrund};
}

// True only for a nonempty string made entirely of the ASCII digits 0 to 9. A sign, a space or a
// decimal separator makes it false.
bool NurZiffern(const QString& s) {
  if (s.isEmpty()) return false;
  for (const QChar c : s)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// The abbreviations of list NKZ, each quoted, so that one ending in a bracket ("*)") stands apart.
QString KuerzelListe() {
  QStringList codes, texte;
  // Returns empty when there are no options, no program, no open database, or the list cannot be
  // read. NotePruefen then leaves the abbreviation part out of its message.
  if (!klOptions || !klProg || !klProg->DBOpen || !klOptions->AuswahldatenRead(QStringLiteral("NKZ"), codes, texte))
    return QString();
  for (QString& code : codes) code = QStringLiteral("„%1“").arg(code);
  return codes.join(QStringLiteral(", "));
}

}  // namespace

TKLNotenArt NotenArtDerGruppe(const QString& AGruppe) {
  // Trimmed and upper-cased first, so " fehlzeiten" counts as FEHLZEITEN and " text" as free text.
  const QString g = AGruppe.trimmed().toUpper();
  if (g == QLatin1String("FEHLZEITEN")) return TKLNotenArt::Fehlzeit;
  if (g == QLatin1String("TEXT") || g == QLatin1String("DATEN") || g == QLatin1String("INFO") ||
      g == QLatin1String("AKF"))
    return TKLNotenArt::Frei;
  return TKLNotenArt::Note;
}

TKLEingabeUrteil NotePruefen(const QString& ANote) {
  const QString s = ANote.trimmed();
  if (s.isEmpty()) return Urteil(TKLEingabeUrteil::Gueltig, s);
  // The points scale applies only when the collection exists and its format is 2. Without a
  // collection, the check runs on the grade scale (level 1 of NoteZaehlstufe).
  const bool punkte = klNotensammlung && klNotensammlung->Notenformat == 2;
  // What is taken as a grade is what counts in the averages; points have no grade words.
  if (NoteZaehlstufe(s, punkte ? 2 : 1) >= 0) {
    // A value the scale accepts and that equals a grade word, ignoring case, is stored as the
    // word; any other accepted value keeps its trimmed form.
    for (const char* wort : kNotenworte)
      if (s.compare(QString::fromUtf8(wort), Qt::CaseInsensitive) == 0)
        return Urteil(TKLEingabeUrteil::Gueltig, QString::fromUtf8(wort));
    return Urteil(TKLEingabeUrteil::Gueltig, s);
  }
  QString code;
  // An abbreviation of list NKZ is stored as the code the lookup hands back, not as typed.
  if (NotenkuerzelSuchen(s, &code, nullptr)) return Urteil(TKLEingabeUrteil::Gueltig, code);
  // The refusal lists what the scale takes. Points have no grade words, so the words part is added
  // only on the grade scale.
  QStringList teile{punkte ? QStringLiteral("Punkte von 0 bis 15") : QStringLiteral("Noten von 1 bis 6, auch mit + oder -")};
  if (!punkte) teile << QStringLiteral("ein Notenwort (sehr gut bis ungenügend)");
  if (const QString kuerzel = KuerzelListe(); !kuerzel.isEmpty())
    teile << QStringLiteral("eines der Notenkürzel ") + kuerzel;
  const QString letztes = teile.takeLast();
  // The last part is joined with "oder" and the others with commas, so three parts read "A, B oder
  // C". A single part stands alone.
  const QString skala = teile.isEmpty() ? letztes : teile.join(QStringLiteral(", ")) + QStringLiteral(" oder ") + letztes;
  return Urteil(TKLEingabeUrteil::Ungueltig, s,
                QStringLiteral("„%1“ ist keine Note der Notenskala.\n\nBitte tragen Sie %2 ein.").arg(s, skala));
}

TKLEingabeUrteil FehlzeitPruefen(const QString& AWert, const QString& AFachKZ) {
  const QString s = AWert.trimmed();
  if (s.isEmpty()) return Urteil(TKLEingabeUrteil::Gueltig, s);
  // A subject key starting with FST, in any case, counts hours with the bound 4392 (366 × 12).
  // Every other key counts days with the bound 366.
  const bool stunden = AFachKZ.trimmed().startsWith(QLatin1String("FST"), Qt::CaseInsensitive);
  const int hoechstens = stunden ? kStundenSchuljahr : kTageSchuljahr;
  // More digits than any bound has are no count either (and no overflow).
  if (!NurZiffern(s) || s.size() > 5 || s.toInt() > hoechstens)
    return Urteil(TKLEingabeUrteil::Ungueltig, s,
                  QStringLiteral("„%1“ kann nicht als %2 eingetragen werden.\n\nFehlzeiten sind ganze Zahlen von 0 bis "
                                 "%3 (%4 eines Schuljahres).")
                      .arg(s, AFachKZ.trimmed())
                      .arg(hoechstens)
                      .arg(stunden ? QStringLiteral("Stunden") : QStringLiteral("Tage")));
  const QString wert = QString::number(s.toInt());  // "007" is 7
  // Only day counts are asked about. For "250" days the verdict is Fragen with the value "250"; an
  // hour count up to its bound is always valid.
  if (!stunden && s.toInt() > kUnterrichtstageSchuljahr)
    return Urteil(TKLEingabeUrteil::Fragen, wert,
                  QStringLiteral("%1 als %2 sind mehr, als ein Schuljahr Unterrichtstage hat.\n\nTrotzdem eintragen?")
                      .arg(wert, AFachKZ.trimmed()));
  return Urteil(TKLEingabeUrteil::Gueltig, wert);
}

TKLEingabeUrteil NotenfeldPruefen(const QString& AWert, const QString& AFachKZ, const QString& AGruppe) {
  switch (NotenArtDerGruppe(AGruppe)) {
    case TKLNotenArt::Note:
      return NotePruefen(AWert);
    case TKLNotenArt::Fehlzeit:
      return FehlzeitPruefen(AWert, AFachKZ);
    // Free-text groups (TEXT, DATEN, INFO, AKF) accept any value, trimmed, without a check.
    case TKLNotenArt::Frei:
      break;
  }
  return Urteil(TKLEingabeUrteil::Gueltig, AWert.trimmed());
}

TKLEingabeUrteil KursPruefen(const QString& AKurs, const QString& AFachKZ, const QString& AKursbezeichnungen) {
  const QString s = AKurs.trimmed();
  if (s.isEmpty()) return Urteil(TKLEingabeUrteil::Gueltig, s);
  QStringList kurse;
  // Asks GetToken for tokens 1 to 10 and keeps the nonempty trimmed ones, so a course beyond the
  // tenth token is never matched.
  for (int i = 1; i <= 10; ++i) {
    const QString k = GetToken(AKursbezeichnungen, QLatin1Char(','), quint8(i)).trimmed();
    if (!k.isEmpty()) kurse << k;
  }
  for (const QString& k : kurse)
    if (k.compare(s, Qt::CaseInsensitive) == 0) return Urteil(TKLEingabeUrteil::Gueltig, k);
  const QString frage =
      kurse.isEmpty()
          ? QStringLiteral("Das Fach %1 hat keine Kurse.\n\nDen Kurs „%2“ trotzdem eintragen?").arg(AFachKZ, s)
          : QStringLiteral("Den Kurs „%1“ gibt es im Fach %2 nicht (Kurse: %3).\n\nTrotzdem eintragen?")
                .arg(s, AFachKZ, kurse.join(QStringLiteral(", ")));
  return Urteil(TKLEingabeUrteil::Fragen, s, frage);
}

bool EingabeAnnehmen(const TKLEingabeUrteil& AUrteil) {
  switch (AUrteil.Ergebnis) {
    case TKLEingabeUrteil::Gueltig:
      return true;
    case TKLEingabeUrteil::Fragen:
      return ui::confirmDestructive(AUrteil.Grund, KLProgName());
    case TKLEingabeUrteil::Ungueltig:
      break;
  }
  // A refusal beeps, shows its reason and returns false, so the caller does not store the value.
  ui::prompter().beep();
  ui::showWarning(AUrteil.Grund);
  return false;
}
