// Scanning through SANE's virtual "test" scanner, the multi-page PDF and TIFF writers and the image
// tools of scanned pages.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <QFileInfo>
#include <cerrno>
#include <cmath>

#include "platform/image/ImagePages.h"
#include "platform/image/ImageTools.h"
#include "platform/image/MultiPageWriter.h"
#include "platform/image/Scanner.h"
#include "platform/media/VideoFormat.h"
#include "tests/support/ScanTools.h"
#include "tests/support/TempDir.h"

namespace {

// Converts Qt's dots per metre to dots per inch by multiplying by 0.0254 metres per inch and
// rounding, so 5906 dots per metre gives 150.01 and then 150.
int dpiOf(const QImage& img) { return int(std::lround(img.dotsPerMeterX() * 0.0254)); }

// Each test first calls test::useSaneTestBackend with its defaults; the first test expects this to
// give exactly one device, test:0.
class SaneTest : public ::testing::Test {
 protected:
  void SetUp() override { test::useSaneTestBackend(); }
};

TEST_F(SaneTest, TheTestScannerDeliversEachImageTypeAtTheAskedResolutionWithProgress) {
  const QList<image::ScanDevice> devices = image::Scanner::devices();
  ASSERT_EQ(devices.size(), 1);
  EXPECT_EQ(devices[0].name, "test:0");
  image::ScanOptions options;
  EXPECT_TRUE(image::Scanner::readOptions(devices[0].name, options));
  // A device number that the backend does not offer makes readOptions fail.
  EXPECT_FALSE(image::Scanner::readOptions("test:7", options));

  struct Case {
    image::ScanMode mode;
    int dpi;
    int depth;
    bool gray;
  };
  // Each image type is tried at its own resolution: black-and-white gives 1 bit at 150 dpi, grey
  // gives 8 bits at 100 dpi, and colour gives 24 bits at 75 dpi and is the only one expected not
  // to be all grey.
  for (const Case& c : {Case{image::ScanMode::BlackWhite, 150, 1, true}, Case{image::ScanMode::Gray, 100, 8, true},
                        Case{image::ScanMode::Color, 75, 24, false}}) {
    // A fresh scanner for each case means the progress list only holds the signals of that case's
    // scan.
    image::Scanner scanner;
    QList<int> progress;
    QObject::connect(&scanner, &image::Scanner::progress, [&progress](int p) { progress << p; });
    image::ScanRequest r;
    r.device = devices[0].name;
    r.mode = c.mode;
    r.dpi = c.dpi;
    QString error;
    const QImage page = scanner.scan(r, &error);
    ASSERT_FALSE(page.isNull()) << error.toStdString();
    EXPECT_EQ(page.depth(), c.depth);
    EXPECT_EQ(page.allGray(), c.gray);
    EXPECT_EQ(dpiOf(page), c.dpi);
    // 80 mm wide at that resolution.
    EXPECT_NEAR(page.width(), 80 / 25.4 * c.dpi, 2);
    // Progress must arrive at least once, must end at 100 and must never go down between signals.
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), 100);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  }
}

TEST_F(SaneTest, AScannerThatIsGoneFailsWithItsReason) {
  image::Scanner scanner;
  image::ScanRequest r;
  r.device = "test:9";
  QString error;
  // Scanning a device that is not there returns a null image, and the error text names that
  // device.
  EXPECT_TRUE(scanner.scan(r, &error).isNull());
  EXPECT_TRUE(error.contains("test:9"));
}

