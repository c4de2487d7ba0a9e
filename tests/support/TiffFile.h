#pragma once
// Multi-page TIFF files made by the tests, uncompressed and grey, so no other program is needed.

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QtEndian>
#include <utility>

namespace test {

// An uncompressed grey TIFF with one page per size, each page filled with its own grey.
inline QByteArray tiff(const QList<QSize>& pages) {
  QByteArray out("II*\0\0\0\0\0", 8);
  qsizetype linkAt = 4;  // where the offset of the next page's directory goes
  const auto put32 = [&out](qsizetype at, quint32 v) { qToLittleEndian(v, out.data() + at); };
  int grey = 60;
  for (const QSize& size : pages) {
    const quint32 pixelsAt = quint32(out.size());
    out.append(QByteArray(size.width() * size.height(), char(grey)));
    grey += 60;
    if (out.size() % 2) out.append('\0');
    put32(linkAt, quint32(out.size()));
    const QList<std::pair<quint16, quint32>> tags = {
        {256, quint32(size.width())}, {257, quint32(size.height())}, {258, 8}, {259, 1}, {262, 1},
        {273, pixelsAt}, {277, 1}, {278, quint32(size.height())}, {279, quint32(size.width() * size.height())}};
    QByteArray ifd(2 + tags.size() * 12 + 4, '\0');
    qToLittleEndian(quint16(tags.size()), ifd.data());
    for (int i = 0; i < tags.size(); ++i) {
      char* e = ifd.data() + 2 + i * 12;
      qToLittleEndian(tags[i].first, e);
      qToLittleEndian(quint16(4), e + 2);  // LONG
      qToLittleEndian(quint32(1), e + 4);
      qToLittleEndian(tags[i].second, e + 8);
    }
    linkAt = out.size() + 2 + tags.size() * 12;
    out.append(ifd);
  }
  return out;
}

}  // namespace test
