/*
 * Keeps the rows of one table, or of a given SELECT, in memory and lets a caller move a current
 * record, edit it in a buffer, post it and delete it on one Connection. setTable or setSelectSql
 * sets the source; open() goes through reload and load, which resolves the table once (true name,
 * columns, triggers, whether the key is the rowid) and reads every row through select_. Columns
 * from the first BLOB on, and columns left off the eager list, are deferred: a loaded row holds
 * only whether they are NULL, and their values are read by key per record and cached. Edits go to
 * buffer_ and modified_; post writes them through writer_, optionally inside a savepoint with the
 * withPost handler, and puts the result into rows_. The dataset registers as a listener of its
 * connection, which closes it when the file closes.
 */
#include "platform/db/Dataset.h"

#include <sqlcipher/sqlite3.h>

#include <QRegularExpression>
#include <algorithm>

#include "platform/db/SqlText.h"

namespace db {

namespace {

// Only integer and double variants count as numbers, so locate compares 3 and 3.0 as equal rather
// than as the texts "3" and "3.0".
bool isNumber(const QVariant& v) {
  const int t = v.metaType().id();
  return t == QMetaType::LongLong || t == QMetaType::Double;
}

}  // namespace

// Goes through setConnection so the dataset registers as a listener and its queries and writer get
// the connection.
Dataset::Dataset(Connection* connection, QObject* parent) : QObject(parent) { setConnection(connection); }

Dataset::~Dataset() {
  // Unregisters so the connection never calls back into a destroyed dataset.
  if (conn_) conn_->removeListener(this);
}

void Dataset::setConnection(Connection* connection) {
  // The same connection changes nothing, and loaded rows are kept.
  if (connection == conn_) return;
  // The rows belong to the old file, so the dataset closes before it switches.
  close();
  if (conn_) conn_->removeListener(this);
  conn_ = connection;
  if (conn_) conn_->addListener(this);
  // All four internal queries and the writer follow, so loading, BLOB reads, deferred reads and
  // deletes all reach the same file.
  for (Query* q : {&select_, &remove_, &blobQuery_, &deferredQuery_}) q->setConnection(connection);
  writer_.setConnection(connection);
  // Cleared so the next open resolves the table's name and columns on the new file.
  realTable_.clear();
}

void Dataset::connectionClosing() {
  close();
  // The reopened file may differ, so the table is resolved again at the next open.
  realTable_.clear();
}

void Dataset::connectionDestroyed() {
  close();
  // The pointer is dropped so the destructor does not call removeListener on a connection that is
  // gone.
  conn_ = nullptr;
}

void Dataset::setTable(const QString& table, const QString& keyField) {
  close();
  table_ = table;
  keyField_ = keyField;
  // A table source replaces a free SELECT, and the old sort order named columns of another source.
  selectText_.clear();
  realTable_.clear();
  indexFields_.clear();
  orderBy_.clear();
}

void Dataset::setSelectSql(const QString& sql) {
  close();
  // An empty table_ marks the free SELECT mode, which selectSql wraps for a filter.
  table_.clear();
  keyField_.clear();
  selectText_ = sql;
  realTable_.clear();
  indexFields_.clear();
  orderBy_.clear();
}

bool Dataset::setParam(const QString& name, const QVariant& value) {
  // A table's statement text is built from the columns that load found, so before open there is
  // nothing to bind to; a free SELECT can take parameters before open.
  if (!table_.isEmpty() && !isActive()) return false;  // a table's statement needs its columns
  select_.setSql(selectSql());
  return select_.setParam(name, value);
}

void Dataset::setColumns(const QStringList& columns) {
  // The column set changes the layout of every row, so loaded rows cannot stay.
  close();
  wantedColumns_ = columns;
}

void Dataset::setEagerColumns(const QStringList& columns) {
  close();
  eagerColumns_ = columns;
}

// Reports through the connection's error handler and returns false, so callers can write "return
// fail(...)".
bool Dataset::fail(int code, const QString& message) {
  if (conn_) conn_->reportError(code, message);
  return false;
}

bool Dataset::ready() {
  // Without a connection there is no handler to tell, so this fails silently; a closed one reports
  // SQLITE_MISUSE.
  if (!conn_) return false;
  if (!conn_->isOpen()) return fail(SQLITE_MISUSE, QStringLiteral("Die Datenbank ist nicht geöffnet."));
  return true;
}

// Cached through realTable_: once it is set, nothing is read again until something clears it.
bool Dataset::resolveTable() {
  if (!ready()) return false;
  if (!realTable_.isEmpty()) return true;
  // Read as a statement of its own, so a file out of reach or in use says so, not that the table is missing.
  Query named(conn_, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                    "name = :Table COLLATE NOCASE"));
  named.setParam(QStringLiteral("Table"), table_);
  if (!named.open()) return false;
  // No row means no table of that name, which fails with its own message below.
  const QString real = named.eof() ? QString() : named.valueAt(0).toString();
  if (real.isEmpty())
    return fail(SQLITE_ERROR, QStringLiteral("Die Tabelle \"%1\" existiert nicht.").arg(table_));
  const QList<ColumnInfo> cols = conn_->columns(real);
  // One pass finds the key column, counts the primary-key columns and notes whether any column has
  // a default.
  int key = -1;
  int primaryKeys = 0;
  bool defaults = false;
  for (int i = 0; i < cols.size(); ++i) {
    if (cols[i].name.compare(keyField_, Qt::CaseInsensitive) == 0) key = i;
    if (cols[i].primaryKey) ++primaryKeys;
    defaults = defaults || cols[i].hasDefault;
  }
  if (key < 0)
    return fail(SQLITE_ERROR,
                QStringLiteral("Die Tabelle \"%1\" hat kein Feld \"%2\".").arg(real, keyField_));
  // A wanted column that does not exist fails the open instead of being dropped silently.
  for (const QString& c : wantedColumns_) {
    bool known = false;
    for (const ColumnInfo& info : cols) known = known || info.name.compare(c, Qt::CaseInsensitive) == 0;
    if (!known)
      return fail(SQLITE_ERROR, QStringLiteral("Die Tabelle \"%1\" hat kein Feld \"%2\".").arg(real, c));
  }
  Query triggers(conn_, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND "
                                       "tbl_name = :Table COLLATE NOCASE"));
  triggers.setParam(QStringLiteral("Table"), real);
  if (!triggers.open()) return false;
  hasTriggers_ = triggers.valueAt(0).toLongLong() > 0;
  // A key that is the rowid comes back from sqlite3_last_insert_rowid; anything the database adds on
  // its own (defaults, triggers) has to be read back after an insert.
  const bool rowidKey =
      cols[key].primaryKey && primaryKeys == 1 &&
      cols[key].declaredType.trimmed().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
  // Example: "Id INTEGER PRIMARY KEY, Name TEXT" without defaults or triggers gives rowidKey true
  // and no reread; "Id INT PRIMARY KEY" or a two-column key is not the rowid, so each insert is
  // read back.
  rereadAfterInsert_ = !rowidKey || defaults || hasTriggers_;
  rowidKey_ = rowidKey;
  // Set last, so any failure above leaves the cache empty and the next call tries again.
  realTable_ = real;
  tableColumns_ = cols;
  return true;
}

