/*
 * Builds and runs INSERT and UPDATE statements for one table, keeping each in its own Query so
 * that both stay prepared side by side. setConnection passes the same connection to both queries.
 * setTable stores the table name, columns and key position that the statement text is built from,
 * so it must come before insert or update. After a statement runs, bind fills its parameters in
 * column order.
 */
#include "platform/db/TableWriter.h"

#include <sqlcipher/sqlite3.h>

#include "platform/db/SqlText.h"

namespace db {

TableWriter::TableWriter(Connection* connection) { setConnection(connection); }

void TableWriter::setConnection(Connection* connection) {
  conn_ = connection;
  insert_.setConnection(connection);
  update_.setConnection(connection);
}

void TableWriter::setTable(const QString& table, const QStringList& columns, int keyColumn) {
  table_ = table;
  columns_ = columns;
  keyColumn_ = keyColumn;
  // The statements are written anew; one of the same text stays prepared.
  insertColumns_.clear();
  updateColumns_.clear();
}

// Binds the assigned values to :p0, :p1, ... in column order, as the statements name them.
void TableWriter::bind(Query& q, const QList<QVariant>& values, const QList<bool>& assigned) const {
  int slot = 0;
  for (int i = 0; i < assigned.size(); ++i)
    if (assigned[i]) q.setParamAt(slot++, values[i]);
}

bool TableWriter::insert(const QList<QVariant>& values, const QList<bool>& assigned) {
  const QString table = quoteIdentifier(table_);
  // The text is rebuilt only when the assigned pattern differs from the last one. For example,
  // columns a, b, c with assigned {true, false, true} give INSERT INTO t (a, c) VALUES (:p0, :p2),
  // with the names quoted. bind then fills slot 0 from values[0] and slot 1 from values[2].
  if (assigned != insertColumns_ || insert_.sql().isEmpty()) {
    QStringList names;
    QStringList params;
    for (int i = 0; i < assigned.size(); ++i) {
      if (!assigned[i]) continue;
      names << quoteIdentifier(columns_[i]);
      params << QStringLiteral(":p%1").arg(i);
    }
    insert_.setSql(names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                                   : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                         .arg(table, names.join(QLatin1String(", ")), params.join(QLatin1String(", "))));
    insertColumns_ = assigned;
  }
  bind(insert_, values, assigned);
  return insert_.execute();
}

bool TableWriter::update(const QList<QVariant>& values, const QList<bool>& assigned, const QVariant& key) {
  // With no column assigned there would be no SET list, so nothing is sent and the row counts as
  // saved.
  if (!assigned.contains(true)) return true;
  if (assigned != updateColumns_ || update_.sql().isEmpty()) {
    QStringList sets;
    for (int i = 0; i < assigned.size(); ++i)
      if (assigned[i]) sets << QStringLiteral("%1 = :p%2").arg(quoteIdentifier(columns_[i]), QString::number(i));
    update_.setSql(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = :Key")
                       .arg(quoteIdentifier(table_), sets.join(QLatin1String(", ")),
                            quoteIdentifier(columns_.value(keyColumn_))));
    updateColumns_ = assigned;
  }
  bind(update_, values, assigned);
  update_.setParam(QStringLiteral("Key"), key);
  if (!update_.execute()) return false;
  // A statement that ran but matched no row still fails. It is reported to the connection under
  // SQLITE_NOTFOUND; without a connection the failure is only returned.
  if (update_.rowsAffected() == 0) {
    if (conn_)
      conn_->reportError(SQLITE_NOTFOUND,
                         QStringLiteral("Der Datensatz wurde nicht gefunden; er wurde wohl inzwischen gelöscht."));
    return false;
  }
  return true;
}

}  // namespace db
