/*
 * Holds one row's values in storage form against a column list shared by shared_ptr, so copies of
 * a record share names, types and the name index. clear, reset and load each start a fresh edit;
 * setValueAt converts a value to its column's form and marks it assigned. reset uses resetFrom_
 * and changed_ to copy back only the fields set since the last reset from the same record.
 */
#include "platform/db/Record.h"

namespace db {

Record::Record(const QList<ColumnInfo>& columns) {
  auto c = std::make_shared<Columns>();
  for (const ColumnInfo& info : columns) {
    // For a duplicated name the first column keeps the index entry; later ones are reachable only
    // by position.
    if (!c->index.contains(info.name)) c->index.insert(info.name, int(c->names.size()));
    c->names << info.name;
    c->declaredTypes << info.declaredType;
    c->types << info.type;
  }
  columns_ = std::move(c);
  clear();
}

void Record::clear() {
  // Forgetting the reset source makes the next reset copy every field.
  resetFrom_ = nullptr;
  const int n = columns_ ? int(columns_->names.size()) : 0;
  values_ = QList<QVariant>(n);
  assigned_ = QList<bool>(n, false);
  editing_ = true;
}

void Record::reset(const Record& other) {
  if (&other == this) return;
  // Another column set or size: plain assignment, taking the other's lists; resetFrom_ and
  // changed_ are set again below.
  if (other.values_.size() != values_.size() || columns_ != other.columns_) {
    *this = other;
  } else if (resetFrom_ == &other) {
    for (int i : changed_) {
      values_[i] = other.values_[i];
      assigned_[i] = other.assigned_[i];
    }
  } else {
    for (int i = 0; i < values_.size(); ++i) {
      values_[i] = other.values_[i];
      assigned_[i] = other.assigned_[i];
    }
  }
  resetFrom_ = &other;
  changed_.clear();
  editing_ = true;
}

void Record::load(const RecordReader& source) {
  clear();
  // By position: field i takes source's value at i; assigned stays all false.
  for (int i = 0; i < values_.size(); ++i) values_[i] = source.valueAt(i);
}

QString Record::fieldNameAt(int index) const { return columns_ ? columns_->names.value(index) : QString(); }

QString Record::declaredTypeAt(int index) const {
  return columns_ ? columns_->declaredTypes.value(index) : QString();
}

FieldType Record::fieldTypeAt(int index) const {
  return columns_ ? columns_->types.value(index, FieldType::Unknown) : FieldType::Unknown;
}

int Record::fieldIndex(const QString& name) const {
  if (!columns_) return -1;
  const auto it = columns_->index.constFind(name);
  // The hash holds exact spellings; indexOfName adds the case-insensitive match.
  return it != columns_->index.constEnd() ? it.value() : indexOfName(columns_->names, name);
}

bool Record::setValue(const QString& field, const QVariant& value) { return setValueAt(fieldIndex(field), value); }

bool Record::setValueAt(int index, const QVariant& value) {
  // A default-constructed record has no values, so every index fails here before columns_ is used.
  if (!editing_ || index < 0 || index >= values_.size()) return false;
  values_[index] = storageValue(value, columns_->types[index]);
  assigned_[index] = true;
  // Repeated sets of one field only repeat its copy on the next reset.
  if (resetFrom_) changed_.append(index);
  return true;
}

void Record::cancel() {
  // Not editing afterwards: setValueAt refuses until clear, reset or load.
  resetFrom_ = nullptr;
  values_.fill(QVariant());
  assigned_.fill(false);
  editing_ = false;
}

}  // namespace db
