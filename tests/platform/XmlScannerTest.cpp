// The workbook reader's own XML scanner against QXmlStreamReader: where the scanner reads a part, it
// gives the same elements, attributes and texts; where it stops, what it gave before is what
// QXmlStreamReader gives too, and QXmlStreamReader reads the part instead.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QXmlStreamReader>

#include "platform/files/XmlScanner.h"
#include "platform/files/ZipArchive.h"

namespace {

// The start and end tags with the attributes QXmlStreamReader finds, and the texts of <t>, <v> and <f>
// as the workbook reader takes them. AUnknown: the scanner stopped (QXmlStreamReader: an error).
template <class Xml>
QStringList tokens(Xml& xml, const QList<QStringList>& AAttributes, bool& AUnknown) {
  QStringList out;
  int start = 0;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      QString line = QStringLiteral("<") + xml.name().toString();
      const QStringList names = AAttributes.value(start++);
      for (const QString& name : names) {
        const QByteArray latin = name.toLatin1();
        line += QStringLiteral(" %1=[%2]").arg(name, xml.attributes().value(QLatin1StringView(latin)).toString());
      }
      const bool text = xml.name() == QLatin1String("t") || xml.name() == QLatin1String("v") || xml.name() == QLatin1String("f");
      if (text) line += QStringLiteral(" text=[%1]").arg(xml.readElementText());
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

// The qualified names of each start element's attributes, as QXmlStreamReader reads them.
QList<QStringList> attributeNames(const QByteArray& AXml) {
  QList<QStringList> names;
  for (QXmlStreamReader xml(AXml); !xml.atEnd();) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    QStringList these;
    for (const QXmlStreamAttribute& a : xml.attributes()) these << a.qualifiedName().toString();
    names << these;
  }
  return names;
}

// Compares both readers on AXml; AScanned tells whether the scanner read it to its end.
void compare(const QByteArray& AXml, bool* AScanned = nullptr) {
  const QList<QStringList> names = attributeNames(AXml);
  bool qtError = false;
  bool unknown = false;
  QXmlStreamReader qt(AXml);
  const QStringList expected = tokens(qt, names, qtError);
  files::XmlScanner scanner(AXml);
  const QStringList scanned = tokens(scanner, names, unknown);
  if (AScanned) *AScanned = !unknown;
  const auto text = [](const QStringList& ATokens) { return ATokens.join(QLatin1Char('\n')).toStdString(); };
  if (!unknown) {
    EXPECT_FALSE(qtError) << AXml.toStdString();
    EXPECT_EQ(text(scanned), text(expected)) << AXml.toStdString();
  } else {
    // What the scanner gave before it stopped stands in QXmlStreamReader's answer too.
    EXPECT_EQ(text(scanned), text(expected.mid(0, scanned.size()))) << AXml.toStdString();
  }
}

const QByteArray kNs = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";

}  // namespace

