/*
 * Renders SVG artwork into pixmaps of a requested size.
 */
#include "platform/ui/SvgPicture.h"

#include <QPainter>
#include <QSvgRenderer>

namespace ui {

QPixmap svgPixmap(const QString& path, const QSize& size) {
  QSvgRenderer renderer(path);
  if (!renderer.isValid()) return {};
  QPixmap pixmap(size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  // The whole drawing is scaled into the full pixmap.
  renderer.render(&painter);
  return pixmap;
}

}  // namespace ui
