// The size of pictures: what they get when inserted, the size entry in centimetres, the handles of
// the paged view, and the size kept in our format, RTF and HTML.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include "platform/wp/Dialogs.h"
#include "platform/wp/Document.h"
#include "platform/wp/Format.h"
#include "platform/wp/PageView.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/PageViewDriver.h"
#include "tests/support/ScriptedPrompter.h"

namespace {

QByteArray png(int w, int h) { return test::imageBytes(Qt::darkBlue, "PNG", w, h); }

// Within tolerance mm (a drag on the screen is as exact as its pixels).
void expectSize(const QSizeF& mm, double w, double h, const char* what, double tolerance = 0.3) {
  EXPECT_NEAR(mm.width(), w, tolerance) << what;
  EXPECT_NEAR(mm.height(), h, tolerance) << what;
}

TEST(WpPictures, AnInsertedPictureIsNoWiderThanTheText) {
  wp::Document doc;
  QTextCursor c(doc.body());
  doc.insertImage(c, png(2000, 500));  // 529 mm at 96 dpi: down to the 165 mm between the margins
  expectSize(doc.textPictureSizeMm(wp::Part::Body, 0), 165, 41.25, "wide");
  doc.insertImage(c, png(96, 48));
  expectSize(doc.textPictureSizeMm(wp::Part::Body, 1), 25.4, 12.7, "small, its own size");
  expectSize(doc.pictureSizeMm(QImage(2000, 500, QImage::Format_RGB32)), 165, 41.25, "on the page");
  // In a table cell of 30 mm: the cell's width less its padding.
  c.insertBlock();
  QTextTable* table = doc.insertTable(c, 1, {30});
  QTextCursor cell = table->cellAt(0, 0).firstCursorPosition();
  const int at = cell.position();
  doc.insertImage(cell, png(400, 400));
  const QSizeF inCell = doc.textPictureSizeMm(wp::Part::Body, at);
  EXPECT_LE(inCell.width(), 30);
  EXPECT_GT(inCell.width(), 27);
  EXPECT_NEAR(inCell.width(), inCell.height(), 0.01);
  // In a floating frame the frame follows a new size.
  QTextCursor end(doc.body());
  end.movePosition(QTextCursor::End);
  QTextFrame* frame = doc.insertFloatingImage(end, png(200, 100), {}, false);
  ASSERT_TRUE(doc.setTextPictureSize(wp::Part::Body, frame->firstPosition(), QSizeF(30, 15)));
  EXPECT_NEAR(frame->frameFormat().width().rawValue(), wp::mmToLayout(30), 0.01);
  EXPECT_NEAR(frame->frameFormat().height().rawValue(), wp::mmToLayout(15), 0.01);
}

TEST(WpPictures, TheSizeEntryInCentimetresKeepsTheProportions) {
  test::ScriptedPrompter prompter;
  QSizeF mm(40, 10);
  prompter.modal([](QDialog& d) {
    EXPECT_EQ(d.objectName(), "dlgBildgroesse");
    auto* breite = d.findChild<QDoubleSpinBox*>("edBreite");
    auto* hoehe = d.findChild<QDoubleSpinBox*>("edHoehe");
    EXPECT_DOUBLE_EQ(breite->value(), 4.0);
    breite->setValue(6);
    EXPECT_DOUBLE_EQ(hoehe->value(), 1.5);
    return d.accept(), d.result();
  });
  ASSERT_TRUE(wp::pictureSizeDialog(mm, QSizeF(100, 25)));
  expectSize(mm, 60, 15, "proportional");
  // Without the proportions, and back to the picture's own size.
  prompter.modal([](QDialog& d) {
    d.findChild<QCheckBox*>("cbProportional")->setChecked(false);
    d.findChild<QDoubleSpinBox*>("edHoehe")->setValue(3);
    EXPECT_DOUBLE_EQ(d.findChild<QDoubleSpinBox*>("edBreite")->value(), 6.0);
    return d.accept(), d.result();
  });
  ASSERT_TRUE(wp::pictureSizeDialog(mm, QSizeF(100, 25)));
  expectSize(mm, 60, 30, "free");
  prompter.modal([](QDialog& d) {
    d.findChild<QPushButton*>("btOriginal")->click();
    return d.accept(), d.result();
  });
  ASSERT_TRUE(wp::pictureSizeDialog(mm, QSizeF(100, 25)));
  expectSize(mm, 100, 25, "original");
  prompter.modal([](QDialog& d) { return d.reject(), d.result(); });
  EXPECT_FALSE(wp::pictureSizeDialog(mm, QSizeF(100, 25)));
  expectSize(mm, 100, 25, "cancelled");
}

TEST(WpPictures, ASizeStaysInEveryFormat) {
  wp::Document doc;
  QTextCursor c(doc.body());
  c.insertText("Logo ");
  doc.insertImage(c, png(400, 100));
  ASSERT_TRUE(doc.setTextPictureSize(wp::Part::Body, 5, QSizeF(48, 12)));
  struct Way {
    const char* name;
    std::function<bool(wp::Document&)> back;
  };
  const Way ways[] = {
      {"ours", [&](wp::Document& d) { return wp::loadNative(d, wp::saveNative(doc)); }},
      {"RTF", [&](wp::Document& d) { return wp::fromRtf(d, wp::toRtf(doc)); }},
      {"HTML", [&](wp::Document& d) { return wp::fromHtml(d, wp::toHtml(doc)), true; }},
  };
  for (const Way& w : ways) {
    wp::Document d;
    ASSERT_TRUE(w.back(d)) << w.name;
    const int at = d.body()->toPlainText().indexOf(QChar::ObjectReplacementCharacter);
    ASSERT_GE(at, 0) << w.name;
    expectSize(d.textPictureSizeMm(wp::Part::Body, at), 48, 12, w.name);
  }
  // Plain text has no pictures, nor a placeholder character for them.
  EXPECT_EQ(wp::toPlainText(doc), "Logo ");
}

// Drags a handle of the selected picture.
void dragHandle(test::PageViewDriver& v, wp::PageView::Handle h, const QPoint& by) {
  const QPoint from = v.view.handleRect(h).center();
  ASSERT_FALSE(from.isNull());
  v.drag(from, from + by);
}

TEST(WpPictures, HandlesResizeAPictureInTheTextAndOnThePage) {
  wp::Document doc;
  QTextCursor c(doc.body());
  c.insertText("Logo: ");
  doc.insertImage(c, png(400, 200), QSizeF(40, 20));
  c.insertText(" Ende");
  test::PageViewDriver v(doc);
  const double ppm = v.view.pixelsPerMm();
  const QRectF flow = doc.textPictureRect(6);
  ASSERT_TRUE(flow.isValid());
  EXPECT_NEAR(flow.width(), wp::mmToLayout(40), 0.5);
  EXPECT_FALSE(v.view.selectedPictureRect().isValid());
  // A click on it selects it, and its handles show.
  v.click(v.at(flow.center()));
  EXPECT_EQ(v.view.textCursor().selectionStart(), 6);
  EXPECT_EQ(v.view.textCursor().selectionEnd(), 7);
  const QRect shown = v.view.selectedPictureRect();
  EXPECT_NEAR(shown.width(), 40 * ppm, 2);
  EXPECT_NEAR(shown.height(), 20 * ppm, 2);
  EXPECT_EQ(v.view.handleAt(v.view.handleRect(wp::PageView::BottomRight).center()), wp::PageView::BottomRight);
  // A corner keeps the proportions, a side changes one measure.
  dragHandle(v, wp::PageView::BottomRight, QPoint(qRound(20 * ppm), 0));
  expectSize(doc.textPictureSizeMm(wp::Part::Body, 6), 60, 30, "corner", 0.8);
  EXPECT_TRUE(doc.isModified());
  dragHandle(v, wp::PageView::Bottom, QPoint(0, qRound(-10 * ppm)));
  expectSize(doc.textPictureSizeMm(wp::Part::Body, 6), 60, 20, "side", 0.8);

  // A picture on the page: the side or corner opposite the handle stays in its place.
  doc.setPageImages({wp::PageImage{png(200, 100), QRectF(100, 150, 40, 20), 0, false, false}});
  const QPoint centre = v.view.pageRect(0).topLeft() + (QPointF(120, 160) * ppm).toPoint();
  v.click(centre);
  EXPECT_EQ(v.view.selectedPageImage(), 0);
  dragHandle(v, wp::PageView::Right, QPoint(qRound(10 * ppm), 0));
  QRectF r = doc.pageImages().at(0).rectMm;
  EXPECT_NEAR(r.left(), 100, 0.8);
  expectSize(r.size(), 50, 20, "page, right side", 0.8);
  dragHandle(v, wp::PageView::TopLeft, QPoint(qRound(-25 * ppm), 0));
  r = doc.pageImages().at(0).rectMm;
  expectSize(r.size(), 75, 30, "page, corner", 0.8);
  EXPECT_NEAR(r.right(), 150, 0.8);
  EXPECT_NEAR(r.bottom(), 170, 0.8);
  // A click beside it takes the selection away.
  v.click(v.at(QPointF(2, 2)));
  EXPECT_EQ(v.view.selectedPageImage(), -1);
  EXPECT_FALSE(v.view.selectedPictureRect().isValid());
}

}  // namespace

