#pragma once
// Values as the data files store them, and the conversions every reader and writer of the db layer shares.
// Storage conventions: dates are text "yyyy-MM-dd", date-times "yyyy-MM-dd hh:mm:ss", Booleans 0 and 1,
// binary data as BLOB, NULL kept apart from the empty text.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace db {

// What a column holds, derived from its declared type the way SQLite derives affinity, with the
// distinctions the program needs (Boolean, date, memo) on top.
enum class FieldType { Unknown, Integer, Float, String, Memo, Blob, Boolean, Date, DateTime, Time };

FieldType fieldTypeFromDeclared(const QString& declaredType);

// The value in the form it is stored in: NULL (invalid QVariant), qint64, double, QString or QByteArray.
// bool -> 0/1, QDate -> "yyyy-MM-dd", QDateTime -> "yyyy-MM-dd hh:mm:ss", an invalid date -> NULL.
QVariant storageValue(const QVariant& value);
// The same for a column of a known type: a date column keeps only the date, a Boolean column 0 or 1.
QVariant storageValue(const QVariant& value, FieldType type);

// Typed reads of a stored value. NULL reads as "", 0, false, an invalid date and an empty array.
QString textOf(const QVariant& value);    // floats in C notation, dates as stored
qint64 integerOf(const QVariant& value);  // text that is no number reads as 0
double floatOf(const QVariant& value);
QDate dateOf(const QVariant& value);          // "yyyy-MM-dd", also followed by a time
QDateTime dateTimeOf(const QVariant& value);  // "yyyy-MM-dd hh:mm[:ss[.zzz]]" or a date alone (midnight)
bool boolOf(const QVariant& value);           // non-zero numbers, "1" and "true" (any case)
QByteArray blobOf(const QVariant& value);     // text as UTF-8

}  // namespace db
