// The plug-in is built into the program, not loaded from a folder.
#define QT_STATICPLUGIN
#include "platform/image/WmfImage.h"

#include "platform/image/PictureReader.h"

#include <libwmf/api.h>
#include <libwmf/gd.h>
#include <libwmf/ipa.h>
#include <libwmf/macro.h>

#include <QHashFunctions>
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
#include <unordered_map>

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
// under way on this thread; the processor time at which it ends, and the bytes of the bitmaps it
// has read and not yet freed (each by its data).
struct Zeichnung {
  wmfFunctionReference geraet{};
  wmfStringWidth stringBreite = nullptr;
  double proEinheitX = 1, proEinheitY = 1, diagonale = 1, bildpunkte = 1;
  const double* ende = nullptr;
  qint64 bitmapBytes = 0;
  std::unordered_map<const void*, qint64> bitmaps;
};
thread_local Zeichnung* zeichnung = nullptr;

bool zeitUm() { return zeichnung->ende && threadSeconds() > *zeichnung->ende; }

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

// A pattern brush is laid out anew, pixel by pixel, for every fill with it: while a step is drawn, a
// pattern of more than kMaxStepPixels fills nothing, as one whose bitmap was left out (bitmapLesen
// below; the device would fill that one black).
class OhneGrossesMuster {
 public:
  explicit OhneGrossesMuster(wmfDC* ADc) {
    wmfBrush* b = ADc ? ADc->brush : nullptr;
    if (!b || b->lbStyle != BS_DIBPATTERN || (b->bmp.data && double(b->bmp.width) * b->bmp.height <= kMaxStepPixels)) return;
    m_pinsel = b;
    m_art = b->lbStyle;
    b->lbStyle = BS_NULL;
  }
  ~OhneGrossesMuster() {
    if (m_pinsel) m_pinsel->lbStyle = m_art;
  }
  OhneGrossesMuster(const OhneGrossesMuster&) = delete;
  OhneGrossesMuster& operator=(const OhneGrossesMuster&) = delete;

 private:
  wmfBrush* m_pinsel = nullptr;
  U16 m_art = 0;
};

