#include "school/KLDatenLoeschen.h"

#include "core/Data.h"
#include "school/KLSchuelerAuswahl.h"
#include "school/KLSchuldatenDB.h"
#include "school/KLSchuldatenDBIntern.h"

namespace {

const QString kFehler = QStringLiteral("Die Daten konnten nicht gelöscht werden.");

}  // namespace

QList<int> AbgaengerIDListe() {
  QList<int> ids;
  if (!schuldaten::DateiOffen()) return ids;
  db::Query q(&dmData->DBConnection, QStringLiteral("SELECT ID FROM Schueler WHERE Klasse=:Klasse"));
  q.setParam(QStringLiteral("Klasse"), QStringLiteral("<AB>"));
  if (q.open())
    for (; !q.eof(); q.next()) ids << int(q.asInteger(QStringLiteral("ID")));
  return ids;
}

bool LoescheSchueler(const QList<int>& AIDs, const QString& AProtokoll) {
  return SchuelerSammelaenderung(AProtokoll, kFehler, [&] {
    return SchuelerSQL(QStringLiteral("DELETE FROM Notensammlung WHERE SID=:ID"), {}, &AIDs) &&
           SchuelerSQL(QStringLiteral("DELETE FROM Dokumente WHERE PID=:ID"), {}, &AIDs) &&
           SchuelerSQL(QStringLiteral("DELETE FROM Schueler WHERE ID=:ID"), {}, &AIDs);
  });
}

bool LoescheNoten(int ASJ, int AHJ, const QString& AFachKZ, const QList<int>& ASIDs, bool AAlleSchueler,
                  const QString& AProtokoll) {
  QString sql = QStringLiteral("DELETE FROM Notensammlung WHERE ID IS NOT NULL");
  if (ASJ > 0) sql += QStringLiteral("\r\nAND SJ=:SJ");
  if (ASJ > 0 && AHJ > 0) sql += QStringLiteral("\r\nAND HJ=:HJ");
  if (!AFachKZ.isEmpty()) sql += QStringLiteral("\r\nAND FachKZ=:FachKZ");
  if (!AAlleSchueler) sql += QStringLiteral("\r\nAND SID=:ID");
  return SchuelerSammelaenderung(AProtokoll, kFehler, [&] {
    return SchuelerSQL(sql,
                       {{QStringLiteral("SJ"), ASJ}, {QStringLiteral("HJ"), AHJ}, {QStringLiteral("FachKZ"), AFachKZ}},
                       AAlleSchueler ? nullptr : &ASIDs);
  });
}

bool LoescheDokumente(const QString& AProtokoll) {
  return SchuelerSammelaenderung(AProtokoll, kFehler, [] { return SchuelerSQL(QStringLiteral("DELETE FROM Dokumente"), {}); });
}

bool LoescheNVMarkierungen(const QString& AProtokoll) {
  return SchuelerSammelaenderung(AProtokoll, kFehler, [] { return SchuelerResetNV(); });
}

bool LoescheAlleDaten(const QString& AProtokoll) {
  return SchuelerSammelaenderung(AProtokoll, kFehler, [] {
    return SchuelerSQL(QStringLiteral("DELETE FROM Schueler"), {}) &&
           SchuelerSQL(QStringLiteral("DELETE FROM Notensammlung"), {}) &&
           SchuelerSQL(QStringLiteral("DELETE FROM Dokumente"), {});
  });
}

QStringList NotenFaecherHJ(int ASJ, int AHJ) {
  QStringList faecher;
  if (!schuldaten::DateiOffen()) return faecher;
  db::Query q(&dmData->DBConnection,
              QStringLiteral("SELECT DISTINCT FachKZ FROM Notensammlung WHERE SJ=:SJ AND HJ=:HJ AND FachKZ<>'' ORDER BY FachKZ"));
  q.setParam(QStringLiteral("SJ"), ASJ);
  q.setParam(QStringLiteral("HJ"), AHJ);
  if (q.open())
    for (; !q.eof(); q.next()) faecher << q.asString(QStringLiteral("FachKZ"));
  return faecher;
}
