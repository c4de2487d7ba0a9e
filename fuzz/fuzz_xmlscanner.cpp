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
// the part is one the scanner is not meant to read yet.
struct Survey {
  QList<QStringList> attributes;
  bool error = false;
  bool otherEncoding = false;
  bool nonAsciiName = false;
  bool notXml = false;  // QXmlStreamReader read what XML forbids
};

bool nonAscii(QStringView AText) {
  for (const QChar c : AText)
    if (c.unicode() >= 0x80) return true;
  return false;
}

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

// Whether the names of a part are beyond ASCII, or faults QXmlStreamReader lets pass.
void lookAt(QStringView AName, Survey& ASurvey) {
  if (nonAscii(AName)) ASurvey.nonAsciiName = true;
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
template <class Xml>
QStringList tokens(Xml& xml, const Survey& ASurvey, bool& AUnknown) {
  QStringList out;
  int start = 0;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      const QString name = xml.name().toString();
      QString line = QStringLiteral("<") + name;
      const QStringList found = ASurvey.attributes.value(start++);
      QStringList names = found;
      for (const char* asked : kAsked)
        if (!found.contains(QLatin1String(asked))) names << QString::fromLatin1(asked);
      for (const QString& attribute : names) {
        const QByteArray latin = attribute.toLatin1();
        const auto& attributes = xml.attributes();  // QXmlStreamReader's: a copy, kept while the view is
        const QStringView value = attributes.value(QLatin1StringView(latin));
        // The names asked besides those found show only where a reader gives them a value.
        if (value.isNull() && !found.contains(attribute)) continue;
        line += QStringLiteral(" ") + attribute + QStringLiteral("=") + shown(value);
      }
      const bool text = takesText(name);
      if (text) line += QStringLiteral(" text=") + shown(xml.readElementText());
      if (xml.hasError()) break;
      out << line;
      if (text) out << QStringLiteral("/") + xml.name().toString();
    } else if (xml.isEndElement()) {
      out << QStringLiteral("/") + xml.name().toString();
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
  // The scanner stopped on a part QXmlStreamReader reads. Left out on purpose: a refusal (nesting,
  // attributes, prefixes past their bounds), a document type the reader finds (it refuses both) and
  // names XML does not allow (the scanner is right to stop there).
  // Left out for now: another encoding and names beyond ASCII, which the scanner does not read yet
  // (work on both is under way); drop notYet once it does.
  const bool notYet = s.otherEncoding || s.nonAsciiName;
  const bool meant = scanner.refusal() != XmlScanner::None || XmlScanner::declaresDocumentType(part) || s.notXml;
  if (checkStops() && !qtError && !s.error && !meant && !notYet)
    differs("The scanner stopped on a part QXmlStreamReader reads.", scanned, expected);
  return 0;
}