namespace {

// The page at 96 dpi as printed.
QImage printed(const wp::Document& doc) {
  QImage page(794, 1123, QImage::Format_RGB32);
  page.fill(Qt::white);
  QPainter p(&page);
  doc.paintPage(p, 0, 96, 96, wp::PaintTarget::Printer);
  return page;
}

// Dark pixels (text) in a rectangle of the page.
int ink(const QImage& page, const QRect& r) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += qGray(page.pixel(x, y)) < 80 ? 1 : 0;
  return n;
}

TEST(WpPictures, HeaderTextStaysBesideAPictureItIsKeptOff) {
  const QRectF logoMm(120, 5, 75, 20);  // top right, over the whole right half of the header
  const auto pixels = [](double mm) { return qRound(mm * 96 / 25.4); };
  const QRect logo(pixels(logoMm.left()), pixels(logoMm.top()), pixels(logoMm.width()), pixels(logoMm.height()));
  const QRect beside(logo.left() - pixels(40), logo.top(), pixels(40), logo.height());
  for (bool behind : {true, false}) {
    wp::Document doc;
    QTextCursor h(doc.text(wp::Part::Header));
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    h.setBlockFormat(right);
    h.insertText("Grund- und Mittelschule");
    doc.setPageImages({wp::PageImage{test::imageBytes(Qt::white, "PNG", 100, 40), logoMm, -1, behind, false}});
    const QImage page = printed(doc);
    if (behind) {
      // Under the text: the text runs over it to the margin.
      EXPECT_GT(ink(page, logo), 50);
    } else {
      // Over the text: the text ends before it, nothing of it lies under the picture.
      EXPECT_EQ(ink(page, logo), 0);
      EXPECT_GT(ink(page, beside), 50);
    }
    // The header's own layout stays as it was for the other pages and the editor.
    EXPECT_NEAR(doc.text(wp::Part::Header)->textWidth(), doc.bodySizeLayout().width(), 0.01);
  }
}

