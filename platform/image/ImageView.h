#pragma once
// A picture on white ground: fitted into the view, zoomed with the mouse wheel around the mouse
// position, moved by dragging, smoothly filtered; a resize fits it
// again. A double click is reported.

#include <QGraphicsView>
#include <QImage>

class QGraphicsPixmapItem;

namespace image {

class ImageView : public QGraphicsView {
  Q_OBJECT

 public:
  explicit ImageView(QWidget* parent = nullptr);

  // A null image clears the view.
  void setImage(const QImage& image);
  void clear() { setImage(QImage()); }
  bool hasImage() const;
  QSize imageSize() const;
  // Scales the picture to fit the view, keeping its proportions.
  void fit();
  void zoomBy(double factor);
  // Current scale; 1 shows the picture pixel for pixel.
  double zoom() const;

 signals:
  void doubleClicked();

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QGraphicsPixmapItem* item_ = nullptr;
};

}  // namespace image
