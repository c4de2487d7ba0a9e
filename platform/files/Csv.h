#pragma once
// Text tables as spreadsheet programs write them: fields separated by ";" (or tab, or what the caller
// names), a field in double quotes may hold separators, line breaks and doubled quotes. Files come in
// UTF-8 with or without byte-order mark, UTF-16 with mark, or Windows-1252; the encoding is told from
// the bytes.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace files {

enum class TextEncoding { Utf8, Utf8Bom, Utf16, Cp1252 };

// The text of a file's bytes: a byte-order mark decides, else valid UTF-8 is UTF-8, else Windows-1252.
QString decodeText(const QByteArray& ABytes, TextEncoding* AEncoding = nullptr);

// The records of a text table (up to a bound of forEachCsvRecord); each record is its fields in order. Any character of ASeparators
// separates fields. Line ends are CR LF, LF or CR; empty lines give a record of one empty field. A
// quote that does not open a field is taken as it stands; a field whose quote is never closed ends
// the reading (forEachCsvRecord says so; here the records before it are kept).
QList<QStringList> parseCsv(const QString& AText, const QString& ASeparators = QStringLiteral(";\t"));
// The same records one at a time, in order, without keeping them: for files whose records are used
// once (a file of empty lines costs no memory). AVisit returns false to stop. A field longer than
// kMaxFieldLength or a record of more than kMaxFieldsPerRecord fields (ReadLimits.h) ends the reading,
// as does a quoted field that is never closed (its record is not visited): the German reason is
// returned then, else an empty text.
QString forEachCsvRecord(const QString& AText, const QString& ASeparators,
                         const std::function<bool(const QStringList&)>& AVisit);
// The same, telling AVisit also the line of the text (from 1) its record begins in.
QString forEachCsvRecord(const QString& AText, const QString& ASeparators,
                         const std::function<bool(const QStringList&, qsizetype ALine)>& AVisit);

// The reason forEachCsvRecord gives for a quoted field that begins in line ALine and never ends.
QString unclosedQuoteText(qsizetype ALine);

// The text of a file (decodeText). False with AError set when it cannot be read or is larger than
// AMaxBytes.
bool readTextFile(const QString& APath, QString& AText, QString* AError = nullptr, qint64 AMaxBytes = 256LL * 1024 * 1024);

// Reads and parses a file. False with AError set when it cannot be read, is larger than AMaxBytes or
// passes a bound of forEachCsvRecord.
bool readCsvFile(const QString& APath, QList<QStringList>& ARecords, QString* AError = nullptr,
                 const QString& ASeparators = QStringLiteral(";\t"), qint64 AMaxBytes = 256LL * 1024 * 1024);

// One field as written: quoted (inner quotes doubled) when it holds the separator, a comma or tab, a
// quote, a line break or blanks at either end, else as it is.
QString csvField(const QString& AValue, QChar ASeparator = QLatin1Char(';'));
// A text that a spreadsheet opening the file would turn into a number, a date or a formula (postcodes
// "01067", telephone numbers, grades "2-" and "1,5", "12.5.", "1E3", "=A1"): it keeps such a text as it
// stands only when told to take quoted fields as text, so text columns write it quoted.
bool csvReadsAsNumber(const QString& AValue);
// csvField for a column of texts: quoted also where csvReadsAsNumber says so. A text a spreadsheet would
// take for a formula ("=" first, or "+", "-" or "@" before what is no number: not "+49 371 5551234") gets
// an apostrophe before it, which shows it as text.
QString csvTextField(const QString& AValue, QChar ASeparator = QLatin1Char(';'));
// A field of a text column as csvTextField wrote it: the apostrophe before a formula-like text taken off.
QString csvTextValue(const QString& AField);
// The fields joined by the separator and ended by CR LF.
QString csvLine(const QStringList& AFields, QChar ASeparator = QLatin1Char(';'));

// The bytes of a text to write: Windows-1252 when it holds only characters of that code page, else
// UTF-8 with byte-order mark, so no letter is lost.
QByteArray encodeText(const QString& AText, TextEncoding* AEncoding = nullptr);

}  // namespace files
