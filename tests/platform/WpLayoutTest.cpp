// Our paged layout of word-processor documents: where pages break (forced breaks, table rows,
// keep-with-next, keep-together, widow and orphan control), the page view's editing of headers,
// footers and page pictures, and its Normal view of the body alone.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QUrl>
#include <QFile>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextTable>

#include "platform/wp/Dialogs.h"
#include "platform/wp/Document.h"
#include "platform/wp/Editor.h"
#include "platform/wp/Format.h"
#include "platform/wp/Output.h"
#include "platform/wp/PageView.h"
#include "platform/wp/Ruler.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/PdfTools.h"
#include "tests/support/TableLines.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

namespace {

// The height of one line of body text.
double lineHeight() {
  wp::Document doc;
  QTextCursor(doc.body()).insertText(QStringLiteral("x"));
  doc.pageCount();
  return doc.body()->firstBlock().layout()->lineAt(0).height();
}

// A first paragraph that leaves room for `lines` lines at the bottom of page 1.
QTextCursor spacer(wp::Document& doc, double lines) {
  const double line = lineHeight();
  QTextCursor c(doc.body());
  QTextBlockFormat f;
  f.setBottomMargin(doc.bodySizeLayout().height() - (lines + 1) * line);
  c.setBlockFormat(f);
  c.insertText(QStringLiteral("Abstand"));
  c.insertBlock(QTextBlockFormat());
  return c;
}

// Inserts a paragraph of n lines (line breaks) and returns the position of each line's start.
QList<int> paragraph(QTextCursor& c, int n, const QTextBlockFormat& format = QTextBlockFormat()) {
  c.setBlockFormat(format);
  QList<int> starts;
  for (int i = 0; i < n; ++i) {
    if (i > 0) c.insertText(QString(QChar::LineSeparator));
    starts.append(c.position());
    c.insertText(QStringLiteral("Zeile %1").arg(i + 1));
  }
  return starts;
}

TEST(WpLayout, KeepWithNextTakesTheHeadingToTheNextPage) {
  for (bool keep : {false, true}) {
    wp::Document doc;
    QTextCursor c = spacer(doc, 1.5);
    QTextBlockFormat heading;
    if (keep) heading.setProperty(wp::KeepWithNextProperty, true);
    const int head = paragraph(c, 1, heading).first();
    c.insertBlock(QTextBlockFormat());
    const int text = paragraph(c, 3).first();
    EXPECT_EQ(doc.pageCount(), 2);
    EXPECT_EQ(doc.pageOfPosition(text), 1);
    EXPECT_EQ(doc.pageOfPosition(head), keep ? 1 : 0) << keep;
  }
}

TEST(WpLayout, KeepTogetherAndWidowOrphanControl) {
  struct Case {
    const char* name;
    double room;          // lines left on page 1
    bool together, widows;
    int lines;
    QList<int> pages;     // the page of each line
  };
  const QList<Case> cases = {
      {"split", 2.5, false, false, 5, {0, 0, 1, 1, 1}},
      {"kept together", 2.5, true, false, 5, {1, 1, 1, 1, 1}},
      {"orphan allowed", 1.5, false, false, 4, {0, 1, 1, 1}},
      {"no orphan", 1.5, false, true, 4, {1, 1, 1, 1}},
      {"widow allowed", 3.5, false, false, 4, {0, 0, 0, 1}},
      {"no widow", 3.5, false, true, 4, {0, 0, 1, 1}},
      {"three lines with control", 2.5, false, true, 3, {1, 1, 1}},
  };
  for (const Case& k : cases) {
    wp::Document doc;
    if (k.widows) doc.setWidowControl(true);
    QTextCursor c = spacer(doc, k.room);
    QTextBlockFormat f;
    if (k.together) f.setProperty(wp::KeepTogetherProperty, true);
    const QList<int> starts = paragraph(c, k.lines, f);
    QList<int> pages;
    for (int p : starts) pages.append(doc.pageOfPosition(p));
    EXPECT_EQ(pages, k.pages) << k.name;
  }
  // The switch is kept with the document.
  wp::Document doc;
  doc.setWidowControl(true);
  wp::Document copy;
  wp::copyDocument(copy, doc);
  EXPECT_TRUE(copy.widowControl());
}

TEST(WpLayout, TableRowsAreNotSplitAndBreaksAreForced) {
  wp::Document doc;
  QTextCursor c = spacer(doc, 2.5);
  QTextTable* t = doc.insertTable(c, 3, {40, 40});
  for (int r = 0; r < 3; ++r) {
    QTextCursor cell = t->cellAt(r, 0).firstCursorPosition();
    cell.insertText(QStringLiteral("Reihe %1").arg(r));
    if (r == 1) cell.insertText(QString(QChar::LineSeparator) + QStringLiteral("zweite Zeile"));
  }
  const int row1 = t->cellAt(1, 0).firstPosition();
  EXPECT_EQ(doc.pageOfPosition(t->cellAt(0, 0).firstPosition()), 0);
  EXPECT_EQ(doc.pageOfPosition(row1), 1);
  EXPECT_EQ(doc.pageOfPosition(row1 + 8), 1);  // the row's second line with it
  // The second page begins above the row's text, the first ends there.
  const QList<wp::PageSlice> slices = doc.pageSlices();
  ASSERT_EQ(slices.size(), 2);
  const double rowText = doc.lineRect(t->cellAt(1, 0).firstPosition()).top();  // in the flow
  EXPECT_LE(slices[1].top, rowText);
  EXPECT_DOUBLE_EQ(slices[0].bottom, slices[1].top);
  EXPECT_LE(slices[0].bottom - slices[0].top, doc.bodySizeLayout().height());

  // A break after a paragraph and one before the next start new pages.
  wp::Document breaks;
  QTextCursor b(breaks.body());
  QTextBlockFormat after;
  after.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysAfter);
  b.setBlockFormat(after);
  b.insertText(QStringLiteral("eins"));
  b.insertBlock(QTextBlockFormat());
  b.insertText(QStringLiteral("zwei"));
  QTextBlockFormat before;
  before.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
  b.insertBlock(before);
  b.insertText(QStringLiteral("drei"));
  EXPECT_EQ(breaks.pageCount(), 3);
  EXPECT_EQ(breaks.pageOfPosition(breaks.body()->lastBlock().position()), 2);
}

void showAtFullSize(wp::PageView& view, wp::Document& doc) {
  view.resize(900, 1200);
  view.setWpDocument(&doc);
  view.setZoom(100);
  view.show();
}

void click(QWidget* w, const QPoint& p, QEvent::Type type, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::LeftButton,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, mods);
  QCoreApplication::sendEvent(w, &e);
}

