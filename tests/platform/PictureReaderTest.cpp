// Pictures from outside decoded through the one checked reader: hostile files are refused wherever
// they come in, sound pictures still read as before.
#include "platform/image/PictureReader.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <functional>
#include <tuple>
#include <QTextDocument>
#include <QUrl>

#include "platform/image/ImagePages.h"
#include "platform/wp/Document.h"
#include "platform/wp/Format.h"
#include "tests/support/HostilePictures.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/Metafiles.h"
#include "tests/support/PackedBytes.h"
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

// Pictures whose few bytes unpack into much more than their pixels: the texts of a PNG are dropped
// before the decoder unpacks them, a packed SVG is unpacked only up to its bound. Each is read or
// refused with a sentence that names it, from bytes, from a file and as pages.
TEST(PictureReader, PicturesThatUnpackIntoGigabytesAreReadOrRefused) {
  test::TempDir dir;
  const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"20\"><rect width=\"30\" "
                         "height=\"20\" fill=\"red\"/></svg>";
  struct Case {
    const char* name;
    QString file;
    QByteArray bytes;
    QSize size;       // invalid: refused
    QString problem;  // the sentence of a refused one
  };
  const qint64 blanks = image::kMaxSvgBytes + 1;
  const QList<Case> cases = {
      {"a PNG of many packed texts of 7.9 MB each", "texte.png", test::pngWithTexts(12, 7900000), QSize(1, 1), {}},
      {"a packed SVG of blanks beyond the bound", "leer.svgz",
       test::gzip(svg.left(svg.indexOf('>') + 1) + QByteArray(blanks, ' ') + svg.mid(svg.indexOf('>') + 1)), QSize(),
       QStringLiteral("Das Bild \"leer.svgz\" ist entpackt größer als 16 MB; so große Bilder liest das Programm nicht.")},
      {"a packed SVG within the bound", "rot.svgz", test::gzip(svg), QSize(30, 20), {}},
      {"a packed SVG cut off", "halb.svgz", test::gzip(svg).left(30), QSize(),
       QStringLiteral("Das Bild \"halb.svgz\" ist beschädigt oder unvollständig und kann nicht gelesen werden.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile f(dir.file(c.file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.bytes);
    f.close();
    const QImage fromBytes = image::readPicture(c.bytes);
    const QSize shown = c.size.isValid() ? c.size : QSize(0, 0);  // a null picture's
    EXPECT_EQ(fromBytes.size(), shown);
    EXPECT_EQ(image::readPictureFile(dir.file(c.file)).size(), shown);
    EXPECT_EQ(image::ImagePages(c.bytes).isEmpty(), !c.size.isValid());
    EXPECT_EQ(image::declaredSize(c.bytes), c.size);
    EXPECT_EQ(image::pictureProblem(c.bytes, c.file), c.problem);
    // Nothing of the texts reaches the picture.
    EXPECT_TRUE(fromBytes.textKeys().isEmpty());
  }
  const QByteArray texts = test::pngWithTexts(3, 1000);
  EXPECT_EQ(image::withoutPngText(texts), test::onePng(1, 1));
  const QByteArray plain = test::onePng(2, 2);
  EXPECT_TRUE(image::withoutPngText(plain).isSharedWith(plain));  // no copy of a PNG without texts
  // A chunk whose length runs past the end leaves the rest as it is.
  const QByteArray cut = texts.left(texts.size() - 20);
  EXPECT_TRUE(image::withoutPngText(cut).startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)));
}

// A document decodes its pictures within a budget of pixels for their bytes: pictures of one colour
// whose few kilobytes make millions of pixels each refuse the document with a sentence, as RTF, as our
// own format and as HTML; the same picture many times, or a few such pictures, read as before. A
// metafile that takes too long to draw refuses an RTF the same way.
TEST(PictureReader, DocumentsOfPicturesBeyondTheirBudgetAreRefused) {
  const auto rtf = [](const QList<QByteArray>& pictures) {
    QByteArray r = "{\\rtf1\\ansi Anfang ";
    for (const QByteArray& p : pictures) r += "{\\pict\\pngblip " + p.toHex() + "}\\par ";
    return r + "}";
  };
  const auto native = [](const QList<QByteArray>& pictures) {
    QByteArray r = "<wpdoc><images>";
    for (int i = 0; i < pictures.size(); ++i)
      r += "<image name=\"wpimg:" + QByteArray::number(i) + "\">" + pictures[i].toBase64() + "</image>";
    return r + "</images><text part=\"body\"><p>Anfang</p></text></wpdoc>";
  };
  const auto html = [](const QList<QByteArray>& pictures) {
    QByteArray r = "<html><body><p>Anfang</p>";
    for (const QByteArray& p : pictures) r += "<img src=\"data:image/png;base64," + p.toBase64() + "\">";
    return r + "</body></html>";
  };
  // 16 million pixels each, a few ten kilobytes.
  QList<QByteArray> large;
  for (int i = 0; i < 3; ++i) large << test::onePng(4000, 4000, quint8(i));
  const QList<QByteArray> same{large[0], large[0], large[0], large[0]};
  const QList<QByteArray> two{large[0], large[1]};
  const QString refused = wp::Document::picturesTooLargeText();
  using Make = std::function<QByteArray(const QList<QByteArray>&)>;
  const QList<std::tuple<const char*, Make, QList<QByteArray>, bool>> cases = {
      {"RTF, three of their own", rtf, large, false}, {"RTF, one four times", rtf, same, true},
      {"RTF, two", rtf, two, true},                   {"own format, three of their own", native, large, false},
      {"own format, two", native, two, true},         {"HTML, three of their own", html, large, false},
  };
  for (const auto& [name, make, pictures, ok] : cases) {
    SCOPED_TRACE(name);
    wp::Document doc;
    QString error;
    EXPECT_EQ(wp::loadAny(doc, make(pictures), &error), ok);
    EXPECT_EQ(error, ok ? QString() : refused);
    EXPECT_EQ(doc.imageNames().isEmpty(), !ok);
  }
  // Lines of a wide pen across the whole metafile, many more than a drawing of its size has (each
  // drawn with the pen as narrow as a step of the drawing may cost).
  const QByteArray wmf = test::linesMetafile(400, 8000);
  wp::Document doc;
  QString error;
  EXPECT_FALSE(wp::fromRtf(doc, "{\\rtf1 Anfang {\\pict\\wmetafile8 " + wmf.toHex() + "}}", &error));
  EXPECT_EQ(error, refused);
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
