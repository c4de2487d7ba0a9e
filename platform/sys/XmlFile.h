#pragma once
// Reading XML that comes from outside: a file that is not well-formed gives a German message with the
// line, the column and what is wrong, never the parser's English text.

#include <QByteArray>
#include <QString>

class QDomDocument;

namespace sys {

// Elements nested deeper than this are refused.
inline constexpr int kMaxXmlDepth = 256;

// Attributes of one element and characters of one start tag: far above what any of our formats or a
// workbook writes, far below where the parser's cost (the square of the attribute count) shows.
inline constexpr int kMaxXmlAttributes = 256;
inline constexpr int kMaxXmlTagLength = 1024 * 1024;

// Empty when data may go to an XML parser; otherwise the one German sentence that refuses it. Looked
// at before any parser sees the text, in the encoding the parser will read it in: entity declarations
// (a few hundred KB expand to gigabytes; none of the files we read declares any), an element with more
// than kMaxXmlAttributes attributes or a start tag longer than kMaxXmlTagLength. Every reader of XML
// from outside asks this first.
QString xmlShapeProblem(const QByteArray& data);

// Parses data into doc. False with error set to "Zeile N, Spalte M: <reason>" when it is not XML or
// nests deeper than kMaxXmlDepth, or to the sentence of xmlShapeProblem.
bool parseXml(const QByteArray& data, QDomDocument& doc, QString& error);

}  // namespace sys
