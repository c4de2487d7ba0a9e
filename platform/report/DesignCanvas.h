#pragma once
// The design sheet of the report designer: the page with its margins, each band below its caption, the
// objects as they look (expressions shown as written). With the selection tool a click selects, a drag
// moves an object (into another band when it is dropped there), the handle at the selected object's
// lower right corner resizes it and a band's lower edge sets its height; with an object tool a drag in
// a band draws the new object (a click gives it a default size). Positions snap to whole millimetres.
// Delete removes the selection, the arrow keys move the selected object by a millimetre.

#include <QWidget>
#include <optional>

#include "platform/report/TemplateEditor.h"

namespace report {

class DesignCanvas : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kHandle = 1.5;  // mm, the resize handle's size

  explicit DesignCanvas(TemplateEditor& editor, QWidget* parent = nullptr);

  // The kind of object a press draws; nothing: the selection tool.
  void setNewObjectKind(std::optional<ObjectKind> kind) { newKind_ = kind; }
  std::optional<ObjectKind> newObjectKind() const { return newKind_; }

  double pixelsPerMm() const { return zoom_ * logicalDpiX() / 25.4; }
  void setZoom(double zoom);
  QPoint toPixels(const QPointF& mm) const;
  QPointF toMm(const QPoint& pixels) const;
  QSize sizeHint() const override;

 signals:
  // A new object was drawn (the designer goes back to the selection tool).
  void objectDrawn();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  enum class Drag { None, Draw, Move, Resize, BandHeight };

  QRectF handleArea() const;
  QRectF drawnRect(Drag drag) const;  // on the sheet, while drawing or resizing
  void finishDrag();

  TemplateEditor& editor_;
  std::optional<ObjectKind> newKind_;
  double zoom_ = 1.0;
  Drag drag_ = Drag::None;
  int dragBand_ = -1;
  int dragObject_ = -1;
  QPointF start_;  // mm, snapped
  QPointF now_;    // mm, snapped
  QPointF grab_;   // mm from the object's top left corner to the mouse
};

}  // namespace report