void type(QWidget* w, const QString& text) {
  for (const QChar ch : text) {
    QKeyEvent e(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QCoreApplication::sendEvent(w, &e);
  }
}

// A logo header taller than the top margin and a footer taller than the bottom one: the body starts
// below the one and ends above the other, on the screen's pages and in the PDF, as other word
// processors lay the same RTF out. A first-page header (a letterhead) pushes the first page only.
TEST(WpLayout, HeadersAndFootersTallerThanTheirMarginsPushTheBody) {
  test::TempDir dir;
  for (const bool firstOnly : {false, true}) {
    SCOPED_TRACE(firstOnly ? "first-page header" : "header on every page");
    wp::Document doc;
    wp::PageSetup page;  // top margin 20 mm, header 10 mm from the edge; the same at the bottom
    page.differentFirstPage = firstOnly;
    doc.setPageSetup(page);
    QTextCursor h(doc.text(firstOnly ? wp::Part::FirstHeader : wp::Part::Header));
    doc.insertImage(h, test::imageBytes(Qt::darkBlue, "PNG", 160, 160), QSizeF(40, 40));
    h.insertText(QStringLiteral(" Kopfzeile"));
    QTextCursor f(doc.text(wp::Part::Footer));
    for (int i = 1; i <= 6; ++i) f.insertText(QStringLiteral("Fuss%1").arg(i) + (i < 6 ? QString(QChar::LineSeparator) : QString()));
    QTextCursor c(doc.body());
    c.insertText(QStringLiteral("Anfang"));
    for (int i = 1; i <= 150; ++i) {
      c.insertBlock();
      c.insertText(QStringLiteral("Zeile%1").arg(i));
    }
    const int pages = doc.pageCount();
    ASSERT_GE(pages, 3);
    for (int p = 0; p < pages; ++p) {
      const QRectF body = doc.partRect(wp::Part::Body, p);
      const QRectF foot = doc.partRect(wp::Part::Footer, p);
      EXPECT_LE(body.bottom(), foot.top() + 0.5) << p;
      if (p == 0 || !firstOnly) {
        EXPECT_GE(body.top(), doc.partRect(doc.headerPartOf(p), p).bottom() - 0.5) << p;
        EXPECT_GE(body.top(), wp::mmToLayout(50) - 0.5) << p;
      } else {
        EXPECT_NEAR(body.top(), wp::mmToLayout(20), 0.5) << p;
      }
    }
    // Nothing printed over anything else: the first words of the body lie below the header's, the
    // last ones of the first page above the footer's.
    const QString pdf = dir.file("kopf.pdf");
    ASSERT_TRUE(wp::writePdf({&doc}, pdf, {}));
    EXPECT_EQ(test::pdfPages(pdf), pages);
    const QMap<QString, QRectF> words = test::pdfWordBoxes(pdf);
    const double mmPt = 72 / 25.4;
    ASSERT_TRUE(words.contains("Anfang"));
    EXPECT_GT(words.value("Anfang").top(), 50 * mmPt - 1);
    EXPECT_GT(words.value("Anfang").top(), words.value("Kopfzeile").bottom());
    int lastOnFirst = 0;
    for (int i = 1; i <= 150; ++i)
      if (doc.pageOfPosition(doc.body()->find(QStringLiteral("Zeile%1").arg(i)).selectionStart()) == 0) lastOnFirst = i;
    ASSERT_GT(lastOnFirst, 0);
    const QRectF last = words.value(QStringLiteral("Zeile%1").arg(lastOnFirst));
    const double footTop = doc.partRect(wp::Part::Footer, 0).top() * 72 / wp::layoutDpi();
    EXPECT_LT(last.bottom(), footTop + 1);
  }
  // A stored letterhead with its logo as the first page's header: a picture of the body over the text
  // across the whole top of the page hides none of it.
  wp::Document kopf, gespeichert;
  QTextCursor k(kopf.body());
  kopf.insertImage(k, test::imageBytes(Qt::blue, "PNG", 160, 160), QSizeF(40, 40));
  k.insertText(QStringLiteral(" Grundschule am Park"));
  ASSERT_TRUE(wp::loadNative(gespeichert, wp::saveNative(kopf)));
  wp::Document doc;
  wp::PageSetup page;
  page.differentFirstPage = true;
  doc.setPageSetup(page);
  doc.setPartFrom(wp::Part::FirstHeader, gespeichert);
  QTextCursor(doc.body()).insertText(QStringLiteral("Brief"));
  doc.setPageImages({{test::imageBytes(Qt::red), QRectF(0, 0, 210, 60), 0, false, false}});
  const double dpi = 96;
  const QImage shown = wp::renderPage(doc, 0, dpi);
  const QRect head = QRectF(doc.partRect(wp::Part::FirstHeader, 0).topLeft() * dpi / wp::layoutDpi(),
                            doc.partRect(wp::Part::FirstHeader, 0).size() * dpi / wp::layoutDpi()).toRect();
  int red = 0, dark = 0, blue = 0;
  for (int y = head.top(); y <= head.bottom(); ++y)
    for (int x = head.left(); x <= head.right(); ++x) {
      const QColor px = shown.pixelColor(x, y);
      red += px == QColor(Qt::red);
      blue += px == QColor(Qt::blue);
      dark += px.lightness() < 100 && px != QColor(Qt::blue);
    }
  EXPECT_EQ(red, 0);
  EXPECT_GT(blue, 150 * 150 * dpi / 101.6 * dpi / 101.6 / 2);  // the logo
  EXPECT_GT(dark, 0);  // the head's text
  EXPECT_GE(doc.partRect(wp::Part::Body, 0).top(), wp::mmToLayout(50) - 0.5);
  EXPECT_EQ(shown.pixelColor(5, 5), QColor(Qt::red));  // the picture elsewhere

  // A header taller than the page still leaves the body room on the page.
  wp::Document riesig;
  QTextCursor r(riesig.text(wp::Part::Header));
  riesig.insertImage(r, test::imageBytes(Qt::blue, "PNG", 100, 400), QSizeF(100, 400));
  QTextCursor rb(riesig.body());
  for (int i = 0; i < 40; ++i) rb.insertText(QStringLiteral("Zeile %1").arg(i) + QChar::ParagraphSeparator);
  EXPECT_GT(riesig.pageCount(), 1);
  EXPECT_LT(riesig.pageCount(), 40);
  EXPECT_LE(riesig.partRect(wp::Part::Body, 0).bottom(), wp::mmToLayout(page.paperMm.height()));
}

TEST(WpPageView, TheViewFollowsTheCaret) {
  wp::Document doc;
  QTextCursor c(doc.body());
  c.insertText(QStringLiteral("Anfang"));
  wp::PageView view;
  view.resize(600, 400);
  view.setWpDocument(&doc);
  view.setZoom(100);
  view.show();
  view.setFocus();
  const auto inSicht = [&] {
    const QRect line = view.caretLine();
    return line.isValid() && view.viewport()->rect().contains(line.topLeft()) && view.viewport()->rect().contains(line.bottomLeft());
  };
  // Typing line after line onto the second page keeps the caret in sight.
  for (int i = 0; i < 90; ++i) {
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(&view, &enter);
    type(&view, QStringLiteral("Zeile"));
    ASSERT_TRUE(inSicht()) << i;
  }
  EXPECT_GE(doc.pageCount(), 2);
  EXPECT_GT(view.verticalScrollBar()->value(), 0);
  // Ctrl+Home goes back to the top.
  QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::ControlModifier);
  QCoreApplication::sendEvent(&view, &home);
  EXPECT_EQ(view.textCursor().position(), 0);
  EXPECT_TRUE(inSicht());
}