// Builds the select list from names_: lazy columns are left out, and deferred ones yield 1 for a
// value and NULL for NULL.
QString Dataset::columnList() const {
  QStringList list;
  for (int i = 0; i < names_.size(); ++i) {
    const QString q = quoteIdentifier(names_[i]);
    // typeof() of a column is known from the record header alone, without reading the value.
    if (lazy_[i]) continue;  // not even its type: reading that costs as much as reading the value
    list << (deferred_[i] ? QStringLiteral("nullif(typeof(%1) <> 'null', 0)").arg(q) : q);
  }
  return list.join(QLatin1String(", "));
}

void Dataset::readRow(const Query& q, Row& r) const {
  // k counts only the selected columns: with A lazy and B, C read, the statement's first value
  // goes to r[1] and the second to r[2].
  for (int i = 0, k = 0; i < names_.size(); ++i)
    if (!lazy_[i]) r[i] = q.valueAt(k++);
}

QString Dataset::selectSql() const {
  if (table_.isEmpty()) {
    if (filter_.isEmpty()) return selectText_;
    // A free SELECT is wrapped as a subquery, so the filter may name any column of its result.
    return QStringLiteral("SELECT * FROM (%1\n) WHERE (%2\n)").arg(selectText_, filter_);
  }
  QString sql = QStringLiteral("SELECT %1 FROM %2").arg(columnList(), quoteIdentifier(realTable_));
  if (!filter_.isEmpty()) sql += QStringLiteral(" WHERE (%1\n)").arg(filter_);
  const QString key = quoteIdentifier(names_[keyColumn_]);
  // The key is always the last sort term, so rows that are equal in the index order keep a fixed
  // order, e.g. "ORDER BY Name COLLATE DE DESC, Id".
  sql += QStringLiteral(" ORDER BY ") + (orderBy_.isEmpty() ? key : orderBy_ + QStringLiteral(", ") + key);
  return sql;
}

