/*
 * Keeps, for each pupil and report half-year (school year SJ, half-year HJ 1 or 2), the class and
 * level he had, in the table SchuelerHalbjahre, so report cards printed later show that
 * half-year's class rather than today's. Rows are added with INSERT OR IGNORE, so an insert that
 * conflicts with an existing row leaves that row as it is. Edits of a pupil's class or level
 * correct the row of the current half-year through SchuelerHalbjahrMitschreiben until the second
 * half-year is marked closed in the options. TZeugnisHalbjahr is a scoped marker: while an
 * instance lives, Klasse and Anwenden read its half-year's row. Instances nest through s_aktiv and
 * FVorher and must end in reverse order of creation.
 */
#include "school/KLSchuelerHalbjahr.h"

#include "core/Data.h"
#include "core/KLEinstellungen.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Query.h"
#include "school/klSchule.h"
#include "school/klSchuleSchueler.h"
#include "school/klSchuleSchule.h"

namespace {

// The innermost living TZeugnisHalbjahr; null when none exists.
TZeugnisHalbjahr* s_aktiv = nullptr;

// With no data module or a closed connection, readers return nothing and writers return false.
bool Offen() { return dmData && dmData->DBConnection.isOpen(); }

// The options entry holding, as a number, the school year whose second half-year was closed by
// SchuelerHalbjahrAbschliessen.
const QString kAbschlussKategorie = QStringLiteral("VERSETZUNG");
const QString kAbschlussName = QStringLiteral("Abgeschlossen");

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
  // No row yields nullopt, and callers fall back to the pupil's present values.
  if (!q.open() || q.eof()) return std::nullopt;
  TSchuelerHalbjahr h;
  h.Klasse = q.asString(QStringLiteral("Klasse"));
  h.Stufe = int(q.asInteger(QStringLiteral("Stufe")));
  return h;
}

namespace {

// Only HJ 1 and 2 of a positive school year count; SJ 0 or HJ 3 names no report half-year.
bool HalbjahrGueltig(int ASJ, int AHJ) { return ASJ > 0 && AHJ >= 1 && AHJ <= 2; }

void HalbjahrBinden(db::Query& AQuery, int ASID, int ASJ, int AHJ) {
  AQuery.setParam(QStringLiteral("SID"), ASID);
  AQuery.setParam(QStringLiteral("SJ"), ASJ);
  AQuery.setParam(QStringLiteral("HJ"), AHJ);
}

}  // namespace

// FJetzt copies the pupil's present class and level, FAusDatei stores given ones. Both statements
// are built once and rebound on each call, so one instance can serve a whole loop of pupils.
TSchuelerHalbjahrMerker::TSchuelerHalbjahrMerker(db::Connection& AConn)
    // A pupil without a class keeps nothing: the class given to him later is the one his card shows.
    : FJetzt(&AConn, QStringLiteral("INSERT OR IGNORE INTO SchuelerHalbjahre (SID, SJ, HJ, Klasse, Stufe)\r\n"
                                    "SELECT ID, :SJ, :HJ, Klasse, Stufe FROM Schueler\r\n"
                                    "WHERE ID=:SID AND TRIM(COALESCE(Klasse, ''))<>'' AND Klasse<>'<AB>'")),
      FAusDatei(&AConn, QStringLiteral("INSERT OR IGNORE INTO SchuelerHalbjahre (SID, SJ, HJ, Klasse, Stufe)\r\n"
                                       "SELECT ID, :SJ, :HJ, :Klasse, :Stufe FROM Schueler WHERE ID=:SID")) {}

bool TSchuelerHalbjahrMerker::Merken(int ASID, int ASJ, int AHJ) {
  if (!HalbjahrGueltig(ASJ, AHJ)) return true;  // no half-year of a report card: nothing to keep
  HalbjahrBinden(FJetzt, ASID, ASJ, AHJ);
  // A pupil without a class or marked "<AB>" inserts no row, and the execution still counts as
  // success.
  return FJetzt.execute();
}

bool TSchuelerHalbjahrMerker::EintragMerken(int ASID, int ASJ, int AHJ) {
  // Today's class is no record of an earlier year's: there the card's note says that none is kept.
  if (!klSchule || ASJ != SchuljahrToJahr(klSchule->Schuljahr)) return true;
  return Merken(ASID, ASJ, AHJ);
}

bool TSchuelerHalbjahrMerker::Uebernehmen(int ASID, int ASJ, int AHJ, const QString& AKlasse, int AStufe) {
  if (!HalbjahrGueltig(ASJ, AHJ)) return true;
  // With no usable class given, the pupil's present class is kept instead, but only for the
  // current school year.
  if (AKlasse.trimmed().isEmpty() || AKlasse == QLatin1String("<AB>")) return EintragMerken(ASID, ASJ, AHJ);
  HalbjahrBinden(FAusDatei, ASID, ASJ, AHJ);
  FAusDatei.setParam(QStringLiteral("Klasse"), AKlasse);
  // A level of 0 or below is stored as NULL.
  FAusDatei.setParam(QStringLiteral("Stufe"), AStufe > 0 ? QVariant(AStufe) : QVariant());
  return FAusDatei.execute();
}

