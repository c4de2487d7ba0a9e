/*
 * Pixel operations on QImage built from a few shared helpers. Most of them convert to RGB32, walk
 * the scanlines and map each pixel through a lookup table or a lambda. Operations that only change
 * tones go back through likeOriginal, so a 1-bit or Grayscale8 page keeps its format. Brightness
 * is always the integer luma with weights 299/587/114, used both to count histograms and in
 * withLuma. The histogram-driven operations count first, then build a table from the counts, then
 * apply it to every pixel.
 */
#include "platform/image/ImageTools.h"

#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace image {

namespace {

// Rounds to the nearest integer, then clamps: 255.6 gives 255 and -3.2 gives 0.
inline int clamp255(double v) { return std::clamp(int(std::lround(v)), 0, 255); }
// The weights sum to 1000 and the +500 rounds, so the result stays within 0..255; white gives 255.
// That range lets it index the 256-entry histograms and tables directly.
inline int luma(QRgb c) { return (299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c) + 500) / 1000; }

// A black-and-white or grey page stays one after an operation that only moves or changes tones.
QImage likeOriginal(const QImage& result, const QImage& original) {
  if (original.depth() == 1) return result.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither | Qt::MonoOnly);
  if (original.format() == QImage::Format_Grayscale8) return result.convertToFormat(QImage::Format_Grayscale8);
  return result;
}

// Every later reinterpret_cast of a scan line to QRgb relies on this 32-bit format.
QImage rgb(const QImage& img) { return img.convertToFormat(QImage::Format_RGB32); }

// Every pixel of an RGB copy through f(x, y, colour).
template <typename F>
QImage mapPixels(const QImage& img, F f) {
  QImage out = rgb(img);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) line[x] = f(x, y, line[x]);
  }
  return out;
}

// Applies a new brightness per pixel, keeping each pixel's colour difference from its brightness.
template <typename F>
QImage withLuma(const QImage& img, F newLuma) {
  return likeOriginal(mapPixels(img, [&newLuma](int x, int y, QRgb c) {
                        const int l = luma(c);
                        // Adds the same shift to all three channels. For example (200,100,50) has
                        // luma 124; a new luma of 150 gives d = 26 and the pixel (226,126,76).
                        const double d = newLuma(x, y, l) - l;
                        return qRgb(clamp255(qRed(c) + d), clamp255(qGreen(c) + d), clamp255(qBlue(c) + d));
                      }),
                      img);
}

template <typename F>
QImage withLut(const QImage& img, const F& lut) {
  // The table is indexed by luma, so it must hold 256 entries.
  return withLuma(img, [&lut](int, int, int l) { return double(lut[l]); });
}

// Moves each channel away from its pixel's luma when factor > 1 and towards it when factor < 1.
// For example (200,100,50) with luma 124 and factor 0.5 becomes (162,112,87); factor 0 gives grey.
QImage saturate(const QImage& img, double factor) {
  return mapPixels(img, [factor](int, int, QRgb c) {
    const int l = luma(c);
    return qRgb(clamp255(l + (qRed(c) - l) * factor), clamp255(l + (qGreen(c) - l) * factor),
                clamp255(l + (qBlue(c) - l) * factor));
  });
}

std::array<qint64, 256> lumaHistogram(const QImage& img) {
  std::array<qint64, 256> h{};
  const QImage c = rgb(img);
  for (int y = 0; y < c.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(c.constScanLine(y));
    for (int x = 0; x < c.width(); ++x) ++h[luma(line[x])];
  }
  return h;
}

// The brightness of the whole picture as a grey picture of that size.
QImage lumaImage(const QImage& img) {
  const QImage c = rgb(img);
  QImage g(c.size(), QImage::Format_Grayscale8);
  for (int y = 0; y < c.height(); ++y) {
    const auto* src = reinterpret_cast<const QRgb*>(c.constScanLine(y));
    uchar* dst = g.scanLine(y);
    for (int x = 0; x < c.width(); ++x) dst[x] = uchar(luma(src[x]));
  }
  return g;
}

}  // namespace

