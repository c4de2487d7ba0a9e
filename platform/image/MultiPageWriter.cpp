/*
 * Writes a list of pictures as one multi-page TIFF through libtiff or one PDF through libharu.
 * Both libraries are reached through function tables that report whether they could be loaded.
 * Each page is converted in one of two ways: pages of one bit per sample become bitmaps with 0 for
 * white and 1 for black, and all others become opaque 8-bit grey or RGB. The TIFF writer makes one
 * directory per page, with its page number and resolution. The PDF writer centres each page on an
 * A4 sheet. Both hold the library handle in a guard that frees it at the end of an inner block,
 * and remove the output file when any step fails.
 */
#include "platform/image/MultiPageWriter.h"

#include <hpdf.h>
#include <hpdf_objects.h>
#include <hpdf_streams.h>
#include <tiffio.h>

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <cmath>
#include "platform/sys/LazyLibrary.h"

namespace image {

namespace {

// Table of the libharu functions used here, resolved from the library named by KLW_SONAME_HPDF;
// writeMultiPagePdf checks loaded() before calling any of them.
struct Hpdf : sys::LazyLibrary {
  Hpdf() : LazyLibrary(KLW_SONAME_HPDF) {}
  KLW_LAZY_FUNCTION(HPDF_New);
  KLW_LAZY_FUNCTION(HPDF_Free);
  KLW_LAZY_FUNCTION(HPDF_AddPage);
  KLW_LAZY_FUNCTION(HPDF_SaveToFile);
  KLW_LAZY_FUNCTION(HPDF_SetInfoAttr);
  KLW_LAZY_FUNCTION(HPDF_LoadJpegImageFromMem);
  KLW_LAZY_FUNCTION(HPDF_Image_LoadRaw1BitImageFromMem);
  KLW_LAZY_FUNCTION(HPDF_Dict_New);
  KLW_LAZY_FUNCTION(HPDF_Dict_AddNumber);
  KLW_LAZY_FUNCTION(HPDF_Page_SetSize);
  KLW_LAZY_FUNCTION(HPDF_Page_GetWidth);
  KLW_LAZY_FUNCTION(HPDF_Page_GetHeight);
  KLW_LAZY_FUNCTION(HPDF_Page_DrawImage);
};

// One shared instance, created on the first call; C++ initialises a function-local static once,
// even when the first calls come at the same time.
const Hpdf& libhpdf() {
  static const Hpdf lib;
  return lib;
}

struct Tiff : sys::LazyLibrary {
  Tiff() : LazyLibrary(KLW_SONAME_TIFF) {}
  KLW_LAZY_FUNCTION(TIFFOpen);
  KLW_LAZY_FUNCTION(TIFFClose);
  KLW_LAZY_FUNCTION(TIFFSetField);
  KLW_LAZY_FUNCTION(TIFFDefaultStripSize);
  KLW_LAZY_FUNCTION(TIFFWriteScanline);
  KLW_LAZY_FUNCTION(TIFFWriteDirectory);
};

const Tiff& libtiff() {
  static const Tiff lib;
  return lib;
}

// One bit per pixel, 1 for black, whatever colour table the picture came with.
QImage blackIsOne(const QImage& image) {
  QImage m = image.convertToFormat(QImage::Format_Mono);
  // Format_Mono keeps a colour for index 0 and one for index 1. When index 0 is the darker colour,
  // 0 bits mean black and every byte is inverted. A one-entry table holding a dark colour means
  // the same. Example: the table {black, white} gives qGray 0 < 255, so the bytes are flipped.
  const bool flip = m.colorCount() >= 2 ? qGray(m.color(0)) < qGray(m.color(1))
                                        : m.colorCount() == 1 && qGray(m.color(0)) < 128;
  if (flip)
    for (int y = 0; y < m.height(); ++y) {
      uchar* line = m.scanLine(y);
      for (qsizetype i = 0; i < m.bytesPerLine(); ++i) line[i] = uchar(~line[i]);
    }
  // After any flip, bit 1 stands for black, so the table is set to match that meaning.
  m.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
  return m;
}

bool isGray(const QImage& image) {
  return image.format() == QImage::Format_Grayscale8 || image.format() == QImage::Format_Grayscale16 ||
         (image.format() == QImage::Format_Indexed8 && image.allGray());
}

// 8-bit grey or RGB; transparent parts (a picture opened from a file) are laid on white.
QImage opaque(const QImage& page) {
  // An indexed picture counts as grey only when allGray holds for its colour table, so a paletted
  // colour picture becomes RGB888.
  const QImage::Format format = isGray(page) ? QImage::Format_Grayscale8 : QImage::Format_RGB888;
  if (!page.hasAlphaChannel()) return page.convertToFormat(format);
  // Painting onto a white RGB32 ground blends the alpha away. The resolution is copied because the
  // ground is a new image and the writers read it later.
  QImage ground(page.size(), QImage::Format_RGB32);
  ground.setDotsPerMeterX(page.dotsPerMeterX());
  ground.setDotsPerMeterY(page.dotsPerMeterY());
  ground.fill(Qt::white);
  QPainter(&ground).drawImage(0, 0, page);
  return ground.convertToFormat(format);
}

// One inch is 0.0254 m, so 11811 dots per metre give about 300 dpi. The result is 0 when the
// picture carries no resolution, and writeTiffPage then leaves the resolution tags out.
double dpiOf(const QImage& image) {
  const int dpm = image.dotsPerMeterX();
  return dpm > 0 ? dpm * 0.0254 : 0;
}

// Closes the TIFF when its block ends, so the file is finished before writeMultiPageTiff may
// remove it.
struct TiffClose {
  TIFF* t;
  ~TiffClose() {
    if (t) libtiff().TIFFClose(t);
  }
};

// Writes one page as its own directory. All tags are set before the first scanline, and
// TIFFWriteDirectory ends the page so that the next call starts a new one. number counts from 0
// and count is the total number of pages.
bool writeTiffPage(TIFF* t, const QImage& page, int number, int count) {
  libtiff().TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
  libtiff().TIFFSetField(t, TIFFTAG_PAGENUMBER, quint16(number), quint16(count));
  libtiff().TIFFSetField(t, TIFFTAG_IMAGEWIDTH, quint32(page.width()));
  libtiff().TIFFSetField(t, TIFFTAG_IMAGELENGTH, quint32(page.height()));
  libtiff().TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  libtiff().TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  if (const double dpi = dpiOf(page); dpi > 0) {
    libtiff().TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    libtiff().TIFFSetField(t, TIFFTAG_XRESOLUTION, float(dpi));
    // The vertical resolution comes from its own dots per metre, so unequal resolutions are kept;
    // it is written only when the horizontal one is known.
    libtiff().TIFFSetField(t, TIFFTAG_YRESOLUTION, float(page.dotsPerMeterY() * 0.0254));
  }
  QImage img;
  if (isOneBit(page)) {
    img = blackIsOne(page);
    libtiff().TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    libtiff().TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    // MINISWHITE declares 0 as white, which is why blackIsOne is applied first.
    libtiff().TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    libtiff().TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    libtiff().TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    // For group 4 coding the whole page goes into one strip.
    libtiff().TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, quint32(page.height()));
  } else {
    img = opaque(page);
    const bool gray = img.format() == QImage::Format_Grayscale8;
    libtiff().TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    libtiff().TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, gray ? 1 : 3);
    libtiff().TIFFSetField(t, TIFFTAG_PHOTOMETRIC, gray ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    libtiff().TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // Passing 0 lets libtiff choose the strip height for this line size.
    libtiff().TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, libtiff().TIFFDefaultStripSize(t, 0));
  }
  // A failed scanline ends the page, and the caller then removes the file.
  for (int y = 0; y < img.height(); ++y)
    if (libtiff().TIFFWriteScanline(t, img.scanLine(y), quint32(y), 0) < 0) return false;
  return libtiff().TIFFWriteDirectory(t) != 0;
}