bool Dataset::load() {
  if (!ready()) return false;
  // Every column list is rebuilt, since the table's columns or the wanted and eager lists may have
  // changed since the last load.
  names_.clear();
  declaredTypes_.clear();
  types_.clear();
  deferred_.clear();
  lazy_.clear();
  nameIndex_.clear();
  keyColumn_ = -1;
  if (!table_.isEmpty()) {
    if (!resolveTable()) return false;
    // Once true it stays true for every later column of the table.
    bool afterBlob = false;
    for (const ColumnInfo& c : tableColumns_) {
      // A value stored behind a BLOB can only be reached through the BLOB's overflow pages, so from the
      // first BLOB column on values are read per record when asked for, not when the rows are loaded.
      afterBlob = afterBlob || c.type == FieldType::Blob;
      const bool isKey = c.name.compare(keyField_, Qt::CaseInsensitive) == 0;
      // The key column is always kept, even when not wanted, because navigation, edits and
      // deferred reads find records by it.
      if (!wantedColumns_.isEmpty() && !isKey && !wantedColumns_.contains(c.name, Qt::CaseInsensitive))
        continue;
      // With an eager list, every column not on it is lazy; an empty list makes none lazy.
      const bool lazy = !eagerColumns_.isEmpty() && !eagerColumns_.contains(c.name, Qt::CaseInsensitive);
      if (isKey) keyColumn_ = int(names_.size());
      names_ << c.name;
      declaredTypes_ << c.declaredType;
      types_ << c.type;
      // The key is never deferred or lazy, since deferred reads look it up in the loaded row.
      deferred_ << ((afterBlob || lazy) && !isKey);
      lazy_ << (lazy && !isKey);
    }
  }
  select_.setSql(selectSql());
  if (!select_.open()) return false;
  // A free SELECT gets its columns from the prepared statement, and none of them is deferred.
  if (table_.isEmpty()) {
    for (int i = 0; i < select_.fieldCount(); ++i) {
      names_ << select_.fieldNameAt(i);
      declaredTypes_ << select_.declaredTypeAt(i);
      types_ << fieldTypeFromDeclared(declaredTypes_.last());
      deferred_ << false;
      lazy_ << false;
    }
  }
  // When two columns share a name (a join), the first one wins in the map.
  for (int i = 0; i < names_.size(); ++i)
    if (!nameIndex_.contains(names_[i])) nameIndex_.insert(names_[i], i);
  if (!table_.isEmpty()) writer_.setTable(realTable_, names_, keyColumn_);
  // A loaded row ends after its last column that is read with it: a table of a hundred columns of
  // which a few are wanted costs a few values per row, not a hundred.
  rowWidth_ = 0;
  // Example: columns A, B (lazy), C (lazy) give rowWidth_ 1, so each row stores one value.
  for (int i = 0; i < names_.size(); ++i)
    if (!lazy_[i]) rowWidth_ = i + 1;
  QList<Row> rows;
  for (; !select_.eof(); select_.next()) {
    Row r(rowWidth_);
    readRow(select_, r);
    rows.append(std::move(r));
  }
  // All rows are in memory now; reads of loaded values no longer touch the statement.
  select_.close();
  rows_ = std::move(rows);
  return true;
}

bool Dataset::open() {
  close();
  // Cleared so the table's columns are read anew, as they may have changed since the last open.
  realTable_.clear();  // the columns may have changed since the last open
  return reload(false);
}

// Reads the rows anew; on failure the dataset is closed.
bool Dataset::reload(bool keepRecord) {
  // The current record's key is taken before the rows go, so it can be found again afterwards.
  const QVariant key = keepRecord ? keyOf(cur_) : QVariant();
  const int oldRow = cur_;
  // Sent before the caches are dropped and the rows replaced, so listeners stop reading them.
  emit rowsAboutToBeReset();
  forgetDeferred();
  const bool ok = load();
  if (!ok) rows_.clear();
  cur_ = rows_.isEmpty() ? -1 : 0;
  if (ok && keepRecord) {
    int found = -1;
    if (key.isValid() && keyColumn_ >= 0)
      for (int r = 0; r < rows_.size() && found < 0; ++r)
        if (rows_[r][keyColumn_] == key) found = r;
    // Without the same key the position is kept, clamped: old row 7 with 5 rows now gives row 4.
    if (found < 0 && oldRow >= 0) found = qMin(oldRow, int(rows_.size()) - 1);
    if (found >= 0) cur_ = found;
  }
  bof_ = cur_ <= 0;
  eof_ = rows_.isEmpty();
  buffer_.clear();
  // fill keeps modified_ at its size with every flag false.
  modified_.fill(false);
  const State before = state_;
  state_ = ok ? State::Browse : State::Inactive;
  emit rowsReset();
  // stateChanged goes out only on a real change of state.
  if (before != state_) emit stateChanged(state_);
  if (ok) scrolled();
  return ok;
}

void Dataset::close() {
  // An inactive dataset sends no signals for a close.
  if (state_ == State::Inactive) return;
  emit rowsAboutToBeReset();
  rows_.clear();
  buffer_.clear();
  modified_.fill(false);
  cur_ = -1;
  bof_ = eof_ = true;
  forgetDeferred();
  state_ = State::Inactive;
  select_.close();
  emit rowsReset();
  emit stateChanged(state_);
  emit currentRowChanged(-1);
}

bool Dataset::refresh() {
  // A pending edit is posted first; if that post fails, the rows stay as they are.
  if (!isActive() || !checkBrowse()) return false;
  return reload(true);
}

bool Dataset::setFilterSql(const QString& condition) {
  // The same condition changes nothing and reloads nothing.
  if (condition == filter_) return true;
  if (isActive() && !checkBrowse()) return false;
  filter_ = condition;
  // While inactive the condition is only stored and applies at the next open.
  return !isActive() || reload(false);
}

