#include "platform/sys/XmlFile.h"

#include <QDomDocument>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <algorithm>
#include <string_view>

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

// A linear walk over the markup that finds what makes a parser slow before it sees it. C is char for
// texts in UTF-8 or another encoding that writes markup in ASCII, char16_t for decoded ones.
template <typename C>
class ShapeScan {
 public:
  ShapeScan(const C* begin, const C* end) : p_(begin), end_(end) {}

  QString problem() {
    for (;;) {
      p_ = std::find(p_, end_, C('<'));
      if (p_ == end_) return {};
      if (at("<!--")) {
        if (!skipPast(4, "-->")) return {};
      } else if (at("<![CDATA[")) {
        if (!skipPast(9, "]]>")) return {};
      } else if (at("<?")) {
        if (!skipPast(2, "?>")) return {};
      } else if (at("<!DOCTYPE")) {
        if (QString p = doctype(); !p.isEmpty() || p_ == end_) return p;
      } else if (at("<!ENTITY")) {
        return entityText();
      } else if (at("</") || at("<!")) {
        ++p_;
      } else if (QString p = startTag(); !p.isEmpty() || p_ == end_) {
        return p;
      }
    }
  }

 private:
  bool at(std::string_view what) const {
    if (end_ - p_ < qsizetype(what.size())) return false;
    return std::equal(what.begin(), what.end(), p_, [](char a, C b) { return C(a) == b; });
  }
  // Moves behind the next `what` after skipping `from` characters; false at the end of the text.
  bool skipPast(qsizetype from, std::string_view what) {
    p_ += from;
    for (; p_ < end_; ++p_)
      if (at(what)) {
        p_ += qsizetype(what.size());
        return true;
      }
    return false;
  }
  // The document type with its internal subset: quoted literals, comments and processing instructions
  // in it may hold any character, so they are passed over as the grammar reads them.
  QString doctype() {
    bool subset = false;
    C quote = 0;
    for (p_ += 9; p_ < end_; ++p_) {
      const C c = *p_;
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == C('"') || c == C('\'')) {
        quote = c;
      } else if (subset && at("<!--")) {
        if (!skipPast(4, "-->")) return {};
        --p_;
      } else if (subset && at("<?")) {
        if (!skipPast(2, "?>")) return {};
        --p_;
      } else if (subset && at("<!ENTITY")) {
        return entityText();
      } else if (c == C('[')) {
        subset = true;
      } else if (c == C(']')) {
        subset = false;
      } else if (c == C('>') && !subset) {
        ++p_;
        return {};
      }
    }
    return {};
  }
  QString startTag() {
    const C* const tag = p_;
    int attributes = 0;
    C quote = 0;
    for (++p_; p_ < end_; ++p_) {
      const C c = *p_;
      if (p_ - tag > kMaxXmlTagLength)
        return QStringLiteral("Ein Element der Datei hat Attribute von zusammen mehr als %1 MB; so gebaute Dateien "
                              "liest das Programm nicht ein.")
            .arg(kMaxXmlTagLength / (1024 * 1024));
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == C('"') || c == C('\'')) {
        quote = c;
      } else if (c == C('=') && ++attributes > kMaxXmlAttributes) {
        return QStringLiteral("Ein Element der Datei hat mehr als %1 Attribute; so gebaute Dateien liest das Programm "
                              "nicht ein.")
            .arg(kMaxXmlAttributes);
      } else if (c == C('>')) {
        ++p_;
        return {};
      }
    }
    return {};
  }
  static QString entityText() {
    return QStringLiteral("Die Datei deklariert eigene XML-Entitäten (<!ENTITY …>); solche Dateien liest das "
                          "Programm nicht ein.");
  }

  const C* p_;
  const C* end_;
};

// The encoding named in the XML declaration, empty when there is none.
QByteArray declaredEncoding(const QByteArray& data) {
  if (!data.startsWith("<?xml")) return {};
  static const QRegularExpression re(QStringLiteral("^<\\?xml[^>]*?\\sencoding\\s*=\\s*[\"']([A-Za-z0-9._:-]+)[\"']"));
  const QRegularExpressionMatch m = re.match(QString::fromLatin1(data.left(512)));
  return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}

}  // namespace

