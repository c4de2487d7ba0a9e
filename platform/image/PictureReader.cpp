#include "platform/image/PictureReader.h"

#include <QBuffer>
#include <QImageReader>

namespace image {

bool isRefusedFormat(const QByteArray& data) {
  return data.startsWith("\x8aMNG\r\n\x1a\n") || data.startsWith("\x8bJNG\r\n\x1a\n");
}

QImage readPicture(QImageReader& reader) {
  reader.setAllocationLimit(kMaxPictureMegabytes);
  // Asking for the format opens the device and picks the handler; the signature is looked at too, as
  // long as the reader still stands at the picture's start.
  const QByteArray format = reader.format().toLower();
  if (format == "mng" || format == "jng") return {};
  QIODevice* device = reader.device();
  if (device && device->isOpen() && device->pos() == 0 && isRefusedFormat(device->peek(8))) return {};
  const QSize size = reader.size();
  if (size.isValid() && qint64(size.width()) * size.height() > kMaxPicturePixels) return {};
  return reader.read();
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
  if (fileName.isEmpty()) return {};
  // By its name, so that formats without a signature are found by the file's extension as before.
  QImageReader reader(fileName);
  if (autoTransform) reader.setAutoTransform(true);
  return readPicture(reader);
}

namespace {

QString problemOf(QImageReader& reader, const QString& AName) {
  reader.setAllocationLimit(kMaxPictureMegabytes);
  const QByteArray format = reader.format().toLower();
  QIODevice* device = reader.device();
  if (format == "mng" || format == "jng" ||
      (device && device->isOpen() && device->pos() == 0 && isRefusedFormat(device->peek(8))))
    return QStringLiteral("Das Bild \"%1\" ist eine Animation (MNG oder JNG); solche Bilder liest das Programm nicht.")
        .arg(AName);
  if (format.isEmpty())
    return QStringLiteral("Die Datei \"%1\" ist leer oder in keinem Bildformat, das das Programm lesen kann.").arg(AName);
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

}  // namespace image
