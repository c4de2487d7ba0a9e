/*
 * Draws a horizontal and a vertical ruler beside a PageView, and lets the mouse edit the indents
 * and tab stops of the paragraph under the text cursor. The horizontal ruler reads that block's
 * format into millimetre marks counted from the left text margin of the cursor's page. It paints
 * those marks. On a press it grabs a nearby mark or adds a tab, and on release it turns the drop
 * point into a tab move or removal, or an indent change. Every edit goes through apply, which
 * changes the cursor's blocks, marks the document modified, repaints and emits changed. The
 * vertical ruler only paints, one band per visible page.
 */
#include "platform/wp/Ruler.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include "platform/wp/DialogTools.h"
#include "platform/wp/Document.h"
#include "platform/wp/PageView.h"

namespace wp {

namespace {

constexpr int kHeight = 24;
constexpr double kGrab = 5;  // pixels within which a mark is taken by the mouse

// Layout lengths count layoutDpi() units per inch, so dividing by it and multiplying by 25.4 gives
// millimetres.
double layoutToMm(double px) { return px * 25.4 / layoutDpi(); }

// Tabs in position order, so that the index of a tab is the same on the ruler and in the format.
QList<QTextOption::Tab> sortedTabs(QList<QTextOption::Tab> tabs) {
  std::sort(tabs.begin(), tabs.end(), [](const QTextOption::Tab& a, const QTextOption::Tab& b) { return a.position < b.position; });
  return tabs;
}

}  // namespace

// Repaints on cursor moves because the marks come from the cursor's block, and on zoom or view
// changes because the pixel positions shift.
Ruler::Ruler(PageView* view, QWidget* parent) : QWidget(parent), m_view(view) {
  setObjectName(QStringLiteral("Lineal"));
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  const auto refresh = [this] { update(); };
  connect(view, &PageView::cursorMoved, this, refresh);
  connect(view, &PageView::zoomChanged, this, refresh);
  connect(view, &PageView::viewChanged, this, refresh);
}

QSize Ruler::sizeHint() const { return QSize(400, kHeight); }

double Ruler::pixelsPerMm() const { return m_view->pixelsPerMm(); }

// Maps the top-left of the cursor's page from viewport to global to ruler coordinates, then adds
// the left margin scaled by pixels per millimetre, so every millimetre value on this ruler counts
// from the text margin. Returns 0 without a document.
double Ruler::marginX() const {
  const Document* doc = m_view->wpDocument();
  if (!doc) return 0;
  const QRect page = m_view->pageRect(m_view->cursorPage());
  const QPoint topLeft = mapFromGlobal(m_view->viewport()->mapToGlobal(page.topLeft()));
  return topLeft.x() + doc->pageSetupOf(m_view->cursorPage()).marginsMm.left() * pixelsPerMm();
}

// The two functions are inverses. With marginX 100 and 4 px per mm, 10 mm maps to x 140, and x 140
// maps back to 10 mm.
double Ruler::xOfMm(double mm) const { return marginX() + mm * pixelsPerMm(); }
double Ruler::mmOfX(double x) const { return (x - marginX()) / pixelsPerMm(); }

// firstIndent is absolute rather than relative to the left indent. A left margin of 10 mm and a
// text indent of -5 mm put the first-line mark at 5 mm. rightIndent counts inward from the right
// end of the text width.
Ruler::Marks Ruler::marks() const {
  Marks m;
  const Document* doc = m_view->wpDocument();
  if (!doc) return m;
  const PageSetup page = doc->pageSetupOf(m_view->cursorPage());
  m.textWidth = page.paperMm.width() - page.marginsMm.left() - page.marginsMm.right();
  const QTextBlockFormat bf = m_view->textCursor().blockFormat();
  m.leftIndent = layoutToMm(bf.leftMargin());
  m.firstIndent = m.leftIndent + layoutToMm(bf.textIndent());
  m.rightIndent = layoutToMm(bf.rightMargin());
  for (QTextOption::Tab t : sortedTabs(bf.tabPositions())) {
    t.position = layoutToMm(t.position);
    m.tabs.append(t);
  }
  return m;
}

// Refuses without a document, with a null cursor, or in read-only mode, returning false with
// nothing modified, repainted or emitted.
bool Ruler::apply(const std::function<void(QTextBlockFormat&)>& change) {
  Document* doc = m_view->wpDocument();
  QTextCursor c = m_view->textCursor();
  if (!doc || c.isNull() || m_view->readOnly()) return false;
  dialogs::forEachBlock(c, change);
  doc->setModified(true);
  update();
  emit changed();
  return true;
}

// A negative position is rejected. The list is re-sorted after appending, so ruler indices keep
// following position order.
bool Ruler::addTab(double mm, QTextOption::TabType type) {
  if (mm < 0) return false;
  return apply([mm, type](QTextBlockFormat& bf) {
    QList<QTextOption::Tab> tabs = bf.tabPositions();
    tabs.append(QTextOption::Tab(mmToLayout(mm), type));
    bf.setTabPositions(sortedTabs(tabs));
  });
}

bool Ruler::removeTab(int index) {
  // The index is checked against the cursor block's tabs, and checked again in the lambda because
  // other blocks under the cursor may hold fewer tabs.
  if (index < 0 || index >= marks().tabs.size()) return false;
  return apply([index](QTextBlockFormat& bf) {
    QList<QTextOption::Tab> tabs = sortedTabs(bf.tabPositions());
    if (index < tabs.size()) tabs.removeAt(index);
    bf.setTabPositions(tabs);
  });
}

bool Ruler::moveTab(int index, double mm) {
  if (index < 0 || index >= marks().tabs.size() || mm < 0) return false;
  return apply([index, mm](QTextBlockFormat& bf) {
    QList<QTextOption::Tab> tabs = sortedTabs(bf.tabPositions());
    if (index < tabs.size()) tabs[index].position = mmToLayout(mm);
    // Re-sorting means a tab dragged past a neighbour changes its index.
    bf.setTabPositions(sortedTabs(tabs));
  });
}

// The left indent is clamped at 0, and the text indent is stored relative to that clamped value,
// so the first line lands at firstMm. For example, left -3 and first 5 give left 0 and text indent
// 5.
bool Ruler::setIndents(double leftMm, double firstMm, double rightMm) {
  return apply([=](QTextBlockFormat& bf) {
    bf.setLeftMargin(mmToLayout(qMax(0.0, leftMm)));
    bf.setTextIndent(mmToLayout(firstMm - qMax(0.0, leftMm)));
    bf.setRightMargin(mmToLayout(qMax(0.0, rightMm)));
  });
}

void Ruler::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  const Document* doc = m_view->wpDocument();
  if (!doc) return;
  const Marks m = marks();
  const PageSetup page = doc->pageSetupOf(m_view->cursorPage());
  const double ppm = pixelsPerMm();
  const double left = marginX();
  const double pageLeft = left - page.marginsMm.left() * ppm;
  const double pageRight = pageLeft + page.paperMm.width() * ppm;
  const QRectF band(pageLeft, 3, pageRight - pageLeft, height() - 8);
  p.fillRect(band, QColor(0xc8, 0xc8, 0xc8));
  p.fillRect(QRectF(left, band.top(), m.textWidth * ppm, band.height()), Qt::white);
  p.setPen(QColor(0x50, 0x50, 0x50));
  QFont f = font();
  f.setPixelSize(8);
  p.setFont(f);
  // Ticks every millimetre where there is room, numbers every centimetre, both ways from the margin.
  const double step = ppm >= 3 ? 1 : ppm >= 1 ? 5 : 10;
  // Starts at the furthest step multiple still inside the left margin. A 25 mm margin with step 5
  // starts at -25 mm, so ticks reach the paper's left edge, and they continue to its right edge.
  for (double mm = -std::floor(page.marginsMm.left() / step) * step; pageLeft + (mm + page.marginsMm.left()) * ppm <= pageRight; mm += step) {
    const double x = left + mm * ppm;
    const long rounded = std::lround(mm);
    // Multiples of 10 mm get a centimetre number, shown without sign on both sides and left out at
    // the margin itself. Multiples of 5 mm get a 5 px tick and the rest a 2 px tick.
    if (rounded % 10 == 0) {
      if (rounded != 0)
        p.drawText(QRectF(x - 10, band.top(), 20, band.height()), Qt::AlignCenter, QString::number(std::labs(rounded / 10)));
    } else {
      const double h = rounded % 5 == 0 ? 5 : 2;
      p.drawLine(QPointF(x, band.center().y() - h / 2), QPointF(x, band.center().y() + h / 2));
    }
  }
  // Indents: the first line's mark points down at the top, the other lines' up at the bottom.
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0xe8, 0xe8, 0xe8));
  // The tip lies 6 px in from the given edge, with a base 8 px wide on the edge.
  auto triangle = [&](double x, bool down) {
    QPainterPath path;
    const double y = down ? 0 : height() - 1;
    const double d = down ? 6 : -6;
    path.moveTo(x, y + d);
    path.lineTo(x - 4, y);
    path.lineTo(x + 4, y);
    path.closeSubpath();
    p.drawPath(path);
  };
  triangle(xOfMm(m.firstIndent), true);
  triangle(xOfMm(m.leftIndent), false);
  triangle(xOfMm(m.textWidth - m.rightIndent), false);
  p.setPen(QPen(Qt::black, 1.5));
  for (const QTextOption::Tab& t : m.tabs) {
    const double x = xOfMm(t.position);
    const double y = band.bottom() - 2;
    p.drawLine(QPointF(x, y - 5), QPointF(x, y));
    // The foot points right for left tabs and left for right tabs, and is centred for every other
    // type.
    if (t.type == QTextOption::LeftTab) p.drawLine(QPointF(x, y), QPointF(x + 4, y));
    else if (t.type == QTextOption::RightTab) p.drawLine(QPointF(x - 4, y), QPointF(x, y));
    else p.drawLine(QPointF(x - 3, y), QPointF(x + 3, y));
  }
}

