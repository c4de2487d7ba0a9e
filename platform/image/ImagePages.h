#pragma once
// Pictures read from memory, every page of a multi-page file (TIFF) in order. The formats are those of
// Qt's image plugins.

#include <QByteArray>
#include <QImage>
#include <QList>

namespace image {

// The pages that could be read; empty when the data holds no readable picture. A page that cannot be
// read ends the list.
QList<QImage> readPages(const QByteArray& data);

}  // namespace image
