#pragma once
// Pictures of the program's own artwork, kept as SVG resources and drawn at the size a window needs.

#include <QPixmap>
#include <QSize>
#include <QString>

namespace ui {

// The SVG file or resource at path drawn into a transparent pixmap of size; a null pixmap when the
// file cannot be read.
QPixmap svgPixmap(const QString& path, const QSize& size);

}  // namespace ui
