#include "platform/sys/XmlFile.h"

#include <QDomDocument>
#include <QXmlStreamReader>

namespace sys {

namespace {

QString reason(const QXmlStreamReader& reader) {
  switch (reader.error()) {
    case QXmlStreamReader::PrematureEndOfDocumentError:
      return QStringLiteral("Die Datei ist leer oder endet, bevor alle Elemente geschlossen sind.");
    case QXmlStreamReader::UnexpectedElementError:
      return QStringLiteral("Ein Element steht an einer Stelle, an der es nicht erlaubt ist.");
    default:
      return QStringLiteral("Der Text ist kein gültiges XML (ein Element ist nicht richtig geschlossen, "
                            "ein Name ist ungültig oder ein Zeichen ist dort nicht erlaubt).");
  }
}

}  // namespace

bool parseXml(const QByteArray& data, QDomDocument& doc, QString& error) {
  // The stream reader tells what kind of fault it met, so the message can be German.
  // Deeper nesting than any of our formats has is refused before the tree is built: building it takes
  // time with the square of the depth.
  QXmlStreamReader reader(data);
  int depth = 0;
  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token == QXmlStreamReader::StartElement && ++depth > kMaxXmlDepth) {
      error = QStringLiteral("Zeile %1, Spalte %2: Die Elemente sind mehr als %3 Ebenen tief ineinander geschachtelt.")
                  .arg(reader.lineNumber())
                  .arg(reader.columnNumber())
                  .arg(kMaxXmlDepth);
      return false;
    }
    if (token == QXmlStreamReader::EndElement) --depth;
  }
  if (reader.hasError()) {
    error = QStringLiteral("Zeile %1, Spalte %2: %3").arg(reader.lineNumber()).arg(reader.columnNumber()).arg(reason(reader));
    return false;
  }
  int line = 0;
  int column = 0;
  QString ignored;
  if (!doc.setContent(data, &ignored, &line, &column)) {
    error = QStringLiteral("Zeile %1, Spalte %2: Der Text ist kein gültiges XML.").arg(line).arg(column);
    return false;
  }
  error.clear();
  return true;
}

}  // namespace sys