TEST(XmlScanner, ReadsWhatSpreadsheetProgramsWriteAsQXmlStreamReaderDoes) {
  struct Case {
    const char* name;
    QByteArray xml;
    bool scanned;  // false: left to QXmlStreamReader
  };
  const QList<Case> cases = {
      {"shared strings of Excel",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<sst " + kNs +
           " count=\"3\" uniqueCount=\"3\"><si><t>Name</t></si><si><t xml:space=\"preserve\"> Anna </t></si>"
           "<si><r><rPr><b/><sz val=\"11\"/></rPr><t>fett</t></r><r><t xml:space=\"preserve\"> und</t></r>"
           "<rPh sb=\"0\" eb=\"1\"><t>ふり</t></rPh><phoneticPr fontId=\"1\"/></si></sst>",
       true},
      {"entities, character references and CDATA",
       "<sst " + kNs + "><si><t>&lt;a&gt; &amp; &quot;b&quot; &apos;c&apos; &#228;&#xF6;&#x1F600;</t></si>"
                       "<si><t><![CDATA[<b>&amp;</b>]]>x<!-- c --><?pi x?></t></si><si><t/></si><si/></sst>",
       true},
      {"line ends in texts and attributes",
       "<sst " + kNs + " a=\"x\r\ny\tz&#10;\"><si><t>a\r\nb\rc&#13;</t></si><si><t><![CDATA[d\r\ne]]></t></si></sst>", true},
      {"prefixes, declared on the root and on an element",
       "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
       "xmlns:x14ac=\"urn:x14ac\"><x:sheetData><x:row r=\"1\" x14ac:dyDescent=\"0.25\"><x:c r=\"A1\" t=\"s\"><x:v>0</x:v>"
       "</x:c><y:c xmlns:y=\"urn:y\" y:r=\"B1\"><y:v>2</y:v></y:c></x:row></x:sheetData></x:worksheet>",
       true},
      {"attributes in any order and quoting",
       "<worksheet " + kNs + "><cols><col hidden='1' max = \"3\"\tmin='2'/><col min=\"4\" max='4' hidden=\"true\"/></cols>"
                             "<sheetData><row r='1'><c t=\"inlineStr\" r='A1' s=\"0\"><is><t>ü</t></is></c></row>"
                             "</sheetData></worksheet>",
       true},
      {"a byte-order mark and white space around the root",
       "\xEF\xBB\xBF<?xml version='1.0'?>\n<!-- vorher -->\n<sst " + kNs + "><si><t>x</t></si></sst>\n<?nachher?>\n", true},
      {"U+FEFF at the start of a text, a run or a value",
       "<sst><si><t>\xEF\xBB\xBF\xEF\xBB\xBF" "a</t></si><si a=\"&#32;\xEF\xBB\xBF" "b\"><t>&amp;\xEF\xBB\xBF</t></si></sst>",
       true},
      {"another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><sst><si><t>\xE4</t></si></sst>", false},
      {"a document type", "<!DOCTYPE sst><sst><si><t>x</t></si></sst>", false},
      {"an entity of its own", "<sst><si><t>&nbsp;</t></si></sst>", false},
      {"a prefix never declared", "<sst><si><x:t>a</x:t></si></sst>", false},
      {"an element in a text", "<sst><si><t>a<b/>c</t></si><si><t>d</t></si></sst>", false},
      {"an attribute twice", "<sst><si a=\"1\" a=\"2\"><t>a</t></si></sst>", false},
      {"one local name in two namespaces",
       "<sst xmlns:a=\"urn:a\" xmlns:b=\"urn:&#98;\"><si z=\"0\" a:z=\"1\" b:z=\"2\"><t b:t=\"x\">a</t></si></sst>", true},
      {"one local name under two prefixes of one namespace",
       "<sst xmlns:a=\"urn:a\"><si xmlns:b=\"urn:&#97;\" a:z=\"1\" b:z=\"2\"><t>a</t></si></sst>", false},
      {"the namespace of xml as the default", "<sst xmlns=\"http://www.w3.org/XML/1998/namespace\"><si/></sst>", false},
      {"the namespace of xmlns for a prefix, written with a reference",
       "<sst><si xmlns:b=\"http://www.w3.org/2000/&#120;mlns/\"><t>a</t></si></sst>", false},
      {"a control character", "<sst><si><t>a\x01</t></si></sst>", false},
      {"broken UTF-8", "<sst><si><t>a\xC3(</t></si></sst>", false},
      {"U+FFFE", "<sst><si><t>a\xEF\xBF\xBE</t></si></sst>", false},
      {"]]> in a text", "<sst><si><t>a]]>b</t></si></sst>", false},
      {"a reference to no character", "<sst><si><t>&#0;</t></si></sst>", false},
      {"tags that do not match", "<sst><si><t>a</si></t></sst>", false},
      {"a second root", "<sst/><sst/>", false},
      {"cut off", "<sst><si><t>a</t>", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool scanned = false;
    compare(c.xml, &scanned);
    EXPECT_EQ(scanned, c.scanned);
  }
}

// Every byte of small parts replaced in turn by one that changes the markup: each variant the scanner
// reads reads as QXmlStreamReader reads it.
TEST(XmlScanner, EveryVariantOfASmallPartReadsAsQXmlStreamReaderReadsIt) {
  const QList<QByteArray> parts = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns:p=\"u\" count=\"2\"><si><t xml:space=\"preserve\">a&amp;b</t>"
      "</si><si><r><t>c&#10;</t></r><p:t p:a='x'>d</p:t></si></sst>",
      "<worksheet><cols><col min=\"1\" max=\"2\" hidden=\"1\"/></cols><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v>"
      "</c><c t=\"inlineStr\"><is><t><![CDATA[x]]>y</t></is></c></row></sheetData></worksheet>",
  };
  const QByteArray replacements("<>&/\"'=:\r\n\x01\xC3\xA4]![?-x ", 20);
  int scanned = 0;
  int variants = 0;
  for (const QByteArray& part : parts)
    for (qsizetype i = 0; i < part.size(); ++i)
      for (const char r : replacements) {
        QByteArray variant = part;
        variant[i] = r;
        bool read = false;
        compare(variant, &read);
        scanned += read;
        ++variants;
      }
  // Most variants are no XML any more; those that are must be among them.
  EXPECT_GT(scanned, variants / 20);
}

// The sheets and shared strings of the workbooks the tests read, written by spreadsheet programs and
// by this program, read alike.
TEST(XmlScanner, TheTestWorkbooksReadAsQXmlStreamReaderReadsThem) {
  int parts = 0;
  QDirIterator it(QStringLiteral(KLW_TEST_DATA_DIR), {QStringLiteral("*.xlsx")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (path.contains(QLatin1String("/fuzz/"))) continue;
    files::ZipReader zip;
    ASSERT_TRUE(zip.open(path)) << path.toStdString();
    for (int i = 0; i < zip.count(); ++i) {
      const QString name = zip.name(i);
      if (!name.startsWith(QLatin1String("xl/worksheets/")) && name != QLatin1String("xl/sharedStrings.xml")) continue;
      QByteArray data;
      ASSERT_TRUE(zip.read(i, data, 32 << 20));
      SCOPED_TRACE((path + QLatin1Char(':') + name).toStdString());
      bool scanned = false;
      compare(data, &scanned);
      EXPECT_TRUE(scanned);
      ++parts;
    }
  }
  EXPECT_GT(parts, 0);
}

// Found by the differential fuzz target: asked for by name, a namespace declaration is no attribute
// (QXmlStreamReader keeps those apart), neither the default one nor a prefix's.
TEST(XmlScanner, NamespaceDeclarationsAreNoAttributesAsForQXmlStreamReader) {
  const QByteArray part = "<sst " + kNs + " xmlns:a=\"urn:a\" a:b=\"1\" c=\"2\"><si/></sst>";
  const auto values = [](auto& xml) {
    while (!xml.atEnd() && !xml.isStartElement()) xml.readNext();
    QStringList out;
    for (const char* name : {"xmlns", "xmlns:a", "a:b", "c"}) {
      const auto& attributes = xml.attributes();
      const QStringView v = attributes.value(QLatin1StringView(name));
      out << (v.isNull() ? QStringLiteral("-") : v.toString());
    }
    return out;
  };
  QXmlStreamReader qt(part);
  files::XmlScanner scanner(part);
  EXPECT_EQ(values(qt), QStringList({"-", "-", "1", "2"}));
  EXPECT_EQ(values(scanner), values(qt));
  EXPECT_FALSE(scanner.unknown());
}
