#include "platform/ui/GridRows.h"

#include <QHeaderView>
#include <QTableView>

namespace ui {

void rowsFollowColumnWidths(QTableView* view) {
  QObject::connect(view->horizontalHeader(), &QHeaderView::sectionResized, view, &QTableView::resizeRowsToContents);
}

}  // namespace ui
