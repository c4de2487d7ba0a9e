// Joining words and commas of the shipped forms: left out when the value they join is empty, so an
// empty birthplace prints no "geboren am 11.10.2013 in" and an empty place no ", den 13.12.2026".
#include <gtest/gtest.h>

#include <QFile>
#include <QMap>

#include "platform/report/Template.h"
#include "platform/report/Text.h"
#include "platform/wp/Document.h"
#include "platform/wp/Format.h"

namespace {

using Values = QMap<QString, QString>;

// The body as a reader sees it: without the fields' zero-width markers.
QString plain(const wp::Document& doc) { return doc.body()->toPlainText().remove(QChar::ObjectReplacementCharacter); }

// Loads a form from the resources and fills each field by its name; a name not in the map gets an
// empty value, because QMap::value returns a default.
QString mergedBody(const QString& resource, const Values& values) {
  wp::Document doc;
  QFile f(resource);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << resource.toStdString();
  EXPECT_TRUE(wp::loadAny(doc, f.readAll())) << resource.toStdString();
  doc.merge([&](const QString& name, const QString&) { return values.value(name); });
  return plain(doc);
}

TEST(JoiningTexts, WordProcessorFormsLeaveOutWhatJoinsAnEmptyValue) {
  struct Case {
    const char* name;
    QString resource;
    Values values;
    QStringList present;
    QStringList absent;
  };
  // The child's values have no birthplace, and mitOrt adds one, so the same form is checked with
  // and without the joined " in".
  const Values kind{{"Vorname@schueler", "Mia"}, {"Name@schueler", "Berg"}, {"Geburtsdatum@schueler", "11.10.2013"}};
  auto mitOrt = kind;
  mitOrt.insert("Geburtsort@schueler", "Celle");
  // brief lacks the school's place, the class and the address lines, so ", den", "Klasse" and " ·
  // " must vanish; briefVoll supplies them all.
  const Values brief{{"Datum@brief", "13.12.2026"}, {"Vorname@schueler", "Mia"}, {"Name@schueler", "Berg"}};
  auto briefVoll = brief;
  briefVoll.insert("Ort@schule", "Celle");
  briefVoll.insert("Klasse@schueler", "4b");
  briefVoll.insert("Schulname1@schule", "Grundschule");
  briefVoll.insert("StrassePLZOrt@schule", "Am See 1");
  briefVoll.insert("AnredeEB@schueler", "Sehr geehrte Frau Berg");
  const std::vector<Case> cases{
      {"Zeugnis ohne Geburtsort", ":/FORMULARE/Zeugnis_allgemein.vxz", kind, {"Mia Berg, geboren am 11.10.2013\n"}, {"2013 in"}},
      {"Zeugnis mit Geburtsort", ":/FORMULARE/Zeugnis_allgemein.vxz", mitOrt, {"Mia Berg, geboren am 11.10.2013 in Celle"}, {}},
      {"Zeugnis ohne Geburtsdaten", ":/FORMULARE/Zeugnis_allgemein.vxz", {{"Name@schueler", "Berg"}}, {"Berg\n"}, {"geboren", "Berg in"}},
      {"Textzeugnis ohne Geburtsort", ":/FORMULARE/Textzeugnis_Grundschule.vxz", kind, {"geboren am 11.10.2013\n"}, {"2013 in"}},
      {"Elternbrief ohne Schulort", ":/FORMULARE/Elternbrief.stv", brief, {"\n13.12.2026\n", "von Mia Berg\n"}, {", den", "Klasse", " · ", "\n,\n"}},
      {"Elternbrief vollständig", ":/FORMULARE/Elternbrief.stv", briefVoll,
       {"Grundschule · Am See 1", "Celle, den 13.12.2026", "von Mia Berg, Klasse 4b", "Sehr geehrte Frau Berg,"}, {}},
  };
  for (const Case& c : cases) {
    const QString body = mergedBody(c.resource, c.values);
    // A failure prints the case, the text looked for and the whole merged body.
    for (const QString& t : c.present) EXPECT_TRUE(body.contains(t)) << c.name << ": " << t.toStdString() << "\n" << body.toStdString();
    for (const QString& t : c.absent) EXPECT_FALSE(body.contains(t)) << c.name << ": " << t.toStdString() << "\n" << body.toStdString();
  }

  // Merged again, the joining texts do not pile up.
  wp::Document doc;
  QFile f(":/FORMULARE/Zeugnis_allgemein.vxz");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  ASSERT_TRUE(wp::loadAny(doc, f.readAll()));
  // The first merge fills Geburtsort with Celle and the second keeps the old value, so the
  // expected line only holds if the second pass adds no further " in" before Celle.
  for (int i = 0; i < 2; ++i)
    doc.merge([&](const QString& name, const QString& old) { return name == "Geburtsort@schueler" ? (old.isEmpty() ? QStringLiteral("Celle") : old) : mitOrt.value(name); });
  EXPECT_TRUE(plain(doc).contains("geboren am 11.10.2013 in Celle\n")) << plain(doc).toStdString();
}

TEST(JoiningTexts, ReportExpressionsCarryTheirJoiningTexts) {
  // Ort is known but empty, while Unbekannt is not known at all; the lookup returns nullopt only
  // for unknown names.
  const Values values{{"Ort", ""}, {"Datum", "13.12.2026"}, {"Stadt", "Celle"}, {"Leer", ""}};
  const report::Lookup lookup = [&](const QString&, const QString& name) -> std::optional<QString> {
    if (!values.contains(name)) return std::nullopt;
    return values.value(name);
  };
  // Within a bracket, quoted texts print only when the field beside them is non-empty: "[Ort \",
  // den \"]" gives nothing for the empty Ort, leaving the date alone; a bracket naming an unknown
  // field, or holding only text, stays as written.
  const QList<std::pair<QString, QString>> cases{
      {"[Ort \", den \"][Datum]", "13.12.2026"},
      {"[Stadt \", den \"][Datum]", "Celle, den 13.12.2026"},
      {"[\"geboren am \" Leer]", ""},
      {"[\"(geb. \" Datum \")\"]", "(geb. 13.12.2026)"},
      {"[\" vom \" Unbekannt]", "[\" vom \" Unbekannt]"},
      {"[\"nur Text\"]", "[\"nur Text\"]"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(report::expand(text, lookup), expected) << text.toStdString();
}

// The built-in report card: no place prints the date alone, no birth date prints no "geboren am".
TEST(JoiningTexts, ShippedReportCardLeavesOutJoiningWords) {
  report::Template t;
  QString error;
  ASSERT_TRUE(report::Template::load(":/REPORTS/FR3_AllgemeinesZeugnis.fr3", t, &error)) << error.toStdString();
  QMap<QString, QString> texts;
  // Every object of every band and page is kept by its name, or by its own text when it has none,
  // so the unnamed birth-date line is found by its expression.
  for (const report::PageDef& p : t.pages)
    for (const report::BandDef& b : p.bands)
      for (const report::ObjectDef& o : b.objects) texts.insert(o.name.isEmpty() ? o.text : o.name, o.text);
  // Returns empty strings rather than nullopt, so every field counts as known but empty and its
  // bracket is expanded rather than left as written.
  const report::Lookup leer = [](const QString& group, const QString& name) -> std::optional<QString> {
    if (group == "Zeugnis" && name == "Ausstellungsdatum") return QStringLiteral("13.12.2026");
    return QString();
  };
  // With the place empty, the Ausstellung object prints the date alone.
  EXPECT_EQ(report::expand(texts.value("Ausstellung"), leer), "13.12.2026");
  EXPECT_EQ(report::expand(texts.value("[\"geboren am \" Schueler.Geburtsdatum]"), leer), "");
  EXPECT_EQ(report::expand(texts.value("Unterrichtsbeginn"), leer), "");
}

}  // namespace
