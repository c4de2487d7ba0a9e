/*
 * Tests sys::parseXml and sys::xmlShapeProblem. Faulty text makes parseXml return false with a
 * German message that names line and column. The shape checks refuse deep nesting, entity
 * declarations, overfull start tags and oversized trees before a QDomDocument is built. Each case
 * pairs input bytes with the expected message or outcome, and a successful read must clear the
 * error string and fill the document.
 */
#include "platform/sys/XmlFile.h"

#include <gtest/gtest.h>

#include <QDomDocument>
#include <QList>

TEST(XmlFile, FaultsAreNamedInGermanWithLineAndColumn) {
  const struct {
    const char* xml;
    const char* says;
  } cases[] = {
      {"", "Zeile 1, Spalte 0: Die Datei ist leer"},
      {"<a>\n<b></a>", "Zeile 2, Spalte 7: Der Text ist kein gültiges XML"},
      {"<a x=1/>", "Zeile 1, Spalte 6: Der Text ist kein gültiges XML"},
      {"<a/><b/>", "Zeile 1, Spalte 8: Der Text ist kein gültiges XML"},
  };
  // Only the start of each message is pinned, so text after the position and reason may change
  // without failing a case.
  for (const auto& c : cases) {
    QDomDocument doc;
    QString error;
    EXPECT_FALSE(sys::parseXml(c.xml, doc, error)) << c.xml;
    EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.says))) << c.xml << " -> " << error.toStdString();
  }
  QDomDocument doc;
  // Preset to a non-empty value so the check below proves that a successful parse clears it rather
  // than leaving it as it was.
  QString error = "alt";
  EXPECT_TRUE(sys::parseXml("<KLW-Schule><Name>Ölz</Name></KLW-Schule>", doc, error));
  EXPECT_TRUE(error.isEmpty());
  // Reading the name back checks that the UTF-8 bytes of the literal arrive in the tree as the
  // same text.
  EXPECT_EQ(doc.documentElement().firstChildElement("Name").text(), "Ölz");
}

TEST(XmlFile, NestingDeeperThanTheLimitIsRefusedBeforeTheTreeIsBuilt) {
  const auto nested = [](int depth) { return QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth); };
  QDomDocument doc;
  QString error;
  // A document exactly at the limit is still read, so the first refused depth is the limit plus
  // one.
  EXPECT_TRUE(sys::parseXml(nested(sys::kMaxXmlDepth), doc, error)) << error.toStdString();
  // 200,000 levels: refused at once, where building the tree took minutes.
  for (const int depth : {sys::kMaxXmlDepth + 1, 200000}) {
    EXPECT_FALSE(sys::parseXml(nested(depth), doc, error));
    // The column is where the first tag beyond the limit ends: with a limit of 256, the 257th
    // '<a>' ends at 3 × 257 = 771. 200,000 levels report that same place.
    EXPECT_EQ(error, QStringLiteral("Zeile 1, Spalte %1: Die Elemente sind mehr als 256 Ebenen tief ineinander geschachtelt.")
                         .arg(3 * (sys::kMaxXmlDepth + 1)));
  }
}