TEST(WpPageView, DroppedPictureFilesLieOnThePage) {
  test::TempDir dir;
  QImage red(96, 48, QImage::Format_RGB32);  // 1 inch by half an inch at 96 dpi
  red.fill(Qt::red);
  const QString png = dir.file(QStringLiteral("bild.png"));
  ASSERT_TRUE(red.save(png));
  const QString text = dir.file(QStringLiteral("text.txt"));
  QFile f(text);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("kein Bild");
  f.close();
  wp::Document doc;
  QTextCursor(doc.body()).insertText(QStringLiteral("Text"));
  doc.setModified(false);
  wp::PageView view;
  showAtFullSize(view, doc);
  const QPoint at = view.pageRect(0).topLeft() + (QPointF(50, 80) * view.pixelsPerMm()).toPoint();
  const auto drop = [&](const QStringList& files) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& file : files) urls << QUrl::fromLocalFile(file);
    data.setUrls(urls);
    // The drop goes to the widget that took the drag when it entered.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent e(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &e);
    return e.isAccepted();
  };
  // In form mode and read-only nothing is taken; a file that is no picture is left out.
  view.setFormMode(true);
  EXPECT_FALSE(drop({png}));
  view.setFormMode(false);
  view.setReadOnly(true);
  EXPECT_FALSE(drop({png}));
  view.setReadOnly(false);
  EXPECT_FALSE(drop({text}));
  EXPECT_TRUE(doc.pageImages().isEmpty());
  EXPECT_FALSE(doc.isModified());
  EXPECT_TRUE(drop({text, png}));
  ASSERT_EQ(doc.pageImages().size(), 1);
  const wp::PageImage image = doc.pageImages().first();
  EXPECT_EQ(image.page, 0);
  EXPECT_NEAR(image.rectMm.left(), 50, 0.5);
  EXPECT_NEAR(image.rectMm.top(), 80, 0.5);
  EXPECT_NEAR(image.rectMm.width(), 25.4, 0.01);
  EXPECT_NEAR(image.rectMm.height(), 12.7, 0.01);
  EXPECT_TRUE(doc.isModified());
}

TEST(WpPageView, HeadersAndFootersAreEditedOnThePage) {
  wp::Document doc;
  wp::PageSetup page;
  page.differentFirstPage = true;
  doc.setPageSetup(page);
  QTextCursor c(doc.body());
  c.insertText(QStringLiteral("Text"));
  QTextBlockFormat br;
  br.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
  c.insertBlock(br);
  c.insertText(QStringLiteral("Seite zwei"));
  wp::PageView view;
  showAtFullSize(view, doc);
  const double ppm = view.pixelsPerMm();
  auto at = [&](int pageIndex, double xMm, double yMm) {
    return view.pageRect(pageIndex).topLeft() + QPoint(qRound(xMm * ppm), qRound(yMm * ppm));
  };
  // A single click into the margin does nothing; a double click edits the first page's header.
  click(view.viewport(), at(0, 40, 12), QEvent::MouseButtonPress);
  EXPECT_EQ(view.editedPart(), wp::Part::Body);
  click(view.viewport(), at(0, 40, 12), QEvent::MouseButtonDblClick);
  EXPECT_EQ(view.editedPart(), wp::Part::FirstHeader);
  type(&view, QStringLiteral("Schulkopf"));
  EXPECT_EQ(doc.text(wp::Part::FirstHeader)->toPlainText(), "Schulkopf");
  // On the second page the header of the other pages, at the bottom the footer.
  click(view.viewport(), at(1, 40, 12), QEvent::MouseButtonDblClick);
  EXPECT_EQ(view.editedPart(), wp::Part::Header);
  type(&view, QStringLiteral("Folgeseite"));
  click(view.viewport(), at(1, 40, 290), QEvent::MouseButtonDblClick);
  EXPECT_EQ(view.editedPart(), wp::Part::Footer);
  type(&view, QStringLiteral("Fuß"));
  click(view.viewport(), at(0, 40, 25), QEvent::MouseButtonDblClick);
  EXPECT_EQ(view.editedPart(), wp::Part::Body);
  EXPECT_EQ(doc.text(wp::Part::Header)->toPlainText(), "Folgeseite");
  EXPECT_EQ(doc.text(wp::Part::Footer)->toPlainText(), QStringLiteral("Fuß"));
  EXPECT_EQ(doc.body()->toPlainText(), QStringLiteral("Text\nSeite zwei"));
  // The footer stands above the paper's bottom edge less its distance, on every page.
  const QRectF foot = doc.partRect(wp::Part::Footer, 1);
  EXPECT_NEAR(foot.bottom(), wp::mmToLayout(297 - page.footerMm), 0.01);

  // Read-only and form-mode views keep to the body.
  view.setFormMode(true);
  EXPECT_FALSE(view.editPart(wp::Part::Header));
}

TEST(WpPageView, PagePicturesAreDraggedAndPaintedOverOrUnderTheText) {
  wp::Document doc;
  QTextCursor(doc.body()).insertText(QString(200, QChar('W')));
  wp::PageImage front{test::imageBytes(Qt::red), QRectF(30, 20, 40, 20), 0, false};
  wp::PageImage back{test::imageBytes(Qt::blue), QRectF(30, 60, 40, 20), 0, true};
  doc.setPageImages({front, back});
  doc.setModified(false);
  // Over the text the picture hides it, under the text the text shows on it.
  const QImage img = wp::renderPage(doc, 0, 96);
  const double px = 96 / 25.4;
  int frontBlack = 0;
  for (int x = qRound(31 * px); x < qRound(69 * px); ++x)
    if (img.pixelColor(x, qRound(22 * px)).lightness() < 60) ++frontBlack;
  EXPECT_EQ(frontBlack, 0);
  EXPECT_EQ(img.pixelColor(qRound(50 * px), qRound(79 * px)), QColor(Qt::blue));

  wp::PageView view;
  showAtFullSize(view, doc);
  const double ppm = view.pixelsPerMm();
  auto at = [&](int pageIndex, double xMm, double yMm) {
    return view.pageRect(pageIndex).topLeft() + QPoint(qRound(xMm * ppm), qRound(yMm * ppm));
  };
  const QPoint from = at(0, 40, 25);
  EXPECT_EQ(view.pageImageAt(from), 0);
  click(view.viewport(), from, QEvent::MouseButtonPress);
  click(view.viewport(), from + QPoint(qRound(10 * ppm), qRound(5 * ppm)), QEvent::MouseButtonRelease);
  EXPECT_NEAR(doc.pageImages().at(0).rectMm.left(), 40, 0.5);
  EXPECT_NEAR(doc.pageImages().at(0).rectMm.top(), 25, 0.5);
  EXPECT_TRUE(doc.isModified());
  // A picture under the text is taken only with Ctrl; a plain click places the caret.
  const QPoint under = at(0, 50, 65);
  click(view.viewport(), under, QEvent::MouseButtonPress);
  click(view.viewport(), under + QPoint(20, 0), QEvent::MouseButtonRelease);
  EXPECT_EQ(doc.pageImages().at(1).rectMm, back.rectMm);
  click(view.viewport(), under, QEvent::MouseButtonPress, Qt::ControlModifier);
  click(view.viewport(), under + QPoint(qRound(5 * ppm), 0), QEvent::MouseButtonRelease, Qt::ControlModifier);
  EXPECT_NEAR(doc.pageImages().at(1).rectMm.left(), 35, 0.5);
  // Both kinds survive our format.
  wp::Document copy;
  wp::copyDocument(copy, doc);
  EXPECT_EQ(copy.pageImages(), doc.pageImages());
}