void Ruler::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !m_view->wpDocument()) return;
  const Marks m = marks();
  const double x = e->position().x();
  const double y = e->position().y();
  m_drag = Drag::None;
  m_dragTab = -1;
  // Tabs are tested before indents, and the first tab within kGrab wins.
  for (int i = 0; i < m.tabs.size(); ++i)
    if (qAbs(xOfMm(m.tabs.at(i).position) - x) <= kGrab) {
      m_drag = Drag::Tab;
      m_dragTab = i;
      return;
    }
  // The first-line and left marks can share an x, so the upper half picks the first-line mark and
  // the lower half the left one.
  if (qAbs(xOfMm(m.firstIndent) - x) <= kGrab && y < height() / 2) m_drag = Drag::First;
  else if (qAbs(xOfMm(m.leftIndent) - x) <= kGrab) m_drag = Drag::Left;
  else if (qAbs(xOfMm(m.textWidth - m.rightIndent) - x) <= kGrab) m_drag = Drag::Right;
  if (m_drag != Drag::None) return;
  // A click at 13.7 mm rounds 13.7 / 2.5 = 5.48 to 5 and adds a tab at 12.5 mm. Clicks at or
  // beyond either margin add nothing.
  const double mm = mmOfX(x);
  // Tabs sit on the quarter centimetre, inside the text's width.
  if (mm > 0 && mm < m.textWidth) addTab(std::round(mm / 2.5) * 2.5);
}

