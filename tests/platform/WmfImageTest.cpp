// Windows metafiles: drawn through libwmf wherever a picture is read, left out when damaged.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTextBlock>

#include "platform/image/WmfImage.h"
#include "platform/wp/Document.h"
#include "platform/wp/Format.h"
#include "tests/support/Damage.h"

namespace {

// Drawn with the office suite: a red square on the left, a blue circle on the right, 37.8 x 17.8 mm.
QByteArray fixture() {
  QFile f(QStringLiteral(KLW_TEST_DATA_DIR "/bild.wmf"));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool nearColor(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

TEST(WmfImage, PlaceableMetafileIsDrawnThroughEveryPictureReader) {
  const QByteArray wmf = fixture();
  ASSERT_FALSE(wmf.isEmpty());
  ASSERT_TRUE(image::isWmf(wmf));
  const QImage img = QImage::fromData(wmf);
  ASSERT_FALSE(img.isNull());
  // About 38 x 18 mm at 96 dpi, with its resolution kept so that pictures are placed at their size.
  EXPECT_NEAR(img.width() * 25.4 / 96, 37.8, 3.0);
  EXPECT_NEAR(img.height() * 25.4 / 96, 17.8, 3.0);
  EXPECT_NEAR(img.dotsPerMeterX(), 96 / 0.0254, 2);
  EXPECT_TRUE(nearColor(img.pixelColor(img.width() / 4, img.height() / 2), Qt::red));
  EXPECT_TRUE(nearColor(img.pixelColor(img.width() * 3 / 4, img.height() / 2), Qt::blue));

  QImageReader reader(QStringLiteral(KLW_TEST_DATA_DIR "/bild.wmf"));
  EXPECT_EQ(reader.format(), QByteArray("wmf"));
  EXPECT_EQ(reader.read().size(), img.size());
  EXPECT_TRUE(QImageReader::supportedImageFormats().contains("wmf"));

  // Kept in documents as the PNG it draws.
  const QByteArray stored = image::storedPicture(wmf);
  EXPECT_TRUE(stored.startsWith("\x89PNG"));
  EXPECT_EQ(QImage::fromData(stored).size(), img.size());
  const QByteArray png = image::storedPicture(stored);
  EXPECT_EQ(png, stored);
}

TEST(WmfImage, MetafileOfAnRtfFileBecomesAPicture) {
  // RTF holds the metafile without its placeable header.
  const QByteArray plain = fixture().mid(22);
  ASSERT_TRUE(image::isWmf(plain));
  const QByteArray rtf = "{\\rtf1 Vor {\\pict\\wmetafile8\\picwgoal2143\\pichgoal1009 " + plain.toHex() + "} Ende}";
  wp::Document doc;
  ASSERT_TRUE(wp::fromRtf(doc, rtf));
  QList<QTextImageFormat> images;
  for (QTextBlock b = doc.body()->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isImageFormat()) images.append(it.fragment().charFormat().toImageFormat());
  ASSERT_EQ(images.size(), 1);
  const QByteArray data = doc.imageData(images[0].name());
  EXPECT_TRUE(data.startsWith("\x89PNG"));
  const QImage img = QImage::fromData(data);
  ASSERT_FALSE(img.isNull());
  EXPECT_TRUE(nearColor(img.pixelColor(img.width() / 4, img.height() / 2), Qt::red));
  // 2143 twips are 37.8 mm.
  EXPECT_NEAR(images[0].width(), wp::mmToLayout(37.8), 0.5);
}

TEST(WmfImage, DamagedMetafilesAreNoPictures) {
  const QByteArray wmf = fixture();
  for (const QByteArray& bytes : {QByteArray(), wmf.left(21), wmf.left(40), QByteArray("\xD7\xCD\xC6\x9A", 4),
                                  QByteArray(64, '\0'), QByteArray("\x01\x00\x09\x00\x00\x03", 6)}) {
    EXPECT_TRUE(QImage::fromData(bytes).isNull());
    EXPECT_TRUE(image::storedPicture(bytes).isEmpty() || !image::isWmf(bytes));
  }
  // Random damage never crashes the reader; what it gives is either nothing or a picture of bounded size.
  QRandomGenerator rng(4711);
  for (int round = 0; round < 200; ++round) {
    QByteArray bytes = wmf;
    test::damage(bytes, rng, round, 6);
    const QImage img = image::wmfToImage(bytes);
    EXPECT_LE(std::max(img.width(), img.height()), image::kMaxWmfSide);
  }
}

}  // namespace
