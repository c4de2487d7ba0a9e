#pragma once
// A sheet's cells as every workbook reader keeps them: only those that hold a value, so a far-away cell
// costs no more than one in column A, and within the bounds of ReadLimits.

#include <QList>
#include <QString>

#include "platform/files/ReadLimits.h"
#include "platform/files/WorkbookReader.h"

namespace files {

class SheetCells {
 public:
  explicit SheetCells(QList<WorkbookRow>& ARows) : rows_(ARows) {}

  // Keeps a cell that holds a value. False once a bound is broken: refusal() then names it, and no
  // later cell is kept.
  bool put(int ARow, int AColumn, const QString& AText) {
    if (!refusal_.isEmpty()) return false;
    if (AText.isEmpty()) return true;
    if (AText.size() > kMaxFieldLength) refusal_ = fieldTooLongText();
    else if (++count_ > kMaxSheetCells) refusal_ = tooManyCellsText();
    if (!refusal_.isEmpty()) return false;
    while (rows_.size() <= ARow) rows_ << WorkbookRow();
    // A cell the file repeats is kept each time; a row can hold only so many.
    if (rows_[ARow].size() >= kMaxSheetColumns) {
      refusal_ = tooManyCellsInRowText();
      return false;
    }
    rows_[ARow].append({AColumn, AText});
    return true;
  }
  // Room for AMore cells in a row at once (a merged range's part of it), so that the row is not taken
  // again for every few cells.
  void reserve(int ARow, qsizetype AMore) {
    if (!refusal_.isEmpty() || ARow < 0) return;
    while (rows_.size() <= ARow) rows_ << WorkbookRow();
    WorkbookRow& zeile = rows_[ARow];
    if (zeile.capacity() < zeile.size() + AMore) zeile.reserve(qMax(zeile.size() + AMore, 2 * zeile.capacity()));
  }
  const QString& refusal() const { return refusal_; }

 private:
  QList<WorkbookRow>& rows_;
  qint64 count_ = 0;
  QString refusal_;
};

}  // namespace files
