#pragma once
// A grid model over a Dataset: chosen columns with captions, dates shown as "dd.MM.yyyy", Boolean
// columns as check boxes that toggle their field through the dataset (edit and post), and a current
// row that follows the dataset both ways. Cells are read straight from the dataset's buffer, so
// thousands of rows cost nothing until they are painted.
#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <functional>

#include "platform/db/Dataset.h"

class QItemSelectionModel;

namespace db {

class TableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum class Kind { Auto, Text, Date, Check };  // Auto: by the field's type
  // Optional text of a cell built from several fields (row is 0-based).
  using TextFunction = std::function<QString(const Dataset& dataset, int row)>;
  struct Column {
    Column(const QString& field, const QString& caption = {}, Kind kind = Kind::Auto, TextFunction text = {})
        : field(field), caption(caption), kind(kind), text(std::move(text)) {}
    QString field;
    QString caption;
    Kind kind;
    TextFunction text;
    bool toolTip = false;  // the field's text is the cell's tooltip
    TextFunction toolTipText;  // or this text, where set
  };

  TableModel(Dataset* dataset, const QList<Column>& columns, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  Dataset* dataset() const { return dataset_; }
  int currentRow() const;       // 0-based, -1 when there is none
  bool setCurrentRow(int row);  // moves the dataset
  // Keeps a view's current row and the dataset's current record in step.
  void followSelection(QItemSelectionModel* selection);

 signals:
  void currentRowChanged(int row);

 private:
  void resolveColumns();
  Kind kindOf(int column) const;
  void syncSelection(int row);

  QPointer<Dataset> dataset_;
  QList<Column> columns_;
  QList<int> fieldIndex_;  // per column, into the dataset's fields
  QList<Kind> kinds_;
  QPointer<QItemSelectionModel> selection_;
  bool syncing_ = false;
};

}  // namespace db