// Shapes that cost a parser seconds and gigabytes are refused before it sees them, in every encoding
// it would read them in; markup that only looks like them (in comments, literals, values) is no fault.
TEST(XmlFile, EntityDeclarationsAndOverfullElementsAreRefusedBeforeParsing) {
  const QString entity = QStringLiteral("Die Datei deklariert eigene XML-Entitäten (<!ENTITY …>); solche Dateien liest das "
                                        "Programm nicht ein.");
  const QString attributes = QStringLiteral("Ein Element der Datei hat mehr als 256 Attribute; so gebaute Dateien liest das "
                                            "Programm nicht ein.");
  const QString tag = QStringLiteral("Ein Element der Datei hat Attribute von zusammen mehr als 1 MB; so gebaute Dateien "
                                     "liest das Programm nicht ein.");
  const auto attrs = [](int n) {
    QByteArray a;
    // Each value holds an '=' of its own, so a tag with n attributes carries 2n '=' signs;
    // attrs(256) must still pass and attrs(257) must not.
    for (int i = 0; i < n; ++i) a += " a" + QByteArray::number(i) + "=\"x=y\"";
    return "<r" + a + "/>";
  };
  // One entity of 1,000 bytes referenced 1,000 times would expand to about a megabyte of text.
  const QByteArray expansion = "<!DOCTYPE r [<!ENTITY e \"" + QByteArray(1000, 'x') + "\">]><r>" +
                               QByteArray("&e;").repeated(1000) + "</r>";
  // Writes the same markup as QString's UTF-16 code units in memory order, optionally after the
  // bytes FF FE, so the checks must find entities and attributes in two-byte text too.
  const auto utf16 = [](const QByteArray& utf8, bool bom) {
    const QString text = QString::fromUtf8(utf8);
    QByteArray b = bom ? QByteArray("\xFF\xFE") : QByteArray();
    return b + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  };
  struct Case {
    const char* name;
    QByteArray xml;
    QString problem;
  };
  const QList<Case> cases = {
      {"an internal entity used many times", expansion, entity},
      {"a parameter entity", "<!DOCTYPE r [<!ENTITY % p \"<!ENTITY e 'x'>\"> %p;]><r/>", entity},
      {"an external entity", "<!DOCTYPE r [<!ENTITY e SYSTEM \"/etc/passwd\">]><r>&e;</r>", entity},
      {"an entity behind a literal holding a comment start",
       "<!DOCTYPE r SYSTEM \"<!--\" [<!ENTITY e \"x\">]><r a=\"-->\">&e;</r>", entity},
      {"an entity behind a comment in the subset", "<!DOCTYPE r [<!-- ]> --><!ENTITY e \"x\">]><r/>", entity},
      {"an entity in UTF-16 with a byte-order mark", utf16(expansion, true), entity},
      {"an entity in UTF-16 without one", utf16(expansion, false), entity},
      {"one attribute too many", attrs(257), attributes},
      {"forty thousand attributes", attrs(40000), attributes},
      {"forty thousand attributes in UTF-16", utf16(attrs(40000), true), attributes},
      {"a start tag of two megabytes", "<r a=\"" + QByteArray(2 * 1024 * 1024, 'x') + "\"/>", tag},
      {"the most attributes", attrs(256), {}},
      {"a document type without entities", "<!DOCTYPE r [<!ELEMENT r ANY>]><r/>", {}},
      {"entity markup in a comment, a literal and character data",
       "<r a=\"&lt;!ENTITY\"><!-- <!ENTITY e 'x'> --><![CDATA[<!ENTITY e 'x'> <a b='' c='' d=''>]]>&amp;</r>", {}},
      {"a long text", "<r>" + QByteArray(2 * 1024 * 1024, 'x') + "</r>", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sys::xmlShapeProblem(c.xml), c.problem);
    QDomDocument doc;
    QString error;
    // Accepted shapes stop here; only refused ones must also make parseXml fail, with exactly the
    // message xmlShapeProblem gave.
    if (c.problem.isEmpty()) continue;
    EXPECT_FALSE(sys::parseXml(c.xml, doc, error));
    EXPECT_EQ(error, c.problem);
  }
}

// The tree is what costs: a file of short elements is refused before it is built, by what its tree
// would take, while as many elements in a larger file, or text of any length, are read.
TEST(XmlFile, TreesLargerThanTheirBudgetAreRefusedBeforeTheyAreBuilt) {
  // Puts count copies of unit inside <r>, followed by a <p> holding padding bytes of text, which
  // enlarge the file without adding elements.
  const auto file = [](const QByteArray& unit, int count, qsizetype padding = 0) {
    return "<r>" + unit.repeated(count) + "<p>" + QByteArray(padding, 'x') + "</p></r>";
  };
  const struct {
    const char* name;
    QByteArray xml;
    bool read;
  } cases[] = {
      {"600,000 empty elements", file("<b/>", 600000), false},
      {"100,000 elements with three attributes", file("<b t=\"m\" n=\"b\" h=\"5\"/>", 100000), false},
      {"400,000 short texts", file("<b>x</b>", 400000), false},
      {"a hundred thousand empty elements", file("<b/>", 100000), true},
      {"20,000 elements with three attributes", file("<b t=\"m\" n=\"b\" h=\"5\"/>", 20000), true},
      {"as many in a file with 40 MB of text", file("<b/>", 600000, 40 * 1024 * 1024), true},
      {"pretty-printed: white space makes no nodes", file("<b/>\n    ", 300000), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QDomDocument doc;
    QString error;
    EXPECT_EQ(sys::parseXml(c.xml, doc, error), c.read) << error.toStdString();
    // Refused trees end with this shared sentence; the part before it differs from case to case.
    if (!c.read) {
      EXPECT_TRUE(error.endsWith(QStringLiteral("bis hier); so gebaute Dateien liest das Programm nicht ein.")))
          << error.toStdString();
    }
  }
}