namespace {

// The half-year the school data stand in; false when they name none.
bool AktuellesHalbjahr(int& ASJ, int& AHJ) {
  ASJ = klSchule ? SchuljahrToJahr(klSchule->Schuljahr) : 0;
  AHJ = klSchule ? klSchule->Halbjahr : 0;
  return HalbjahrGueltig(ASJ, AHJ);
}

bool HalbjahrAbgeschlossen(int ASJ, int AHJ) {
  // Only the second half-year can be closed: the stored text must equal QString::number(ASJ)
  // exactly.
  return AHJ == 2 && klOptions &&
         klOptions->ReadDBString(kAbschlussKategorie, kAbschlussName, QString()) == QString::number(ASJ);
}

}  // namespace

bool SchuelerHalbjahrMerken(const QList<int>& ASIDs, int ASJ, int AHJ) {
  if (!Offen() || !HalbjahrGueltig(ASJ, AHJ)) return false;
  const db::ErrorsToCaller still(dmData->DBConnection, true);
  TSchuelerHalbjahrMerker merker(dmData->DBConnection);
  // Stops at the first failure; rows already inserted stay unless the caller's transaction is
  // rolled back.
  for (int sid : ASIDs)
    if (!merker.Merken(sid, ASJ, AHJ)) return false;
  return true;
}

bool SchuelerHalbjahrEintragMerken(int ASID, int ASJ, int AHJ) {
  if (!Offen()) return false;
  const db::ErrorsToCaller still(dmData->DBConnection, true);
  return TSchuelerHalbjahrMerker(dmData->DBConnection).EintragMerken(ASID, ASJ, AHJ);
}

bool SchuelerHalbjahrBerichtigen(const QString& ABedingung, const QList<QPair<QString, QVariant>>& AWerte,
                                 const QVariant& AKlasse, const QVariant& AStufe, bool AMitStufe) {
  if (!Offen()) return false;
  int sj = 0, hj = 0;
  // True here means nothing to do, not a failure.
  if (!AktuellesHalbjahr(sj, hj)) return true;  // no half-year whose row could follow
  // After the year-end promotion the closing half-year keeps what it had: a class given now is the next
  // half-year's (a row holding the class before the promotion would not follow anyway, that of a
  // leaver or of a pupil the promotion left in his class would).
  if (HalbjahrAbgeschlossen(sj, hj)) return true;
  const db::ErrorsToCaller still(dmData->DBConnection, true);
  // Unqualified names of the condition are the pupil's (the innermost table).
  db::Query q(&dmData->DBConnection,
              QStringLiteral("UPDATE SchuelerHalbjahre\r\n"
                             "SET Klasse=COALESCE(:NeuKlasse, (SELECT s.Klasse FROM Schueler s WHERE s.ID=SchuelerHalbjahre.SID))\r\n"
                             ", Stufe=CASE WHEN :MitStufe=1 THEN :NeuStufe\r\n"
                             "  ELSE (SELECT s.Stufe FROM Schueler s WHERE s.ID=SchuelerHalbjahre.SID) END\r\n"
                             "WHERE SJ=:HalbjahrSJ AND HJ=:HalbjahrHJ AND SID IN (SELECT s.ID FROM Schueler s\r\n"
                             "  WHERE (%1)\r\n"
                             "  AND TRIM(COALESCE(:NeuKlasse, s.Klasse, ''))<>'' AND COALESCE(:NeuKlasse, s.Klasse)<>'<AB>'\r\n"
                             "  AND (s.Klasse='<AB>' OR (s.Klasse=SchuelerHalbjahre.Klasse\r\n"
                             "    AND (COALESCE(SchuelerHalbjahre.Stufe, 0)=0 OR SchuelerHalbjahre.Stufe=s.Stufe))))")
                  .arg(ABedingung));
  for (const auto& [name, wert] : AWerte) q.setParam(name, wert);
  // A null class binds NULL so the pupil's own class applies; any other value is trimmed.
  q.setParam(QStringLiteral("NeuKlasse"), AKlasse.isNull() ? QVariant() : QVariant(AKlasse.toString().trimmed()));
  q.setParam(QStringLiteral("MitStufe"), AMitStufe ? 1 : 0);
  // A level that is not a number above 0 binds NULL.
  q.setParam(QStringLiteral("NeuStufe"), AStufe.toInt() > 0 ? QVariant(AStufe.toInt()) : QVariant());
  q.setParam(QStringLiteral("HalbjahrSJ"), sj);
  q.setParam(QStringLiteral("HalbjahrHJ"), hj);
  return q.execute();
}