// Pixels of one colour in an image, or in one row of it.
int pixelsOf(const QImage& img, QColor color, int row = -1) {
  int n = 0;
  for (int y = row < 0 ? 0 : row; y < (row < 0 ? img.height() : row + 1); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixelColor(x, y) == color) ++n;
  return n;
}

TEST(WpPageView, TheNormalViewShowsTheBodySlicesAsOneStrip) {
  wp::Document doc;
  QTextCharFormat red;
  red.setBackground(Qt::red);
  QTextCursor(doc.text(wp::Part::Header)).insertText(QStringLiteral("Kopfzeile"), red);
  QTextCursor(doc.text(wp::Part::Footer)).insertText(QStringLiteral("Fußzeile"), red);
  // Three pages, the first two filled (a page's slice ends with its text).
  QTextCursor c(doc.body());
  QTextBlockFormat tall;
  tall.setBottomMargin(wp::mmToLayout(200));
  QTextBlockFormat br = tall;
  br.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
  c.setBlockFormat(tall);
  c.insertText(QStringLiteral("Seite eins"));
  c.insertBlock(br);
  c.insertText(QStringLiteral("Seite zwei mit Text"));
  br.setBottomMargin(0);
  c.insertBlock(br);
  c.insertText(QStringLiteral("Seite drei"));
  ASSERT_EQ(doc.pageCount(), 3);
  wp::PageView view;
  showAtFullSize(view, doc);
  const QImage layout = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_GT(pixelsOf(layout, Qt::red), 100);  // the header and footer on the page

  // A point of the second page's text, as Layout shows it.
  const double ppm = view.pixelsPerMm();
  const wp::PageSetup page = doc.pageSetup();
  const QPointF inBody(30 * ppm, 2 * ppm);  // from the body's top left corner
  const QPoint atLayout = view.pageRect(1).topLeft() + QPointF(page.marginsMm.left() * ppm, page.marginsMm.top() * ppm).toPoint() +
                          inBody.toPoint();
  const int pos = view.positionAt(atLayout);
  ASSERT_GT(pos, doc.body()->find(QStringLiteral("zwei")).selectionStart());

  view.setViewMode(wp::PageView::ViewMode::Normal);
  EXPECT_EQ(view.zoom(), 100);
  const int gutter = qRound(wp::mmToLayout(5));
  for (int i = 0; i < 3; ++i) {
    const QRect shown = view.shownRect(i);
    const QRectF body = doc.partRect(wp::Part::Body, i);
    EXPECT_EQ(shown.width(), qRound(body.width()) + 2 * gutter) << i;
    EXPECT_EQ(shown.height(), qRound(body.height())) << i;
    if (i > 0) {
      EXPECT_EQ(shown.top(), view.shownRect(i - 1).bottom() + 1) << i;  // no gap between the pages
      EXPECT_EQ(shown.left(), view.shownRect(i - 1).left()) << i;
    }
  }
  // No header or footer shows, also not spilling from the next page onto the strip; a dotted line
  // marks where a page ends.
  const QImage normal = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(pixelsOf(normal, Qt::red), 0);
  EXPECT_EQ(normal.pixelColor(view.shownRect(0).center()), QColor(Qt::white));
  EXPECT_GT(pixelsOf(normal, QColor(0x80, 0x80, 0x80), view.shownRect(1).top()), 50);

  // The same text lies under the same point of the body: a click puts the caret there, typing works.
  const QPoint atNormal = view.shownRect(1).topLeft() + QPoint(gutter, 0) + inBody.toPoint();
  EXPECT_EQ(view.positionAt(atNormal), pos);
  click(view.viewport(), atNormal, QEvent::MouseButtonPress);
  click(view.viewport(), atNormal, QEvent::MouseButtonRelease);
  EXPECT_EQ(view.textCursor().position(), pos);
  type(&view, QStringLiteral("#"));
  EXPECT_EQ(doc.body()->characterAt(pos), QChar('#'));
  // A double click where the header would be stays in the body; the header cannot be edited.
  click(view.viewport(), view.shownRect(1).topLeft() + QPoint(gutter + 5, 2), QEvent::MouseButtonDblClick);
  EXPECT_EQ(view.editedPart(), wp::Part::Body);
  EXPECT_FALSE(view.editPart(wp::Part::Header));
  EXPECT_EQ(doc.text(wp::Part::Header)->toPlainText(), QStringLiteral("Kopfzeile"));

  // The horizontal ruler still stands over the body text.
  wp::Ruler ruler(&view);
  ruler.resize(view.width(), 24);
  ruler.show();
  const int bodyLeft = ruler.mapFromGlobal(view.viewport()->mapToGlobal(view.shownRect(view.cursorPage()).topLeft())).x() + gutter;
  EXPECT_NEAR(ruler.xOfMm(0), bodyLeft, 1);

  // The page width fits the strip, and the whole page too.
  for (auto mode : {wp::PageView::ZoomMode::PageWidth, wp::PageView::ZoomMode::WholePage}) {
    view.setZoomMode(mode);
    EXPECT_NEAR(view.shownRect(0).width(), view.viewport()->width() - 24, 2);
  }
  view.setZoom(100);

  // Switching keeps the caret where it was in the window; a caret out of sight comes into the middle.
  QTextCursor third(doc.body());
  third.setPosition(doc.body()->find(QStringLiteral("drei")).selectionStart());
  view.setTextCursor(third);
  view.verticalScrollBar()->setValue(0);
  view.setViewMode(wp::PageView::ViewMode::Layout);
  const int middle = view.viewport()->height() / 2;
  const double top = view.pageRect(2).top() + page.marginsMm.top() * ppm;  // the caret's line
  EXPECT_GT(top, middle - 40);
  EXPECT_LT(top, middle + 10);
  view.setViewMode(wp::PageView::ViewMode::Normal);
  EXPECT_NEAR(view.shownRect(2).top(), top, 2);

  // A caret in the header goes back to the body, on the page in sight.
  view.setViewMode(wp::PageView::ViewMode::Layout);
  ASSERT_TRUE(view.editPart(wp::Part::Header));
  view.setViewMode(wp::PageView::ViewMode::Normal);
  EXPECT_EQ(view.editedPart(), wp::Part::Body);
  EXPECT_EQ(doc.pageOfPosition(view.textCursor().position()), view.cursorPage());
  EXPECT_GT(view.cursorPage(), 0);
}

}  // namespace

