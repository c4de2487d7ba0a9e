#pragma once
// Rows of a table (editable, by its key field) or of a SELECT (read-only), buffered in memory, with a
// current record, the states Browse, Edit and Insert, and events that can veto. Posting writes only the
// columns that were assigned, as bound parameters. A table's BLOB columns, and the columns stored behind
// them, are read per record when asked for, so a table of pupils with photos opens and refilters quickly.
// Moving to another record posts a pending change first; edit() on an empty dataset appends.
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/Record.h"
#include "platform/db/TableWriter.h"

namespace db {

// The keys sorted into runs without a gap, as pairs of first and last key: {1, 2, 3, 7} gives
// {1, 3, 7, 7}. Duplicates count once.
QList<qint64> keyRuns(QList<qint64> keys);

class Dataset : public QObject, public RecordEditor, private ConnectionListener {
  Q_OBJECT

 public:
  enum class State { Inactive, Browse, Edit, Insert };
  Q_ENUM(State)

  // A veto is a false return: the operation stops silently. The error events get the SQLite code and
  // message of a failed post or delete; returning true cancels the pending change.
  struct Events {
    std::function<bool(Dataset&)> onNewRecord;  // fills the defaults of a new record
    std::function<bool(Dataset&)> beforePost;   // may also call cancel()
    // Writes what belongs with the record, just before it (the file still holds the old values), in one
    // transaction with it: a false return (a failed statement) or a failed write of the record undoes
    // both, and the post fails.
    std::function<bool(Dataset&)> withPost;
    std::function<void(Dataset&)> afterPost;
    std::function<bool(Dataset&)> beforeDelete;
    std::function<void(Dataset&)> afterDelete;
    std::function<void(Dataset&)> afterScroll;  // the current record changed, also after open and refresh
    std::function<bool(Dataset&, int code, const QString& message)> onPostError;
    std::function<bool(Dataset&, int code, const QString& message)> onDeleteError;
  };
  Events events;

  explicit Dataset(Connection* connection = nullptr, QObject* parent = nullptr);
  ~Dataset() override;

  void setConnection(Connection* connection);
  Connection* connection() const { return conn_; }

  // The source; setting one closes the dataset.
  void setTable(const QString& table, const QString& keyField = QStringLiteral("ID"));
  void setSelectSql(const QString& sql);
  // Named parameters of the SELECT, also of a table's filter condition (values from outside go in
  // here, never into the condition's text); a table's only while it is open. Takes effect at the next
  // open or refresh.
  bool setParam(const QString& name, const QVariant& value);
  void setColumns(const QStringList& columns);  // table: load only these (and the key); empty = all
  // Table: these columns (and the key) are read with the rows; every other column is read per record
  // when asked for, as the values behind a BLOB are. Empty = all with the rows. A grid that shows a
  // few columns of a wide table so re-reads quickly and the other columns stay at hand.
  void setEagerColumns(const QStringList& columns);
  QString tableName() const { return table_; }
  QString keyField() const { return keyField_; }
  bool isEditable() const { return !table_.isEmpty(); }

  // A condition written by the program itself (never user text), used as the WHERE part. Re-reads an
  // open dataset and moves to its first record.
  bool setFilterSql(const QString& condition);
  QString filterSql() const { return filter_; }
  // Sort order of a table: column names separated by ";", each optionally followed by ASC or DESC.
  // Anything that is not a column of the table is refused (false, order unchanged). Needs the table's
  // columns, so the connection must be open. Re-reads an open dataset keeping the current record.
  bool setIndexFieldNames(const QString& fields);
  QString indexFieldNames() const { return indexFields_; }

  bool open();
  void close();
  bool isActive() const { return state_ != State::Inactive; }
  bool refresh();  // re-reads the rows and stays on the current record (by key) where it still exists
  State state() const { return state_; }

  int recordCount() const { return int(rows_.size()); }
  bool isEmpty() const { return rows_.isEmpty(); }
  int recNo() const { return cur_ + 1; }  // 1-based; 0 when there is no record
  bool setRecNo(int recNo);
  bool first();
  bool last();
  bool next();   // at the last record sets eof() and stays
  bool prior();  // at the first record sets bof() and stays
  bool bof() const { return bof_; }
  bool eof() const { return eof_; }
  // Moves to the first record whose fields (separated by ";") equal the values.
  bool locate(const QString& fields, const QVariantList& values, Qt::CaseSensitivity cs = Qt::CaseSensitive);
  bool locate(const QString& field, const QVariant& value, Qt::CaseSensitivity cs = Qt::CaseSensitive) {
    return locate(field, QVariantList{value}, cs);
  }

