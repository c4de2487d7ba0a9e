#pragma once
// Saves rows into one table: an INSERT, or an UPDATE by key, of the assigned columns only, their values
// bound as parameters. The statement is written and prepared once per set of assigned columns and
// reused while the set stays the same, so a run of rows that assign the same columns only re-binds.
// The caller owns the transaction. Failures go to the connection's error handler.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/db/Query.h"

namespace db {

class TableWriter {
 public:
  explicit TableWriter(Connection* connection = nullptr);
  TableWriter(const TableWriter&) = delete;
  TableWriter& operator=(const TableWriter&) = delete;

  void setConnection(Connection* connection);
  // The table's real name, its columns in table order and the position of its key column.
  void setTable(const QString& table, const QStringList& columns, int keyColumn);

  // values and assigned run over the columns of setTable.
  bool insert(const QList<QVariant>& values, const QList<bool>& assigned);
  qint64 lastInsertId() const { return insert_.lastInsertId(); }
  // False (reported as not found) when no row has the key; nothing assigned writes nothing.
  bool update(const QList<QVariant>& values, const QList<bool>& assigned, const QVariant& key);

 private:
  void bind(Query& q, const QList<QVariant>& values, const QList<bool>& assigned) const;

  Connection* conn_ = nullptr;
  QString table_;
  QStringList columns_;
  int keyColumn_ = -1;
  Query insert_;
  Query update_;
  QList<bool> insertColumns_;  // the assigned columns insert_ and update_ were written for
  QList<bool> updateColumns_;
};

}  // namespace db
