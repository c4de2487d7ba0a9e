/*
 * Lists the classes a leaving can be carried out for, and carries it out. For each chosen class,
 * or for the marked pupils, the same pupils' IDs are read first and their half-year class is kept
 * through TSchuelerHalbjahrMerker. Then one UPDATE gives them class "<AB>", the leaving date and
 * NV false. All classes run in one transaction on the data file's connection, which ends with the
 * log line and the commit. A failed step rolls back every class and shows a warning. Locked pupils
 * are gathered by ID across the classes and only counted in the result.
 */
#include "exchange/KLSchuelerAbgang.h"

#include "core/Data.h"
#include "core/KLEinstellungen.h"
#include "core/KLKlassen.h"
#include "core/KLProg.h"
#include "core/KLSchuelerSperre.h"
#include "platform/db/Query.h"
#include "platform/ui/Prompt.h"
#include "school/KLSchuelerHalbjahr.h"
#include "school/klSchule.h"
#include "school/klSchuleSchule.h"

namespace {

// A leaving writes, so it needs an open data file that is not read-only and an open connection;
// klProg and dmData are checked before they are used.
bool dateiBereit() { return klProg && klProg->DBOpen && !klProg->ReadOnly && dmData && dmData->DBConnection.isOpen(); }

}  // namespace

QStringList SchuelerAbgangKlassen() {
  QStringList klassen;
  if (klProg && klProg->DBOpen && dmData) {
    // COALESCE lets pupils without a class appear as the empty class. The SQL result in German
    // order is then passed through KlassenSortieren.
    db::Query q(&dmData->DBConnection,
                QStringLiteral("SELECT DISTINCT COALESCE(Klasse, '') AS K FROM Schueler WHERE COALESCE(Klasse, '') <> "
                               "'<AB>' ORDER BY ") +
                    db::germanOrder(QStringLiteral("K")));
    if (q.open())
      for (; !q.eof(); q.next()) klassen << q.asString(QStringLiteral("K"));
    KlassenSortieren(klassen);
  }
  // Appended even when no data file is open or the query fails, so the list is never empty.
  klassen << kAbgangMarkiert;
  return klassen;
}