namespace {

wp::PageSetup a5Landscape() {
  wp::PageSetup page;
  page.paperMm = QSizeF(210, 148);
  page.marginsMm = QMarginsF(10, 10, 10, 10);
  return page;
}

TEST(WpLayout, SectionsHaveTheirOwnPageSizeAndMargins) {
  wp::Document doc;
  QTextCursor c(doc.body());
  c.insertText(QStringLiteral("Hochformat"));
  c.insertBlock();
  const QString longText = QString(QStringLiteral("Wort ")).repeated(60);
  c.insertText(longText);
  c.insertBlock();
  c.insertText(QStringLiteral("Ende"));
  QTextCursor at(doc.body()->findBlockByNumber(1));
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  at.mergeBlockFormat(centred);
  ASSERT_NE(doc.insertSection(at, a5Landscape()), nullptr);
  // The text moved with its formats, and no empty paragraph stays behind.
  EXPECT_EQ(doc.body()->findBlock(doc.body()->find(QStringLiteral("Wort")).selectionStart()).blockFormat().alignment() &
                Qt::AlignHorizontal_Mask,
            Qt::AlignHCenter);
  EXPECT_EQ(doc.body()->blockCount(), 4);  // three paragraphs and the one Qt keeps after a frame
  EXPECT_EQ(doc.sectionCount(), 2);
  ASSERT_EQ(doc.pageCount(), 2);
  EXPECT_EQ(doc.pageSetupOf(0).paperMm, QSizeF(210, 297));
  EXPECT_EQ(doc.pageSetupOf(1).paperMm, QSizeF(210, 148));
  const int moved = doc.body()->find(QStringLiteral("Wort")).selectionStart();
  EXPECT_EQ(doc.sectionOf(moved), 1);
  EXPECT_EQ(doc.sectionOf(0), 0);
  EXPECT_EQ(doc.pageOfPosition(doc.body()->find(QStringLiteral("Ende")).selectionStart()), 1);
  // The section's text is laid out at its own width (190 mm instead of 165 mm).
  const QTextBlock block = doc.body()->findBlock(moved);
  EXPECT_NEAR(doc.body()->documentLayout()->blockBoundingRect(block).width(), wp::mmToLayout(190), 1);
  EXPECT_NEAR(doc.partRect(wp::Part::Body, 1).left(), wp::mmToLayout(10), 1e-6);

  // Kept in our format, printed at each page's size.
  wp::Document copy;
  wp::copyDocument(copy, doc);
  EXPECT_EQ(copy.sectionSetup(1), doc.sectionSetup(1));
  EXPECT_EQ(wp::saveNative(copy), wp::saveNative(doc));
  test::TempDir dir;
  ASSERT_TRUE(wp::writePdf({&doc}, dir.file("s.pdf"), {}));
  const QString sizes = test::toolOutput("pdfinfo", {"-f", "1", "-l", "2", dir.file("s.pdf")});
  EXPECT_TRUE(sizes.contains(QRegularExpression("Page +1 size: +595(\\.\\d+)? x 84[12]"))) << sizes.toStdString();
  EXPECT_TRUE(sizes.contains(QRegularExpression("Page +2 size: +595(\\.\\d+)? x 4(19|20)"))) << sizes.toStdString();
  const QStringList pages = test::pdfText(dir.file("s.pdf")).split('\f');
  EXPECT_TRUE(pages.value(1).contains("Ende"));

  // The view shows the pages at their sizes.
  wp::PageView view;
  showAtFullSize(view, doc);
  EXPECT_GT(view.pageRect(0).height(), view.pageRect(1).height() + 100);
  EXPECT_EQ(view.pageRect(1).top(), view.pageRect(0).bottom() + 1 + 12);

  // A section started inside another comes after it; a section's page can be set up again.
  QTextCursor inner(doc.body());
  inner.setPosition(doc.body()->find(QStringLiteral("Ende")).selectionStart());
  wp::PageSetup a4;
  doc.insertSection(inner, a4);
  EXPECT_EQ(doc.sectionCount(), 3);
  EXPECT_EQ(doc.sectionOf(doc.body()->find(QStringLiteral("Ende")).selectionStart()), 2);
  EXPECT_EQ(doc.sectionOf(moved), 1);
  EXPECT_EQ(doc.pageCount(), 3);
  test::ScriptedPrompter prompter;
  prompter.modal([](QDialog& d) {
    auto* f = d.findChild<QComboBox*>("cbFormat");
    EXPECT_EQ(f->currentText(), "A5");
    EXPECT_EQ(d.findChild<QComboBox*>("cbAusrichtung")->currentIndex(), 1);
    f->setCurrentIndex(f->findText("A4"));
    d.findChild<QComboBox*>("cbAusrichtung")->setCurrentIndex(0);
    d.findChild<QDoubleSpinBox*>("edRandLinks")->setValue(2.5);
    d.findChild<QDoubleSpinBox*>("edRandRechts")->setValue(2);
    d.accept();
    return d.result();
  });
  ASSERT_TRUE(wp::pageSetupDialog(doc, nullptr, 1));
  EXPECT_EQ(doc.pageSetupOf(1).paperMm, QSizeF(210, 297));
  EXPECT_EQ(doc.pageSetupOf(0), doc.pageSetup());
  EXPECT_NEAR(doc.body()->documentLayout()->blockBoundingRect(doc.body()->findBlock(moved)).width(), wp::mmToLayout(165), 1);
}

}  // namespace

namespace {

TEST(WpLayout, TextFlowsAroundAFloatingPicture) {
  for (bool right : {false, true}) {
    wp::Document doc;
    QTextCursor c(doc.body());
    doc.insertFloatingImage(c, test::imageBytes(Qt::red, "PNG", 80, 60), QSizeF(40, 30), right);
    const QString words = QString(QStringLiteral("Wort ")).repeated(200);
    c.insertText(words);
    const QTextBlock text = doc.body()->findBlock(doc.body()->find(QStringLiteral("Wort")).selectionStart());
    doc.pageCount();
    const QTextLine first = text.layout()->lineAt(0);
    // Beside the picture the lines are shorter; below it they have the full width.
    EXPECT_LT(first.width(), doc.bodySizeLayout().width() - wp::mmToLayout(40) + 1) << right;
    EXPECT_EQ(first.x() > wp::mmToLayout(40), !right) << right;
    const QTextLine last = text.layout()->lineAt(text.layout()->lineCount() - 2);
    EXPECT_NEAR(last.width(), doc.bodySizeLayout().width(), 1) << right;
    // The picture is painted where the layout put it.
    const QImage page = wp::renderPage(doc, 0, 96);
    const double px = 96 / 25.4;
    const int x = right ? qRound((25 + 165 - 20) * px) : qRound((25 + 20) * px);
    EXPECT_EQ(page.pixelColor(x, qRound((20 + 15) * px)), QColor(Qt::red)) << right;
    wp::Document copy;
    wp::copyDocument(copy, doc);
    EXPECT_EQ(wp::saveNative(copy), wp::saveNative(doc));
  }
}

}  // namespace