// Only for a table. The list takes names separated by ";", each optionally followed by ASC or
// DESC, e.g. "name desc; Vorname".
bool Dataset::setIndexFieldNames(const QString& fields) {
  if (table_.isEmpty()) return false;
  // Clearing the order of an inactive dataset needs no table lookup.
  if (fields.trimmed().isEmpty() && !isActive()) {
    indexFields_.clear();
    orderBy_.clear();
    return true;
  }
  // The column names and types come from the resolved table, so this fails when the file is not
  // open.
  if (!resolveTable()) return false;
  static const QRegularExpression direction(QStringLiteral("^(.*\\S)\\s+(ASC|DESC)$"),
                                            QRegularExpression::CaseInsensitiveOption);
  QStringList normalized;
  QStringList order;
  for (const QString& raw : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    QString name = raw.trimmed();
    QString dir;
    const QRegularExpressionMatch m = direction.match(name);
    if (m.hasMatch()) {
      name = m.captured(1);
      dir = m.captured(2).toUpper();
    }
    QString column;
    bool text = false;
    for (const ColumnInfo& c : tableColumns_)
      if (c.name.compare(name, Qt::CaseInsensitive) == 0) {
        column = c.name;
        text = c.type == FieldType::String || c.type == FieldType::Memo;
      }
    // An unknown column makes the whole list fail; nothing is reported to the error handler.
    if (column.isEmpty()) return false;
    normalized << (dir.isEmpty() ? column : column + QLatin1Char(' ') + dir);
    // Texts sort in German alphabetical order.
    const QString sorted = text ? germanOrder(quoteIdentifier(column)) : quoteIdentifier(column);
    order << (dir.isEmpty() ? sorted : sorted + QLatin1Char(' ') + dir);
  }
  // The pending edit is posted only after the list has proved valid.
  if (isActive() && !checkBrowse()) return false;
  indexFields_ = normalized.join(QLatin1Char(';'));
  orderBy_ = order.join(QLatin1String(", "));
  return !isActive() || reload(true);
}

// ---- navigation

void Dataset::setState(State s) {
  if (s == state_) return;
  state_ = s;
  emit stateChanged(s);
}

void Dataset::scrolled() {
  emit currentRowChanged(cur_);
  if (events.afterScroll) events.afterScroll(*this);
}

// Moving away from an edited or new record posts it; when that post fails, the move does not
// happen.
bool Dataset::checkBrowse() {
  if (state_ == State::Edit || state_ == State::Insert) return post();
  return isActive();
}

bool Dataset::moveTo(int row) {
  if (!checkBrowse()) return false;
  if (rows_.isEmpty()) {
    bof_ = eof_ = true;
    return false;
  }
  // Out-of-range rows are clamped: moveTo(99) with 10 rows goes to row 9.
  row = qBound(0, row, int(rows_.size()) - 1);
  bof_ = eof_ = false;
  // scrolled runs only when the current row really changes.
  if (row != cur_) {
    cur_ = row;
    scrolled();
  }
  return true;
}

// Record numbers count from 1, rows from 0.
bool Dataset::setRecNo(int recNo) { return recNo >= 1 && recNo <= recordCount() && moveTo(recNo - 1); }

bool Dataset::first() {
  const bool ok = moveTo(0);
  // bof_ is set even when the dataset was already on the first row.
  bof_ = true;
  return ok;
}

bool Dataset::last() {
  // On an empty dataset this passes -1, and moveTo fails at its empty check before clamping.
  const bool ok = moveTo(int(rows_.size()) - 1);
  eof_ = true;
  return ok;
}

bool Dataset::next() {
  if (!checkBrowse()) return false;
  // At the last row eof_ is set and the position stays, which ends a loop of the form "while not
  // eof: next".
  if (cur_ + 1 >= rows_.size()) {
    eof_ = true;
    return false;
  }
  return moveTo(cur_ + 1);
}

bool Dataset::prior() {
  if (!checkBrowse()) return false;
  if (cur_ <= 0) {
    bof_ = true;
    return false;
  }
  return moveTo(cur_ - 1);
}

bool Dataset::matches(const QVariant& stored, const QVariant& wanted, Qt::CaseSensitivity cs) const {
  // An empty wanted value matches only NULL.
  if (!wanted.isValid()) return !stored.isValid();
  if (!stored.isValid()) return false;
  if (isNumber(stored) && isNumber(wanted)) return stored.toDouble() == wanted.toDouble();
  return textOf(stored).compare(textOf(wanted), cs) == 0;
}

bool Dataset::locate(const QString& fields, const QVariantList& values, Qt::CaseSensitivity cs) {
  if (!isActive()) return false;
  const QStringList names = fields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  // Fields are separated by ";", and each needs exactly one value.
  if (names.isEmpty() || names.size() != values.size()) return false;
  QList<int> columns;
  QVariantList wanted;
  for (int i = 0; i < names.size(); ++i) {
    const int c = fieldIndex(names[i].trimmed());
    if (c < 0) return false;
    columns << c;
    // The wanted value is converted as setValue would store it, so it compares with the stored
    // form.
    QVariant w = storageValue(values[i], types_[c]);
    // Numbers typed as text still find numeric columns.
    if (!isNumber(w) && w.isValid() && (types_[c] == FieldType::Integer || types_[c] == FieldType::Float)) {
      bool ok = false;
      const double d = textOf(w).toDouble(&ok);
      // Example: "12" sought in an integer column becomes 12.0 and then compares numerically.
      if (ok) w = d;
    }
    wanted << w;
  }
  // A pending edit is posted only once the search itself has proved valid.
  if (!checkBrowse()) return false;
  for (int r = 0; r < rows_.size(); ++r) {
    bool all = true;
    for (int i = 0; i < columns.size() && all; ++i) all = matches(valueAt(r, columns[i]), wanted[i], cs);
    // The first matching row wins; with no match the position stays.
    if (all) return moveTo(r);
  }
  return false;
}

