#pragma once
// SQL text with named parameters (:Name) on a connection. open() runs a SELECT and walks its rows
// forward (next/eof); execute() runs any other statement, or several separated by ";". The statement is
// prepared once and reused while the text stays the same, so executing it in a loop only re-binds.
// Failures return false and go to the connection's error handler.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/db/Connection.h"
#include "platform/db/RecordReader.h"

struct sqlite3_stmt;

namespace db {

class Query : public RecordReader, private ConnectionListener {
 public:
  explicit Query(Connection* connection = nullptr, const QString& sql = {});
  ~Query() override;
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  void setConnection(Connection* connection);
  Connection* connection() const { return conn_; }

  // Setting the same text again keeps the prepared statement and the parameter values.
  void setSql(const QString& sql);
  const QString& sql() const { return sql_; }
  // A text of several statements runs only when this is set (SQL scripts of the program's own
  // resources); otherwise it fails, so a name or value spliced into a statement can never add one.
  void setAllowScript(bool allow) { allowScript_ = allow; }

  QStringList paramNames() const;
  bool hasParam(const QString& name) const { return paramSlot(name) >= 0; }
  // Values are bound in their storage form (see Values.h); a null QVariant binds NULL, as does a
  // parameter never set. Returns false when the text has no such parameter.
  bool setParam(const QString& name, const QVariant& value);
  bool setParamAt(int index, const QVariant& value);  // index into paramNames()
  QVariant param(const QString& name) const;
  void clearParams();

  bool open();  // runs the SELECT and stands on its first row (eof() when there is none)
  bool next();  // false at the end
  bool eof() const { return !active_ || atEnd_; }
  bool isOpen() const { return active_; }
  bool execute();  // runs the statement(s) to the end
  void close();

  qint64 rowsAffected() const { return rowsAffected_; }
  qint64 lastInsertId() const { return lastInsertId_; }

  int fieldCount() const override { return columns_.size(); }
  QString fieldNameAt(int index) const override;
  QString declaredTypeAt(int index) const override;
  QVariant valueAt(int index) const override;
  // The value as db::textOf gives it, text read straight from the row (for reads of many rows).
  QString textAt(int index) const;
  bool isNullAt(int index) const override;
  int fieldIndex(const QString& name) const override;

 private:
  struct Param {
    QString name;
    QVariant value;  // storage form
  };

  bool ready();  // connection open and statement prepared
  // After a step outside a transaction failed with AFailure: the connection opened its file again (its
  // share came back) and the statement is prepared and bound anew on it, ready to be stepped once more.
  bool againOnReopened(bool AOutsideTransaction, const Connection::SqliteFailure& AFailure);
  bool prepare();
  void readColumns();
  void finalize();
  QList<int> slotsOf(sqlite3_stmt* st) const;  // parameter slot per SQLite index, -1 for unnamed ones
  void bind(sqlite3_stmt* st, const QList<int>& indexSlots, QList<QByteArray>& keep);
  bool fail(int rc);
  bool fail(const Connection::SqliteFailure& failure);
  bool executeScript();
  int paramSlot(const QString& name) const;
  void connectionClosing() override;
  void connectionDestroyed() override;

  Connection* conn_ = nullptr;
  QString sql_;
  QList<Param> params_;
  sqlite3_stmt* stmt_ = nullptr;
  bool script_ = false;  // more than one statement: prepared statement by statement on execute()
  bool allowScript_ = false;
  QList<int> slots_;
  QList<QByteArray> bound_;  // text and blob values bound without copy; live until the next bind
  QStringList columns_;
  QStringList declaredTypes_;
  QHash<QString, int> columnIndex_;
  bool active_ = false;
  bool atEnd_ = true;
  qint64 rowsAffected_ = 0;
  qint64 lastInsertId_ = 0;
};

}  // namespace db