// ASchritt drawn with the pen of ADc narrowed so that an outline of ALaenge pixels costs at most
// kMaxStepPixels, and without a pattern larger than that; pen and brush are the file's again afterwards.
template <typename Schritt>
void schmal(wmfDC* ADc, double ALaenge, Schritt ASchritt) {
  const OhneGrossesMuster muster(ADc);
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
// Fills of a rectangle by a raster operation and of a region's rectangles: with the brush only.
void rasterFlaeche(wmfAPI* AApi, wmfROP_Draw_t* AFlaeche) {
  const OhneGrossesMuster muster(AFlaeche->dc);
  zeichnung->geraet.rop_draw(AApi, AFlaeche);
}
void region(wmfAPI* AApi, wmfPolyRectangle_t* ARechtecke) {
  const OhneGrossesMuster muster(ARechtecke->dc);
  zeichnung->geraet.region_paint(AApi, ARechtecke);
}
// Ellipses, arcs, pies and chords: at most the ellipse's outline, less than twice its box's sides.
template <void (*wmfFunctionReference::*AStep)(wmfAPI*, wmfDrawArc_t*)>
void bogen(wmfAPI* AApi, wmfDrawArc_t* ABogen) {
  const wmfD_Coord tr{ABogen->BR.x, ABogen->TL.y};
  schmal(ABogen->dc, 2 * (strecke(ABogen->TL, tr) + strecke(tr, ABogen->BR)), [&] { (zeichnung->geraet.*AStep)(AApi, ABogen); });
}

// Text. libwmf places each character of a string by measuring the whole string before it again, so
// that a string's cost grows with the square of its length (a record of 65,535 characters took hours,
// in one step of the drawing), and renders each glyph at the font's full size, however large. A
// string is drawn here character by character at the same places, each found from the one before
// (its advance and the kerning of the two), with the time looked at between characters; a glyph that
// would cost more than kMaxStepPixels is drawn smaller. Glyphs of a letter's drawing stay as they are.

// What a glyph costs for each of its rows besides its pixels, in pixels: glyphs of a font a few pixels
// wide and thousands high cost by their rows.
constexpr double kGlyphRowPixels = 64;

void glyphe(wmfAPI* AApi, wmfDrawText_t* AText) {
  const double hoehe = std::abs(AText->font_height * zeichnung->proEinheitY);
  const double breite = std::abs(AText->font_height * AText->font_ratio * zeichnung->proEinheitX);
  // At f times its size a glyph costs f*hoehe * (f*breite + kGlyphRowPixels): the largest f within
  // the bound.
  const double a = hoehe * breite, b = hoehe * kGlyphRowPixels;
  if (!std::isfinite(a) || !std::isfinite(b)) return;
  if (a + b <= kMaxStepPixels) return zeichnung->geraet.draw_text(AApi, AText);
  const double faktor = a > 0 ? (std::sqrt(b * b + 4 * a * kMaxStepPixels) - b) / (2 * a) : kMaxStepPixels / b;
  const double groesse = AText->font_height;
  AText->font_height = groesse * faktor;
  zeichnung->geraet.draw_text(AApi, AText);
  AText->font_height = groesse;
}

void text(wmfAPI* AApi, wmfDrawText_t* AText) {
  if (!AText->str || !AText->dc || !AText->dc->font || !zeichnung->stringBreite) return;
  const size_t laenge = std::strlen(AText->str);
  if (laenge <= 1) return glyphe(AApi, AText);
  wmfFont* schrift = AText->dc->font;
  const double winkel = -WMF_TEXT_ANGLE(schrift);
  const float cosinus = float(std::cos(winkel)), sinus = float(std::sin(winkel));
  // Widths in libwmf's units, multiples of the font's height and ratio.
  const auto breite = [&](char* AZeichen) { return double(zeichnung->stringBreite(AApi, schrift, AZeichen)); };
  char eines[2] = {0, 0};
  char paar[3] = {0, 0, 0};
  wmfDrawText_t zeichen = *AText;
  zeichen.str = eines;
  double vorher = 0;
  for (size_t i = 0; i < laenge; ++i) {
    if (zeitUm()) return;
    const float abstand = float(vorher * AText->font_height * AText->font_ratio);
    zeichen.pt.x = AText->pt.x + abstand * cosinus;
    zeichen.pt.y = AText->pt.y + abstand * sinus;
    eines[0] = AText->str[i];
    glyphe(AApi, &zeichen);
    // The background of an opaque text is the whole string's, filled with its first character.
    zeichen.TL = zeichen.BR = wmfD_Coord{0, 0};
    zeichen.bbox.TL = zeichen.bbox.TR = zeichen.bbox.BL = zeichen.bbox.BR = wmfD_Coord{0, 0};
    paar[0] = AText->str[i];
    paar[1] = AText->str[i + 1];
    if (paar[1]) vorher += breite(paar) - breite(paar + 1);
  }
}

// libwmf measures each text's whole string, to place it and, before the drawing (where the time is
// not looked at), to find the picture's bounds: 65,535 characters a record, a few microseconds each.
// A longer string is measured in pieces, with the time looked at between them; once the time is up, a
// string measures nothing (and the picture is not drawn).
constexpr size_t kMeasuredPiece = 1024;

float stringBreite(wmfAPI* AApi, wmfFont* AFont, char* AStr) {
  if (zeitUm()) return 0;
  const size_t laenge = AStr ? std::strlen(AStr) : 0;
  if (laenge <= kMeasuredPiece) return zeichnung->stringBreite(AApi, AFont, AStr);
  const auto breite = [&](const QByteArray& AZeichen) { return double(zeichnung->stringBreite(AApi, AFont, const_cast<char*>(AZeichen.constData()))); };
  double summe = 0;
  for (size_t at = 0; at < laenge; at += kMeasuredPiece) {
    if (zeitUm()) return 0;
    summe += breite(QByteArray(AStr + at, qsizetype(std::min(kMeasuredPiece, laenge - at))));
    // The kerning of the characters on either side of the cut.
    if (at > 0) summe += breite(QByteArray(AStr + at - 1, 2)) - breite(QByteArray(AStr + at - 1, 1)) - breite(QByteArray(AStr + at, 1));
  }
  return float(summe);
}

// Bitmaps. A bitmap record holds a device-independent bitmap, whose header claims its size, depth
// and colour table; libwmf sets aside what the header claims before it reads, zeroes all of it for a
// run-length packed one (65,535 x 65,535 pixels from a few bytes: 4 GB), and skips header bytes it
// does not know one by one (a header size below its own: four billion steps). A bitmap that claims
// more than its record holds is a fault of the file and is left out, as libwmf leaves out one it
// cannot read (the rest of the picture is drawn); so is one of more than kMaxBitmapPixels, and one
// that would keep more than kMaxBitmapBytes of the drawing's bitmaps at a time (pattern brushes are
// kept until they are deleted).
constexpr qint64 kMaxBitmapPixels = 16'000'000;  // a page scanned at 400 dpi
constexpr qint64 kMaxBitmapBytes = 64LL * 1024 * 1024;

// The bytes the device keeps of the bitmap of ALength bytes at AData once read, or -1 when the bitmap
// is to be left out. AWidth and AHeight, when not 0, are the record's size, which the device takes
// before the header's.
qint64 gehalteneBytes(const unsigned char* AData, long ALength, unsigned AWidth, unsigned AHeight) {
  if (!AData || ALength < 4) return -1;
  const auto u16 = [AData](long at) { return quint32(qFromLittleEndian<quint16>(AData + at)); };
  const auto u32 = [AData](long at) { return qFromLittleEndian<quint32>(AData + at); };
  const quint32 kopf = u32(0);
  qint64 breite = 0, hoehe = 0;
  quint32 tiefe = 0, packung = 0, farben = 0;
  qint64 farbeBytes = 4;
  if (kopf == 12 && ALength >= 12) {
    // The old header: sizes of 16 bits, colours of three bytes, always a full table.
    breite = u16(4), hoehe = u16(6), tiefe = u16(10);
    farbeBytes = 3;
  } else if (kopf >= 40 && kopf <= 124 && kopf <= quint32(ALength)) {
    breite = qint32(u32(4)), hoehe = qint32(u32(8)), tiefe = u16(14);
    packung = u32(16), farben = u32(32);
  } else {
    return -1;
  }
  // Rows top down are given as a negative height, which packed bitmaps cannot have.
  if (hoehe < 0 && packung == 0) hoehe = -hoehe;
  if (AWidth) breite = AWidth;
  if (AHeight) hoehe = AHeight;
  if (breite < 1 || breite > 0xFFFF || hoehe < 1 || hoehe > 0xFFFF || breite * hoehe > kMaxBitmapPixels) return -1;
  const bool gepackt = packung == 1 || packung == 2;
  const bool bekannt = (packung == 0 && (tiefe == 1 || tiefe == 4 || tiefe == 8 || tiefe == 16 || tiefe == 24 || tiefe == 32)) ||
                       (packung == 1 && tiefe == 8) || (packung == 2 && tiefe == 4) ||
                       (packung == 3 && (tiefe == 16 || tiefe == 32));
  if (!bekannt) return -1;
  // A table of at most one colour for each value of a pixel; without a count, all of them.
  const qint64 moeglich = tiefe <= 8 ? qint64(1) << tiefe : 0;
  if (moeglich && farben > moeglich) return -1;
  const qint64 tabelle = (farben ? qint64(farben) : moeglich) * farbeBytes;
  const qint64 masken = packung == 3 && kopf == 40 ? 12 : 0;
  const qint64 zeile = 4 * ((breite * tiefe + 31) / 32);
  const qint64 bildpunkte = qint64(kopf) + masken + tabelle;
  if (bildpunkte > ALength || (!gepackt && zeile * hoehe > ALength - bildpunkte)) return -1;
  // The device keeps a packed bitmap unpacked, a byte for each pixel.
  return gepackt ? 4 * ((breite * 8 + 31) / 32) * hoehe : zeile * hoehe;
}

void bitmapLesen(wmfAPI* AApi, wmfBMP_Read_t* ALesen) {
  ALesen->bmp.data = nullptr;
  const qint64 bytes = gehalteneBytes(ALesen->buffer, ALesen->length, ALesen->width, ALesen->height);
  if (bytes < 0 || zeichnung->bitmapBytes + bytes > kMaxBitmapBytes) return;
  zeichnung->geraet.bmp_read(AApi, ALesen);
  if (!ALesen->bmp.data) return;
  zeichnung->bitmapBytes += bytes;
  zeichnung->bitmaps[ALesen->bmp.data] = bytes;
}

void bitmapFrei(wmfAPI* AApi, wmfBMP* ABitmap) {
  if (const auto it = zeichnung->bitmaps.find(ABitmap->data); it != zeichnung->bitmaps.end()) {
    zeichnung->bitmapBytes -= it->second;
    zeichnung->bitmaps.erase(it);
  }
  zeichnung->geraet.bmp_free(AApi, ABitmap);
}

// A bitmap is drawn pixel by pixel over its place; a place larger than the picture, which a sound
// file's bounds never give, is left out.
void bitmapZeichnen(wmfAPI* AApi, wmfBMP_Draw_t* AZeichnen) {
  const double breite = double(AZeichnen->crop.w) * AZeichnen->pixel_width * zeichnung->proEinheitX + 2;
  const double hoehe = double(AZeichnen->crop.h) * AZeichnen->pixel_height * zeichnung->proEinheitY + 2;
  if (!(std::abs(breite * hoehe) <= std::max(kMaxStepPixels, 2 * zeichnung->bildpunkte))) return;
  zeichnung->geraet.bmp_draw(AApi, AZeichnen);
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

// The last metafile of this thread that took longer than its own time (its size and a hash of its
// bytes): it would take as long again, and a reader that asks again why a picture cannot be shown
// gets the answer at once.
struct ZuLang {
  qsizetype groesse = -1;
  size_t pruefsumme = 0;
};
thread_local ZuLang zuLangZuletzt;

// The metafile drawn at 96 dpi as the drawing device writes it, a PNG; empty as for wmfToImage.
QByteArray wmfPng(const QByteArray& AData, bool* ATooLong, double* ASecondsLeft) {
  if (ATooLong) *ATooLong = false;
  if (!isWmf(AData) || AData.size() > kMaxWmfBytes || !libwmf().loaded()) return {};
  const size_t pruefsumme = qHash(AData);
  if (!ASecondsLeft && zuLangZuletzt.groesse == AData.size() && zuLangZuletzt.pruefsumme == pruefsumme) {
    if (ATooLong) *ATooLong = true;
    return {};
  }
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
  // Strings are measured within the time from the first look at the records on.
  Zeichnung z;
  z.ende = &ende;
  zeichnung = &z;
  auto* schriften = static_cast<wmfFontData*>(api->font_data);
  if (schriften && schriften->stringwidth) {
    z.stringBreite = schriften->stringwidth;
    schriften->stringwidth = stringBreite;
  }
  // libwmf reads from a buffer it does not change; it only takes a non-const pointer.
  QByteArray daten = AData;
  QByteArray png;
  wmfD_Rect rahmen;
  unsigned int breite = 0, hoehe = 0;
  if (libwmf().wmf_mem_open(api, reinterpret_cast<unsigned char*>(daten.data()), daten.size()) == wmf_E_None &&
      libwmf().wmf_scan(api, 0, &rahmen) == wmf_E_None && !zeitUm() &&
      libwmf().wmf_display_size(api, &breite, &hoehe, 96, 96) == wmf_E_None && breite > 0 && hoehe > 0) {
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
      // The drawing steps go through the bounds above.
      auto* schritte = static_cast<wmfFunctionReference*>(api->function_reference);
      if (schritte) {
        z.geraet = *schritte;
        const double rahmenBreite = double(rahmen.BR.x) - rahmen.TL.x, rahmenHoehe = double(rahmen.BR.y) - rahmen.TL.y;
        z.proEinheitX = rahmenBreite > 0 ? breite / rahmenBreite : 1;
        z.proEinheitY = rahmenHoehe > 0 ? hoehe / rahmenHoehe : 1;
        z.diagonale = std::hypot(double(breite), double(hoehe));
        z.bildpunkte = double(breite) * hoehe;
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
        ersetzen(schritte->rop_draw, rasterFlaeche);
        ersetzen(schritte->region_paint, region);
        ersetzen(schritte->draw_text, text);
        ersetzen(schritte->bmp_read, bitmapLesen);
        ersetzen(schritte->bmp_free, bitmapFrei);
        ersetzen(schritte->bmp_draw, bitmapZeichnen);
      }
      const bool gespielt = libwmf().wmf_play(api, 0, &rahmen) == wmf_E_None;
      // The library may still free bitmaps when it is destroyed: with its own steps again.
      if (schritte) *schritte = z.geraet;
      std::fclose(strom);
      strom = nullptr;
      if (gespielt && puffer && laenge > 0) png = QByteArray(puffer, qsizetype(laenge));
    }
    if (strom) std::fclose(strom);
    std::free(puffer);
    libwmf().wmf_mem_close(api);
  }
  if (z.stringBreite) schriften->stringwidth = z.stringBreite;
  zeichnung = nullptr;
  const double jetzt = threadSeconds();
  if (png.isEmpty() && jetzt > ende && !ASecondsLeft) zuLangZuletzt = ZuLang{AData.size(), pruefsumme};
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