// ---- reading

int Dataset::fieldIndex(const QString& name) const {
  const auto it = nameIndex_.constFind(name);
  // A name missing from the map falls back to indexOfName over names_.
  return it != nameIndex_.constEnd() ? it.value() : indexOfName(names_, name);
}

QVariant Dataset::keyOf(int row) const {
  if (row < 0 || row >= rows_.size() || keyColumn_ < 0) return {};
  // value() returns an invalid variant for a row shorter than the key column.
  return rows_[row].value(keyColumn_);  // a record being inserted has no key yet
}

void Dataset::forgetDeferred() const {
  // The caches are mutable, so const readers can both fill and forget them.
  blobRow_ = -1;
  blobCache_.clear();
  deferredCache_.clear();
}

// Reads a single BLOB of one record by its key, with one statement per call.
QVariant Dataset::loadBlob(int row, int column) const {
  blobQuery_.setSql(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :Key")
                        .arg(quoteIdentifier(names_[column]), quoteIdentifier(realTable_),
                             quoteIdentifier(names_[keyColumn_])));
  blobQuery_.setParam(QStringLiteral("Key"), keyOf(row));
  QVariant v;
  if (blobQuery_.open() && !blobQuery_.eof()) v = blobQuery_.valueAt(0);
  blobQuery_.close();
  return v;
}

// All deferred values of a record but its BLOBs, in one read.
Dataset::Row Dataset::loadDeferred(int row) const {
  QList<int> columns;
  QStringList list;
  for (int i = 0; i < names_.size(); ++i) {
    if (!deferred_[i] || types_[i] == FieldType::Blob) continue;
    columns << i;
    list << quoteIdentifier(names_[i]);
  }
  Row r(names_.size());
  // With no non-BLOB deferred columns the row stays all NULL and nothing is read.
  if (columns.isEmpty()) return r;
  deferredQuery_.setSql(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :Key")
                            .arg(list.join(QLatin1String(", ")), quoteIdentifier(realTable_),
                                 quoteIdentifier(names_[keyColumn_])));
  deferredQuery_.setParam(QStringLiteral("Key"), keyOf(row));
  if (deferredQuery_.open() && !deferredQuery_.eof())
    for (int i = 0; i < columns.size(); ++i) r[columns[i]] = deferredQuery_.valueAt(i);
  deferredQuery_.close();
  return r;
}

QVariant Dataset::valueAt(int row, int column) const {
  if (row < 0 || row >= rows_.size() || column < 0 || column >= names_.size()) return {};
  // Only the current record is edited; every other row reads as stored.
  const bool editing = (state_ == State::Edit || state_ == State::Insert) && row == cur_;
  if (editing && modified_[column]) return buffer_[column];
  // value(): a row that is not (yet) a whole record reads as NULLs, never past its end.
  if (!deferred_[column]) return editing ? buffer_.value(column) : rows_[row].value(column);
  // A new record is not in the file yet, so its deferred columns read as NULL.
  if (state_ == State::Insert && row == cur_) return {};
  return deferredValue(row, column);
}

QVariant Dataset::deferredValue(int row, int column) const {
  // A deferred, non-lazy column holds the typeof marker, so a NULL needs no read from the file.
  if (!lazy_[column] && !rows_[row].value(column).isValid()) return {};  // the row knows that it is NULL
  if (types_[column] == FieldType::Blob) {
    // BLOBs are cached only for the current record; any other row reads from the file on every
    // call.
    if (row != cur_) return loadBlob(row, column);
    // When the current record changes, the BLOB cache starts over.
    if (blobRow_ != cur_) {
      blobCache_.clear();
      blobRow_ = cur_;
    }
    auto it = blobCache_.find(column);
    if (it == blobCache_.end()) it = blobCache_.insert(column, loadBlob(row, column));
    return it.value();
  }
  auto it = deferredCache_.find(row);
  if (it == deferredCache_.end()) {
    // The cache holds at most 256 rows and is dropped whole when full: scrolling 300 rows refills
    // it from the 257th.
    if (deferredCache_.size() >= 256) deferredCache_.clear();
    it = deferredCache_.insert(row, loadDeferred(row));
  }
  return it.value()[column];
}

QVariant Dataset::valueAt(int index) const { return valueAt(cur_, index); }

