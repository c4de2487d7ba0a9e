#include "platform/ui/GridRows.h"

#include <QHeaderView>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <algorithm>

namespace ui {

void rowsFollowColumnWidths(QTableView* view) {
  // Measured once the layout has settled: a column that stretches is resized again when the taller
  // rows bring the scroll bar, and rows measured in between keep the wider column's heights.
  auto* pending = new QTimer(view);
  pending->setSingleShot(true);
  pending->setInterval(0);
  QObject::connect(pending, &QTimer::timeout, view, &QTableView::resizeRowsToContents);
  QObject::connect(view->horizontalHeader(), &QHeaderView::sectionResized, pending, qOverload<>(&QTimer::start));
}

void widenToContents(QTableView* view, int column, int maxWidth) {
  const int now = view->columnWidth(column);
  // Qt's fit weighs the heading as well as the cells (up to the header's precision, 1000 rows).
  view->resizeColumnToContents(column);
  int wide = std::max(now, view->columnWidth(column));
  if (maxWidth > 0) wide = std::min(wide, std::max(now, maxWidth));
  view->setColumnWidth(column, wide);
}

}  // namespace ui
