#include "exchange/KLSchuelerImportUebernahme.h"

#include <QDate>
#include <QHash>
#include <optional>

#include "core/Data.h"
#include "core/KLProg.h"
#include "core/KLSchuelerSperre.h"
#include "platform/db/Dataset.h"
#include "platform/db/Query.h"
#include "platform/db/Reading.h"
#include "platform/db/SqlText.h"
#include "school/KLSchuldatenDB.h"

namespace {

constexpr int kGruendeMax = 20;

// Pupil columns that a staged value may fill: not the key, not the staging-only columns, not the
// mark, and not the three that find the pupil (set apart).
QStringList zielSpalten(const QList<db::ColumnInfo>& ASchueler) {
  QStringList spalten;
  for (const db::ColumnInfo& c : ASchueler) {
    if (c.primaryKey || c.name.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0) continue;
    if (TSchuelerImportStaging::IsStagingOnly(c.name)) continue;
    const QString staged = TSchuelerImportStaging::ColumnName(c.name);
    if (staged.isEmpty()) continue;
    if (staged == QLatin1String("Name") || staged == QLatin1String("Vorname") || staged == QLatin1String("Geburtsdatum"))
      continue;
    spalten << c.name;
  }
  return spalten;
}

// A text without regard to case, character by character as QString::compare folds it.
QString gefaltet(const QString& AText) {
  QList<uint> zeichen = AText.toUcs4();
  for (uint& c : zeichen) c = QChar::toCaseFolded(c);
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(zeichen.constData()), zeichen.size());
}

// Finds a pupil by name, first name and birth date (any letter case) as the values stand in the
// table, the first one where several match; a hash rather than a walk over every pupil per row.
class TSchuelerSuche {
 public:
  explicit TSchuelerSuche(db::Dataset& ASchueler) : FSchueler(ASchueler) {
    for (const char* feld : {"Name", "Vorname", "Geburtsdatum"}) FSpalten << ASchueler.fieldIndex(QLatin1String(feld));
    for (int row = 0; row < ASchueler.recordCount(); ++row) Merken(row);
  }

  // Moves to the pupil; false when there is none.
  bool Suchen(const QString& AName, const QString& AVorname, const QDate& AGeburtsdatum) {
    const QVariant geburt = db::storageValue(AGeburtsdatum, FSchueler.fieldTypeAt(FSpalten[2]));
    const int row = FZeilen.value(Schluessel({AName, AVorname, geburt}), -1);
    return row >= 0 && FSchueler.setRecNo(row + 1);
  }
  // The current record was posted.
  void Gespeichert() { Merken(FSchueler.recNo() - 1); }

 private:
  static QString Schluessel(const QVariantList& AWerte) {
    QString key;
    for (const QVariant& v : AWerte) key += gefaltet(db::textOf(v)) + QChar(0x1F);
    return key;
  }
  void Merken(int ARow) {
    QVariantList werte;
    for (int c : FSpalten) {
      const QVariant v = FSchueler.valueAt(ARow, c);
      if (!v.isValid()) return;  // a missing value matches nothing
      werte << v;
    }
    const QString key = Schluessel(werte);
    if (!FZeilen.contains(key)) FZeilen.insert(key, ARow);  // an earlier row of the same key stays the one found
  }

  db::Dataset& FSchueler;
  QList<int> FSpalten;
  QHash<QString, int> FZeilen;
};

}  // namespace

