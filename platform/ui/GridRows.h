#pragma once
// Row heights of grids with wrapped text.

class QTableView;

namespace ui {

// The rows are as tall as their text at the columns' widths, also after the layout first gives the
// grid its width: measured before that, a one-line text stands in a row several lines tall.
void rowsFollowColumnWidths(QTableView* view);

}  // namespace ui
