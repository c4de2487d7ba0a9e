#pragma once
// Several pictures written as one multi-page file. Pages of one bit per sample are compressed with
// CCITT group 4 in both formats; the others with LZW (TIFF, through libtiff) or JPEG (PDF, through
// libharu, on A4 pages).

#include <QImage>
#include <QList>
#include <QString>

namespace image {

// True for pictures of one bit per sample (black and white).
bool isOneBit(const QImage& image);

// Both return false, with the file removed, when a page cannot be written.
bool writeMultiPageTiff(const QString& path, const QList<QImage>& pages);
bool writeMultiPagePdf(const QString& path, const QList<QImage>& pages, const QString& creator);

}  // namespace image