TEST(WpPictures, EmptyMergeFieldsShowAPreviewInTheEditorOnly) {
  wp::Document doc;
  QTextCursor c(doc.body());
  doc.insertField(c, wp::FieldKind::Merge, "Name@schule", "");
  c.insertText("|");
  doc.insertField(c, wp::FieldKind::Merge, "Ort@schule", "Dingolfing");
  const auto width = [&] {
    doc.reformat();
    const QTextLayout* l = doc.body()->firstBlock().layout();
    return l && l->lineCount() > 0 ? l->lineAt(0).naturalTextWidth() : 0.0;
  };
  const double plain = width();
  QStringList asked;
  doc.setFieldPreview([&asked](const QString& name) {
    asked << name;
    return QStringLiteral("Grund- und Mittelschule Dingolfing");
  });
  const double shown = width();
  EXPECT_GT(shown, plain + wp::mmToLayout(40));
  EXPECT_TRUE(asked.contains("Name@schule"));
  EXPECT_FALSE(asked.contains("Ort@schule"));  // a field with content shows it
  // Switched off (before printing), the text is as wide as before.
  doc.setFieldPreview({});
  EXPECT_NEAR(width(), plain, 0.5);
  EXPECT_EQ(wp::toPlainText(doc), "|Dingolfing");
}

}  // namespace