TSchuelerImportErgebnis SchuelerImportUebernehmen(TSchuelerImportStaging& AStaging, const QList<qint64>& AIDs,
                                                  const std::function<bool()>& AStop) {
  TSchuelerImportErgebnis e;
  if (AIDs.isEmpty() || !AStaging.IsOpen()) return e;
  db::Connection& daten = dmData ? dmData->DBConnection : AStaging.Connection();
  const auto alleAblehnen = [&e, &AIDs](const QString& AGrund) {
    e = {};
    for (qint64 id : AIDs) e.Abgelehnt.append({QStringLiteral("Datensatz %1").arg(id), AGrund});
    return e;
  };
  if (!klProg || !klProg->DBOpen || !dmData || !daten.isOpen())
    return alleAblehnen(QStringLiteral("Keine Kladdedatei geöffnet."));
  if (klProg->ReadOnly) return alleAblehnen(QStringLiteral("Die Kladdedatei ist schreibgeschützt."));

  db::Dataset schueler(&daten);
  schueler.setTable(QStringLiteral("Schueler"));
  schueler.setEagerColumns({QStringLiteral("Name"), QStringLiteral("Vorname"), QStringLiteral("Geburtsdatum")});
  if (!schueler.open()) return alleAblehnen(daten.lastErrorMessage());
  const QStringList spalten = zielSpalten(daten.columns(QStringLiteral("Schueler")));
  TSchuelerSuche suche(schueler);

  db::Query zeile(&AStaging.Connection(), QStringLiteral("SELECT * FROM ") +
                                             db::quoteIdentifier(TSchuelerImportStaging::TableName()) +
                                             QStringLiteral(" WHERE ID = :ID"));
  if (!daten.begin()) return alleAblehnen(daten.lastErrorMessage());
  QList<qint64> uebernommen;
  QList<int> stellen;
  // The staged rows are read in one transaction rather than locking the staging file once per row.
  std::optional<db::ReadTransaction> lesen(std::in_place, AStaging.Connection());
  for (qint64 id : AIDs) {
    if (AStop && AStop()) break;
    zeile.close();
    zeile.setParam(QStringLiteral("ID"), id);
    if (!zeile.open() || zeile.eof()) continue;
    const QString name = zeile.asString(QStringLiteral("Name")).trimmed();
    const QString vorname = zeile.asString(QStringLiteral("Vorname")).trimmed();
    const QDate geburt = zeile.asDate(QStringLiteral("Geburtsdatum"));
    const QString quelle = name + QStringLiteral(", ") + vorname;
    const auto ablehnen = [&e, &quelle](const QString& AGrund) { e.Abgelehnt.append({quelle, AGrund}); };
    if (zeile.asBool(QStringLiteral("MImport"))) {
      ablehnen(QStringLiteral("Bereits übernommen."));
      continue;
    }
    if (name.isEmpty() || vorname.isEmpty()) {
      ablehnen(QStringLiteral("Name oder Vorname fehlt."));
      continue;
    }
    if (!geburt.isValid() || geburt <= QDate(1899, 12, 31)) {
      ablehnen(QStringLiteral("Das Geburtsdatum fehlt."));
      continue;
    }

    const bool vorhanden = suche.Suchen(name, vorname, geburt);
    if (vorhanden && schueler.asBool(QStringLiteral("MLock"))) {
      ablehnen(kSchuelerGesperrt);
      continue;
    }
    if (!(vorhanden ? schueler.edit() : schueler.append())) {
      ablehnen(daten.lastErrorMessage());
      continue;
    }
    if (!vorhanden) SchuelerSetDefaults(schueler);
    schueler.setValue(QStringLiteral("Name"), name);
    schueler.setValue(QStringLiteral("Vorname"), vorname);
    schueler.setValue(QStringLiteral("Geburtsdatum"), geburt);
    // The staged columns' places, found once rather than by name for every row.
    if (stellen.isEmpty())
      for (const QString& spalte : spalten) stellen << zeile.fieldIndex(spalte);
    for (int i = 0; i < spalten.size(); ++i) {
      const QVariant wert = zeile.valueAt(stellen[i]);
      if (!wert.isValid() || db::textOf(wert).isEmpty()) continue;
      schueler.setValue(spalten[i], wert);
    }
    SchuelerNormalize(schueler);
    if (schueler.state() == db::Dataset::State::Browse) {
      ablehnen(QStringLiteral("Der Name fehlt."));
      continue;
    }
    const quint64 fehlerVorher = daten.errorCount();
    if (!schueler.post()) {
      schueler.cancel();
      ablehnen(daten.errorCount() != fehlerVorher ? daten.lastErrorMessage()
                                                  : QStringLiteral("Der Schüler ließ sich nicht speichern."));
      continue;
    }
    suche.Gespeichert();
    ++(vorhanden ? e.Aktualisiert : e.Eingefuegt);
    uebernommen << id;
  }
  zeile.close();
  lesen.reset();
  schueler.close();
  if (!daten.commit()) {
    const QString grund = daten.lastErrorMessage();
    daten.rollback();
    return alleAblehnen(grund);
  }

  // The staging rows follow the data file: unmarked and flagged as taken over, in the file and in the
  // rows the window shows, without reading every staged row again.
  QVariantList schluessel;
  for (qint64 id : uebernommen) schluessel << id;
  db::Connection& staging = AStaging.Connection();
  staging.begin();
  AStaging.Table().setValuesByKey(schluessel, {QStringLiteral("M"), QStringLiteral("MImport")}, {false, true});
  staging.commit();
  return e;
}

QString SchuelerImportErgebnisText(const TSchuelerImportErgebnis& AErgebnis) {
  QString text = QStringLiteral("Schüler eingefügt: %1\nSchüler aktualisiert: %2")
                     .arg(AErgebnis.Eingefuegt)
                     .arg(AErgebnis.Aktualisiert);
  if (AErgebnis.Abgelehnt.isEmpty()) return text;
  text += QStringLiteral("\nNicht übernommen: %1\n").arg(AErgebnis.Abgelehnt.size());
  for (int i = 0; i < AErgebnis.Abgelehnt.size() && i < kGruendeMax; ++i)
    text += QStringLiteral("\n%1: %2").arg(AErgebnis.Abgelehnt[i].Quelle, AErgebnis.Abgelehnt[i].Grund);
  if (AErgebnis.Abgelehnt.size() > kGruendeMax)
    text += QStringLiteral("\n… und %1 weitere").arg(AErgebnis.Abgelehnt.size() - kGruendeMax);
  return text;
}
