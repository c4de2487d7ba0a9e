#pragma once
// Scanning in tests: SANE pointed at a configuration folder of the test that loads only SANE's "test"
// backend (a virtual scanner), and what a multi-page PDF or TIFF holds per page.

#include <tiffio.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include "tests/support/PdfTools.h"

namespace test {

// SANE keeps the configuration folder it found first for the whole process, so there is one folder
// per process, whose files each test writes anew. devices 0 leaves SANE without any scanner.
// extra: further lines of the test backend's configuration ("three-pass true", "hand-scanner true").
inline void useSaneTestBackend(int devices = 1, const QByteArray& extra = {}) {
  static QTemporaryDir dir;
  const QString folder = dir.path();
  const auto write = [&folder](const QString& name, const QByteArray& text) {
    QFile f(QDir(folder).filePath(name));
    if (f.open(QIODevice::WriteOnly)) f.write(text);
  };
  write(QStringLiteral("dll.conf"), devices > 0 ? "test\n" : "");
  // A page of 80 x 100 mm with a pattern, so that the border crop leaves it whole.
  write(QStringLiteral("test.conf"), "number_of_devices " + QByteArray::number(std::max(devices, 1)) +
                                         "\ntest-picture \"Color pattern\"\nbr_x 80.0\nbr_y 100.0\n" + extra);
  qputenv("SANE_CONFIG_DIR", QFile::encodeName(folder));
}

// The encoding of every picture of a PDF in page order, as pdfimages names it ("ccitt", "jpeg", ...).
inline QStringList pdfImageEncodings(const QString& path) {
  QStringList encodings;
  const QStringList lines = toolOutput(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path}).split('\n');
  for (const QString& line : lines.mid(2)) {
    const QStringList cols = line.simplified().split(' ');
    if (cols.size() > 8) encodings << cols[8];
  }
  return encodings;
}

// One page of a PDF drawn by poppler (grey, 36 dpi); null when that fails. stem names the files made.
inline QImage pdfPageImage(const QString& path, int page, const QString& stem) {
  const QString n = QString::number(page);
  if (toolOutput(QStringLiteral("pdftoppm"), {QStringLiteral("-gray"), QStringLiteral("-r"), QStringLiteral("36"),
                                              QStringLiteral("-f"), n, QStringLiteral("-l"), n,
                                              QStringLiteral("-singlefile"), path, stem})
          .isNull() &&
      !QFile::exists(stem + QStringLiteral(".pgm")))
    return {};
  return QImage(stem + QStringLiteral(".pgm"));
}

// The compression of every page of a TIFF file (libtiff's COMPRESSION_* numbers).
inline QList<int> tiffCompressions(const QString& path) {
  QList<int> list;
  TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "r");
  if (!t) return list;
  do {
    quint16 c = 0;
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &c);
    list << c;
  } while (TIFFReadDirectory(t));
  TIFFClose(t);
  return list;
}

}  // namespace test
