#pragma once
// Shared by the source files of KLSchuldatenDB and the pupil bulk operations beside them; not for
// other modules.
#include <QDate>
#include <QString>
#include <functional>

namespace schuldaten {

// A data file is open: the program says so and the connection is there.
bool DateiOffen();
// Day number of a date counted from 30 December 1899 (day 0), as stored files count; 0 for no date.
// Below 1 a date counts as empty.
int Tagesnummer(const QDate& ADate);
// Runs AWork in a savepoint of the data file's connection: kept when it returns true, rolled back
// otherwise. Works inside a caller's transaction too. False when AWork fails, its commit does not go
// in (then it is rolled back and no transaction stays open) or no file is open.
bool AllesOderNichts(const QString& AName, const std::function<bool()>& AWork);

}  // namespace schuldaten
