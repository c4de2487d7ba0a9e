// The band report engine: templates, expressions, pages, groups, stretch and the prepared pages.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "platform/db/Dataset.h"
#include "platform/report/Report.h"
#include "platform/report/RowSource.h"
#include "platform/report/Text.h"
#include "platform/sys/Resources.h"
#include "tests/platform/ReportTestSupport.h"
#include "tests/support/HostilePictures.h"

namespace {

using report::ObjectKind;
using report::PreparedObject;

// Fixture shared by the report tests. Members are built in declaration order: the list file's
// connection first, then the query over Liste ordered by Nr, then the row source reading that
// query, then the report. Reordering them would hand the query or the row source an unbuilt
// member. Ordering by Nr is what lets tests compare printed rows with 1, 2, 3 and so on.
class ReportTest : public ::testing::Test {
 protected:
  // Registers the query rows under the name "Liste", which the standard bands refer to. Tests that
  // need another source or none call setRowSource again.
  void SetUp() override { r.setRowSource("Liste", &rows); }

  // Wraps the bands into a page, sets it as the template and prepares it. With append the new
  // pages are added after the existing ones.
  bool prepare(const QString& bands, bool append = false) {
    r.setTemplate(test::pageOf(bands));
    const bool ok = r.prepare(append);
    // Only an appending preparation is expected to succeed here. A fresh preparation may fail, so
    // tests of refused preparations can check the false result themselves without an extra
    // failure.
    EXPECT_TRUE(ok || !append) << r.errorText().toStdString();
    return ok;
  }
  const report::PreparedReport& prepared() const { return r.prepared(); }
  QStringList texts(int page) const { return prepared().texts(page); }
  // Returns the nth prepared object with this name on the page. When fewer are found, the failed
  // expectation names the object and value(nth) falls back to index 0 instead of indexing past the
  // found list.
  const PreparedObject& named(int page, const QString& name, int nth = 0) const {
    const QList<int> found = prepared().objectsNamed(page, name);
    EXPECT_GT(found.size(), nth) << name.toStdString();
    return prepared().page(page).objects.at(found.value(nth));
  }
  // Row numbers of the "Zeile n" texts on a page, in order.
  QList<int> rowsOn(int page) const {
    // Collects the row numbers from texts shaped like "Zeile 17". mid(6) drops the six characters
    // of "Zeile " and toInt gives 17. Headers, footers and group texts are skipped.
    QList<int> out;
    for (const QString& t : texts(page))
      if (t.startsWith("Zeile ")) out << t.mid(6).toInt();
    return out;
  }

  test::ListFile file;
  db::Query query{&file.conn, "SELECT * FROM Liste ORDER BY Nr"};
  report::QueryRowSource rows{query};
  report::Report r;
};

// ---- templates

TEST(ReportTemplate, WritesWhatItReads) {
  // One template that sets every attribute the reader knows. The round trip at the end needs each
  // one written back unchanged.
  const QByteArray xml = R"(<report name="Alles">
    <page width="148" height="210" orientation="landscape" left="5" top="6" right="7" bottom="8">
      <band type="title" name="T" height="20" child="K"><text name="a" tag="t" x="1" y="2" width="30" height="4"
        font="DejaVu Serif" size="12" bold="true" italic="true" underline="true" align="justify" valign="bottom"
        wrap="false" color="#102030" fill="#ffeedd" padding="1.5" frame="left,bottom" frameWidth="2"
        frameColor="#0000ff" stretch="grow">Zeile 1
Zeile 2 mit <b>fett</b> &amp; &lt;i&gt;schräg&lt;/i&gt;</text></band>
      <band type="child" name="K" height="3"><line x="0" y="1" width="50" height="0" lineWidth="1.5" color="#ff0000"/></band>
      <band type="pageHeader" height="5" firstPage="false"><shape kind="ellipse" x="0" y="0" width="5" height="5" fill="#00ff00"/></band>
      <band type="groupHeader" name="G" height="5" condition="[L.G]" repeat="true" keepWithData="true" newPage="true"/>
      <band type="masterData" name="D" height="5" source="L"><picture x="0" y="0" width="5" height="5" field="L.Bild"
        keepAspect="false" center="false"/><checkbox tag="w" x="6" y="0" width="4" height="4" checked="[L.Ja]"/>
        <text x="0" y="5" width="5" height="4" shift="true">unten</text></band>
      <band type="groupFooter" height="4"/>
      <band type="masterData" name="E" height="5" rows="3" split="true"/>
      <band type="summary" height="4"><picture x="0" y="0" width="5" height="5" file=":/ICON/KLW.svg"/></band>
      <band type="pageFooter" height="5" lastPage="false"/>
    </page>
    <page size="A5"/>
  </report>)";
  report::Template t;
  QString error;
  ASSERT_TRUE(report::Template::fromXml(xml, t, &error)) << error.toStdString();

  ASSERT_EQ(t.pages.size(), 2);
  const report::PageDef& p = t.pages[0];
  // Landscape swaps the stated width 148 and height 210, so the paper is 210 wide and 148 high.
  EXPECT_EQ(p.paperSize(), QSizeF(210, 148));
  EXPECT_EQ(p.margins, QMarginsF(5, 6, 7, 8));
  // Title, child, page header, group header, two master data bands, group footer, summary and page
  // footer make 9 bands.
  ASSERT_EQ(p.bands.size(), 9);
  const report::ObjectDef& text = p.bands[0].objects[0];
  // Entities are decoded, so &amp; becomes & and &lt;i&gt; becomes <i>. The <b> element inside the
  // text element is kept as text, so the template's markup survives reading.
  EXPECT_EQ(text.text, "Zeile 1\nZeile 2 mit <b>fett</b> & <i>schräg</i>");
  // The horizontal and vertical alignments are combined into one flag set.
  EXPECT_EQ(text.style.align, Qt::AlignJustify | Qt::AlignBottom);
  EXPECT_EQ(text.style.frame, Qt::LeftEdge | Qt::BottomEdge);
  EXPECT_EQ(text.style.color, QColor("#102030"));
  EXPECT_EQ(text.stretch, report::Stretch::Grow);
  // On a line object the color attribute ends up as the frame color; #ff0000 compares equal to
  // Qt::red.
  EXPECT_EQ(p.bands[1].objects[0].style.frameColor, QColor(Qt::red));
  // Band lookup by name ignores case: "g" finds the band named "G".
  EXPECT_EQ(p.bandNamed("g")->condition, "[L.G]");
  EXPECT_TRUE(p.bandNamed("G")->repeatOnEveryPage && p.bandNamed("G")->keepWithData && p.bandNamed("G")->startNewPage);
  EXPECT_EQ(p.bandNamed("E")->rows, 3);
  // split="true" sets allowSplit; band D has no split attribute and stays unsplittable.
  EXPECT_TRUE(p.bandNamed("E")->allowSplit && !p.bandNamed("D")->allowSplit);
  // In band D, object 2 is the text with shift="true" and object 1 is the checkbox without it.
  EXPECT_TRUE(p.bandNamed("D")->objects[2].shift && !p.bandNamed("D")->objects[1].shift);
  // A5 gives 148 by 210 upright, and a page with no margins gets 10 on each side.
  EXPECT_EQ(t.pages[1].paperSize(), QSizeF(148, 210));
  EXPECT_EQ(t.pages[1].margins, QMarginsF(10, 10, 10, 10));

  report::Template again;
  // Writing the template back to XML and reading it again must give an equal template. This checks
  // that toXml keeps every field that fromXml fills.
  ASSERT_TRUE(report::Template::fromXml(t.toXml(), again, &error)) << error.toStdString();
  EXPECT_EQ(again, t) << t.toXml().toStdString();
}

TEST(ReportTemplate, RefusesWhatItCannotRead) {
  // Each case pairs a broken template with a piece of text the error message must contain.
  const struct {
    const char* xml;
    const char* says;
  } cases[] = {
      {"<report><page>", "Zeile 1"},
      {"<liste/>", "<report>"},
      {"<report/>", "keine Seite"},
      {"<report><page><band type=\"kopf\"/></page></report>", "Bandtyp \"kopf\""},
      {"<report><page><band type=\"title\" height=\"zwei\"/></page></report>", "\"zwei\" ist keine Zahl"},
      {"<report><page><band type=\"title\"><tabelle/></band></page></report>", "<tabelle>"},
      {"<report><page><band type=\"title\"><text frame=\"oben\"/></band></page></report>", "Rahmenlinie"},
      {"<report><page><band type=\"title\"><text color=\"blau-grün\"/></band></page></report>", "keine Farbe"},
      {"<report><page size=\"B7\"/></report>", "Papierformat"},
      // Templates are data: a script in one is refused, never run.
      {"<report><script>ShowMessage('x');</script><page/></report>", "<script>"},
      {"<report><page><band type=\"title\"><script/></band></page></report>", "<script>"},
  };
  // Every refusal starts with the common sentence and names what was wrong. For unclosed XML this
  // is its position "Zeile 1".
  for (const auto& c : cases) {
    report::Template t;
    QString error;
    EXPECT_FALSE(report::Template::fromXml(c.xml, t, &error)) << c.xml;
    EXPECT_TRUE(error.startsWith("Die Berichtsvorlage ist fehlerhaft.")) << error.toStdString();
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.says))) << error.toStdString();
  }
  report::Template t;
  QString error;
  // Loading a file that does not exist fails, and the message names the path so the user can find
  // it.
  EXPECT_FALSE(report::Template::load("/gibt/es/nicht.fr3", t, &error));
  EXPECT_TRUE(error.contains("/gibt/es/nicht.fr3"));
}

