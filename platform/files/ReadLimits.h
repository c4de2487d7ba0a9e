#pragma once
// The bounds every reader of outside files keeps, each with the one German text that refuses a file
// beyond it. Text tables, workbooks and archives are refused as a whole when they pass a bound, before
// they cost time or memory out of all proportion to what a real file of that kind holds: a wrong file
// picked by mistake must not take the machine's memory.

#include <QByteArray>
#include <QString>

class QIODevice;

namespace files {

// Characters of one field of a text table or one cell of a workbook: a spreadsheet's own cell limit.
inline constexpr int kMaxFieldLength = 32767;
// Fields of one record of a text table, cells of one row of a workbook.
inline constexpr int kMaxFieldsPerRecord = 1024;
// Cells of one row of a sheet, repeated or past the columns a reader takes included: Excel's last
// column is XFD.
inline constexpr int kMaxSheetColumns = 16384;
// Merged ranges of one sheet, repeated ones too: a pupil list merges a few cells a row.
inline constexpr int kMaxMergedRanges = 100000;
// Cells that hold a value in one sheet of a workbook, and its shared strings.
inline constexpr qint64 kMaxSheetCells = 2000000;
// Bytes unpacked from one archive (all parts a reader takes of it, together): twice what a workbook
// of ten thousand pupils holds.
inline constexpr qint64 kMaxUnpackedBytes = 32LL * 1024 * 1024;

// At most maxBytes of the device, taking memory only for what it holds: QIODevice::read(maxBytes)
// takes maxBytes first, tens of megabytes for a file of a few lines.
QByteArray readAtMost(QIODevice& device, qint64 maxBytes);

// "Die Datei hat ein Feld mit mehr als 32767 Zeichen." and the like, for the bounds above.
QString fieldTooLongText();
QString tooManyFieldsText();
QString tooManyCellsText();
QString tooManyCellsInRowText();
QString tooManyMergedRangesText();
QString tooLargeUnpackedText();

}  // namespace files
