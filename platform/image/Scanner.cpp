/*
 * Scans one page through SANE on a worker thread while the caller waits in an event loop. Every
 * use of SANE happens under one process-wide mutex held by SaneLock, which also restores the
 * SIGPIPE handling on release. A scan opens the device and maps the requested mode, resolution,
 * threshold, brightness and contrast onto its options. It then reads one frame, or three
 * single-colour frames, into memory and converts them into a QImage. Black and white comes from
 * the device's line-art mode, from 1-bit grey, or from cutting a grey page at the threshold.
 * Listing devices and reading options use the same lock and the same SANE start-up.
 */
#include "platform/image/Scanner.h"

#include <sane/sane.h>
#include <sane/saneopts.h>
#include <signal.h>

#include <QEventLoop>
#include <QPointer>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include "platform/sys/LazyLibrary.h"

namespace image {

namespace {

// Table of the SANE functions used here, resolved from the library named by KLW_SONAME_SANE;
// saneReady checks loaded() before the first call.
struct Sane : sys::LazyLibrary {
  Sane() : LazyLibrary(KLW_SONAME_SANE) {}
  KLW_LAZY_FUNCTION(sane_init);
  KLW_LAZY_FUNCTION(sane_exit);
  KLW_LAZY_FUNCTION(sane_get_devices);
  KLW_LAZY_FUNCTION(sane_open);
  KLW_LAZY_FUNCTION(sane_close);
  KLW_LAZY_FUNCTION(sane_get_option_descriptor);
  KLW_LAZY_FUNCTION(sane_control_option);
  KLW_LAZY_FUNCTION(sane_get_parameters);
  KLW_LAZY_FUNCTION(sane_start);
  KLW_LAZY_FUNCTION(sane_read);
  KLW_LAZY_FUNCTION(sane_cancel);
  KLW_LAZY_FUNCTION(sane_strstatus);
};

const Sane& libsane() {
  static const Sane lib;
  return lib;
}

// SANE's backends are not meant to be used from two threads at once.
std::mutex& saneMutex() {
  // A function-local static is built on its first use in SaneLock, before saneReady registers the
  // handler that locks it. Static objects are destroyed in reverse order of construction relative
  // to atexit registration, so the mutex outlives that handler.
  static std::mutex m;
  return m;
}

// Held around every use of SANE. Its backends set an ignored SIGPIPE back to its default when their
// reading thread ends: the program's choice is put back, so that a print server closing its end
// afterwards makes a failed write, not a killed program.
class SaneLock {
 public:
  // The current SIGPIPE disposition is read after the mutex is taken. The destructor body restores
  // it before lock_, a member, is destroyed, so the restore also happens under the lock.
  SaneLock() : lock_(saneMutex()) { sigaction(SIGPIPE, nullptr, &pipe_); }
  ~SaneLock() { sigaction(SIGPIPE, &pipe_, nullptr); }
  SaneLock(const SaneLock&) = delete;
  SaneLock& operator=(const SaneLock&) = delete;

 private:
  std::lock_guard<std::mutex> lock_;
  struct sigaction pipe_ {};
};

// Starts SANE (under the lock); restart reads its configuration and looks for backends anew.
bool saneReady(bool restart = false) {
  // started records whether the last sane_init succeeded; the caller's SaneLock also guards this
  // flag.
  static bool started = false;
  if (started && !restart) return true;
  if (!libsane().loaded()) return false;
  // A restart ends the running session first, so that sane_init reads the configuration again.
  if (started) libsane().sane_exit();
  SANE_Int version = 0;
  started = libsane().sane_init(&version, nullptr) == SANE_STATUS_GOOD;
  // Registered only on the first call. At exit it takes the lock, so no worker is inside SANE
  // while sane_exit runs.
  static const bool atExit = [] {
    return std::atexit([] {
      std::lock_guard lock(saneMutex());
      libsane().sane_exit();
    }) == 0;
  }();
  Q_UNUSED(atExit);
  return started;
}

QString statusText(SANE_Status status) { return QString::fromLocal8Bit(libsane().sane_strstatus(status)); }

// Owns one open device handle and closes it in the destructor. Options are looked up by their
// well-known names on each use.
class Device {
 public:
  ~Device() {
    if (h_) libsane().sane_close(h_);
  }
  SANE_Status open(const QString& name) { return libsane().sane_open(name.toLocal8Bit().constData(), &h_); }
  SANE_Handle handle() const { return h_; }