// ---- texts

TEST(ReportText, ExpressionsAreFilledOnceAndUnknownOnesStay) {
  // Answers Name only without a group and Klasse only in group S. Roh returns text that itself
  // looks like an expression, to show that values are not expanded again.
  const report::Lookup lookup = [](const QString& group, const QString& name) -> std::optional<QString> {
    if (group.isEmpty() && name == "Name") return QStringLiteral("Anna");
    if (group == "S" && name == "Klasse") return QStringLiteral("5a");
    if (name == "Roh") return QStringLiteral("[Name]");
    return std::nullopt;
  };
  // The page marks are placeholders left in the text until the page count is known, then filled by
  // fillPageMarks.
  const QString page(report::kPageMark), total(report::kTotalPagesMark);
  const struct {
    QString text;
    QString expected;
  } cases[] = {
      {"[Name] aus [S.Klasse]", "Anna aus 5a"},
      {"[Unbekannt] und [S.Fehlt] und [X.Name]", "[Unbekannt] und [S.Fehlt] und [X.Name]"},
      {"Seite [PAGE#] von [TotalPages#]", "Seite " + page + " von " + total},
      {"[[Name]]", "[Anna]"},
      {"[offen [Name]", "[offen Anna"},
      {"ohne ] Klammer [", "ohne ] Klammer ["},
      {"[Roh]", "[Name]"},  // values are not filled again
      {"", ""},
  };
  // Unknown names, wrong groups and unmatched brackets stay verbatim. In "[[Name]]" only the inner
  // expression is filled and the outer brackets remain as text.
  for (const auto& c : cases) EXPECT_EQ(report::expand(c.text, lookup), c.expected) << c.text.toStdString();
  // Both marks are replaced by their numbers: page 3 of 12.
  EXPECT_EQ(report::fillPageMarks("Seite " + page + " von " + total, 3, 12), "Seite 3 von 12");
}

TEST(ReportText, MarkupGivesRunsAndOtherAnglesStayText) {
  using report::TextRun;
  // Bold, italic and underline nest into runs, closing tags ignore case (</B> closes <b>), and
  // "1<2" or an unknown tag like <x> stay plain text. TextRun's flags are bold, italic, underline
  // in that order.
  EXPECT_EQ(report::parseMarkup("a <b>fett <i>beides</i></B> <u>u</u> 1<2 <x>"),
            (report::TextRuns{TextRun{"a "}, TextRun{"fett ", true}, TextRun{"beides", true, true}, TextRun{" "},
                              TextRun{"u", false, false, true}, TextRun{" 1<2 <x>"}}));
  // Closing tags without an opening one are dropped and leave the text between them unformatted.
  EXPECT_EQ(report::parseMarkup("</b>zu viel</i>"), (report::TextRuns{TextRun{"zu viel"}}));
  EXPECT_TRUE(report::parseMarkup("").isEmpty());
}

TEST(ReportText, LongWordsBreakAtInnerCapitalsAndSeparators) {
  // U+200B, the zero-width space, marks a place where a line may break without showing a
  // character.
  const QChar z(0x200B);
  EXPECT_EQ(report::withBreakPlaces("DNotenBerechnungsmethode"), QString("DNoten") + z + "Berechnungsmethode");
  // Only the long word gets a break place. "NotenFormat" keeps its inner capital without one.
  EXPECT_EQ(report::withBreakPlaces("EntwertungLeerfelder und NotenFormat"),
            QString("Entwertung") + z + "Leerfelder und NotenFormat");  // short words stay as they are
  // After a hyphen inside a long word a break place is inserted.
  EXPECT_EQ(report::withBreakPlaces("Schüler-Stammdaten"), QString("Schüler-") + z + "Stammdaten");
  // Hyphens and inner capitals combine: "HM-TabelleAKF" gets a break after the hyphen and another
  // before the trailing capitals.
  EXPECT_EQ(report::withBreakPlaces("HM-TabelleAKF"), QString("HM-") + z + "Tabelle" + z + "AKF");
  // A short word with a hyphen gets no break place.
  EXPECT_EQ(report::withBreakPlaces("Klasse 5a-b"), "Klasse 5a-b");
  EXPECT_EQ(report::withBreakPlaces(""), "");
  // A word that fits stays on one line; one that does not breaks at the capital. At 10 pt the whole
  // word is about 42 mm wide and "Berechnungsmethode" about 32 mm.
  report::Style style;
  const report::TextRuns word{{"DNotenBerechnungsmethode"}};
  // Height of a single line at width 100, padding above and below included.
  const double one = report::textHeight(report::TextRuns{{"D"}}, style, 100);
  // At 100 mm the whole word, about 42 mm wide, fits on one line.
  EXPECT_NEAR(report::textHeight(word, style, 100), one, 0.01);
  // At 38 mm the word breaks into two lines. Two lines cost two line heights but the padding only
  // once, hence 2 * one - 2 * padding.
  EXPECT_NEAR(report::textHeight(word, style, 38), 2 * one - 2 * style.padding, 0.05);
  // A word with no inner capital and no separator still ends up on two lines at 38 mm rather than
  // running past the width.
  EXPECT_NEAR(report::textHeight(report::TextRuns{{"Xsehrlangeswortohnegrenze"}}, style, 38), 2 * one - 2 * style.padding, 0.05);
}

// Text height grows with the number of lines and with the font size, and not with text length when
// wrapping is off.
TEST(ReportText, HeightFollowsTheLinesAndTheFont) {
  report::Style style;
  const report::TextRuns one{{"kurz"}};
  const report::TextRuns three{{"eins\nzwei\ndrei"}};
  const double h1 = report::textHeight(one, style, 50);
  // With the padding taken off, three lines are three times the content of one line.
  EXPECT_NEAR(report::textHeight(three, style, 50) - 2 * style.padding, 3 * (h1 - 2 * style.padding), 0.05);
  style.fontSize = 20;
  // Doubling the default font size to 20 pt gives more than 1.8 times the content height of one
  // line.
  EXPECT_GT(report::textHeight(one, style, 50), 1.8 * (h1 - 2 * style.padding));
  style.wordWrap = false;
  // Without word wrap 200 characters in a 20 mm box stay on one line, as high as the short text.
  EXPECT_NEAR(report::textHeight({{QString(200, 'x')}}, style, 20), report::textHeight(one, style, 20), 0.05);
}

// ---- pages

TEST_F(ReportTest, RowsFillThePagesInOrderAndEveryPageIsNumbered) {
  // 100 rows are more than one A4 page can hold, so the report runs over several pages.
  file.addRows(100);
  ASSERT_TRUE(prepare(test::listBands()));
  const int pages = prepared().pageCount();
  ASSERT_GT(pages, 1);
  QList<int> all;
  for (int p = 0; p < pages; ++p) {
    // Every page starts with the page header text and ends with its footer numbered "page p of
    // pages".
    EXPECT_EQ(texts(p).first(), "Klassenliste");
    EXPECT_EQ(texts(p).last(), QStringLiteral("Seite %1 von %2").arg(p + 1).arg(pages));
    all += rowsOn(p);
    // No object reaches past the A4 height of 297 minus the bottom margin of 10; 0.001 absorbs
    // rounding.
    for (const PreparedObject& o : prepared().page(p).objects) EXPECT_LE(o.rect.bottom(), 297 - 10 + 0.001);
    // The rows stop above the footer.
    EXPECT_LE(named(p, "Name", int(rowsOn(p).size()) - 1).rect.bottom(), named(p, "Seite").rect.top() + 0.001);
  }
  QList<int> expected;
  for (int i = 1; i <= 100; ++i) expected << i;
  EXPECT_EQ(all, expected);
  // The row count is looked up by source name without regard to case.
  EXPECT_EQ(r.rowCount("liste"), 100);
}

