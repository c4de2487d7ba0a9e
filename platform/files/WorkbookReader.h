#pragma once
// Reads the cells of one sheet of an .xlsx or an old .xls workbook as text: strings as they are,
// numbers in their shortest form, date and time cells as "dd.MM.yyyy" and "hh:mm" (files::sheet). Only the parts needed are read, into memory and up to a size
// limit; nothing of the file reaches the disk.

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

namespace files {

// A cell that holds a value: its column (0 = A) and text.
struct WorkbookCell {
  int column = 0;
  QString text;
  bool operator==(const WorkbookCell&) const = default;
};
// The cells of a row that hold a value, in the order the sheet gives them. Only these are kept: a
// sheet of many rows with one cell far to the right costs no more than one with that cell in column A.
using WorkbookRow = QList<WorkbookCell>;

// What an .xlsx sheet shows other than its values (an old .xls tells none of it).
struct WorkbookInfo {
  QList<int> hiddenColumns;  // columns (0 = A) the sheet hides
  QList<QPoint> mergedCells;  // (column, row) of the cells given the value of their merged range
};

// Rows from the first; the list ends with the last row that has a cell. Reads the sheet named ASheet
// (the first sheet when ASheet is empty or missing). Rows from AMaxRows and columns from AMaxColumns
// on are left out. A whole number shown with leading zeros ("00000") is read as shown; each cell of a
// merged range holds the range's value. False with AError set when the file is no readable workbook
// or passes a bound of ReadLimits.h (cells, length of a text, unpacked size).
bool readWorkbook(const QString& APath, const QString& ASheet, QList<WorkbookRow>& ARows, QString* AError = nullptr,
                  int AMaxRows = 100000, int AMaxColumns = 256, WorkbookInfo* AInfo = nullptr);

// The row's texts from column A to its last cell, empty texts between.
QStringList rowTexts(const WorkbookRow& ARow);

}  // namespace files
