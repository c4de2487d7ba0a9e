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

// The pixels of AImg in the columns from AFrom to ATo (fractions of its width) that satisfy AIs, in
// every fourth row, leaving out the rows at the top and the bottom (a frame's lines).
template <typename Is>
int pixelsIn(const QImage& AImg, double AFrom, double ATo, Is AIs) {
  int n = 0;
  for (int y = AImg.height() / 20; y < AImg.height() * 19 / 20; y += 4)
    for (int x = int(AFrom * AImg.width()); x < int(ATo * AImg.width()); ++x) n += AIs(AImg.pixelColor(x, y)) ? 1 : 0;
  return n;
}
bool dark(const QColor& c) { return qGray(c.rgb()) < 64; }

// libwmf placed each character of a string by measuring the whole string before it again: a record of
// 2,000 characters took ten seconds and one of 65,534 hours, in a single step of the drawing that the
// time limit cannot end. Strings are drawn character by character at the same places, and the time
// is looked at between characters.
TEST(WmfImage, LongStringsAreDrawnAtTheirPlacesWithinTheDrawingTime) {
  struct Case {
    int characters;
    int height;  // units of a picture of 10000
    bool drawn;
  };
  for (const Case& c : {Case{2, 400, true}, Case{300, 400, true}, Case{2000, 400, true}, Case{65534, -32768, false}}) {
    SCOPED_TRACE(c.characters);
    const QByteArray wmf =
        test::Metafile().font(c.height).select(0).opaque(0x0000FF).text(0, 5000, QByteArray(c.characters, 'W')).bytes();
    bool tooLong = !c.drawn;
    // A drawable string takes a fraction of a second, several times that under the sanitizers; it
    // gets 5 s (libwmf's own way took 10 s for 2,000 characters). The endless one has the default.
    double sekunden = 5;
    const QImage img = image::wmfToImage(wmf, &tooLong, c.drawn ? &sekunden : nullptr);
    EXPECT_EQ(tooLong, !c.drawn);
    EXPECT_EQ(img.isNull(), !c.drawn);
    if (img.isNull()) continue;
    // The picture's bounds are the string's: its letters reach from the left to the right end, on its
    // red background.
    EXPECT_GT(pixelsIn(img, 0, 0.1, dark), 0);
    EXPECT_GT(pixelsIn(img, 0.9, 1, dark), 0);
    EXPECT_TRUE(nearColor(img.pixelColor(img.width() - 1, img.height() * 19 / 20), Qt::red));
  }
}