QImage rotated(const QImage& img, double degrees) {
  if (img.isNull()) return img;
  // fmod keeps the sign, so 450 becomes 90 and -90 stays -90; both take the quarter-turn path.
  const double turn = std::fmod(degrees, 360.0);
  // Only exact multiples of 90 count, so 89.999 is rotated smoothly.
  if (std::fmod(turn, 90.0) == 0) {
    // Quarter turns move pixels without blending them.
    return likeOriginal(img.transformed(QTransform().rotate(turn), Qt::FastTransformation), img);
  }
  // In a premultiplied alpha format the uncovered corners come out transparent; painting onto
  // white below turns them white.
  const QImage r = img.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                       .transformed(QTransform().rotate(turn), Qt::SmoothTransformation);
  QImage out(r.size(), QImage::Format_RGB32);
  // The resolution is carried over so the printed size stays the same.
  out.setDotsPerMeterX(img.dotsPerMeterX());
  out.setDotsPerMeterY(img.dotsPerMeterY());
  out.fill(Qt::white);
  QPainter(&out).drawImage(0, 0, r);
  return likeOriginal(out, img);
}

QImage autoCropBorders(const QImage& img, int ratePercent) {
  if (img.isNull()) return img;
  const QImage c = rgb(img);
  // The top-left pixel is the border colour. A ratePercent of 10 gives a tolerance of 25 per
  // channel.
  const QRgb ground = c.pixel(0, 0);
  const int tolerance = 255 * ratePercent / 100;
  const auto near = [&](int x, int y) {
    const QRgb p = c.pixel(x, y);
    return std::abs(qRed(p) - qRed(ground)) <= tolerance && std::abs(qGreen(p) - qGreen(ground)) <= tolerance &&
           std::abs(qBlue(p) - qBlue(ground)) <= tolerance;
  };
  const auto rowPlain = [&](int y, int x0, int x1) {
    for (int x = x0; x <= x1; ++x)
      if (!near(x, y)) return false;
    return true;
  };
  const auto colPlain = [&](int x, int y0, int y1) {
    for (int y = y0; y <= y1; ++y)
      if (!near(x, y)) return false;
    return true;
  };
  int top = 0, bottom = c.height() - 1, left = 0, right = c.width() - 1;
  while (top <= bottom && rowPlain(top, left, right)) ++top;
  if (top > bottom) return img;  // one colour throughout: nothing to find
  while (rowPlain(bottom, left, right)) --bottom;
  while (colPlain(left, top, bottom)) ++left;
  while (colPlain(right, top, bottom)) --right;
  // Both corners are inclusive.
  return img.copy(QRect(QPoint(left, top), QPoint(right, bottom)));
}

QImage autoWhiteBalance(const QImage& img) {
  if (img.isNull() || img.depth() == 1) return img;
  const QImage c = rgb(img);
  std::array<std::array<qint64, 256>, 3> h{};
  for (int y = 0; y < c.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(c.constScanLine(y));
    for (int x = 0; x < c.width(); ++x) {
      ++h[0][qRed(line[x])];
      ++h[1][qGreen(line[x])];
      ++h[2][qBlue(line[x])];
    }
  }
  // Half a percent of the pixels: 5000 per end for a 1000x1000 picture.
  const qint64 cut = qint64(c.width()) * c.height() / 200;
  std::array<std::array<uchar, 256>, 3> lut{};
  for (int ch = 0; ch < 3; ++ch) {
    int lo = 0, hi = 255;
    // lo stops at the first level at which more than cut pixels lie at or below it; hi works the
    // same way from the top. With lo = 20 and hi = 230, level 125 maps to 128. A channel with hi
    // <= lo is left unchanged.
    for (qint64 sum = 0; lo < 255 && (sum += h[ch][lo]) <= cut;) ++lo;
    for (qint64 sum = 0; hi > 0 && (sum += h[ch][hi]) <= cut;) --hi;
    for (int v = 0; v < 256; ++v)
      lut[ch][v] = uchar(hi > lo ? clamp255((v - lo) * 255.0 / (hi - lo)) : v);
  }
  return likeOriginal(
      mapPixels(c, [&lut](int, int, QRgb p) { return qRgb(lut[0][qRed(p)], lut[1][qGreen(p)], lut[2][qBlue(p)]); }),
      img);
}

