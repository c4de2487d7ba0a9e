#pragma once
// Windows metafiles (WMF), drawn through libwmf into a picture when they are loaded. Once the format
// is registered, every place that reads a picture from bytes or a file (QImage, QImageReader) reads
// WMF as well, so form backgrounds, pictures in forms and pictures in RTF need nothing of their own.

#include <QByteArray>
#include <QImage>

namespace image {

// True when the bytes begin like a metafile: the placeable header or a plain metafile header.
bool isWmf(const QByteArray& AData);
// Seconds of processor time the drawing of a metafile may take: few bytes of lines or fills over the
// whole picture ask for minutes. A document's metafiles share this time (ASecondsLeft below), so that
// many of them cannot ask for it many times.
inline constexpr double kMaxWmfSeconds = 1.5;
// The metafile drawn at 96 dpi (at most kMaxWmfSide pixels on the longer side); a null picture when
// the bytes are no readable metafile, or when drawing it takes longer than a picture may (ATooLong
// set then). ASecondsLeft, when given, is the drawing time left of such a shared budget, and what
// the drawing takes is taken from it; without it a picture has kMaxWmfSeconds of its own.
QImage wmfToImage(const QByteArray& AData, bool* ATooLong = nullptr, double* ASecondsLeft = nullptr);
// The largest page (22 inches) at 96 dpi: a larger drawing shows no more on paper, and every pixel
// costs its time when a few bytes of lines or fills ask for it.
inline constexpr int kMaxWmfSide = 22 * 96;
// Picture bytes as they are kept in a document: a metafile becomes PNG (empty when it cannot be
// drawn), a picture of a refused format (isRefusedFormat) is left out (empty), every other stays as
// it is. ATooLong and ASecondsLeft as for wmfToImage.
QByteArray storedPicture(const QByteArray& AData, bool* ATooLong = nullptr, double* ASecondsLeft = nullptr);
// Registers the "wmf" picture format with Qt's readers; call once after the application is created.
void registerWmfFormat();

}  // namespace image
