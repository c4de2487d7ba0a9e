/*
 * Runs SQL on a Connection through one SQLite prepared statement with named parameters. setSql
 * reads the :names from the text into params_ slots, keeping the values of names the old text
 * shared, and setParam stores values there. The statement is prepared on first use; at that point
 * each SQLite bind index is mapped to a slot, and the slot values are bound before every run. open
 * and next step through rows, execute runs to the end, and text holding several statements runs as
 * a script through the connection. The Query listens to its connection, so closing or destroying
 * the connection finalizes the statement.
 */
#include "platform/db/Query.h"

#include <sqlcipher/sqlite3.h>

#include <QStringEncoder>

#include "platform/db/SqlText.h"
#include "platform/db/Values.h"
#include "platform/sys/LongStep.h"

namespace db {

namespace {

// Binds one stored value at index i; text and blobs stay in keep until they are bound anew.
void bindValue(sqlite3_stmt* st, int i, const QVariant& v, QByteArray& keep) {
  // Switches on the exact stored type; any other type, an invalid QVariant among them, binds NULL.
  switch (v.metaType().id()) {
    case QMetaType::LongLong:
      sqlite3_bind_int64(st, i, v.toLongLong());
      return;
    case QMetaType::Double:
      sqlite3_bind_double(st, i, v.toDouble());
      return;
    case QMetaType::QString: {
      // Encoded into the slot's own buffer, which keeps its capacity from one execution to the next.
      const QString& s = *static_cast<const QString*>(v.constData());
      // Three bytes per UTF-16 unit is the most UTF-8 can need (a surrogate pair of two units
      // takes four bytes), plus one. For example, "ä" reserves 4 bytes and keeps 2 after encoding.
      keep.resize(s.size() * 3 + 1);
      char* end = QStringEncoder(QStringEncoder::Utf8).appendToBuffer(keep.data(), s);
      keep.resize(end - keep.data());
      // With SQLITE_STATIC, SQLite reads keep in place without copying, so keep must stay
      // unchanged until this index is bound anew.
      sqlite3_bind_text(st, i, keep.constData(), int(keep.size()), SQLITE_STATIC);
      return;
    }
    case QMetaType::QByteArray:
      keep = v.toByteArray();
      // An empty array becomes a zero-length blob, not NULL.
      if (keep.isEmpty())
        sqlite3_bind_zeroblob(st, i, 0);
      else
        sqlite3_bind_blob(st, i, keep.constData(), int(keep.size()), SQLITE_STATIC);
      return;
    default:
      sqlite3_bind_null(st, i);
  }
}

}  // namespace

Query::Query(Connection* connection, const QString& sql) {
  setConnection(connection);
  setSql(sql);
}

// conn_ is nulled by connectionDestroyed, so a Query that outlives its connection skips
// removeListener.
Query::~Query() {
  finalize();
  if (conn_) conn_->removeListener(this);
}

void Query::setConnection(Connection* connection) {
  // For the same connection nothing changes and the prepared statement survives. Otherwise the
  // statement, prepared on the old handle, is finalized before switching.
  if (connection == conn_) return;
  finalize();
  if (conn_) conn_->removeListener(this);
  conn_ = connection;
  if (conn_) conn_->addListener(this);
}

// The statement belongs to the handle being closed; ready() prepares it again on next use.
void Query::connectionClosing() { finalize(); }

void Query::connectionDestroyed() {
  finalize();
  conn_ = nullptr;
}

void Query::setSql(const QString& sql) {
  // The same non-null text keeps the prepared statement and all values. A null text always passes
  // on and clears the statement.
  if (sql == sql_ && !sql.isNull()) return;
  finalize();
  sql_ = sql;
  QList<Param> params;
  // param(name) still searches the old params_, so a value survives when the new text uses the
  // same name. For example, old :id = 5 and new text with :id and :name give id 5 and name unset.
  for (const QString& name : parameterNames(sql)) params.append({name, param(name)});
  params_ = params;
}

QStringList Query::paramNames() const {
  QStringList names;
  for (const Param& p : params_) names << p.name;
  return names;
}

int Query::paramSlot(const QString& name) const {
  // The leading colon is optional. An exact match wins; only without one does a case-insensitive
  // match count, so :Id and :id in one text stay distinct. The result is -1 when neither matches.
  const QStringView n = name.startsWith(QLatin1Char(':')) ? QStringView(name).mid(1) : QStringView(name);
  for (int i = 0; i < params_.size(); ++i)
    if (params_[i].name == n) return i;
  for (int i = 0; i < params_.size(); ++i)
    if (n.compare(params_[i].name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

bool Query::setParam(const QString& name, const QVariant& value) {
  const int slot = paramSlot(name);
  if (slot < 0) return false;
  params_[slot].value = storageValue(value);
  return true;
}

bool Query::setParamAt(int index, const QVariant& value) {
  if (index < 0 || index >= params_.size()) return false;
  params_[index].value = storageValue(value);
  return true;
}

QVariant Query::param(const QString& name) const {
  const int slot = paramSlot(name);
  return slot < 0 ? QVariant() : params_[slot].value;
}

void Query::clearParams() {
  for (Param& p : params_) p.value = QVariant();
}

// Returns the Query to the unprepared state: the slot map, buffers and column data go with the
// statement, and ready() prepares the text again.
void Query::finalize() {
  active_ = false;
  atEnd_ = true;
  if (stmt_) sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  script_ = false;
  slots_.clear();
  bound_.clear();
  columns_.clear();
  declaredTypes_.clear();
  columnIndex_.clear();
}

bool Query::fail(int rc) { return fail(conn_->sqliteFailure(rc)); }

bool Query::fail(const Connection::SqliteFailure& failure) {
  // Resetting ends the failed statement's run so that it keeps no read open; the failure then goes
  // to the connection to be reported.
  if (stmt_) sqlite3_reset(stmt_);
  active_ = false;
  atEnd_ = true;
  conn_->reportSqliteFailure(failure);
  return false;
}

bool Query::againOnReopened(bool AOutsideTransaction, const Connection::SqliteFailure& AFailure) {
  // A retry happens only when the failed step began outside a transaction, the connection is still
  // in autocommit, and the connection reopened its file. A script is never retried here.
  if (!AOutsideTransaction || !sqlite3_get_autocommit(conn_->handle()) || !conn_->reopenAfterFailure(AFailure))
    return false;
  // The statement went with the old handle: prepared anew on the file opened again.
  if (!ready() || script_) return false;
  bind(stmt_, slots_, bound_);
  return true;
}

// Prepares lazily: the first call after setSql or a reopen prepares, and later calls reuse stmt_.
// A closed connection is reported as misuse.
bool Query::ready() {
  if (!conn_) return false;
  sys::awaitLongStep();
  if (!conn_->isOpen()) {
    conn_->reportError(SQLITE_MISUSE, QStringLiteral("Die Datenbank ist nicht geöffnet."));
    return false;
  }
  return stmt_ || script_ || prepare();
}

bool Query::prepare() {
  sqlite3* db = conn_->handle();
  const QByteArray utf8 = sql_.toUtf8();
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt_, &tail);
  if (rc != SQLITE_OK) {
    stmt_ = nullptr;
    return fail(rc);
  }
  // Anything but blanks and comments after the first statement makes the text a script.
  const char* const end = utf8.constData() + utf8.size();
  // Each further prepare on the tail yields a null statement for blanks and comments only; a real
  // statement or a parse error marks a script. For example, "SELECT 1; -- x" stays one statement,
  // while "SELECT 1; SELECT 2" is a script.
  while (tail && tail < end) {
    sqlite3_stmt* more = nullptr;
    if (sqlite3_prepare_v2(db, tail, int(end - tail), &more, &tail) != SQLITE_OK || more) {
      sqlite3_finalize(more);
      script_ = true;
      break;
    }
  }
  if (script_ && !allowScript_) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    script_ = false;
    conn_->reportError(SQLITE_MISUSE, QStringLiteral("Die SQL-Anweisung besteht aus mehreren Anweisungen."));
    return false;
  }
  // A script keeps no statement of its own, since executeScript hands the whole text to the
  // connection. A null first statement with no script means the text held no statement at all.
  if (script_ || !stmt_) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    if (!script_) {
      conn_->reportError(SQLITE_MISUSE, QStringLiteral("Die SQL-Anweisung ist leer."));
      return false;
    }
    return true;
  }
  slots_ = slotsOf(stmt_);
  // One byte buffer per bind index, kept across executions for bindValue.
  bound_ = QList<QByteArray>(slots_.size());
  readColumns();
  return true;
}

void Query::readColumns() {
  columns_.clear();
  declaredTypes_.clear();
  columnIndex_.clear();
  const int n = sqlite3_column_count(stmt_);
  for (int i = 0; i < n; ++i) {
    const QString name = QString::fromUtf8(sqlite3_column_name(stmt_, i));
    columns_ << name;
    declaredTypes_ << QString::fromUtf8(sqlite3_column_decltype(stmt_, i));
    // With duplicate names, such as a join returning two id columns, the first index is kept.
    if (!columnIndex_.contains(name)) columnIndex_.insert(name, i);
  }
}

QList<int> Query::slotsOf(sqlite3_stmt* st) const {
  // SQLite's bind indices start at 1, while this list starts at 0. Only :name parameters map to a
  // slot; ?, @ and $ forms, and names setSql did not record, map to -1 and bind NULL. A name
  // repeated in the text shares one SQLite index and so one slot.
  QList<int> indexSlots(sqlite3_bind_parameter_count(st));
  for (int i = 0; i < indexSlots.size(); ++i) {
    const char* name = sqlite3_bind_parameter_name(st, i + 1);
    indexSlots[i] = name && name[0] == ':' ? paramSlot(QString::fromUtf8(name + 1)) : -1;
  }
  return indexSlots;
}

void Query::bind(sqlite3_stmt* st, const QList<int>& indexSlots, QList<QByteArray>& keep) {
  if (keep.size() < indexSlots.size()) keep.resize(indexSlots.size());
  for (int i = 0; i < indexSlots.size(); ++i) {
    const int slot = indexSlots[i];
    bindValue(st, i + 1, slot < 0 ? QVariant() : params_[slot].value, keep[i]);
  }
}

bool Query::open() {
  if (!ready()) return false;
  if (script_) {
    conn_->reportError(SQLITE_MISUSE,
                       QStringLiteral("Mehrere SQL-Anweisungen können nicht geöffnet werden."));
    return false;
  }
  Connection::SqliteFailure refused;
  // A nonzero answer from lostStepAnswer replaces the step: SQLITE_DONE opens an empty result, and
  // anything else fails with refused.
  if (const int answer = conn_->lostStepAnswer(stmt_, refused)) {
    if (answer != SQLITE_DONE) return fail(refused);
    active_ = true;
    atEnd_ = true;
    return true;
  }
  const bool outside = sqlite3_get_autocommit(conn_->handle()) != 0;
  // A statement that has stepped must be reset before its parameters can be bound again.
  sqlite3_reset(stmt_);
  bind(stmt_, slots_, bound_);
  int rc = sqlite3_step(stmt_);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE && againOnReopened(outside, conn_->sqliteFailure(rc)))
    rc = sqlite3_step(stmt_);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    const Connection::SqliteFailure failure = conn_->sqliteFailure(rc);
    conn_->stepEnded(stmt_, outside, rc);
    return fail(failure);
  }
  conn_->stepEnded(stmt_, outside, rc);
  // SQLite prepares the statement anew after a schema change; "*" may stand for more columns now.
  if (sqlite3_column_count(stmt_) != columns_.size()) readColumns();
  active_ = true;
  // DONE on the first step means no rows: the query is open but already at its end.
  atEnd_ = rc == SQLITE_DONE;
  return true;
}

