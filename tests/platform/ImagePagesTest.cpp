// Pages of pictures read from memory, one at a time.
#include "platform/image/ImagePages.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageWriter>

#include "platform/image/ImageView.h"
#include "tests/support/TiffFile.h"

namespace {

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
  EXPECT_EQ(tiff.page(2).size(), QSize(7, 7));
  EXPECT_EQ(tiff.page(0).size(), QSize(8, 6));
  EXPECT_EQ(tiff.page(1).size(), QSize(5, 9));
  EXPECT_TRUE(tiff.page(3).isNull());
  EXPECT_TRUE(tiff.page(-1).isNull());

  const image::ImagePages single(png(QSize(10, 4)));
  EXPECT_EQ(single.count(), 1);
  EXPECT_EQ(single.page(0).size(), QSize(10, 4));

  for (const QByteArray& junk : {QByteArray(), QByteArray("kein Bild"), QByteArray("II*\0\0\0\0\0", 8),
                                 png(QSize(3, 3)).left(20)}) {
    const image::ImagePages none(junk);
    EXPECT_EQ(none.count(), 0);
    EXPECT_TRUE(none.page(0).isNull());
  }
}

TEST(ImagePages, TheViewFitsThePictureAndZoomsWithinLimits) {
  image::ImageView view;
  view.resize(400, 300);
  view.show();
  view.setImage(QImage(800, 600, QImage::Format_RGB32));
  EXPECT_TRUE(view.hasImage());
  const QSize area = view.viewport()->size();
  const double fitted = qMin(area.width() / 800.0, area.height() / 600.0);
  EXPECT_NEAR(view.zoom(), fitted, 0.02);
  view.zoomBy(2);
  EXPECT_NEAR(view.zoom(), 2 * fitted, 0.04);
  for (int i = 0; i < 50; ++i) view.zoomBy(2);
  EXPECT_LE(view.zoom(), 64);
  view.resize(200, 150);  // a resize fits again
  const QSize smaller = view.viewport()->size();
  EXPECT_NEAR(view.zoom(), qMin(smaller.width() / 800.0, smaller.height() / 600.0), 0.02);
  view.clear();
  EXPECT_FALSE(view.hasImage());
}

}  // namespace
