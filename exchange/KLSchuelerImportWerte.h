#pragma once
// Values of the table files of the pupil import (CSV/TXT and dBase), read the same way by both readers.

#include <QDate>
#include <QString>

// A date as such files hold it: "dd.mm.yyyy", "yyyy-mm-dd", "yyyymmdd" (the dBase form) or a year
// alone (1 January); no date when unreadable.
QDate SchuelerImportDatum(const QString& AText);
// A telephone number with "-" in place of each blank.
QString SchuelerImportTelefon(const QString& AText);