// Error handler passed to HPDF_New. It only sets the bool whose address was given as user data,
// and the page loop reads that flag after its calls.
void onHpdfError(HPDF_STATUS, HPDF_STATUS, void* failed) { *static_cast<bool*>(failed) = true; }

// Frees the document when its block ends, before the file may be removed.
struct PdfFree {
  HPDF_Doc d;
  ~PdfFree() {
    if (d) libhpdf().HPDF_Free(d);
  }
};

// Builds the page's image object: a raw bitmap for one-bit pages, otherwise a JPEG of quality 75
// made by Qt's writer.
HPDF_Image pdfImage(HPDF_Doc pdf, const QImage& page) {
  if (isOneBit(page)) {
    const QImage m = blackIsOne(page);
    // libharu compresses it with CCITT group 4 ...
    HPDF_Image img = libhpdf().HPDF_Image_LoadRaw1BitImageFromMem(pdf, m.constBits(), HPDF_UINT(m.width()), HPDF_UINT(m.height()),
                                                        HPDF_UINT(m.bytesPerLine()), HPDF_TRUE, HPDF_TRUE);
    // ... but version 2.3 leaves the stream's filter out, so readers would take the code for pixels.
    if (img && img->filter == HPDF_STREAM_FILTER_NONE) {
      // These parameters tell a PDF reader how to decode CCITT data: K = -1 selects pure
      // two-dimensional group 4 coding, and Columns and Rows give the bitmap's size.
      HPDF_Dict parms = libhpdf().HPDF_Dict_New(img->mmgr);
      if (!parms) return nullptr;
      libhpdf().HPDF_Dict_AddNumber(parms, "K", -1);
      libhpdf().HPDF_Dict_AddNumber(parms, "Columns", m.width());
      libhpdf().HPDF_Dict_AddNumber(parms, "Rows", m.height());
      img->filter = HPDF_STREAM_FILTER_CCITT_DECODE;
      img->filterParams = parms;
    }
    return img;
  }
  // The JPEG is encoded into memory because libharu takes it as bytes; a failed save returns null,
  // which the caller treats as a failure.
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  const QImage img = opaque(page);
  if (!img.save(&buffer, "JPG", 75)) return nullptr;
  return libhpdf().HPDF_LoadJpegImageFromMem(pdf, reinterpret_cast<const HPDF_BYTE*>(jpeg.constData()), HPDF_UINT(jpeg.size()));
}

}  // namespace

