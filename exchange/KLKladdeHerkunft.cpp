#include "exchange/KLKladdeHerkunft.h"

#include <QUuid>

#include "core/Data.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace {
const QString kKategorie = QStringLiteral("DATEI");
const QString kKennung = QStringLiteral("Kennung");
const QString kHerkunft = QStringLiteral("KladdeHerkunft");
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

bool KladdeHerkunftSchreiben(db::Connection& AConnection, const QString& AAlias) {
  const QString kennung = DateiKennung(false);
  if (kennung.isEmpty()) return true;
  db::Query q(&AConnection, QStringLiteral("INSERT INTO %1.Einstellungen (Kategorie, Name, VS, VTXT) SELECT :Kategorie, "
                                           ":Name, :Kennung, group_concat(ID, ',') FROM %1.Schueler")
                                .arg(AAlias));
  q.setParam(QStringLiteral("Kategorie"), kKategorie);
  q.setParam(QStringLiteral("Name"), kHerkunft);
  q.setParam(QStringLiteral("Kennung"), kennung);
  return q.execute();
}

QSet<qint64> KladdeHerkunftLesen(db::Connection& AQuelle) {
  const QString kennung = DateiKennung(false);
  if (kennung.isEmpty()) return {};
  db::Query q(&AQuelle, QStringLiteral("SELECT VS, VTXT FROM Einstellungen WHERE Kategorie=:Kategorie AND Name=:Name"));
  q.setParam(QStringLiteral("Kategorie"), kKategorie);
  q.setParam(QStringLiteral("Name"), kHerkunft);
  if (!q.open() || q.eof() || q.asString(QStringLiteral("VS")) != kennung) return {};
  QSet<qint64> ids;
  const QString liste = q.asString(QStringLiteral("VTXT"));
  for (const QStringView teil : QStringView(liste).split(QLatin1Char(','))) {
    bool ok = false;
    const qint64 id = teil.trimmed().toLongLong(&ok);
    if (ok && id > 0) ids.insert(id);
  }
  return ids;
}