// A Dataset can stand in for the query; it is filtered to Nr above 10 and sorted downwards.
TEST_F(ReportTest, ADatasetServesAsRowSourceToo) {
  file.addRows(30);
  db::Dataset dataset(&file.conn);
  dataset.setSelectSql("SELECT * FROM Liste WHERE Nr > 10 ORDER BY Nr DESC");
  ASSERT_TRUE(dataset.open());
  // Moving the dataset to its last row before preparing does not change where the report starts:
  // the first printed row is 30, the dataset's first.
  dataset.last();
  report::DatasetRowSource source(dataset);
  r.setRowSource("Liste", &source);
  ASSERT_TRUE(prepare(test::listBands()));
  EXPECT_EQ(rowsOn(0).first(), 30);
  EXPECT_EQ(rowsOn(0).last(), 11);
  // Rows 11 to 30 make 20 rows.
  EXPECT_EQ(r.rowCount("Liste"), 20);
}

// With an empty table only the page header and footer are printed, on a single page.
TEST_F(ReportTest, NoRowsStillGiveOnePageWithHeaderAndFooter) {
  ASSERT_TRUE(prepare(test::listBands()));
  ASSERT_EQ(prepared().pageCount(), 1);
  EXPECT_EQ(texts(0), (QStringList{"Klassenliste", "Seite 1 von 1"}));
  EXPECT_EQ(r.rowCount("Liste"), 0);
}

// Prepares once with data, then removes the source and prepares again.
TEST_F(ReportTest, AMissingRowSourceIsReportedAndKeepsThePages) {
  file.addRows(3);
  ASSERT_TRUE(prepare(test::listBands()));
  // Passing nullptr unregisters the source named Liste.
  r.setRowSource("Liste", nullptr);
  EXPECT_FALSE(prepare(test::listBands()));
  EXPECT_EQ(r.errorText(), "Für den Bericht fehlt die Datenquelle \"Liste\".");
  // The failed preparation leaves the pages of the earlier one in place.
  EXPECT_EQ(rowsOn(0), (QList<int>{1, 2, 3}));
}

TEST_F(ReportTest, FirstAndLastPageSwitchesOfHeaderAndFooter) {
  file.addRows(100);
  // firstPage="false" keeps the header Kopf off page 1 and lastPage="false" keeps the footer Fuss
  // off the last page.
  ASSERT_TRUE(prepare(QString(test::listBands())
                          .replace(R"(name="Kopf")", R"(name="Kopf" firstPage="false")")
                          .replace(R"(name="Fuss")", R"(name="Fuss" lastPage="false")")));
  const int last = prepared().pageCount() - 1;
  ASSERT_GT(last, 0);
  // Without its header, page 1 begins with the first row.
  EXPECT_EQ(texts(0).first(), "Zeile 1");
  // The header shows from the second page on.
  EXPECT_EQ(texts(1).first(), "Klassenliste");
  EXPECT_TRUE(texts(0).last().startsWith("Seite 1 von"));
  // Without its footer, the last page ends with a row.
  EXPECT_TRUE(texts(last).last().startsWith("Zeile"));
}

// Title and its child come before the page header on the first page; the summary follows the last
// row and precedes the footer.
TEST_F(ReportTest, TitleChildAndSummaryFrameTheData) {
  file.addRows(3);
  ASSERT_TRUE(prepare(test::listBands(R"(
      <band type="title" height="10" child="Zusatz"><text x="0" y="0" width="100" height="8">Bericht über [Liste.Name]</text></band>
      <band type="child" name="Zusatz" height="5"><text x="0" y="0" width="100" height="5">Kind</text></band>
      <band type="summary" height="5"><text x="0" y="0" width="100" height="5">Ende der Liste</text></band>)")));
  // The title already sees the first row's values, so [Liste.Name] gives the first name.
  EXPECT_EQ(texts(0), (QStringList{"Bericht über Zeile 1", "Kind", "Klassenliste", "Zeile 1", "Zeile 2", "Zeile 3",
                                   "Ende der Liste", "Seite 1 von 1"}));
  // The child band's text lies above the object named Titel, so the child follows the title band
  // directly.
  EXPECT_LT(prepared().page(0).objects[1].rect.top(), named(0, "Titel").rect.top());
}

// ---- groups

const QString kGroupHeader = R"(<band type="groupHeader" name="GK" height="8" condition="[Liste.Gruppe]"%1>
    <text name="Gruppe" x="0" y="1" width="100" height="6" bold="true">[Liste.Gruppe]</text></band>)";

TEST_F(ReportTest, GroupHeadersRepeatOnEveryNewPageOnlyWhenAskedTo) {
  // 120 rows in groups of 50, so rows 1–50 are group A, 51–100 group B and 101–120 group C.
  file.addRows(120, 50);
  for (const bool repeat : {true, false}) {
    // Runs once with repeat="true" and once with the attribute left out.
    ASSERT_TRUE(prepare(test::listBands(kGroupHeader.arg(repeat ? R"( repeat="true")" : ""))));
    ASSERT_GT(prepared().pageCount(), 2);
    for (int p = 1; p < prepared().pageCount(); ++p) {
      const int firstRow = rowsOn(p).first();
      // Works out the group of the page's first row: row 51 gives (51 - 1) / 50 = 1, so "Gruppe
      // B".
      const QString group = "Gruppe " + QString(QChar('A' + (firstRow - 1) / 50));
      if (repeat) {
        // Index 1 follows the page header; with repeat the group header opens the page, above the
        // first Name.
        EXPECT_EQ(texts(p)[1], group) << "page " << p + 1;
        EXPECT_LT(named(p, "Gruppe").rect.bottom(), named(p, "Name").rect.top() + 0.001);
      } else if ((firstRow - 1) % 50 != 0) {
        EXPECT_EQ(texts(p)[1], QStringLiteral("Zeile %1").arg(firstRow)) << "page " << p + 1;
      }
    }
  }
  // The first page always starts the first group.
  EXPECT_EQ(texts(0)[1], "Gruppe A");
}

TEST_F(ReportTest, AGroupHeaderKeptWithDataIsNeverLastOnAPage) {
  // Groups of 7 rows: with enough pages some header would fall on a page's last line.
  file.addRows(300, 7);
  ASSERT_TRUE(prepare(test::listBands(kGroupHeader.arg(R"( keepWithData="true")"))));
  ASSERT_GT(prepared().pageCount(), 3);
  for (int p = 0; p < prepared().pageCount(); ++p) {
    const QStringList t = texts(p);
    // The next to last text is the last thing above the page footer and must not be a group
    // header.
    EXPECT_FALSE(t[t.size() - 2].startsWith("Gruppe")) << "page " << p + 1;
  }
  int headers = 0;
  for (int p = 0; p < prepared().pageCount(); ++p) headers += int(prepared().objectsNamed(p, "Gruppe").size());
  // Keeping headers with their data moves them, and none is lost or doubled: one header per group.
  EXPECT_EQ(headers, (300 + 6) / 7);
}

TEST_F(ReportTest, EachGroupStartsANewPageWhenAskedTo) {
  // 15 rows in groups of 5 with newPage give exactly three pages, one group each.
  file.addRows(15, 5);
  ASSERT_TRUE(prepare(test::listBands(kGroupHeader.arg(R"( newPage="true")"))));
  ASSERT_EQ(prepared().pageCount(), 3);
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(texts(p)[1], "Gruppe " + QString(QChar('A' + p)));
    EXPECT_EQ(rowsOn(p).size(), 5);
  }
}

