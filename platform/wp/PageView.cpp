#include "platform/wp/PageView.h"

#include "platform/image/PictureReader.h"
#include "platform/wp/Lists.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QRubberBand>
#include <QScrollBar>
#include <QTabBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>
#include <QWheelEvent>

namespace wp {

PageView::PageView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setMouseTracking(true);
  viewport()->setCursor(Qt::IBeamCursor);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
}

namespace {

constexpr qint64 kMaxDroppedPicture = 50 * 1024 * 1024;

// Redo as Writer has it, beside the desktop's own key (Ctrl+Shift+Z).
bool isCtrlY(const QKeyEvent* e) { return e->key() == Qt::Key_Y && (e->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier; }

}  // namespace

bool PageView::acceptsDrop(const QMimeData* data) const {
  if (!m_doc || m_formMode || m_readOnly || !data || !data->hasUrls()) return false;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return true;
  return false;
}

void PageView::dragEnterEvent(QDragEnterEvent* e) {
  if (acceptsDrop(e->mimeData()))
    e->acceptProposedAction();
  else
    e->ignore();
}

void PageView::dragMoveEvent(QDragMoveEvent* e) {
  if (acceptsDrop(e->mimeData()))
    e->acceptProposedAction();
  else
    e->ignore();
}

void PageView::dropEvent(QDropEvent* e) {
  if (!acceptsDrop(e->mimeData())) return e->ignore();
  // Dropped picture files lie on the page where they were dropped and can be moved there.
  const QPoint at = e->position().toPoint();
  int page = pageAt(at);
  QPointF mm = page >= 0 ? QPointF(at - pageRect(page).topLeft()) / pixelsPerMm() : QPointF(20, 20);
  if (page < 0) page = cursorPage();
  QList<PageImage> images = m_doc->pageImages();
  const qsizetype before = images.size();
  for (const QUrl& url : e->mimeData()->urls()) {
    QFile file(url.toLocalFile());
    if (!url.isLocalFile() || file.size() > kMaxDroppedPicture || !file.open(QIODevice::ReadOnly)) continue;
    const QByteArray data = file.readAll();
    const QImage image = image::readPicture(data);
    if (image.isNull()) continue;
    images << PageImage{data, QRectF(mm, m_doc->pictureSizeMm(image)), page};
    mm += QPointF(5, 5);
  }
  if (images.size() == before) return e->ignore();
  m_doc->setPageImages(images);
  m_doc->setModified(true);
  e->acceptProposedAction();
}

void PageView::setWpDocument(Document* doc) {
  if (m_doc) disconnect(m_doc, nullptr, this, nullptr);
  m_doc = doc;
  m_selectedImage = -1;
  m_cursor = doc ? QTextCursor(doc->body()) : QTextCursor();
  m_bodyCursor = QTextCursor();
  if (doc)
    connect(doc, &Document::changed, this, [this] {
      // A text that was cleared or replaced takes the caret back to the body.
      if (m_doc && m_cursor.document() != m_doc->body() && m_cursor.position() >= m_cursor.document()->characterCount())
        m_cursor = QTextCursor(m_doc->body());
      updateScrollBars();
      viewport()->update();
      emit viewChanged();
    });
  updateScrollBars();
  viewport()->update();
  emit viewChanged();
}

Part PageView::editedPart() const { return m_doc ? m_doc->partOf(m_cursor.document()) : Part::Body; }

bool PageView::editPart(Part part) {
  if (!m_doc || (part != Part::Body && (m_formMode || m_readOnly || m_viewMode == ViewMode::Normal))) return false;
  if (m_cursor.document() != m_doc->text(part)) {
    if (m_cursor.document() == m_doc->body()) m_bodyCursor = m_cursor;
    m_cursor = QTextCursor(m_doc->text(part));
    m_cursor.movePosition(QTextCursor::End);
  }
  viewport()->update();
  emit cursorMoved();
  return true;
}

bool PageView::toggleHeaderFooter(bool footer) {
  if (!m_doc) return false;
  const Part now = editedPart();
  if ((footer && now == Part::Footer) || (!footer && (now == Part::Header || now == Part::FirstHeader))) {
    cursorToBody();
  } else {
    const int page = cursorPage();
    const Part part = footer ? Part::Footer
                      : m_doc->pageSetup().differentFirstPage && page == 0 ? Part::FirstHeader
                                                                            : Part::Header;
    if (!editPart(part)) return false;
    m_partPage = page;
  }
  ensureCaretVisible();
  viewport()->update();
  emit cursorMoved();
  return true;
}

int PageView::cursorPage() const {
  if (!m_doc || m_cursor.isNull()) return 0;
  if (m_cursor.document() == m_doc->body()) return m_doc->pageOfPosition(m_cursor.position());
  // A header or footer: the page in the middle of the window.
  const int pages = m_doc->pageCount();
  for (int i = 0; i < pages; ++i)
    if (shownRect(i).bottom() >= viewport()->height() / 2) return i;
  return qMax(0, pages - 1);
}

double PageView::pixelsPerMm() const { return layoutDpi() * scale() / 25.4; }

void PageView::scrollContentsBy(int dx, int dy) {
  QAbstractScrollArea::scrollContentsBy(dx, dy);
  emit viewChanged();
}

QSize PageView::pageSizePixels(int index) const {
  if (!m_doc) return {};
  const QSizeF mm = m_doc->pageSetupOf(index).paperMm;
  const double dpi = layoutDpi() * scale();
  return QSize(qRound(mm.width() * dpi / 25.4), qRound(mm.height() * dpi / 25.4));
}

double PageView::scale() const {
  if (!m_doc || m_mode == ZoomMode::Percent) return m_percent / 100.0;
  const QSizeF mm = m_doc->pageSetup().paperMm;
  const double w = mm.width() * layoutDpi() / 25.4, h = mm.height() * layoutDpi() / 25.4;
  if (m_viewMode == ViewMode::Normal) {
    // Only the body is shown: its width and the gutters fit the window, also for the whole page.
    const double strip = Document::bodySizeLayout(m_doc->pageSetup()).width() + 2 * mmToLayout(kGutterMm);
    return qMax(0.05, (viewport()->width() - 2 * kGap) / strip);
  }
  const double byWidth = (viewport()->width() - 2 * kGap) / w;
  if (m_mode == ZoomMode::PageWidth) return qMax(0.05, byWidth);
  return qMax(0.05, qMin(byWidth, (viewport()->height() - 2 * kGap) / h));
}

int PageView::zoom() const { return qRound(scale() * 100); }

void PageView::setZoomMode(ZoomMode mode) {
  m_mode = mode;
  // The automatic zooms need no scroll bar across, the whole page none at all (the wheel and the keys
  // still scroll).
  setHorizontalScrollBarPolicy(mode == ZoomMode::Percent ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(mode == ZoomMode::WholePage ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  updateScrollBars();
  // The whole page from its top: the place scrolled to at the zoom before would cut it off.
  if (mode == ZoomMode::WholePage && m_doc)
    verticalScrollBar()->setValue(verticalScrollBar()->value() + pageRect(cursorPage()).top() - kGap);
  viewport()->update();
  emit zoomChanged(zoom());
}

void PageView::setZoom(int percent) {
  m_mode = ZoomMode::Percent;
  m_percent = qBound(10, percent, 500);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  updateScrollBars();
  viewport()->update();
  emit zoomChanged(zoom());
}

void PageView::setViewMode(ViewMode mode) {
  if (mode == m_viewMode) return;
  // Headers and footers are not shown there.
  if (mode == ViewMode::Normal && m_doc && editedPart() != Part::Body) cursorToBody();
  const QRect before = caretLine();
  const bool inSight = before.isValid() && viewport()->rect().contains(before.center());
  m_viewMode = mode;
  updateScrollBars();
  if (const QRect after = caretLine(); after.isValid()) {
    const int wanted = inSight ? before.top() : (viewport()->height() - after.height()) / 2;
    verticalScrollBar()->setValue(verticalScrollBar()->value() + after.top() - wanted);
  }
  viewport()->update();
  emit zoomChanged(zoom());  // the automatic zooms fit another width
  emit viewChanged();
  emit cursorMoved();
}

void PageView::cursorToBody() {
  if (!m_bodyCursor.isNull() && m_bodyCursor.document() == m_doc->body()) {
    m_cursor = m_bodyCursor;
    m_cursor.clearSelection();
    return;
  }
  // The top of the page in sight.
  const int page = cursorPage();
  m_cursor = QTextCursor(m_doc->body());
  m_cursor.setPosition(qMax(0, m_doc->hitTest(Part::Body, QPointF(0, m_doc->pageSlices().value(page).top + 1))));
}

QRect PageView::caretLine() const {
  if (!m_doc || m_cursor.isNull() || m_cursor.document() != m_doc->body()) return {};
  const int page = m_doc->pageOfPosition(m_cursor.position());
  const QRectF line = m_doc->lineRect(m_cursor.position());
  const double top = line.top(), height = line.height();
  const double s = scale();
  const QRect paper = pageRect(page);
  const double y = paper.top() + (m_doc->partRect(Part::Body, page).top() + top - m_doc->pageSlices().value(page).top) * s;
  return QRect(paper.left(), qRound(y), paper.width(), qMax(1, qRound(height * s)));
}

void PageView::paintNormal(QPainter& p) {
  const int pages = m_doc->pageCount();
  const double dpi = layoutDpi() * scale();
  const int gutter = gutterPixels();
  for (int i = 0; i < pages; ++i) {
    const QRect shown = shownRect(i);
    // The strip has a gutter above the first page and below the last one too.
    const QRect white = shown.adjusted(0, i == 0 ? -gutter : 0, 0, i == pages - 1 ? gutter : 0);
    if (white.bottom() < 0) continue;
    if (white.top() > viewport()->height()) break;
    p.fillRect(white, Qt::white);
    p.save();
    // The page is painted whole, seen through its body slice only.
    p.setClipRect(shown);
    p.translate(pageRect(i).topLeft());
    m_doc->paintPage(p, i, dpi, dpi, PaintTarget::Screen, &m_cursor, hasFocus() && !m_readOnly);
    p.restore();
    if (i > 0) {
      p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1, Qt::DotLine));
      p.drawLine(shown.left(), shown.top(), shown.right(), shown.top());
    }
  }
}

QSize PageView::shownSize(int index) const {
  if (!m_doc || m_viewMode == ViewMode::Layout) return pageSizePixels(index);
  const QRectF body = m_doc->partRect(Part::Body, index);
  const double s = scale();
  return QSize(qRound(body.width() * s) + 2 * gutterPixels(), qRound(body.height() * s));
}

int PageView::gutterPixels() const { return qRound(mmToLayout(kGutterMm) * scale()); }

QRect PageView::shownRect(int index) const {
  // Pages of different sections may differ in size: each is centred, one below the other; in
  // Normal view without gaps, after a gutter at the top.
  const bool normal = m_doc && m_viewMode == ViewMode::Normal;
  const int gap = normal ? 0 : kGap;
  int y = kGap + (normal ? gutterPixels() : 0);
  for (int i = 0; i < index; ++i) y += shownSize(i).height() + gap;
  const QSize size = shownSize(index);
  const int x = qMax(kGap, (viewport()->width() - size.width()) / 2) - horizontalScrollBar()->value();
  return QRect(QPoint(x, y - verticalScrollBar()->value()), size);
}

QRect PageView::pageRect(int index) const {
  const QRect shown = shownRect(index);
  if (!m_doc || m_viewMode == ViewMode::Layout) return shown;
  // The paper lies so that its body slice shows between the gutters.
  const QRectF body = m_doc->partRect(Part::Body, index);
  const double s = scale();
  return QRect(shown.topLeft() + QPoint(gutterPixels() - qRound(body.left() * s), -qRound(body.top() * s)),
               pageSizePixels(index));
}

int PageView::pageAt(const QPoint& viewportPos) const {
  if (!m_doc) return -1;
  const int pages = m_doc->pageCount();
  // In Normal view the gutter above the first page and below the last one belong to them.
  const int gutter = m_viewMode == ViewMode::Normal ? gutterPixels() : 0;
  for (int i = 0; i < pages; ++i)
    if (shownRect(i).adjusted(0, i == 0 ? -gutter : 0, 0, i == pages - 1 ? gutter : 0).contains(viewportPos)) return i;
  return -1;
}

void PageView::updateScrollBars() {
  if (!m_doc) return;
  const int pages = m_doc->pageCount();
  const bool normal = m_viewMode == ViewMode::Normal;
  int total = kGap + (normal ? 2 * gutterPixels() + kGap : 0), width = 0;
  for (int i = 0; i < pages; ++i) {
    const QSize size = shownSize(i);
    total += size.height() + (normal ? 0 : kGap);
    width = qMax(width, size.width());
  }
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setSingleStep(20);
  verticalScrollBar()->setRange(0, qMax(0, total - viewport()->height()));
  horizontalScrollBar()->setPageStep(viewport()->width());
  horizontalScrollBar()->setRange(0, qMax(0, width + 2 * kGap - viewport()->width()));
}

void PageView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  updateScrollBars();
  emit viewChanged();
}

