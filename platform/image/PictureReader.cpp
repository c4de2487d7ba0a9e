#include "platform/image/PictureReader.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

#include <cstring>
#include <limits>

#include <zlib.h>

namespace image {

bool isRefusedFormat(const QByteArray& data) {
  return data.startsWith("\x8aMNG\r\n\x1a\n") || data.startsWith("\x8bJNG\r\n\x1a\n");
}

QByteArray withoutPngText(const QByteArray& png) {
  constexpr qsizetype kSignature = 8;
  const auto isText = [&](qsizetype at) {
    const char* t = png.constData() + at + 4;
    return std::memcmp(t, "tEXt", 4) == 0 || std::memcmp(t, "zTXt", 4) == 0 || std::memcmp(t, "iTXt", 4) == 0;
  };
  // Chunks are length, type, data and check sum; a length that runs past the end leaves the rest as it is.
  const auto next = [&](qsizetype at) -> qsizetype {
    if (png.size() - at < 12) return -1;
    const qint64 length = qFromBigEndian<quint32>(png.constData() + at);
    return length > png.size() - at - 12 ? -1 : at + 12 + qsizetype(length);
  };
  qsizetype at = kSignature;
  while (at >= 0 && !(png.size() - at >= 12 && isText(at))) at = next(at);
  if (at < 0 || png.size() - at < 12) return png;  // no text: the bytes as they are, without a copy
  QByteArray out;
  out.reserve(png.size());
  out.append(png.constData(), at);
  while (at < png.size()) {
    const qsizetype end = next(at);
    if (end < 0) {
      out.append(png.constData() + at, png.size() - at);
      break;
    }
    if (!isText(at)) out.append(png.constData() + at, end - at);
    at = end;
  }
  return out;
}

bool gunzipAtMost(const QByteArray& packed, qint64 maxBytes, QByteArray& plain) {
  plain.clear();
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
  z.avail_in = uInt(qMin<qint64>(packed.size(), std::numeric_limits<uInt>::max()));
  char buffer[65536];
  int result = Z_OK;
  bool fits = true;
  while (result == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    result = inflate(&z, Z_NO_FLUSH);
    const qsizetype n = qsizetype(sizeof buffer - z.avail_out);
    if (plain.size() + n > maxBytes) {
      fits = false;
      break;
    }
    plain.append(buffer, n);
    if (result == Z_BUF_ERROR && z.avail_in == 0) break;  // cut off: what came out is kept
  }
  inflateEnd(&z);
  if (!fits) plain.clear();
  return fits;
}

namespace {

// The picture of a reader whose bytes must be prepared before the decoder sees them: PNG without its
// text chunks (the decoder unpacks each compressed one up to 8 MB and keeps it as a text of the
// picture, which the program never uses) and packed SVG unpacked within its bound (the SVG reader
// unpacks without any). Such a reader is read whole here and decoded by a second one over the prepared
// bytes.
struct Prepared {
  enum Kind { AsIs, Replaced, TooLarge } kind = AsIs;
  QByteArray bytes;
  QByteArray format;
};

Prepared prepare(QImageReader& reader, const QByteArray& format) {
  Prepared p;
  QIODevice* device = reader.device();
  if ((format != "png" && format != "svgz") || !device || !device->isOpen() || device->pos() != 0) return p;
  // A file larger than any picture's bytes is left to the decoder, which reads it in pieces.
  constexpr qint64 kMaxPreparedBytes = 256LL * 1024 * 1024;
  if (!device->isSequential() && device->size() > kMaxPreparedBytes) return p;
  const QByteArray raw = device->readAll();
  if (format == "svgz") {
    if (!gunzipAtMost(raw, kMaxSvgBytes, p.bytes)) {
      p.kind = Prepared::TooLarge;
      return p;
    }
    p.format = "svg";
  } else {
    p.bytes = withoutPngText(raw);
    p.format = "png";
  }
  p.kind = Prepared::Replaced;
  return p;
}

bool declaredTooLarge(QImageReader& reader) {
  const QSize size = reader.size();
  return size.isValid() && qint64(size.width()) * size.height() > kMaxPicturePixels;
}

}  // namespace

QImage readPicture(QImageReader& reader) {
  reader.setAllocationLimit(kMaxPictureMegabytes);
  // Asking for the format opens the device and picks the handler; the signature is looked at too, as
  // long as the reader still stands at the picture's start.
  const QByteArray format = reader.format().toLower();
  if (format == "mng" || format == "jng") return {};
  QIODevice* device = reader.device();
  if (device && device->isOpen() && device->pos() == 0 && isRefusedFormat(device->peek(8))) return {};
  Prepared p = prepare(reader, format);
  if (p.kind == Prepared::TooLarge) return {};
  if (p.kind == Prepared::Replaced) {
    QBuffer buffer(&p.bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader inner(&buffer, p.format);
    inner.setAutoTransform(reader.autoTransform());
    inner.setAllocationLimit(kMaxPictureMegabytes);
    return declaredTooLarge(inner) ? QImage() : inner.read();
  }
  if (declaredTooLarge(reader)) return {};
  return reader.read();
}

QSize declaredSize(const QByteArray& data) {
  if (data.isEmpty() || isRefusedFormat(data)) return {};
  QBuffer buffer;
  buffer.setData(data);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  const QByteArray format = reader.format().toLower();
  if (format.isEmpty() || format == "mng" || format == "jng") return {};
  Prepared p = prepare(reader, format);
  if (p.kind == Prepared::TooLarge) return {};
  if (p.kind == Prepared::AsIs) return reader.size();
  QBuffer inner(&p.bytes);
  inner.open(QIODevice::ReadOnly);
  return QImageReader(&inner, p.format).size();
}

QImage readPicture(const QByteArray& data, bool autoTransform) {
  if (data.isEmpty()) return {};
  QBuffer buffer;
  buffer.setData(data);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  if (autoTransform) reader.setAutoTransform(true);
  return readPicture(reader);
}

QImage readPictureFile(const QString& fileName, bool autoTransform) {
  // Only a plain file (or a resource): a pipe or device named by a form would wait or never end.
  if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) return {};
  // By its name, so that formats without a signature are found by the file's extension as before.
  QImageReader reader(fileName);
  if (autoTransform) reader.setAutoTransform(true);
  return readPicture(reader);
}

namespace {

QString problemOf(QImageReader& reader, const QString& AName, bool prepared = false) {
  reader.setAllocationLimit(kMaxPictureMegabytes);
  const QByteArray format = reader.format().toLower();
  QIODevice* device = reader.device();
  if (format == "mng" || format == "jng" ||
      (device && device->isOpen() && device->pos() == 0 && isRefusedFormat(device->peek(8))))
    return QStringLiteral("Das Bild \"%1\" ist eine Animation (MNG oder JNG); solche Bilder liest das Programm nicht.")
        .arg(AName);
  if (format.isEmpty())
    return QStringLiteral("Die Datei \"%1\" ist leer oder in keinem Bildformat, das das Programm lesen kann.").arg(AName);
  Prepared p = prepared ? Prepared() : prepare(reader, format);
  if (p.kind == Prepared::TooLarge)
    return QStringLiteral("Das Bild \"%1\" ist entpackt größer als %2 MB; so große Bilder liest das Programm nicht.")
        .arg(AName)
        .arg(kMaxSvgBytes / (1024 * 1024));
  if (p.kind == Prepared::Replaced) {
    QBuffer buffer(&p.bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader inner(&buffer, p.format);
    return problemOf(inner, AName, true);
  }
  const QSize size = reader.size();
  const bool tooLarge = size.isValid() && (qint64(size.width()) * size.height() > kMaxPicturePixels ||
                                           qint64(size.width()) * size.height() * 4 > qint64(kMaxPictureMegabytes) << 20);
  if (tooLarge)
    return QStringLiteral("Das Bild \"%1\" ist mit %2 × %3 Bildpunkten zu groß; das Programm liest Bilder bis %4 "
                          "Millionen Bildpunkte.")
        .arg(AName)
        .arg(size.width())
        .arg(size.height())
        .arg(kMaxPicturePixels / 1000000);
  if (reader.read().isNull())
    return QStringLiteral("Das Bild \"%1\" ist beschädigt oder unvollständig und kann nicht gelesen werden.").arg(AName);
  return {};
}

}  // namespace

QString pictureProblem(const QByteArray& data, const QString& AName) {
  QBuffer buffer;
  buffer.setData(data);
  if (data.isEmpty() || !buffer.open(QIODevice::ReadOnly))
    return QStringLiteral("Die Datei \"%1\" ist leer oder in keinem Bildformat, das das Programm lesen kann.").arg(AName);
  QImageReader reader(&buffer);
  return problemOf(reader, AName);
}

QString pictureFileProblem(const QString& fileName, const QString& AName) {
  QFile file(fileName);
  if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly))
    return QStringLiteral("Die Datei \"%1\" gibt es nicht, oder sie darf nicht gelesen werden.").arg(AName);
  file.close();
  QImageReader reader(fileName);
  return problemOf(reader, AName);
}

}  // namespace image