// Bitmaps whose headers claim more than their records hold are left out, as libwmf leaves out one it
// cannot read, and the rest of the picture is drawn. Before, a packed bitmap of 65535 x 65535 pixels
// set aside and zeroed 4 GB, and a header size below its own skipped four billion bytes one by one.
TEST(WmfImage, BitmapsClaimingMoreThanTheirRecordsHoldAreLeftOut) {
  // A table of 256 black colours and the end of the runs: all pixels black.
  const QByteArray runs = QByteArray(1024, '\0') + QByteArray("\0\1", 2);
  const QByteArray pixels(64, '\x55');
  const QList<QPair<const char*, QByteArray>> claims = {
      {"65535 x 65535 in runs of bytes", test::dib(65535, 65535, 8, runs, 1)},
      {"the same top down, which packed bitmaps cannot be", test::dib(65535, -65535, 8, runs, 1)},
      {"in runs of half bytes", test::dib(65535, 65535, 4, runs.right(66), 2)},
      {"unpacked", test::dib(65535, 65535, 8, runs)},
      {"more colours than a pixel has values", test::dib(2, 2, 1, pixels, 0, 3)},
      {"four billion colours", test::dib(2, 2, 24, pixels, 0, 0xFFFFFFFF)},
      {"a header shorter than its own", test::dib(2, 2, 24, pixels, 0, 0, 16)},
      {"a header longer than the record", test::dib(2, 2, 24, pixels, 0, 0, 4000)},
      {"no depth", test::dib(65535, 65535, 0, pixels)},
      {"a depth of two bits", test::dib(2, 2, 2, pixels)},
      {"runs of bytes of a depth of four", test::dib(2, 2, 4, runs, 1)},
      {"wider than the drawing takes", test::dib(70000, 1, 1, pixels)},
      {"rows beyond the record", test::dib(16, 65535, 24, pixels)},
  };
  // Red pixels, 2 x 2, drawn over the left half, and a black bitmap of 4 x 4 pixels.
  const QByteArray red = test::dib(2, 2, 24, QByteArray("\0\0\xFF\0\0\xFF\0\0", 8).repeated(2));
  const QByteArray black = test::dib(4, 4, 24, QByteArray(48, '\0'));
  using Kind = test::Metafile::Bitmap;
  for (const Kind kind : {Kind::StretchBlt, Kind::StretchDib, Kind::BitBlt}) {
    SCOPED_TRACE(int(kind));
    // Sound bitmaps of each kind are drawn.
    const QImage sound = image::wmfToImage(test::Metafile(1000).bitmap(kind, black).bitmap(kind, red, 0, 0, 500, 1000).bytes());
    ASSERT_FALSE(sound.isNull());
    EXPECT_TRUE(nearColor(sound.pixelColor(sound.width() / 4, sound.height() / 2), Qt::red));
    EXPECT_TRUE(nearColor(sound.pixelColor(sound.width() * 3 / 4, sound.height() / 2), Qt::black));
    for (const auto& [name, claim] : claims) {
      SCOPED_TRACE(name);
      bool tooLong = true;
      const QImage img = image::wmfToImage(test::Metafile(1000).bitmap(kind, claim).bitmap(kind, red, 0, 0, 500, 1000).bytes(), &tooLong);
      ASSERT_FALSE(img.isNull());
      EXPECT_FALSE(tooLong);
      EXPECT_TRUE(nearColor(img.pixelColor(img.width() / 4, img.height() / 2), Qt::red));
      EXPECT_TRUE(nearColor(img.pixelColor(img.width() * 3 / 4, img.height() / 2), Qt::white));
    }
  }
  // A pattern brush of such a bitmap fills nothing (the device filled black where it had none); one of
  // a sound bitmap fills its pattern.
  for (const auto& [name, claim] : claims) {
    SCOPED_TRACE(name);
    const QImage img = image::wmfToImage(test::Metafile(1000).pattern(claim).select(0).rectangle(0, 0, 1000, 1000).bytes());
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(pixelsIn(img, 0.1, 0.9, dark), 0);
  }
  const QImage filled = image::wmfToImage(test::Metafile(1000).pattern(red).select(0).rectangle(0, 0, 1000, 1000).bytes());
  EXPECT_GT(pixelsIn(filled, 0.1, 0.9, [](const QColor& c) { return nearColor(c, Qt::red); }), 0);
}

// A pattern brush is laid out anew, pixel by pixel, for every fill with it: 100 fills with a pattern
// of 4000 x 4000 pixels took 21 seconds. A pattern larger than a step of the drawing may cost fills
// nothing; the brushes a drawing keeps hold at most 64 MB of bitmaps, and a deleted one gives its
// room back.
TEST(WmfImage, LargePatternsFillNothingAndKeptBitmapsAreBounded) {
  const QByteArray runs = QByteArray(1024, '\0') + QByteArray("\0\1", 2);
  const QByteArray large = test::dib(4000, 4000, 8, runs, 1);  // 16 MB once unpacked
  test::Metafile fills(1000);
  fills.pattern(large).select(0);
  for (int i = 0; i < 100; ++i) fills.rectangle(0, 0, 1000, 1000);
  bool tooLong = true;
  const QImage img = image::wmfToImage(fills.bytes(), &tooLong);
  ASSERT_FALSE(img.isNull());
  EXPECT_FALSE(tooLong);
  EXPECT_EQ(pixelsIn(img, 0.1, 0.9, dark), 0);

  // Seventeen black patterns of 2000 x 2000 pixels (4 MB each once unpacked), the last one filling the
  // picture: it fills when the others were deleted, and is left out (fills nothing) while they are kept.
  const QByteArray page = test::dib(2000, 2000, 8, runs, 1);
  for (const bool deleted : {true, false}) {
    SCOPED_TRACE(deleted);
    test::Metafile m(1000);
    for (int i = 0; i < 17; ++i) {
      m.pattern(page);
      if (deleted && i < 16) m.remove(0);
    }
    m.select(deleted ? 0 : 16).rectangle(0, 0, 1000, 1000);
    const QImage kept = image::wmfToImage(m.bytes());
    ASSERT_FALSE(kept.isNull());
    EXPECT_EQ(pixelsIn(kept, 0.1, 0.9, dark) > 0, deleted);
  }
}

}  // namespace
