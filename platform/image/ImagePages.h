#pragma once
// Pictures read from memory, every page of a multi-page file (TIFF). Pages are decoded one at a time
// when asked for, so a long scan does not fill the memory. The formats are those of Qt's plugins, each
// page checked as every picture from outside (PictureReader).

#include <QByteArray>
#include <QImage>

#include "platform/image/PictureReader.h"

namespace image {

// Pages of one multi-page picture, and their pixels together: a long scan at 300 dpi, well within what
// is read in a moment. A file beyond either is refused before libtiff walks or decodes it.
inline constexpr int kMaxPages = 1000;
inline constexpr qint64 kMaxPagesPixels = 4 * kMaxPicturePixels;

// The pages of a TIFF and their pixels together, counted up to the first that passes a bound; none for
// other formats.
struct TiffBudget {
  qint64 pages = 0;
  qint64 pixels = 0;
  bool within() const;
};

// Why ImagePages refuses data for its pages, as one German sentence naming the picture AName; empty
// when the pages are within their bounds (the first page may still fail: pictureProblem).
QString pagesProblem(const QByteArray& data, const QString& AName);

class ImagePages {
 public:
  ImagePages() = default;
  explicit ImagePages(const QByteArray& data) { setData(data); }

  // Counts the pages; none when the data holds no readable picture or one of a refused format.
  void setData(const QByteArray& data);
  void clear() { setData({}); }
  int count() const { return count_; }
  bool isEmpty() const { return count_ == 0; }
  // Page index from 0; a null image when it cannot be read.
  QImage page(int index) const;

 private:
  QByteArray data_;
  int count_ = 0;
  // The page decoded last, so showing it again costs nothing.
  mutable QImage last_;
  mutable int lastIndex_ = -1;
};

}  // namespace image