// SANE's backends set SIGPIPE back to its default when their reading thread ends: after a scan, a write
// to a peer that closed its end (a print server gone silent) still fails instead of ending the program.
TEST_F(SaneTest, AWriteToAPeerGoneAfterAScanFailsWithoutEndingTheProgram) {
  image::Scanner scanner;
  image::ScanRequest r;
  r.device = "test:0";
  r.mode = image::ScanMode::Gray;
  r.dpi = 50;
  QString error;
  ASSERT_FALSE(scanner.scan(r, &error).isNull()) << error.toStdString();
  // One end of a connected socket pair is closed, then the other end is written to. If SIGPIPE
  // still had its default action, the process would end during the write. Reaching the checks with
  // -1 and EPIPE shows that the write fails instead.
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  ::close(ends[1]);
  EXPECT_EQ(::write(ends[0], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  ::close(ends[0]);
}

TEST(SaneKinds, ColourInThreePassesAndFromAHandScannerOfUnknownLength) {
  // Each kind is one line of backend settings for a single device, and both must still scan a
  // colour page.
  for (const QByteArray& kind : {QByteArray("three-pass true\n"), QByteArray("hand-scanner true\n")}) {
    test::useSaneTestBackend(1, kind);
    const QList<image::ScanDevice> devices = image::Scanner::devices();
    ASSERT_EQ(devices.size(), 1);
    image::Scanner scanner;
    image::ScanRequest r;
    r.device = devices[0].name;
    r.mode = image::ScanMode::Color;
    r.dpi = 50;
    QString error;
    const QImage page = scanner.scan(r, &error);
    ASSERT_FALSE(page.isNull()) << kind.constData() << error.toStdString();
    EXPECT_FALSE(page.allGray()) << kind.constData();
    // A hand scanner has a width of its own and tells the length only at the end.
    if (kind.startsWith("three")) {
      EXPECT_NEAR(page.width(), 80 / 25.4 * 50, 2);
    }
    EXPECT_GT(page.height(), 0);
  }
}

TEST(SaneNone, NoBackendMeansNoScanner) {
  // With no test device set up, no scanner is listed.
  test::useSaneTestBackend(0);
  EXPECT_TRUE(image::Scanner::devices().isEmpty());
}

// A black-and-white, a grey and a colour page with something drawn on each.
QList<QImage> threePages() {
  QImage mono(200, 280, QImage::Format_Mono);
  mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});  // index 0 black: the writers must not care
  // Index 1 is white, so the page is white with a black bar of index 0 covering x 20 to 119 and y
  // 20 to 59.
  mono.fill(1);
  for (int y = 20; y < 60; ++y)
    for (int x = 20; x < 120; ++x) mono.setPixel(x, y, 0);
  QImage gray(150, 100, QImage::Format_Grayscale8);
  gray.fill(200);
  // A colour picture whose right half is transparent: it is laid on white.
  QImage color(120, 160, QImage::Format_ARGB32);
  // Only the left 60 columns are made opaque red, so the right half stays transparent.
  color.fill(Qt::transparent);
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 60; ++x) color.setPixel(x, y, qRgb(200, 30, 40));
  return {mono, gray, color};
}

