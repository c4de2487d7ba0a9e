#pragma once
// A table as a report: a title top left, the header row repeated on every page, one band per row with
// the cells' fill colours, and the page number with the page count ("2/5") in the footer. Columns
// keep the proportions of their widths and shrink to the printable width when the table is wider.
// Cell texts are values, not template text: brackets and markup in them print as they stand.

#include <QColor>
#include <QList>
#include <QPageLayout>
#include <QString>
#include <QStringList>

#include "platform/report/Report.h"

namespace report {

struct TableCell {
  QString text;
  QColor fill;  // invalid: none
  bool bold = false;
  Qt::Alignment align = Qt::AlignHCenter;
};

struct TableSpec {
  QString title;
  QStringList headers;
  QList<QList<TableCell>> rows;
  QList<int> columnWidthsPx;  // screen pixels; a missing one is 50
  QPageLayout::Orientation orientation = QPageLayout::Portrait;
};

// Sets the report's template and text value for the table; prepare() then makes its pages.
void setTableReport(Report& report, const TableSpec& table);

}  // namespace report
