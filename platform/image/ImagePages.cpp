#include "platform/image/ImagePages.h"

#include <QBuffer>
#include <QImageReader>

namespace image {

QList<QImage> readPages(const QByteArray& data) {
  QList<QImage> pages;
  if (data.isEmpty()) return pages;
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  // Some formats cannot count their pages; read until one fails.
  for (;;) {
    QImage page = reader.read();
    if (page.isNull()) break;
    pages << page;
    if (!reader.jumpToNextImage()) break;
  }
  return pages;
}

}  // namespace image