QString xmlShapeProblem(const QByteArray& data) {
  // UTF-8 and the 8-bit encodings write markup in ASCII: their bytes are scanned as they are. A text
  // the parser decodes otherwise (UTF-16 or UTF-32, by byte-order mark or declaration) is decoded first,
  // so no markup hides from the scan in another encoding.
  QStringDecoder decoder;
  if (const auto detected = QStringConverter::encodingForData(data, u'<'))
    decoder = QStringDecoder(*detected);
  else if (const QByteArray name = declaredEncoding(data); !name.isEmpty())
    decoder = QStringDecoder(name.constData());
  const auto simple = QStringConverter::encodingForName(decoder.isValid() ? decoder.name() : "UTF-8");
  if (!decoder.isValid() || (simple && (*simple == QStringConverter::Utf8 || *simple == QStringConverter::Latin1)))
    return ShapeScan<char>(data.constBegin(), data.constEnd()).problem();
  const QString text = decoder.decode(data);
  const char16_t* begin = reinterpret_cast<const char16_t*>(text.utf16());
  return ShapeScan<char16_t>(begin, begin + text.size()).problem();
}

namespace {

// What one node of a document tree takes, measured on Qt's tree: an element, a text node, the map of
// an element with attributes and each attribute in it.
constexpr qint64 kElementBytes = 320;
constexpr qint64 kTextBytes = 240;
constexpr qint64 kAttributeMapBytes = 2200;
constexpr qint64 kAttributeBytes = 600;

// The stream reader's walk that comes before the tree: it tells what kind of fault it met, so the
// message can be German, and refuses deeper nesting than any of our formats has (building the tree
// takes time with the square of the depth) or a tree beyond its budget. Returns the refusal; a text
// that is no XML gives its fault in syntax instead.
QString walk(const QByteArray& data, QString* syntax) {
  QXmlStreamReader reader(data);
  int depth = 0;
  qint64 elements = 0;
  qint64 treeBytes = 0;
  const qint64 budget = kMaxXmlTreeBytes + 2 * qint64(data.size());
  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token == QXmlStreamReader::StartElement) {
      if (++depth > kMaxXmlDepth)
        return QStringLiteral("Zeile %1, Spalte %2: Die Elemente sind mehr als %3 Ebenen tief ineinander geschachtelt.")
            .arg(reader.lineNumber())
            .arg(reader.columnNumber())
            .arg(kMaxXmlDepth);
      ++elements;
      treeBytes += kElementBytes;
      if (const qsizetype n = reader.attributes().size(); n > 0) treeBytes += kAttributeMapBytes + n * kAttributeBytes;
    } else if (token == QXmlStreamReader::Characters && !reader.isWhitespace()) {
      treeBytes += kTextBytes;  // the tree keeps no text of white space only
    } else if (token == QXmlStreamReader::EndElement) {
      --depth;
    }
    if (treeBytes > budget)
      return QStringLiteral("Zeile %1, Spalte %2: Die Datei besteht aus zu vielen Elementen (schon %3 bis hier); so "
                            "gebaute Dateien liest das Programm nicht ein.")
          .arg(reader.lineNumber())
          .arg(reader.columnNumber())
          .arg(QLocale(QLocale::German).toString(elements));
  }
  if (reader.hasError() && syntax) *syntax = xmlReaderFault(reader);
  return {};
}

}  // namespace

QString xmlReaderFault(const QXmlStreamReader& reader) {
  return QStringLiteral("Zeile %1, Spalte %2: %3").arg(reader.lineNumber()).arg(reader.columnNumber()).arg(reason(reader));
}

QString xmlTreeProblem(const QByteArray& data) { return walk(data, nullptr); }

bool parseXml(const QByteArray& data, QDomDocument& doc, QString& error) {
  error = xmlShapeProblem(data);
  if (!error.isEmpty()) return false;
  QString syntax;
  error = walk(data, &syntax);
  if (!error.isEmpty()) return false;
  if (!syntax.isEmpty()) {
    error = syntax;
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