bool SchuelerHalbjahrBerichtigen(int ASID, const QVariant& AKlasse, const QVariant& AStufe) {
  return SchuelerHalbjahrBerichtigen(QStringLiteral("s.ID=:BerichtigenSID"), {{QStringLiteral("BerichtigenSID"), ASID}},
                                     AKlasse.isNull() ? QVariant(QString()) : AKlasse, AStufe, true);
}

bool SchuelerHalbjahrListeBerichtigen(int ASID, const QVariant& AKlasse, const QVariant& AStufe) {
  int sj = 0, hj = 0;
  // Changes made in the second half-year leave its row alone and return true.
  if (!AktuellesHalbjahr(sj, hj) || hj != 1) return true;
  return SchuelerHalbjahrBerichtigen(ASID, AKlasse, AStufe);
}

// s.Klasse is read from the table at the time of the call, so this must run before "<AB>" is
// stored for the pupil; afterwards his row would find no class to keep.
bool SchuelerHalbjahrAbgangMerken(const QString& ABedingung, const QList<QPair<QString, QVariant>>& AWerte) {
  if (!Offen()) return false;
  int sj = 0, hj = 0;
  if (!AktuellesHalbjahr(sj, hj)) return true;
  const db::ErrorsToCaller still(dmData->DBConnection, true);
  db::Query q(&dmData->DBConnection,
              QStringLiteral("INSERT OR IGNORE INTO SchuelerHalbjahre (SID, SJ, HJ, Klasse, Stufe)\r\n"
                             "SELECT s.ID, :HalbjahrSJ, :HalbjahrHJ, s.Klasse, s.Stufe FROM Schueler s\r\n"
                             "WHERE (%1) AND TRIM(COALESCE(s.Klasse, ''))<>'' AND s.Klasse<>'<AB>'")
                  .arg(ABedingung));
  for (const auto& [name, wert] : AWerte) q.setParam(name, wert);
  q.setParam(QStringLiteral("HalbjahrSJ"), sj);
  q.setParam(QStringLiteral("HalbjahrHJ"), hj);
  return q.execute();
}

bool SchuelerHalbjahrMitschreiben(db::Dataset& ADataSet) {
  const QString klasse = QStringLiteral("Klasse"), stufe = QStringLiteral("Stufe");
  // Only a record in Edit state whose class or level changed is handled; anything else returns
  // true without writing.
  if (ADataSet.state() != db::Dataset::State::Edit || !ADataSet.hasField(QStringLiteral("ID")) ||
      !ADataSet.hasField(klasse) || !ADataSet.hasField(stufe) ||
      !(ADataSet.isModified(klasse) || ADataSet.isModified(stufe)))
    return true;
  const int id = int(ADataSet.asInteger(QStringLiteral("ID")));
  // A pupil who becomes a leaver keeps his present half-year class; any other change corrects the
  // row to the new values.
  if (ADataSet.asString(klasse) == QLatin1String("<AB>"))
    return SchuelerHalbjahrAbgangMerken(QStringLiteral("s.ID=:MitschreibenSID"), {{QStringLiteral("MitschreibenSID"), id}});
  return SchuelerHalbjahrBerichtigen(id, ADataSet.value(klasse), ADataSet.value(stufe));
}

bool SchuelerHalbjahrAbschliessen(int ASJ) {
  // After this, SchuelerHalbjahrBerichtigen leaves the rows alone while the school data stand in
  // the second half-year of ASJ.
  return klOptions && klOptions->WriteDBString(kAbschlussKategorie, kAbschlussName, QString::number(ASJ));
}

TZeugnisHalbjahr::TZeugnisHalbjahr(int ASJ, int AHJ) : FSJ(ASJ), FHJ(AHJ), FVorher(s_aktiv) { s_aktiv = this; }

TZeugnisHalbjahr::~TZeugnisHalbjahr() { s_aktiv = FVorher; }

QString TZeugnisHalbjahr::Klasse(int ASID, const QString& AKlasse) {
  // With no marker or no stored row, the class passed in is printed.
  const std::optional<TSchuelerHalbjahr> h = s_aktiv ? SchuelerHalbjahrLesen(ASID, s_aktiv->FSJ, s_aktiv->FHJ) : std::nullopt;
  return KlasseFuerDruck(h ? h->Klasse : AKlasse).trimmed();
}

void TZeugnisHalbjahr::Anwenden(TKLSchuelerDaten& ASchueler) {
  if (!s_aktiv) return;
  if (const auto h = SchuelerHalbjahrLesen(ASchueler.ID, s_aktiv->FSJ, s_aktiv->FHJ)) {
    ASchueler.Klasse = h->Klasse;
    ASchueler.Stufe = h->Stufe;
  } else if (ASchueler.Klasse == QLatin1String("<AB>") && ASchueler.Abgangstufe > 0) {
    ASchueler.Stufe = ASchueler.Abgangstufe;
  }
}