QImage equalized(const QImage& img, int sampleSize, int clipPercent) {
  if (img.isNull() || img.depth() == 1) return img;
  // The table is built from the fast-scaled sample but applied to the full picture.
  const QImage sample = std::max(img.width(), img.height()) > sampleSize
                            ? img.scaled(sampleSize, sampleSize, Qt::KeepAspectRatio, Qt::FastTransformation)
                            : img;
  std::array<qint64, 256> h = lumaHistogram(sample);
  qint64 total = 0;
  for (qint64 v : h) total += v;
  // Clipped counts are spread evenly over all bins, as contrast-limited equalisation does.
  const qint64 limit = std::max<qint64>(1, total * clipPercent / 100);
  qint64 excess = 0;
  for (qint64& v : h)
    if (v > limit) {
      excess += v - limit;
      v = limit;
    }
  std::array<double, 256> lut{};
  double sum = 0;
  for (int i = 0; i < 256; ++i) {
    // Because the clipped counts are added back evenly, the running sum reaches total at bin 255,
    // so the table ends at 255.
    sum += double(h[i]) + double(excess) / 256;
    lut[i] = 255.0 * sum / double(total);
  }
  return withLut(img, lut);
}

QImage retinex(const QImage& img, int scales) {
  if (img.isNull() || img.depth() == 1 || scales < 1) return img;
  const QImage l = lumaImage(img);
  const int w = l.width(), h = l.height();
  std::vector<float> r(std::size_t(w) * h, 0.0f);
  for (int s = 0; s < scales; ++s) {
    // A picture shrunk to a few pixels and enlarged smoothly stands for a wide blur.
    const int side = 4 << (2 * s);
    const QImage blur = l.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                            .scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (int y = 0; y < h; ++y) {
      const uchar* a = l.constScanLine(y);
      const uchar* b = blur.constScanLine(y);
      for (int x = 0; x < w; ++x)
        r[std::size_t(y) * w + x] += float((std::log(a[x] + 1.0) - std::log(b[x] + 1.0)) / scales);
    }
  }
  // The darkest and brightest 1 % are cut off; a fine histogram finds them without sorting.
  const auto [minIt, maxIt] = std::minmax_element(r.begin(), r.end());
  const double rMin = *minIt, rMax = *maxIt;
  // A picture with no variation gets mid-grey brightness throughout; its colour differences are
  // kept.
  if (rMax <= rMin) return withLuma(img, [](int, int, int) { return 128.0; });
  constexpr int kBins = 4096;
  std::vector<qint64> hist(kBins, 0);
  // Maps r onto 0..4095; rMax itself would land on 4096 and is clamped to the last bin.
  const auto bin = [&](float v) { return std::min(kBins - 1, int((v - rMin) / (rMax - rMin) * kBins)); };
  for (float v : r) ++hist[bin(v)];
  const qint64 cut = qint64(r.size()) / 100;
  int loBin = 0, hiBin = kBins - 1;
  for (qint64 sum = 0; loBin < kBins - 1 && (sum += hist[loBin]) <= cut;) ++loBin;
  for (qint64 sum = 0; hiBin > 0 && (sum += hist[hiBin]) <= cut;) --hiBin;
  // lo is the lower edge of loBin and hi the upper edge of hiBin. Values outside that span reach 0
  // or 255 through clamp255 in withLuma.
  const double lo = rMin + (rMax - rMin) * loBin / kBins, hi = rMin + (rMax - rMin) * (hiBin + 1) / kBins;
  return withLuma(img, [&](int x, int y, int) { return (r[std::size_t(y) * w + x] - lo) * 255.0 / (hi - lo); });
}