TEST_F(ReportTest, GroupFootersSeeTheLastRowOfTheirGroupAndNestedGroupsCloseInnermostFirst) {
  // Rows 1 to 4 are group A, 5 to 8 group B; i % 4 < 2 picks x for remainders 0 and 1, y for 2 and
  // 3.
  for (int i = 1; i <= 8; ++i)
    file.add(i, i <= 4 ? "A" : "B", QStringLiteral("Zeile %1").arg(i), i % 4 < 2 ? "x" : "y");
  // Text by row: 1 x, 2 y, 3 y, 4 x, 5 x, 6 y, 7 y, 8 x
  ASSERT_TRUE(prepare(
      test::listBands(
          R"(<band type="groupHeader" height="5" condition="[Liste.Gruppe]"><text x="0" y="0" width="50" height="5">Kopf [Liste.Gruppe]</text></band>
         <band type="groupHeader" height="5" condition="[Liste.Text]"><text x="0" y="0" width="50" height="5">Kopf [Liste.Gruppe]/[Liste.Text]</text></band>)")
          .append(
              R"(<band type="groupFooter" height="5"><text x="0" y="0" width="80" height="5">Ende [Liste.Gruppe]/[Liste.Text] nach [Liste.Name]</text></band>
              <band type="groupFooter" height="5"><text x="0" y="0" width="80" height="5">Ende [Liste.Gruppe] nach [Liste.Name]</text></band>)")));
  // mid(1) drops the page header and removeLast the page footer, leaving the group and row texts.
  QStringList t = texts(0).mid(1);
  t.removeLast();
  // Footers print the values of the last row of their group, and a change of the outer group
  // closes and reopens the inner one even where Text stays x, as from row 4 to row 5.
  EXPECT_EQ(t, (QStringList{"Kopf A",
                            "Kopf A/x",
                            "Zeile 1",
                            "Ende A/x nach Zeile 1",
                            "Kopf A/y",
                            "Zeile 2",
                            "Zeile 3",
                            "Ende A/y nach Zeile 3",
                            "Kopf A/x",
                            "Zeile 4",
                            "Ende A/x nach Zeile 4",
                            "Ende A nach Zeile 4",
                            "Kopf B",
                            "Kopf B/x",
                            "Zeile 5",
                            "Ende B/x nach Zeile 5",
                            "Kopf B/y",
                            "Zeile 6",
                            "Zeile 7",
                            "Ende B/y nach Zeile 7",
                            "Kopf B/x",
                            "Zeile 8",
                            "Ende B/x nach Zeile 8",
                            "Ende B nach Zeile 8"}));
}

// ---- stretch

TEST_F(ReportTest, StretchWrapsALongTextAndTheRowGrowsToTheLongerCell) {
  // Four repeats of the sentence are far too long for a 60 mm cell of 6 mm.
  const QString longText = QString("Ein recht langer Text, der in einer schmalen Zelle umbrechen muss. ").repeated(4);
  file.add(1, "A", "Zeile 1", "kurz");
  file.add(2, "A", "Zeile 2", longText);
  file.add(3, "A", "Zeile 3", "kurz");
  // Name and Text use stretch max, Nr does not stretch, and Eigen uses grow with the long text in
  // only 20 mm.
  ASSERT_TRUE(prepare(test::listBands({}, R"(
      <text name="Name" x="0" y="0" width="40" height="6" frame="all" stretch="max">[Liste.Name]</text>
      <text name="Text" x="40" y="0" width="60" height="6" frame="all" stretch="max">[Liste.Text]</text>
      <text name="Nr" x="100" y="0" width="10" height="6">[Liste.Nr]</text>
      <text name="Eigen" x="110" y="0" width="20" height="6" stretch="grow">[Liste.Text]</text>)")));
  const QRectF name1 = named(0, "Name", 0).rect, name2 = named(0, "Name", 1).rect, name3 = named(0, "Name", 2).rect;
  const QRectF text2 = named(0, "Text", 1).rect;
  // Row 1 holds only short texts and keeps the design height of 6.
  EXPECT_DOUBLE_EQ(name1.height(), 6);
  // The wrapped text spans several lines of about 4 mm each.
  EXPECT_GT(text2.height(), 4 * 4.0);  // several lines of about 4 mm
  // Cells of the same row start at the same top.
  EXPECT_EQ(name2.top(), text2.top());
  // The max cells take the height of the tallest object in the band. Here that is Eigen, whose 20
  // mm width needs more lines than the 60 mm Text cell.
  EXPECT_DOUBLE_EQ(name2.height(), named(0, "Eigen", 1).rect.height());  // the narrower cell needs most room
  EXPECT_GT(named(0, "Eigen", 1).rect.height(), text2.height() - 0.001);
  // An object without stretch keeps its design height even when the row grows.
  EXPECT_DOUBLE_EQ(named(0, "Nr", 1).rect.height(), 6);
  // The next row starts where the grown row ends.
  EXPECT_DOUBLE_EQ(name3.top(), name2.bottom());
  EXPECT_DOUBLE_EQ(named(0, "Eigen", 2).rect.height(), 6);  // a short text keeps the design height
}

// Lang grows from its design height of 6. Objects marked shift that lie below it, and overlap it
// from left to right, move down by the growth.
TEST_F(ReportTest, ObjectsBelowAGrownTextMoveDownWhenTheyShift) {
  file.add(1, "A", "Zeile 1", QString("Ein Text, der über mehrere Zeilen umbricht. ").repeated(6));
  ASSERT_TRUE(prepare(R"(<band type="masterData" name="Daten" source="Liste" height="30">
      <text name="Lang" x="0" y="2" width="50" height="6" stretch="grow">[Liste.Text]</text>
      <text name="Folgt" x="10" y="10" width="40" height="5" shift="true">folgt</text>
      <line name="Strich" x="0" y="16" width="185" height="0" shift="true"/>
      <text name="Daneben" x="60" y="10" width="40" height="5" shift="true">daneben</text>
      <text name="Bleibt" x="0" y="20" width="40" height="5">bleibt</text>
      <text name="Danach" x="0" y="24" width="40" height="5" shift="true">danach</text>
    </band>)"));
  // grown is the extra height beyond the design height of 6.
  const double grown = named(0, "Lang").rect.height() - 6;
  ASSERT_GT(grown, 10);
  // Prepared rectangles are in page coordinates, so each expected top adds the margin to the
  // design y.
  const double top = 10;  // the page's top margin
  // Folgt lies below Lang and within its width, so it moves down by the full growth.
  EXPECT_DOUBLE_EQ(named(0, "Folgt").rect.top(), top + 10 + grown);
  EXPECT_DOUBLE_EQ(named(0, "Strich").rect.top(), top + 16 + grown);
  // Daneben starts at x 60, right of Lang's 0 to 50, so nothing above it grew and it stays put.
  EXPECT_DOUBLE_EQ(named(0, "Daneben").rect.top(), top + 10);  // nothing above it grew
  // Without shift an object keeps its place even under grown text.
  EXPECT_DOUBLE_EQ(named(0, "Bleibt").rect.top(), top + 20);
  // Below the grown text, the line and the unshifted text: it moves with the line.
  EXPECT_DOUBLE_EQ(named(0, "Danach").rect.top(), top + 24 + grown);
}

TEST_F(ReportTest, BandsThatMaySplitGoOnOnTheNextPageBetweenLines) {
  QStringList sentences;
  // 150 numbered sentences in one cell give a text taller than a page.
  for (int i = 1; i <= 150; ++i) sentences << QStringLiteral("Satz %1 steht hier.").arg(i);
  file.add(1, "A", "Zeile 1", sentences.join(' '));
  file.add(2, "A", "Zeile 2", "kurz");
  // Builds the standard bands with a stretching text and a line below it, and inserts the split
  // attribute after the data band's name.
  const auto bands = [](const QString& split) {
    return test::listBands({}, QStringLiteral(R"(
      <text name="Name" x="0" y="0" width="30" height="6">[Liste.Name]</text>
      <text name="Text" x="30" y="0" width="60" height="6" frame="all" stretch="max">[Liste.Text]</text>
      <line name="Unter" x="0" y="7" width="185" height="0" shift="true"/>)"))
        .replace(R"(name="Daten" )", R"(name="Daten" )" + split + " ");
  };
  // Every line of the text is printed once, in order, whether the band may split or is too tall for a page.
  for (const QString& split : {QStringLiteral("split=\"true\""), QString()}) {
    SCOPED_TRACE(split.toStdString());
    ASSERT_TRUE(prepare(bands(split)));
    ASSERT_GE(prepared().pageCount(), 2);
    QString printed;
    for (int p = 0; p < prepared().pageCount(); ++p)
      for (int i : prepared().objectsNamed(p, "Text"))
        printed += prepared().page(p).objects[i].text() + QLatin1Char(32);
    // Joining every printed Text part and collapsing the white space must give each sentence
    // exactly once and in order, followed by the second row. A split neither drops nor repeats a
    // line.
    EXPECT_EQ(printed.simplified().toStdString(), (sentences.join(QLatin1Char(32)) + " kurz").toStdString());
    // The first page holds only the first row's Name; the rest of that row's text fills the page.
    EXPECT_EQ(prepared().objectsNamed(0, "Name").size(), 1);
    // Nothing runs into the page footer, and the line follows the end of the text on the last page.
    for (int p = 0; p < prepared().pageCount(); ++p)
      for (const report::PreparedObject& o : prepared().page(p).objects)
        if (o.band == "Daten") {
          // Data objects stay above the page footer: 297 minus the bottom margin of 10 minus the
          // footer height of 6.
          EXPECT_LE(o.rect.bottom(), 297 - 10 - 6 + 0.001) << p;
        }
    const int last = prepared().pageCount() - 1;
    // The line marked shift follows the end of the text on the last page.
    EXPECT_GT(named(last, "Unter").rect.top(), named(last, "Text").rect.top());
    // The last page still carries its footer with the right page count.
    EXPECT_EQ(texts(last).last(), QStringLiteral("Seite %1 von %1").arg(last + 1));
  }
  // A band that may not split and fits on a page moves whole to the next one.
  ASSERT_TRUE(file.conn.exec("DELETE FROM Liste"));
  QStringList lines;
  for (int i = 1; i <= 30; ++i) lines << QStringLiteral("Zeile %1").arg(i);
  file.add(1, "A", "lang", lines.join('\n'));
  file.add(2, "A", "kurz", "kurz");
  // A title of 200 mm leaves about 277 - 200 = 77 mm on page 1. The first row's 30 lines at about
  // 4 mm each need more, so that row moves.
  ASSERT_TRUE(prepare(R"(<band type="title" name="Titel" height="200"/>
      <band type="masterData" name="Daten" source="Liste" height="6">
        <text name="Text" x="0" y="0" width="60" height="6" stretch="grow">[Liste.Text]</text></band>)"));
  ASSERT_EQ(prepared().pageCount(), 2);
  // Nothing of the data band is printed on the first page.
  EXPECT_EQ(prepared().objectsNamed(0, "Text").size(), 0);
  EXPECT_EQ(prepared().objectsNamed(1, "Text").size(), 2);
  // The moved row keeps its whole text in one object, with no part left behind.
  EXPECT_EQ(named(1, "Text").text(), lines.join('\n'));
}

TEST_F(ReportTest, TotalsCoverTheirGroupThePageOrEveryRowSoFar) {
  // Nr 1..7 in groups A (1-3) and B (4-7); Text is a number for some rows.
  for (int i = 1; i <= 7; ++i)
    file.add(i, i <= 3 ? "A" : "B", QStringLiteral("Zeile %1").arg(i), i % 2 ? QStringLiteral("%1,5").arg(i) : "");
  // Lauf is a total in the data band, Summe in the group footer, Alle in the summary, and the page
  // footer sums its own page.
  ASSERT_TRUE(prepare(R"(<band type="groupHeader" name="Gruppe" height="6" condition="[Liste.Gruppe]"/>
      <band type="masterData" name="Daten" source="Liste" height="6">
        <text name="Lauf" x="0" y="0" width="60" height="6">[SUM(Liste.Nr)]</text></band>
      <band type="groupFooter" name="Ende" height="6">
        <text name="Summe" x="0" y="0" width="180" height="6">[sum(Liste.Nr)]|[COUNT()]|[AVG(Liste.Nr)]|[MIN(Liste.Nr)]|[MAX(Liste.Nr)]|[COUNT(Liste.Text)]|[SUM(Liste.Text)]|[AVG(Liste.Name)]|[SUM(Liste.Gibts)]</text></band>
      <band type="summary" name="Schluss" height="6">
        <text name="Alle" x="0" y="0" width="180" height="6">[SUM(Liste.Nr)]|[COUNT()]|[AVG(Liste.Text)]</text></band>
      <band type="pageFooter" name="Fuss" height="6">
        <text name="Seite" x="0" y="0" width="180" height="6">[SUM(Liste.Nr)]</text></band>)"));
  ASSERT_EQ(prepared().pageCount(), 1);
  // Sum, rows, average, least, most; the filled and numeric Texts; Name has no numbers; no field Gibts.
  EXPECT_EQ(named(0, "Summe", 0).text().toStdString(), "6|3|2|1|3|2|5||0");
  // Group B: 4+5+6+7 = 22, 4 rows, average 5,5, least 4, most 7, Texts 5,5 + 7,5 = 13. Decimals
  // are written with a comma.
  EXPECT_EQ(named(0, "Summe", 1).text().toStdString(), "22|4|5,5|4|7|2|13||0");
  EXPECT_EQ(named(0, "Alle").text().toStdString(), "28|7|4,5");  // (1,5 + 3,5 + 5,5 + 7,5) / 4
  // The data band's total at the third row is 1+2+3 = 6.
  EXPECT_EQ(named(0, "Lauf", 2).text().toStdString(), "6");
  // The only page's footer sums all seven rows: 28.
  EXPECT_EQ(named(0, "Seite").text().toStdString(), "28");

  // The page footer sums the rows of its own page.
  ASSERT_TRUE(file.conn.exec("DELETE FROM Liste WHERE Nr > 7"));
  for (int i = 8; i <= 100; ++i) file.add(i, "B", QStringLiteral("Zeile %1").arg(i));
  // The footer's page numbering is swapped for a sum over Nr.
  ASSERT_TRUE(prepare(test::listBands().replace("Seite [PAGE#] von [TOTALPAGES#]", "[SUM(Liste.Nr)]")));
  ASSERT_GE(prepared().pageCount(), 2);
  int sum = 0;
  for (int p = 0; p < prepared().pageCount(); ++p) {
    int own = 0;
    for (int row : rowsOn(p)) own += row;
    // Each footer shows the sum of the row numbers printed on its own page.
    EXPECT_EQ(texts(p).last(), QString::number(own)) << p;
    sum += own;
  }
  // The page sums add up to 1 + 2 + … + 100 = 5050, so no row is counted on two pages or missed.
  EXPECT_EQ(sum, 5050);
}

TEST_F(ReportTest, ACallerThatCannotReadAValueStopsThePreparation) {
  file.addRows(60);
  ASSERT_TRUE(prepare(test::listBands()));
  // Page count of a successful preparation; the stopped one must not change it.
  const int before = prepared().pageCount();
  int asked = 0;
  // Answers [Note] for each row and stops the preparation when it reaches row 30.
  r.setTextValue([&](const QString&, const QString& name, const report::Scope& scope) -> std::optional<QString> {
    if (name != "Note") return std::nullopt;
    ++asked;
    if (scope.value("Liste", "Nr").toInt() == 30) r.stop("Die Noten können nicht gelesen werden.");
    return QStringLiteral("2");
  });
  const QString bands = test::listBands({}, R"(<text name="Note" x="0" y="0" width="60" height="6">[Note]</text>)");
  // Passing false makes prepare expect nothing about success, so the refusal can be checked here.
  EXPECT_FALSE(prepare(bands, false));
  EXPECT_EQ(r.errorText(), "Die Noten können nicht gelesen werden.");
  // The callback ran for rows 1 to 30 only: the stop takes effect at once.
  EXPECT_EQ(asked, 30);                       // no row after the failing one
  EXPECT_EQ(prepared().pageCount(), before);  // the pages prepared before stay as they were
  // An empty callback leaves only the row's own values.
  r.setTextValue({});
  // The error of the stopped run does not stick to the next preparation.
  EXPECT_TRUE(prepare(bands));  // the next preparation starts afresh
  EXPECT_TRUE(r.errorText().isEmpty());
}

TEST_F(ReportTest, ADataBandIsBoundToRowsByItsName) {
  file.addRows(3);
  // Removes the fixture's Liste source, so each band must be bound by name.
  r.setRowSource("Liste", nullptr);
  r.setTemplate(test::pageOf(R"(<band type="masterData" name="Notenliste" height="6">
        <text name="Zeile" x="0" y="0" width="60" height="6">[Notenliste.Name]</text></band>
      <band type="masterData" name="Anhang" source="Liste" height="6">
        <text name="Anhang" x="0" y="0" width="60" height="6">[Liste.Nr]</text></band>)"));
  // Data bands are listed in template order under their band names.
  EXPECT_EQ(r.dataBandNames(), (QStringList{"Notenliste", "Anhang"}));
  // An unknown band name is refused.
  EXPECT_FALSE(r.bindBand("Schueler", &rows));
  // Band names are matched without regard to case.
  EXPECT_TRUE(r.bindBand("notenliste", &rows));
  // A band with its own source attribute is bound by its band name too.
  EXPECT_TRUE(r.bindBand("Anhang", &rows));  // under its own source's name
  ASSERT_TRUE(r.prepare()) << r.errorText().toStdString();
  // The first band's fields are read as [Notenliste.Name] through its own name, and the second
  // band's as [Liste.Nr].
  EXPECT_EQ(texts(0), (QStringList{"Zeile 1", "Zeile 2", "Zeile 3", "1", "2", "3"}));
}

TEST_F(ReportTest, TheCallerHearsOfEveryRowBeforeItsBandsAreFilled) {
  // Five rows in groups of 2; the group condition below uses the row event's value, not the Gruppe
  // field.
  file.addRows(5, 2);
  QStringList heard;
  QString current;
  // Called for each row before its bands are filled; field names are matched without regard to
  // case ("nr").
  r.setRowEvent([&](const QString& source, const report::RowSource& row) {
    heard << source + ":" + row.value("nr").toString();
    current = row.value("Name").toString();
  });
  // [Geladen] gives the Name stored by the latest row event.
  r.setTextValue([&](const QString& group, const QString& name, const report::Scope&) -> std::optional<QString> {
    if (group.isEmpty() && name == "Geladen") return current;
    return std::nullopt;
  });
  ASSERT_TRUE(prepare(R"(<band type="groupHeader" name="Gruppe" height="6" condition="[Geladen]">
        <text name="Kopf" x="0" y="0" width="60" height="6">[Geladen]</text></band>
      <band type="masterData" name="Daten" source="Liste" height="6">
        <text name="Zeile" x="0" y="0" width="60" height="6">[Geladen]</text></band>)"));
  // One event per row, in order, under the source's name.
  EXPECT_EQ(heard, (QStringList{"Liste:1", "Liste:2", "Liste:3", "Liste:4", "Liste:5"}));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(named(0, "Zeile", i).text(), QStringLiteral("Zeile %1").arg(i + 1));
  // Each row's name differs, and the condition already sees the row just announced, so every row
  // opens a new group.
  EXPECT_EQ(prepared().objectsNamed(0, "Kopf").size(), 5);  // the condition sees each row's own value
}

// ---- values

TEST_F(ReportTest, ValuesComeFromTheCallerThenTheRowAndUnknownOnesPassThrough) {
  file.add(1, "A", "Zeile 1");
  // The second row's Name looks like an expression and like markup, to show that values are
  // neither expanded nor formatted.
  file.add(2, "B", "[Wert] <b>kein Fett</b>");
  QStringList seen;
  // Answers [Wert] with the current Nr and overrides the row's own field Liste.Gruppe; other names
  // fall through to the row.
  r.setTextValue([&](const QString& group, const QString& name, const report::Scope& scope) -> std::optional<QString> {
    if (group.isEmpty() && name == "Wert") return "Wert bei Nr " + scope.value("liste", "NR").toString();
    if (group == "Liste" && name == "Gruppe") return "Gruppe " + scope.value("Liste", "Gruppe").toString();
    return std::nullopt;
  });
  ASSERT_TRUE(prepare(test::listBands({}, R"(
      <text name="A" x="0" y="0" width="180" height="6">[Wert]: [Liste.Name] in [Liste.Gruppe], [Unbekannt], [Liste.Fehlt], [Andere.Name]</text>
      <text name="B" x="0" y="0" width="180" height="6">vor <b>[Liste.Nr]</b> nach</text>)")));
  // The caller's answers win over the row, row fields fill the rest, and unknown names, missing
  // fields and other groups stay as written.
  EXPECT_EQ(named(0, "A", 0).text(), "Wert bei Nr 1: Zeile 1 in Gruppe A, [Unbekannt], [Liste.Fehlt], [Andere.Name]");
  EXPECT_EQ(named(0, "A", 1).text(),
            "Wert bei Nr 2: [Wert] <b>kein Fett</b> in Gruppe B, [Unbekannt], [Liste.Fehlt], [Andere.Name]");
  // The second row's value, markup included, stays a single plain run.
  EXPECT_EQ(named(0, "A", 1).runs.size(), 1);  // a value never becomes markup
  // Markup written in the template still formats the value inside it.
  EXPECT_EQ(named(0, "B", 1).runs, (report::TextRuns{{"vor "}, report::TextRun{"2", true}, report::TextRun{" nach"}}));
}

TEST_F(ReportTest, AnObjectMayTakeTheMarkupOfItsValues) {
  // The value carries its own bold markup.
  file.add(1, "A", "<b>Deutsch:</b> 2");
  ASSERT_TRUE(prepare(test::listBands({}, R"(
      <text name="A" x="0" y="0" width="180" height="6" valueMarkup="true"><i>Fach [Liste.Name]</i></text>)")));
  // With valueMarkup the value's tags are applied inside the template's italic, giving a bold and
  // italic run in the middle.
  EXPECT_EQ(named(0, "A", 0).runs, (report::TextRuns{report::TextRun{"Fach ", false, true},
                                                     report::TextRun{"Deutsch:", true, true},
                                                     report::TextRun{" 2", false, true}}));
  // The flag survives a save.
  report::Template back;
  // layout() returns the template in use; writing and reading it back keeps valueMarkup.
  ASSERT_TRUE(report::Template::fromXml(r.layout().toXml(), back));
  EXPECT_TRUE(back.pages[0].bandNamed("Daten")->objects[0].valueMarkup);
}

TEST_F(ReportTest, PicturesComeFromFilesAndBlobFields) {
  // An 8 by 4 blue image, written once as PNG bytes for the blob field and once as a file.
  QImage image(8, 4, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(image.save(&buffer, "PNG"));
  const QString path = file.dir.file("bild.png");
  ASSERT_TRUE(image.save(path));
  // Only the first row gets the PNG in its Bild field.
  file.add(1, "A", "mit Bild", {}, png);
  file.add(2, "A", "ohne Bild");
  ASSERT_TRUE(prepare(test::listBands({}, QStringLiteral(R"(
      <picture name="Foto" x="0" y="0" width="20" height="6" field="Liste.Bild"/>
      <picture name="Logo" x="30" y="0" width="20" height="6" file="%1"/>)")
                                              .arg(path))));
  // The picture from the blob keeps the image size.
  EXPECT_EQ(named(0, "Foto", 0).picture.size(), QSize(8, 4));
  // A row with an empty field gets no picture.
  EXPECT_TRUE(named(0, "Foto", 1).picture.isNull());
  // The file picture is loaded for each printing of the band, the second row's included.
  EXPECT_EQ(named(0, "Logo", 1).picture.size(), QSize(8, 4));
}

TEST_F(ReportTest, HostilePicturesOfFilesAndBlobFieldsAreLeftOut) {
  const QStringList names = test::hostilePictureFiles();
  // Each row gets one of the prepared files' bytes in its Bild field; the row's Name is the file's
  // name.
  for (int i = 0; i < names.size(); ++i) file.add(i + 1, "A", names[i], {}, test::hostilePicture(names[i]));
  QString bands;
  for (int i = 0; i < names.size(); ++i)
    bands += QStringLiteral(R"(<picture name="Datei%1" x="%2" y="0" width="5" height="5" file="%3"/>)")
                 .arg(i)
                 .arg(25 + i * 6)
                 .arg(test::hostilePicturePath(names[i]));
  ASSERT_TRUE(prepare(test::listBands({}, QStringLiteral(R"(<picture name="Foto" x="0" y="0" width="20" height="6" field="Liste.Bild"/>)") +
                                              bands)));
  for (int i = 0; i < names.size(); ++i) {
    // Neither the blob nor the file version of any of them yields a picture.
    EXPECT_TRUE(named(0, "Foto", i).picture.isNull()) << names[i].toStdString();
    EXPECT_TRUE(named(0, QStringLiteral("Datei%1").arg(i)).picture.isNull()) << names[i].toStdString();
  }
}

// ---- prepared pages

TEST_F(ReportTest, EachAppendedReportCountsItsOwnPagesFromItsSecondPage) {
  file.addRows(70);
  // The page header is kept off each report's first page and shows the report's own page numbers
  // beside the overall ones.
  const QString bands =
      R"(<band type="title" name="Titel" height="20"><text name="Zeugnis" x="0" y="0" width="100" height="8">Zeugnis</text></band>
      <band type="pageHeader" name="Kopf" height="8" firstPage="false">
        <text name="Folgeseite" x="0" y="0" width="185" height="6" align="right">Seite [REPORTPAGE#] von [REPORTPAGES#] ([PAGE#]/[TOTALPAGES#])</text></band>
      <band type="masterData" name="Daten" source="Liste" height="6"><text name="Name" x="0" y="0" width="60" height="6">[Liste.Name]</text></band>)";
  ASSERT_TRUE(prepare(bands));
  const int one = prepared().pageCount();
  // 70 rows take two pages per report.
  ASSERT_EQ(one, 2);
  ASSERT_TRUE(prepare(bands, true));
  ASSERT_TRUE(prepare(bands, true));
  // Two appended runs give three reports of two pages each.
  ASSERT_EQ(prepared().pageCount(), 3 * one);
  const auto head = [&](int page) {
    const QList<int> found = prepared().objectsNamed(page, "Folgeseite");
    return found.isEmpty() ? QString() : prepared().page(page).objects[found[0]].text();
  };
  // Pages 0, 2 and 4 are the first pages of their reports and have no header.
  EXPECT_EQ(head(0), QString());
  // REPORTPAGE# and REPORTPAGES# count within the report; PAGE# and TOTALPAGES# count over all six
  // pages.
  EXPECT_EQ(head(1), "Seite 2 von 2 (2/6)");
  EXPECT_EQ(head(2), QString());
  EXPECT_EQ(head(3), "Seite 2 von 2 (4/6)");
  // Page 4 belongs to the third report, counted from 0.
  EXPECT_EQ(prepared().page(4).report, 2);

  // Deleting overall page 2, the second report's first page, leaves that report one page.
  ASSERT_TRUE(r.prepared().deletePage(2));  // the second report keeps only its second page
  // The remaining page is numbered 1 of 1 within its report and 3 of 5 overall.
  EXPECT_EQ(head(2), "Seite 1 von 1 (3/5)");
  // The third report's numbers are not touched, apart from the overall count.
  EXPECT_EQ(head(4), "Seite 2 von 2 (5/5)");
}

// Ja and Nein share tag 1; Allein and AuchAllein have tag 0. Each row is its own printing of the
// band.
TEST_F(ReportTest, ATickedBoxClearsOnlyItsGroupInTheSamePrintingOfTheBand) {
  file.addRows(2);
  ASSERT_TRUE(prepare(R"(<band type="masterData" name="Daten" source="Liste" height="6">
      <checkbox name="Ja" tag="1" x="0" y="0" width="4" height="4" checked="x"/>
      <checkbox name="Nein" tag="1" x="10" y="0" width="4" height="4"/>
      <checkbox name="Allein" tag="0" x="20" y="0" width="4" height="4" checked="x"/>
      <checkbox name="AuchAllein" tag="0" x="30" y="0" width="4" height="4"/></band>)"));
  report::PreparedReport& p = r.prepared();
  const QList<int> ja = p.objectsNamed(0, "Ja"), nein = p.objectsNamed(0, "Nein");
  ASSERT_EQ(ja.size(), 2);
  // Ticking Nein of the second row must untick only that row's Ja.
  EXPECT_TRUE(p.toggleChecked(0, nein[1]));
  // The first row's boxes form another group and keep their state.
  EXPECT_TRUE(p.page(0).objects[ja[0]].checked);  // the first row's group is another group
  EXPECT_FALSE(p.page(0).objects[ja[1]].checked);
  EXPECT_TRUE(p.page(0).objects[nein[1]].checked);
  // Tag 0 makes no group.
  EXPECT_TRUE(p.toggleChecked(0, p.objectsNamed(0, "AuchAllein")[0]));
  EXPECT_TRUE(p.page(0).objects[p.objectsNamed(0, "Allein")[0]].checked);
}

TEST_F(ReportTest, AppendedRunsAreNumberedTogetherAndDeletingAPageNumbersAnew) {
  file.addRows(100);
  ASSERT_TRUE(prepare(test::listBands()));
  const int one = prepared().pageCount();
  ASSERT_TRUE(prepare(test::listBands(), true));
  const int two = prepared().pageCount();
  ASSERT_EQ(two, 2 * one);
  EXPECT_EQ(texts(0).last(), QStringLiteral("Seite 1 von %1").arg(two));
  EXPECT_EQ(texts(one).last(), QStringLiteral("Seite %1 von %2").arg(one + 1).arg(two));
  EXPECT_EQ(rowsOn(one).first(), 1);

  ASSERT_TRUE(r.prepared().deletePage(0));
  EXPECT_FALSE(r.prepared().deletePage(two - 1));
  EXPECT_EQ(prepared().pageCount(), two - 1);
  EXPECT_EQ(texts(0).last(), QStringLiteral("Seite 1 von %1").arg(two - 1));
  EXPECT_NE(rowsOn(0).first(), 1);
}

TEST_F(ReportTest, ObjectsAreFoundByPositionNameAndTagAndCanBeChanged) {
  // Answers [Ja] with "J", which ticks the Versetzt box below.
  r.setTextValue([](const QString&, const QString& name, const report::Scope&) -> std::optional<QString> {
    if (name == "Ja") return QStringLiteral("J");
    return std::nullopt;
  });
  ASSERT_TRUE(prepare(R"(<band type="masterData" name="Zeugnis" height="40">
      <shape name="Kasten" x="0" y="0" width="100" height="30"/>
      <text name="Bemerkung" tag="frei" x="10" y="10" width="50" height="6">Seite [PAGE#]: [Bemerkung]</text>
      <line name="Strich" x="0" y="35" width="100" height="0"/>
      <checkbox name="Versetzt" tag="Entscheid" x="70" y="10" width="4" height="4" checked="[Ja]"/>
      <checkbox name="Wiederholt" tag="Entscheid" x="80" y="10" width="4" height="4" checked="0"/>
      <checkbox name="Allein" x="90" y="10" width="4" height="4" checked="x"/>
    </band>)"));
  report::PreparedReport& p = r.prepared();
  // Index of the first object with this name on page 0, or -1 if there is none.
  const auto index = [&](const QString& name) { return p.objectsNamed(0, name).value(0, -1); };
  // The page's origin is the margin: left 15, top 10.
  EXPECT_EQ(p.objectAt(0, {15 + 20, 10 + 12}), index("Bemerkung"));
  EXPECT_EQ(p.objectAt(0, {15 + 5, 10 + 5}), index("Kasten"));
  // A line of height 0 at y 35 is still found 0.3 mm below it; 3 mm below finds nothing.
  EXPECT_EQ(p.objectAt(0, {15 + 50, 10 + 35.3}), index("Strich"));
  EXPECT_EQ(p.objectAt(0, {15 + 50, 10 + 38}), -1);
  // A page that does not exist gives -1.
  EXPECT_EQ(p.objectAt(1, {20, 20}), -1);
  // Objects with a tag are returned in the order of the template.
  EXPECT_EQ(p.objectsTagged(0, "Entscheid"), (QList<int>{index("Versetzt"), index("Wiederholt")}));

  // The page number is filled, and the unknown [Bemerkung] stays as written.
  EXPECT_EQ(p.page(0).objects[index("Bemerkung")].text(), "Seite 1: [Bemerkung]");
  // Text can be set only on text objects; the shape refuses.
  EXPECT_TRUE(p.setText(0, index("Bemerkung"), "Hat sich gut eingelebt."));
  EXPECT_FALSE(p.setText(0, index("Kasten"), "kein Text"));
  // Numbering the pages again does not overwrite a text set by hand.
  p.numberPages();
  EXPECT_EQ(p.page(0).objects[index("Bemerkung")].text(), "Hat sich gut eingelebt.");

  const auto checked = [&](const QString& name) { return p.page(0).objects[index(name)].checked; };
  // "J" from [Ja] and "x" tick a box; "0" leaves it unticked.
  EXPECT_TRUE(checked("Versetzt"));
  EXPECT_FALSE(checked("Wiederholt"));
  EXPECT_TRUE(checked("Allein"));
  // Ticking Wiederholt unticks Versetzt of the same tag; Allein has no tag and is left alone.
  EXPECT_TRUE(p.toggleChecked(0, index("Wiederholt")));
  EXPECT_FALSE(checked("Versetzt"));
  EXPECT_TRUE(checked("Wiederholt"));
  EXPECT_TRUE(checked("Allein"));
  // Toggling an untagged box turns it off without touching others.
  EXPECT_TRUE(p.toggleChecked(0, index("Allein")));
  EXPECT_FALSE(checked("Allein"));
  EXPECT_TRUE(checked("Wiederholt"));
  // Toggling anything but a checkbox fails.
  EXPECT_FALSE(p.toggleChecked(0, index("Bemerkung")));
}

}  // namespace

namespace {

TEST_F(ReportTest, RepeatedValuesAreSuppressedUntilTheNextGroup) {
  // The second row repeats the first name, the third row's name carries on into group B, and group
  // B ends with a new name.
  const QList<std::pair<QString, QString>> data{
      {"A", "Anna"}, {"A", "Anna"}, {"A", "Ben"}, {"B", "Ben"}, {"B", "Ben"}, {"B", QStringLiteral("Łucja")}};
  for (int i = 0; i < data.size(); ++i) file.add(i + 1, data[i].first, data[i].second);
  ASSERT_TRUE(prepare(
      R"(<band type="groupHeader" height="5" condition="[Liste.Gruppe]"><text x="0" y="0" width="50" height="5">Kopf [Liste.Gruppe]</text></band>
         <band type="masterData" name="D" height="5" source="Liste">
           <text name="N" suppressRepeated="true" x="0" y="0" width="50" height="5" frame="bottom">[Liste.Name]</text>
           <text name="G" x="50" y="0" width="50" height="5">[Liste.Name]</text></band>)"));
  const auto shown = [&](const QString& name) {
    QStringList out;
    for (int i : prepared().objectsNamed(0, name)) {
      QString text;
      // The runs are joined to get what is actually shown.
      for (const report::TextRun& run : prepared().page(0).objects.at(i).runs) text += run.text;
      out << text;
    }
    return out;
  };
  // N is left empty when it repeats the row above; the fourth row shows the name again because
  // group B starts there.
  EXPECT_EQ(shown("N"), (QStringList{"Anna", "", "Ben", "Ben", "", QStringLiteral("Łucja")}));
  // Only the object that asks for it; the empty one keeps its place and frame.
  EXPECT_EQ(shown("G"), (QStringList{"Anna", "Anna", "Ben", "Ben", "Ben", QStringLiteral("Łucja")}));
  // A hidden value keeps the object's height, so its bottom frame still lines up.
  EXPECT_EQ(named(0, "N", 1).rect.height(), named(0, "N", 0).rect.height());
  // The option is kept in the template.
  report::Template again;
  // suppressRepeated survives a write and read of the template.
  ASSERT_TRUE(report::Template::fromXml(r.layout().toXml(), again));
  EXPECT_EQ(again, r.layout());
}

// Over several pages and groups, a value hidden as a repetition shows again on the first row of every
// page and of every group, and only there; a band taller for the value shown again still fits above
// the page footer.
TEST_F(ReportTest, RepeatedValuesShowAgainOnEveryPageAndInEveryGroup) {
  const QString longName = QStringLiteral("Bartholomäus-Friedrich Hohenzollern-Sigmaringen");
  // Each case names itself for the trace, gives the name used for every row, and the bands to
  // prepare.
  struct Case {
    const char* what;
    QString name;   // the same for every row
    QString bands;  // the name object N and the row number Z
  };
  const QString group =
      R"(<band type="groupHeader" height="6" condition="[Liste.Gruppe]" repeat="true"><text x="0" y="0" width="50" height="6">Kopf [Liste.Gruppe]</text></band>)";
  // The second case uses a name that needs two lines in 30 mm, and rows that may split.
  const QList<Case> cases{
      {"plain rows", "Anna Muster",
       group + R"(<band type="masterData" height="6" source="Liste">
           <text name="N" suppressRepeated="true" x="0" y="0" width="60" height="6">[Liste.Name]</text>
           <text name="Z" x="60" y="0" width="20" height="6">[Liste.Nr]</text></band>)"},
      {"stretching rows that split, a name of two lines", longName,
       group + R"(<band type="masterData" height="5.5" source="Liste" split="true">
           <text name="N" suppressRepeated="true" x="0" y="0" width="30" height="5.5" frame="bottom" stretch="max">[Liste.Name]</text>
           <text name="Z" x="30" y="0" width="20" height="5.5" stretch="max">[Liste.Nr]</text>
           <text name="T" x="50" y="0" width="135" height="5.5" stretch="max">[Liste.Text]</text></band>)"},
      {"no groups", "Anna Muster",
       R"(<band type="masterData" height="6" source="Liste">
           <text name="N" suppressRepeated="true" x="0" y="0" width="60" height="6">[Liste.Name]</text>
           <text name="Z" x="60" y="0" width="20" height="6">[Liste.Nr]</text></band>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from an empty table.
    file.conn.exec("DELETE FROM Liste");
    // 200 rows, a group change after row 130; every seventh row has a long text.
    file.conn.begin();
    for (int i = 1; i <= 200; ++i)
      file.add(i, i <= 130 ? "A" : "B", c.name, i % 7 == 0 ? QString("lang ").repeated(80) : QString());
    file.conn.commit();
    const bool groups = c.bands.contains("groupHeader");
    // The page footer is prepended, so the data band stays last among the bands.
    ASSERT_TRUE(prepare(
        R"(<band type="pageFooter" height="6"><text x="0" y="0" width="185" height="5">Seite [PAGE#]</text></band>)" +
        c.bands));
    ASSERT_GE(prepared().pageCount(), 4);
    int rows = 0, shownCount = 0;
    for (int page = 0; page < prepared().pageCount(); ++page) {
      SCOPED_TRACE(page);
      const report::PreparedPage& on = prepared().page(page);
      // Z carries the row number of each printing of the data band on this page.
      const QList<int> numbers = prepared().objectsNamed(page, "Z");
      ASSERT_FALSE(numbers.isEmpty());
      for (int i = 0; i < numbers.size(); ++i) {
        // The name of the same printing of the band; the first part of a row split across pages may
        // leave an empty name to the rest.
        const PreparedObject& z = on.objects.at(numbers[i]);
        const PreparedObject* n = nullptr;
        // Pairs the number with the N printed in the same band printing, matched by bandIndex.
        for (int k : prepared().objectsNamed(page, "N"))
          if (on.objects.at(k).bandIndex == z.bandIndex) n = &on.objects.at(k);
        // A printing without N may only be the last on its page and carries the next row number.
        if (!n) {
          EXPECT_EQ(i, numbers.size() - 1);
          EXPECT_EQ(z.text().toInt(), rows + 1);
          rows = z.text().toInt();
          continue;
        }
        // An empty number marks the rest of a split row, which opens the page and must show the
        // name.
        if (z.text().isEmpty()) {
          // The rest of a row split across pages names the pupil at the page's top.
          EXPECT_EQ(i, 0);
          EXPECT_FALSE(n->text().isEmpty());
        } else {
          const int nr = z.text().toInt();
          EXPECT_EQ(nr, rows + 1);
          rows = nr;
          // The name shows on a page's first row, on row 1, and on row 131 where group B starts,
          // but only in cases with groups.
          const bool first = i == 0 || nr == 1 || (groups && nr == 131);
          EXPECT_EQ(n->text(), first ? c.name : QString()) << "row " << nr;
        }
        // A shown name, often taller than the hidden one, must be given enough height for its text
        // at its width.
        if (!n->text().isEmpty()) {
          ++shownCount;
          EXPECT_GE(n->rect.height() + 0.01,
                    report::textHeight(n->runs, r.layout().pages[0].bands.last().objects[0].style, n->rect.width()));
        }
        // Nothing runs into the page footer (A4, bottom margin 10, footer 6).
        EXPECT_LE(n->rect.bottom(), 297 - 10 - 6 + 0.01) << i;
      }
    }
    // All 200 rows were printed, each once and in order.
    EXPECT_EQ(rows, 200);
    // The name shows at least once per page.
    EXPECT_GE(shownCount, prepared().pageCount());
  }
}

// The import previews: 80 rows of one pupil name the pupil on every page.
TEST_F(ReportTest, TheImportPreviewsNameThePupilOnEveryPage) {
  struct Case {
    const char* resource;
    const char* source;
  };
  // A table with the fields the three preview templates read.
  ASSERT_TRUE(file.conn.exec(
      "CREATE TABLE Vorschau (SNAME TEXT, SVORNAME TEXT, SGEBDATUM TEXT, NameVorname TEXT, SJHJ TEXT, Schuljahr TEXT, "
      "Halbjahr INTEGER, FachKZ TEXT, Anmerkung TEXT, Daten TEXT, DatumE TEXT, Typ TEXT, Bezeichnung TEXT)"));
  // 80 rows of one pupil; only the Daten value changes, which is also written to Bezeichnung.
  for (int i = 1; i <= 80; ++i) {
    db::Query add(&file.conn,
                  "INSERT INTO Vorschau VALUES ('Muster', 'Anna', '01.02.2010', 'Muster, Anna', '2024', '2024/25', 1, "
                  "'D', '', :Daten, '01.02.2025', 'Brief', :Daten)");
    add.setParam("Daten", QStringLiteral("Eintrag %1").arg(i));
    ASSERT_TRUE(add.execute());
  }
  // Each template resource is paired with the group name its expressions use for the row fields.
  for (const Case& c : {Case{"FR3_ImportVorschauNoten", "Notensammlung"}, Case{"FR3_ImportVorschauDokumente", "Dokument"},
                        Case{"FR3_ImportVorschauSchueler", "Schueler"}}) {
    SCOPED_TRACE(c.resource);
    report::Report preview;
    ASSERT_TRUE(preview.loadTemplate(sys::resourcePath("REPORTS", c.resource))) << preview.errorText().toStdString();
    db::Query rows80(&file.conn, "SELECT * FROM Vorschau");
    report::QueryRowSource source(rows80);
    // As the preview window does: the data band over the query, its fields under any group name.
    const QString band = preview.dataBandNames().value(0);
    ASSERT_TRUE(preview.bindBand(band, &source));
    const QString sourceName = QLatin1String(c.source);
    // Expressions written under the template's own group name are answered from the bound band's
    // row, when that row has the field.
    preview.setTextValue([band, sourceName](const QString& group, const QString& name, const report::Scope& scope) {
      return group == sourceName && scope.hasField(band, name)
                 ? std::optional<QString>(scope.value(band, name).toString())
                 : std::nullopt;
    });
    ASSERT_TRUE(preview.prepare()) << preview.errorText().toStdString();
    const report::PreparedReport& p = preview.prepared();
    // 80 rows must make at least two pages, or the per-page check would prove nothing.
    ASSERT_GE(p.pageCount(), 2) << p.texts(0).join("|").toStdString();
    for (int page = 0; page < p.pageCount(); ++page) {
      const QStringList texts = p.texts(page);
      // Every page shows the pupil's surname from the rows.
      EXPECT_TRUE(std::any_of(texts.cbegin(), texts.cend(), [](const QString& t) { return t.contains("Muster"); }))
          << "page " << page + 1;
    }
  }
}

}  // namespace
