// The plug-in is built into the program, not loaded from a folder.
#define QT_STATICPLUGIN
#include "platform/image/WmfImage.h"

#include "platform/image/PictureReader.h"

#include <libwmf/api.h>
#include <libwmf/gd.h>
#include <libwmf/ipa.h>

#include <QIODevice>
#include <QImageIOHandler>
#include <QImageIOPlugin>
#include <QtEndian>
#include <QtPlugin>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <zlib.h>
#include "platform/sys/LazyLibrary.h"

namespace image {

namespace {

struct Wmf : sys::LazyLibrary {
  Wmf() : LazyLibrary(KLW_SONAME_WMF) {}
  KLW_LAZY_FUNCTION(wmf_api_create);
  KLW_LAZY_FUNCTION(wmf_api_destroy);
  KLW_LAZY_FUNCTION(wmf_display_size);
  KLW_LAZY_FUNCTION(wmf_mem_open);
  KLW_LAZY_FUNCTION(wmf_mem_close);
  KLW_LAZY_FUNCTION(wmf_play);
  KLW_LAZY_FUNCTION(wmf_scan);
  KLW_LAZY_FUNCTION(wmf_status_function);
  KLW_LAZY_FUNCTION(wmf_gd_function);  // handed to wmf_api_create, which draws through it
};

const Wmf& libwmf() {
  static const Wmf lib;
  return lib;
}

// Metafiles larger than this are no pictures of a form or a letter.
constexpr qint64 kMaxWmfBytes = 32LL * 1024 * 1024;

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// libwmf asks this as it goes; a non-zero answer ends the drawing, which then gives no picture.
int zuLange(void* AEnde, float) { return threadSeconds() > *static_cast<double*>(AEnde) ? 1 : 0; }

// What one drawing step may cost in pixels written: its outline's length times the pen's area. The
// device draws a wide pen's whole area at every pixel of a line, so that a single line with a pen as
// wide as the picture took minutes, between two questions whether to go on; such a pen is drawn
// narrower, to that cost (pens of a drawing of a letter's size stay as they are).
constexpr double kMaxStepPixels = 4e6;

// The device's own steps and its pixels per unit of the coordinates they are given, for the drawing
// under way on this thread.
struct Zeichnung {
  wmfFunctionReference geraet{};
  double proEinheitX = 1, proEinheitY = 1, diagonale = 1;
};
thread_local Zeichnung* zeichnung = nullptr;

double strecke(const wmfD_Coord& AVon, const wmfD_Coord& ABis) {
  const double l = std::hypot(double(ABis.x - AVon.x) * zeichnung->proEinheitX, double(ABis.y - AVon.y) * zeichnung->proEinheitY);
  return std::isfinite(l) ? std::min(l, zeichnung->diagonale) : zeichnung->diagonale;
}

double umriss(const wmfD_Coord* APunkte, unsigned AAnzahl) {
  double l = 0;
  if (!APunkte) return l;
  for (unsigned i = 1; i < AAnzahl; ++i) l += strecke(APunkte[i - 1], APunkte[i]);
  return l;
}

// ASchritt drawn with the pen of ADc narrowed so that an outline of ALaenge pixels costs at most
// kMaxStepPixels; the pen is the file's again afterwards.
template <typename Schritt>
void schmal(wmfDC* ADc, double ALaenge, Schritt ASchritt) {
  wmfPen* stift = ADc ? ADc->pen : nullptr;
  if (!stift) return ASchritt();
  const double breite = std::max(1.0, std::abs(stift->width * zeichnung->proEinheitX));
  const double hoehe = std::max(1.0, std::abs(stift->height * zeichnung->proEinheitY));
  const double faktor = std::sqrt(kMaxStepPixels / (std::max(1.0, ALaenge) * breite * hoehe));
  if (!(faktor < 1)) return ASchritt();
  const double w = stift->width, h = stift->height;
  stift->width = w * faktor;
  stift->height = h * faktor;
  ASchritt();
  stift->width = w;
  stift->height = h;
}

void linie(wmfAPI* AApi, wmfDrawLine_t* ALinie) {
  schmal(ALinie->dc, strecke(ALinie->from, ALinie->to), [&] { zeichnung->geraet.draw_line(AApi, ALinie); });
}
void linienzug(wmfAPI* AApi, wmfPolyLine_t* AZug) {
  schmal(AZug->dc, umriss(AZug->pt, AZug->count), [&] { zeichnung->geraet.poly_line(AApi, AZug); });
}
void vieleck(wmfAPI* AApi, wmfPolyLine_t* AZug) {
  const double l = umriss(AZug->pt, AZug->count) + (AZug->pt && AZug->count > 1 ? strecke(AZug->pt[AZug->count - 1], AZug->pt[0]) : 0);
  schmal(AZug->dc, l, [&] { zeichnung->geraet.draw_polygon(AApi, AZug); });
}
void vielecke(wmfAPI* AApi, wmfPolyPoly_t* AZuege) {
  double l = 0;
  for (unsigned i = 0; AZuege->pt && AZuege->count && i < AZuege->npoly; ++i)
    if (AZuege->pt[i] && AZuege->count[i] > 0)
      l += umriss(AZuege->pt[i], AZuege->count[i]) + strecke(AZuege->pt[i][AZuege->count[i] - 1], AZuege->pt[i][0]);
  schmal(AZuege->dc, l, [&] { zeichnung->geraet.draw_polypolygon(AApi, AZuege); });
}
void rechteck(wmfAPI* AApi, wmfDrawRectangle_t* ARechteck) {
  const wmfD_Coord tr{ARechteck->BR.x, ARechteck->TL.y};
  schmal(ARechteck->dc, 2 * (strecke(ARechteck->TL, tr) + strecke(tr, ARechteck->BR)),
         [&] { zeichnung->geraet.draw_rectangle(AApi, ARechteck); });
}
// Ellipses, arcs, pies and chords: at most the ellipse's outline, less than twice its box's sides.
template <void (*wmfFunctionReference::*AStep)(wmfAPI*, wmfDrawArc_t*)>
void bogen(wmfAPI* AApi, wmfDrawArc_t* ABogen) {
  const wmfD_Coord tr{ABogen->BR.x, ABogen->TL.y};
  schmal(ABogen->dc, 2 * (strecke(ABogen->TL, tr) + strecke(tr, ABogen->BR)), [&] { (zeichnung->geraet.*AStep)(AApi, ABogen); });
}

quint16 wort(const QByteArray& AData, int AOffset) {
  return quint16(uchar(AData[AOffset])) | quint16(uchar(AData[AOffset + 1]) << 8);
}

}  // namespace

bool isWmf(const QByteArray& AData) {
  if (AData.size() < 18) return false;
  if (AData.startsWith(QByteArray("\xD7\xCD\xC6\x9A", 4))) return AData.size() >= 22 + 18;
  // A plain metafile: type 1 (memory) or 2 (disk), a header of 9 words, version 0x0100 or 0x0300.
  const quint16 typ = wort(AData, 0), kopf = wort(AData, 2), version = wort(AData, 4);
  return (typ == 1 || typ == 2) && kopf == 9 && (version == 0x0100 || version == 0x0300);
}

namespace {

// The metafile drawn at 96 dpi as the drawing device writes it, a PNG; empty as for wmfToImage.
QByteArray wmfPng(const QByteArray& AData, bool* ATooLong, double* ASecondsLeft) {
  if (ATooLong) *ATooLong = false;
  if (!isWmf(AData) || AData.size() > kMaxWmfBytes || !libwmf().loaded()) return {};
  wmfAPI* api = nullptr;
  wmfAPI_Options optionen;
  std::memset(&optionen, 0, sizeof optionen);
  optionen.function = libwmf().wmf_gd_function;
  const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
  if (libwmf().wmf_api_create(&api, flags, &optionen) != wmf_E_None) {
    if (api) libwmf().wmf_api_destroy(api);
    return {};
  }
  const double beginn = threadSeconds();
  double ende = beginn + (ASecondsLeft ? std::max(0.0, *ASecondsLeft) : kMaxWmfSeconds);
  libwmf().wmf_status_function(api, &ende, zuLange);
  // libwmf reads from a buffer it does not change; it only takes a non-const pointer.
  QByteArray daten = AData;
  QByteArray png;
  wmfD_Rect rahmen;
  unsigned int breite = 0, hoehe = 0;
  if (libwmf().wmf_mem_open(api, reinterpret_cast<unsigned char*>(daten.data()), daten.size()) == wmf_E_None &&
      libwmf().wmf_scan(api, 0, &rahmen) == wmf_E_None && libwmf().wmf_display_size(api, &breite, &hoehe, 96, 96) == wmf_E_None &&
      breite > 0 && hoehe > 0) {
    const double zuGross = double(std::max(breite, hoehe)) / kMaxWmfSide;
    if (zuGross > 1) {
      breite = std::max(1u, unsigned(breite / zuGross));
      hoehe = std::max(1u, unsigned(hoehe / zuGross));
    }
    // The device writes a PNG into a stream; a stream in memory keeps it off the disk. (Its other
    // output, the picture itself, is never freed by this version of the library.)
    char* puffer = nullptr;
    size_t laenge = 0;
    FILE* strom = open_memstream(&puffer, &laenge);
    wmf_gd_t* geraet = WMF_GD_GetData(api);
    if (strom && (geraet->flags & WMF_GD_SUPPORTS_PNG)) {
      geraet->type = wmf_gd_png;
      geraet->file = strom;
      geraet->flags |= WMF_GD_OUTPUT_FILE;
      geraet->width = breite;
      geraet->height = hoehe;
      geraet->bbox = rahmen;
      // The steps that draw with the pen go through the bound above.
      auto* schritte = static_cast<wmfFunctionReference*>(api->function_reference);
      Zeichnung z;
      if (schritte) {
        z.geraet = *schritte;
        const double rahmenBreite = double(rahmen.BR.x) - rahmen.TL.x, rahmenHoehe = double(rahmen.BR.y) - rahmen.TL.y;
        z.proEinheitX = rahmenBreite > 0 ? breite / rahmenBreite : 1;
        z.proEinheitY = rahmenHoehe > 0 ? hoehe / rahmenHoehe : 1;
        z.diagonale = std::hypot(double(breite), double(hoehe));
        const auto ersetzen = [](auto& ASchritt, auto AMitGrenze) {
          if (ASchritt) ASchritt = AMitGrenze;
        };
        ersetzen(schritte->draw_line, linie);
        ersetzen(schritte->poly_line, linienzug);
        ersetzen(schritte->draw_polygon, vieleck);
        ersetzen(schritte->draw_polypolygon, vielecke);
        ersetzen(schritte->draw_rectangle, rechteck);
        ersetzen(schritte->draw_ellipse, bogen<&wmfFunctionReference::draw_ellipse>);
        ersetzen(schritte->draw_arc, bogen<&wmfFunctionReference::draw_arc>);
        ersetzen(schritte->draw_pie, bogen<&wmfFunctionReference::draw_pie>);
        ersetzen(schritte->draw_chord, bogen<&wmfFunctionReference::draw_chord>);
      }
      zeichnung = &z;
      const bool gespielt = libwmf().wmf_play(api, 0, &rahmen) == wmf_E_None;
      zeichnung = nullptr;
      std::fclose(strom);
      strom = nullptr;
      if (gespielt && puffer && laenge > 0) png = QByteArray(puffer, qsizetype(laenge));
    }
    if (strom) std::fclose(strom);
    std::free(puffer);
    libwmf().wmf_mem_close(api);
  }
  const double jetzt = threadSeconds();
  if (ATooLong) *ATooLong = png.isEmpty() && jetzt > ende;
  if (ASecondsLeft) *ASecondsLeft -= jetzt - beginn;
  libwmf().wmf_api_destroy(api);
  return png;
}

constexpr int kDotsPerMeter = 3780;  // 96 dpi

// The device's PNG names no resolution: a chunk that says 96 dpi goes in after its header, so that the
// stored picture is placed at the size it was drawn for.
QByteArray mit96Dpi(const QByteArray& APng) {
  const auto zahl = [&APng](qsizetype AOffset) { return qFromBigEndian<quint32>(APng.constData() + AOffset); };
  // The signature, then chunks of length, type, data and checksum; the resolution stands before the data.
  constexpr qsizetype kNachKopf = 8 + 8 + 13 + 4;
  if (APng.size() < kNachKopf || APng.mid(12, 4) != "IHDR" || zahl(8) != 13) return APng;
  for (qsizetype at = 8; at + 8 <= APng.size();) {
    const QByteArray typ = APng.mid(at + 4, 4);
    if (typ == "pHYs") return APng;
    if (typ == "IDAT") break;
    at += 12 + qsizetype(zahl(at));
  }
  QByteArray chunk(4 + 4 + 9 + 4, '\0');
  char* c = chunk.data();
  qToBigEndian<quint32>(9, c);
  std::memcpy(c + 4, "pHYs", 4);
  qToBigEndian<quint32>(kDotsPerMeter, c + 8);
  qToBigEndian<quint32>(kDotsPerMeter, c + 12);
  c[16] = 1;  // per metre
  qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef*>(c + 4), 4 + 9)), c + 17);
  return APng.left(kNachKopf) + chunk + APng.mid(kNachKopf);
}

}  // namespace