  // The option of that well-known name, or 0 when the device has none.
  int find(const char* name, const SANE_Option_Descriptor** desc) const {
    // In SANE, option 0 holds the number of options, itself included, so the search starts at 1.
    SANE_Int count = 0;
    if (libsane().sane_control_option(h_, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) return 0;
    for (int i = 1; i < count; ++i) {
      const SANE_Option_Descriptor* d = libsane().sane_get_option_descriptor(h_, i);
      // Inactive options are skipped, because their values have no meaning in the current mode.
      if (d && d->name && std::strcmp(d->name, name) == 0 && SANE_OPTION_IS_ACTIVE(d->cap)) {
        *desc = d;
        return i;
      }
    }
    return 0;
  }

  static bool isNumber(const SANE_Option_Descriptor* d) {
    // Only options of at least one word qualify, so words[0] below always exists.
    return (d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED) && d->size >= SANE_Int(sizeof(SANE_Word));
  }
  static double toDouble(const SANE_Option_Descriptor* d, SANE_Word w) {
    // SANE_FIXED is a 16.16 fixed-point value, and SANE_UNFIX turns it into a double.
    return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w);
  }

  bool number(int option, const SANE_Option_Descriptor* d, double& value) const {
    if (!isNumber(d)) return false;
    // A vector option may hold several words; only the first is returned.
    std::vector<SANE_Word> words(std::size_t(d->size) / sizeof(SANE_Word));
    if (libsane().sane_control_option(h_, option, SANE_ACTION_GET_VALUE, words.data(), nullptr) != SANE_STATUS_GOOD)
      return false;
    value = toDouble(d, words[0]);
    return true;
  }

  // The values a number option allows, as a range; a word list gives its lowest and highest.
  static void range(const SANE_Option_Descriptor* d, double& min, double& max) {
    // min and max stay as they are for any other constraint, which is why callers preset them to
    // the current value.
    if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
      min = toDouble(d, d->constraint.range->min);
      max = toDouble(d, d->constraint.range->max);
    } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list &&
               d->constraint.word_list[0] > 0) {
      // Element 0 of a SANE word list is its length; the values start at index 1.
      min = max = toDouble(d, d->constraint.word_list[1]);
      for (int i = 1; i <= d->constraint.word_list[0]; ++i) {
        min = std::min(min, toDouble(d, d->constraint.word_list[i]));
        max = std::max(max, toDouble(d, d->constraint.word_list[i]));
      }
    }
  }

  static bool allows(const SANE_Option_Descriptor* d, double v) {
    // Every constraint other than a word list counts as allowing any value.
    if (d->constraint_type != SANE_CONSTRAINT_WORD_LIST || !d->constraint.word_list) return true;
    for (int i = 1; i <= d->constraint.word_list[0]; ++i)
      if (toDouble(d, d->constraint.word_list[i]) == v) return true;
    return false;
  }

