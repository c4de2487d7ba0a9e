#pragma once
// What the workbook readers share: which number formats show a date or a time, and the text a cell's
// number gives, so that .xls and .xlsx sheets read alike.

#include <QString>

class QDateTime;

namespace files::sheet {

enum class Zeitart { Keine, Datum, Zeit, DatumZeit };

// The kind of number format AId (a built-in one, or one whose code the file gives in ACode).
Zeitart zeitartVonFormat(int AId, const QString& ACode);

// A cell's number as the grids show it: dates "dd.MM.yyyy", times "hh:mm" (with seconds where the
// value has them), date and time both; other numbers in their shortest form. AWert counts days
// since 30 December 1899 (the 1900 system; a 1904 workbook adds 1462 first).
QString zellText(double AWert, Zeitart AArt);

// A date and time as zellText writes them: the date alone where the time is midnight.
QString datumZeitText(const QDateTime& AWert);

// Days between the 1904 and the 1900 date systems.
constexpr double kTage1904 = 1462;

}  // namespace files::sheet