  bool edit();
  bool append();
  bool insert();
  bool post();
  void cancel() override;
  bool remove();
  bool setValue(const QString& field, const QVariant& value) override;  // Edit or Insert only
  bool setValueAt(int index, const QVariant& value) override;
  // Table: the loaded rows of these keys take the values, which a statement of the caller has already
  // written to the file (a write of many rows by key runs, for instance on another connection's thread);
  // they are not read again. Columns read per record are left to be read. Views get one reset. False,
  // with the error reported, when a name is unknown.
  bool takeValuesByKey(const QVariantList& keys, const QStringList& fields, const QVariantList& values);
  bool isModified() const { return modified_.contains(true); }  // assigned since edit() or append()
  bool isModified(const QString& field) const;                  // that field, since edit() or append()
  bool isModifiedAt(int index) const {
    return (state_ == State::Edit || state_ == State::Insert) && index >= 0 && index < modified_.size() && modified_[index];
  }
  // Edit: some assigned value differs from the stored one (a value typed and taken back again does
  // not; NULL and an empty text are the same). Insert: always; Browse: never.
  bool differsFromStored() const;

  // The current record (the pending values while editing).
  int fieldCount() const override { return int(names_.size()); }
  QString fieldNameAt(int index) const override { return names_.value(index); }
  QString declaredTypeAt(int index) const override { return declaredTypes_.value(index); }
  QVariant valueAt(int index) const override;
  bool isNullAt(int index) const override;
  int fieldIndex(const QString& name) const override;
  FieldType fieldTypeAt(int index) const override { return types_.value(index); }
  bool isEditing() const override { return state_ == State::Edit || state_ == State::Insert; }
  // Any record by 0-based row, for models.
  QVariant valueAt(int row, int column) const;

 signals:
  void rowsAboutToBeReset();
  void rowsReset();
  void rowAboutToBeInserted(int row);
  void rowInserted(int row);
  void rowAboutToBeRemoved(int row);
  void rowRemoved(int row);
  void rowChanged(int row);
  void currentRowChanged(int row);  // 0-based, -1 when there is none
  void stateChanged(db::Dataset::State state);

 private:
  using Row = QList<QVariant>;

  bool resolveTable();
  // The columns read with the rows (lazy ones left out), and one such row from a query over them.
  QString columnList() const;
  void readRow(const Query& q, Row& r) const;
  QString selectSql() const;
  bool load();
  bool reload(bool keepRecord);
  bool ready();
  bool fail(int code, const QString& message);
  bool checkBrowse();  // posts a pending change
  bool moveTo(int row);
  void setState(State s);
  void scrolled();
  bool beginInsert(bool atEnd);
  void reread(Row& row, const QString& column, const QVariant& value) const;
  bool writeRecord(qint64& rowid);
  bool writeWithPost(qint64& rowid);
  void applyRecord(qint64 rowid);
  bool postFailed();
  Row takeBuffer();
  bool keyedColumns(const QStringList& fields, const QVariantList& values, QList<int>& columns, QVariantList& stored);
  QHash<QString, int> rowsByKey() const;
  void setLoadedValues(int row, const QList<int>& columns, const QVariantList& stored);
  void forgetDeferred() const;
  QVariant loadBlob(int row, int column) const;
  Row loadDeferred(int row) const;
  // A value of a column read per record, as the file holds it (the pending value not looked at).
  QVariant deferredValue(int row, int column) const;
  QVariant keyOf(int row) const;
  bool matches(const QVariant& stored, const QVariant& wanted, Qt::CaseSensitivity cs) const;
  void connectionClosing() override;
  // The rows stay; the statements of its queries go with them (each is a listener of its own).
  void connectionReopened() override {}
  void connectionDestroyed() override;

  Connection* conn_ = nullptr;
  QString table_;
  QString keyField_;
  QString selectText_;
  QStringList wantedColumns_;
  QStringList eagerColumns_;
  QString filter_;
  QString indexFields_;
  QString orderBy_;

  // Resolved table (table source only).
  QString realTable_;
  QList<ColumnInfo> tableColumns_;
  bool rereadAfterInsert_ = false;
  bool rowidKey_ = false;  // the key is the rowid: integers only
  bool hasTriggers_ = false;

  // Loaded columns and rows.
  QStringList names_;
  QStringList declaredTypes_;
  QList<FieldType> types_;
  QList<bool> deferred_;  // the rows hold only whether the value is NULL; it is read when asked for
  QList<bool> lazy_;      // deferred, and the rows do not even know whether it is NULL
  QHash<QString, int> nameIndex_;
  int keyColumn_ = -1;
  QList<Row> rows_;  // a loaded row holds the columns up to rowWidth_, a posted one all of them
  int rowWidth_ = 0;

  int cur_ = -1;
  bool bof_ = true;
  bool eof_ = true;
  State state_ = State::Inactive;
  Row buffer_;  // pending values in Edit and Insert
  QList<bool> modified_;
  int rowBeforeInsert_ = -1;

  Query select_;
  TableWriter writer_;
  Query remove_;
  mutable Query blobQuery_;
  mutable Query deferredQuery_;
  mutable int blobRow_ = -1;
  mutable QHash<int, QVariant> blobCache_;  // BLOBs of the current record
  mutable QHash<int, Row> deferredCache_;   // other deferred values of records read lately, by row
};

}  // namespace db