void PageView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.fillRect(viewport()->rect(), QColor(0x80, 0x80, 0x80));
  if (!m_doc) return;
  if (m_viewMode == ViewMode::Normal) {
    paintNormal(p);
    return tintSelectedPictures(p);
  }
  const int pages = m_doc->pageCount();
  const double dpi = layoutDpi() * scale();
  for (int i = 0; i < pages; ++i) {
    const QRect r = pageRect(i);
    if (r.bottom() < 0) continue;
    if (r.top() > viewport()->height()) break;
    p.fillRect(r, Qt::white);
    p.save();
    p.translate(r.topLeft());
    p.setClipRect(QRect(QPoint(0, 0), r.size()));
    m_doc->paintPage(p, i, dpi, dpi, PaintTarget::Screen, &m_cursor, hasFocus() && !m_readOnly);
    const Part part = editedPart();
    if (part != Part::Body && (part == Part::Footer || part == m_doc->headerPartOf(i))) {
      // The header or footer being edited is framed on every page that shows it.
      const QRectF zone = m_doc->partRect(part, i);
      const double s = scale();
      p.setPen(QPen(QColor(0x40, 0x80, 0xc0), 1, Qt::DashLine));
      p.drawRect(QRectF(zone.left() * s - 2, zone.top() * s - 2, zone.width() * s + 4, zone.height() * s + 4));
    }
    p.restore();
  }
  tintSelectedPictures(p);
  if (const QRect sel = selectedPictureRect(); sel.isValid()) {
    p.setPen(QPen(QColor(0x20, 0x60, 0xc0), 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(sel.adjusted(0, 0, -1, -1));
    p.setPen(QColor(0x20, 0x60, 0xc0));
    p.setBrush(Qt::white);
    for (int h = TopLeft; h < NoHandle; ++h) p.drawRect(handleRect(Handle(h)).adjusted(0, 0, -1, -1));
  }
}

void PageView::tintSelectedPictures(QPainter& p) const {
  // Qt paints the selection behind the text only: pictures in it are tinted, so that what typing
  // would replace shows as selected.
  if (!m_cursor.hasSelection() || pictureSelected()) return;
  const QTextDocument* text = m_cursor.document();
  const Part part = editedPart();
  const int from = m_cursor.selectionStart(), to = m_cursor.selectionEnd();
  QList<int> pages{0};  // the body's pictures find their page themselves
  if (part != Part::Body) {
    pages.clear();
    for (int i = 0; i < m_doc->pageCount(); ++i)
      if ((part == Part::Footer || part == m_doc->headerPartOf(i)) && shownRect(i).intersects(viewport()->rect())) pages << i;
  }
  for (QTextBlock b = text->findBlock(from); b.isValid() && b.position() < to; b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      if (!f.charFormat().isImageFormat()) continue;
      for (int pos = qMax(from, f.position()); pos < qMin(to, f.position() + f.length()); ++pos)
        for (int page : pages) p.fillRect(textPictureViewRect(part, pos, page), QColor(0x33, 0x88, 0xff, 96));
    }
}

void PageView::selectPageImage(int index, int page) {
  m_selectedImage = index;
  m_selectedImagePage = page;
  viewport()->update();
}

QRect PageView::selectedPictureRect() const {
  if (!m_doc || m_formMode || m_readOnly) return {};
  const QList<PageImage> images = m_doc->pageImages();
  if (m_selectedImage >= 0 && m_selectedImage < images.size()) {
    const PageImage& img = images.at(m_selectedImage);
    const int page = img.page >= 0 ? img.page : qMin(m_selectedImagePage, m_doc->pageCount() - 1);
    const double ppm = pixelsPerMm();
    const QRectF r(img.rectMm.topLeft() * ppm, img.rectMm.size() * ppm);
    return r.translated(pageRect(page).topLeft()).toAlignedRect();
  }
  // A picture of the text being edited that the selection holds alone.
  if (m_cursor.selectionEnd() - m_cursor.selectionStart() != 1) return {};
  return textPictureViewRect(editedPart(), m_cursor.selectionStart(), m_partPage).toAlignedRect();
}

QRectF PageView::textPictureViewRect(Part part, int pos, int page) const {
  if (!m_doc || pos < 0) return {};
  const double s = scale();
  if (part != Part::Body) {
    // A header or footer shows on every page: where it was clicked.
    const QRectF r = m_doc->textPictureRect(part, pos);
    if (!r.isValid()) return {};
    page = qBound(0, page, m_doc->pageCount() - 1);
    const QPointF origin = QPointF(pageRect(page).topLeft()) + m_doc->partRect(part, page).topLeft() * s;
    return QRectF(origin + r.topLeft() * s, r.size() * s);
  }
  const QRectF flow = m_doc->textPictureRect(pos);
  if (!flow.isValid()) return {};
  page = m_doc->pageAtY(flow.top() + 0.5);
  const QRectF body = m_doc->partRect(Part::Body, page);
  const QPointF origin = QPointF(pageRect(page).topLeft()) + (body.topLeft() - QPointF(0, m_doc->pageSlices().value(page).top)) * s;
  return QRectF(origin + flow.topLeft() * s, flow.size() * s);
}

bool PageView::pictureSelected() const {
  return m_doc && m_cursor.selectionEnd() - m_cursor.selectionStart() == 1 &&
         !m_doc->textPictureSizeMm(editedPart(), m_cursor.selectionStart()).isEmpty();
}

QRect PageView::handleRect(Handle handle) const {
  const QRect r = selectedPictureRect();
  if (!r.isValid() || handle == NoHandle) return {};
  static const int fx[] = {0, 1, 2, 2, 2, 1, 0, 0}, fy[] = {0, 0, 0, 1, 2, 2, 2, 1};
  const int x = r.left() + (r.width() - 1) * fx[handle] / 2, y = r.top() + (r.height() - 1) * fy[handle] / 2;
  constexpr int k = 7;
  return QRect(x - k / 2, y - k / 2, k, k);
}

PageView::Handle PageView::handleAt(const QPoint& viewportPos) const {
  for (int h = TopLeft; h < NoHandle; ++h)
    if (handleRect(Handle(h)).adjusted(-2, -2, 2, 2).contains(viewportPos)) return Handle(h);
  return NoHandle;
}

QRect PageView::resizedRect(const QPoint& viewportPos, Handle handle) const {
  static const int sx[] = {-1, 0, 1, 1, 1, 0, -1, -1}, sy[] = {-1, -1, -1, 0, 1, 1, 1, 0};
  const QRect& from = m_resizeFrom;
  const QPoint d = viewportPos - m_resizePress;
  const int minimum = qMax(4, qRound(Document::kMinPictureMm * pixelsPerMm()));
  if (handle == NoHandle) return from;
  double w = qMax(minimum, from.width() + sx[handle] * d.x());
  double h = qMax(minimum, from.height() + sy[handle] * d.y());
  if (sx[handle] != 0 && sy[handle] != 0) {
    // A corner keeps the proportions: the larger change of the two leads.
    const double f = qMax(w / from.width(), h / from.height());
    w = from.width() * f;
    h = from.height() * f;
  }
  // The side or corner opposite the handle stays where it is.
  const double left = sx[handle] < 0 ? from.right() + 1 - w : from.left();
  const double top = sy[handle] < 0 ? from.bottom() + 1 - h : from.top();
  return QRectF(left, top, w, h).toRect();
}

void PageView::endResize(const QPoint& viewportPos) {
  if (m_resizeBand) m_resizeBand->hide();
  const Handle handle = std::exchange(m_resizing, NoHandle);
  if (handle == NoHandle || !m_doc) return;
  const QRect r = resizedRect(viewportPos, handle);
  if (r.size() == m_resizeFrom.size() || m_resizeFrom.isEmpty()) return;
  // The size in mm changes by the factors the rectangle changed by: a corner keeps the proportions
  // exactly, whatever the rounding to pixels.
  double fx = double(r.width()) / m_resizeFrom.width(), fy = double(r.height()) / m_resizeFrom.height();
  if (handle == TopLeft || handle == TopRight || handle == BottomLeft || handle == BottomRight)
    fx = fy = m_resizeFrom.width() >= m_resizeFrom.height() ? fx : fy;  // the longer side is the finer measure
  QList<PageImage> images = m_doc->pageImages();
  if (m_selectedImage >= 0 && m_selectedImage < images.size()) {
    PageImage& img = images[m_selectedImage];
    const QRectF old = img.rectMm;
    const QSizeF mm(old.width() * fx, old.height() * fy);
    img.rectMm = QRectF(r.left() != m_resizeFrom.left() ? old.right() - mm.width() : old.left(),
                        r.top() != m_resizeFrom.top() ? old.bottom() - mm.height() : old.top(), mm.width(), mm.height());
    m_doc->setPageImages(images);
  } else {
    const QSizeF old = m_doc->textPictureSizeMm(editedPart(), m_cursor.selectionStart());
    if (!m_doc->setTextPictureSize(editedPart(), m_cursor.selectionStart(), QSizeF(old.width() * fx, old.height() * fy))) return;
  }
  m_doc->setModified(true);
  m_doc->reformat();
  viewport()->update();
}

bool PageView::hitPart(const QPoint& viewportPos, Part* part, int* pos, int* page) const {
  if (!m_doc) return false;
  const double s = scale();
  if (const int i = pageAt(viewportPos); i >= 0) {
    const QRect r = pageRect(i);
    if (page) *page = i;
    const QPointF local = QPointF(viewportPos - r.topLeft()) / s;
    const QRectF body = m_doc->partRect(Part::Body, i);
    Part p = Part::Body;  // all there is in Normal view
    const bool layout = m_viewMode == ViewMode::Layout;
    // The body's box, not the margins: a header or footer taller than its margin pushes the body away.
    const auto [top, bottom] = m_doc->bodyBox(i);
    if (layout && local.y() < top) p = m_doc->headerPartOf(i);
    else if (layout && local.y() > bottom) p = Part::Footer;
    const QRectF zone = m_doc->partRect(p, i);
    QPointF inText = local - zone.topLeft();
    if (p == Part::Body) inText.ry() += m_doc->pageSlices().value(i).top;
    inText.setX(qBound(0.0, inText.x(), body.width()));
    if (part) *part = p;
    if (pos) *pos = m_doc->hitTest(p, inText);
    return true;
  }
  return false;
}

int PageView::pageImageAt(const QPoint& viewportPos) const {
  if (!m_doc) return -1;
  const QList<PageImage> images = m_doc->pageImages();
  const double ppm = pixelsPerMm();
  for (int i = 0; i < m_doc->pageCount(); ++i) {
    if (!shownRect(i).contains(viewportPos)) continue;
    const QRect r = pageRect(i);
    const QPointF mm = QPointF(viewportPos - r.topLeft()) / ppm;
    // The topmost first: pictures over the text, then those under it, each in reverse order.
    for (bool behind : {false, true})
      for (int k = int(images.size()) - 1; k >= 0; --k)
        if (images.at(k).behindText == behind && (images.at(k).page < 0 || images.at(k).page == i) &&
            images.at(k).rectMm.contains(mm))
          return k;
  }
  return -1;
}

int PageView::positionAt(const QPoint& viewportPos, int* page) const {
  Part part = Part::Body;
  int pos = -1, index = 0;
  if (!hitPart(viewportPos, &part, &pos, &index)) return -1;
  if (page) *page = index;
  if (part != Part::Body) return -1;
  const QPointF local = QPointF(viewportPos - pageRect(index).topLeft()) / scale();
  const QRectF body = m_doc->partRect(Part::Body, index);
  return local.x() < body.left() || local.x() > body.right() ? -1 : pos;
}

void PageView::setTextCursor(const QTextCursor& cursor) {
  m_cursor = cursor;
  viewport()->update();
}

bool PageView::gotoNextField(bool backwards) {
  if (!m_doc || !m_doc->selectNextEditField(m_cursor, backwards)) return false;
  viewport()->update();
  emit cursorMoved();
  return true;
}

bool PageView::focusNextPrevChild(bool next) {
  // Tab reaches the view here first: false hands it to keyPressEvent, which gives it its meaning in
  // the text, so that the keyboard never leaves the text. Only a view that is merely read passes it on.
  if (m_doc && !m_readOnly) return false;
  return QAbstractScrollArea::focusNextPrevChild(next);
}

bool PageView::undo() { return undoStep(false); }
bool PageView::redo() { return undoStep(true); }

bool PageView::undoStep(bool redo) {
  if (!m_doc || m_readOnly) return false;
  // The document's last edit, wherever it was: the caret goes into that text (body, header or footer).
  QTextDocument* text = redo ? m_doc->redoText() : m_doc->undoText();
  if (!text || (text != m_cursor.document() && !editPart(m_doc->partOf(text)))) return false;
  if (!(redo ? m_doc->redo(m_cursor) : m_doc->undo(m_cursor))) return false;
  ensureCaretVisible();
  viewport()->update();
  emit cursorMoved();
  return true;
}

bool PageView::editAllowed(int before, int after) const {
  if (m_readOnly || !m_doc) return false;
  return !m_formMode || m_doc->insideEditField(m_cursor, before, after);
}

void PageView::wheelEvent(QWheelEvent* e) {
  if (e->modifiers() & Qt::ControlModifier) {
    setZoom(zoom() + (e->angleDelta().y() > 0 ? 10 : -10));
    e->accept();
    return;
  }
  QAbstractScrollArea::wheelEvent(e);
}

void PageView::mousePressEvent(QMouseEvent* e) {
  setFocus();
  if (!m_doc) return;
  const QPoint at = e->position().toPoint();
  if (e->button() == Qt::LeftButton && !m_formMode && !m_readOnly) {
    if (const Handle handle = handleAt(at); handle != NoHandle) {
      m_resizing = handle;
      m_resizeFrom = selectedPictureRect();
      m_resizePress = at;
      return;
    }
    // Pictures over the text are taken by a click, those under it by a click with Ctrl.
    const int image = pageImageAt(at);
    m_selectedImage = -1;
    if (image >= 0 && (!m_doc->pageImages().at(image).behindText || (e->modifiers() & Qt::ControlModifier))) {
      selectPageImage(image, pageAt(at));
      m_dragImage = image;
      m_dragFrom = at;
      m_dragStartMm = m_doc->pageImages().at(image).rectMm;
      return;
    }
    if (tableBorderAt(at, &m_border)) {
      m_borderTable = m_border.table;
      m_borderFrom = at;
      positionAt(at, &m_borderPage);
      showBorderLine(at);
      return;
    }
  }
  Part part = Part::Body;
  int pos = -1, page = 0;
  if (!hitPart(at, &part, &pos, &page) || pos < 0) return;
  // The context menu works on the selection: a right click keeps it.
  if (e->button() == Qt::RightButton && m_cursor.hasSelection() && part == editedPart()) return;
  if (part != editedPart()) {
    // One click into the body (or, while a header or footer is edited, into another of them) puts the
    // caret there, so that what is typed goes where the caret is drawn; from the body into a header
    // only by a double click.
    if (editedPart() == Part::Body || !editPart(part)) return;
    m_cursor.setPosition(pos);
  }
  if (part != Part::Body) m_partPage = page;
  if (part == Part::Body) {
    if (positionAt(at) < 0) {
      viewport()->update();
      emit cursorMoved();
      return;
    }
    if (m_objectClick) {
      TextObject obj;
      for (int p : {pos, pos - 1})
        if (p >= 0 && m_doc->textObjectAt(Part::Body, p, &obj) && m_objectClick(*m_doc, obj, e->button())) {
          viewport()->update();
          return;
        }
    }
    if (m_linkClick) {
      const QString href = linkAt(*m_doc, pos);
      if (!href.isEmpty() && m_linkClick(*m_doc, pos, href, e->button())) return;
    }
  }
  if (!m_formMode && !m_readOnly && !(e->modifiers() & Qt::ShiftModifier)) {
    // A click on a picture in the text selects it (its handles show).
    for (int p : {pos, pos - 1}) {
      if (!textPictureViewRect(part, p, page).contains(at)) continue;
      m_cursor.setPosition(p);
      m_cursor.setPosition(p + 1, QTextCursor::KeepAnchor);
      viewport()->update();
      emit cursorMoved();
      return;
    }
  }
  m_cursor.setPosition(pos, (e->modifiers() & Qt::ShiftModifier) ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
  m_selecting = e->button() == Qt::LeftButton;
  m_pressAt = at;
  viewport()->update();
  emit cursorMoved();
}

void PageView::mouseDoubleClickEvent(QMouseEvent* e) {
  Part part = Part::Body;
  int pos = -1, page = 0;
  if (!m_doc || !hitPart(e->position().toPoint(), &part, &pos, &page)) return;
  if (part != Part::Body) m_partPage = page;
  if (part != editedPart()) {
    if (!editPart(part)) return;
    if (pos >= 0) m_cursor.setPosition(pos);
  } else if (pos >= 0) {
    m_cursor.setPosition(pos);
    m_cursor.select(QTextCursor::WordUnderCursor);
  }
  viewport()->update();
  emit cursorMoved();
}

void PageView::mouseMoveEvent(QMouseEvent* e) {
  if (m_resizing != NoHandle) {
    if (!m_resizeBand) m_resizeBand = new QRubberBand(QRubberBand::Rectangle, viewport());
    m_resizeBand->setGeometry(resizedRect(e->position().toPoint(), m_resizing));
    m_resizeBand->show();
    return;
  }
  if (m_dragImage >= 0) {
    QList<PageImage> images = m_doc->pageImages();
    if (m_dragImage < images.size()) {
      const QPointF delta = QPointF(e->position().toPoint() - m_dragFrom) / pixelsPerMm();
      images[m_dragImage].rectMm = m_dragStartMm.translated(delta);
      m_doc->setPageImages(images);
      viewport()->update();
    }
    return;
  }
  const QPoint at = e->position().toPoint();
  if (m_borderTable) {
    showBorderLine(at);
    return;
  }
  if (m_selecting && (e->buttons() & Qt::LeftButton)) {
    // The selection follows the mouse within the text being edited, across pages too; above or below
    // the window the view scrolls. A hand that trembles while clicking selects nothing.
    if (!m_cursor.hasSelection() && (at - m_pressAt).manhattanLength() < QApplication::startDragDistance()) return;
    if (at.y() < 0 || at.y() > viewport()->height())
      verticalScrollBar()->setValue(verticalScrollBar()->value() + (at.y() < 0 ? at.y() : at.y() - viewport()->height()));
    Part part = Part::Body;
    int pos = -1;
    if (hitPart(at, &part, &pos) && pos >= 0 && part == editedPart() && pos != m_cursor.position()) {
      m_cursor.setPosition(pos, QTextCursor::KeepAnchor);
      viewport()->update();
      emit cursorMoved();
    }
    return;
  }
  const bool overBorder = !(e->buttons() & Qt::LeftButton) && tableBorderAt(at, nullptr);
  const Handle handle = (e->buttons() & Qt::LeftButton) ? NoHandle : handleAt(at);
  static const Qt::CursorShape handleCursors[] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
                                                  Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor};
  if (handle != NoHandle) {
    viewport()->setCursor(handleCursors[handle]);
    m_overBorder = true;  // the cursor goes back to the I-beam when the mouse leaves
  } else if (overBorder != m_overBorder) {
    m_overBorder = overBorder;
    viewport()->setCursor(overBorder ? Qt::SplitHCursor : Qt::IBeamCursor);
  }
  QString name;
  Field f;
  const int pos = positionAt(e->position().toPoint());
  if (m_doc && pos >= 0 && m_doc->fieldAt(Part::Body, pos, &f)) name = f.name;
  if (name != m_hovered) {
    m_hovered = name;
    emit fieldHovered(name);
  }
}

void PageView::mouseReleaseEvent(QMouseEvent* e) {
  m_selecting = false;
  if (m_resizing != NoHandle) return endResize(e->position().toPoint());
  if (m_borderTable) {
    const QPoint at = e->position().toPoint();
    endBorderDrag(&at);
    return;
  }
  if (m_dragImage < 0) return;
  mouseMoveEvent(e);
  if (m_doc->pageImages().value(m_dragImage).rectMm != m_dragStartMm) m_doc->setModified(true);
  m_dragImage = -1;
}

QPointF PageView::toFlow(const QPoint& viewportPos, int page) const {
  const QPointF local = QPointF(viewportPos - pageRect(page).topLeft()) / scale();
  const QRectF body = m_doc->partRect(Part::Body, page);
  return local - body.topLeft() + QPointF(0, m_doc->pageSlices().value(page).top);
}

bool PageView::tableBorderAt(const QPoint& viewportPos, TableBorder* border) const {
  if (!m_doc || m_formMode || m_readOnly) return false;
  Part part = Part::Body;
  int page = 0;
  if (!hitPart(viewportPos, &part, nullptr, &page) || part != Part::Body) return false;
  // A few pixels on the screen, whatever the zoom.
  return m_doc->tableBorderAt(toFlow(viewportPos, page), 3 / scale(), border);
}

void PageView::showBorderLine(const QPoint& viewportPos) {
  if (!m_borderLine) m_borderLine = new QRubberBand(QRubberBand::Line, viewport());
  // From the table's top to its bottom as far as the page shows it.
  const QRect page = pageRect(m_borderPage);
  const QRectF body = m_doc->partRect(Part::Body, m_borderPage);
  QRectF table = m_border.table->document()->documentLayout()->frameBoundingRect(m_border.table);
  table.translate(0, m_doc->flowOffset(table.top()));
  const double top = m_doc->pageSlices().value(m_borderPage).top, s = scale();
  const double y0 = qMax(0.0, table.top() - top), y1 = qMin(body.height(), table.bottom() - top);
  const int x = viewportPos.x() - m_borderFrom.x() + qRound(page.left() + (body.left() + m_border.x) * s);
  m_borderLine->setGeometry(QRect(QPoint(x, qRound(page.top() + (body.top() + y0) * s)),
                                  QPoint(x + 1, qRound(page.top() + (body.top() + qMax(y0, y1)) * s))));
  m_borderLine->show();
}

void PageView::endBorderDrag(const QPoint* releasedAt) {
  if (m_borderLine) m_borderLine->hide();
  QTextTable* table = m_borderTable;
  m_borderTable = nullptr;
  if (!table || !releasedAt) return;
  double deltaMm = (releasedAt->x() - m_borderFrom.x()) / pixelsPerMm();
  if (m_border.line == table->columns()) {
    // The right edge stays on the page.
    const double room = m_doc->partRect(Part::Body, m_borderPage).width() - m_border.x;
    deltaMm = qMin(deltaMm, room * 25.4 / layoutDpi());
  }
  const bool moved = m_singleCellResize ? Document::moveCellBorder(table, m_border.row, m_border.line, deltaMm)
                                        : Document::moveColumnBorder(table, m_border.line, deltaMm);
  if (!moved) return;
  m_doc->setModified(true);
  m_doc->reformat();
}

void PageView::keyPressEvent(QKeyEvent* e) {
  if (!m_doc) return;
  if (m_borderTable && e->key() == Qt::Key_Escape) return endBorderDrag(nullptr);
  if (m_resizing != NoHandle && e->key() == Qt::Key_Escape) {
    m_resizing = NoHandle;
    if (m_resizeBand) m_resizeBand->hide();
    return;
  }
  if ((e->key() == Qt::Key_PageUp || e->key() == Qt::Key_PageDown) && e->modifiers() == Qt::ControlModifier) {
    toggleHeaderFooter(e->key() == Qt::Key_PageDown);
    return;
  }
  if (e->key() == Qt::Key_F6 && e->modifiers() == Qt::NoModifier) {
    m_singleCellResize = !m_singleCellResize;
    return;
  }
  if (e->key() == Qt::Key_Escape && editedPart() != Part::Body) {
    // Escape ends editing the header or footer (and does not go on to close the window).
    cursorToBody();
    ensureCaretVisible();
    viewport()->update();
    emit cursorMoved();
    return;
  }
  if ((e->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier &&
      (e->key() == Qt::Key_B || e->key() == Qt::Key_I || e->key() == Qt::Key_U)) {
    // Bold, italic, underline of the selection, or of what is typed next at the caret.
    if (editAllowed(0, 0)) {
      const QTextCharFormat now = m_cursor.charFormat();
      QTextCharFormat f;
      if (e->key() == Qt::Key_B) f.setFontWeight(now.fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold);
      if (e->key() == Qt::Key_I) f.setFontItalic(!now.fontItalic());
      if (e->key() == Qt::Key_U) f.setFontUnderline(!now.fontUnderline());
      m_cursor.mergeCharFormat(f);
    }
    viewport()->update();
    emit cursorMoved();
    return;
  }
  if (e->matches(QKeySequence::SelectAll)) {
    selectAll();
    return;
  }
  const QTextCursor::MoveMode mode = (e->modifiers() & Qt::ShiftModifier) ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
  const bool word = e->modifiers() & Qt::ControlModifier;
  auto move = [&](QTextCursor::MoveOperation op) {
    m_cursor.movePosition(op, mode);
    ensureCaretVisible();
    viewport()->update();
    emit cursorMoved();
  };
  switch (e->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
      // In form mode to the next (or previous) fill-in field; in a table to the next (previous) cell; in
      // a list item a level deeper (higher); elsewhere a tab character, which never replaces a selection.
      const bool back = e->key() == Qt::Key_Backtab || (e->modifiers() & Qt::ShiftModifier);
      if (m_readOnly) break;
      if ((m_formMode || m_tabToFields) && (gotoNextField(back) || m_formMode)) break;
      if (moveToCell(back)) break;
      if (m_cursor.block().textList()) {
        if (editAllowed(0, 0)) changeListLevel(m_cursor, back ? -1 : 1);
        break;
      }
      if (!back && editAllowed(0, 0)) {
        m_cursor.clearSelection();
        m_cursor.insertText(QStringLiteral("\t"), plainFormat(m_cursor.charFormat()));
      }
      break;
    }
    case Qt::Key_Left:
      return move(word ? QTextCursor::PreviousWord : QTextCursor::Left);
    case Qt::Key_Right:
      return move(word ? QTextCursor::NextWord : QTextCursor::Right);
    case Qt::Key_Up:
      return move(QTextCursor::Up);
    case Qt::Key_Down:
      return move(QTextCursor::Down);
    case Qt::Key_Home:
      return move(word ? QTextCursor::Start : QTextCursor::StartOfLine);
    case Qt::Key_End:
      return move(word ? QTextCursor::End : QTextCursor::EndOfLine);
    case Qt::Key_Z:
    case Qt::Key_Y:
      if (e->matches(QKeySequence::Undo) || e->matches(QKeySequence::Redo) || isCtrlY(e)) {
        if (e->matches(QKeySequence::Undo))
          undo();
        else
          redo();
        break;
      }
      [[fallthrough]];
    default:
      if (!e->text().isEmpty() && e->text().at(0).isPrint() && !(e->modifiers() & Qt::ControlModifier)) {
        // Typed beside a selected picture, the text goes behind it: typing never removes a picture.
        if (pictureSelected()) m_cursor.setPosition(m_cursor.selectionEnd());
        // A fill-in field's text is checked change by change, which one edit block would hide: form
        // mode types as Qt does.
        if (editAllowed(0, 0) && m_formMode)
          m_cursor.insertText(e->text(), plainFormat(m_cursor.charFormat()));
        else if (editAllowed(0, 0))
          m_typing.insert(m_cursor, e->text(), plainFormat(m_cursor.charFormat()));
      } else {
        QAbstractScrollArea::keyPressEvent(e);
        return;
      }
      break;
    case Qt::Key_Backspace:
      if (editAllowed(1, 0)) m_cursor.deletePreviousChar();
      break;
    case Qt::Key_Delete:
      if (editAllowed(0, 1)) m_cursor.deleteChar();
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (m_formMode || !editAllowed(0, 0)) break;
      if (pictureSelected()) m_cursor.setPosition(m_cursor.selectionEnd());
      if (e->modifiers() & Qt::ControlModifier) {
        // Ctrl+Enter: the text after the caret starts on a new page, as in other word processors; a
        // header or footer has no pages of its own.
        if (m_cursor.document() != m_doc->body()) break;
        m_cursor.beginEditBlock();
        splitParagraph(m_cursor);
        QTextBlockFormat seite;
        seite.setPageBreakPolicy(m_cursor.blockFormat().pageBreakPolicy() | QTextFormat::PageBreak_AlwaysBefore);
        m_cursor.mergeBlockFormat(seite);
        m_cursor.endEditBlock();
        break;
      }
      // Shift+Enter breaks the line within the paragraph; Enter in an empty list item ends the list
      // there.
      if (e->modifiers() & Qt::ShiftModifier)
        m_cursor.insertText(QString(QChar::LineSeparator), plainFormat(m_cursor.charFormat()));
      else if (!m_cursor.hasSelection() && m_cursor.block().textList() && m_cursor.block().length() <= 1)
        removeFromList(m_cursor.block());
      else
        splitParagraph(m_cursor);
      break;
  }
  ensureCaretVisible();
  viewport()->update();
  emit cursorMoved();
}

void PageView::selectAll() {
  if (!m_doc) return;
  const auto spans = [this](int from, int to) { return m_cursor.selectionStart() == from && m_cursor.selectionEnd() == to; };
  QTextCursor all(m_cursor.document());
  all.select(QTextCursor::Document);
  // In a table as in other word processors: the cell's text, then the table, then all.
  if (QTextTable* table = m_cursor.currentTable(); table && !spans(all.selectionStart(), all.selectionEnd())) {
    const QTextTableCell cell = table->cellAt(m_cursor.selectionStart());
    const int from = cell.firstCursorPosition().position(), to = cell.lastCursorPosition().position();
    QTextCursor whole(m_cursor.document());
    whole.setPosition(table->firstCursorPosition().position());
    whole.setPosition(table->lastCursorPosition().position(), QTextCursor::KeepAnchor);
    if (cell.isValid() && to > from && m_cursor.selectionEnd() <= to && !spans(from, to)) {
      all.setPosition(from);
      all.setPosition(to, QTextCursor::KeepAnchor);
    } else if (!m_cursor.hasComplexSelection() || !spans(whole.selectionStart(), whole.selectionEnd())) {
      all = whole;
    }
  }
  m_cursor = all;
  viewport()->update();
  emit cursorMoved();
}

bool PageView::moveToCell(bool backwards) {
  QTextTable* table = m_cursor.currentTable();
  if (!table) return false;
  const QTextTableCell cell = table->cellAt(m_cursor);
  if (!cell.isValid()) return false;
  const int rows = table->rows(), columns = table->columns();
  QTextTableCell target;
  if (backwards) {
    // The cell before in reading order; a cell spanning several grid places counts once.
    int r = cell.row(), c = cell.column() - 1;
    for (; r >= 0 && !target.isValid(); --c) {
      if (c < 0) {
        --r;
        c = columns;
        continue;
      }
      const QTextTableCell at = table->cellAt(r, c);
      if (at.isValid() && at.firstPosition() != cell.firstPosition()) target = at;
    }
    if (!target.isValid()) return true;  // the first cell: the caret stays
  } else {
    int r = cell.row(), c = cell.column() + cell.columnSpan();
    for (; r < rows && !target.isValid(); ++c) {
      if (c >= columns) {
        ++r;
        c = -1;
        continue;
      }
      const QTextTableCell at = table->cellAt(r, c);
      // Only where a cell begins (not in the rows a cell above spans into).
      if (at.isValid() && at.row() == r && at.column() == c) target = at;
    }
    if (!target.isValid()) {
      if (!editAllowed(0, 0)) return true;
      // Tab in the last cell adds a row.
      target = table->cellAt(Document::insertRowLike(table, table->rows() - 1), 0);
    }
  }
  m_cursor.setPosition(target.firstCursorPosition().position());
  m_cursor.setPosition(target.lastCursorPosition().position(), QTextCursor::KeepAnchor);
  return true;
}

void PageView::ensureCaretVisible() {
  updateScrollBars();  // the text may have grown by a page
  const QRect line = caretLine();
  if (!line.isValid()) return;
  const int margin = qMin(20, viewport()->height() / 4);
  QScrollBar* bar = verticalScrollBar();
  if (line.top() < margin)
    bar->setValue(bar->value() + line.top() - margin);
  else if (line.bottom() > viewport()->height() - margin)
    bar->setValue(bar->value() + line.bottom() - viewport()->height() + margin);
}

void keepFocusInText(QWidget* window, PageView* view) {
  for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) b->setFocusPolicy(Qt::NoFocus);
  for (QTabBar* t : window->findChildren<QTabBar*>()) t->setFocusPolicy(Qt::NoFocus);
  QPointer<PageView> text(view);
  const auto back = [text] {
    if (text) text->setFocus(Qt::OtherFocusReason);
  };
  for (QComboBox* c : window->findChildren<QComboBox*>()) QObject::connect(c, &QComboBox::activated, view, back);
  for (QAbstractSpinBox* s : window->findChildren<QAbstractSpinBox*>())
    QObject::connect(s, &QAbstractSpinBox::editingFinished, view, back);
}

}  // namespace wp
