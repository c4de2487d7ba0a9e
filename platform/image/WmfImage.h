#pragma once
// Windows metafiles (WMF), drawn through libwmf into a picture when they are loaded. Once the format
// is registered, every place that reads a picture from bytes or a file (QImage, QImageReader) reads
// WMF as well, so form backgrounds, pictures in forms and pictures in RTF need nothing of their own.

#include <QByteArray>
#include <QImage>

namespace image {

// True when the bytes begin like a metafile: the placeable header or a plain metafile header.
bool isWmf(const QByteArray& AData);
// The metafile drawn at 96 dpi (at most kMaxWmfSide pixels on the longer side); a null picture when
// the bytes are no readable metafile, or when drawing it takes longer than a picture may (ATooLong
// set then).
QImage wmfToImage(const QByteArray& AData, bool* ATooLong = nullptr);
inline constexpr int kMaxWmfSide = 4000;
// Picture bytes as they are kept in a document: a metafile becomes PNG (empty when it cannot be
// drawn), a picture of a refused format (isRefusedFormat) is left out (empty), every other stays as
// it is. ATooLong as for wmfToImage.
QByteArray storedPicture(const QByteArray& AData, bool* ATooLong = nullptr);
// Registers the "wmf" picture format with Qt's readers; call once after the application is created.
void registerWmfFormat();

}  // namespace image
