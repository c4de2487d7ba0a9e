#include "exchange/KLSchuelerAbgang.h"

#include "core/Data.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "platform/db/Query.h"
#include "platform/ui/Prompt.h"

namespace {

bool dateiBereit() { return klProg && klProg->DBOpen && !klProg->ReadOnly && dmData && dmData->DBConnection.isOpen(); }

}  // namespace

QStringList SchuelerAbgangKlassen() {
  QStringList klassen;
  if (klProg && klProg->DBOpen && dmData) {
    db::Query q(&dmData->DBConnection,
                QStringLiteral("SELECT DISTINCT COALESCE(Klasse, '') AS K FROM Schueler WHERE COALESCE(Klasse, '') <> "
                               "'<AB>' ORDER BY ") +
                    db::germanOrder(QStringLiteral("K")));
    if (q.open())
      for (; !q.eof(); q.next()) klassen << q.asString(QStringLiteral("K"));
  }
  klassen << kAbgangMarkiert;
  return klassen;
}

bool SchuelerAbgangAusfuehren(const QStringList& AKlassen, const QDate& ADatum, QStringList& AZeilen) {
  AZeilen.clear();
  if (!dateiBereit() || !ADatum.isValid()) return false;
  db::Connection& c = dmData->DBConnection;
  const QString kopf = QStringLiteral(
      "UPDATE Schueler\nSET Abgangdatum=:Abgangdatum\n, Klasse=:NeuKlasse\n, NV=:NVNeu\nWHERE (ID IS NOT NULL)\n");
  const QString nichtVersetzt = QStringLiteral("\nAND (COALESCE(NV, 0) <> :NVAlt)");
  db::Query markiert(&c, kopf + QStringLiteral("AND (M=:Mark)") + nichtVersetzt);
  db::Query klasse(&c, kopf + QStringLiteral("AND (COALESCE(Klasse, '')=:AltKlasse)") + nichtVersetzt);
  if (!c.begin()) return false;
  QStringList zeilen;
  for (const QString& k : AKlassen) {
    db::Query& q = k == kAbgangMarkiert ? markiert : klasse;
    q.setParam(QStringLiteral("Abgangdatum"), ADatum);
    q.setParam(QStringLiteral("NeuKlasse"), QStringLiteral("<AB>"));
    q.setParam(QStringLiteral("NVNeu"), false);
    q.setParam(QStringLiteral("NVAlt"), true);
    if (&q == &markiert)
      q.setParam(QStringLiteral("Mark"), true);
    else
      q.setParam(QStringLiteral("AltKlasse"), k);
    if (!q.execute()) {
      const QString fehler = c.lastErrorMessage();
      c.rollback();
      ui::showWarning(QStringLiteral("Der Abgang ließ sich nicht durchführen; nichts wurde geändert.\n\n") + fehler);
      return false;
    }
    zeilen << QStringLiteral("Klasse ") + k + QStringLiteral("  Abgang am ") + ADatum.toString(QStringLiteral("dd.MM.yyyy"));
  }
  const bool protokoll =
      zeilen.isEmpty() || !klOptions ||
      klOptions->WriteProtokoll(QStringLiteral("Schüler - Abgang: ") + AKlassen.join(QStringLiteral(", ")) +
                                QStringLiteral(" am ") + ADatum.toString(QStringLiteral("dd.MM.yyyy")));
  if (!protokoll || !c.commit()) {
    c.rollback();
    ui::showWarning(QStringLiteral("Der Abgang ließ sich nicht speichern; nichts wurde geändert."));
    return false;
  }
  AZeilen = zeilen;
  return true;
}
