#pragma once
// Packed files of hostile shapes built in memory: PNG pictures of one colour (also with compressed
// text chunks), gzip data (packed SVG), and ZIP archives whose directory entries all point at one
// packed entry. Few bytes here unpack to megabytes or gigabytes.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QtEndian>

namespace test {

inline quint32 crc32(const QByteArray& AData, quint32 ACrc = 0) {
  quint32 c = ~ACrc;
  for (const char ch : AData) {
    c ^= quint8(ch);
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

inline QByteArray bigEndian32(quint32 AValue) {
  QByteArray b(4, '\0');
  qToBigEndian(AValue, b.data());
  return b;
}

inline QByteArray littleEndian(quint64 AValue, int ABytes) {
  QByteArray b;
  for (int i = 0; i < ABytes; ++i) b += char((AValue >> (8 * i)) & 0xFF);
  return b;
}

inline QByteArray pngChunk(const QByteArray& AType, const QByteArray& AData) {
  return bigEndian32(quint32(AData.size())) + AType + AData + bigEndian32(crc32(AType + AData));
}

// A zlib stream, as PNG and ZIP entries pack (qCompress puts the length in front of one).
inline QByteArray zlibStream(const QByteArray& AData) { return qCompress(AData, 9).mid(4); }

// An RGBA picture of one colour; AExtra are chunks before its pixels.
inline QByteArray onePng(int AWidth, int AHeight, quint8 AShade = 255, const QByteArray& AExtra = {}) {
  QByteArray rows;
  const QByteArray pixel = QByteArray(1, char(AShade)) + QByteArray(3, char(0xFF));
  const QByteArray row = QByteArray(1, '\0') + pixel.repeated(AWidth);
  rows.reserve(row.size() * AHeight);
  for (int i = 0; i < AHeight; ++i) rows += row;
  QByteArray header = bigEndian32(quint32(AWidth)) + bigEndian32(quint32(AHeight));
  header += QByteArray("\x08\x06\x00\x00\x00", 5);
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + AExtra + pngChunk("IDAT", zlibStream(rows)) +
         pngChunk("IEND", {});
}

// A PNG of one pixel with ACount compressed text chunks of ALength letters each.
inline QByteArray pngWithTexts(int ACount, int ALength) {
  const QByteArray packed = zlibStream(QByteArray(ALength, 'a'));
  QByteArray chunks;
  for (int i = 0; i < ACount; ++i) chunks += pngChunk("zTXt", "k" + QByteArray::number(i) + QByteArray(2, '\0') + packed);
  return onePng(1, 1, 255, chunks);
}

inline QByteArray gzip(const QByteArray& AData) {
  const QByteArray stream = zlibStream(AData);
  return QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10) + stream.mid(2).chopped(4) +
         littleEndian(crc32(AData), 4) + littleEndian(quint64(AData.size()), 4);
}

// A ZIP archive of one packed entry of ASize zero bytes, and a directory entry for each name, all
// pointing at that one entry.
inline QByteArray zipSharingOneEntry(const QList<QByteArray>& ANames, int ASize, const QByteArray& AComment = {}) {
  const QByteArray plain(ASize, '\0');
  const QByteArray packed = zlibStream(plain).mid(2).chopped(4);
  const quint32 crc = crc32(plain);
  auto le16 = [](quint64 v) { return littleEndian(v, 2); };
  auto le32 = [](quint64 v) { return littleEndian(v, 4); };
  const QByteArray first = ANames.value(0);
  QByteArray out = le32(0x04034B50) + le16(20) + le16(0) + le16(8) + le16(0) + le16(0) + le32(crc) + le32(packed.size()) +
                   le32(quint64(ASize)) + le16(first.size()) + le16(0) + first + packed;
  QByteArray directory;
  for (const QByteArray& name : ANames)
    directory += le32(0x02014B50) + le16(20) + le16(20) + le16(0) + le16(8) + le16(0) + le16(0) + le32(crc) +
                 le32(packed.size()) + le32(quint64(ASize)) + le16(name.size()) + le16(0) + le16(0) + le16(0) + le16(0) +
                 le32(0) + le32(0) + name;
  const qint64 at = out.size();
  out += directory + le32(0x06054B50) + le16(0) + le16(0) + le16(ANames.size()) + le16(ANames.size()) +
         le32(directory.size()) + le32(at) + le16(AComment.size()) + AComment;
  return out;
}

}  // namespace test
