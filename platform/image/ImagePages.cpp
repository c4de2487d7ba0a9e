#include "platform/image/ImagePages.h"

#include <QBuffer>
#include <QImageReader>
#include <QSet>
#include <QtEndian>

namespace image {

namespace {

// Reads page index of data with a reader of its own; the TIFF plugin counts and jumps from the
// stream's start, so every page starts afresh.
QImage readPage(const QByteArray& data, int index) {
  QBuffer buffer;
  buffer.setData(data);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  if (index > 0 && !reader.jumpToImage(index)) {
    // Formats that cannot jump still step forward.
    reader.imageCount();
    for (int i = 0; i < index; ++i)
      if (!reader.jumpToNextImage()) return {};
  }
  return readPicture(reader);
}

// Walks the chain of a TIFF's page directories (classic and BigTIFF) without decoding a pixel: the
// pages and their pixels together, up to the first that passes its bound. Libtiff walks the whole
// chain for each count and jump, seconds for a file of tens of thousands of tiny pages.
TiffBudget tiffBudget(const QByteArray& data) {
  TiffBudget budget;
  if (data.size() < 8) return budget;
  const bool little = data.startsWith("II");
  if (!little && !data.startsWith("MM")) return budget;
  const auto u16 = [&](qint64 at) -> quint64 {
    if (at < 0 || at + 2 > data.size()) return 0;
    return little ? qFromLittleEndian<quint16>(data.constData() + at) : qFromBigEndian<quint16>(data.constData() + at);
  };
  const auto u32 = [&](qint64 at) -> quint64 {
    if (at < 0 || at + 4 > data.size()) return 0;
    return little ? qFromLittleEndian<quint32>(data.constData() + at) : qFromBigEndian<quint32>(data.constData() + at);
  };
  const auto u64 = [&](qint64 at) -> quint64 {
    if (at < 0 || at + 8 > data.size()) return 0;
    return little ? qFromLittleEndian<quint64>(data.constData() + at) : qFromBigEndian<quint64>(data.constData() + at);
  };
  const quint64 version = u16(2);
  if (version != 42 && version != 43) return budget;
  const bool big = version == 43;
  const qint64 entrySize = big ? 20 : 12;
  quint64 at = big ? u64(8) : u32(4);
  QSet<quint64> seen;
  while (at > 0 && at < quint64(data.size()) && !seen.contains(at)) {
    seen.insert(at);
    if (++budget.pages > kMaxPages) return budget;
    const qint64 ifd = qint64(at);
    const quint64 entries = big ? u64(ifd) : u16(ifd);
    const qint64 first = ifd + (big ? 8 : 2);
    if (entries > quint64(data.size() - first) / entrySize) break;
    quint64 width = 0, height = 0;
    for (quint64 i = 0; i < entries; ++i) {
      const qint64 e = first + qint64(i) * entrySize;
      const quint64 tag = u16(e), type = u16(e + 2);
      if (tag != 256 && tag != 257) continue;
      const quint64 value = type == 3 ? u16(e + (big ? 12 : 8)) : type == 16 ? u64(e + 12) : u32(e + (big ? 12 : 8));
      (tag == 256 ? width : height) = qMin<quint64>(value, 1u << 31);
    }
    budget.pixels += qint64(width * height);
    if (budget.pixels > kMaxPagesPixels) return budget;
    const qint64 next = first + qint64(entries) * entrySize;
    at = big ? u64(next) : u32(next);
  }
  return budget;
}

}  // namespace

bool TiffBudget::within() const { return pages <= kMaxPages && pixels <= kMaxPagesPixels; }

QString pagesProblem(const QByteArray& data, const QString& AName) {
  const TiffBudget budget = tiffBudget(data);
  if (budget.pages > kMaxPages)
    return QStringLiteral("Das Bild \"%1\" hat mehr als %2 Seiten; so viele Seiten liest das Programm nicht.")
        .arg(AName)
        .arg(kMaxPages);
  if (budget.pixels > kMaxPagesPixels)
    return QStringLiteral("Die Seiten des Bildes \"%1\" haben zusammen mehr als %2 Millionen Bildpunkte; so große "
                          "Bilder liest das Programm nicht.")
        .arg(AName)
        .arg(kMaxPagesPixels / 1000000);
  return {};
}

void ImagePages::setData(const QByteArray& data) {
  data_ = data;
  count_ = 0;
  last_ = QImage();
  lastIndex_ = -1;
  QBuffer buffer;
  buffer.setData(data_);
  if (data_.isEmpty() || isRefusedFormat(data_) || !tiffBudget(data_).within() || !buffer.open(QIODevice::ReadOnly)) return;
  QImageReader reader(&buffer);
  if (!reader.canRead()) return;
  // Only TIFF holds pages; the frames of an animation (GIF) are one picture, its first frame.
  const QByteArray format = reader.format().toLower();
  const int counted = format == "tif" || format == "tiff" ? reader.imageCount() : 1;
  // Without a readable first page there is no picture to show.
  const QImage first = readPage(data_, 0);
  if (first.isNull()) return;
  count_ = qMax(counted, 1);
  last_ = first;
  lastIndex_ = 0;
}

QImage ImagePages::page(int index) const {
  if (index < 0 || index >= count_) return {};
  if (index != lastIndex_) {
    last_ = readPage(data_, index);
    lastIndex_ = index;
  }
  return last_;
}

}  // namespace image
