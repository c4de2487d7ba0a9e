/*
 * Shows chosen fields of a Dataset as a flat Qt table model. The constructor maps each column to a
 * field index and a display kind and forwards the dataset's reset, insert, remove and change
 * signals as the matching model notifications. Cells read values by row straight from the dataset;
 * check cells write back through edit, setValue and post. followSelection and syncSelection keep a
 * selection model's current row equal to the dataset's record number minus one, with syncing_
 * stopping each side from echoing the other.
 */
#include "platform/db/TableModel.h"

#include <QItemSelectionModel>

namespace db {

TableModel::TableModel(Dataset* dataset, const QList<Column>& columns, QObject* parent)
    : QAbstractTableModel(parent), dataset_(dataset), columns_(columns) {
  resolveColumns();
  connect(dataset, &Dataset::rowsAboutToBeReset, this, [this] { beginResetModel(); });
  connect(dataset, &Dataset::rowsReset, this, [this] {
    // Fields may differ after a reset, so the mapping is rebuilt before views ask for data again.
    resolveColumns();
    endResetModel();
  });
  connect(dataset, &Dataset::rowAboutToBeInserted, this, [this](int row) { beginInsertRows({}, row, row); });
  connect(dataset, &Dataset::rowInserted, this, [this] { endInsertRows(); });
  connect(dataset, &Dataset::rowAboutToBeRemoved, this, [this](int row) { beginRemoveRows({}, row, row); });
  connect(dataset, &Dataset::rowRemoved, this, [this] { endRemoveRows(); });
  connect(dataset, &Dataset::rowChanged, this, [this](int row) {
    // The whole row, from the first to the last column; a negative row is ignored.
    if (row >= 0) emit dataChanged(index(row, 0), index(row, int(columns_.size()) - 1));
  });
  connect(dataset, &Dataset::currentRowChanged, this, [this](int row) {
    // The view moves first, then listeners of this model hear of the new row.
    syncSelection(row);
    emit currentRowChanged(row);
  });
}

void TableModel::resolveColumns() {
  fieldIndex_.clear();
  kinds_.clear();
  for (const Column& c : columns_) {
    // -1 for a missing field or no dataset; such a column shows only its computed text.
    const int i = dataset_ ? dataset_->fieldIndex(c.field) : -1;
    fieldIndex_ << i;
    Kind k = c.kind;
    if (k == Kind::Auto) {
      const FieldType t = i >= 0 ? dataset_->fieldTypeAt(i) : FieldType::Unknown;
      // Auto resolves to Check for Boolean fields, Date for Date fields, Text for everything else.
      k = t == FieldType::Boolean ? Kind::Check : t == FieldType::Date ? Kind::Date : Kind::Text;
    }
    kinds_ << k;
  }
}

// A column out of range reads as Text.
TableModel::Kind TableModel::kindOf(int column) const { return kinds_.value(column, Kind::Text); }

int TableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || !dataset_ ? 0 : dataset_->recordCount();
}

int TableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(columns_.size());
}

QVariant TableModel::data(const QModelIndex& index, int role) const {
  // Rows past the dataset's record count read as empty.
  if (!dataset_ || !index.isValid() || index.row() >= dataset_->recordCount()) return {};
  const Column& c = columns_[index.column()];
  const int field = fieldIndex_[index.column()];
  const Kind kind = kindOf(index.column());
  if (role == Qt::CheckStateRole && kind == Kind::Check)
    return boolOf(dataset_->valueAt(index.row(), field)) ? Qt::Checked : Qt::Unchecked;
  // The field's whole text, also where the cell shows it shortened or on one line.
  if (role == Qt::ToolTipRole && c.toolTipText) {
    const QString text = c.toolTipText(*dataset_, index.row());
    return text.isEmpty() ? QVariant() : QVariant(text);
  }
  // Only for a resolved field; an empty text gives no tooltip at all.
  if (role == Qt::ToolTipRole && c.toolTip && field >= 0) {
    const QString text = textOf(dataset_->valueAt(index.row(), field));
    return text.isEmpty() ? QVariant() : QVariant(text);
  }
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  // A computed text wins over the field's value for both display and edit.
  if (c.text) return c.text(*dataset_, index.row());
  // Check cells show their box and no text.
  if (kind == Kind::Check) return {};
  const QVariant v = dataset_->valueAt(index.row(), field);
  if (kind == Kind::Date) {
    const QDate d = dateOf(v);
    // An invalid date shows as empty text.
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
  }
  return textOf(v);
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columns_.size())
    return QAbstractTableModel::headerData(section, orientation, role);
  return columns_[section].caption;
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  // Checkable only while the dataset allows editing.
  if (index.isValid() && kindOf(index.column()) == Kind::Check && dataset_ && dataset_->isEditable())
    f |= Qt::ItemIsUserCheckable;
  return f;
}

bool TableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!dataset_ || !index.isValid() || role != Qt::CheckStateRole || kindOf(index.column()) != Kind::Check)
    return false;
  const int field = fieldIndex_[index.column()];
  // edit and post act on the current record, so the dataset is moved to the row first; a refused
  // move ends here.
  if (field < 0 || !setCurrentRow(index.row())) return false;
  // Anything other than Qt::Checked, partly checked included, stores false.
  const bool checked = value.toInt() == Qt::Checked;
  if (!dataset_->edit()) return false;
  // A failed set or post cancels the edit so the dataset is not left editing.
  if (!dataset_->setValue(dataset_->fieldNameAt(field), checked) || !dataset_->post()) {
    dataset_->cancel();
    return false;
  }
  return true;
}

// recNo is 1-based: record 1 is row 0.
int TableModel::currentRow() const { return dataset_ ? dataset_->recNo() - 1 : -1; }

bool TableModel::setCurrentRow(int row) { return dataset_ && dataset_->setRecNo(row + 1); }

void TableModel::followSelection(QItemSelectionModel* selection) {
  // Drops every connection from the previous selection model to this one.
  if (selection_) disconnect(selection_, nullptr, this, nullptr);
  selection_ = selection;
  if (!selection) return;
  connect(selection, &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
    // Skips changes this model caused, invalid indexes and the row already current.
    if (syncing_ || !current.isValid() || current.row() == currentRow()) return;
    syncing_ = true;
    if (!setCurrentRow(current.row())) syncSelection(currentRow());  // the dataset refused to move
    syncing_ = false;
  });
  // Brings the view to the dataset's current record at once.
  syncSelection(currentRow());
}

void TableModel::syncSelection(int row) {
  // Only a selection model over this very model is moved.
  if (!selection_ || selection_->model() != this) return;
  // Restored rather than cleared, because this also runs inside the selection handler, where
  // syncing_ is already true.
  const bool was = syncing_;
  syncing_ = true;
  if (row < 0)
    selection_->clearCurrentIndex();
  else if (selection_->currentIndex().row() != row)
    selection_->setCurrentIndex(index(row, qMax(0, selection_->currentIndex().column())),
                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  syncing_ = was;
}

}  // namespace db
