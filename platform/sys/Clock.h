#pragma once
// Today's date and the current time of the program. Everything that asks "when is now" (school year,
// half-year, log entries, backup names, ages) asks here, so a test can pin the moment to a school-year
// or half-year boundary instead of depending on the day it runs.
#include <QDate>
#include <QDateTime>

namespace sys {

// The current local date and time, or the moment set by setNow.
QDateTime now();
QDate today();

// Pins now() to AMoment until resetNow(); an invalid moment also returns to the real clock.
void setNow(const QDateTime& AMoment);
void resetNow();

}  // namespace sys
