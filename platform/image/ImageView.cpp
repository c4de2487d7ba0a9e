/*
 * A zoomable picture view. The picture and a dashed red selection rectangle share one scene, and
 * the pixmap sits at the scene origin, so scene coordinates are picture pixels. Zoom is the view
 * transform's scale: fit, fitWidth and setZoom reset it before applying theirs, while zoomBy
 * multiplies it.
 */
#include "platform/image/ImageView.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QWheelEvent>

namespace image {

ImageView::ImageView(QWidget* parent) : QGraphicsView(parent) {
  setScene(new QGraphicsScene(this));
  setBackgroundBrush(Qt::white);
  setDragMode(QGraphicsView::ScrollHandDrag);
  // The point under the cursor stays in place while the wheel zooms.
  setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
  setResizeAnchor(QGraphicsView::AnchorViewCenter);
  setRenderHint(QPainter::SmoothPixmapTransform);
  setAlignment(Qt::AlignCenter);
  item_ = new QGraphicsPixmapItem;
  item_->setTransformationMode(Qt::SmoothTransformation);
  scene()->addItem(item_);
  mark_ = new QGraphicsRectItem;
  // A pen width of 0 is cosmetic: one screen pixel at any zoom.
  mark_->setPen(QPen(Qt::red, 0, Qt::DashLine));
  mark_->setVisible(false);
  scene()->addItem(mark_);
  connect(this, &QGraphicsView::rubberBandChanged, this, [this](QRect band, QPointF from, QPointF to) {
    // Qt reports a null band when the drag ends; ignoring it keeps the last selection. The scene
    // points are picture pixels.
    if (!band.isNull()) setSelection(QRectF(from, to).normalized().toAlignedRect());
  });
}

void ImageView::setSelecting(bool on) { setDragMode(on ? QGraphicsView::RubberBandDrag : QGraphicsView::ScrollHandDrag); }

void ImageView::setSelection(const QRect& rect) {
  // Clipping to the picture leaves an empty rectangle for a selection outside it, which hides the
  // mark.
  selection_ = rect.intersected(QRect(QPoint(0, 0), imageSize()));
  mark_->setRect(selection_);
  mark_->setVisible(!selection_.isEmpty());
}

void ImageView::fitWidth() {
  if (!hasImage()) return;
  resetTransform();
  // A viewport 800 pixels wide over a 2400-pixel picture gives a scale of 1/3.
  const double s = double(viewport()->width()) / imageSize().width();
  if (s > 0) scale(s, s);
}

void ImageView::setZoom(double zoom) {
  if (!hasImage() || zoom <= 0) return;
  resetTransform();
  scale(zoom, zoom);
}

void ImageView::setImage(const QImage& image, bool fitIt) {
  item_->setPixmap(QPixmap::fromImage(image));
  clearSelection();
  scene()->setSceneRect(item_->boundingRect());
  if (fitIt) fit();
}

void ImageView::replaceImage(const QImage& image) {
  // A new picture of the same size keeps the zoom, scroll position and selection; any other size
  // goes through setImage, which clears the selection and resets the scene rectangle.
  if (image.size() != imageSize() || image.isNull()) {
    setImage(image);
    return;
  }
  item_->setPixmap(QPixmap::fromImage(image));
}

bool ImageView::hasImage() const { return !item_->pixmap().isNull(); }

QSize ImageView::imageSize() const { return item_->pixmap().size(); }

void ImageView::fit() {
  resetTransform();
  if (hasImage()) fitInView(item_, Qt::KeepAspectRatio);
}

void ImageView::zoomBy(double factor) {
  if (!hasImage() || factor <= 0) return;
  // Within reason: a picture neither vanishes nor grows beyond a few hundred times its size.
  const double next = zoom() * factor;
  // Keeps the zoom between 1 % and 64 times.
  if (next < 0.01 || next > 64) return;
  scale(factor, factor);
}

// No rotation is ever applied, so the horizontal scale is the zoom.
double ImageView::zoom() const { return transform().m11(); }

void ImageView::wheelEvent(QWheelEvent* event) {
  // 120 units make one wheel notch. Any number of notches zooms by a single step, and smaller
  // deltas give 0 and are ignored.
  const int steps = event->angleDelta().y() / 120;
  if (steps == 0) return;
  zoomBy(steps > 0 ? 1.25 : 0.8);
  event->accept();
}

void ImageView::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  emit doubleClicked();
}

void ImageView::resizeEvent(QResizeEvent* event) {
  QGraphicsView::resizeEvent(event);
  // Every resize refits the picture and drops any zoom that was set.
  fit();
}

}  // namespace image
