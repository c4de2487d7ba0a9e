// Pages of pictures read from memory, one at a time.
#include "platform/image/ImagePages.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageWriter>

#include "platform/image/ImageView.h"
#include "tests/support/TiffFile.h"

namespace {

// Encodes a solid picture of the given size as PNG bytes in memory; only its size matters to the
// tests.
QByteArray png(const QSize& size) {
  QImage picture(size, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  return out;
}

TEST(ImagePages, EveryPageOfATiffOneOfAPngNoneOfAnythingElse) {
  image::ImagePages tiff(test::tiff({QSize(8, 6), QSize(5, 9), QSize(7, 7)}));
  ASSERT_EQ(tiff.count(), 3);
  // Pages can be asked for in any order, here 2 before 0 and 1.
  EXPECT_EQ(tiff.page(2).size(), QSize(7, 7));
  EXPECT_EQ(tiff.page(0).size(), QSize(8, 6));
  EXPECT_EQ(tiff.page(1).size(), QSize(5, 9));
  // An index past the end or below zero gives a null image rather than failing.
  EXPECT_TRUE(tiff.page(3).isNull());
  EXPECT_TRUE(tiff.page(-1).isNull());

  const image::ImagePages single(png(QSize(10, 4)));
  EXPECT_EQ(single.count(), 1);
  EXPECT_EQ(single.page(0).size(), QSize(10, 4));

  // Empty bytes, plain text, a bare eight-byte header and the first 20 bytes of a PNG each count
  // as no pages, and their page 0 is null.
  for (const QByteArray& junk : {QByteArray(), QByteArray("kein Bild"), QByteArray("II*\0\0\0\0\0", 8),
                                 png(QSize(3, 3)).left(20)}) {
    const image::ImagePages none(junk);
    EXPECT_EQ(none.count(), 0);
    EXPECT_TRUE(none.page(0).isNull());
  }
}

// A TIFF of APages pages, each declaring ASize but holding one byte: what its directories claim
// costs nothing to write.
QByteArray claimedTiff(int APages, const QSize& ASize) {
  QByteArray out("II*\0\x08\0\0\0", 8);
  const QList<std::pair<quint16, quint32>> tags = {{256, quint32(ASize.width())}, {257, quint32(ASize.height())},
                                                   {258, 8}, {259, 1}, {262, 1}, {273, 0}, {277, 1}, {279, 1}};
  for (int p = 0; p < APages; ++p) {
    const qsizetype at = out.size();
    // Worked layout: eight tags make each directory 2 + 8 × 12 + 4 = 102 bytes, so the first one,
    // at offset 8, points its tag-273 entry at 110, where its two data bytes sit, and its
    // next-directory link at 112.
    QByteArray ifd(2 + tags.size() * 12 + 4, '\0');
    qToLittleEndian(quint16(tags.size()), ifd.data());
    for (int i = 0; i < tags.size(); ++i) {
      char* e = ifd.data() + 2 + i * 12;
      qToLittleEndian(tags[i].first, e);
      qToLittleEndian(quint16(4), e + 2);
      qToLittleEndian(quint32(1), e + 4);
      // Every entry gets the same type and a count of one; only tag 273 takes a computed offset
      // instead of its listed value.
      qToLittleEndian(tags[i].first == 273 ? quint32(at + ifd.size()) : tags[i].second, e + 8);
    }
    if (p + 1 < APages) qToLittleEndian(quint32(at + ifd.size() + 2), ifd.data() + ifd.size() - 4);
    out += ifd + QByteArray(2, '\x80');
  }
  return out;
}

// A GIF of AFrames frames of one pixel.
QByteArray gif(int AFrames) {
  QByteArray out = QByteArray("GIF89a\x01\0\x01\0\x80\0\0", 13) + QByteArray("\0\0\0\xff\xff\xff", 6);
  for (int i = 0; i < AFrames; ++i) out += QByteArray("\x2c\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0", 16);
  return out + ";";
}

}  // namespace

// Pages are budgeted together, so a file of tens of thousands of pages or of many huge ones is refused
// before libtiff walks or decodes it; the frames of an animation are one picture.
TEST(ImagePages, PagesAreBudgetedTogetherAndAnimationsAreOnePicture) {
  struct Fall {
    const char* name;
    QByteArray data;
    int pages;
    QString problem;
  };
  // kMaxPages pages pass, but one more is refused whole (count 0, not capped); 16 pages of 5600 ×
  // 5600 = 31,360,000 pixels sum to 501,760,000, over the budget the message names, though a
  // single such page is not.
  const QList<Fall> faelle = {
      {"as many pages as are read", claimedTiff(image::kMaxPages, QSize(1, 1)), image::kMaxPages, {}},
      {"one page more", claimedTiff(image::kMaxPages + 1, QSize(1, 1)), 0,
       QStringLiteral("Das Bild \"b\" hat mehr als 1000 Seiten; so viele Seiten liest das Programm nicht.")},
      {"pages of more pixels together than are read", claimedTiff(16, QSize(5600, 5600)), 0,
       QStringLiteral("Die Seiten des Bildes \"b\" haben zusammen mehr als 240 Millionen Bildpunkte; so große Bilder liest "
                      "das Programm nicht.")},
      {"a GIF of sixteen frames", gif(16), 1, {}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    const image::ImagePages pages(f.data);
    EXPECT_EQ(pages.count(), f.pages);
    // pagesProblem gives an empty string for data that is read, and a message naming the picture,
    // here "b", for data that is refused.
    EXPECT_EQ(image::pagesProblem(f.data, "b"), f.problem);
    if (f.pages > 0) {
      EXPECT_FALSE(pages.page(f.pages - 1).isNull());
    }
  }
}

namespace {

TEST(ImagePages, TheViewFitsThePictureAndZoomsWithinLimits) {
  image::ImageView view;
  view.resize(400, 300);
  view.show();
  view.setImage(QImage(800, 600, QImage::Format_RGB32));
  EXPECT_TRUE(view.hasImage());
  const QSize area = view.viewport()->size();
  // The expected fit is taken from the viewport's size and shows all of 800 × 600: for a 400 × 300
  // area it would be min(0.5, 0.5) = 0.5.
  const double fitted = qMin(area.width() / 800.0, area.height() / 600.0);
  EXPECT_NEAR(view.zoom(), fitted, 0.02);
  view.zoomBy(2);
  EXPECT_NEAR(view.zoom(), 2 * fitted, 0.04);
  // Fifty doublings would grow the zoom by 2^50, so staying at or under 64 shows an upper limit.
  for (int i = 0; i < 50; ++i) view.zoomBy(2);
  EXPECT_LE(view.zoom(), 64);
  view.resize(200, 150);  // a resize fits again
  const QSize smaller = view.viewport()->size();
  EXPECT_NEAR(view.zoom(), qMin(smaller.width() / 800.0, smaller.height() / 600.0), 0.02);
  view.clear();
  EXPECT_FALSE(view.hasImage());
}

}  // namespace
