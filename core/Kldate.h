#pragma once
// Dates to and from text (always the German way), the lenient date entry of the entry fields, ages,
// and the school year and half-year of a date. A null QDate, day 0 (30.12.1899) and any earlier day
// mean "no date" throughout, as the data file stores them.
#include <QDate>
#include <QString>

// False for no date: null, 30.12.1899 (day 0) or earlier.
bool IstDatum(const QDate& ADate);

// The last date the lenient entry produced; today's date until the first entry. Every entry field
// shares it, so "+", "-", " ", "0" and short entries refer to the date entered last anywhere.
QDate LastInputDate();
// Only DateFromInput moves it in the program; tests set a known starting point with this.
void SetLastInputDate(const QDate& ADate);

// Turns a date-time pattern as the stored settings and callers write it ("dd.mm.yyyy", "d. mmmm yyyy",
// "hh:nn"; letters in any case, "mm" right after an hour is minutes, "/" the date separator, text in
// '...' or "..." literal, other letters too) into Qt's pattern language.
QString DateFormatToQt(const QString& AFormat);

// Whether AText is a German date, optionally followed by a time ("1.5.2024", "01.05.2024 12:30").
bool IsValidDateTimeStr(const QString& AText);
// ADate formatted by AFormat (empty: "dd.mm.yyyy"); empty for no date.
QString DateToText(const QString& AFormat, const QDate& ADate);
// "yyyy-mm-dd", a year alone ("2024" is 1 January) or a German short date; no date otherwise.
QDate TextToDate(const QString& AText);
// The lenient entry: German dates (also with commas), " " or "0" for the last date, "+" and "-" for
// the day after or before it, and digits dd, ddmm, ddmmyy (20yy) or ddmmyyyy. No date when unreadable.
QDate DateFromInput(const QString& AText);

// Age in whole years on ARefDate of a person born on ABirthDate (the same count when ARefDate lies
// before the birth date); empty when either date is missing.
QString AlterText(const QDate& ARefDate, const QDate& ABirthDate);
// AYear (0: this year) minus the year of ADate: the age reached in that calendar year.
QString YearsSinceText(int AYear, const QDate& ADate);
// ADate AYears later as "dd.mm.yyyy"; empty for no date, AYears < 1 or a 29 February that the target
// year lacks.
QString AddYearsText(int AYears, const QDate& ADate);
QDate FirstDayOfYear(const QDate& ADate);

// School year 1 August to 31 July: "2024/2025" with separator "/"; empty for no date.
QString SchuljahrText(const QString& ASeparator, const QDate& ADate);
// 1 for August to January, 2 for February to July, 0 for no date.
int HalbjahrOfDate(const QDate& ADate);
QDate SchuljahrBeginn(const QDate& ADate);
QDate SchuljahrEnde(const QDate& ADate);
