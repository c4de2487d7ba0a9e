#pragma once
// Writes a workbook of one sheet as .xlsx: cells as text, or numbers and dates in the columns named
// so, optional column widths (in pixels of the screen grid the sheet stands for) and a height for the
// first row.

#include <QList>
#include <QString>
#include <QStringList>

namespace files {

struct WorkbookSheet {
  QString name;
  QList<QStringList> rows;
  QList<int> columnWidthsPx;  // per column from the first; missing ones keep the default
  int firstRowHeightPx = 0;   // 0: default
  // 0-based columns whose cells below the first row are numbers when they read as one; a text with a
  // leading zero ("01067", "007") stays text, as it would lose that zero.
  QList<int> numberColumns;
  // 0-based columns whose cells below the first row are dates ("dd.MM.yyyy" or "yyyy-MM-dd"), shown
  // as dd.mm.yyyy and sorted by date; other texts there stay text, and so do dates before 1 March
  // 1900, which spreadsheet programs read as different days.
  QList<int> dateColumns;
};

// False with AError set when the file cannot be written.
bool writeWorkbook(const QString& APath, const WorkbookSheet& ASheet, QString* AError = nullptr);

}  // namespace files
