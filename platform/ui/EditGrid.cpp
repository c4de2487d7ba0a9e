/*
 * Provides a table for typing lists cell by cell. Column 0 is a narrow grip column that is never
 * edited; it only serves to drag rows. The other columns hold text or check boxes. Enter, in the
 * grid or in an open cell editor, calls advance, which goes to the next data cell and appends an
 * empty row past the last one. FAngehaengt remembers that appended row, and currentChanged removes
 * it again if it is left empty. A click on the cell that is already current opens its editor
 * through a viewport event filter.
 */
#include "platform/ui/EditGrid.h"

#include <QCollator>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>
#include <algorithm>

#include "platform/sys/Locale.h"
#include "platform/ui/KeyRules.h"

namespace ui {

namespace {

// Both the main Return key and the keypad Enter count.
bool isEnter(const QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<const QKeyEvent*>(event)->key();
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Enter in a cell editor stores the text and goes on, as it does outside the editor; Qt's own
// delegate would only close the editor.
class EnterDelegate : public QStyledItemDelegate {
 public:
  explicit EnterDelegate(EditGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

 protected:
  // Returning true keeps Enter from the editor. commitData comes first so the text is stored
  // before closeEditor removes the editor. NoHint leaves the view where it is, so that only
  // advance moves the current cell.
  bool eventFilter(QObject* object, QEvent* event) override {
    auto* editor = qobject_cast<QWidget*>(object);
    if (editor && isEnter(event)) {
      emit commitData(editor);
      emit closeEditor(editor, QAbstractItemDelegate::NoHint);
      grid_->advance();
      return true;
    }
    return QStyledItemDelegate::eventFilter(object, event);
  }

 private:
  EditGrid* grid_;
};

// Opens the editor when a left press and its release hit the same cell, and that cell was current
// and selected before the press. It is parented to the viewport, so it goes with it.
class KlickBearbeiten : public QObject {
 public:
  explicit KlickBearbeiten(QAbstractItemView* AView) : QObject(AView->viewport()), FView(AView) {}

 protected:
  // The filter runs before the viewport handles the event. At the press, currentIndex is therefore
  // still the cell from before this click. It always returns false, so the view still selects and
  // moves as usual.
  bool eventFilter(QObject*, QEvent* AEvent) override {
    if (AEvent->type() != QEvent::MouseButtonPress && AEvent->type() != QEvent::MouseButtonRelease) return false;
    const auto* maus = static_cast<const QMouseEvent*>(AEvent);
    const QModelIndex bei = FView->indexAt(maus->position().toPoint());
    // Only a cell that was current and selected before the press, without its editor open.
    const bool aktuell = maus->button() == Qt::LeftButton && bei.isValid() && bei == FView->currentIndex() &&
                         FView->selectionModel() && FView->selectionModel()->isSelected(bei) &&
                         !FView->indexWidget(bei);
    // The press remembers the cell and the release compares against it. The persistent index goes
    // invalid if the row is removed in between.
    if (AEvent->type() == QEvent::MouseButtonPress)
      FGedrueckt = aktuell ? QPersistentModelIndex(bei) : QPersistentModelIndex();
    else if (aktuell && FGedrueckt == bei && (bei.flags() & Qt::ItemIsEditable))
      FView->edit(bei);
    return false;
  }

 private:
  QAbstractItemView* FView;
  QPersistentModelIndex FGedrueckt;
};

// Widths in pixels of the grip column and of the first data column.
constexpr int kFixedWidth = 13;
constexpr int kFirstDataWidth = 74;

}  // namespace

EditGrid::EditGrid(const QStringList& AHeaders, QWidget* parent)
    : QTableWidget(0, int(AHeaders.size()), parent), FHeaders(AHeaders) {
  setItemDelegate(new EnterDelegate(this));
  setHeaders();
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
  horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
  horizontalHeader()->setStretchLastSection(true);
  horizontalHeader()->setSectionsClickable(false);
  setColumnWidth(0, kFixedWidth);
  // With exactly two columns, the first data column is also the last one, which stretches, so it
  // gets no fixed width.
  if (columnCount() > 2) setColumnWidth(1, kFirstDataWidth);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // editCurrentCellOnClick below takes SelectedClicked out again.
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                  QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  editCurrentCellOnClick(this);
  setTabKeyNavigation(true);
  // Lists are typed cell by cell: Tab goes to the next cell, Ctrl+Tab leaves the grid.
  setProperty(kTabInZellen, true);
}

void editCurrentCellOnClick(QAbstractItemView* AView) {
  // With Qt's own trigger removed, a click opens the editor only under the filter's rule.
  AView->setEditTriggers(AView->editTriggers() & ~QAbstractItemView::SelectedClicked);
  AView->viewport()->installEventFilter(new KlickBearbeiten(AView));
}

void EditGrid::setHeaders() { setHorizontalHeaderLabels(FHeaders); }

// Every cell gets an item, so cellText and setCellText find one. The grip cell is only enabled: it
// cannot be selected or edited. Check-column cells can be checked but not edited as text.
void EditGrid::fillRow(int ARow) {
  for (int c = 0; c < columnCount(); ++c) {
    auto* item = new QTableWidgetItem;
    if (c == 0) {
      item->setFlags(Qt::ItemIsEnabled);
      item->setBackground(palette().button());
    } else if (FCheckColumns.contains(c)) {
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
    }
    setItem(ARow, c, item);
  }
}

int EditGrid::insertEmptyRow(int ARow) {
  // Out-of-range rows are clamped: -3 inserts at the top, and anything past the end appends.
  const int row = std::clamp(ARow, 0, rowCount());
  insertRow(row);
  fillRow(row);
  return row;
}

void EditGrid::clearRows() { setRowCount(0); }

QString EditGrid::cellText(int ARow, int AColumn) const {
  const QTableWidgetItem* i = item(ARow, AColumn);
  return i ? i->text() : QString();
}

void EditGrid::setCellText(int ARow, int AColumn, const QString& AText) {
  if (QTableWidgetItem* i = item(ARow, AColumn)) i->setText(AText);
}

void EditGrid::setCheckColumns(const QList<int>& AColumns) { FCheckColumns = AColumns; }

bool EditGrid::isChecked(int ARow, int AColumn) const {
  const QTableWidgetItem* i = item(ARow, AColumn);
  return i && i->checkState() == Qt::Checked;
}

void EditGrid::setChecked(int ARow, int AColumn, bool AChecked) {
  if (QTableWidgetItem* i = item(ARow, AColumn)) i->setCheckState(AChecked ? Qt::Checked : Qt::Unchecked);
}

void EditGrid::moveRow(int AFrom, int ATo) {
  // Both rows must exist. Moving a row onto itself does nothing.
  if (AFrom == ATo || AFrom < 0 || ATo < 0 || AFrom >= rowCount() || ATo >= rowCount()) return;
  // The current column is kept, but never the grip column.
  const int column = std::max(currentColumn(), 1);
  QList<QTableWidgetItem*> items;
  // takeItem detaches the items so removeRow does not delete them. ATo counts after the removal:
  // moving row 0 to 2 in three rows makes it the last row.
  for (int c = 0; c < columnCount(); ++c) items << takeItem(AFrom, c);
  removeRow(AFrom);
  insertRow(ATo);
  for (int c = 0; c < columnCount(); ++c) setItem(ATo, c, items[c]);
  setCurrentCell(ATo, column);
  emit rowMoved(AFrom, ATo);
}

// All items are taken out, whole rows are sorted, and the items are put back. The stable sort
// keeps rows with equal text in their old order. Comparison uses the German collation and ignores
// case.
void EditGrid::sortRows(int AColumn) {
  QList<QList<QTableWidgetItem*>> rows;
  for (int r = 0; r < rowCount(); ++r) {
    QList<QTableWidgetItem*> items;
    for (int c = 0; c < columnCount(); ++c) items << takeItem(r, c);
    rows << items;
  }
  QCollator collator(sys::germanLocale());
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  const auto text = [AColumn](const QList<QTableWidgetItem*>& row) {
    return row[AColumn] ? row[AColumn]->text() : QString();
  };
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const auto& a, const auto& b) { return collator.compare(text(a), text(b)) < 0; });
  for (int r = 0; r < rows.size(); ++r)
    for (int c = 0; c < columnCount(); ++c) setItem(r, c, rows[r][c]);
}

void EditGrid::advance() {
  // With no current cell, row 0 is used. Column 0 is skipped. Past the last column, it wraps to
  // column 1 of the next row: with three columns, (2, 2) becomes (3, 1), and if only three rows
  // exist a fourth is appended.
  int row = std::max(currentRow(), 0);
  int column = currentColumn() + 1;
  if (column < 1) column = 1;
  if (column >= columnCount()) {
    column = 1;
    ++row;
  }
  if (row >= rowCount()) {
    // An appended row still empty is where the next entry goes: no second one below it.
    if (FAngehaengt.isValid() && FAngehaengt.row() == rowCount() - 1 && isRowEmpty(FAngehaengt.row())) {
      setCurrentCell(FAngehaengt.row(), 1);
      return;
    }
    row = insertEmptyRow(rowCount());
    // The persistent index follows the appended row when rows above it are inserted or removed.
    FAngehaengt = QPersistentModelIndex(model()->index(row, 0));
  }
  setCurrentCell(row, column);
}

bool EditGrid::isRowEmpty(int ARow) const {
  for (int c = 1; c < columnCount(); ++c) {
    const QTableWidgetItem* i = item(ARow, c);
    if (!i) continue;
    if (!i->text().trimmed().isEmpty()) return false;
    if (FCheckColumns.contains(c) && i->checkState() != Qt::Unchecked) return false;
  }
  return true;
}

void EditGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  // FEntferne stops the call that removeRow itself causes from running this again. The row counts
  // only when the cursor leaves the appended row for another row, or for none.
  QTableWidget::currentChanged(current, previous);
  // The row Enter appended and nobody typed in is no entry: it goes when another row is chosen.
  if (FEntferne || !FAngehaengt.isValid() || !previous.isValid() || previous.row() != FAngehaengt.row() ||
      (current.isValid() && current.row() == previous.row()))
    return;
  const int row = FAngehaengt.row();
  // The mark is dropped whether or not the row goes, so a row typed into is never removed later. A
  // single remaining row is kept, so the grid is not emptied by this.
  FAngehaengt = QPersistentModelIndex();
  if (!isRowEmpty(row) || rowCount() < 2) return;
  FEntferne = true;
  removeRow(row);
  FEntferne = false;
}

