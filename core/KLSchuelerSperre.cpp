/*
 * Keeps locked pupils out of changes. Lock conditions are built as SQL text for callers' queries.
 * Locked IDs are read from the open data file to filter or count the pupils a change would touch,
 * and their names are read for the note. A single dataset record is tested against its stored
 * lock. Every query needs an open file; without one the reading functions return empty results.
 */
#include "core/KLSchuelerSperre.h"

#include "core/Data.h"
#include "core/KLProg.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Query.h"
#include "platform/ui/Prompt.h"

namespace {

// All four checks are needed before a query may run on dmData->DBConnection.
bool dateiOffen() { return klProg && klProg->DBOpen && dmData && dmData->DBConnection.isOpen(); }

// COALESCE makes a NULL lock count as 0, i.e. free.
const QString kGesperrt = QStringLiteral("COALESCE(MLock, 0) <> 0");

}  // namespace

const QString kSchuelerGesperrt = QStringLiteral("Der Schüler ist gesperrt. Daten können nicht geändert werden.");

QString SchuelerFreiSQL() { return QStringLiteral("COALESCE(MLock, 0) = 0"); }

QString SchuelerFreiSQL(const QString& ASpalte) {
  // %1 appears twice and takes ASpalte both times: "N.SID" gives "(N.SID IS NULL OR N.SID NOT IN
  // (SELECT ID FROM Schueler WHERE COALESCE(MLock, 0) <> 0))".
  return QStringLiteral("(%1 IS NULL OR %1 NOT IN (SELECT ID FROM Schueler WHERE %2))").arg(ASpalte, kGesperrt);
}

QSet<int> SchuelerGesperrtIDs(const QString& ABedingung, const QList<QPair<QString, QVariant>>& AWerte) {
  QSet<int> ids;
  if (!dateiOffen()) return ids;
  QString sql = QStringLiteral("SELECT ID FROM Schueler WHERE ") + kGesperrt;
  // The caller's condition is parenthesised so an OR inside it cannot bypass the lock test.
  if (!ABedingung.isEmpty()) sql += QStringLiteral(" AND (") + ABedingung + QStringLiteral(")");
  db::Query q(&dmData->DBConnection, sql);
  for (const auto& [name, wert] : AWerte) q.setParam(name, wert);
  // A query that fails to open yields an empty set, the same as no locked pupil.
  if (q.open())
    for (; !q.eof(); q.next()) ids.insert(int(q.asInteger(QStringLiteral("ID"))));
  return ids;
}

QStringList SchuelerNamen(const QSet<int>& AIDs) {
  QStringList namen;
  if (AIDs.isEmpty() || !dateiOffen()) return namen;
  QStringList ids;
  // The IN list is built from integers, so it needs no quoting.
  for (int id : AIDs) ids << QString::number(id);
  db::Query q(&dmData->DBConnection, QStringLiteral("SELECT Name, Vorname, Klasse FROM Schueler WHERE ID IN (%1) ORDER BY %2, %3")
                                         .arg(ids.join(QLatin1Char(',')), db::germanOrder(QStringLiteral("Name")),
                                              db::germanOrder(QStringLiteral("Vorname"))));
  if (q.open())
    for (; !q.eof(); q.next()) {
      const QString klasse = q.asString(QStringLiteral("Klasse"));
      // E.g. "Name, Vorname (7b)"; without a class the parentheses are left out.
      namen << q.asString(QStringLiteral("Name")) + QStringLiteral(", ") + q.asString(QStringLiteral("Vorname")) +
                   (klasse.isEmpty() ? QString() : QStringLiteral(" (") + klasse + QLatin1Char(')'));
    }
  return namen;
}

int SchuelerGesperrtAussortieren(QList<int>& AIDs) {
  // Reads every locked pupil of the file, not only those in AIDs.
  const QSet<int> gesperrt = SchuelerGesperrtIDs();
  if (gesperrt.isEmpty()) return 0;
  // removeIf returns how many entries it removed.
  return int(AIDs.removeIf([&gesperrt](int id) { return gesperrt.contains(id); }));
}

int SchuelerGesperrtAnzahl(const QString& ABedingung, const QList<QPair<QString, QVariant>>& AWerte) {
  return int(SchuelerGesperrtIDs(ABedingung, AWerte).size());
}

bool SchuelerNurMarkeGeaendert(const db::Dataset& ADataSet) {
  for (int i = 0; i < ADataSet.fieldCount(); ++i) {
    const QString name = ADataSet.fieldNameAt(i);
    // Field names compare case-insensitively; with no modified field at all the result is true.
    if (ADataSet.isModified(name) && name.compare(QLatin1String("M"), Qt::CaseInsensitive) != 0 &&
        name.compare(QLatin1String("MLock"), Qt::CaseInsensitive) != 0)
      return false;
  }
  return true;
}

bool SchuelerGesperrtGespeichert(const db::Dataset& ADataSet) {
  // The lock as stored decides, not the pending value: unlocking and changing in one post counts as locked.
  if (ADataSet.state() != db::Dataset::State::Edit || !ADataSet.connection()) return false;
  db::Query q(ADataSet.connection(),
              QStringLiteral("SELECT ") + kGesperrt + QStringLiteral(" AS Gesperrt FROM Schueler WHERE ID = :ID"));
  q.setParam(QStringLiteral("ID"), ADataSet.asInteger(QStringLiteral("ID")));
  // A row missing in the table counts as not locked.
  return q.open() && !q.eof() && q.asBool(QStringLiteral("Gesperrt"));
}

QString SchuelerGesperrtHinweis(int AAnzahl) {
  if (AAnzahl <= 0) return {};
  // Singular and plural sentences differ in more than the number, hence two texts.
  if (AAnzahl == 1) return QStringLiteral("1 gesperrter Schüler wurde übersprungen; seine Daten bleiben unverändert.");
  return QStringLiteral("%1 gesperrte Schüler wurden übersprungen; ihre Daten bleiben unverändert.").arg(AAnzahl);
}

void SchuelerGesperrtMelden(int AAnzahl) {
  if (AAnzahl > 0) ui::showMessage(SchuelerGesperrtHinweis(AAnzahl));
}