  // Sets a number, moved into the allowed range or to the nearest listed value.
  bool setNumber(const char* name, double value) {
    const SANE_Option_Descriptor* d = nullptr;
    const int option = find(name, &d);
    if (!option || !isNumber(d) || !SANE_OPTION_IS_SETTABLE(d->cap)) return false;
    // Example: for a list of 75, 150, 300 and 600 dpi, a request for 200 gives 150. A request for
    // 225 also gives 150, because a later value replaces the best one only when it is strictly
    // nearer.
    if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list &&
        d->constraint.word_list[0] > 0) {
      double best = toDouble(d, d->constraint.word_list[1]);
      for (int i = 1; i <= d->constraint.word_list[0]; ++i) {
        const double v = toDouble(d, d->constraint.word_list[i]);
        if (std::abs(v - value) < std::abs(best - value)) best = v;
      }
      value = best;
    } else {
      // Without a range, min and max stay equal to value, so clamp leaves it unchanged.
      double min = value, max = value;
      range(d, min, max);
      value = std::clamp(value, min, max);
    }
    // Every word of the option gets the same value; integers are rounded, and fixed values are
    // converted with SANE_FIX.
    std::vector<SANE_Word> words(std::size_t(d->size) / sizeof(SANE_Word),
                                 d->type == SANE_TYPE_FIXED ? SANE_FIX(value) : SANE_Word(std::lround(value)));
    return libsane().sane_control_option(h_, option, SANE_ACTION_SET_VALUE, words.data(), nullptr) == SANE_STATUS_GOOD;
  }

  QStringList strings(const char* name) const {
    const SANE_Option_Descriptor* d = nullptr;
    QStringList list;
    // Names come only from a string option with a list of choices; that list ends with a null
    // pointer.
    if (find(name, &d) && d->type == SANE_TYPE_STRING && d->constraint_type == SANE_CONSTRAINT_STRING_LIST)
      for (const SANE_String_Const* s = d->constraint.string_list; s && *s; ++s) list << QString::fromUtf8(*s);
    return list;
  }

  bool setString(const char* name, const QString& value) {
    const SANE_Option_Descriptor* d = nullptr;
    const int option = find(name, &d);
    if (!option || d->type != SANE_TYPE_STRING || !SANE_OPTION_IS_SETTABLE(d->cap)) return false;
    QByteArray buffer = value.toUtf8();
    // A SANE string option has a fixed buffer of d->size bytes, including the terminating zero. A
    // value of that length or longer is refused, and the rest of the buffer is filled with zeros.
    if (buffer.size() >= d->size) return false;
    buffer.resize(d->size, '\0');
    return libsane().sane_control_option(h_, option, SANE_ACTION_SET_VALUE, buffer.data(), nullptr) == SANE_STATUS_GOOD;
  }

  // True when the bit-depth option can be set and either lists this depth or has no list.
  bool depthAllows(double depth) const {
    const SANE_Option_Descriptor* d = nullptr;
    return find(SANE_NAME_BIT_DEPTH, &d) && isNumber(d) && SANE_OPTION_IS_SETTABLE(d->cap) && allows(d, depth);
  }

  // Stays unavailable, the ScanOption default, when the option is missing or not a readable
  // number. Otherwise it holds the current value and its range, and the range shrinks to that
  // value when the device gives none.
  ScanOption option(const char* name) const {
    ScanOption o;
    const SANE_Option_Descriptor* d = nullptr;
    const int i = find(name, &d);
    if (i && number(i, d, o.value)) {
      o.available = true;
      o.min = o.value;
      o.max = o.value;
      range(d, o.min, o.max);
    }
    return o;
  }

 private:
  SANE_Handle h_ = nullptr;
};

// Goes through wanted in order and returns the first name the device offers, compared without
// regard to case but spelt as the device spells it; empty when none matches.
QString firstOf(const QStringList& offered, const QStringList& wanted) {
  for (const QString& w : wanted)
    for (const QString& o : offered)
      if (o.compare(w, Qt::CaseInsensitive) == 0) return o;
  return {};
}

// Makes black and white where the device has no line-art mode: 1-bit grey when it offers that,
// otherwise the grey page is cut at the threshold afterwards (see below).
enum class BlackWhiteBy { Mode, Depth, Threshold };

// The standard SANE mode names are tried first, then other spellings that devices use.
BlackWhiteBy applySettings(Device& dev, const ScanRequest& r) {
  BlackWhiteBy bw = BlackWhiteBy::Mode;
  const QStringList modes = dev.strings(SANE_NAME_SCAN_MODE);
  const QString gray = firstOf(modes, {QStringLiteral(SANE_VALUE_SCAN_MODE_GRAY), QStringLiteral("Grayscale")});
  if (r.mode == ScanMode::BlackWhite) {
    const QString lineart = firstOf(modes, {QStringLiteral(SANE_VALUE_SCAN_MODE_LINEART), QStringLiteral("Binary")});
    if (!lineart.isEmpty()) {
      dev.setString(SANE_NAME_SCAN_MODE, lineart);
    } else {
      if (!gray.isEmpty()) dev.setString(SANE_NAME_SCAN_MODE, gray);
      // Depth is chosen only when the device lists 1 and also accepts it; otherwise readPage cuts
      // the grey page at the threshold.
      bw = dev.depthAllows(1) && dev.setNumber(SANE_NAME_BIT_DEPTH, 1) ? BlackWhiteBy::Depth : BlackWhiteBy::Threshold;
    }
  } else {
    const QString mode = r.mode == ScanMode::Gray ? gray : firstOf(modes, {QStringLiteral(SANE_VALUE_SCAN_MODE_COLOR)});
    if (!mode.isEmpty()) dev.setString(SANE_NAME_SCAN_MODE, mode);
    // Grey and colour ask for 8 bits; toImage also accepts 16 and keeps the high byte.
    if (dev.depthAllows(8)) dev.setNumber(SANE_NAME_BIT_DEPTH, 8);
  }
  // Set after the mode, because find only sees options that are active in the mode just set.
  // Options the device lacks make setNumber return false, and these results are not checked.
  dev.setNumber(SANE_NAME_SCAN_RESOLUTION, r.dpi);
  if (r.threshold) dev.setNumber(SANE_NAME_THRESHOLD, *r.threshold);
  if (r.brightness) dev.setNumber(SANE_NAME_BRIGHTNESS, *r.brightness);
  if (r.contrast) dev.setNumber(SANE_NAME_CONTRAST, *r.contrast);
  return bw;
}

