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
  // Counted before the first read: the TIFF plugin counts from the stream's position, which reading
  // moves. Formats that cannot count are read until a page fails.
  reader.imageCount();
  for (;;) {
    QImage page = reader.read();
    if (page.isNull()) break;
    pages << page;
    if (!reader.jumpToNextImage()) break;
  }
  return pages;
}

}  // namespace image