bool Dataset::differsFromStored() const {
  // A new record always counts as a change.
  if (state_ == State::Insert) return true;
  if (state_ != State::Edit || cur_ < 0) return false;
  for (int i = 0; i < names_.size(); ++i) {
    if (!modified_[i]) continue;
    // For a deferred column the real stored value is read, not its marker.
    const QVariant stored = deferred_[i] ? deferredValue(cur_, i) : rows_[cur_].value(i);
    const QVariant a = storageValue(buffer_[i], types_[i]);
    const QVariant b = storageValue(stored, types_[i]);
    // NULL and an empty text look the same in every field.
    const bool leerA = !a.isValid() || (a.typeId() == QMetaType::QString && a.toString().isEmpty());
    const bool leerB = !b.isValid() || (b.typeId() == QMetaType::QString && b.toString().isEmpty());
    if (leerA != leerB || (!leerA && a != b)) return true;
  }
  return false;
}

bool Dataset::isNullAt(int index) const {
  if (cur_ < 0 || index < 0 || index >= names_.size()) return true;
  const bool editing = state_ == State::Edit || state_ == State::Insert;
  // While editing, a modified column or one copied into the buffer answers from the buffer.
  if (editing && (modified_[index] || !deferred_[index])) return !buffer_.value(index).isValid();
  if (state_ == State::Insert) return true;
  if (lazy_[index]) return !valueAt(cur_, index).isValid();
  // Here the row holds either the value or the marker, which is NULL only for NULL.
  return !rows_[cur_].value(index).isValid();  // for deferred columns: typeof() is 'null' exactly for NULL
}

// ---- editing

bool Dataset::edit() {
  // Already editing: nothing to prepare, and the pending values stay.
  if (state_ == State::Edit || state_ == State::Insert) return true;
  if (!isActive()) return false;
  if (!isEditable())
    return fail(SQLITE_READONLY, QStringLiteral("Die Datenmenge kann nicht geändert werden."));
  // An empty dataset has no record to edit, so a new one is started instead.
  if (rows_.isEmpty()) return append();
  buffer_ = rows_[cur_];
  // The loaded row can be shorter than names_ (lazy columns at the end); the buffer always has
  // every column.
  buffer_.resize(names_.size());
  modified_.fill(false, names_.size());
  setState(State::Edit);
  return true;
}

bool Dataset::append() { return beginInsert(true); }

bool Dataset::isModified(const QString& field) const { return isModifiedAt(fieldIndex(field)); }

bool Dataset::insert() { return beginInsert(false); }

bool Dataset::beginInsert(bool atEnd) {
  if (!isActive()) return false;
  if (!isEditable())
    return fail(SQLITE_READONLY, QStringLiteral("Die Datenmenge kann nicht geändert werden."));
  if (!checkBrowse()) return false;
  // append puts the row at the end, insert puts it at the current position (before the current
  // record); an empty dataset gets row 0.
  const int row = atEnd || cur_ < 0 ? int(rows_.size()) : cur_;
  // Remembered so cancel can return to the record shown before.
  rowBeforeInsert_ = cur_;
  // Listeners read the dataset from inside these signals: each goes out only when rows, current record
  // and state agree. The new row holds NULLs; the buffer stands for it until it is posted.
  emit rowAboutToBeInserted(row);
  rows_.insert(row, Row(rowWidth_));
  buffer_ = Row(names_.size());
  modified_.fill(false, names_.size());
  cur_ = row;
  bof_ = eof_ = false;
  forgetDeferred();
  state_ = State::Insert;
  emit rowInserted(row);
  emit stateChanged(state_);
  emit currentRowChanged(cur_);
  // A handler that refuses the new record has it removed again at once.
  if (events.onNewRecord && !events.onNewRecord(*this)) {
    cancel();
    return false;
  }
  return true;
}

bool Dataset::setValue(const QString& field, const QVariant& value) {
  if (state_ != State::Edit && state_ != State::Insert)
    return fail(SQLITE_MISUSE, QStringLiteral("Der Datensatz wird nicht bearbeitet."));
  const int i = fieldIndex(field);
  if (i < 0) return fail(SQLITE_ERROR, QStringLiteral("Das Feld \"%1\" existiert nicht.").arg(field));
  return setValueAt(i, value);
}

bool Dataset::setValueAt(int index, const QVariant& value) {
  if (state_ != State::Edit && state_ != State::Insert)
    return fail(SQLITE_MISUSE, QStringLiteral("Der Datensatz wird nicht bearbeitet."));
  if (index < 0 || index >= names_.size())
    return fail(SQLITE_ERROR, QStringLiteral("Das Feld Nr. %1 existiert nicht.").arg(index));
  // The value is converted to the column's stored form when set, so later comparisons and writes
  // use that form.
  buffer_[index] = storageValue(value, types_[index]);
  modified_[index] = true;
  emit rowChanged(cur_);
  return true;
}

// Turns keys into runs of consecutive values as pairs of first and last: {5,3,4,4,9} sorts and
// deduplicates to {3,4,5,9} and gives {3,5,9,9}.
QList<qint64> keyRuns(QList<qint64> keys) {
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  QList<qint64> runs;
  for (qint64 k : keys)
    if (!runs.isEmpty() && runs.last() == k - 1)
      runs.last() = k;
    else
      runs << k << k;
  return runs;
}

