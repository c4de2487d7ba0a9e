#include "exchange/KLKladdeHerkunft.h"

#include <QRandomGenerator>
#include <QUuid>
#include <optional>

#include "core/Data.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace {
const QString kKategorie = QStringLiteral("DATEI");
const QString kKennung = QStringLiteral("Kennung");
const QString kHerkunft = QStringLiteral("KladdeHerkunft");
// The mark of one class file: in the class file, and listed in the data file it was made from.
const QString kAusgabe = QStringLiteral("KladdeAusgabe");
const QString kAusgaben = QStringLiteral("KladdeAusgaben");
}  // namespace

QString DateiKennung(bool ANeu) {
  if (!klOptions || !klProg || !klProg->DBOpen) return {};
  QString kennung = klOptions->ReadDBString(kKategorie, kKennung, QString());
  // A file open for reading only gets none: its class files are matched by name and birth date.
  if (kennung.isEmpty() && ANeu && !klProg->ReadOnly && dmData && dmData->DBConnection.readOnlyReason().isEmpty()) {
    const QString neu = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (klOptions->WriteDBString(kKategorie, kKennung, neu)) kennung = neu;
  }
  return kennung;
}

namespace {

// The marks of the class files made from the open data file, one per class file. A data file restored
// from a backup or copied before a class file was made lacks that file's mark.
bool AusgabeBekannt(const QString& AMarke) {
  if (AMarke.isEmpty() || !dmData || !dmData->DBConnection.isOpen()) return false;
  db::Query q(&dmData->DBConnection, QStringLiteral("SELECT VTXT FROM Einstellungen WHERE Kategorie=:Kategorie AND Name=:Name"));
  q.setParam(QStringLiteral("Kategorie"), kKategorie);
  q.setParam(QStringLiteral("Name"), kAusgaben);
  return q.open() && !q.eof() && q.asString(QStringLiteral("VTXT")).split(QLatin1Char(',')).contains(AMarke);
}

}  // namespace

bool KladdeHerkunftSchreiben(db::Connection& AConnection, const QString& AAlias) {
  const QString kennung = DateiKennung(false);
  if (kennung.isEmpty()) return true;
  db::Query q(&AConnection, QStringLiteral("INSERT INTO %1.Einstellungen (Kategorie, Name, VS, VTXT) SELECT :Kategorie, "
                                           ":Name, :Kennung, group_concat(ID, ',') FROM %1.Schueler")
                                .arg(AAlias));
  q.setParam(QStringLiteral("Kategorie"), kKategorie);
  q.setParam(QStringLiteral("Name"), kHerkunft);
  q.setParam(QStringLiteral("Kennung"), kennung);
  if (!q.execute()) return false;
  // A data file open only for reading cannot note the mark: its class file is one without (its IDs are
  // trusted only where name or birth date agree).
  if (!AConnection.readOnlyReason().isEmpty() || (klProg && klProg->ReadOnly)) return true;
  const QString marke = QString::number(QRandomGenerator::system()->generate64(), 16);
  db::Query merken(&AConnection, QStringLiteral("UPDATE main.Einstellungen SET VTXT=COALESCE(VTXT || ',', '') || :Marke "
                                                "WHERE Kategorie=:Kategorie AND Name=:Name"));
  merken.setParam(QStringLiteral("Marke"), marke);
  merken.setParam(QStringLiteral("Kategorie"), kKategorie);
  merken.setParam(QStringLiteral("Name"), kAusgaben);
  if (!merken.execute()) return false;
  if (AConnection.changes() == 0) {
    db::Query neu(&AConnection, QStringLiteral("INSERT INTO main.Einstellungen (Kategorie, Name, VTXT) VALUES (:Kategorie, :Name, :Marke)"));
    neu.setParam(QStringLiteral("Marke"), marke);
    neu.setParam(QStringLiteral("Kategorie"), kKategorie);
    neu.setParam(QStringLiteral("Name"), kAusgaben);
    if (!neu.execute()) return false;
  }
  db::Query kladde(&AConnection, QStringLiteral("INSERT INTO %1.Einstellungen (Kategorie, Name, VS) VALUES (:Kategorie, :Name, :Marke)")
                                     .arg(AAlias));
  kladde.setParam(QStringLiteral("Marke"), marke);
  kladde.setParam(QStringLiteral("Kategorie"), kKategorie);
  kladde.setParam(QStringLiteral("Name"), kAusgabe);
  return kladde.execute();
}

QSet<qint64> KladdeHerkunftLesen(db::Connection& AQuelle) {
  const QString kennung = DateiKennung(false);
  if (kennung.isEmpty()) return {};
  db::Query q(&AQuelle, QStringLiteral("SELECT Name, VS, VTXT FROM Einstellungen WHERE Kategorie=:Kategorie AND Name IN (:Herkunft, :Ausgabe)"));
  q.setParam(QStringLiteral("Kategorie"), kKategorie);
  q.setParam(QStringLiteral("Herkunft"), kHerkunft);
  q.setParam(QStringLiteral("Ausgabe"), kAusgabe);
  if (!q.open()) return {};
  QString herkunft, liste;
  std::optional<QString> marke;
  for (; !q.eof(); q.next()) {
    if (q.asString(QStringLiteral("Name")) == kAusgabe) {
      marke = q.asString(QStringLiteral("VS"));
    } else {
      herkunft = q.asString(QStringLiteral("VS"));
      liste = q.asString(QStringLiteral("VTXT"));
    }
  }
  // Made from this data file, but from a later state of it than this one (restored or copied since):
  // its IDs may be other pupils' here.
  if (herkunft != kennung || (marke && !AusgabeBekannt(*marke))) return {};
  QSet<qint64> ids;
  for (const QStringView teil : QStringView(liste).split(QLatin1Char(','))) {
    bool ok = false;
    const qint64 id = teil.trimmed().toLongLong(&ok);
    if (ok && id > 0) ids.insert(id);
  }
  return ids;
}
