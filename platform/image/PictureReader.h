#pragma once
// Every picture that comes from outside (files, BLOBs, documents, templates) is decoded here. A format
// whose reader is slow for few bytes is refused, the size a header declares is checked before any
// pixel is decoded, and what a picture would unpack besides its pixels (PNG texts, packed SVG) is
// dropped or bounded, so a small file cannot ask for a huge picture, gigabytes or many seconds.

#include <QByteArray>
#include <QImage>
#include <QString>

class QImageReader;

namespace image {

// The largest picture decoded, in pixels: more than a page scanned at 600 dpi or a camera's photo.
inline constexpr qint64 kMaxPicturePixels = 60'000'000;
// The memory one decoded picture may take, in megabytes, also where a format declares no size.
inline constexpr int kMaxPictureMegabytes = 128;
// The bytes a packed SVG picture (.svgz) may unpack to: many times what a drawing of a letter head holds.
inline constexpr qint64 kMaxSvgBytes = 16LL * 1024 * 1024;

// MNG and JNG animations are no pictures the program takes: their reader needs many seconds for a frame
// of some million pixels that a few bytes of a file describe.
bool isRefusedFormat(const QByteArray& data);

// Decodes the reader's current picture unless its format is refused or its declared size too large;
// a null picture then, as for unreadable data.
QImage readPicture(QImageReader& reader);
// The picture in data or in a file; autoTransform turns it as the camera's orientation says.
QImage readPicture(const QByteArray& data, bool autoTransform = false);
QImage readPictureFile(const QString& fileName, bool autoTransform = false);

// The size the picture's header declares, read without decoding a pixel; invalid when data hold no
// picture the program reads or declare none.
QSize declaredSize(const QByteArray& data);

// The PNG without its text chunks (tEXt, zTXt, iTXt); the same bytes when it has none.
QByteArray withoutPngText(const QByteArray& png);
// Unpacks gzip data into plain; false (plain empty) when it would be larger than maxBytes. Data cut off
// give what they hold.
bool gunzipAtMost(const QByteArray& packed, qint64 maxBytes, QByteArray& plain);

// Why data gives no picture through readPicture, as one German sentence that names the picture AName:
// larger than is decoded, of a refused format, or cut off, damaged or of no known format. Empty when it
// gives one.
QString pictureProblem(const QByteArray& data, const QString& AName);
// The same for the file that readPictureFile reads (its format found as there), naming it AName; also
// when the file cannot be opened.
QString pictureFileProblem(const QString& fileName, const QString& AName);

}  // namespace image