void Ruler::mouseMoveEvent(QMouseEvent* e) {
  if (m_drag == Drag::None) return;
  // Only signals the outcome. The release test uses a wider vertical band than the widget's rect.
  setCursor(rect().contains(e->position().toPoint()) ? Qt::SizeHorCursor : Qt::ForbiddenCursor);
}

void Ruler::mouseReleaseEvent(QMouseEvent* e) {
  // The drag state is cleared first, so every release ends the drag, even on the early return.
  const Drag drag = std::exchange(m_drag, Drag::None);
  unsetCursor();
  if (drag == Drag::None) return;
  const Marks m = marks();
  // Snaps to half millimetres and clamps to the text width. For example, 12.34 becomes 24.68,
  // rounds to 25, and gives 12.5.
  const double mm = qBound(0.0, std::round(mmOfX(e->position().x()) * 2) / 2, m.textWidth);
  // The release counts as inside from one ruler height above to two below. A tab dropped outside
  // that band is removed.
  const bool inside = e->position().y() >= -kHeight && e->position().y() <= 2 * kHeight;
  switch (drag) {
    case Drag::Tab:
      if (!inside) removeTab(m_dragTab);
      else moveTab(m_dragTab, mm);
      break;
    case Drag::Left:
      // The first line keeps its distance from the other lines.
      setIndents(mm, mm + m.firstIndent - m.leftIndent, m.rightIndent);
      break;
    case Drag::First:
      setIndents(m.leftIndent, mm, m.rightIndent);
      break;
    case Drag::Right:
      // The right indent is the distance from the drop point to the right end of the text width.
      setIndents(m.leftIndent, m.firstIndent, m.textWidth - mm);
      break;
    case Drag::None:
      break;
  }
}