// Checks the fields of takeValuesByKey: their columns and their values as stored.
bool Dataset::keyedColumns(const QStringList& fields, const QVariantList& values, QList<int>& columns,
                           QVariantList& stored) {
  if (!isActive()) return false;
  if (!isEditable())
    return fail(SQLITE_READONLY, QStringLiteral("Die Datenmenge kann nicht geändert werden."));
  if (fields.isEmpty() || fields.size() != values.size() || !checkBrowse()) return false;
  for (const QString& field : fields) {
    const int i = fieldIndex(field);
    if (i < 0) return fail(SQLITE_ERROR, QStringLiteral("Das Feld \"%1\" existiert nicht.").arg(field));
    // Before the append, columns.size() is the index of this field in values.
    stored << storageValue(values[columns.size()], types_[i]);
    columns << i;
  }
  return true;
}

// The loaded row of each key, found by one pass over the rows.
QHash<QString, int> Dataset::rowsByKey() const {
  QHash<QString, int> rowOfKey;
  rowOfKey.reserve(rows_.size());
  // Keys are compared as text; when two rows have the same key text, the later row wins.
  for (int r = 0; r < rows_.size(); ++r) rowOfKey.insert(textOf(keyOf(r)), r);
  return rowOfKey;
}

void Dataset::setLoadedValues(int row, const QList<int>& columns, const QVariantList& stored) {
  // A key with no loaded row is skipped.
  if (row < 0) return;
  Row& r = rows_[row];
  for (int i = 0; i < columns.size(); ++i) {
    const int c = columns[i];
    if (lazy_[c] || c >= r.size()) continue;  // read from the file when asked for
    // Deferred columns store only the marker: 1 for a value and NULL for NULL, as load reads them.
    r[c] = !deferred_[c] || !stored[i].isValid() ? stored[i] : QVariant(qint64(1));
  }
}

// Puts values that were already written elsewhere into the loaded rows of the given keys without a
// reload; nothing is written to the file here.
bool Dataset::takeValuesByKey(const QVariantList& keys, const QStringList& fields, const QVariantList& values) {
  QList<int> columns;
  QVariantList stored;
  if (!keyedColumns(fields, values, columns, stored)) return false;
  const QHash<QString, int> rowOfKey = rowsByKey();
  emit rowsAboutToBeReset();
  for (const QVariant& k : keys) setLoadedValues(rowOfKey.value(textOf(k), -1), columns, stored);
  forgetDeferred();
  emit rowsReset();
  // scrolled lets viewers of the current record read its new values.
  scrolled();
  return true;
}

void Dataset::cancel() {
  if (state_ == State::Edit) {
    buffer_.clear();
    modified_.fill(false);
    setState(State::Browse);
    emit rowChanged(cur_);
  } else if (state_ == State::Insert) {
    // The new record is dropped and the one shown before comes back. While the row is still there it
    // reads as NULLs in Browse, so a listener that moves meanwhile (a grid's selection) posts nothing.
    const int row = cur_;
    buffer_.clear();
    modified_.fill(false);
    state_ = State::Browse;
    // The row is blanked before removal is announced, so a listener sees NULLs in Browse.
    rows_[row] = Row(rowWidth_);
    emit rowAboutToBeRemoved(row);
    rows_.removeAt(row);
    // Example: an insert into an empty dataset had rowBeforeInsert_ -1 and leaves it empty with
    // cur_ -1; otherwise the old row comes back, clamped.
    cur_ = rows_.isEmpty() ? -1 : qBound(0, rowBeforeInsert_, int(rows_.size()) - 1);
    bof_ = cur_ <= 0;
    eof_ = rows_.isEmpty();
    emit rowRemoved(row);
    emit stateChanged(state_);
    scrolled();
  }
}

bool Dataset::postFailed() {
  const int code = conn_ ? conn_->lastErrorCode() : SQLITE_ERROR;
  const QString message = conn_ ? conn_->lastErrorMessage() : QString();
  // A handler that answers true drops the edit; otherwise the record stays in Edit or Insert for
  // the caller to correct.
  if (events.onPostError && events.onPostError(*this, code, message)) cancel();
  return false;
}

bool Dataset::post() {
  // When nothing is being edited, the result only says whether the dataset is active.
  if (state_ != State::Edit && state_ != State::Insert) return isActive();
  const State pending = state_;
  if (events.beforePost && !events.beforePost(*this)) return false;
  // beforePost may call cancel itself; the changed state shows it, and nothing is written.
  if (state_ != pending) return false;  // the handler cancelled
  if (!ready()) return postFailed();
  qint64 rowid = 0;
  if (!(events.withPost ? writeWithPost(rowid) : writeRecord(rowid))) return postFailed();
  // applyRecord still needs modified_, so the flags are cleared only after it.
  applyRecord(rowid);
  buffer_.clear();
  modified_.fill(false);
  forgetDeferred();
  setState(State::Browse);
  emit rowChanged(cur_);
  if (events.afterPost) events.afterPost(*this);
  return true;
}