QImage gammaSaturation(const QImage& img, double gamma, int saturationPercent) {
  if (img.isNull() || img.depth() == 1 || gamma <= 0) return img;
  std::array<double, 256> lut{};
  // For example, gamma 0.5 maps 64 to about 128.
  for (int i = 0; i < 256; ++i) lut[i] = 255.0 * std::pow(i / 255.0, gamma);
  const QImage out = withLut(img, lut);
  // A grey picture has no colour to saturate.
  if (img.format() == QImage::Format_Grayscale8) return out;
  // A saturationPercent of 20 gives a factor of 1.2.
  return saturate(out, 1.0 + saturationPercent / 100.0);
}

QImage blackWhiteOtsu(const QImage& img) {
  if (img.isNull()) return img;
  const std::array<qint64, 256> h = lumaHistogram(img);
  double total = 0, sumAll = 0;
  for (int i = 0; i < 256; ++i) {
    total += double(h[i]);
    sumAll += double(i) * double(h[i]);
  }
  double wB = 0, sumB = 0, best = -1;
  // When every pixel has one brightness, wF reaches 0 at that level and the loop breaks before any
  // score, so 128 stays.
  int threshold = 128;
  for (int t = 0; t < 256; ++t) {
    wB += double(h[t]);
    if (wB == 0) continue;
    const double wF = total - wB;
    if (wF == 0) break;
    sumB += double(t) * double(h[t]);
    const double mB = sumB / wB, mF = (sumAll - sumB) / wF;
    // Otsu's between-class variance, left unnormalised. Because of the strict > below, a tie keeps
    // the lower threshold.
    const double between = wB * wF * (mB - mF) * (mB - mF);
    if (between > best) {
      best = between;
      threshold = t;
    }
  }
  const QImage l = lumaImage(img);
  QImage out(l.size(), QImage::Format_Mono);
  // Index 0 is white and index 1 is black; pixels at or below the threshold become black.
  out.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
  out.setDotsPerMeterX(img.dotsPerMeterX());
  out.setDotsPerMeterY(img.dotsPerMeterY());
  for (int y = 0; y < l.height(); ++y) {
    const uchar* src = l.constScanLine(y);
    for (int x = 0; x < l.width(); ++x) out.setPixel(x, y, src[x] <= threshold ? 1 : 0);
  }
  return out;
}

