// The workbook reader's own XML scanner against QXmlStreamReader, on one part: the tokens the reader
// takes (start and end tags, local names, attribute values, element texts, shared strings as the
// reader builds them from the scanner's places) must be alike wherever the scanner reads a part to
// its end. Where it stops on a part QXmlStreamReader reads without error, that is reported too
// (KLW_FUZZ_SCANNER_STOPS=0 switches that check off): the part then costs the slow way.
#include <QXmlStreamReader>

#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "platform/files/XmlScanner.h"

namespace {

using files::XmlScanner;

// Attribute names the workbook reader asks for, asked on every element besides those QXmlStreamReader
// finds on it: a value only the scanner sees shows up as well.
const char* const kAsked[] = {"r",     "t",     "s",        "min",       "max",        "hidden",
                              "ref",   "count", "numFmtId", "formatCode", "uniqueCount", "xml:space",
                              "xmlns", "x:r",   "xmlns:x"};

bool takesText(const QString& AName) { return AName == QLatin1String("t") || AName == QLatin1String("v") || AName == QLatin1String("f"); }

QString shown(QStringView AValue) {
  return AValue.isNull() ? QStringLiteral("(keins)") : QStringLiteral("[") + AValue.toString() + QStringLiteral("]");
}

// What QXmlStreamReader finds besides the tokens: each start element's attribute names, and whether
// the part is one the scanner is not meant to read.
struct Survey {
  QList<QStringList> attributes;
  bool error = false;
  bool otherEncoding = false;
  bool notXml = false;  // QXmlStreamReader read what XML forbids
  bool uneven = false;  // an attribute's name QXmlStreamReader takes in some places and not in others
};

// An ASCII character XML allows in no name, or a local name after a prefix that begins as no name
// may (QXmlStreamReader takes control characters, and "p:-a" for an attribute).
bool notXmlName(QStringView AName) {
  for (qsizetype i = 0; i < AName.size(); ++i) {
    const char16_t u = AName[i].unicode();
    const bool start = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u >= 0x80;
    if (i > 0 && AName[i - 1] == u':' && !start) return true;
    if (!start && u != ':' && !(u >= '0' && u <= '9') && u != '.' && u != '-') return true;
  }
  return false;
}

// Whether the names of a part hold faults QXmlStreamReader lets pass.
void lookAt(QStringView AName, Survey& ASurvey) {
  if (notXmlName(AName)) ASurvey.notXml = true;
}

Survey survey(const QByteArray& AData) {
  Survey s;
  // UTF-16 and UTF-32, with or without a byte-order mark: a zero byte among the first four.
  s.otherEncoding = AData.startsWith("\xFE\xFF") || AData.startsWith("\xFF\xFE") || AData.left(4).contains('\0');
  QXmlStreamReader xml(AData);
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartDocument()) {
      const QStringView encoding = xml.documentEncoding();
      if (!encoding.isEmpty() && encoding.compare(u"UTF-8", Qt::CaseInsensitive) != 0) s.otherEncoding = true;
    }
    if (xml.isProcessingInstruction()) lookAt(xml.processingInstructionTarget(), s);
    if (!xml.isStartElement()) continue;
    lookAt(xml.qualifiedName(), s);
    QStringList prefixes;
    for (const QXmlStreamNamespaceDeclaration& d : xml.namespaceDeclarations()) {
      lookAt(d.prefix(), s);
      // One prefix declared twice on an element: an attribute twice, which QXmlStreamReader lets pass.
      if (prefixes.contains(d.prefix())) s.notXml = true;
      prefixes << d.prefix().toString();
    }
    QStringList names;
    for (const QXmlStreamAttribute& a : xml.attributes()) {
      names << a.qualifiedName().toString();
      lookAt(a.qualifiedName(), s);
      for (const QChar c : a.qualifiedName())
        if (c.unicode() == 0xFEFF || c.unicode() >= 0xFFFE) s.uneven = true;
    }
    s.attributes << names;
  }
  s.error = xml.hasError();
  // Bytes that are no UTF-8 (QXmlStreamReader passes over a sequence cut off at the part's end), or a
  // zero byte (it drops one after "]" in a text).
  if (!s.otherEncoding && (AData.contains('\0') || QString::fromUtf8(AData).toUtf8() != AData)) s.notXml = true;
  return s;
}

// The tokens as the reader takes them. AUnknown: the scanner stopped (QXmlStreamReader: an error).
// A local name as text: the scanner gives its bytes as they stand in the part, which are UTF-8.
QString nameText(const QXmlStreamReader& AXml) { return AXml.name().toString(); }
QString nameText(const XmlScanner& AXml) { return QString::fromUtf8(AXml.name().data(), AXml.name().size()); }

