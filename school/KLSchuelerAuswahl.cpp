/*
 * Builds the pupil selection of the main window's grid and runs bulk changes on it. The list and
 * the count read the grid's query, wrapped to its SID column, through the data module's connection
 * and give empty or 0 when no file is open. SchuelerSammelaenderung wraps the caller's work and
 * its log line in one all-or-nothing transaction and turns a failure into a single message.
 * SchuelerSQL is the usual work step: it borrows the data module's shared query and leaves it
 * closed.
 */
#include "school/KLSchuelerAuswahl.h"

#include "core/Data.h"
#include "core/KLDBFehler.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "core/KLSchreibschutz.h"
#include "core/KLSound.h"
#include "platform/db/LostFileToHandler.h"
#include "platform/ui/Prompt.h"
#include "school/KLSchuldatenDBIntern.h"

namespace {


// The log line of the change, inside its transaction.
bool Protokoll(const QString& AText) {
  // Without an options object this returns false, so the surrounding transaction is rolled back
  // rather than stored without its log line.
  return klOptions && klOptions->WriteProtokoll(AText);
}

}  // namespace

// The grid's statement must yield a column named SID; the outer select keeps only that column.
QString SchuelerAuswahlIDs() { return QStringLiteral("SELECT SID FROM (") + SchuelerAuswahlSQL() + QStringLiteral(")"); }

QList<int> SchuelerAuswahlIDListe() {
  QList<int> ids;
  if (!schuldaten::DateiOffen()) return ids;
  db::Query q(&dmData->DBConnection, SchuelerAuswahlIDs());
  if (q.open())
    for (; !q.eof(); q.next()) ids << int(q.asInteger(QStringLiteral("SID")));
  return ids;
}

int SchuelerAuswahlAnzahl() {
  if (!schuldaten::DateiOffen()) return 0;
  db::Query q(&dmData->DBConnection, QStringLiteral("SELECT COUNT(*) AS Anzahl FROM (") + SchuelerAuswahlIDs() +
                                         QStringLiteral(")"));
  return q.open() && !q.eof() ? int(q.asInteger(QStringLiteral("Anzahl"))) : 0;
}

bool SchuelerSammelaenderung(const QString& AProtokoll, const QString& AFehler, const std::function<bool()>& AWork) {
  if (klProg && klProg->ReadOnly) {
    ui::showMessage(SchreibschutzText());
    return false;
  }
  ui::prompter().setBusyCursor(true);
  db::Connection& datei = dmData->DBConnection;
  // The count before the change lets the failure branch tell a database error from AWork simply
  // returning false.
  const quint64 fehlerVorher = datei.errorCount();
  bool ok = false;
  {
    // Said once, below, with the reason: a file another program took away is the data module's to say.
    const db::LostFileToHandler still(datei);
    ok = schuldaten::AllesOderNichts(QStringLiteral("Sammelaenderung"), [&] {
      // The log line is written only after AWork succeeded; a false from either part undoes the
      // whole change.
      return AWork() && (AProtokoll.isEmpty() || Protokoll(AProtokoll));
    });
  }
  // The cursor is reset before any message so the message is not shown under the busy cursor.
  ui::prompter().setBusyCursor(false);
  if (ok) return true;
  // A reason is added only when this change raised a new database error and the error is not a
  // lost file the data module has already taken up. When AWork returned false on its own, the user
  // sees only AFehler and "nothing changed".
  const bool grund = datei.errorCount() != fehlerVorher && !(datei.fileLost() && dmData->DateiVerloren());
  if (grund && !datei.fileProblem().isEmpty()) dmData->ProblemGesagt(datei.fileProblem());
  ui::showMessage(AFehler + (grund ? QStringLiteral("\n\n") + DatenbankFehlerText(datei) : QString()) +
                  QStringLiteral("\n\nEs wurde nichts verändert."));
  return false;
}

bool SchuelerSQL(const QString& ASql, const QList<QPair<QString, QVariant>>& AWerte, const QList<int>* AIDs) {
  db::Query& qy = dmData->QY;
  // Closing first releases whatever the shared query last held before its statement is replaced.
  qy.close();
  qy.setSql(ASql);
  for (const auto& [name, wert] : AWerte) qy.setParam(name, wert);
  bool ok = true;
  if (!AIDs) {
    ok = qy.execute();
  } else {
    for (int id : *AIDs) {
      // Only :ID is rebound per round; the values of AWerte stay bound. An empty list executes
      // nothing and returns true.
      qy.setParam(QStringLiteral("ID"), id);
      if (!(ok = qy.execute())) break;
    }
  }
  qy.close();
  return ok;
}

bool SchuelerSammelFrage(const QString& AInstruction, const QString& AContent, const QString& AButton) {
  return ui::confirmAction(KLProgName(), ui::Icon::Question, AInstruction, AContent, AButton);
}

void SchuelerSammelFertig(const QString& AInstruction, const QString& AContent) {
  PlaySoundRes(QStringLiteral("signal"));
  ui::TaskDialog d;
  d.title = KLProgName();
  d.icon = ui::Icon::Information;
  d.instruction = AInstruction;
  d.content = AContent;
  ui::taskDialog(d);
}