namespace {

// The top of a table row: its first cell's text less the cell's top padding.
double tableRowTop(QTextTable* t, int row) {
  const QTextTableCell cell = t->cellAt(row, 0);
  const QTextCharFormat cf = cell.format();
  const double padding = cf.hasProperty(QTextFormat::TableCellTopPadding)
                             ? cf.doubleProperty(QTextFormat::TableCellTopPadding)
                             : t->format().cellPadding();
  return t->document()->documentLayout()->blockBoundingRect(cell.firstCursorPosition().block()).top() - padding;
}

TEST(WpLayout, ExactAndMinimumRowHeights) {
  wp::Document doc;
  QTextCursor c(doc.body());
  QTextTable* t = doc.insertTable(c, 3, {40, 40});
  for (int r = 0; r < 3; ++r) t->cellAt(r, 0).firstCursorPosition().insertText(QStringLiteral("Fach"));
  wp::Document::setRowHeight(t, 0, 10, true);
  wp::Document::setRowHeight(t, 1, 15, false);
  // A text of three lines: the minimum height gives way, the row grows.
  QTextCursor tall = t->cellAt(2, 1).firstCursorPosition();
  tall.insertText(QStringLiteral("a") + QChar::LineSeparator + "b" + QChar::LineSeparator + "c");
  wp::Document::setRowHeight(t, 2, 5, false);
  doc.pageCount();
  QAbstractTextDocumentLayout* layout = doc.body()->documentLayout();
  auto rowTop = [&](int r) { return tableRowTop(t, r); };
  EXPECT_NEAR(rowTop(1) - rowTop(0), wp::mmToLayout(10), 1.5);
  EXPECT_NEAR(rowTop(2) - rowTop(1), wp::mmToLayout(15), 1.5);
  EXPECT_GT(layout->frameBoundingRect(t).bottom() - rowTop(2), wp::mmToLayout(5) + 20);
  bool exact = false;
  EXPECT_DOUBLE_EQ(wp::Document::rowHeight(t, 0, &exact), 10);
  EXPECT_TRUE(exact);
  EXPECT_DOUBLE_EQ(wp::Document::rowHeight(t, 1, &exact), 15);
  EXPECT_FALSE(exact);
  // Removing the height lets the row shrink to its text.
  wp::Document::setRowHeight(t, 1, 0, false);
  doc.pageCount();
  EXPECT_LT(rowTop(2) - rowTop(1), wp::mmToLayout(8));
}

// Rows of an exact height whose cells stand in the middle, in fonts of several sizes: the lines round
// the table end where the table does, above the paragraph after it.
TEST(WpLayout, TheParagraphAfterExactRowsStandsBelowTheirLines) {
  wp::Document doc;
  QTextCursor c(doc.body());
  QTextTable* t = doc.insertTable(c, 2, {40, 30, 10});
  for (int r = 0; r < 2; ++r) {
    for (int col = 0; col < 3; ++col) {
      QTextTableCell cell = t->cellAt(r, col);
      QTextTableCellFormat cf = cell.format().toTableCellFormat();
      if (col < 2) cf.setVerticalAlignment(QTextCharFormat::AlignMiddle);
      cell.setFormat(cf);
      QTextCharFormat font;
      font.setFontPointSize(col == 0 ? 9 : 12);
      cell.firstCursorPosition().insertText(col == 2 ? QString() : QStringLiteral("Sport"), font);
    }
    wp::Document::setRowHeight(t, r, 6, true);
  }
  // The lines are the rows' height apart; below them, beside the word after the table, nothing is drawn.
  const test::DrawnColumn drawn = test::linesAboveTextAfter(doc, 60);
  EXPECT_NEAR(drawn.last - drawn.first, wp::mmToLayout(12), 3);
  EXPECT_LE(drawn.last, drawn.after);
}

TEST(WpLayout, ExactRowCutsWhatDoesNotFit) {
  // The same table twice: the middle row of an exact height of one line holds one line, or three.
  auto build = [](wp::Document& doc, bool threeLines) {
    QTextCursor c(doc.body());
    QTextTable* t = doc.insertTable(c, 3, {40, 40});
    t->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("Kopf"));
    t->cellAt(1, 0).firstCursorPosition().insertText(QStringLiteral("Fach"));
    QString text = QStringLiteral("Erste");
    if (threeLines) text += QChar(QChar::LineSeparator) + QStringLiteral("Zweite") + QChar(QChar::LineSeparator) + "Dritte";
    t->cellAt(1, 1).firstCursorPosition().insertText(text);
    t->cellAt(2, 0).firstCursorPosition().insertText(QStringLiteral("Unten"));
    wp::Document::setRowHeight(t, 1, 6, true);
    doc.pageCount();
    return t;
  };
  wp::Document one, three;
  QTextTable* t1 = build(one, false);
  QTextTable* t3 = build(three, true);
  EXPECT_NEAR(tableRowTop(t3, 2) - tableRowTop(t3, 1), wp::mmToLayout(6), 1.0);
  EXPECT_NEAR(tableRowTop(t3, 2), tableRowTop(t1, 2), 0.01);
  EXPECT_DOUBLE_EQ(one.body()->documentLayout()->frameBoundingRect(t1).height(),
                   three.body()->documentLayout()->frameBoundingRect(t3).height());
  // The page looks the same: the cut lines are not painted, the first line where a line of the row's
  // height puts it.
  EXPECT_EQ(wp::renderPage(three, 0, 96), wp::renderPage(one, 0, 96));

