#pragma once
// Operations on scanned pictures. Each returns a new picture and leaves its argument as it was; a null
// picture comes back unchanged.

#include <QImage>
#include <QRect>

namespace image {

// Rotates clockwise by any angle, smoothly; the corners that come free are white.
QImage rotated(const QImage& img, double degrees);
// Cuts away borders of nearly one colour: rows and columns at the edges whose pixels all lie within
// ratePercent of the corner's colour. Keeps the picture when nothing would be left.
QImage autoCropBorders(const QImage& img, int ratePercent);
// Stretches each colour channel so that its darkest and brightest 0.5 % reach black and white.
QImage autoWhiteBalance(const QImage& img);
// Contrast-limited histogram equalisation of the brightness, computed on a copy of at most sampleSize
// pixels on the longer side; no bin takes more than clipPercent of the pixels.
QImage equalized(const QImage& img, int sampleSize, int clipPercent);
// Multi-scale retinex on the brightness: the picture is divided by its blurred versions at `scales`
// sizes and the result stretched back to the full range.
QImage retinex(const QImage& img, int scales);
// Gamma correction of the brightness (out = in^gamma, so a gamma below 1 lightens) and a change of the
// colour saturation by saturationPercent.
QImage gammaSaturation(const QImage& img, double gamma, int saturationPercent);
// Black and white at the threshold Otsu's method picks from the brightness histogram.
QImage blackWhiteOtsu(const QImage& img);
// At most `colors` colours (2 to 256): an even palette per channel and an ordered (Bayer 4x4) dither.
QImage reduceColors(const QImage& img, int colors);
// Sharpens with the four direct neighbours (Laplace); intensity in tenths of the difference.
QImage sharpened(const QImage& img, int intensity);
// Brightness and contrast (-100 to 100) and saturation (-100 to 100, percent change).
QImage adjusted(const QImage& img, int brightness, int contrast, int saturation);

}  // namespace image
