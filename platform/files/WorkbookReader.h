#pragma once
// Reads the cells of one sheet of an .xlsx or an old .xls workbook as text: strings as they are,
// numbers in their shortest form, date and time cells as "dd.MM.yyyy" and "hh:mm" (files::sheet). Only the parts needed are read, into memory and up to a size
// limit; nothing of the file reaches the disk.

#include <QList>
#include <QString>
#include <QStringList>

namespace files {

// Rows from the first, each with its cells from column A; empty cells are empty texts. Reads the
// sheet named ASheet (the first sheet when ASheet is empty or missing). At most AMaxRows rows and
// AMaxColumns columns are kept. False with AError set when the file is no readable workbook.
bool readWorkbook(const QString& APath, const QString& ASheet, QList<QStringList>& ARows, QString* AError = nullptr,
                  int AMaxRows = 100000, int AMaxColumns = 256);

}  // namespace files
