#pragma once
// Workbooks as other spreadsheet programs write them, for the readers' tests: .xlsx through
// libxlsxwriter with date and time formats, and old .xls files (BIFF8 in a compound file) built byte
// by byte, with shared strings that may be empty and date cells through their cell formats.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

namespace test {

// One cell: a QString is a text (an empty one is an empty text cell, not a blank), a double a number,
// a QDate a date cell, a QTime a time cell, a QDateTime a date-and-time cell; an invalid QVariant
// leaves the cell out.
using ForeignRows = QList<QVariantList>;

struct ForeignSheet {
  QString name;
  ForeignRows rows;
};

bool writeForeignXlsx(const QString& APath, const QList<ForeignSheet>& ASheets);
// ASstPerRecord > 0 splits the shared strings over CONTINUE records after that many strings, as
// large tables are written.
bool writeForeignXls(const QString& APath, const QList<ForeignSheet>& ASheets, int ASstPerRecord = 0);

}  // namespace test