// ---- the vertical ruler

VerticalRuler::VerticalRuler(PageView* view, QWidget* parent) : QWidget(parent), m_view(view) {
  // No cursor signal is connected, as this ruler draws nothing from the cursor.
  setObjectName(QStringLiteral("LinealVertikal"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  const auto refresh = [this] { update(); };
  connect(view, &PageView::zoomChanged, this, refresh);
  connect(view, &PageView::viewChanged, this, refresh);
}

QSize VerticalRuler::sizeHint() const { return QSize(kHeight, 400); }

// Gives the y of a distance below the given page's top paper edge, in this widget's coordinates.
double VerticalRuler::yOfMm(int page, double mm) const {
  const QPoint top = mapFromGlobal(m_view->viewport()->mapToGlobal(m_view->pageRect(page).topLeft()));
  return top.y() + mm * m_view->pixelsPerMm();
}

void VerticalRuler::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  const Document* doc = m_view->wpDocument();
  if (!doc || m_view->viewMode() == PageView::ViewMode::Normal) return;  // no pages to measure there
  const double ppm = m_view->pixelsPerMm();
  const double step = ppm >= 3 ? 1 : ppm >= 1 ? 5 : 10;
  QFont f = font();
  f.setPixelSize(8);
  p.setFont(f);
  const QRectF band(3, 0, width() - 8, 0);
  for (int i = 0; i < doc->pageCount(); ++i) {
    const PageSetup page = doc->pageSetupOf(i);
    const double top = yOfMm(i, 0), bottom = yOfMm(i, page.paperMm.height());
    // Pages wholly above are skipped. The loop stops at the first page starting below the widget,
    // with later pages taken to lie further down.
    if (bottom < 0) continue;
    if (top > height()) break;
    p.fillRect(QRectF(band.left(), top, band.width(), bottom - top), QColor(0xc8, 0xc8, 0xc8));
    p.fillRect(QRectF(band.left(), yOfMm(i, page.marginsMm.top()), band.width(),
                      (page.paperMm.height() - page.marginsMm.top() - page.marginsMm.bottom()) * ppm),
               Qt::white);
    p.setPen(QColor(0x50, 0x50, 0x50));
    // Counted from the top margin, as on the horizontal ruler from the left one.
    for (double mm = -std::floor(page.marginsMm.top() / step) * step; mm + page.marginsMm.top() <= page.paperMm.height(); mm += step) {
      const double y = yOfMm(i, page.marginsMm.top() + mm);
      const long rounded = std::lround(mm);
      // Labelling follows the horizontal ruler: centimetre numbers except at the margin, 5 px
      // ticks at 5 mm, and 2 px ticks elsewhere.
      if (rounded % 10 == 0) {
        if (rounded != 0)
          p.drawText(QRectF(band.left(), y - 6, band.width(), 12), Qt::AlignCenter, QString::number(std::labs(rounded / 10)));
      } else {
        const double w = rounded % 5 == 0 ? 5 : 2;
        p.drawLine(QPointF(band.center().x() - w / 2, y), QPointF(band.center().x() + w / 2, y));
      }
    }
  }
}

}  // namespace wp