// A page of A3 at 1200 dpi in colour is below this.
constexpr qint64 kMaxFrameBytes = qint64(1) << 31;

// One frame's raw bytes, together with the parameters sane_get_parameters reported for it.
struct Frame {
  SANE_Parameters p{};
  QByteArray data;
};

// Reads the frames of one page (three for scanners that scan red, green and blue in turn).
bool readFrames(Device& dev, QList<Frame>& frames, const std::function<void(int)>& progress, QString* error) {
  // The first sane_start begins the page, and each further frame of a three-pass scanner needs its
  // own sane_start.
  SANE_Status status = libsane().sane_start(dev.handle());
  if (status != SANE_STATUS_GOOD) {
    if (error) *error = statusText(status);
    return false;
  }
  QByteArray buffer(64 * 1024, Qt::Uninitialized);
  // At most three frames are read, and the loop also stops after a frame marked as the last.
  for (int frameNo = 0; frameNo < 3; ++frameNo) {
    Frame f;
    if (frameNo > 0 && (status = libsane().sane_start(dev.handle())) != SANE_STATUS_GOOD) break;
    if ((status = libsane().sane_get_parameters(dev.handle(), &f.p)) != SANE_STATUS_GOOD) break;
    // expected stays 0 when the driver gives no line count, and no progress is reported then.
    // Example: 2480 bytes per line and 3508 lines give 8,699,840 bytes.
    const qint64 expected = f.p.lines > 0 ? qint64(f.p.bytes_per_line) * f.p.lines : 0;
    // Room for the whole frame at once, within reason: a driver's figures are not trusted further.
    if (expected > 0 && expected <= kMaxFrameBytes) f.data.reserve(expected);
    int shown = -1;
    for (;;) {
      SANE_Int len = 0;
      status = libsane().sane_read(dev.handle(), reinterpret_cast<SANE_Byte*>(buffer.data()), SANE_Int(buffer.size()), &len);
      if (status != SANE_STATUS_GOOD) break;
      // The 2 GiB cap applies whatever the driver announced; reading past it fails the scan as out
      // of memory.
      if (f.data.size() + len > kMaxFrameBytes) {
        status = SANE_STATUS_NO_MEM;
        break;
      }
      f.data.append(buffer.constData(), len);
      if (expected > 0) {
        // progress is called only when the whole percent changes, so at most 101 times per frame.
        const int percent = int(std::min<qint64>(100, f.data.size() * 100 / expected));
        if (percent != shown) progress(shown = percent);
      }
    }
    // SANE_STATUS_EOF is the only normal end of a frame; any other status ends the page with that
    // status.
    if (status != SANE_STATUS_EOF) break;
    status = SANE_STATUS_GOOD;
    const bool last = f.p.last_frame;
    frames << f;
    if (last) break;
  }
  // sane_cancel is called after a successful read too, which returns the device to idle.
  libsane().sane_cancel(dev.handle());
  if (status != SANE_STATUS_GOOD || frames.isEmpty()) {
    // A good status with no frames is reported as an I/O error, so a failure never comes without a
    // message.
    if (error) *error = statusText(status == SANE_STATUS_GOOD ? SANE_STATUS_IO_ERROR : status);
    return false;
  }
  return true;
}

// The high byte of a sample of 8 or 16 bits (16-bit samples come in the machine's byte order).
inline uchar sample8(const uchar* line, int index, int depth) {
  // index counts samples, not pixels; for RGB frames the caller passes three samples per pixel.
  if (depth == 8) return line[index];
  quint16 v;
  std::memcpy(&v, line + 2 * index, 2);
  return uchar(v >> 8);
}