  // In the PDF the first line and the row below are there, the cut lines are not.
  test::TempDir dir;
  const QString pdf = dir.file(QStringLiteral("exakt.pdf"));
  ASSERT_TRUE(wp::writePdf({&three}, pdf, {}));
  const QString text = test::pdfText(pdf);
  EXPECT_TRUE(text.contains(QStringLiteral("Erste"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Unten")));
  EXPECT_FALSE(text.contains(QStringLiteral("Zweite")));
  EXPECT_FALSE(text.contains(QStringLiteral("Dritte")));

  // An exact row tall enough for three lines shows all three, from the top.
  wp::Document::setRowHeight(t3, 1, 20, true);
  three.pageCount();
  EXPECT_NEAR(tableRowTop(t3, 2) - tableRowTop(t3, 1), wp::mmToLayout(20), 1.0);
  ASSERT_TRUE(wp::writePdf({&three}, pdf, {}));
  const QString tall = test::pdfText(pdf);
  for (const char* zeile : {"Erste", "Zweite", "Dritte", "Unten"})
    EXPECT_TRUE(tall.contains(QString::fromUtf8(zeile))) << zeile << "\n" << tall.toStdString();

  // A minimum height again: the row grows to its three lines.
  wp::Document::setRowHeight(t3, 1, 6, false);
  three.pageCount();
  EXPECT_GT(tableRowTop(t3, 2) - tableRowTop(t3, 1), wp::mmToLayout(6) + 20);
}

TEST(WpLayout, ClicksAndSelectionsInAnExactRowFindTheShownLines) {
  wp::Document doc;
  QTextCursor c(doc.body());
  QTextTable* t = doc.insertTable(c, 2, {40, 40});
  t->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("Kopf"));
  QTextCursor cell = t->cellAt(1, 1).firstCursorPosition();
  const int start = cell.position();
  cell.insertText(QStringLiteral("Erste") + QChar(QChar::LineSeparator) + QStringLiteral("Zweite") +
                  QChar(QChar::LineSeparator) + QStringLiteral("Dritte"));
  wp::Document::setRowHeight(t, 1, 20, true);
  doc.pageCount();
  const QTextBlock block = t->cellAt(1, 1).firstCursorPosition().block();
  const QRectF rect = doc.body()->documentLayout()->blockBoundingRect(block);
  const QTextLine first = block.layout()->lineAt(0);
  const double lineHeight = first.height();
  const double firstTop = rect.top() + first.y();
  // The lines lie on top of each other in the layout; a click finds the line that is shown there.
  struct Case {
    double y;
    int from, to;  // expected position range in the cell's text
  } cases[] = {{firstTop + lineHeight / 2, 0, 5}, {firstTop + 1.5 * lineHeight, 6, 12}, {firstTop + 2.5 * lineHeight, 13, 19},
               // below the last shown line: the last line
               {firstTop + 3.5 * lineHeight, 13, 19}};
  for (const Case& k : cases) {
    const int pos = doc.hitTest(wp::Part::Body, QPointF(rect.left() + 30, k.y)) - start;
    EXPECT_GE(pos, k.from) << k.y;
    EXPECT_LE(pos, k.to) << k.y;
  }
  // A click at the end of the second line's text puts the caret behind "Zweite".
  EXPECT_EQ(doc.hitTest(wp::Part::Body, QPointF(rect.right() - 1, firstTop + 1.5 * lineHeight)) - start, 12);

  // The selection is shown in the cell.
  auto selectedPixels = [&](const QTextCursor* cursor) {
    QImage img(QSize(800, 1130), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    doc.paintPage(p, 0, 96, 96, wp::PaintTarget::Screen, cursor, false);
    p.end();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (img.pixelColor(x, y) == QColor(0x99, 0xc9, 0xff)) ++n;
    return n;
  };
  QTextCursor sel(doc.body());
  sel.setPosition(start + 6);
  sel.setPosition(start + 12, QTextCursor::KeepAnchor);
  EXPECT_EQ(selectedPixels(nullptr), 0);
  EXPECT_GT(selectedPixels(&sel), 50);
}

}  // namespace

namespace {

TEST(WpLayout, TableBordersAreDrawnOnScreenAndInPdf) {
  wp::Document doc;
  QTextCursor c(doc.body());
  QTextTable* t = doc.insertTable(c, 2, {40, 40});
  t->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("A"));
  // Dark pixels in a narrow band around the line between the two columns, 40 mm right of the margin,
  // in the height of the table, where no text stands.
  const auto linePixels = [&](const QImage& page, double dpi) {
    const double px = dpi / 25.4;
    int n = 0;
    for (int x = qRound((25 + 39) * px); x < qRound((25 + 41) * px); ++x)
      for (int y = qRound(21 * px); y < qRound(24 * px); ++y)
        if (page.pixelColor(x, y).lightness() < 160) ++n;
    return n;
  };
  EXPECT_GT(linePixels(wp::renderPage(doc, 0, 96), 96), 0);
  EXPECT_GT(linePixels(wp::renderPage(doc, 0, 300), 300), 0);
  // Rows of a minimum height: every row, the last one too, is framed at its height.
  for (int r = 0; r < 2; ++r) wp::Document::setRowHeight(t, r, 9, false);
  const QImage page = wp::renderPage(doc, 0, 96);
  QList<int> lines;
  const int x = qRound((25 + 60) * 96 / 25.4);
  for (int y = 0; y < qRound(60 * 96 / 25.4); ++y)
    if (page.pixelColor(x, y).lightness() < 160 && (lines.isEmpty() || lines.last() < y - 1)) lines.append(y);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_NEAR(lines[1] - lines[0], wp::mmToLayout(9), 2);
  EXPECT_NEAR(lines[2] - lines[1], wp::mmToLayout(9), 2);
  // A borderless table shows none.
  QTextTableFormat none = t->format();
  none.setBorder(0);
  t->setFormat(none);
  EXPECT_EQ(linePixels(wp::renderPage(doc, 0, 96), 96), 0);
}

TEST(WpLayout, GridLinesShowTablesWithoutBordersOnTheScreenOnly) {
  wp::Document doc;
  QTextCursor c(doc.body());
  QTextTable* t = doc.insertTable(c, 2, {40, 40});
  QTextTableFormat none = t->format();
  none.setBorder(0);
  none.setBorderStyle(QTextFrameFormat::BorderStyle_None);
  t->setFormat(none);
  t->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("ohne Rahmen"));
  const QImage plain = wp::renderPage(doc, 0, 96);
  doc.setGridLinesShown(true);
  const QImage grid = wp::renderPage(doc, 0, 96);
  EXPECT_NE(grid, plain);
  // A line at the right edge of the first column, 40 mm from the left margin.
  const double px = 96 / 25.4;
  int grey = 0;
  for (int x = qRound((25 + 38) * px); x < qRound((25 + 42) * px); ++x)
    for (int y = qRound(20 * px); y < qRound(30 * px); ++y)
      if (grid.pixelColor(x, y).lightness() < 240) ++grey;
  EXPECT_GT(grey, 3);
  // Printing and PDF never show them.
  QImage printed(plain.size(), QImage::Format_RGB32);
  printed.fill(Qt::white);
  QPainter p(&printed);
  doc.paintPage(p, 0, 96, 96, wp::PaintTarget::Printer);
  p.end();
  EXPECT_EQ(printed, plain);
  EXPECT_FALSE(wp::saveNative(doc).contains("grid"));
}

}  // namespace

namespace {

TEST(WpLayout, TurnedTextStandsUpInPdfAndStaysTurnedThroughAFile) {
  test::TempDir dir;
  wp::Document doc;
  QTextCursor c(doc.body());
  c.insertText(QStringLiteral("Waagerecht "));
  QTextCharFormat f;
  f.setFontPointSize(12);
  c.setCharFormat(f);
  doc.insertTurnedText(c, QStringLiteral("Senkrecht"));
  c.insertText(QStringLiteral(" danach"));
  // As tall as the text is long, as wide as a line is high.
  doc.pageCount();
  const QTextLine line = doc.body()->firstBlock().layout()->lineAt(0);
  EXPECT_GT(line.height(), 3 * lineHeight());

  wp::Document reloaded;
  ASSERT_TRUE(wp::loadNative(reloaded, wp::saveNative(doc)));
  for (const wp::Document* d : {&doc, &reloaded}) {
    const QString pdf = dir.file(d == &doc ? "a.pdf" : "b.pdf");
    ASSERT_TRUE(wp::writePdf({d}, pdf, {}));
    const QMap<QString, QRectF> words = test::pdfWordBoxes(pdf);
    ASSERT_TRUE(words.contains("Senkrecht")) << QStringList(words.keys()).join(' ').toStdString();
    EXPECT_GT(words.value("Senkrecht").height(), 3 * words.value("Senkrecht").width());
    EXPECT_GT(words.value("Waagerecht").width(), 3 * words.value("Waagerecht").height());
    EXPECT_GT(words.value("danach").width(), words.value("danach").height());
  }
  // The object keeps its text and its font size; ordinary text after it is no turned text.
  QTextCursor at(reloaded.body());
  at.setPosition(12);
  EXPECT_EQ(at.charFormat().objectType(), wp::TurnedTextObject);
  EXPECT_EQ(at.charFormat().stringProperty(wp::ObjectTextProperty), "Senkrecht");
  EXPECT_EQ(at.charFormat().fontPointSize(), 12);
  at.setPosition(13);
  EXPECT_EQ(at.charFormat().objectType(), QTextFormat::NoObject);
  // Typed right after it, text is ordinary text.
  wp::Editor ed;
  ed.setWpDocument(&reloaded);
  QTextCursor after(reloaded.body());
  after.setPosition(12);
  ed.setTextCursor(after);
  QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
  QCoreApplication::sendEvent(&ed, &key);
  at.setPosition(13);
  EXPECT_EQ(reloaded.body()->characterAt(12), QChar('x'));
  EXPECT_FALSE(at.charFormat().hasProperty(wp::ObjectTextProperty));
}

}  // namespace