QImage reduceColors(const QImage& img, int colors) {
  if (img.isNull() || colors < 2 || colors > 256) return img;
  static constexpr int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  // Grey levels below eight colours, otherwise an even cube of levels per channel.
  const bool gray = colors < 8 || img.format() == QImage::Format_Grayscale8 || img.depth() == 1;
  // levels is the largest n with n³ <= colors, and at least 2: 64 colours give 4 levels, 100 give
  // 4, and 256 give 6 (216 entries). In grey mode levels equals colors.
  int levels = gray ? colors : 2;
  while (!gray && (levels + 1) * (levels + 1) * (levels + 1) <= colors) ++levels;
  // With 4 levels the step is 85.
  const double step = 255.0 / (levels - 1);
  const auto quantise = [&](int v, int x, int y) {
    // The offset runs from -0.47 to +0.47 across the 4x4 tile and shifts the rounding point per
    // position, giving the ordered dither.
    const double offset = (bayer[y & 3][x & 3] + 0.5) / 16.0 - 0.5;
    return std::clamp(int(std::floor(v / step + offset + 0.5)), 0, levels - 1);
  };
  QList<QRgb> palette;
  if (gray) {
    for (int i = 0; i < levels; ++i) palette << qRgb(clamp255(i * step), clamp255(i * step), clamp255(i * step));
  } else {
    for (int r = 0; r < levels; ++r)
      for (int g = 0; g < levels; ++g)
        for (int b = 0; b < levels; ++b) palette << qRgb(clamp255(r * step), clamp255(g * step), clamp255(b * step));
  }
  const QImage c = rgb(img);
  QImage out(c.size(), QImage::Format_Indexed8);
  out.setColorTable(palette);
  out.setDotsPerMeterX(img.dotsPerMeterX());
  out.setDotsPerMeterY(img.dotsPerMeterY());
  for (int y = 0; y < c.height(); ++y) {
    const auto* src = reinterpret_cast<const QRgb*>(c.constScanLine(y));
    uchar* dst = out.scanLine(y);
    for (int x = 0; x < c.width(); ++x) {
      const QRgb p = src[x];
      // (r·levels + g)·levels + b matches the r, g, b nesting order of the palette loops.
      dst[x] = uchar(gray ? quantise(luma(p), x, y)
                          : (quantise(qRed(p), x, y) * levels + quantise(qGreen(p), x, y)) * levels +
                                quantise(qBlue(p), x, y));
    }
  }
  // Two colours form a black-and-white grey palette, which converts to 1-bit.
  return colors == 2 ? out.convertToFormat(QImage::Format_Mono) : out;
}

QImage sharpened(const QImage& img, int intensity) {
  if (img.isNull() || img.depth() == 1 || img.width() < 3 || img.height() < 3) return img;
  const QImage c = rgb(img);
  // out starts as a copy, so the one-pixel border stays unchanged, while the neighbours are always
  // read from the unmodified c.
  QImage out = c;
  const double k = intensity / 10.0;
  for (int y = 1; y + 1 < c.height(); ++y) {
    const auto* up = reinterpret_cast<const QRgb*>(c.constScanLine(y - 1));
    const auto* mid = reinterpret_cast<const QRgb*>(c.constScanLine(y));
    const auto* down = reinterpret_cast<const QRgb*>(c.constScanLine(y + 1));
    auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 1; x + 1 < c.width(); ++x) {
      const auto channel = [&](int (*f)(QRgb)) {
        const int centre = f(mid[x]);
        // With intensity 10 (k = 1), a centre of 100 with four neighbours of 80 becomes 100 + (400
        // - 320) = 180.
        return clamp255(centre + k * (4 * centre - f(up[x]) - f(down[x]) - f(mid[x - 1]) - f(mid[x + 1])));
      };
      dst[x] = qRgb(channel(qRed), channel(qGreen), channel(qBlue));
    }
  }
  return likeOriginal(out, img);
}

QImage adjusted(const QImage& img, int brightness, int contrast, int saturation) {
  if (img.isNull()) return img;
  // ((100 + contrast) / 100)²: contrast 50 gives 2.25, and -100 gives 0, which sends every level
  // to 128 plus the brightness shift.
  const double factor = std::pow((100.0 + std::clamp(contrast, -100, 100)) / 100.0, 2);
  std::array<uchar, 256> lut{};
  // The pivot is 128 and brightness 100 adds 255. For example, level 200 with contrast 50 gives
  // 72·2.25 + 128 = 290, clamped to 255.
  for (int i = 0; i < 256; ++i) lut[i] = uchar(clamp255((i - 128) * factor + 128 + brightness * 2.55));
  QImage out = mapPixels(img, [&lut](int, int, QRgb p) { return qRgb(lut[qRed(p)], lut[qGreen(p)], lut[qBlue(p)]); });
  // Grey and 1-bit pictures skip saturation; likeOriginal then restores their format.
  if (saturation != 0 && img.format() != QImage::Format_Grayscale8 && img.depth() != 1)
    out = saturate(out, 1.0 + std::clamp(saturation, -100, 100) / 100.0);
  return likeOriginal(out, img);
}

}  // namespace image
