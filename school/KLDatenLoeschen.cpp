/*
 * Deletes pupils, grade entries, documents and not-promoted marks from the open school file, and
 * reads the leaver IDs, the scope of a pupil deletion and the grade subjects of a half-year. Each
 * deletion first counts or sorts out the locked pupils. It then runs its statements through
 * SchuelerSammelaenderung with its log text and the shared error text. The skipped locked pupils
 * are reported only when that call succeeds. Statements inside one change are chained with &&, so
 * the first that fails stops those after it.
 */
#include "school/KLDatenLoeschen.h"

#include <QStringList>

#include "core/Data.h"
#include "core/KLSchuelerSperre.h"
#include "school/KLSchuelerAuswahl.h"
#include "school/KLSchuldatenDB.h"
#include "school/KLSchuldatenDBIntern.h"

namespace {

const QString kFehler = QStringLiteral("Die Daten konnten nicht gelöscht werden.");

}  // namespace

// Empty when no file is open or the query cannot be opened.
QList<int> AbgaengerIDListe() {
  QList<int> ids;
  if (!schuldaten::DateiOffen()) return ids;
  db::Query q(&dmData->DBConnection, QStringLiteral("SELECT ID FROM Schueler WHERE Klasse=:Klasse"));
  // The leavers are the pupils whose class is the marker "<AB>".
  q.setParam(QStringLiteral("Klasse"), QStringLiteral("<AB>"));
  if (q.open())
    for (; !q.eof(); q.next()) ids << int(q.asInteger(QStringLiteral("ID")));
  return ids;
}

QString SchuelerLoeschUmfang(const QList<int>& AIDs) {
  if (!schuldaten::DateiOffen() || AIDs.isEmpty()) return {};
  // One statement, one pass over each table: a count per pupil and table read the whole grade table
  // again for every pupil (it has no index by pupil).
  QStringList liste;
  // The IDs are integers, so the joined list holds only digits and commas; for {4, 17} every %1
  // below becomes "4,17".
  for (const int id : AIDs) liste << QString::number(id);
  const QString ids = liste.join(QLatin1Char(','));
  db::Query q(&dmData->DBConnection,
              QStringLiteral("SELECT (SELECT COUNT(*) FROM Dokumente WHERE PID IN (%1)), "
                             "(SELECT COUNT(*) FROM Notensammlung WHERE SID IN (%1)), "
                             "(SELECT COUNT(*) FROM Schueler WHERE ID IN (%1) AND Bild IS NOT NULL AND length(Bild) > 0)")
                  .arg(ids));
  // A failed or empty read gives 0 for all three counts, so a sentence is still returned.
  const bool gelesen = q.open() && !q.eof();
  const qint64 d = gelesen ? q.valueAt(0).toLongLong() : 0;
  const qint64 n = gelesen ? q.valueAt(1).toLongLong() : 0;
  const qint64 f = gelesen ? q.valueAt(2).toLongLong() : 0;
  q.close();
  // The singular is used only for exactly 1, so 0 gives "0 Dokumente" and 1 gives "1 Foto".
  const auto anzahl = [](qint64 AWert, const char* AEins, const char* AViele) {
    return QString::number(AWert) + QLatin1Char(' ') + QString::fromUtf8(AWert == 1 ? AEins : AViele);
  };
  // The text names documents, photos and grade entries in that order, which is not the column
  // order of the query.
  return QStringLiteral("Mit gelöscht werden %1, %2 und %3.")
      .arg(anzahl(d, "Dokument", "Dokumente"), anzahl(f, "Foto", "Fotos"), anzahl(n, "Noteneintrag", "Noteneinträge"));
}

bool LoescheSchueler(const QList<int>& AIDs, const QString& AProtokoll) {
  // The function works on a copy, because the locked pupils are removed from the list before
  // deleting.
  QList<int> ids = AIDs;
  const int gesperrt = SchuelerGesperrtAussortieren(ids);
  // When every given pupil is locked, only the message is shown and no change is started.
  if (ids.isEmpty() && gesperrt > 0) {
    SchuelerGesperrtMelden(gesperrt);
    return false;
  }
  const bool ok = SchuelerSammelaenderung(AProtokoll, kFehler, [&] {
    // The rows that point to the pupils go first, and the pupil rows last.
    return SchuelerSQL(QStringLiteral("DELETE FROM Notensammlung WHERE SID=:ID"), {}, &ids) &&
           SchuelerSQL(QStringLiteral("DELETE FROM SchuelerHalbjahre WHERE SID=:ID"), {}, &ids) &&
           SchuelerSQL(QStringLiteral("DELETE FROM Dokumente WHERE PID=:ID"), {}, &ids) &&
           SchuelerSQL(QStringLiteral("DELETE FROM Schueler WHERE ID=:ID"), {}, &ids);
  });
  if (ok) SchuelerGesperrtMelden(gesperrt);
  return ok;
}