bool Query::next() {
  // Does nothing before a successful open or after the last row. DONE marks the end and returns
  // false without reporting an error.
  if (!active_ || atEnd_) return false;
  sys::awaitLongStep();
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) return fail(rc);
  atEnd_ = true;
  return false;
}

bool Query::execute() {
  if (!ready()) return false;
  if (script_) return executeScript();
  active_ = false;
  atEnd_ = true;
  const bool outside = sqlite3_get_autocommit(conn_->handle()) != 0;
  sqlite3_reset(stmt_);
  bind(stmt_, slots_, bound_);
  Connection::SqliteFailure failure;
  int rc = conn_->stepToEnd(stmt_, failure);
  if (rc != SQLITE_DONE && againOnReopened(outside, failure)) rc = conn_->stepToEnd(stmt_, failure);
  if (rc != SQLITE_DONE) return fail(failure);
  sqlite3* db = conn_->handle();
  // sqlite3_changes still holds the count of the last INSERT, UPDATE or DELETE, so a read-only
  // statement reports 0 instead of that earlier count.
  rowsAffected_ = sqlite3_stmt_readonly(stmt_) ? 0 : sqlite3_changes(db);
  lastInsertId_ = sqlite3_last_insert_rowid(db);
  // Reset after the run so the finished statement holds nothing open until its next execution.
  sqlite3_reset(stmt_);
  return true;
}

