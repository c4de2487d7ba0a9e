#include "platform/image/ImageView.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QWheelEvent>

namespace image {

ImageView::ImageView(QWidget* parent) : QGraphicsView(parent) {
  setScene(new QGraphicsScene(this));
  setBackgroundBrush(Qt::white);
  setDragMode(QGraphicsView::ScrollHandDrag);
  setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
  setResizeAnchor(QGraphicsView::AnchorViewCenter);
  setRenderHint(QPainter::SmoothPixmapTransform);
  setAlignment(Qt::AlignCenter);
  item_ = new QGraphicsPixmapItem;
  item_->setTransformationMode(Qt::SmoothTransformation);
  scene()->addItem(item_);
}

void ImageView::setImage(const QImage& image) {
  item_->setPixmap(QPixmap::fromImage(image));
  scene()->setSceneRect(item_->boundingRect());
  fit();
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
  if (next < 0.01 || next > 64) return;
  scale(factor, factor);
}

double ImageView::zoom() const { return transform().m11(); }

void ImageView::wheelEvent(QWheelEvent* event) {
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
  fit();
}

}  // namespace image
