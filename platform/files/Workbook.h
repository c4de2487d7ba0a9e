#pragma once
// Writes a workbook of one sheet as .xlsx: cells as text (or numbers in the columns named so), optional column widths (in pixels of the
// screen grid the sheet stands for) and a height for the first row.

#include <QList>
#include <QString>
#include <QStringList>

namespace files {

struct WorkbookSheet {
  QString name;
  QList<QStringList> rows;
  QList<int> columnWidthsPx;  // per column from the first; missing ones keep the default
  int firstRowHeightPx = 0;   // 0: default
  QList<int> numberColumns;   // 0-based columns whose cells below the first row are numbers when they read as one
};

// False with AError set when the file cannot be written.
bool writeWorkbook(const QString& APath, const WorkbookSheet& ASheet, QString* AError = nullptr);

// Reads the cells of sheet ASheetName (the first sheet when the workbook has none of that name) of an
// .xlsx workbook as texts, from its first row and column; numbers as Excel stores them ("41000",
// "1.5"). Parts of the archive larger than a workbook of pupils can need are refused before they are
// unpacked. False with AError set when the file is no readable workbook.
bool readWorkbook(const QString& APath, const QString& ASheetName, QList<QStringList>& ARows,
                  QString* AError = nullptr);

}  // namespace files
