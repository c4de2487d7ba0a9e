#pragma once
// Row heights of grids with wrapped text, and columns wide enough for what they hold.

class QTableView;

namespace ui {

// The rows are as tall as their text at the columns' widths, also after the layout first gives the
// grid its width: measured before that, a one-line text stands in a row several lines tall.
void rowsFollowColumnWidths(QTableView* view);

// Widens a column to its heading and its widest cell, so that neither is cut; never narrower than it
// is, and at most maxWidth (0: no limit), so that one long entry cannot push the others out of sight.
void widenToContents(QTableView* view, int column, int maxWidth = 0);

}  // namespace ui
