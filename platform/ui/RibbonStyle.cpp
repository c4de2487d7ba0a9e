/*
 * Painting helpers for the flat ribbon buttons, drawn in the shared colours: a rounded face for
 * hover and pressed, a focus frame shown only after keyboard navigation, and a drop-down triangle.
 * Each helper saves and restores the painter, so callers keep their own pen, brush and hints.
 */
#include "platform/ui/RibbonStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace ui::ribbonstyle {

void paintFace(QPainter& painter, const QRectF& rect, Face face) {
  if (face == Face::Rest) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(face == Face::Down ? kDownBorder : kHoverBorder, 1));
  painter.setBrush(face == Face::Down ? kDownFace : kHoverFace);
  // The half-pixel inset puts the one-pixel pen on pixel centres, so the border stays sharp and
  // inside rect.
  painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  painter.restore();
}

bool showsFocus(const QWidget* widget) {
  return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void paintFocus(QPainter& painter, const QRectF& rect) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(kAccent, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(rect.adjusted(1.5, 1.5, -1.5, -1.5), 2, 2);
  painter.restore();
}

void paintArrow(QPainter& painter, const QRectF& rect, const QColor& color) {
  const QPointF c = rect.center();
  QPainterPath path;
  path.moveTo(c.x() - 3.5, c.y() - 1.5);
  path.lineTo(c.x() + 3.5, c.y() - 1.5);
  path.lineTo(c.x(), c.y() + 2.0);
  path.closeSubpath();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(path, color);
  painter.restore();
}

}  // namespace ui::ribbonstyle