TEST(MultiPageWriter, ThreePagesWithGroup4ForBlackAndWhiteInPdfAndTiff) {
  test::TempDir dir;
  const QList<QImage> pages = threePages();

  const QString pdf = dir.file("scan.pdf");
  ASSERT_TRUE(image::writeMultiPagePdf(pdf, pages, "KLW-Programm"));
  EXPECT_EQ(test::pdfPages(pdf), 3);
  EXPECT_EQ(test::pdfInfo(pdf, "Creator"), "KLW-Programm");
  // The 1-bit page is stored with CCITT coding, and the grey and colour pages are stored as JPEG.
  EXPECT_EQ(test::pdfImageEncodings(pdf), QStringList({"ccitt", "jpeg", "jpeg"}));
  // 595.276 x 841.89 points is the A4 page size.
  EXPECT_TRUE(test::pdfInfo(pdf, "Page size").contains("595.276 x 841.89"));
  // Black stays black: the bar at the top left of the first page, on white ground.
  const QImage rendered = test::pdfPageImage(pdf, 1, dir.file("seite"));
  ASSERT_FALSE(rendered.isNull());
  // The 200-pixel-wide page is scaled by sx to fill the rendered width and is centred vertically.
  // Its top is therefore at height/2 - 140*sx, and page row 40 lies 40*sx below that, inside the
  // bar at x 50.
  const double sx = rendered.width() / 200.0;  // the page fills the width
  EXPECT_LT(qGray(rendered.pixel(int(50 * sx), int(rendered.height() / 2 - 140 * sx + 40 * sx))), 60);
  // height/2 + 60*sx is page row 200, and x 150 is right of the bar, so this point should be white
  // ground.
  EXPECT_GT(qGray(rendered.pixel(int(150 * sx), int(rendered.height() / 2 + 60 * sx))), 200);

  const QString tif = dir.file("scan.tif");
  ASSERT_TRUE(image::writeMultiPageTiff(tif, pages));
  // In TIFF, Group 4 is used for the 1-bit page and LZW for the other two.
  EXPECT_EQ(test::tiffCompressions(tif), QList<int>({COMPRESSION_CCITTFAX4, COMPRESSION_LZW, COMPRESSION_LZW}));
  QFile f(tif);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const image::ImagePages read(f.readAll());
  ASSERT_EQ(read.count(), 3);
  // The black bar of the first page is still black, its ground white.
  const QImage first = read.page(0).convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(first.size(), QSize(200, 280));
  EXPECT_EQ(qGray(first.pixel(50, 40)), 0);
  EXPECT_EQ(qGray(first.pixel(150, 200)), 255);
  const QImage third = read.page(2).convertToFormat(QImage::Format_RGB32);
  // Pixel (5,5) is in the opaque red half, while (100,5) lies in the transparent half and must
  // read back as white.
  EXPECT_EQ(third.pixel(5, 5), qRgb(200, 30, 40));
  EXPECT_EQ(third.pixel(100, 5), qRgb(255, 255, 255));
}

// Writing fails for an empty page list, a missing folder or a null page.
TEST(MultiPageWriter, NothingToWriteOrNoFolderFailsAndLeavesNoFile) {
  test::TempDir dir;
  EXPECT_FALSE(image::writeMultiPagePdf(dir.file("leer.pdf"), {}, "x"));
  EXPECT_FALSE(image::writeMultiPageTiff(dir.file("leer.tif"), {}));
  EXPECT_FALSE(image::writeMultiPagePdf(dir.file("fehlt/scan.pdf"), threePages(), "x"));
  EXPECT_FALSE(image::writeMultiPageTiff(dir.file("fehlt/scan.tif"), threePages()));
  EXPECT_FALSE(image::writeMultiPageTiff(dir.file("null.tif"), {QImage()}));
  // Only the files whose folder exists are checked, since the others could not have been created.
  for (const char* name : {"leer.pdf", "leer.tif", "null.tif"}) EXPECT_FALSE(QFileInfo::exists(dir.file(name)));
}

TEST(ImageTools, TurnsAndBlackAndWhiteKeepOneBitPagesOneBit) {
  const QImage mono = threePages()[0];
  // A quarter turn swaps 200x280 to 280x200 and keeps the image at one bit per pixel.
  const QImage turned = image::rotated(mono, 90);
  EXPECT_EQ(turned.depth(), 1);
  EXPECT_EQ(turned.size(), QSize(280, 200));
  EXPECT_EQ(image::rotated(mono, 180).size(), mono.size());
  // Any other angle grows the picture and fills the corners with white.
  const QImage tilted = image::rotated(threePages()[2], 30);
  EXPECT_GT(tilted.width(), 120);
  EXPECT_EQ(tilted.pixel(0, 0), qRgb(255, 255, 255));

  QImage twoTone(100, 10, QImage::Format_Grayscale8);
  for (int x = 0; x < 100; ++x)
    for (int y = 0; y < 10; ++y) twoTone.setPixel(x, y, x < 30 ? qRgb(60, 60, 60) : qRgb(190, 190, 190));
  const QImage bw = image::blackWhiteOtsu(twoTone);
  EXPECT_EQ(bw.depth(), 1);
  EXPECT_EQ(qGray(bw.pixel(10, 5)), 0);
  EXPECT_EQ(qGray(bw.pixel(80, 5)), 255);
}