QImage wmfToImage(const QByteArray& AData, bool* ATooLong, double* ASecondsLeft) {
  QImage bild = QImage::fromData(wmfPng(AData, ATooLong, ASecondsLeft), "PNG");
  if (!bild.isNull()) {
    bild.setDotsPerMeterX(kDotsPerMeter);
    bild.setDotsPerMeterY(kDotsPerMeter);
  }
  return bild;
}

QByteArray storedPicture(const QByteArray& AData, bool* ATooLong, double* ASecondsLeft) {
  if (ATooLong) *ATooLong = false;
  if (isRefusedFormat(AData)) return {};
  if (!isWmf(AData)) return AData;
  // The device's PNG as it is: decoding and writing it again took longer than drawing a large picture.
  return mit96Dpi(wmfPng(AData, ATooLong, ASecondsLeft));
}

namespace {

class WmfHandler : public QImageIOHandler {
 public:
  bool canRead() const override {
    if (!device() || !isWmf(device()->peek(64))) return false;
    setFormat("wmf");
    return true;
  }
  bool read(QImage* AImage) override {
    if (!device()) return false;
    const QByteArray daten = device()->read(kMaxWmfBytes + 1);
    *AImage = wmfToImage(daten);
    return !AImage->isNull();
  }
};

}  // namespace

class KlwWmfPlugin : public QImageIOPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QImageIOHandlerFactoryInterface" FILE "WmfImage.json")

 public:
  Capabilities capabilities(QIODevice* ADevice, const QByteArray& AFormat) const override {
    if (AFormat == "wmf") return CanRead;
    if (!AFormat.isEmpty() || !ADevice || !ADevice->isOpen()) return {};
    return isWmf(ADevice->peek(64)) ? CanRead : Capabilities();
  }
  QImageIOHandler* create(QIODevice* ADevice, const QByteArray& AFormat) const override {
    auto* handler = new WmfHandler;
    handler->setDevice(ADevice);
    handler->setFormat(AFormat.isEmpty() ? QByteArray("wmf") : AFormat);
    return handler;
  }
};

}  // namespace image

#include "WmfImage.moc"

void image::registerWmfFormat() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  qRegisterStaticPluginFunction(qt_static_plugin_KlwWmfPlugin());
}
