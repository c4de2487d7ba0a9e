#pragma once
// Item delegates that draw the symbol columns of a table view: a check box, and symbols drawn when a
// flag of the row is true (a lock, the marks of a row). A flag is true when its cell's check state is
// Qt::Checked or, without a check state, when its value is true (1, "1", true).
//
//     grid->setItemDelegateForColumn(0, new ui::CheckBoxDelegate(grid));
//     grid->setItemDelegateForColumn(2, ui::newLockDelegate(10, grid));   // lock when column 10 is set
//     auto* marks = new ui::SymbolDelegate(grid);
//     marks->addSymbol(ui::icon("emblem-important"), 8, Qt::AlignRight);
//     grid->setItemDelegateForColumn(6, marks);

#include <QIcon>
#include <QList>
#include <QPair>
#include <QStyledItemDelegate>

namespace ui {

// Style-sheet rules for the scroll bars of a grid: a dark handle on a light groove, so the handle
// marks where the view stands (the plain style draws a light handle on a dark groove, which reads the
// wrong way round). Append them to the grid's own style sheet.
QString gridScrollBarStyle();

// Whether the cell at index holds a true flag.
bool flagOf(const QModelIndex& index);

// A check box in the middle of the cell. A left click on the cell, or Space, toggles it through
// setData(Qt::CheckStateRole) when the cell is enabled and user-checkable. A double click toggles
// once; the view still reports it (doubleClicked), so a window that opens a row on a double click
// should leave this column out.
class CheckBoxDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 protected:
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

 private:
  bool afterDoubleClick_ = false;  // the release that ends a double click toggles nothing
};

// Draws the cell as usual and adds symbols for flags of its row. A symbol whose flag is another
// column sits at the left or right of the cell's text (which moves aside for it); a symbol of the
// cell's own flag (flagColumn -1) stands in the middle in place of the value.
class SymbolDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void addSymbol(const QIcon& symbol, int flagColumn = -1, Qt::Alignment side = Qt::AlignLeft);
  // A short text in place of a symbol ("✓ übernommen"), kept whole: the cell's own text gives way to it.
  void addLabel(const QString& label, int flagColumn, Qt::Alignment side = Qt::AlignRight);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // Rows of a grid that wraps its texts are as tall as the text wrapped where it is painted; a cell of
  // one line is as wide as its text and the symbols shown beside it.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  struct Symbol {
    QIcon icon;
    int flagColumn;
    Qt::Alignment side;
    QString label;  // drawn in place of the icon where set
  };
  // Where the symbols of a cell stand and what is left for its text.
  struct Layout {
    QString text;
    QRect textRect;
    QList<QPair<const Symbol*, QRect>> symbols;
  };
  Layout layout(const QStyleOptionViewItem& option, const QModelIndex& index) const;

  QList<Symbol> symbols_;
};

// The lock symbol at the left of the cell while column flagColumn of the row is set.
SymbolDelegate* newLockDelegate(int flagColumn, QObject* parent);

}  // namespace ui
