// The plug-in is built into the program, not loaded from a folder.
#define QT_STATICPLUGIN
#include "platform/image/WmfImage.h"

#include "platform/image/PictureReader.h"

#include <libwmf/api.h>
#include <libwmf/gd.h>

#include <QBuffer>
#include <QIODevice>
#include <QImageIOHandler>
#include <QImageIOPlugin>
#include <QtPlugin>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

// Seconds of processor time a metafile may take to be drawn: few bytes of lines or fills over the
// whole picture ask for minutes.
constexpr double kMaxWmfSeconds = 1.5;

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// libwmf asks this as it goes; a non-zero answer ends the drawing, which then gives no picture.
int zuLange(void* AEnde, float) { return threadSeconds() > *static_cast<double*>(AEnde) ? 1 : 0; }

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

QImage wmfToImage(const QByteArray& AData, bool* ATooLong) {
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
  double ende = threadSeconds() + kMaxWmfSeconds;
  libwmf().wmf_status_function(api, &ende, zuLange);
  // libwmf reads from a buffer it does not change; it only takes a non-const pointer.
  QByteArray daten = AData;
  QImage bild;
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
    // The device writes a PNG into a stream; a stream in memory keeps it off the disk.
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
      const bool gespielt = libwmf().wmf_play(api, 0, &rahmen) == wmf_E_None;
      std::fclose(strom);
      strom = nullptr;
      if (gespielt && puffer && laenge > 0)
        bild = QImage::fromData(QByteArray::fromRawData(puffer, qsizetype(laenge)), "PNG").copy();
    }
    if (strom) std::fclose(strom);
    std::free(puffer);
    libwmf().wmf_mem_close(api);
  }
  if (ATooLong) *ATooLong = bild.isNull() && threadSeconds() > ende;
  libwmf().wmf_api_destroy(api);
  if (!bild.isNull()) {
    const int proMeter = qRound(96 / 0.0254);
    bild.setDotsPerMeterX(proMeter);
    bild.setDotsPerMeterY(proMeter);
  }
  return bild;
}

QByteArray storedPicture(const QByteArray& AData, bool* ATooLong) {
  if (ATooLong) *ATooLong = false;
  if (isRefusedFormat(AData)) return {};
  if (!isWmf(AData)) return AData;
  const QImage bild = wmfToImage(AData, ATooLong);
  QByteArray png;
  if (bild.isNull()) return png;
  QBuffer puffer(&png);
  puffer.open(QIODevice::WriteOnly);
  bild.save(&puffer, "PNG");
  return png;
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