QImage toImage(const QList<Frame>& frames, QString* error) {
  // The first frame's format and depth choose the image type; the loop below checks that every
  // frame has the same width.
  const SANE_Parameters& p = frames.first().p;
  const int w = p.pixels_per_line;
  const int bpl = p.bytes_per_line;
  int h = p.lines;
  // Example: 4000 received bytes at 500 bytes per line give 8 lines.
  if (h <= 0 && bpl > 0) h = int(frames.first().data.size() / bpl);  // a hand scanner tells at the end
  if (w <= 0 || h <= 0 || bpl <= 0) {
    if (error) *error = QStringLiteral("Der Scanner hat kein Bild geliefert.");
    return {};
  }
  const bool gray = p.format == SANE_FRAME_GRAY;
  const bool planes = p.format == SANE_FRAME_RED || p.format == SANE_FRAME_GREEN || p.format == SANE_FRAME_BLUE;
  const bool bytes = p.depth == 8 || p.depth == 16;
  // The bytes a line needs; a frame whose lines are shorter is not read.
  const auto needed = [](const SANE_Parameters& f) {
    // Example: 2550 one-bit pixels need (2550 + 7) / 8 = 319 bytes, and 2550 RGB pixels at 16 bits
    // need 15300 bytes.
    return f.depth == 1 ? (qint64(f.pixels_per_line) + 7) / 8
                        : qint64(f.pixels_per_line) * (f.format == SANE_FRAME_RGB ? 3 : 1) * (f.depth / 8);
  };
  bool fits = true;
  for (const Frame& f : frames) fits = fits && f.p.bytes_per_line >= needed(f.p) && f.p.pixels_per_line == w;
  // Accepted are one-bit grey, and grey, RGB or single-colour planes at 8 or 16 bits.
  if (!fits || !((gray && p.depth == 1) || ((gray || p.format == SANE_FRAME_RGB || planes) && bytes))) {
    if (error) *error = QStringLiteral("Der Scanner liefert ein Bildformat, das nicht unterstützt wird.");
    return {};
  }
  // A line beyond the received data gives null and keeps the fill colour, so a short frame gives a
  // page padded with white.
  const auto lineOf = [](const Frame& f, int y) -> const uchar* {
    const qsizetype at = qsizetype(y) * f.p.bytes_per_line;
    return at + f.p.bytes_per_line <= f.data.size() ? reinterpret_cast<const uchar*>(f.data.constData()) + at
                                                    : nullptr;
  };
  // Width and height come from the driver, so the allocation may fail; a null image is then
  // returned with a message.
  QImage img(w, h, gray ? (p.depth == 1 ? QImage::Format_Mono : QImage::Format_Grayscale8) : QImage::Format_RGB888);
  if (img.isNull()) {
    if (error) *error = QStringLiteral("Für das eingescannte Bild reicht der Speicher nicht.");
    return img;
  }
  if (gray && p.depth == 1) {
    // SANE's 1-bit samples are 1 for black, most significant bit first, as in QImage's Mono.
    img.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    // Index 0 is white in the table just set.
    img.fill(0);
    for (int y = 0; y < h; ++y)
      if (const uchar* src = lineOf(frames.first(), y)) std::memcpy(img.scanLine(y), src, std::min(bpl, int(img.bytesPerLine())));
  } else if (gray) {
    img.fill(255);
    for (int y = 0; y < h; ++y)
      if (const uchar* src = lineOf(frames.first(), y)) {
        uchar* dst = img.scanLine(y);
        for (int x = 0; x < w; ++x) dst[x] = sample8(src, x, p.depth);
      }
  } else if (p.format == SANE_FRAME_RGB) {
    img.fill(Qt::white);
    for (int y = 0; y < h; ++y)
      if (const uchar* src = lineOf(frames.first(), y)) {
        uchar* dst = img.scanLine(y);
        for (int x = 0; x < 3 * w; ++x) dst[x] = sample8(src, x, p.depth);
      }
  } else {
    img.fill(Qt::white);
    for (const Frame& f : frames) {
      // Each plane frame fills its own byte of the RGB888 triple; a plane that never arrived stays
      // at the white fill.
      const int channel = f.p.format == SANE_FRAME_RED ? 0 : f.p.format == SANE_FRAME_GREEN ? 1 : 2;
      for (int y = 0; y < h; ++y)
        if (const uchar* src = lineOf(f, y)) {
          uchar* dst = img.scanLine(y);
          for (int x = 0; x < w; ++x) dst[3 * x + channel] = sample8(src, x, f.p.depth);
        }
    }
  }
  return img;
}


