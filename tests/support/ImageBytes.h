#pragma once
// Encoded pictures for tests: a plain area of one colour in a file format of Qt's image writers.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace test {

inline QByteArray imageBytes(const QColor& color, const char* format = "PNG", int width = 20, int height = 10) {
  QImage img(width, height, QImage::Format_RGB32);
  img.fill(color);
  QByteArray data;
  QBuffer buf(&data);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, format);
  return data;
}

}  // namespace test
