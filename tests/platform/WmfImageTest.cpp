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
#include "tests/support/Metafiles.h"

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

  // Kept in documents as the PNG it draws, which says it was drawn at 96 dpi.
  const QByteArray stored = image::storedPicture(wmf);
  EXPECT_TRUE(stored.startsWith("\x89PNG"));
  const QImage kept = QImage::fromData(stored);
  EXPECT_EQ(kept.size(), img.size());
  EXPECT_EQ(kept.dotsPerMeterX(), img.dotsPerMeterX());
  EXPECT_EQ(kept.dotsPerMeterY(), img.dotsPerMeterY());
  EXPECT_EQ(kept, img);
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

// A metafile of 42 inches is drawn at the size of the largest page (22 inches at 96 dpi): a larger
// picture shows nothing more on paper, and each of its pixels costs time for every line or fill.
TEST(WmfImage, AMetafileLargerThanAnyPageIsDrawnAtThePagesSize) {
  const QByteArray wmf = test::linesMetafile(20);
  const QImage img = image::wmfToImage(wmf);
  EXPECT_EQ(img.size(), QSize(22 * 96, 22 * 96));
  EXPECT_EQ(QImage::fromData(image::storedPicture(wmf)).size(), img.size());
  EXPECT_EQ(QImage::fromData(wmf).size(), img.size());
}

// The metafiles of one document share their drawing time: what one took is gone for the next, and
// with none left a metafile is not drawn and refuses the document as one that takes too long does.
TEST(WmfImage, TheMetafilesOfADocumentShareTheirDrawingTime) {
  const QByteArray wmf = fixture();
  bool tooLong = true;
  double left = image::kMaxWmfSeconds;
  EXPECT_FALSE(image::wmfToImage(wmf, &tooLong, &left).isNull());
  EXPECT_FALSE(tooLong);
  EXPECT_LT(left, image::kMaxWmfSeconds);
  left = 0;
  EXPECT_TRUE(image::wmfToImage(wmf, &tooLong, &left).isNull());
  EXPECT_TRUE(tooLong);
  EXPECT_TRUE(image::storedPicture(wmf, &tooLong, &left).isEmpty());
  EXPECT_TRUE(tooLong);
  // Without a budget a picture has its own time.
  EXPECT_FALSE(image::wmfToImage(wmf, &tooLong).isNull());

  // A document's metafiles, whether an RTF reader draws them or the document itself.
  const QByteArray rtf = "{\\rtf1 Vor {\\pict\\wmetafile8 " + wmf.mid(22).toHex() + "} Ende}";
  wp::Document doc;
  ASSERT_TRUE(wp::fromRtf(doc, rtf));
  EXPECT_EQ(doc.imageNames().size(), 1);
  EXPECT_LT(*doc.metafileSeconds(), image::kMaxWmfSeconds);
  EXPECT_FALSE(doc.budgetedPicture(wmf).isNull());
  EXPECT_FALSE(doc.picturesOverBudget());
  *doc.metafileSeconds() = 0;
  EXPECT_TRUE(doc.budgetedPicture(wmf.mid(22)).isNull());
  EXPECT_TRUE(doc.picturesOverBudget());
  // A new text starts with the whole time again.
  QString error;
  EXPECT_TRUE(wp::fromRtf(doc, rtf, &error)) << error.toStdString();
  EXPECT_FALSE(doc.picturesOverBudget());
  EXPECT_EQ(doc.imageNames().size(), 1);
}

// A pen as wide as the picture drew its whole width at every pixel of a line: one line took minutes
// in one step of the drawing, which the time limit cannot end. Such a pen is drawn narrower; a pen
// of a drawing's width stays as it is.
TEST(WmfImage, APenAsWideAsThePictureIsDrawnNarrower) {
  // The dark pixels in the middle row of the picture, where the line crosses it.
  const auto dunkel = [](const QImage& AImg) {
    int n = 0;
    for (int x = 0; x < AImg.width(); ++x) n += qGray(AImg.pixel(x, AImg.height() / 2)) < 128 ? 1 : 0;
    return n;
  };
  for (const int lines : {1, 30}) {
    SCOPED_TRACE(lines);
    bool tooLong = true;
    const QImage img = image::wmfToImage(test::linesMetafile(lines, 8000), &tooLong);
    ASSERT_FALSE(img.isNull());
    EXPECT_FALSE(tooLong);
    EXPECT_GT(dunkel(img), 1);
  }
  // 100 units are 21 pixels; the default pen is one pixel.
  EXPECT_GE(dunkel(image::wmfToImage(test::linesMetafile(1, 100))), 21);
  EXPECT_LE(dunkel(image::wmfToImage(test::linesMetafile(1))), 3);
}

}  // namespace

