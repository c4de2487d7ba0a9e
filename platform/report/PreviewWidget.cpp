/*
 * Shows all pages of a report one below another. relayout fixes the zoom in the fit modes and
 * gives each page a rectangle in canvas pixels. PageCanvas paints those rectangles from a small
 * cache of rendered pixmaps. pageAt, setCurrentPage and followScroll use the same rectangles to
 * map between scroll position, clicks and page indices. The current page follows the scroll bar
 * unless setCurrentPage moved it, and a click also makes a page current and reports the object
 * under the mouse. Anything that changes sizes calls forget, so cached pictures are rendered
 * again.
 */
#include "platform/report/PreviewWidget.h"

#include <QAction>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>

#include "platform/report/Output.h"
#include "platform/report/Prepared.h"

namespace report {

namespace {
constexpr int kGap = 12;  // pixels around and between the pages
// When the cache holds this many pages it is emptied whole before the next page is added.
constexpr int kCachedPages = 8;
}  // namespace

// The area the pages are painted on; painted pages are kept as pictures until the zoom or the pages
// change, so scrolling does not lay the texts out again.
class PageCanvas : public QWidget {
 public:
  explicit PageCanvas(PreviewWidget* owner) : QWidget(owner), owner_(owner) {
    // paintEvent fills the whole exposed area grey itself, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The widget's own actions, such as deleting the page, make up its context menu.
    setContextMenuPolicy(Qt::ActionsContextMenu);
  }
  void forget() { cache_.clear(); }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter p(this);
    p.fillRect(event->rect(), QColor(0x80, 0x80, 0x80));
    const PreparedReport* report = owner_->report_;
    if (!report) return;
    for (int i = 0; i < owner_->pageRects_.size(); ++i) {
      const QRect r = owner_->pageRects_[i];
      // The 4 px margin takes in the 3 px shadow and the frame drawn just outside the page.
      if (!r.adjusted(-4, -4, 4, 4).intersects(event->rect())) continue;
      // The shadow is drawn before the page, so only its lower and right edge stays visible.
      p.fillRect(r.translated(3, 3), QColor(0x50, 0x50, 0x50));
      p.drawPixmap(r.topLeft(), pagePixmap(*report, i, r.size()));
      if (i == owner_->current_) {
        p.setPen(QPen(owner_->frameColor_, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(-1, -1, 0, 0));
      }
    }
  }

  void mousePressEvent(QMouseEvent* event) override {
    // The position is in canvas coordinates, the same as pageRects_.
    owner_->canvasPressed(event->position().toPoint(), event->button(), event->modifiers());
    QWidget::mousePressEvent(event);
  }

 private:
  QPixmap pagePixmap(const PreparedReport& report, int page, const QSize& size) {
    auto it = cache_.find(page);
    // A cached picture counts only if its device-pixel size still matches, so a zoom or
    // screen-ratio change renders again.
    if (it != cache_.end() && it->size() == size * devicePixelRatioF()) return *it;
    if (cache_.size() >= kCachedPages) cache_.clear();
    const double ratio = devicePixelRatioF();
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    // Scales millimetres to pixels. Example: an A4 page shown 420 px wide gives 2 px per mm
    // horizontally.
    p.scale(double(size.width()) / report.page(page).size.width(),
            double(size.height()) / report.page(page).size.height());
    paintPage(p, report.page(page));
    p.end();
    return *cache_.insert(page, pixmap);
  }

