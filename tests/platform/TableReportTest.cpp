// A table printed as a report: pages with the header row on each, cell texts taken literally, colours
// and the shrinking to the page width.
#include <gtest/gtest.h>

#include "platform/report/TableReport.h"

namespace {

// Gives every column the same pixel width and every cell a text unique to its place,
// "Z<row>S<column>", so a test can find each cell again among the printed texts.
report::TableSpec tabelle(int rows, int columns, int widthPx) {
  report::TableSpec t;
  t.title = "Zeugnisnoten   2024/2025  1. Halbjahr";
  for (int c = 0; c < columns; ++c) {
    t.headers << QStringLiteral("K%1").arg(c);
    t.columnWidthsPx << widthPx;
  }
  for (int r = 0; r < rows; ++r) {
    QList<report::TableCell> row;
    for (int c = 0; c < columns; ++c) {
      report::TableCell cell;
      cell.text = QStringLiteral("Z%1S%2").arg(r).arg(c);
      row << cell;
    }
    t.rows << row;
  }
  return t;
}

// Eighty rows of three columns must spill onto at least two pages, and each page is checked for
// the title as its first text, the header "K2" and the counter "page/pages".
TEST(TableReport, EveryPageRepeatsTitleAndHeaderAndCountsPages) {
  report::Report r;
  report::setTableReport(r, tabelle(80, 3, 100));
  ASSERT_TRUE(r.prepare()) << r.errorText().toStdString();
  const int pages = r.prepared().pageCount();
  ASSERT_GE(pages, 2);
  QStringList alle;
  for (int p = 0; p < pages; ++p) {
    const QStringList texts = r.prepared().texts(p);
    EXPECT_EQ(texts.first(), "Zeugnisnoten   2024/2025  1. Halbjahr") << p;
    EXPECT_TRUE(texts.contains("K2")) << p;
    EXPECT_TRUE(texts.contains(QStringLiteral("%1/%2").arg(p + 1).arg(pages))) << p;
    alle << texts;
  }
  // Counting each row's middle cell over all pages shows that no row is lost or printed twice at a
  // page break.
  for (int row = 0; row < 80; ++row) EXPECT_EQ(alle.count(QStringLiteral("Z%1S1").arg(row)), 1) << row;
}

TEST(TableReport, CellTextsPrintAsTheyStandWithTheirFill) {
  report::TableSpec t = tabelle(1, 2, 100);
  t.headers[0] = "[Titel]";
  // Markup and bracketed expressions must print literally; the fill, bold and alignment given here
  // are the ones checked on the printed object below.
  t.rows[0][0] = {"<b>2</b> [PAGE#] [SUM(x)]", QColor(0xFF, 0x00, 0xFF), true, Qt::AlignLeft};
  report::Report r;
  report::setTableReport(r, t);
  ASSERT_TRUE(r.prepare());
  const QList<report::PreparedObject>& objects = r.prepared().page(0).objects;
  bool found = false;
  for (const report::PreparedObject& o : objects) {
    if (o.text() != "<b>2</b> [PAGE#] [SUM(x)]") continue;
    found = true;
    EXPECT_EQ(o.style.fill, QColor(0xFF, 0x00, 0xFF));
    EXPECT_TRUE(o.style.bold);
    EXPECT_TRUE(o.style.align & Qt::AlignLeft);
  }
  EXPECT_TRUE(found);
  EXPECT_TRUE(r.prepared().texts(0).contains("[Titel]"));
}

// Widths are pixels at 96 per inch: three columns of 50 px give 150 / 96 × 25.4 ≈ 39.69 mm and
// fit, while forty columns (about 529 mm) are shrunk to 190 mm portrait or 277 mm landscape.
TEST(TableReport, WideTablesShrinkToThePageNarrowOnesKeepTheirSize) {
  const struct {
    int columns;
    QPageLayout::Orientation orientation;
    double width;  // expected table width in mm
  } cases[] = {
      {3, QPageLayout::Portrait, 3 * 50 * 25.4 / 96},
      {40, QPageLayout::Portrait, 190},
      {40, QPageLayout::Landscape, 277},
  };
  for (const auto& c : cases) {
    report::TableSpec t = tabelle(2, c.columns, 50);
    t.orientation = c.orientation;
    report::Report r;
    report::setTableReport(r, t);
    ASSERT_TRUE(r.prepare());
    // The extreme starting values let the first cell of row 0 set both edges.
    double left = 1e9, right = 0;
    for (const report::PreparedObject& o : r.prepared().page(0).objects)
      if (o.text().startsWith("Z0S")) {
        left = std::min(left, o.rect.left());
        right = std::max(right, o.rect.right());
      }
    EXPECT_NEAR(right - left, c.width, 0.01) << c.columns;
    // Landscape is recognised by a page wider than it is high.
    EXPECT_EQ(r.prepared().page(0).size.width() > r.prepared().page(0).size.height(),
              c.orientation == QPageLayout::Landscape);
  }
}

}  // namespace
