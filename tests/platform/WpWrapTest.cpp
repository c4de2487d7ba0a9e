// Text flowing round pictures fixed on the page: the lines beside a picture with wrap are cut into a
// piece on each side, the same on the screen, in PDF, through a file and after the picture moved.
#include <gtest/gtest.h>

#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>

#include "platform/wp/Document.h"
#include "platform/wp/Format.h"
#include "platform/wp/Output.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/PdfTools.h"
#include "tests/support/TempDir.h"

namespace {

// The default page: A4, 25 mm left and 20 mm top margin, a body 165 mm wide.
constexpr double kLeftMm = 25, kTopMm = 20, kBodyMm = 165;
// The picture on the paper, and where the text beside it may run (body millimetres, the gap kept).
const QRectF kPictureMm(80, 70, 50, 40);
constexpr double kGap = wp::kWrapGapMm;
constexpr double kRightPieceX = 80 + 50 - kLeftMm + kGap;  // where the right piece begins in the body

double mm(double layout) { return layout / wp::mmToLayout(1); }

// A title, one long paragraph of numbered words (each word found once in a PDF), then a short one.
void fill(wp::Document& doc, int words = 400) {
  QTextCursor c(doc.body());
  c.insertText(QStringLiteral("Titel"));
  c.insertBlock();
  QStringList list;
  for (int i = 1; i <= words; ++i) list.append(QStringLiteral("w%1").arg(i));
  c.insertText(list.join(' '));
  c.insertBlock();
  c.insertText(QStringLiteral("Schlusssatz"));
}

wp::PageImage picture(const QRectF& rectMm, bool wrap) {
  return wp::PageImage{test::imageBytes(Qt::blue, "PNG", 50, 40), rectMm, 0, true, wrap};
}

struct Line {
  double x, width, top, bottom;  // millimetres of the body's flow
};

// The lines of a paragraph (the one after the title) as the flow shows them.
QList<Line> firstLines(const wp::Document& doc, QTextBlock block = {}) {
  doc.pageCount();
  if (!block.isValid()) block = doc.body()->firstBlock().next();
  QList<Line> out;
  for (int i = 0; i < block.layout()->lineCount(); ++i) {
    const QTextLine line = block.layout()->lineAt(i);
    const QRectF r = doc.lineRect(block.position() + line.textStart());
    out.append({mm(r.left()), mm(line.width()), mm(r.top()), mm(r.bottom())});
  }
  return out;
}

// Checks every line against the picture at pictureMm (paper millimetres): beside it two pieces of the
// expected widths, elsewhere the full width. Returns the number of rows beside it.
int checkLines(const QList<Line>& lines, const QRectF& pictureMm) {
  const double top = pictureMm.top() - kTopMm - kGap, bottom = pictureMm.bottom() - kTopMm + kGap;
  const double leftWidth = pictureMm.left() - kLeftMm - kGap, rightX = pictureMm.right() - kLeftMm + kGap;
  int beside = 0;
  for (const Line& l : lines) {
    SCOPED_TRACE(testing::Message() << "line at " << l.top << " mm, x " << l.x << ", width " << l.width);
    if (l.bottom > top && l.top < bottom) {
      // Within a quarter of a millimetre: the layout places frames at whole fractions of a pixel.
      if (l.x < 1) {
        EXPECT_NEAR(l.width, leftWidth, 0.25);
        ++beside;
      } else {
        EXPECT_NEAR(l.x, rightX, 0.25);
        EXPECT_NEAR(l.width, kBodyMm - rightX, 0.25);
      }
    } else {
      EXPECT_NEAR(l.x, 0, 0.01);
      EXPECT_NEAR(l.width, kBodyMm, 0.1);
    }
  }
  return beside;
}

TEST(WpWrap, LinesBesideAPictureMidPageHaveTheWidthLeftOnEachSide) {
  wp::Document doc;
  fill(doc);
  // Without wrap the text runs under the picture at the full width.
  doc.setPageImages({picture(kPictureMm, false)});
  for (const Line& l : firstLines(doc)) EXPECT_NEAR(l.width, kBodyMm, 0.1);
  const QList<Line> plain = firstLines(doc);

  doc.setPageImages({picture(kPictureMm, true)});
  const QList<Line> lines = firstLines(doc);
  const int beside = checkLines(lines, kPictureMm);
  // The picture is 40 mm tall: several rows of a left and a right piece, each in one row.
  EXPECT_GE(beside, 7);
  int rows = 0;
  for (int i = 0; i + 1 < lines.size(); ++i)
    if (lines.at(i).x < 1 && lines.at(i + 1).x > 1) {
      EXPECT_DOUBLE_EQ(lines.at(i).top, lines.at(i + 1).top);
      ++rows;
    }
  EXPECT_EQ(rows, beside);
  // Below the picture the text runs on at the full width; the paragraph is longer than without wrap
  // and the next one begins below it.
  EXPECT_GT(lines.last().bottom, plain.last().bottom);
  EXPECT_GT(lines.last().top, kPictureMm.bottom() - kTopMm);
  const int end = doc.body()->find(QStringLiteral("Schlusssatz")).selectionStart();
  EXPECT_GE(mm(doc.lineRect(end).top()), lines.last().bottom - 0.01);
  EXPECT_EQ(doc.pageOfPosition(end), 0);

  // A click on the right piece of a row finds a position in that piece's text.
  const QTextBlock block = doc.body()->firstBlock().next();
  for (int i = 0; i < block.layout()->lineCount(); ++i) {
    const QTextLine line = block.layout()->lineAt(i);
    if (mm(line.x()) < 1) continue;
    const QRectF r = doc.lineRect(block.position() + line.textStart());
    const int pos = doc.hitTest(wp::Part::Body, QPointF(r.left() + 5, r.center().y()));
    EXPECT_GE(pos, line.textStart());
    EXPECT_LE(pos, line.textStart() + line.textLength());
    EXPECT_DOUBLE_EQ(doc.lineRect(pos).top(), r.top());
    break;
  }
}

TEST(WpWrap, MovingThePictureReflowsTheText) {
  wp::Document doc;
  fill(doc, 800);
  doc.setPageImages({picture(kPictureMm, true)});
  checkLines(firstLines(doc), kPictureMm);
  const QRectF lower = kPictureMm.translated(-30, 50);
  doc.setPageImages({picture(lower, true)});
  EXPECT_GE(checkLines(firstLines(doc), lower), 7);
  // The picture wider than the body leaves too little room on either side: the rows beside it stay
  // empty and the text goes on below it.
  const QRectF wide(kLeftMm + 5, 70, kBodyMm - 10, 30);
  doc.setPageImages({picture(wide, true)});
  for (const Line& l : firstLines(doc)) {
    EXPECT_NEAR(l.width, kBodyMm, 0.1);
    EXPECT_TRUE(l.bottom <= wide.top() - kTopMm - kGap + 0.01 || l.top >= wide.bottom() - kTopMm + kGap - 0.01)
        << l.top << " " << l.bottom;
  }
  // Back to no wrap: Qt's own lines again.
  doc.setPageImages({picture(lower, false)});
  for (const Line& l : firstLines(doc)) EXPECT_NEAR(l.width, kBodyMm, 0.1);
}

TEST(WpWrap, PdfShowsTheWordsBesideThePictureAndAFileKeepsTheMode) {
  test::TempDir dir;
  wp::Document doc;
  fill(doc, 1200);
  doc.setPageImages({picture(kPictureMm, true)});
  wp::Document reloaded;
  ASSERT_TRUE(wp::loadNative(reloaded, wp::saveNative(doc)));
  ASSERT_EQ(reloaded.pageImages().size(), 1);
  EXPECT_TRUE(reloaded.pageImages().first().wrap);
  EXPECT_EQ(reloaded.pageCount(), doc.pageCount());
  ASSERT_GT(doc.pageCount(), 1);
  // The words of page 1 (pdftotext gives each page's words in that page's coordinates).
  QSet<QString> firstPage;
  for (int i = 1; i <= 1200; ++i) {
    const QString w = QStringLiteral("w%1").arg(i);
    if (doc.pageOfPosition(doc.body()->find(w, 0, QTextDocument::FindWholeWords).selectionStart()) == 0) firstPage.insert(w);
  }
  EXPECT_GT(firstPage.size(), 200);
  for (const wp::Document* d : {&doc, &reloaded}) {
    const QString pdf = dir.file(d == &doc ? "a.pdf" : "b.pdf");
    ASSERT_TRUE(wp::writePdf({d}, pdf, {}));
    const QMap<QString, QRectF> words = test::pdfWordBoxes(pdf);
    ASSERT_TRUE(words.contains("w1"));
    const double pt = 72 / 25.4;
    const QRectF pictureBox(kPictureMm.topLeft() * pt, kPictureMm.size() * pt);
    int left = 0, right = 0, below = 0;
    for (auto it = words.cbegin(); it != words.cend(); ++it) {
      if (!firstPage.contains(it.key())) continue;
      const QRectF& box = it.value();
      EXPECT_FALSE(box.intersects(pictureBox)) << it.key().toStdString();
      if (box.bottom() > pictureBox.top() && box.top() < pictureBox.bottom()) {
        if (box.right() <= pictureBox.left()) ++left;
        if (box.left() >= pictureBox.right()) {
          ++right;
          EXPECT_GE(box.left(), (kLeftMm + kRightPieceX) * pt - 0.5);
        }
      } else if (box.top() > pictureBox.bottom() && box.right() > (kLeftMm + kBodyMm - 15) * pt) {
        ++below;  // the full width again
      }
    }
    EXPECT_GT(left, 20);
    EXPECT_GT(right, 20);
    EXPECT_GT(below, 3);
    // Each row where the layout has it: the first word, and the first of a right piece.
    const QTextBlock block = d->body()->firstBlock().next();
    for (int i = 0; i < block.layout()->lineCount(); ++i) {
      const QTextLine line = block.layout()->lineAt(i);
      if (i > 0 && mm(line.x()) < 1) continue;
      const QString word = block.text().mid(line.textStart()).section(' ', 0, 0);
      const QRectF r = d->lineRect(block.position() + line.textStart());
      EXPECT_NEAR(words.value(word).left(), (kLeftMm + mm(r.left())) * pt, 1) << word.toStdString();
      EXPECT_NEAR(words.value(word).center().y(), (kTopMm + mm(r.center().y())) * pt, 2) << word.toStdString();
      if (i > 0) break;
    }
  }
  // A file without the mode (older ones) gives pictures without wrap.
  wp::Document older;
  QByteArray xml = wp::saveNative(doc);
  xml.replace(" wrap=\"both\"", "");
  ASSERT_TRUE(wp::loadNative(older, xml));
  EXPECT_FALSE(older.pageImages().first().wrap);
}

TEST(WpWrap, APictureInTheParagraphHasTextOnBothSides) {
  wp::Document doc;
  QTextCursor c(doc.body());
  c.insertText(QStringLiteral("Anfang"));
  c.insertBlock();
  QTextFrame* frame = doc.insertWrappedImage(c, test::imageBytes(Qt::blue, "PNG", 40, 30), QSizeF(40, 30), 60);
  QStringList list;
  for (int i = 1; i <= 400; ++i) list.append(QStringLiteral("w%1").arg(i));
  c.insertText(list.join(' '));
  const int text = doc.body()->find(QStringLiteral("w1")).selectionStart();
  wp::Document reloaded;
  ASSERT_TRUE(wp::loadNative(reloaded, wp::saveNative(doc)));
  for (const wp::Document* d : {&doc, &reloaded}) {
    SCOPED_TRACE(d == &doc ? "made" : "reloaded");
    d->pageCount();
    QTextFrame* f = d == &doc ? frame : d->body()->frameAt(frame->firstPosition());
    ASSERT_TRUE(f && f->frameFormat().boolProperty(wp::WrapBothSidesProperty));
    // The picture stands 60 mm into the column, beside the paragraph's first lines.
    const QRectF pic = d->lineRect(f->firstPosition());
    EXPECT_NEAR(mm(pic.left()), 60, 0.1);
    const QList<Line> lines = firstLines(*d, d->body()->findBlock(text));
    EXPECT_NEAR(lines.first().top + kGap, mm(pic.top()), 0.6);
    const QRectF pictureMm(kLeftMm + 60, kTopMm + mm(pic.top()), 40, 30);
    EXPECT_GE(checkLines(lines, pictureMm), 5);
    // Painted there, the text beside it.
    const QImage page = wp::renderPage(*d, 0, 96);
    const double px = 96 / 25.4;
    EXPECT_EQ(page.pixelColor(qRound(pictureMm.center().x() * px), qRound(pictureMm.center().y() * px)), QColor(Qt::blue));
    // A click on the picture finds it; one on the text beside it the text.
    const QPointF center = pic.center();
    const int onPicture = d->hitTest(wp::Part::Body, center);
    EXPECT_TRUE(onPicture == f->firstPosition() || onPicture == f->firstPosition() + 1) << onPicture;
    EXPECT_GE(d->hitTest(wp::Part::Body, QPointF(wp::mmToLayout(10), pic.center().y())), text);
  }
}

// Every way a picture can sit in the text, with every kind of text beside and below it: nothing printed
// overlaps the picture unless it lies under the text, tables keep all their cells, lists their
// numbers and bullets.
enum class Mode { PageBothSides, PageNoWrap, ParagraphBothSides, ParagraphAutomatic, PageUnderText };
enum class Content { Paragraph, Numbered, Bullets, Table, ShortLine };

// Words w<prefix>1 ... of a paragraph.
QString words(const QString& prefix, int count) {
  QStringList list;
  for (int i = 1; i <= count; ++i) list.append(prefix + QString::number(i));
  return list.join(' ');
}

// Builds the page: a title, the picture (in the paragraphs: where the content begins), the content and
// a paragraph at the full width below. Returns the picture's box on the paper in points.
QRectF buildPage(wp::Document& doc, Mode mode, Content content) {
  const QByteArray data = test::imageBytes(Qt::blue, "PNG", 50, 40);
  const QRectF pageMm(70, 32, 50, 40);
  QTextCursor c(doc.body());
  c.insertText(QStringLiteral("Titel"));
  c.insertBlock();
  QTextFrame* frame = nullptr;
  if (mode == Mode::ParagraphBothSides) frame = doc.insertWrappedImage(c, data, pageMm.size(), pageMm.left() - kLeftMm);
  if (mode == Mode::ParagraphAutomatic) frame = doc.insertFloatingImage(c, data, pageMm.size(), false);
  if (mode == Mode::PageBothSides || mode == Mode::PageNoWrap || mode == Mode::PageUnderText)
    doc.setPageImages({wp::PageImage{data, pageMm, 0, mode == Mode::PageUnderText, mode == Mode::PageBothSides}});
  switch (content) {
    case Content::Paragraph:
      c.insertText(words("p", 120));
      break;
    case Content::ShortLine:
      c.insertText(QStringLiteral("kurz1 kurz2"));
      break;
    case Content::Numbered:
    case Content::Bullets: {
      QTextListFormat lf;
      lf.setStyle(content == Content::Numbered ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc);
      lf.setIndent(1);
      c.createList(lf);
      for (int i = 1; i <= 5; ++i) {
        if (i > 1) c.insertBlock();
        c.insertText(words(QStringLiteral("L%1x").arg(i), 16));
      }
      break;
    }
    case Content::Table: {
      QTextTable* table = doc.insertTable(c, 6, {25, 20, 120});
      for (int row = 0; row < 6; ++row) {
        QTextCursor cell = table->cellAt(row, 0).firstCursorPosition();
        cell.insertText(QStringLiteral("F%1").arg(row));
        table->cellAt(row, 1).firstCursorPosition().insertText(QStringLiteral("N%1").arg(row));
        table->cellAt(row, 2).firstCursorPosition().insertText(QStringLiteral("Bemerkung%1").arg(row));
      }
      c.movePosition(QTextCursor::End);
      break;
    }
  }
  c.insertBlock(QTextBlockFormat());
  c.insertText(words("u", 60));
  doc.pageCount();
  QRectF box = pageMm;
  if (frame) {
    const QRectF pic = doc.lineRect(frame->firstPosition());
    box = QRectF(kLeftMm + mm(pic.left()), kTopMm + mm(pic.top()), pageMm.width(), pageMm.height());
  }
  const double pt = 72 / 25.4;
  return QRectF(box.topLeft() * pt, box.size() * pt);
}

TEST(WpWrap, NothingPrintedOverlapsAPictureThatIsNotUnderTheText) {
  test::TempDir dir;
  const QList<std::pair<Mode, const char*>> modes{{Mode::PageBothSides, "fest auf Seite, rechts und links"},
                                                  {Mode::PageNoWrap, "fest auf Seite, kein Umbruch"},
                                                  {Mode::ParagraphBothSides, "im Absatz, rechts und links"},
                                                  {Mode::ParagraphAutomatic, "im Absatz, automatisch"},
                                                  {Mode::PageUnderText, "Bild unter Text"}};
  const QList<std::pair<Content, const char*>> contents{{Content::Paragraph, "paragraph"},
                                                        {Content::Numbered, "numbered list"},
                                                        {Content::Bullets, "bulleted list"},
                                                        {Content::Table, "table"},
                                                        {Content::ShortLine, "full-width line below"}};
  for (const auto& [mode, modeName] : modes) {
    for (const auto& [content, contentName] : contents) {
      SCOPED_TRACE(testing::Message() << modeName << ", " << contentName);
      wp::Document doc;
      const QRectF picture = buildPage(doc, mode, content);
      ASSERT_EQ(doc.pageCount(), 1);
      const QString pdf = dir.file("seite.pdf");
      ASSERT_TRUE(wp::writePdf({&doc}, pdf, {}));
      const QMap<QString, QRectF> found = test::pdfWordBoxes(pdf);
      ASSERT_TRUE(found.contains("Titel"));
      // Every word printed, none on the picture (under the text: the text runs over it).
      int over = 0;
      for (auto it = found.cbegin(); it != found.cend(); ++it)
        if (it.value().intersects(picture)) {
          ++over;
          if (mode != Mode::PageUnderText) ADD_FAILURE() << it.key().toStdString() << " lies on the picture";
        }
      if (mode == Mode::PageUnderText && content != Content::ShortLine) {
        EXPECT_GT(over, 0);
      }
      for (const QString& w : {QStringLiteral("u1"), QStringLiteral("u60")}) EXPECT_TRUE(found.contains(w)) << w.toStdString();
      if (content == Content::Table) {
        for (int row = 0; row < 6; ++row)
          for (const QString& w : {QStringLiteral("N%1").arg(row), QStringLiteral("Bemerkung%1").arg(row)})
            EXPECT_TRUE(found.contains(w)) << w.toStdString();
        // Every row keeps its borders where it is printed, also the first row's top edge and the bottom
        // edge of a row left above the picture: a dark line across each column just above and just
        // below the row's words.
        const QImage page = test::pdfPageImage(pdf, 1, 144);
        ASSERT_FALSE(page.isNull());
        const double px = 144 / 72.0;
        const auto lineAcross = [&](const QRectF& word, double from, double to) {
          int rows = 0;
          for (double y = from; y < to; y += 0.5) {
            bool line = true;
            for (double x = word.left(); x < word.right() && line; x += 0.5) {
              const QColor color = page.pixelColor(qRound(x * px), qRound(y * px));
              line = color.red() < 160 && color.green() < 160 && color.blue() < 160;
            }
            rows += line;
          }
          return rows > 0;
        };
        for (int row = 0; row < 6; ++row)
          for (const QString& w : {QStringLiteral("F%1").arg(row), QStringLiteral("N%1").arg(row), QStringLiteral("Bemerkung%1").arg(row)}) {
            SCOPED_TRACE(w.toStdString());
            const QRectF word = found.value(w);
            EXPECT_TRUE(lineAcross(word, word.top() - 6, word.top())) << "above";
            EXPECT_TRUE(lineAcross(word, word.bottom(), word.bottom() + 6)) << "below";
          }
      }
      if (content == Content::Numbered || content == Content::Bullets) {
        const QImage page = wp::renderPage(doc, 0, 144);
        const double px = 144 / 72.0;
        for (int i = 1; i <= 5; ++i) {
          SCOPED_TRACE(i);
          const QRectF first = found.value(QStringLiteral("L%1x1").arg(i));
          ASSERT_FALSE(first.isEmpty());
          if (content == Content::Numbered) {
            // The number stands before the item's first word, on its line.
            const QRectF number = found.value(QStringLiteral("%1.").arg(i));
            ASSERT_FALSE(number.isEmpty());
            EXPECT_LE(number.right(), first.left());
            EXPECT_GT(number.right(), first.left() - 10);
            EXPECT_NEAR(number.center().y(), first.center().y(), 2);
          } else {
            // A dark dot in the room before the item's first word.
            int dark = 0;
            for (double x = first.left() - 12; x < first.left() - 1; x += 0.5)
              for (double y = first.top(); y < first.bottom(); y += 0.5) {
                const QColor color = page.pixelColor(qRound(x * px), qRound(y * px));
                dark += color.red() < 100 && color.green() < 100 && color.blue() < 100;
              }
            EXPECT_GT(dark, 4);
          }
          // The indent kept: the item's text begins clear of the picture's right edge by more than
          // the gap where it stands beside it.
          if (first.bottom() > picture.top() && first.top() < picture.bottom() && first.left() > picture.right() &&
              mode != Mode::PageUnderText) {
            EXPECT_GT(first.left() - picture.right(), 5);
          }
        }
      }
    }
  }
}

}  // namespace

// The check-box table tool makes a table 17 cm wide by default, half a centimetre wider than a letter's
// text: its last column was cut at the right margin, on screen and on paper. A table wider than the
// text runs into the margin, its right border printed.
TEST(WpWrap, ATableWiderThanTheTextKeepsItsLastColumn) {
  wp::Document doc;
  wp::PageSetup page;  // A4, 25 mm left and 20 mm right: 165 mm of text
  doc.setPageSetup(page);
  QTextCursor c(doc.body());
  // 170 mm, as a file may bring it (a table made here fits the text).
  QTextTable* table = doc.insertTable(c, 3, {130, 10, 10, 10, 10});
  wp::Document::setColumnWidth(table, 0, 130);
  const double dpi = 144;
  const QImage image = wp::renderPage(doc, 0, dpi);
  ASSERT_FALSE(image.isNull());
  const auto column = [&](double mm) { return qRound(mm * dpi / 25.4); };
  // A dark vertical line in the right margin, where the table's right edge lies (25 + 170 mm).
  int dark = 0;
  for (int x = column(193); x <= column(197); ++x)
    for (int y = column(20); y < column(60); ++y) dark += image.pixelColor(x, y).lightness() < 128;
  EXPECT_GT(dark, column(5));
}