  PreviewWidget* owner_;
  QHash<int, QPixmap> cache_;
};

PreviewWidget::PreviewWidget(QWidget* parent) : QScrollArea(parent), canvas_(new PageCanvas(this)) {
  setObjectName(QStringLiteral("Preview"));
  setWidget(canvas_);
  // The canvas keeps the size relayout gives it, and the scroll area scrolls over it.
  setWidgetResizable(false);
  setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  setFocusPolicy(Qt::StrongFocus);
  deletePage_ = new QAction(QStringLiteral("aktuelle Seite löschen"), this);
  deletePage_->setObjectName(QStringLiteral("actDeletePage"));
  // Enabled by refresh only while there is more than one page.
  deletePage_->setEnabled(false);
  canvas_->addAction(deletePage_);
  connect(deletePage_, &QAction::triggered, this, [this] { deleteCurrentPage(); });
  // Scrolling makes the page in the middle of the view the current one.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { followScroll(); });
}

QWidget* PreviewWidget::canvas() const { return canvas_; }

void PreviewWidget::setReport(PreparedReport* report) {
  report_ = report;
  current_ = -1;
  refresh();
}

int PreviewWidget::pageCount() const { return report_ ? report_->pageCount() : 0; }

void PreviewWidget::refresh() {
  const int count = pageCount();
  // Clamps the current page. Example: after the last of 5 pages is deleted, 4 becomes 3; with no
  // pages it becomes -1.
  if (current_ >= count) current_ = count - 1;
  if (current_ < 0 && count > 0) current_ = 0;
  deletePage_->setEnabled(count > 1);
  canvas_->forget();
  relayout();
  emit pagesChanged();
  emit currentPageChanged(current_);
}

// At zoom 1.0 and 96 dpi this gives about 3.78 px per mm.
double PreviewWidget::pixelsPerMm() const { return zoom_ * logicalDpiX() / 25.4; }

void PreviewWidget::relayout() {
  pageRects_.clear();
  const int count = pageCount();
  // The fit modes derive zoom_ from the largest page; the Factor mode keeps zoom_ as it is.
  if (count > 0 && mode_ != ZoomMode::Factor) {
    QSizeF largest;
    for (const PreparedPage& p : report_->pages()) largest = largest.expandedTo(p.size);
    const double dotsPerMm = logicalDpiX() / 25.4;
    const QSize free = viewport()->size() - QSize(2 * kGap, 2 * kGap);
    // Example: a viewport 818 px wide leaves 794 px; A4 at 96 dpi is 793.7 px wide, so z is about
    // 1.0.
    double z = free.width() / (largest.width() * dotsPerMm);
    if (mode_ == ZoomMode::WholePage) z = qMin(z, free.height() / (largest.height() * dotsPerMm));
    // The 0.05 floor keeps a tiny viewport from giving a zero or negative zoom.
    zoom_ = qMax(0.05, z);
  }
  const double scale = pixelsPerMm();
  int width = 0;
  for (int i = 0; i < count; ++i) width = qMax(width, qRound(report_->page(i).size.width() * scale));
  // Pages are centred in a canvas at least as wide as the view.
  const int canvasWidth = qMax(width + 2 * kGap, viewport()->width());
  int y = kGap;
  for (int i = 0; i < count; ++i) {
    const QSize size(qRound(report_->page(i).size.width() * scale), qRound(report_->page(i).size.height() * scale));
    pageRects_.append(QRect(QPoint((canvasWidth - size.width()) / 2, y), size));
    y += size.height() + kGap;
  }
  // The canvas is at least as tall as the view, so the grey background fills it.
  canvas_->resize(canvasWidth, qMax(y, viewport()->height()));
  canvas_->forget();
  canvas_->update();
}

void PreviewWidget::setCurrentPage(int page) {
  if (page < 0 || page >= pageCount()) return;
  // Keeps followScroll from picking a page by the middle of the view while this scroll is under
  // way.
  scrolling_ = true;
  // Puts the page's top kGap below the view's top; the scroll bar clamps this at the end of its
  // range.
  verticalScrollBar()->setValue(pageRects_[page].top() - kGap);
  scrolling_ = false;
  if (page != current_) {
    current_ = page;
    canvas_->update();
    emit currentPageChanged(page);
  }
}

void PreviewWidget::followScroll() {
  if (scrolling_ || pageRects_.isEmpty()) return;
  // The current page is the one at the middle of the view.
  const int middle = verticalScrollBar()->value() + viewport()->height() / 2;
  int page = 0;
  while (page + 1 < pageRects_.size() && pageRects_[page + 1].top() - kGap / 2 <= middle) ++page;
  if (page != current_) {
    current_ = page;
    canvas_->update();
    emit currentPageChanged(page);
  }
}

void PreviewWidget::setZoom(double factor) {
  mode_ = ZoomMode::Factor;
  zoom_ = qBound(0.05, factor, 10.0);
  // Remembers the page because relayout moves every rectangle; setCurrentPage then scrolls back to
  // it.
  const int page = current_;
  relayout();
  setCurrentPage(page);
}

void PreviewWidget::setZoomMode(ZoomMode mode) {
  // Switching to Factor keeps the zoom the fit mode last computed.
  if (mode == ZoomMode::Factor) return setZoom(zoom_);
  mode_ = mode;
  const int page = current_;
  relayout();
  setCurrentPage(page);
}

void PreviewWidget::setActiveFrameColor(const QColor& color) {
  frameColor_ = color;
  canvas_->update();
}

bool PreviewWidget::deleteCurrentPage() {
  // Never removes the only page, which matches the action being disabled.
  if (!report_ || pageCount() < 2 || current_ < 0) return false;
  const int page = current_;
  report_->deletePage(page);
  refresh();
  // After deletion the same index names the following page, or the new last page when the last was
  // deleted.
  setCurrentPage(qMin(page, pageCount() - 1));
  return true;
}

int PreviewWidget::pageAt(const QPoint& canvasPos, QPointF* pointMm) const {
  for (int i = 0; i < pageRects_.size(); ++i)
    if (pageRects_[i].contains(canvasPos)) {
      // Example: 189 px right of the page's left edge at 3.78 px per mm is 50 mm.
      if (pointMm) *pointMm = QPointF(canvasPos - pageRects_[i].topLeft()) / pixelsPerMm();
      return i;
    }
  return -1;
}

// Returns an empty rectangle for an index out of range.
QRect PreviewWidget::pageRect(int page) const { return pageRects_.value(page); }

void PreviewWidget::canvasPressed(const QPoint& pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  QPointF mm;
  const int page = pageAt(pos, &mm);
  if (page < 0) return;
  // A click makes the page current without scrolling.
  if (page != current_) {
    current_ = page;
    canvas_->update();
    emit currentPageChanged(page);
  }
  if (button == Qt::LeftButton) {
    const int object = report_->objectAt(page, mm);
    if (object >= 0) emit objectClicked(page, object, modifiers);
  }
}

void PreviewWidget::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  const int page = current_;
  relayout();
  // In Factor mode the page sizes do not change, so the scroll position is left alone.
  if (mode_ != ZoomMode::Factor) setCurrentPage(page);
}

void PreviewWidget::keyPressEvent(QKeyEvent* event) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  if (ctrl && event->key() == Qt::Key_Home) return setCurrentPage(0);
  if (ctrl && event->key() == Qt::Key_End) return setCurrentPage(pageCount() - 1);
  // Keys other than Ctrl+Home and Ctrl+End scroll as usual.
  QScrollArea::keyPressEvent(event);
}

}  // namespace report
