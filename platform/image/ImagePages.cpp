#include "platform/image/ImagePages.h"

#include <QBuffer>
#include <QImageReader>

namespace image {

namespace {

// Reads page index of data with a reader of its own; the TIFF plugin counts and jumps from the
// stream's start, so every page starts afresh.
QImage readPage(const QByteArray& data, int index) {
  QBuffer buffer;
  buffer.setData(data);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  if (index > 0 && !reader.jumpToImage(index)) {
    // Formats that cannot jump still step forward.
    reader.imageCount();
    for (int i = 0; i < index; ++i)
      if (!reader.jumpToNextImage()) return {};
  }
  return readPicture(reader);
}

}  // namespace

void ImagePages::setData(const QByteArray& data) {
  data_ = data;
  count_ = 0;
  last_ = QImage();
  lastIndex_ = -1;
  QBuffer buffer;
  buffer.setData(data_);
  if (data_.isEmpty() || isRefusedFormat(data_) || !buffer.open(QIODevice::ReadOnly)) return;
  QImageReader reader(&buffer);
  if (!reader.canRead()) return;
  const int counted = reader.imageCount();  // 0 for formats that cannot count: one page
  // Without a readable first page there is no picture to show.
  const QImage first = readPage(data_, 0);
  if (first.isNull()) return;
  count_ = qMax(counted, 1);
  last_ = first;
  lastIndex_ = 0;
}

QImage ImagePages::page(int index) const {
  if (index < 0 || index >= count_) return {};
  if (index != lastIndex_) {
    last_ = readPage(data_, index);
    lastIndex_ = index;
  }
  return last_;
}

}  // namespace image
