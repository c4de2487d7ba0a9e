#pragma once
// One record being edited, whether the current record of a Dataset or a row held in memory (Record):
// routines that fill defaults or tidy a row before it is saved work on either. A Record carries a
// table's columns and the values of one row in storage form, with the fields assigned since it was
// loaded; runs that save many rows through prepared statements (TableWriter) use it instead of a
// Dataset, so that each row costs its values and nothing more.
#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariant>
#include <memory>

#include "platform/db/Connection.h"
#include "platform/db/RecordReader.h"

namespace db {

class RecordEditor : public RecordReader {
 public:
  virtual FieldType fieldTypeAt(int index) const = 0;
  // While editing only; false, with the failure reported where there is a connection, for an unknown field.
  virtual bool setValue(const QString& field, const QVariant& value) = 0;
  virtual bool setValueAt(int index, const QVariant& value) = 0;  // the same by position
  // Drops the pending values: the record is no longer being edited.
  virtual void cancel() = 0;
  virtual bool isEditing() const = 0;
};

class Record : public RecordEditor {
 public:
  Record() = default;
  // The columns of a table (Connection::columns); the record starts empty and editing.
  explicit Record(const QList<ColumnInfo>& columns);

  // Every field NULL, none assigned, editing.
  void clear();
  // The values and assigned fields of other, a record of the same columns, copied into this record's
  // own storage; editing. A run that starts every row from the same defaults allocates nothing per
  // row, and copies back only the fields set since the last reset from other (which must stay
  // unchanged meanwhile).
  void reset(const Record& other);
  // The values of source's current row, field by field in this record's order (a SELECT of exactly
  // these columns); none assigned, editing.
  void load(const RecordReader& source);

  int fieldCount() const override { return int(values_.size()); }
  QString fieldNameAt(int index) const override;
  QString declaredTypeAt(int index) const override;
  FieldType fieldTypeAt(int index) const override;
  QVariant valueAt(int index) const override { return values_.value(index); }
  bool isNullAt(int index) const override { return !values_.value(index).isValid(); }
  int fieldIndex(const QString& name) const override;

  bool setValue(const QString& field, const QVariant& value) override;
  bool setValueAt(int index, const QVariant& value) override;  // stored in the column's form
  void cancel() override;
  bool isEditing() const override { return editing_; }

  const QList<QVariant>& values() const { return values_; }
  const QList<bool>& assigned() const { return assigned_; }  // set since the last clear or load

 private:
  struct Columns {
    QStringList names;
    QStringList declaredTypes;
    QList<FieldType> types;
    QHash<QString, int> index;
  };
  std::shared_ptr<const Columns> columns_;
  QList<QVariant> values_;
  QList<bool> assigned_;
  bool editing_ = false;
  const Record* resetFrom_ = nullptr;  // the record of the last reset, while only setValueAt changed this one
  QList<int> changed_;                 // fields set since that reset
};

}  // namespace db
