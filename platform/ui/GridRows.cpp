#include "platform/ui/GridRows.h"

#include <QHeaderView>
#include <QPointer>
#include <QTableView>
#include <QTimer>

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

}  // namespace ui
