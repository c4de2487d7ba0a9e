#pragma once
// Reading XML that comes from outside: a file that is not well-formed gives a German message with the
// line, the column and what is wrong, never the parser's English text.

#include <QByteArray>
#include <QString>

class QDomDocument;
class QXmlStreamReader;

namespace sys {

// Elements nested deeper than this are refused.
inline constexpr int kMaxXmlDepth = 256;

// Attributes of one element and characters of one start tag: far above what any of our formats or a
// workbook writes, far below where the parser's cost (the square of the attribute count) shows.
inline constexpr int kMaxXmlAttributes = 256;
inline constexpr int kMaxXmlTagLength = 1024 * 1024;

// What the document tree of a file may take, beyond twice the file's size: a tree node costs far more
// than its text (an element with attributes several KB), so a small file of many short elements would
// otherwise take gigabytes.
inline constexpr qint64 kMaxXmlTreeBytes = 160LL * 1024 * 1024;

// Empty when data may go to an XML parser; otherwise the one German sentence that refuses it. Looked
// at before any parser sees the text, in the encoding the parser will read it in: entity declarations
// (a few hundred KB expand to gigabytes; none of the files we read declares any), an element with more
// than kMaxXmlAttributes attributes or a start tag longer than kMaxXmlTagLength. Every reader of XML
// from outside asks this first.
QString xmlShapeProblem(const QByteArray& data);

// "Zeile N, Spalte M: <reason>" in German for a stream reader that met a fault.
QString xmlReaderFault(const QXmlStreamReader& reader);

// Empty when a well-formed data makes a tree parseXml builds; otherwise why it does not (nesting, or
// the tree's size), with line and column. For readers that refuse a failed parse with their own words
// but keep these.
QString xmlTreeProblem(const QByteArray& data);

// Parses data into doc. False with error set to "Zeile N, Spalte M: <reason>" when it is not XML, nests
// deeper than kMaxXmlDepth or has more elements than a tree within kMaxXmlTreeBytes + 2 x its size
// holds, or to the sentence of xmlShapeProblem. Nothing of the tree is built before that is known.
bool parseXml(const QByteArray& data, QDomDocument& doc, QString& error);

}  // namespace sys
