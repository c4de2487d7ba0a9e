#pragma once
// A picture on white ground: fitted into the view, zoomed with the mouse wheel around the mouse
// position, moved by dragging, smoothly filtered; a resize fits it
// again. A double click is reported. With selecting on, dragging marks a rectangle of the picture
// instead of moving it.

#include <QGraphicsView>
#include <QImage>

class QGraphicsPixmapItem;
class QGraphicsRectItem;

namespace image {

class ImageView : public QGraphicsView {
  Q_OBJECT

 public:
  explicit ImageView(QWidget* parent = nullptr);

  // A null image clears the view. Without fitting, the zoom stays as it was.
  void setImage(const QImage& image, bool fitIt = true);
  void clear() { setImage(QImage()); }
  // Swaps the picture for one of the same kind (a video frame): zoom and position stay while the size
  // does; a new size fits it.
  void replaceImage(const QImage& image);
  bool hasImage() const;
  QSize imageSize() const;
  // Scales the picture to fit the view, keeping its proportions.
  void fit();
  void zoomBy(double factor);
  // Scales the picture to the view's width.
  void fitWidth();
  void setZoom(double zoom);
  // Current scale; 1 shows the picture pixel for pixel.
  double zoom() const;

  void setSelecting(bool on);
  // The marked rectangle in the picture's pixels; empty when nothing is marked.
  QRect selection() const { return selection_; }
  void setSelection(const QRect& rect);
  void clearSelection() { setSelection(QRect()); }

 signals:
  void doubleClicked();

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QGraphicsPixmapItem* item_ = nullptr;
  QGraphicsRectItem* mark_ = nullptr;
  QRect selection_;
};

}  // namespace image