void EditGrid::keyPressEvent(QKeyEvent* event) {
  // Only plain Enter advances; with modifiers, Enter goes to the base class.
  if (isEnter(event) && event->modifiers() == Qt::NoModifier) {
    advance();
    event->accept();
    return;
  }
  QTableWidget::keyPressEvent(event);
}

void EditGrid::mousePressEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  // A left press in the grip column starts a drag instead of a selection. The row becomes current
  // in its data column.
  if (event->button() == Qt::LeftButton && index.isValid() && index.column() == 0) {
    FDragRow = index.row();
    setCurrentCell(FDragRow, std::max(currentColumn(), 1));
    viewport()->setCursor(Qt::SizeVerCursor);
    event->accept();
    return;
  }
  QTableWidget::mousePressEvent(event);
}

void EditGrid::mouseMoveEvent(QMouseEvent* event) {
  if (FDragRow >= 0) {
    event->accept();  // a row is being moved: no selection by dragging
    return;
  }
  QTableWidget::mouseMoveEvent(event);
}

void EditGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (FDragRow < 0) {
    QTableWidget::mouseReleaseEvent(event);
    return;
  }
  viewport()->unsetCursor();
  const int y = event->position().toPoint().y();
  int target = rowAt(y);
  // rowAt gives -1 outside the rows. With five rows, a release below them makes the target 4.
  if (target < 0) target = y < 0 ? 0 : rowCount() - 1;  // above or below the rows
  const int from = FDragRow;
  // The drag ends before moveRow, so later mouse events go to the base class again.
  FDragRow = -1;
  moveRow(from, target);
  event->accept();
}

}  // namespace ui