// Runs on the worker thread. The lock is held for the whole page, so a call to devices or
// readOptions waits until the scan is done.
QImage readPage(const ScanRequest& r, const std::function<void(int)>& progress, QString* error) {
  const SaneLock lock;
  if (!saneReady()) {
    if (error) *error = QStringLiteral("Die Scanner-Schnittstelle (SANE) konnte nicht gestartet werden.");
    return {};
  }
  Device dev;
  const SANE_Status status = dev.open(r.device);
  if (status != SANE_STATUS_GOOD) {
    if (error) *error = QStringLiteral("Der Scanner \"%1\" konnte nicht geöffnet werden: %2").arg(r.device, statusText(status));
    return {};
  }
  const BlackWhiteBy bw = applySettings(dev, r);
  QList<Frame> frames;
  if (!readFrames(dev, frames, progress, error)) return {};
  QImage img = toImage(frames, error);
  if (img.isNull()) return img;
  // Only the Threshold path needs this, because Mode and Depth already give one-bit pages.
  if (r.mode == ScanMode::BlackWhite && bw == BlackWhiteBy::Threshold) {
    // Cut the grey page at the threshold the user chose (128 when the device gave no range).
    const int cut = r.threshold ? int(*r.threshold) : 128;
    QImage gray = img.convertToFormat(QImage::Format_Grayscale8);
    QImage mono(gray.size(), QImage::Format_Mono);
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    for (int y = 0; y < gray.height(); ++y) {
      const uchar* src = gray.constScanLine(y);
      // Darker than the cut becomes index 1, black. Example with a cut of 128: grey 127 turns
      // black and grey 128 turns white.
      for (int x = 0; x < gray.width(); ++x) mono.setPixel(x, y, src[x] < cut ? 1 : 0);
    }
    img = mono;
  }
  // Example: 300 dpi gives 300 / 0.0254 ≈ 11811 dots per metre, so the requested resolution stays
  // with the image.
  const int dpm = int(std::lround(r.dpi / 0.0254));
  img.setDotsPerMeterX(dpm);
  img.setDotsPerMeterY(dpm);
  return img;
}

}  // namespace

Scanner::Scanner(QObject* parent) : QObject(parent) {}

QList<ScanDevice> Scanner::devices() {
  const SaneLock lock;
  QList<ScanDevice> list;
  const SANE_Device** devs = nullptr;
  // Anew each time, so a scanner plugged in since the last look is found.
  if (!saneReady(true) || libsane().sane_get_devices(&devs, SANE_FALSE) != SANE_STATUS_GOOD || !devs) return list;
  for (int i = 0; devs[i]; ++i) {
    ScanDevice d;
    d.name = QString::fromLocal8Bit(devs[i]->name);
    // The label is vendor and model; when both are empty, the device name is used instead.
    d.label = QStringLiteral("%1 %2").arg(QString::fromLocal8Bit(devs[i]->vendor), QString::fromLocal8Bit(devs[i]->model)).trimmed();
    if (d.label.isEmpty()) d.label = d.name;
    list << d;
  }
  return list;
}

bool Scanner::readOptions(const QString& device, ScanOptions& options) {
  const SaneLock lock;
  // options is reset first, so any failure leaves every option unavailable.
  options = ScanOptions();
  if (!saneReady()) return false;
  Device dev;
  if (dev.open(device) != SANE_STATUS_GOOD) return false;
  options.threshold = dev.option(SANE_NAME_THRESHOLD);
  options.brightness = dev.option(SANE_NAME_BRIGHTNESS);
  options.contrast = dev.option(SANE_NAME_CONTRAST);
  return true;
}

// The caller waits in a local event loop that ignores user input, while queued progress signals
// are still delivered. The worker captures locals by reference, which holds because join runs
// before the function returns.
QImage Scanner::scan(const ScanRequest& request, QString* error) {
  QImage result;
  QString failure;
  QEventLoop loop;
  QPointer<Scanner> self(this);
  std::thread worker([&] {
    result = readPage(request, [&](int percent) {
      // The progress signal is queued to this object's thread and dropped if the scanner has been
      // destroyed in the meantime.
      QMetaObject::invokeMethod(this, [self, percent] { if (self) emit self->progress(percent); }, Qt::QueuedConnection);
    }, &failure);
    // quit is posted to the loop's thread. If it is posted before exec starts, it waits in the
    // queue and still ends the loop.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker.join();
  // 100 is sent once the worker has finished, because the last queued percent may be lower, or
  // missing when the driver gave no line count.
  if (!result.isNull()) emit progress(100);
  if (error) *error = failure;
  return result;
}

}  // namespace image