bool SchuelerAbgangAusfuehren(const QStringList& AKlassen, const QDate& ADatum, QStringList& AZeilen) {
  AZeilen.clear();
  // An invalid date refuses the whole leaving before any statement is prepared.
  if (!dateiBereit() || !ADatum.isValid()) return false;
  db::Connection& c = dmData->DBConnection;
  // Locked pupils stay in their class; they are counted with the same condition.
  const QString wo = QStringLiteral("WHERE (ID IS NOT NULL)\n");
  // NVAlt is bound to true, so only pupils whose NV is not true move (NULL counts as 0); flagged
  // pupils keep their class.
  const QString nichtVersetzt = QStringLiteral("\nAND (COALESCE(NV, 0) <> :NVAlt)");
  const QString kopf =
      QStringLiteral("UPDATE Schueler\nSET Abgangdatum=:Abgangdatum\n, Klasse=:NeuKlasse\n, NV=:NVNeu\n") + wo;
  // Appended to the UPDATEs and to the ID selections alike, so the pupils it excludes are neither
  // moved nor remembered.
  const QString frei = QStringLiteral("\nAND ") + SchuelerFreiSQL();
  const QString markiertWo = QStringLiteral("AND (M=:Mark)") + nichtVersetzt;
  const QString klasseWo = QStringLiteral("AND (COALESCE(Klasse, '')=:AltKlasse)") + nichtVersetzt;
  db::Query markiert(&c, kopf + markiertWo + frei);
  db::Query klasse(&c, kopf + klasseWo + frei);
  // Each leaver keeps the class and level of the half-year he leaves in, for its report card.
  const QString auswahl = QStringLiteral("SELECT ID FROM Schueler\n") + wo;
  // The ID selections repeat the UPDATE conditions, so exactly the pupils about to move get their
  // half-year kept.
  db::Query markiertIDs(&c, auswahl + markiertWo + frei);
  db::Query klasseIDs(&c, auswahl + klasseWo + frei);
  TSchuelerHalbjahrMerker halbjahr(c);
  // Without klSchule the half-year is kept as school year 0, half-year 0.
  const int sj = klSchule ? SchuljahrToJahr(klSchule->Schuljahr) : 0;
  const int hj = klSchule ? klSchule->Halbjahr : 0;
  // From here on every failure rolls back, so the pupil table changes for all classes or for none.
  if (!c.begin()) return false;
  QStringList zeilen;
  // A set, so a locked pupil found both by his class and by the marked entry is counted once.
  QSet<int> gesperrt;
  for (const QString& k : AKlassen) {
    const bool mark = k == kAbgangMarkiert;
    db::Query& q = mark ? markiert : klasse;
    // The same bindings go to the UPDATE, the ID selection and SchuelerGesperrtIDs. Class "5a",
    // for example, binds NVAlt=true and AltKlasse="5a".
    const QList<QPair<QString, QVariant>> werte{
        {QStringLiteral("NVAlt"), true},
        mark ? qMakePair(QStringLiteral("Mark"), QVariant(true)) : qMakePair(QStringLiteral("AltKlasse"), QVariant(k))};
    q.setParam(QStringLiteral("Abgangdatum"), ADatum);
    q.setParam(QStringLiteral("NeuKlasse"), QStringLiteral("<AB>"));
    q.setParam(QStringLiteral("NVNeu"), false);
    for (const auto& [name, wert] : werte) q.setParam(name, wert);
    // Given the class condition without the SchuelerFreiSQL part, so it sees the pupils that the
    // two statements leave out.
    gesperrt += SchuelerGesperrtIDs(QStringLiteral("(ID IS NOT NULL)\n") + (mark ? markiertWo : klasseWo), werte);
    db::Query& ids = mark ? markiertIDs : klasseIDs;
    for (const auto& [name, wert] : werte) ids.setParam(name, wert);
    // The half-years are kept before the UPDATE: once it runs, the pupils no longer match
    // AltKlasse and their class would be "<AB>". The loop stops at the first Merken that fails.
    bool gemerkt = ids.open();
    for (; gemerkt && !ids.eof(); ids.next()) gemerkt = halbjahr.Merken(int(ids.asInteger(QStringLiteral("ID"))), sj, hj);
    ids.close();
    // The error text is taken before the rollback, and the rollback also undoes the classes
    // already done.
    if (!gemerkt || !q.execute()) {
      const QString fehler = c.lastErrorMessage();
      c.rollback();
      ui::showWarning(QStringLiteral("Der Abgang ließ sich nicht durchführen; nichts wurde geändert.\n\n") + fehler);
      return false;
    }
    zeilen << QStringLiteral("Klasse ") + k + QStringLiteral("  Abgang am ") + ADatum.toString(QStringLiteral("dd.MM.yyyy"));
  }
  // A log line is written only when some class was carried out and settings exist. If writing it
  // fails, the leaving is rolled back like a failed statement.
  const bool protokoll =
      zeilen.isEmpty() || !klOptions ||
      klOptions->WriteProtokoll(QStringLiteral("Schüler - Abgang: ") + AKlassen.join(QStringLiteral(", ")) +
                                QStringLiteral(" am ") + ADatum.toString(QStringLiteral("dd.MM.yyyy")));
  if (!protokoll || !c.commit()) {
    c.rollback();
    ui::showWarning(QStringLiteral("Der Abgang ließ sich nicht speichern; nichts wurde geändert."));
    return false;
  }
  // Filled only after the commit, so the caller gets no lines when the leaving failed.
  AZeilen = zeilen;
  if (!gesperrt.isEmpty()) AZeilen << SchuelerGesperrtHinweis(int(gesperrt.size()));
  return true;
}
