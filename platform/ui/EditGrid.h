#pragma once
// A string grid for short lists that are typed in place (codes and texts). Column 0 is a narrow fixed
// column without data that serves as the handle for moving a row: press on it and release over
// another row. Enter, also while a cell is being edited, goes on to the next data cell, and from the
// last one of the grid appends an empty row to type the next entry in; left empty, that row goes again
// as soon as another row is chosen, and Enter in it appends no further one. Every cell holds an item, so texts can always be read
// and written by row and column.

#include <QPersistentModelIndex>
#include <QStringList>
#include <QTableWidget>

class QAbstractItemView;

namespace ui {

// A click on the cell that is current already opens its editor at once. Qt waits for a double click
// first, and a key typed meanwhile opens the editor with that key, which the late edit then fills
// again with the cell's old value: the typed key was lost. Takes SelectedClicked out of AView's edit
// triggers (call it after setting them) and edits on the click's release instead.
void editCurrentCellOnClick(QAbstractItemView* AView);

class EditGrid : public QTableWidget {
  Q_OBJECT

 public:
  // AHeaders: the titles of all columns, the fixed one first.
  explicit EditGrid(const QStringList& AHeaders, QWidget* parent = nullptr);

  // Sets the column titles again (after the rows were cleared).
  void setHeaders();
  // Inserts an empty row at ARow (rowCount() appends) and returns its number.
  int insertEmptyRow(int ARow);
  // Removes every row.
  void clearRows();

  QString cellText(int ARow, int AColumn) const;
  void setCellText(int ARow, int AColumn, const QString& AText);

  // Takes row AFrom out and puts it in at ATo (the row's number afterwards); emits rowMoved.
  void moveRow(int AFrom, int ATo);
  // Sorts all rows ascending by the text of AColumn (German order, letter case ignored); rows with
  // equal texts keep their order.
  void sortRows(int AColumn);
  // Cells of these columns are check boxes (unchecked in new rows).
  void setCheckColumns(const QList<int>& AColumns);
  bool isChecked(int ARow, int AColumn) const;
  void setChecked(int ARow, int AColumn, bool AChecked);
  // The cell after the current one: the next column, else the first data column of the next row,
  // appended when the current row is the last one (unless it is an appended one still empty).
  void advance();
  // No cell of the row holds text or a check.
  bool isRowEmpty(int ARow) const;

 signals:
  void rowMoved(int from, int to);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  void fillRow(int ARow);

  QStringList FHeaders;
  QList<int> FCheckColumns;
  int FDragRow = -1;  // row whose handle is pressed
  QPersistentModelIndex FAngehaengt;  // the row Enter appended, while it may still go again
  bool FEntferne = false;
};

}  // namespace ui