// A paragraph that crosses the page cut: each page of the PDF holds the lines it shows and no other,
// also not the first line of the next page nor the last of the page before (clipped, but still text).
TEST(WpLayout, EachPageOfThePdfHoldsOnlyItsOwnLines) {
  wp::Document doc;
  QTextCursor c = spacer(doc, 2.5);
  const QList<int> starts = paragraph(c, 6);
  c.insertBlock(QTextBlockFormat());
  c.insertText(QStringLiteral("Anhang: Termine"));
  ASSERT_EQ(doc.pageCount(), 2);
  ASSERT_EQ(doc.pageOfPosition(starts.first()), 0);
  ASSERT_EQ(doc.pageOfPosition(starts.last()), 1);
  QStringList lines{QStringLiteral("Abstand")};
  for (int i = 1; i <= 6; ++i) lines << QStringLiteral("Zeile %1").arg(i);
  lines << QStringLiteral("Anhang: Termine");
  test::TempDir dir;
  const QString pdf = dir.file(QStringLiteral("schnitt.pdf"));
  ASSERT_TRUE(wp::writePdf({&doc}, pdf, {}));
  const QStringList pages = test::pdfText(pdf).split(QChar('\f'));
  ASSERT_GE(pages.size(), 2);
  QStringList found;  // the lines in the order the pages give them
  for (int p = 0; p < 2; ++p)
    for (const QString& l : pages.at(p).split('\n', Qt::SkipEmptyParts))
      if (!l.trimmed().isEmpty()) found << l.trimmed();
  EXPECT_EQ(found.join('|').toStdString(), lines.join('|').toStdString());
  // The cut lies where the layout put it.
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(pages.at(doc.pageOfPosition(starts.at(i))).contains(QStringLiteral("Zeile %1").arg(i + 1)), true) << i;
}

// Rows of an exact height keep their height and show a cell's text where its vertical alignment puts
// it (the grade table centres subjects and grades), on screen and in the PDF alike.
TEST(WpLayout, ExactRowsAlignTheirTextVertically) {
  wp::Document doc;
  QTextCursor c(doc.body());
  QTextTable* t = doc.insertTable(c, 2, {40, 40, 40});
  const QList<std::pair<QTextCharFormat::VerticalAlignment, QString>> columns = {
      {QTextCharFormat::AlignMiddle, QStringLiteral("Mathe")},
      {QTextCharFormat::AlignBottom, QStringLiteral("Unten")},
      {QTextCharFormat::AlignTop, QStringLiteral("Oben")}};
  for (int col = 0; col < 3; ++col) {
    QTextTableCell cell = t->cellAt(0, col);
    QTextCharFormat cf = cell.format();
    cf.setVerticalAlignment(columns.at(col).first);
    cell.setFormat(cf);
    cell.firstCursorPosition().insertText(columns.at(col).second);
  }
  t->cellAt(1, 0).firstCursorPosition().insertText(QStringLiteral("Kunst"));
  for (int r = 0; r < 2; ++r) wp::Document::setRowHeight(t, r, 10, true);
  doc.pageCount();
  ASSERT_NEAR(tableRowTop(t, 1) - tableRowTop(t, 0), wp::mmToLayout(10), 1.0);
  const QPointF body = doc.partRect(wp::Part::Body, 0).topLeft();
  const double rowTop = body.y() + tableRowTop(t, 0), rowBottom = body.y() + tableRowTop(t, 1);
  const double middle = (rowTop + rowBottom) / 2;
  test::TempDir dir;
  const QString pdf = dir.file(QStringLiteral("noten.pdf"));
  ASSERT_TRUE(wp::writePdf({&doc}, pdf, {}));
  const int dpi = qRound(wp::layoutDpi());
  const QList<std::pair<const char*, QImage>> pages = {{"screen", wp::renderPage(doc, 0, dpi)},
                                                       {"pdf", test::pdfPageImage(pdf, 1, dpi)}};
  for (const auto& [name, page] : pages) {
    ASSERT_FALSE(page.isNull()) << name;
    for (int col = 0; col < 3; ++col) {
      // The ink of the cell's word, between the row's lines.
      const QRectF text = doc.body()->documentLayout()->blockBoundingRect(t->cellAt(0, col).firstCursorPosition().block());
      int top = -1, bottom = -1;
      for (int y = int(rowTop) + 3; y < int(rowBottom) - 2; ++y)
        for (int x = int(body.x() + text.left()); x < int(body.x() + text.left() + 25); ++x)
          if (qGray(page.pixel(x, y)) < 128) {
            if (top < 0) top = y;
            bottom = y;
          }
      ASSERT_GE(top, 0) << name << col;
      const double centre = (top + bottom) / 2.0;
      if (columns.at(col).first == QTextCharFormat::AlignMiddle)
        EXPECT_NEAR(centre, middle, 2.5) << name;
      else if (columns.at(col).first == QTextCharFormat::AlignBottom)
        EXPECT_GT(centre, middle + 4) << name;
      else
        EXPECT_LT(centre, middle - 4) << name;
    }
  }
}

// An empty paragraph is as tall as its font's line, also directly before a table (Qt gives that one
// no height): the table stands a line below the paragraph before, on screen and in the PDF, and a
// click on that line puts the caret there.
TEST(WpLayout, AnEmptyParagraphBeforeATableHasItsLine) {
  wp::Document doc;
  QTextCursor c(doc.body());
  c.insertText(QStringLiteral("Davor"));
  c.insertBlock();
  c.insertBlock();
  c.insertText(QStringLiteral("Leer"));
  c.insertBlock();
  const int empty = c.position();
  QTextTable* t = doc.insertTable(c, 1, {40});
  t->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("Zelle"));
  ASSERT_EQ(doc.body()->findBlock(empty).length(), 1);
  ASSERT_EQ(t->firstPosition(), empty + 1);
  doc.pageCount();
  const int davor = 0, leer = doc.body()->findBlock(empty).previous().position();
  const int zelle = t->cellAt(0, 0).firstCursorPosition().position();
  const double line = lineHeight();
  // "Leer" and "Zelle" stand alike below an empty paragraph each (the cell a little lower by its
  // padding and border).
  const double byEmpty = doc.lineRect(leer).top() - doc.lineRect(davor).top();
  const double byEmptyBeforeTable = doc.lineRect(zelle).top() - doc.lineRect(leer).top();
  EXPECT_NEAR(byEmpty, 2 * line, 0.5);
  EXPECT_NEAR(byEmptyBeforeTable, byEmpty, 4);
  EXPECT_NEAR(doc.lineRect(empty).top() - doc.lineRect(leer).top(), line, 0.5);
  // A click on the empty line finds it, one in the cell the cell.
  const QRectF emptyLine = doc.lineRect(empty);
  EXPECT_EQ(doc.hitTest(wp::Part::Body, emptyLine.center()), empty);
  EXPECT_EQ(doc.hitTest(wp::Part::Body, doc.lineRect(zelle).center() + QPointF(2, 0)) / 10, zelle / 10);
  // On paper alike.
  test::TempDir dir;
  const QString pdf = dir.file(QStringLiteral("leer.pdf"));
  ASSERT_TRUE(wp::writePdf({&doc}, pdf, {}));
  const QMap<QString, QRectF> words = test::pdfWordBoxes(pdf);
  ASSERT_TRUE(words.contains("Davor") && words.contains("Leer") && words.contains("Zelle"));
  EXPECT_NEAR(words["Zelle"].top() - words["Leer"].top(), words["Leer"].top() - words["Davor"].top(), 3);
}