TEST(ImageTools, BorderCropFindsThePageAndKeepsAPlainPicture) {
  QImage img(100, 80, QImage::Format_RGB32);
  img.fill(qRgb(250, 250, 250));
  for (int y = 10; y < 50; ++y)
    for (int x = 20; x < 70; ++x) img.setPixel(x, y, qRgb(20, 20, 20));
  // A speck within the rate stays border.
  img.setPixel(5, 5, qRgb(240, 240, 240));
  // The dark block spans x 20 to 69 and y 10 to 49, so the crop must be exactly 50x40. The lighter
  // speck at (5,5) must not widen it.
  EXPECT_EQ(image::autoCropBorders(img, 6).size(), QSize(50, 40));
  QImage plain(30, 30, QImage::Format_RGB32);
  plain.fill(Qt::white);
  // A uniformly white picture has no page to find and is returned at its full size.
  EXPECT_EQ(image::autoCropBorders(plain, 6).size(), QSize(30, 30));
}

TEST(ImageTools, ReducedColoursAreAtMostTheCountAsked) {
  QImage ramp(64, 64, QImage::Format_RGB32);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) ramp.setPixel(x, y, qRgb(x * 4, y * 4, (x + y) * 2));
  // The counts include 27, which is not a power of two, and 256.
  for (int n : {2, 4, 16, 27, 256}) {
    const QImage r = image::reduceColors(ramp, n);
    QSet<QRgb> used;
    for (int y = 0; y < r.height(); ++y)
      for (int x = 0; x < r.width(); ++x) used.insert(r.pixel(x, y));
    EXPECT_LE(used.size(), n) << n;
    EXPECT_GE(used.size(), 2) << n;
  }
  // A count of 0 returns the picture unchanged.
  EXPECT_EQ(image::reduceColors(ramp, 0), ramp);
}

TEST(ImageTools, EnhancementsKeepSizeAndStretchAFlatPicture) {
  QImage flat(60, 40, QImage::Format_RGB32);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) flat.setPixel(x, y, qRgb(100 + x / 3, 100 + x / 3, 110 + x / 3));
  for (const QImage& out : {image::autoWhiteBalance(flat), image::equalized(flat, 60, 25), image::retinex(flat, 3),
                            image::gammaSaturation(flat, 0.65, 80), image::sharpened(flat, 10),
                            image::adjusted(flat, 10, 20, 0)}) {
    EXPECT_EQ(out.size(), flat.size());
  }
  // Balance and equalisation spread the narrow range over nearly the whole one.
  for (const QImage& out : {image::autoWhiteBalance(flat), image::equalized(flat, 60, 25)}) {
    // The leftmost column must fall below 30 and the rightmost must rise above 225.
    EXPECT_LT(qGray(out.pixel(0, 0)), 30);
    EXPECT_GT(qGray(out.pixel(59, 0)), 225);
  }
}

TEST(VideoFormat, LineGivesNameSizeAndTheDataRateInMegabytes) {
  struct Case {
    media::VideoFormat f;
    const char* line;
  };
  // Reading the last two values as frame rate and bits per pixel, 640*480*2 bytes*30 comes to
  // 18,432,000 bytes/s. Divided by 1,048,576 that is 17.58, shown as 18. For NV12,
  // 1920*1080*1.5*30 is 93,312,000 bytes/s, which gives 88.99 and is shown as 89. A frame rate of
  // 0 gives 0.
  for (const Case& c : {Case{{"YUYV", 640, 480, 30, 16}, "YUYV 640x480 18 MB/s"},
                        Case{{"NV12", 1920, 1080, 30, 12}, "NV12 1920x1080 89 MB/s"},
                        Case{{"Jpeg", 320, 240, 0, 24}, "Jpeg 320x240 0 MB/s"}})
    EXPECT_EQ(c.f.line(), c.line);
}

}  // namespace
