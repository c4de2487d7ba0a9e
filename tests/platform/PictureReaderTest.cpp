// Pictures from outside decoded through the one checked reader: hostile files are refused wherever
// they come in, sound pictures still read as before.
#include "platform/image/PictureReader.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTextDocument>
#include <QUrl>

#include "platform/image/ImagePages.h"
#include "platform/wp/Document.h"
#include "platform/wp/Format.h"
#include "tests/support/HostilePictures.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/TempDir.h"

namespace {

// What a text of the document shows for a picture name.
QImage shown(const wp::Document& doc, const QString& name) {
  return doc.body()->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
}

TEST(PictureReader, HostilePicturesAreRefusedFromBytesFilesAndPages) {
  for (const QString& name : test::hostilePictureFiles()) {
    SCOPED_TRACE(name.toStdString());
    const QByteArray bytes = test::hostilePicture(name);
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_TRUE(image::readPicture(bytes).isNull());
    EXPECT_TRUE(image::readPicture(bytes, true).isNull());
    EXPECT_TRUE(image::readPictureFile(test::hostilePicturePath(name)).isNull());
    EXPECT_TRUE(image::ImagePages(bytes).isEmpty());
  }
}

TEST(PictureReader, SoundPicturesReadAsBefore) {
  const QByteArray png = test::imageBytes(Qt::red);
  EXPECT_EQ(image::readPicture(png).size(), QSize(20, 10));
  EXPECT_EQ(image::readPicture(test::imageBytes(Qt::blue, "JPG", 30, 40)).size(), QSize(30, 40));
  test::TempDir dir;
  QFile f(dir.file("bild.bmp"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(test::imageBytes(Qt::green, "BMP", 7, 5));
  f.close();
  EXPECT_EQ(image::readPictureFile(dir.file("bild.bmp")).size(), QSize(7, 5));
  for (const QByteArray& junk : {QByteArray(), QByteArray("kein Bild"), png.left(30)}) EXPECT_TRUE(image::readPicture(junk).isNull());
  EXPECT_TRUE(image::readPictureFile(dir.file("fehlt.png")).isNull());
  EXPECT_TRUE(image::readPictureFile(QString()).isNull());
}

// A document keeps the bytes of a refused picture as they are (nothing of the teacher's file is lost)
// but shows an empty space; pictures named by imported HTML go through the same reader.
TEST(PictureReader, DocumentsShowHostilePicturesAsEmptySpace) {
  test::TempDir dir;
  for (const QString& name : test::hostilePictureFiles()) {
    SCOPED_TRACE(name.toStdString());
    const QByteArray bytes = test::hostilePicture(name);
    wp::Document doc;
    QTextCursor c(doc.body());
    c.insertText("Vorher ");
    doc.insertImage(c, bytes);
    doc.insertFloatingImage(c, bytes, QSizeF(), false);
    c.insertText(" Nachher");
    doc.setPageImages({wp::PageImage{bytes, QRectF(10, 10, 20, 20), 0}});
    const QString stored = doc.addImage(bytes);
    EXPECT_EQ(doc.imageData(stored), bytes);
    EXPECT_EQ(shown(doc, stored).size(), QSize(1, 1));
    // The page paints, the text stays.
    QImage page(200, 280, QImage::Format_RGB32);
    QPainter painter(&page);
    doc.paintPage(painter, 0, 24, 24, wp::PaintTarget::Printer);
    painter.end();
    EXPECT_TRUE(doc.body()->toPlainText().contains("Nachher"));

    // Imported HTML naming the picture as a file beside it and inline as data.
    const QString file = test::hostilePicturePath(name);
    const QString inline_ = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
    wp::Document html;
    wp::fromHtml(html, QStringLiteral("<p>Text <img src=\"%1\"> <img src=\"%2\"></p>").arg(file, inline_));
    EXPECT_EQ(shown(html, file).size(), QSize(1, 1));
    EXPECT_EQ(shown(html, QUrl::fromLocalFile(file).toString()).size(), QSize(1, 1));
    EXPECT_EQ(shown(html, inline_).size(), QSize(1, 1));
  }
  // Sound pictures show as themselves.
  const QByteArray png = test::imageBytes(Qt::red, "PNG", 12, 8);
  wp::Document doc;
  EXPECT_EQ(shown(doc, doc.addImage(png)).size(), QSize(12, 8));
  wp::Document html;
  wp::fromHtml(html, QStringLiteral("<img src=\"data:image/png;base64,%1\">").arg(QString::fromLatin1(png.toBase64())));
  EXPECT_EQ(shown(html, QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64())).size(), QSize(12, 8));
}

}  // namespace
