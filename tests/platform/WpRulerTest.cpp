// The ruler above the page view: what it shows of the paragraph at the caret, and the tabs and
// indents set by clicking and dragging on it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/wp/Document.h"
#include "platform/wp/PageView.h"
#include "platform/wp/Ruler.h"

namespace {

void mouse(QWidget* w, QEvent::Type type, const QPointF& p) {
  QMouseEvent e(type, p, w->mapToGlobal(p), Qt::LeftButton, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

void drag(wp::Ruler& ruler, double fromMm, double fromY, double toMm, double toY) {
  mouse(&ruler, QEvent::MouseButtonPress, QPointF(ruler.xOfMm(fromMm), fromY));
  mouse(&ruler, QEvent::MouseButtonRelease, QPointF(ruler.xOfMm(toMm), toY));
}

double mm(double layout) { return layout * 25.4 / wp::layoutDpi(); }

TEST(WpRuler, TabsAndIndentsOfTheParagraphAtTheCaret) {
  wp::Document doc;
  QTextCursor c(doc.body());
  c.insertText(QStringLiteral("Erster Absatz"));
  c.insertBlock();
  c.insertText(QStringLiteral("Zweiter Absatz"));
  wp::PageView view;
  view.resize(900, 600);
  view.setWpDocument(&doc);
  view.setZoom(100);
  wp::Ruler ruler(&view);
  ruler.resize(900, 24);
  view.show();
  ruler.show();
  QTextCursor first(doc.body());
  view.setTextCursor(first);
  EXPECT_DOUBLE_EQ(ruler.marks().textWidth, 165);
  EXPECT_NEAR(ruler.mmOfX(ruler.xOfMm(42)), 42, 1e-9);
  // The scale follows the zoom: twice the zoom, twice the pixels per millimetre.
  const double at100 = ruler.xOfMm(100) - ruler.xOfMm(0);
  view.setZoom(200);
  EXPECT_NEAR(ruler.xOfMm(100) - ruler.xOfMm(0), 2 * at100, 0.01);
  view.setZoom(100);

  // A click sets a left tab on the quarter centimetre; a drag moves it, off the ruler removes it.
  mouse(&ruler, QEvent::MouseButtonPress, QPointF(ruler.xOfMm(49.2), 12));
  mouse(&ruler, QEvent::MouseButtonRelease, QPointF(ruler.xOfMm(49.2), 12));
  QList<QTextOption::Tab> tabs = doc.body()->firstBlock().blockFormat().tabPositions();
  ASSERT_EQ(tabs.size(), 1);
  EXPECT_NEAR(mm(tabs[0].position), 50, 1e-9);
  EXPECT_EQ(tabs[0].type, QTextOption::LeftTab);
  EXPECT_TRUE(doc.body()->lastBlock().blockFormat().tabPositions().isEmpty());
  drag(ruler, 50, 12, 70.4, 12);
  EXPECT_NEAR(mm(doc.body()->firstBlock().blockFormat().tabPositions().value(0).position), 70.5, 1e-9);
  drag(ruler, 70.5, 12, 70.5, 200);
  EXPECT_TRUE(doc.body()->firstBlock().blockFormat().tabPositions().isEmpty());

  // The left indent takes the first line with it; the first line's mark moves alone.
  drag(ruler, 0, 22, 20, 22);
  QTextBlockFormat bf = doc.body()->firstBlock().blockFormat();
  EXPECT_NEAR(mm(bf.leftMargin()), 20, 1e-9);
  EXPECT_NEAR(bf.textIndent(), 0, 1e-9);
  drag(ruler, 20, 2, 30, 2);
  bf = doc.body()->firstBlock().blockFormat();
  EXPECT_NEAR(mm(bf.leftMargin()), 20, 1e-9);
  EXPECT_NEAR(mm(bf.textIndent()), 10, 1e-9);
  drag(ruler, 165, 22, 150, 22);
  EXPECT_NEAR(mm(doc.body()->firstBlock().blockFormat().rightMargin()), 15, 1e-9);
  const wp::Ruler::Marks m = ruler.marks();
  EXPECT_NEAR(m.leftIndent, 20, 1e-9);
  EXPECT_NEAR(m.firstIndent, 30, 1e-9);
  EXPECT_NEAR(m.rightIndent, 15, 1e-9);

  // A selection over both paragraphs gives both the tab; read-only views change nothing.
  QTextCursor both(doc.body());
  both.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  view.setTextCursor(both);
  EXPECT_TRUE(ruler.addTab(100, QTextOption::RightTab));
  EXPECT_EQ(doc.body()->lastBlock().blockFormat().tabPositions().value(0).type, QTextOption::RightTab);
  EXPECT_EQ(doc.body()->firstBlock().blockFormat().tabPositions().size(), 1);
  view.setReadOnly(true);
  EXPECT_FALSE(ruler.addTab(120));
}

TEST(WpRuler, TheVerticalRulerFollowsThePagesAndTheZoom) {
  wp::Document doc;
  QTextCursor c(doc.body());
  c.insertText(QStringLiteral("eins"));
  QTextBlockFormat br;
  br.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
  c.insertBlock(br);
  c.insertText(QStringLiteral("zwei"));
  wp::PageView view;
  view.resize(900, 700);
  view.setWpDocument(&doc);
  view.setZoom(100);
  wp::VerticalRuler ruler(&view);
  ruler.resize(24, 700);
  view.show();
  ruler.show();
  const double ppm = view.pixelsPerMm();
  const double pageTop = ruler.mapFromGlobal(view.viewport()->mapToGlobal(view.pageRect(1).topLeft())).y();
  EXPECT_NEAR(ruler.yOfMm(1, 0), pageTop, 1e-9);
  EXPECT_NEAR(ruler.yOfMm(1, 20) - ruler.yOfMm(1, 0), 20 * ppm, 1e-9);
  // Scrolling moves the marks with the pages.
  const double before = ruler.yOfMm(0, 0);
  view.verticalScrollBar()->setValue(100);
  EXPECT_NEAR(ruler.yOfMm(0, 0), before - 100, 1e-9);
  const QImage shot = ruler.grab().toImage();
  EXPECT_FALSE(shot.isNull());
}

}  // namespace
