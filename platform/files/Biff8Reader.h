#pragma once
// Our own reader of old .xls workbooks (BIFF8 in a compound file), for the workbooks FreeXL refuses
// whole: it takes a shared string of no characters, which spreadsheet programs write for an empty
// text cell, for a crafted file. Reads the cells as readWorkbook gives them; every length and index
// of the file is checked before use, chains of sectors end within the file's own sector count.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "platform/files/WorkbookReader.h"

namespace files {

// The sheet named ASheet of the compound file AFile (the first sheet when ASheet is empty or
// missing), rows and cells as readWorkbook keeps them. False when AFile is no readable BIFF8 workbook,
// or with ARefusal set when it passes a bound of ReadLimits.h.
bool readBiff8(const QByteArray& AFile, const QString& ASheet, QList<WorkbookRow>& ARows, int AMaxRows,
               int AMaxColumns, QString* ARefusal = nullptr);

// The most cells any sheet of the compound file AFile claims in its DIMENSIONS record, counted as its
// last row times its last column (what a reader that takes memory for the claimed area takes); -1 when
// AFile holds no workbook stream whose records can be walked. Old workbooks (BIFF5, stream "Book") too.
qint64 biffClaimedCells(const QByteArray& AFile);

// True when every string a reader converts as the file claims it fits where it stands: the names of
// the compound file's directory within their field, and in the workbook stream the names of sheets,
// fonts and number formats, text cells and the shared strings (with their CONTINUE records) within
// their records. False too when there is no workbook stream to walk, or when a chain of sectors it
// is read by comes back to a sector (FreeXL reads such a stream otherwise).
bool biffStringsFit(const QByteArray& AFile);

}  // namespace files