// Kept outside the anonymous namespace because the header declares it; the helpers above call it
// through that declaration.
bool isOneBit(const QImage& image) { return image.depth() == 1; }

bool writeMultiPageTiff(const QString& path, const QList<QImage>& pages) {
  // ok turns false at the first failing step and skips every later one: an empty list, a missing
  // library, a failed open, a null page or a failed page write.
  bool ok = !pages.isEmpty() && libtiff().loaded();
  {
    // The guard lives in an inner block, so TIFFClose runs before the file can be removed.
    TiffClose t{ok ? libtiff().TIFFOpen(QFile::encodeName(path).constData(), "w") : nullptr};
    ok = ok && t.t;
    for (int i = 0; ok && i < pages.size(); ++i) ok = !pages[i].isNull() && writeTiffPage(t.t, pages[i], i, int(pages.size()));
  }
  if (!ok) QFile::remove(path);
  return ok;
}

bool writeMultiPagePdf(const QString& path, const QList<QImage>& pages, const QString& creator) {
  // failed is both the result and the flag that onHpdfError sets, so an error inside a libharu
  // call shows up at the next check in the loop.
  bool failed = pages.isEmpty() || !libhpdf().loaded();
  {
    PdfFree pdf{failed ? nullptr : libhpdf().HPDF_New(onHpdfError, &failed)};
    failed = failed || !pdf.d;
    // toLatin1 turns characters outside Latin-1 into '?'.
    if (!failed) libhpdf().HPDF_SetInfoAttr(pdf.d, HPDF_INFO_CREATOR, creator.toLatin1().constData());
    for (const QImage& page : pages) {
      if (failed || page.isNull()) {
        failed = true;
        break;
      }
      HPDF_Page p = libhpdf().HPDF_AddPage(pdf.d);
      // A page that is wider than it is high gets a landscape A4 sheet, so it fills more of the
      // sheet.
      const bool landscape = page.width() > page.height();
      libhpdf().HPDF_Page_SetSize(p, HPDF_PAGE_SIZE_A4, landscape ? HPDF_PAGE_LANDSCAPE : HPDF_PAGE_PORTRAIT);
      HPDF_Image img = pdfImage(pdf.d, page);
      if (!img || failed) {
        failed = true;
        break;
      }
      // Fitted into the page, centred, proportions kept.
      const double pw = libhpdf().HPDF_Page_GetWidth(p), ph = libhpdf().HPDF_Page_GetHeight(p);
      // Example: portrait A4 is about 595 × 842 points. A page of 2480 × 3508 pixels gives s =
      // min(0.2399, 0.2400) = 0.2399, w ≈ 595 and h ≈ 841.6, and it is drawn at about (0, 0.2).
      const double s = std::min(pw / page.width(), ph / page.height());
      const double w = page.width() * s, h = page.height() * s;
      libhpdf().HPDF_Page_DrawImage(p, img, HPDF_REAL((pw - w) / 2), HPDF_REAL((ph - h) / 2), HPDF_REAL(w), HPDF_REAL(h));
    }
    // The file is saved only when no step failed; the guard frees the document afterwards.
    if (!failed) failed = libhpdf().HPDF_SaveToFile(pdf.d, QFile::encodeName(path).constData()) != HPDF_OK;
  }
  if (failed) QFile::remove(path);
  return !failed;
}

}  // namespace image