template <class Xml>
QStringList tokens(Xml& xml, const Survey& ASurvey, bool& AUnknown) {
  QStringList out;
  int start = 0;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      const QString name = nameText(xml);
      QString line = QStringLiteral("<") + name;
      const QStringList found = ASurvey.attributes.value(start++);
      QStringList names = found;
      for (const char* asked : kAsked)
        if (!found.contains(QLatin1String(asked))) names << QString::fromLatin1(asked);
      for (const QString& attribute : names) {
        const auto& attributes = xml.attributes();  // QXmlStreamReader's: a copy, kept while the view is
        const QStringView value = attributes.value(attribute);
        // The names asked besides those found show only where a reader gives them a value.
        if (value.isNull() && !found.contains(attribute)) continue;
        line += QStringLiteral(" ") + attribute + QStringLiteral("=") + shown(value);
      }
      const bool text = takesText(name);
      if (text) line += QStringLiteral(" text=") + shown(xml.readElementText());
      if (xml.hasError()) break;
      out << line;
      if (text) out << QStringLiteral("/") + nameText(xml);
    } else if (xml.isEndElement()) {
      out << QStringLiteral("/") + nameText(xml);
    }
  }
  AUnknown = xml.hasError();
  return out;
}

// The text of the <t> elements below the current element up to the end of AEnd, as the reader
// gathers a shared string or an inline one.
template <class Xml>
QString textUpTo(Xml& xml, QLatin1StringView AEnd) {
  QString text;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QLatin1StringView("t")) text += xml.readElementText();
    if (xml.isEndElement() && xml.name() == AEnd) break;
  }
  return text;
}

// The shared strings through QXmlStreamReader: every <si>'s text.
QStringList sharedStrings(const QByteArray& AData) {
  QStringList out;
  for (QXmlStreamReader xml(AData); !xml.atEnd();) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QLatin1StringView("si")) out << textUpTo(xml, QLatin1StringView("si"));
  }
  return out;
}

// The shared strings the scanner's way: each <si> passed over with its runs measured, its text built
// later from its place (the bytes of its one plain run, or a scan of its content alone). False when
// the scanner stopped, or at a string in a string (the reader leaves that part to QXmlStreamReader).
bool scannedSharedStrings(const QByteArray& AData, QStringList& AOut) {
  XmlScanner xml(AData);
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement() || xml.name() != QLatin1StringView("si")) continue;
    const qsizetype begin = xml.contentBegin();
    int runs = 0;
    XmlScanner::Span run;
    while (!xml.atEnd()) {
      xml.readNext();
      if (xml.isStartElement() && xml.name() == QLatin1StringView("si")) return false;
      if (xml.isStartElement() && xml.name() == QLatin1StringView("t")) {
        run = xml.skipElementText();
        ++runs;
      }
      if (xml.isEndElement() && xml.name() == QLatin1StringView("si")) break;
    }
    if (xml.unknown()) return false;
    if (runs == 0) {
      AOut << QString();
    } else if (runs == 1 && run.plain) {
      AOut << XmlScanner::utf8Text(AData.constData() + run.begin, run.length);
    } else {
      XmlScanner content(AData, begin, xml.tagBegin());
      AOut << textUpTo(content, QLatin1StringView("si"));
      if (content.unknown()) {
        AOut.last() += QStringLiteral("(Inhalt nicht gelesen)");
      }
    }
  }
  return !xml.unknown();
}

[[noreturn]] void differs(const char* AWhat, const QStringList& AScanner, const QStringList& AQt) {
  std::fprintf(stderr, "%s\n-- XmlScanner:\n%s\n-- QXmlStreamReader:\n%s\n", AWhat,
               qPrintable(AScanner.join(QLatin1Char('\n'))), qPrintable(AQt.join(QLatin1Char('\n'))));
  std::abort();
}

bool checkStops() {
  static const bool on = qgetenv("KLW_FUZZ_SCANNER_STOPS") != "0";
  return on;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray part = fuzz::bytes(data, size);
  const Survey s = survey(part);
  bool qtError = false;
  QXmlStreamReader qt(part);
  const QStringList expected = tokens(qt, s, qtError);
  bool unknown = false;
  XmlScanner scanner(part);
  const QStringList scanned = tokens(scanner, s, unknown);

  if (!unknown) {
    if (qtError || scanned != expected) differs("The scanner read the part, and read it otherwise.", scanned, expected);
    QStringList strings;
    if (scannedSharedStrings(part, strings) && strings != sharedStrings(part))
      differs("Shared strings built from the scanner's places differ.", strings, sharedStrings(part));
    return 0;
  }
  // A fault refuses the workbook at once, with no second reading: QXmlStreamReader must find one too,
  // or a file it reads would be refused. Not where it reads what XML forbids (a zero byte after "]" in
  // a text, which it drops): refusing such a part is sound.
  if (scanner.faulty() && !qtError && !s.error && !s.notXml)
    differs("The scanner called a part faulty that QXmlStreamReader reads.", scanned, expected);
  // Stopped without a fault: the part is read again by QXmlStreamReader, at its cost. Meant for a
  // refusal (nesting, attributes, prefixes past their bounds, a document type), for another encoding
  // (the workbook reader converts those to UTF-8 before) and for what QXmlStreamReader lets pass
  // although XML forbids it or takes unevenly.
  const bool meant = scanner.refusal() != XmlScanner::None || XmlScanner::declaresDocumentType(part) ||
                     s.otherEncoding || s.notXml || s.uneven;
  if (checkStops() && !scanner.faulty() && !qtError && !s.error && !meant)
    differs("The scanner left a part to QXmlStreamReader that it could read.", scanned, expected);
  return 0;
}
