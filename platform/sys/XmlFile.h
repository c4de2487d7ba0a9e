#pragma once
// Reading XML that comes from outside: a file that is not well-formed gives a German message with the
// line, the column and what is wrong, never the parser's English text.

#include <QByteArray>
#include <QString>

class QDomDocument;

namespace sys {

// Elements nested deeper than this are refused.
inline constexpr int kMaxXmlDepth = 256;

// Parses data into doc. False with error set to "Zeile N, Spalte M: <reason>" when it is not XML or
// nests deeper than kMaxXmlDepth.
bool parseXml(const QByteArray& data, QDomDocument& doc, QString& error);

}  // namespace sys