// The posted record as the buffer holds it; the edit buffer is used up.
Dataset::Row Dataset::takeBuffer() {
  Row r = std::move(buffer_);
  buffer_.clear();
  for (int i = 0; i < names_.size(); ++i)
    if (modified_[i] && deferred_[i]) r[i] = r[i].isValid() ? QVariant(qint64(1)) : QVariant();
  // Past rowWidth_ only lazy columns follow, which are read from the file when asked for.
  if (r.size() > rowWidth_) r = Row(r.cbegin(), r.cbegin() + rowWidth_);
  return r;
}

// Reads back into row what the database made of a posted record (defaults, triggers): the record whose
// column (an SQL expression) equals value.
void Dataset::reread(Row& row, const QString& column, const QVariant& value) const {
  Query q(conn_, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :Key").arg(columnList(), quoteIdentifier(realTable_), column));
  q.setParam(QStringLiteral("Key"), value);
  if (q.open() && !q.eof()) readRow(q, row);
}

// Writes the pending record; rowid gets the new row's id of an insert.
bool Dataset::writeRecord(qint64& rowid) {
  if (state_ == State::Insert) {
    if (!writer_.insert(buffer_, modified_)) return false;
    rowid = writer_.lastInsertId();
    return true;
  }
  // An edit that changed nothing is not written and counts as success.
  return !isModified() || writer_.update(buffer_, modified_, keyOf(cur_));
}

bool Dataset::writeWithPost(qint64& rowid) {
  // The savepoint nests in a caller's transaction; outside one it is the transaction itself, so a file
  // that came back after a drop is taken up first, as a single statement would.
  const bool own = !conn_->inTransaction();
  if (own) conn_->reopenIfBack();
  if (!conn_->exec(QStringLiteral("SAVEPOINT DatasetPost"))) return false;
  // The handler's writes run first in the savepoint; when they fail, the record is not written.
  const bool ok = events.withPost(*this) && writeRecord(rowid);
  // A full disk or a refused commit may have rolled back everything already.
  if (ok && conn_->exec(QStringLiteral("RELEASE DatasetPost"))) return true;
  // A savepoint is rolled back only while a transaction is still open.
  if (conn_->inTransaction()) conn_->exec(QStringLiteral("ROLLBACK TO DatasetPost; RELEASE DatasetPost"));
  // Its own transaction never stays open, whatever the second RELEASE met.
  if (own) conn_->rollback();
  return false;
}

// The written record becomes the row shown; the edit buffer is used up.
void Dataset::applyRecord(qint64 rowid) {
  if (state_ == State::Insert) {
    Row row = takeBuffer();
    // The rowid stands in for the key unless the caller set one; for a key that is not the rowid,
    // the reread below replaces it.
    if (!modified_[keyColumn_]) row[keyColumn_] = rowid;
    // The reread finds the record by rowid, whatever its key column is.
    if (rereadAfterInsert_) reread(row, QStringLiteral("rowid"), rowid);
    rows_[cur_] = row;
    return;
  }
  if (!isModified()) return;
  Row row = takeBuffer();
  // An update is read back only when triggers may have changed the record; it is found by its key.
  if (hasTriggers_) reread(row, quoteIdentifier(names_[keyColumn_]), row[keyColumn_]);
  rows_[cur_] = row;
}

bool Dataset::remove() {
  // Deleting a new record only drops it; nothing is in the file yet.
  if (state_ == State::Insert) {
    cancel();
    return true;
  }
  // A pending edit is dropped, not posted, before the delete.
  if (state_ == State::Edit) cancel();
  if (!isActive() || rows_.isEmpty()) return false;
  if (!isEditable())
    return fail(SQLITE_READONLY, QStringLiteral("Die Datenmenge kann nicht geändert werden."));
  if (events.beforeDelete && !events.beforeDelete(*this)) return false;
  remove_.setSql(QStringLiteral("DELETE FROM %1 WHERE %2 = :Key")
                     .arg(quoteIdentifier(realTable_), quoteIdentifier(names_[keyColumn_])));
  remove_.setParam(QStringLiteral("Key"), keyOf(cur_));
  // The delete finds the record by the key of the current row.
  if (!ready() || !remove_.execute()) {
    const int code = conn_ ? conn_->lastErrorCode() : SQLITE_ERROR;
    const QString message = conn_ ? conn_->lastErrorMessage() : QString();
    if (events.onDeleteError && events.onDeleteError(*this, code, message)) cancel();
    return false;
  }
  const int row = cur_;
  emit rowAboutToBeRemoved(row);
  rows_.removeAt(row);
  emit rowRemoved(row);
  // The index stays, so the next record becomes current; removing the last of 5 rows (index 4)
  // moves to index 3.
  cur_ = rows_.isEmpty() ? -1 : qMin(row, int(rows_.size()) - 1);
  bof_ = cur_ <= 0;
  eof_ = rows_.isEmpty();
  if (events.afterDelete) events.afterDelete(*this);
  scrolled();
  return true;
}

}  // namespace db
