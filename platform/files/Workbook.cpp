#include "platform/files/Workbook.h"

#include <xlsxwriter.h>

#include <QDate>
#include <QFile>
#include <cmath>

#include "platform/sys/FileReplace.h"
#include "platform/sys/LazyLibrary.h"

namespace files {

namespace {

struct XlsxWriter : sys::LazyLibrary {
  XlsxWriter() : LazyLibrary(KLW_SONAME_XLSXWRITER) {}
  KLW_LAZY_FUNCTION(workbook_new);
  KLW_LAZY_FUNCTION(workbook_add_worksheet);
  KLW_LAZY_FUNCTION(workbook_add_format);
  KLW_LAZY_FUNCTION(workbook_close);
  KLW_LAZY_FUNCTION(format_set_num_format);
  KLW_LAZY_FUNCTION(worksheet_set_column);
  KLW_LAZY_FUNCTION(worksheet_set_row);
  KLW_LAZY_FUNCTION(worksheet_write_string);
  KLW_LAZY_FUNCTION(worksheet_write_number);
  KLW_LAZY_FUNCTION(worksheet_write_datetime);
};

const XlsxWriter& xlsxwriter() {
  static const XlsxWriter lib;
  return lib;
}

// Excel measures column widths in characters of its default font, about 7 pixels each, and row
// heights in points.
constexpr double kPixelsPerChar = 7.0;
constexpr double kPointsPerPixel = 0.75;

bool failed(QString* AError, const QString& AText) {
  if (AError) *AError = AText;
  return false;
}

}  // namespace

namespace {

// A number as it is written: no leading zero before a digit, no blanks or sign a reader would drop.
bool readsAsNumber(const QString& AText, double& AValue) {
  const QString t = AText;
  if (t.isEmpty() || t != t.trimmed() || t.startsWith(QLatin1Char('+'))) return false;
  const qsizetype digits = t.startsWith(QLatin1Char('-')) ? 1 : 0;
  if (t.size() > digits + 1 && t.at(digits) == QLatin1Char('0') && t.at(digits + 1).isDigit()) return false;
  bool ok = false;
  AValue = t.toDouble(&ok);
  return ok && std::isfinite(AValue);
}

// A date the sheet can hold as one: a workbook has no day numbers before 1900, and those before March
// 1900 (Excel's 29 February 1900) are read as other days by other spreadsheet programs, so such
// dates stay text.
QDate readsAsDate(const QString& AText) {
  for (const char* format : {"dd.MM.yyyy", "yyyy-MM-dd"}) {
    const QDate d = QDate::fromString(AText, QLatin1String(format));
    if (d.isValid()) return d >= QDate(1900, 3, 1) ? d : QDate();
  }
  return {};
}

bool writeSheet(const QString& APath, const WorkbookSheet& ASheet) {
  const QByteArray path = QFile::encodeName(APath);
  lxw_workbook* book = xlsxwriter().workbook_new(path.constData());
  if (!book) return false;
  lxw_format* dateFormat = xlsxwriter().workbook_add_format(book);
  xlsxwriter().format_set_num_format(dateFormat, "dd.mm.yyyy");
  const QByteArray name = ASheet.name.left(31).toUtf8();
  lxw_worksheet* sheet = xlsxwriter().workbook_add_worksheet(book, name.isEmpty() ? nullptr : name.constData());
  bool ok = sheet != nullptr;
  for (int c = 0; ok && c < ASheet.columnWidthsPx.size(); ++c)
    ok = xlsxwriter().worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), ASheet.columnWidthsPx.at(c) / kPixelsPerChar,
                              nullptr) == LXW_NO_ERROR;
  if (ok && ASheet.firstRowHeightPx > 0)
    ok = xlsxwriter().worksheet_set_row(sheet, 0, ASheet.firstRowHeightPx * kPointsPerPixel, nullptr) == LXW_NO_ERROR;
  for (int r = 0; ok && r < ASheet.rows.size(); ++r) {
    const QStringList& row = ASheet.rows.at(r);
    for (int c = 0; ok && c < row.size(); ++c) {
      if (row.at(c).isEmpty()) continue;
      double value = 0.0;
      if (r > 0 && ASheet.numberColumns.contains(c) && readsAsNumber(row.at(c), value)) {
        ok = xlsxwriter().worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), value, nullptr) == LXW_NO_ERROR;
        continue;
      }
      if (const QDate d = r > 0 && ASheet.dateColumns.contains(c) ? readsAsDate(row.at(c)) : QDate(); d.isValid()) {
        lxw_datetime dt = {d.year(), d.month(), d.day(), 0, 0, 0.0};
        ok = xlsxwriter().worksheet_write_datetime(sheet, lxw_row_t(r), lxw_col_t(c), &dt, dateFormat) == LXW_NO_ERROR;
        continue;
      }
      const QByteArray text = row.at(c).toUtf8();
      ok = xlsxwriter().worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), text.constData(), nullptr) == LXW_NO_ERROR;
    }
  }
  return xlsxwriter().workbook_close(book) == LXW_NO_ERROR && ok;
}

}  // namespace

bool writeWorkbook(const QString& APath, const WorkbookSheet& ASheet, QString* AError) {
  // A failed or killed write leaves the previous file as it was.
  if (!xlsxwriter().loaded()) return failed(AError, xlsxwriter().failureText());
  QString reason;
  if (sys::writeReplacing(APath, [&ASheet](const QString& APending) { return writeSheet(APending, ASheet); }, &reason))
    return true;
  return failed(AError, QStringLiteral("Die Arbeitsmappe konnte nicht geschrieben werden.") +
                            (reason.isEmpty() ? QString() : QLatin1Char(' ') + reason));
}

}  // namespace files
