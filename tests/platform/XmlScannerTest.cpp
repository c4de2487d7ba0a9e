// The workbook reader's own XML scanner against QXmlStreamReader: where the scanner reads a part, it
// gives the same elements, attributes and texts; where it stops, what it gave before is what
// QXmlStreamReader gives too, and QXmlStreamReader reads the part instead.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QXmlStreamReader>

#include "platform/files/XmlEncoding.h"
#include "platform/files/XmlScanner.h"
#include "platform/files/ZipArchive.h"

namespace {

// A name as text: the scanner gives its UTF-8 bytes, QXmlStreamReader its characters.
QString nameText(QLatin1StringView AScanned) { return QString::fromUtf8(AScanned.data(), AScanned.size()); }
QString nameText(QStringView AName) { return AName.toString(); }

// The start and end tags with the attributes QXmlStreamReader finds, and the texts of <t>, <v> and <f>
// as the workbook reader takes them. AUnknown: the scanner stopped (QXmlStreamReader: an error).
template <class Xml>
QStringList tokens(Xml& xml, const QList<QStringList>& AAttributes, bool& AUnknown) {
  QStringList out;
  int start = 0;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      QString line = QStringLiteral("<") + nameText(xml.name());
      const QStringList names = AAttributes.value(start++);
      for (const QString& name : names) line += QStringLiteral(" %1=[%2]").arg(name, xml.attributes().value(name).toString());
      const bool text = xml.name() == QLatin1String("t") || xml.name() == QLatin1String("v") || xml.name() == QLatin1String("f");
      if (text) line += QStringLiteral(" text=[%1]").arg(xml.readElementText());
      if (xml.hasError()) break;
      out << line;
      if (text) out << QStringLiteral("/") + nameText(xml.name());
    } else if (xml.isEndElement()) {
      out << QStringLiteral("/") + nameText(xml.name());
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

// Compares both readers on AXml; AScanned tells whether the scanner read it to its end. Where the
// scanner calls the part faulty, QXmlStreamReader stops with an error too.
void compare(const QByteArray& AXml, bool* AScanned = nullptr, bool* AFaulty = nullptr) {
  const QList<QStringList> names = attributeNames(AXml);
  bool qtError = false;
  bool unknown = false;
  QXmlStreamReader qt(AXml);
  const QStringList expected = tokens(qt, names, qtError);
  files::XmlScanner scanner(AXml);
  const QStringList scanned = tokens(scanner, names, unknown);
  if (AScanned) *AScanned = !unknown;
  if (AFaulty) *AFaulty = scanner.faulty();
  if (scanner.faulty()) {
    EXPECT_TRUE(qtError) << AXml.toStdString();
  }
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
    enum { Scanned, Faulty, Left } outcome;  // Left: to QXmlStreamReader
  };
  const QList<Case> cases = {
      {"shared strings of Excel",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<sst " + kNs +
           " count=\"3\" uniqueCount=\"3\"><si><t>Name</t></si><si><t xml:space=\"preserve\"> Anna </t></si>"
           "<si><r><rPr><b/><sz val=\"11\"/></rPr><t>fett</t></r><r><t xml:space=\"preserve\"> und</t></r>"
           "<rPh sb=\"0\" eb=\"1\"><t>ふり</t></rPh><phoneticPr fontId=\"1\"/></si></sst>",
       Case::Scanned},
      {"entities, character references and CDATA",
       "<sst " + kNs + "><si><t>&lt;a&gt; &amp; &quot;b&quot; &apos;c&apos; &#228;&#xF6;&#x1F600;</t></si>"
                       "<si><t><![CDATA[<b>&amp;</b>]]>x<!-- c --><?pi x?></t></si><si><t/></si><si/></sst>",
       Case::Scanned},
      {"line ends in texts and attributes",
       "<sst " + kNs + " a=\"x\r\ny\tz&#10;\"><si><t>a\r\nb\rc&#13;</t></si><si><t><![CDATA[d\r\ne]]></t></si></sst>", Case::Scanned},
      {"prefixes, declared on the root and on an element",
       "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
       "xmlns:x14ac=\"urn:x14ac\"><x:sheetData><x:row r=\"1\" x14ac:dyDescent=\"0.25\"><x:c r=\"A1\" t=\"s\"><x:v>0</x:v>"
       "</x:c><y:c xmlns:y=\"urn:y\" y:r=\"B1\"><y:v>2</y:v></y:c></x:row></x:sheetData></x:worksheet>",
       Case::Scanned},
      {"attributes in any order and quoting",
       "<worksheet " + kNs + "><cols><col hidden='1' max = \"3\"\tmin='2'/><col min=\"4\" max='4' hidden=\"true\"/></cols>"
                             "<sheetData><row r='1'><c t=\"inlineStr\" r='A1' s=\"0\"><is><t>ü</t></is></c></row>"
                             "</sheetData></worksheet>",
       Case::Scanned},
      {"a byte-order mark and white space around the root",
       "\xEF\xBB\xBF<?xml version='1.0'?>\n<!-- vorher -->\n<sst " + kNs + "><si><t>x</t></si></sst>\n<?nachher?>\n", Case::Scanned},
      {"U+FEFF at the start of a text, a run or a value",
       "<sst><si><t>\xEF\xBB\xBF\xEF\xBB\xBF" "a</t></si><si a=\"&#32;\xEF\xBB\xBF" "b\"><t>&amp;\xEF\xBB\xBF</t></si></sst>",
       Case::Scanned},
      {"another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><sst><si><t>\xE4</t></si></sst>", Case::Left},
      {"UTF-16", QByteArray("<\0a\0/\0>\0", 8), Case::Left},
      {"a namespace declared in the XML declaration, which Qt takes",
       "<?xml version=\"1.0\" xmlns:p=\"u\" encoding=\"UTF-8\"?><sst/>", Case::Left},
      {"an XML declaration of another version", "<?xml version=\"1.1\"?><sst/>", Case::Left},
      {"UTF-8 named otherwise", "<?xml version=\"1.0\" encoding=\"utf8\"?><sst><si><t>\xC3\xA4</t></si></sst>", Case::Scanned},
      {"names and prefixes beyond ASCII",
       "<sst xmlns:ü=\"urn:u\" größe=\"1\" ü:maß=\"2\" \xE2\x80\xBF=\"3\"><ü:si><t ü:ñ=\"x\">a</t></ü:si><你好 是=\"4\"/>"
       "<a\xCC\x81\xD9\xA0\xC2\xB7/></sst>",
       Case::Scanned},
      {"an attribute's name of characters Qt takes unevenly", "<sst a\xEF\xBB\xBF" "b=\"1\"/>", Case::Left},
      {"a letter beyond U+FFFF in an element's name", "<sst><a\xF0\x90\x90\x80/></sst>", Case::Faulty},
      {"U+FEFF in an element's name", "<sst\xEF\xBB\xBF/>", Case::Faulty},
      {"the prefix xml bound to its namespace",
       "<xml:sst xmlns:xml=\"http://www.w3.org/XML/1998/namespace\" xmlns:p=\"u\" xmlns:p=\"v\"/>", Case::Scanned},
      {"another prefix bound to the namespace of xml", "<sst xmlns:p=\"http://www.w3.org/XML/1998/namespace\"/>",
       Case::Faulty},
      {"a target beginning with xml", "<sst><?xml-stylesheet x?></sst>", Case::Scanned},
      {"a name longer than Qt takes", "<sst " + QByteArray(4097, 'a') + "=\"1\"/>", Case::Faulty},
      {"a document type", "<!DOCTYPE sst><sst><si><t>x</t></si></sst>", Case::Left},
      {"a document type within the root, which Qt reads", "<sst><!DOCTYPE sst><si><t>x</t></si></sst>", Case::Left},
      {"shorter than four bytes", "<a>", Case::Faulty},
      {"a character begun at the very end, which Qt holds back", "<sst/>\xE0\x80", Case::Scanned},
      {"a character begun at the end of a part cut off", "<sst>\xC3", Case::Faulty},
      {"an entity of its own", "<sst><si><t>&nbsp;</t></si></sst>", Case::Faulty},
      {"a prefix never declared", "<sst><si><x:t>a</x:t></si></sst>", Case::Faulty},
      {"an element in a text", "<sst><si><t>a<b/>c</t></si><si><t>d</t></si></sst>", Case::Faulty},
      {"an attribute twice", "<sst><si a=\"1\" a=\"2\"><t>a</t></si></sst>", Case::Faulty},
      {"one local name in two namespaces",
       "<sst xmlns:a=\"urn:a\" xmlns:b=\"urn:&#98;\"><si z=\"0\" a:z=\"1\" b:z=\"2\"><t b:t=\"x\">a</t></si></sst>", Case::Scanned},
      {"one local name under two prefixes of one namespace",
       "<sst xmlns:a=\"urn:a\"><si xmlns:b=\"urn:&#97;\" a:z=\"1\" b:z=\"2\"><t>a</t></si></sst>", Case::Faulty},
      {"the namespace of xml as the default", "<sst xmlns=\"http://www.w3.org/XML/1998/namespace\"><si/></sst>", Case::Faulty},
      {"the namespace of xmlns for a prefix, written with a reference",
       "<sst><si xmlns:b=\"http://www.w3.org/2000/&#120;mlns/\"><t>a</t></si></sst>", Case::Faulty},
      {"a control character", "<sst><si><t>a\x01</t></si></sst>", Case::Faulty},
      {"broken UTF-8", "<sst><si><t>a\xC3(</t></si></sst>", Case::Faulty},
      {"U+FFFE", "<sst><si><t>a\xEF\xBF\xBE</t></si></sst>", Case::Faulty},
      {"]]> in a text", "<sst><si><t>a]]>b</t></si></sst>", Case::Faulty},
      {"a reference to no character", "<sst><si><t>&#0;</t></si></sst>", Case::Faulty},
      {"tags that do not match", "<sst><si><t>a</si></t></sst>", Case::Faulty},
      {"a second root", "<sst/><sst/>", Case::Faulty},
      {"cut off", "<sst><si><t>a</t>", Case::Faulty},
      {"empty", "", Case::Faulty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool scanned = false;
    bool faulty = false;
    compare(c.xml, &scanned, &faulty);
    EXPECT_EQ(scanned ? Case::Scanned : faulty ? Case::Faulty : Case::Left, c.outcome);
  }
}

// Parts in other encodings are converted to UTF-8 once: QXmlStreamReader reads the converted part as it
// read the original, and the scanner reads it. A part whose reading the conversion could change stays
// as it is, for QXmlStreamReader to answer as before.
TEST(XmlScanner, PartsInOtherEncodingsAreScannedOnceConvertedToUtf8) {
  const QString deutsch = QStringLiteral("Jürgen Öztürk-Maß, Ärger");
  struct Case {
    const char* name;
    QByteArray xml;
    QString texts;  // the texts as they read; empty: left as it stands
  };
  // AText in a part of shared strings, declaring ADeclared (none when empty), written in AWritten.
  const auto part = [&](const char* AWritten, const char* ADeclared, const QString& AText, bool AMark = false,
                        const char* ABefore = "") {
    const QString declaration = *ADeclared ? QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\" standalone=\"yes\"?>\r\n")
                                                 .arg(QLatin1String(ADeclared))
                                           : QString();
    const QString xml = QLatin1String(ABefore) + declaration + QStringLiteral("<sst ") + QString::fromLatin1(kNs) +
                        QStringLiteral(" a=\"%1\"><si><t>%1</t></si><si><r><t xml:space=\"preserve\">&amp; %1 </t></r></si></sst>")
                            .arg(AText);
    QStringEncoder encoder(AWritten, AMark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    const QByteArray bytes = encoder.encode(xml);
    EXPECT_FALSE(encoder.hasError()) << AWritten;
    return bytes;
  };
  const auto texts = [](const QString& AText) { return AText + QLatin1Char('|') + QStringLiteral("& ") + AText + QLatin1Char(' '); };
  const QString welt = deutsch + QStringLiteral(" € „gut“ Łódź 😀");
  QByteArray ungueltig = part("ISO-8859-1", "windows-1252", deutsch);
  ungueltig.replace("Ma\xDF", "Ma\x81\x8D");  // bytes windows-1252 leaves without a character
  QByteArray einsam = part("UTF-16LE", "UTF-16", deutsch, true);
  einsam.replace(QByteArray("\xDF\x00", 2), QByteArray("\x00\xD8", 2));  // ß becomes a lone surrogate
  const QList<Case> cases = {
      {"ISO-8859-1", part("ISO-8859-1", "ISO-8859-1", deutsch), texts(deutsch)},
      {"latin1, named otherwise", part("ISO-8859-1", "latin1", deutsch), texts(deutsch)},
      {"windows-1252", part("windows-1252", "windows-1252", deutsch + QStringLiteral(" € „gut“")),
       texts(deutsch + QStringLiteral(" € „gut“"))},
      {"ISO-8859-15", part("ISO-8859-15", "ISO-8859-15", deutsch + QStringLiteral(" € Š")), texts(deutsch + QStringLiteral(" € Š"))},
      {"Shift_JIS", part("Shift_JIS", "Shift_JIS", QStringLiteral("漢字かな")), texts(QStringLiteral("漢字かな"))},
      {"UTF-16LE with its mark", part("UTF-16LE", "UTF-16", welt, true), texts(welt)},
      {"UTF-16BE with its mark", part("UTF-16BE", "UTF-16", welt, true), texts(welt)},
      {"UTF-16LE without a mark", part("UTF-16LE", "UTF-16LE", welt), texts(welt)},
      {"UTF-16BE without a mark", part("UTF-16BE", "UTF-16BE", welt), texts(welt)},
      {"UTF-16BE without a mark or a declaration", part("UTF-16BE", "", welt), texts(welt)},
      {"UTF-32LE with its mark", part("UTF-32LE", "UTF-32", welt, true), texts(welt)},
      {"UTF-32BE without a mark", part("UTF-32BE", "", welt), texts(welt)},
      {"bytes without a character in windows-1252", ungueltig,
       texts(QStringLiteral("Jürgen Öztürk-Ma\u0081\u008D, Ärger"))},
      // Left as they stand:
      {"UTF-8 with its mark", part("UTF-8", "UTF-8", welt, true), {}},
      {"an encoding of no known name", part("ISO-8859-1", "x-unbekannt", deutsch), {}},
      {"UTF-16 of the other byte order without a mark", part("UTF-16BE", "UTF-16", welt), {}},
      {"UTF-16 declared ISO-8859-1", part("UTF-16LE", "ISO-8859-1", deutsch, true), {}},
      {"UTF-8 with its mark declared ISO-8859-1", part("UTF-8", "ISO-8859-1", deutsch, true), {}},
      {"ISO-8859-1 declared UTF-8", part("ISO-8859-1", "UTF-8", deutsch), {}},
      {"a lone surrogate", einsam, {}},
      {"white space before the declaration", part("UTF-16LE", "UTF-16", deutsch, false, "\n"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QList<QStringList> names = attributeNames(c.xml);
    bool qtError = false;
    QXmlStreamReader qt(c.xml);
    const QStringList before = tokens(qt, names, qtError);
    QByteArray converted = c.xml;
    const files::XmlUtf8 result = files::xmlToUtf8(converted, 1 << 20);
    if (c.texts.isEmpty()) {
      EXPECT_EQ(result, files::XmlUtf8::Unchanged);
      EXPECT_EQ(converted, c.xml);
      continue;
    }
    ASSERT_EQ(result, files::XmlUtf8::Converted);
    EXPECT_FALSE(qtError);
    QStringList read;
    for (const QString& t : before)
      if (t.startsWith(QLatin1String("<t"))) read << t.mid(t.indexOf(QLatin1String("text=[")) + 6).chopped(1);
    EXPECT_EQ(read.join(QLatin1Char('|')).toStdString(), c.texts.toStdString());
    // QXmlStreamReader reads the converted part alike, and so does the scanner.
    bool again = false;
    QXmlStreamReader qtAgain(converted);
    EXPECT_EQ(tokens(qtAgain, attributeNames(converted), again).join(QLatin1Char('\n')).toStdString(),
              before.join(QLatin1Char('\n')).toStdString());
    bool scanned = false;
    compare(converted, &scanned);
    EXPECT_TRUE(scanned);
  }
  // The room given is kept: a part that would outgrow it stays as it is.
  const QByteArray latin = part("ISO-8859-1", "ISO-8859-1", QString(1000, QChar(0xE4)));
  QByteArray utf8 = latin;
  ASSERT_EQ(files::xmlToUtf8(utf8, 1 << 20), files::XmlUtf8::Converted);
  QByteArray knapp = latin;
  EXPECT_EQ(files::xmlToUtf8(knapp, utf8.size() - 1), files::XmlUtf8::TooLarge);
  EXPECT_EQ(knapp, latin);
  EXPECT_EQ(files::xmlToUtf8(knapp, utf8.size()), files::XmlUtf8::Converted);
  EXPECT_EQ(knapp, utf8);
}

// Every byte of small parts replaced in turn by one that changes the markup: each variant the scanner
// reads reads as QXmlStreamReader reads it, each it calls faulty QXmlStreamReader refuses.
TEST(XmlScanner, EveryVariantOfASmallPartReadsAsQXmlStreamReaderReadsIt) {
  const QList<QByteArray> parts = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns:p=\"u\" count=\"2\"><si><t xml:space=\"preserve\">a&amp;b</t>"
      "</si><si><r><t>c&#10;</t></r><p:t p:a='x'>d</p:t></si></sst>",
      "<worksheet><cols><col min=\"1\" max=\"2\" hidden=\"1\"/></cols><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v>"
      "</c><c t=\"inlineStr\"><is><t><![CDATA[x]]>y</t></is></c></row></sheetData></worksheet>",
  };
  const QByteArray replacements("<>&/\"'=:\r\n\x01\xC3\xA4]![?-x \0^$\xE2", 24);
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

namespace {

QByteArray utf8Of(char32_t ACode) { return QString::fromUcs4(&ACode, 1).toUtf8(); }

bool qtReads(const QByteArray& AXml) {
  QXmlStreamReader xml(AXml);
  while (!xml.atEnd()) xml.readNext();
  return !xml.hasError();
}

bool scannerReads(const QByteArray& AXml) {
  files::XmlScanner xml(AXml);
  while (!xml.atEnd()) xml.readNext();
  return !xml.unknown();
}

// Places of a name; '%' stands for the character tried.
struct NamePlace {
  const char* name;
  const char* xml;
  bool attribute;
};
const NamePlace kNamePlaces[] = {
    {"first of an element's name", "<%/>", false},
    {"later in an element's name", "<a%/>", false},
    {"first of an element's prefix", "<%:a xmlns:%=\"u\"/>", false},
    {"first of an element's local name", "<p:% xmlns:p=\"u\"/>", false},
    {"first of a target", "<a><?% x?></a>", false},
    {"later in a target", "<a><?t% x?></a>", false},
    {"a target without data", "<a><?%?></a>", true},
    {"later in a target without data", "<a><?t%?></a>", true},
    {"first of an attribute's name", "<a %b=\"1\"/>", true},
    {"an attribute's whole name", "<a %=\"1\"/>", true},
    {"later in an attribute's name", "<a b%=\"1\"/>", true},
    {"an attribute's prefix", "<a xmlns:%=\"u\" %:b=\"1\"/>", true},
    {"first of an attribute's local name", "<a xmlns:p=\"u\" p:%=\"1\"/>", true},
};

}  // namespace

// What QXmlStreamReader takes in names (found by trying): element names, prefixes and targets before
// data by the classes of the first editions of XML 1.0, stricter than the later ones (no U+203F,
// nothing beyond U+FFFF, of U+0300-036F only what were combining characters then); attribute names
// and targets without data by no rule of names, more lenient than XML (control characters, '$', '{'
// and any character beyond ASCII). The scanner follows it in both.
TEST(XmlScanner, NamesBeyondAsciiFollowQXmlStreamReadersRules) {
  struct Case {
    const char* what;
    char32_t code;
    bool first, later;  // in an element's name
  };
  const Case cases[] = {
      {"a Latin letter", 0x00E4, true, true},         {"a Cyrillic letter", 0x0416, true, true},
      {"a Hebrew letter", 0x05D0, true, true},        {"a CJK ideograph", 0x4E00, true, true},
      {"a Hangul syllable", 0xAC00, true, true},      {"a Hiragana letter", 0x3042, true, true},
      {"a combining acute", 0x0301, false, true},     {"a combining mark added later", 0x0346, false, false},
      {"an Arabic-Indic digit", 0x0660, false, true}, {"a Devanagari digit", 0x0966, false, true},
      {"the middle dot", 0x00B7, false, true},        {"the undertie", 0x203F, false, false},
      {"the character tie", 0x2040, false, false},    {"the multiplication sign", 0x00D7, false, false},
      {"a no-break space", 0x00A0, false, false},     {"a letter beyond U+FFFF", 0x10400, false, false},
      {"an ideograph beyond U+FFFF", 0x20000, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QByteArray ch = utf8Of(c.code);
    EXPECT_EQ(qtReads("<" + ch + "/>"), c.first);
    EXPECT_EQ(qtReads("<a" + ch + "/>"), c.later);
    EXPECT_TRUE(qtReads("<a b" + ch + "=\"1\"/>"));
    for (const NamePlace& place : kNamePlaces) {
      SCOPED_TRACE(place.name);
      const QByteArray xml = QByteArray(place.xml).replace('%', ch);
      bool scanned = false;
      compare(xml, &scanned);
      EXPECT_EQ(scanned, qtReads(xml));
    }
  }
  // A surrogate written in UTF-8 is no character: the part is refused by both.
  for (const char* xml : {"<a\xED\xA0\x80/>", "<a b\xED\xA0\x80=\"1\"/>"}) {
    EXPECT_FALSE(qtReads(xml));
    EXPECT_FALSE(scannerReads(xml));
  }

  // Every character of the Basic Multilingual Plane, and some beyond, in every place: the scanner reads
  // the part where QXmlStreamReader does, but for the characters Qt takes in attribute names unevenly.
  QStringList differences;
  std::vector<char32_t> codes;
  for (char32_t c = 0; c <= 0xFFFF; ++c)
    if (c < 0xD800 || c > 0xDFFF) codes.push_back(c);
  for (const char32_t c : {0x10000, 0x10400, 0x1D400, 0x20000, 0x2FA1D, 0xE0100, 0x10FFFD}) codes.push_back(c);
  for (const NamePlace& place : kNamePlaces)
    for (const char32_t c : codes) {
      if (place.attribute && (c == 0xFEFF || c == 0xFFFE || c == 0xFFFF)) continue;
      const QByteArray xml = QByteArray(place.xml).replace('%', c < 0x80 ? QByteArray(1, char(c)) : utf8Of(c));
      if (scannerReads(xml) != qtReads(xml) && differences.size() < 20)
        differences << QStringLiteral("%1 U+%2").arg(QLatin1String(place.name)).arg(quint32(c), 4, 16, QLatin1Char('0'));
    }
  EXPECT_TRUE(differences.isEmpty()) << differences.join(QStringLiteral(", ")).toStdString();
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