bool LoescheNoten(int ASJ, int AHJ, const QString& AFachKZ, const QList<int>& ASIDs, bool AAlleSchueler,
                  const QString& AProtokoll) {
  // An always-true start lets each optional condition begin with AND. For ASJ 3, AHJ 0 and AFachKZ
  // "M" the text becomes "ID IS NOT NULL AND SJ=:SJ AND FachKZ=:FachKZ".
  QString bedingung = QStringLiteral("ID IS NOT NULL");
  if (ASJ > 0) bedingung += QStringLiteral("\r\nAND SJ=:SJ");
  // A half-year limits the entries only together with a school year; AHJ alone is ignored.
  if (ASJ > 0 && AHJ > 0) bedingung += QStringLiteral("\r\nAND HJ=:HJ");
  if (!AFachKZ.isEmpty()) bedingung += QStringLiteral("\r\nAND FachKZ=:FachKZ");
  // The same parameter list serves both the locked-pupil count and the delete.
  const QList<QPair<QString, QVariant>> werte{
      {QStringLiteral("SJ"), ASJ}, {QStringLiteral("HJ"), AHJ}, {QStringLiteral("FachKZ"), AFachKZ}};
  QList<int> sids = ASIDs;
  int gesperrt = 0;
  if (AAlleSchueler) {
    // The locked pupils that have such entries keep them.
    gesperrt = SchuelerGesperrtAnzahl(QStringLiteral("ID IN (SELECT SID FROM Notensammlung WHERE ") + bedingung +
                                          QStringLiteral(")"),
                                      werte);
    // The count above uses the condition before this restriction, so it sees exactly the locked
    // pupils that keep entries.
    bedingung += QStringLiteral("\r\nAND ") + SchuelerFreiSQL(QStringLiteral("SID"));
  } else {
    // With a list of pupils, the locked ones are dropped from the copy, and SchuelerSQL gets the
    // rest for the :ID placeholder.
    gesperrt = SchuelerGesperrtAussortieren(sids);
    bedingung += QStringLiteral("\r\nAND SID=:ID");
  }
  const bool ok = SchuelerSammelaenderung(AProtokoll, kFehler, [&] {
    return SchuelerSQL(QStringLiteral("DELETE FROM Notensammlung WHERE ") + bedingung, werte,
                       AAlleSchueler ? nullptr : &sids);
  });
  if (ok) SchuelerGesperrtMelden(gesperrt);
  return ok;
}

bool LoescheDokumente(const QString& AProtokoll) {
  // The count is taken before deleting, from the pupils that have any document.
  const int gesperrt = SchuelerGesperrtAnzahl(QStringLiteral("ID IN (SELECT PID FROM Dokumente)"));
  const bool ok = SchuelerSammelaenderung(AProtokoll, kFehler, [] {
    return SchuelerSQL(QStringLiteral("DELETE FROM Dokumente WHERE ") + SchuelerFreiSQL(QStringLiteral("PID")), {});
  });
  if (ok) SchuelerGesperrtMelden(gesperrt);
  return ok;
}

bool LoescheNVMarkierungen(const QString& AProtokoll) {
  // COALESCE counts a NULL mark as 0, so only pupils with a set mark are counted.
  const int gesperrt = SchuelerGesperrtAnzahl(QStringLiteral("COALESCE(NV, 0) <> 0"));
  const bool ok = SchuelerSammelaenderung(AProtokoll, kFehler, [] { return SchuelerResetNV(); });
  if (ok) SchuelerGesperrtMelden(gesperrt);
  return ok;
}

bool LoescheAlleDaten(const QString& AProtokoll) {
  const int gesperrt = SchuelerGesperrtAnzahl();
  const bool ok = SchuelerSammelaenderung(AProtokoll, kFehler, [] {
    // Each table is limited to the free pupils through its own pupil column: SID, PID, or the
    // pupil's ID. Dependent rows go before the pupil rows.
    return SchuelerSQL(QStringLiteral("DELETE FROM Notensammlung WHERE ") + SchuelerFreiSQL(QStringLiteral("SID")), {}) &&
           SchuelerSQL(QStringLiteral("DELETE FROM SchuelerHalbjahre WHERE ") + SchuelerFreiSQL(QStringLiteral("SID")), {}) &&
           SchuelerSQL(QStringLiteral("DELETE FROM Dokumente WHERE ") + SchuelerFreiSQL(QStringLiteral("PID")), {}) &&
           SchuelerSQL(QStringLiteral("DELETE FROM Schueler WHERE ") + SchuelerFreiSQL(), {});
  });
  if (ok) SchuelerGesperrtMelden(gesperrt);
  return ok;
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
