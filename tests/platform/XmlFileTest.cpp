#include "platform/sys/XmlFile.h"

#include <gtest/gtest.h>

#include <QDomDocument>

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
  for (const auto& c : cases) {
    QDomDocument doc;
    QString error;
    EXPECT_FALSE(sys::parseXml(c.xml, doc, error)) << c.xml;
    EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.says))) << c.xml << " -> " << error.toStdString();
  }
  QDomDocument doc;
  QString error = "alt";
  EXPECT_TRUE(sys::parseXml("<KLW-Schule><Name>Ölz</Name></KLW-Schule>", doc, error));
  EXPECT_TRUE(error.isEmpty());
  EXPECT_EQ(doc.documentElement().firstChildElement("Name").text(), "Ölz");
}

TEST(XmlFile, NestingDeeperThanTheLimitIsRefusedBeforeTheTreeIsBuilt) {
  const auto nested = [](int depth) { return QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth); };
  QDomDocument doc;
  QString error;
  EXPECT_TRUE(sys::parseXml(nested(sys::kMaxXmlDepth), doc, error)) << error.toStdString();
  // 200,000 levels: refused at once, where building the tree took minutes.
  for (const int depth : {sys::kMaxXmlDepth + 1, 200000}) {
    EXPECT_FALSE(sys::parseXml(nested(depth), doc, error));
    EXPECT_EQ(error, QStringLiteral("Zeile 1, Spalte %1: Die Elemente sind mehr als 256 Ebenen tief ineinander geschachtelt.")
                         .arg(3 * (sys::kMaxXmlDepth + 1)));
  }
}
