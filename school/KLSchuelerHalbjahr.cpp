#include "school/KLSchuelerHalbjahr.h"

#include "core/Data.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "school/klSchule.h"
#include "school/klSchuleSchueler.h"
#include "school/klSchuleSchule.h"

namespace {

TZeugnisHalbjahr* s_aktiv = nullptr;

bool Offen() { return dmData && dmData->DBConnection.isOpen(); }

}  // namespace

std::optional<TSchuelerHalbjahr> SchuelerHalbjahrLesen(int ASID, int ASJ, int AHJ) {
  if (!Offen() || ASID <= 0) return std::nullopt;
  // A file of an earlier version opened for reading only has no such table: nothing is kept there.
  const db::ErrorsToCaller still(dmData->DBConnection);
  db::Query q(&dmData->DBConnection,
              QStringLiteral("SELECT Klasse, Stufe FROM SchuelerHalbjahre WHERE SID=:SID AND SJ=:SJ AND HJ=:HJ"));
  q.setParam(QStringLiteral("SID"), ASID);
  q.setParam(QStringLiteral("SJ"), ASJ);
  q.setParam(QStringLiteral("HJ"), AHJ);
  if (!q.open() || q.eof()) return std::nullopt;
  TSchuelerHalbjahr h;
  h.Klasse = q.asString(QStringLiteral("Klasse"));
  h.Stufe = int(q.asInteger(QStringLiteral("Stufe")));
  return h;
}

bool SchuelerHalbjahrMerken(const QList<int>& ASIDs, int ASJ, int AHJ) {
  if (!Offen() || ASJ <= 0 || AHJ < 1 || AHJ > 2) return false;
  const db::ErrorsToCaller still(dmData->DBConnection, true);
  db::Query q(&dmData->DBConnection,
              QStringLiteral("INSERT OR IGNORE INTO SchuelerHalbjahre (SID, SJ, HJ, Klasse, Stufe)\r\n"
                             "SELECT ID, :SJ, :HJ, Klasse, Stufe FROM Schueler\r\n"
                             "WHERE ID=:SID AND (Klasse IS NULL OR Klasse<>'<AB>')"));
  for (int sid : ASIDs) {
    q.setParam(QStringLiteral("SID"), sid);
    q.setParam(QStringLiteral("SJ"), ASJ);
    q.setParam(QStringLiteral("HJ"), AHJ);
    if (!q.execute()) return false;
  }
  return true;
}

bool SchuelerHalbjahrMerkenAktuell(const QList<int>& ASIDs) {
  if (!klSchule) return false;
  return SchuelerHalbjahrMerken(ASIDs, SchuljahrToJahr(klSchule->Schuljahr), klSchule->Halbjahr);
}

TZeugnisHalbjahr::TZeugnisHalbjahr(int ASJ, int AHJ) : FSJ(ASJ), FHJ(AHJ), FVorher(s_aktiv) { s_aktiv = this; }

TZeugnisHalbjahr::~TZeugnisHalbjahr() { s_aktiv = FVorher; }

void TZeugnisHalbjahr::Anwenden(TKLSchuelerDaten& ASchueler) {
  if (!s_aktiv) return;
  if (const auto h = SchuelerHalbjahrLesen(ASchueler.ID, s_aktiv->FSJ, s_aktiv->FHJ)) {
    ASchueler.Klasse = h->Klasse;
    ASchueler.Stufe = h->Stufe;
  } else if (ASchueler.Klasse == QLatin1String("<AB>") && ASchueler.Abgangstufe > 0) {
    ASchueler.Stufe = ASchueler.Abgangstufe;
  }
}