bool Query::executeScript() {
  QList<QByteArray> keep;
  // Every statement of the script gets its own slot map from slotsOf; keep is refilled for each
  // one and holds the bytes of the statement just bound.
  const bool ok = conn_->execStatements(sql_, [&](sqlite3_stmt* st) {
    keep.clear();
    bind(st, slotsOf(st), keep);
  });
  // A failed script counts no changed rows.
  rowsAffected_ = ok ? conn_->changes() : 0;
  lastInsertId_ = conn_->lastInsertId();
  return ok;
}

void Query::close() {
  // Unlike finalize, this keeps the prepared statement, its slots and its columns for the next
  // open or execute.
  active_ = false;
  atEnd_ = true;
  if (stmt_) sqlite3_reset(stmt_);
}

QString Query::fieldNameAt(int index) const { return columns_.value(index); }

QString Query::declaredTypeAt(int index) const { return declaredTypes_.value(index); }

int Query::fieldIndex(const QString& name) const {
  const auto it = columnIndex_.constFind(name);
  // columnIndex_ holds the exact names; any other name goes to indexOfName over the column list.
  return it != columnIndex_.constEnd() ? it.value() : indexOfName(columns_, name);
}

bool Query::isNullAt(int index) const {
  // With no current row, or with an index out of range, the value counts as NULL.
  if (eof() || index < 0 || index >= columns_.size()) return true;
  return sqlite3_column_type(stmt_, index) == SQLITE_NULL;
}

QVariant Query::valueAt(int index) const {
  if (eof() || index < 0 || index >= columns_.size()) return {};
  // The storage class of this row's value decides the type: an integer becomes qint64, a real
  // becomes double, text becomes QString, a blob becomes QByteArray, and NULL becomes an invalid
  // QVariant.
  switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER:
      return qint64(sqlite3_column_int64(stmt_, index));
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt_, index);
    case SQLITE_TEXT:
      return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index)),
                               sqlite3_column_bytes(stmt_, index));
    case SQLITE_BLOB: {
      const void* data = sqlite3_column_blob(stmt_, index);
      return QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(stmt_, index));
    }
    default:
      return {};
  }
}

QString Query::textAt(int index) const {
  if (eof() || index < 0 || index >= columns_.size()) return {};
  switch (sqlite3_column_type(stmt_, index)) {
    // Text is read straight into a QString and NULL stays a null string; any other class goes
    // through valueAt and textOf.
    case SQLITE_TEXT:
      return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index)),
                               sqlite3_column_bytes(stmt_, index));
    case SQLITE_NULL:
      return {};
    default:
      return textOf(valueAt(index));
  }
}

}  // namespace db
