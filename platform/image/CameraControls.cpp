/*
 * Reads and writes the controls of a Video4Linux2 camera through libv4l2, which is taken through
 * LazyLibrary. The constructor opens the device node itself, hands the descriptor to libv4l2 and
 * checks it with a capability query. On any failure fd_ stays -1 and error_ holds the German
 * reason, so every later call returns an empty list, nullopt or false at once. controls() walks
 * the driver's list and turns each 32-bit control it supports into a CameraControl with German
 * captions, while value() and setValue() use the single-control ioctls.
 */
#include "platform/image/CameraControls.h"

#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <unistd.h>

#include <QFile>
#include <QHash>
#include <cerrno>
#include <cstring>
#include "platform/sys/LazyLibrary.h"

namespace image {

namespace {

// The libv4l2 entry points used here, taken from the library named by KLW_SONAME_V4L2; the
// constructor checks loaded() before any of them is called.
struct V4l2 : sys::LazyLibrary {
  V4l2() : LazyLibrary(KLW_SONAME_V4L2) {}
  KLW_LAZY_FUNCTION(v4l2_fd_open);
  KLW_LAZY_FUNCTION(v4l2_ioctl);
  KLW_LAZY_FUNCTION(v4l2_close);
};

// One instance for the whole process, built on the first call; C++ makes that static
// initialisation thread-safe.
const V4l2& libv4l2() {
  static const V4l2 lib;
  return lib;
}

// A driver lists a few dozen controls; a list that does not end is broken.
constexpr int kMaxControls = 512;
// Bounds the indices queried for one menu, so a menu control whose range runs from 0 to INT32_MAX
// costs at most 256 VIDIOC_QUERYMENU calls.
constexpr qint64 kMaxMenuItems = 256;

// German names of the common controls; others keep the driver's name.
QString germanName(quint32 id, const QString& driverName) {
  // Built once on the first call and keyed by the standard control ids, so a driver's own control
  // with an id of its own keeps the driver's name.
  static const QHash<quint32, QString> names{
      {V4L2_CID_BRIGHTNESS, QStringLiteral("Helligkeit")},
      {V4L2_CID_CONTRAST, QStringLiteral("Kontrast")},
      {V4L2_CID_SATURATION, QStringLiteral("Sättigung")},
      {V4L2_CID_HUE, QStringLiteral("Farbton")},
      {V4L2_CID_HUE_AUTO, QStringLiteral("Farbton automatisch")},
      {V4L2_CID_GAMMA, QStringLiteral("Gamma")},
      {V4L2_CID_GAIN, QStringLiteral("Verstärkung")},
      {V4L2_CID_AUTOGAIN, QStringLiteral("Verstärkung automatisch")},
      {V4L2_CID_SHARPNESS, QStringLiteral("Schärfe")},
      {V4L2_CID_BACKLIGHT_COMPENSATION, QStringLiteral("Gegenlichtausgleich")},
      {V4L2_CID_AUTO_WHITE_BALANCE, QStringLiteral("Weißabgleich automatisch")},
      {V4L2_CID_DO_WHITE_BALANCE, QStringLiteral("Weißabgleich jetzt")},
      {V4L2_CID_WHITE_BALANCE_TEMPERATURE, QStringLiteral("Farbtemperatur")},
      {V4L2_CID_RED_BALANCE, QStringLiteral("Rotabgleich")},
      {V4L2_CID_BLUE_BALANCE, QStringLiteral("Blauabgleich")},
      {V4L2_CID_POWER_LINE_FREQUENCY, QStringLiteral("Netzfrequenz (Flimmern)")},
      {V4L2_CID_HFLIP, QStringLiteral("Waagerecht spiegeln")},
      {V4L2_CID_VFLIP, QStringLiteral("Senkrecht spiegeln")},
      {V4L2_CID_EXPOSURE, QStringLiteral("Belichtung")},
      {V4L2_CID_EXPOSURE_AUTO, QStringLiteral("Belichtungsautomatik")},
      {V4L2_CID_EXPOSURE_ABSOLUTE, QStringLiteral("Belichtungszeit")},
      {V4L2_CID_EXPOSURE_AUTO_PRIORITY, QStringLiteral("Bildrate darf sinken")},
      {V4L2_CID_FOCUS_ABSOLUTE, QStringLiteral("Schärfeebene (Fokus)")},
      {V4L2_CID_FOCUS_AUTO, QStringLiteral("Autofokus")},
      {V4L2_CID_AUTO_FOCUS_START, QStringLiteral("Einmal scharfstellen")},
      {V4L2_CID_ZOOM_ABSOLUTE, QStringLiteral("Zoom")},
      {V4L2_CID_PAN_ABSOLUTE, QStringLiteral("Schwenken")},
      {V4L2_CID_TILT_ABSOLUTE, QStringLiteral("Neigen")},
  };
  return names.value(id, driverName);
}

// Captions for the standard menu values of the two controls whose values the V4L2 headers define;
// any other control or value keeps the driver's caption, which for an integer menu is already the
// number.
QString germanItem(quint32 id, qint64 value, const QString& driverName) {
  if (id == V4L2_CID_POWER_LINE_FREQUENCY) {
    switch (value) {
      case V4L2_CID_POWER_LINE_FREQUENCY_DISABLED: return QStringLiteral("Aus");
      case V4L2_CID_POWER_LINE_FREQUENCY_50HZ: return QStringLiteral("50 Hz");
      case V4L2_CID_POWER_LINE_FREQUENCY_60HZ: return QStringLiteral("60 Hz");
      case V4L2_CID_POWER_LINE_FREQUENCY_AUTO: return QStringLiteral("Automatisch");
      default: break;
    }
  } else if (id == V4L2_CID_EXPOSURE_AUTO) {
    switch (value) {
      case V4L2_EXPOSURE_AUTO: return QStringLiteral("Automatisch");
      case V4L2_EXPOSURE_MANUAL: return QStringLiteral("Manuell");
      case V4L2_EXPOSURE_SHUTTER_PRIORITY: return QStringLiteral("Zeitvorwahl");
      case V4L2_EXPOSURE_APERTURE_PRIORITY: return QStringLiteral("Blendenvorwahl");
      default: break;
    }
  }
  return driverName;
}

// The driver's name fields need not end in a zero.
QString fixedText(const void* text, size_t size) {
  const auto* chars = static_cast<const char*>(text);
  // strnlen stops at the first zero or after size bytes, so a name filling its whole array is read
  // without running past it; surrounding whitespace is then trimmed.
  return QString::fromUtf8(chars, qsizetype(strnlen(chars, size))).trimmed();
}

// Maps an errno value to a German sentence for the user; a value without its own case shows the
// number and the C library's text for it.
QString reason(int error) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return QStringLiteral("Das Gerät ist nicht vorhanden.");
    case EACCES:
    case EPERM:
      return QStringLiteral("Der Zugriff ist nicht erlaubt (Gruppe „video“).");
    case EBUSY:
      return QStringLiteral("Das Gerät ist gerade belegt.");
    case EINVAL:
    case ERANGE:
      return QStringLiteral("Die Kamera nimmt diesen Wert nicht an.");
    case ENOTTY:
      return QStringLiteral("Das Gerät ist keine Kamera.");
    default:
      return QStringLiteral("Systemfehler %1 (%2).").arg(error).arg(QString::fromLocal8Bit(strerror(error)));
  }
}

// Repeats the call while a signal interrupts it (EINTR), so the caller sees only other failures,
// with errno from the last attempt.
int xioctl(int fd, unsigned long request, void* arg) {
  int r;
  do r = libv4l2().v4l2_ioctl(fd, request, arg);
  while (r < 0 && errno == EINTR);
  return r;
}

}  // namespace

V4l2Controls::V4l2Controls(const QString& device) : device_(device) {
  // Opened read-write because setValue() writes controls through this descriptor; O_CLOEXEC keeps
  // it out of child processes.
  const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    fail(QStringLiteral("Die Kamera „%1“ lässt sich nicht öffnen").arg(device), errno);
    return;
  }
  // With the device opened first, a missing or forbidden device is reported even when the library
  // is missing too; the descriptor is closed with ::close because libv4l2 has not taken it yet.
  if (!libv4l2().loaded()) {
    ::close(fd);
    error_ = libv4l2().failureText();
    return;
  }
  // Without conversion libv4l adds no controls of its own, which would only act on frames read here.
  errno = 0;
  if (libv4l2().v4l2_fd_open(fd, V4L2_DISABLE_CONVERSION) < 0) {
    // When errno is still the zero set before the call, the failure is reported as ENOTTY, which
    // reason() turns into "no camera".
    const int error = errno ? errno : ENOTTY;
    ::close(fd);
    fail(QStringLiteral("Die Kamera „%1“ lässt sich nicht öffnen").arg(device), error);
    return;
  }
  // From here on libv4l2 holds the descriptor, so it is closed with v4l2_close rather than
  // ::close.
  fd_ = fd;
  v4l2_capability cap{};
  // The capability query confirms that the node answers V4L2 requests; if it fails, the object
  // stays closed and isOpen() returns false.
  if (xioctl(fd_, VIDIOC_QUERYCAP, &cap) < 0) {
    const int error = errno;
    libv4l2().v4l2_close(fd_);
    fd_ = -1;
    fail(QStringLiteral("Die Kamera „%1“ lässt sich nicht öffnen").arg(device), error);
  }
}

V4l2Controls::~V4l2Controls() {
  if (fd_ >= 0) libv4l2().v4l2_close(fd_);
}

// Returns false so a caller can record the error and return in one statement, as setValue() does.
bool V4l2Controls::fail(const QString& what, int error) {
  error_ = what + QStringLiteral(": ") + reason(error);
  return false;
}

// Each query asks for the first control after the last id seen (V4L2_CTRL_FLAG_NEXT_CTRL),
// starting from id 0.
QList<CameraControl> V4l2Controls::controls() {
  QList<CameraControl> list;
  if (fd_ < 0) return list;
  error_.clear();
  quint32 last = 0;
  // kMaxControls ends the walk even when the ids keep rising.
  for (int n = 0; n < kMaxControls; ++n) {
    v4l2_query_ext_ctrl q{};
    q.id = last | V4L2_CTRL_FLAG_NEXT_CTRL;
    if (xioctl(fd_, VIDIOC_QUERY_EXT_CTRL, &q) < 0) break;  // EINVAL: the end of the list
    if (q.id <= last) break;                                 // a driver that would go round forever
    last = q.id;
    // A disabled control is skipped but still advances last, so the next query moves past it.
    if (q.flags & V4L2_CTRL_FLAG_DISABLED) continue;
    CameraControl c;
    switch (q.type) {
      case V4L2_CTRL_TYPE_INTEGER: c.type = CameraControl::Type::Integer; break;
      case V4L2_CTRL_TYPE_BOOLEAN: c.type = CameraControl::Type::Boolean; break;
      case V4L2_CTRL_TYPE_MENU: c.type = CameraControl::Type::Menu; break;
      case V4L2_CTRL_TYPE_INTEGER_MENU: c.type = CameraControl::Type::IntegerMenu; break;
      case V4L2_CTRL_TYPE_BUTTON: c.type = CameraControl::Type::Button; break;
      default: continue;  // class headings, 64-bit, text and compound values
    }
    // Single 32-bit values only: anything wider is not a control a slider can show.
    if (q.minimum < INT32_MIN || q.maximum > INT32_MAX || q.minimum > q.maximum) continue;
    c.id = q.id;
    c.name = germanName(q.id, fixedText(q.name, sizeof q.name));
    // The range check above makes these narrowing casts exact.
    c.minimum = qint32(q.minimum);
    c.maximum = qint32(q.maximum);
    // A step of 0, or one too wide for qint32, becomes 1.
    c.step = q.step > 0 && q.step <= quint64(INT32_MAX) ? qint32(q.step) : 1;
    // A default outside the range is clamped into it: with minimum 0, maximum 255 and default 300
    // the default becomes 255.
    c.defaultValue = qint32(qBound<qint64>(q.minimum, q.default_value, q.maximum));
    // A grabbed control cannot be changed for the time being, so it counts as read-only like a
    // truly read-only one.
    c.readOnly = q.flags & (V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_GRABBED);
    c.inactive = q.flags & V4L2_CTRL_FLAG_INACTIVE;
    if (c.type == CameraControl::Type::Menu || c.type == CameraControl::Type::IntegerMenu) {
      // Indices run from minimum to maximum, at most kMaxMenuItems of them: with minimum 1 and
      // maximum 1000, indices 1 to 256 are queried.
      for (qint64 i = q.minimum; i <= q.maximum && i - q.minimum < kMaxMenuItems; ++i) {
        v4l2_querymenu m{};
        m.id = q.id;
        m.index = quint32(i);
        if (xioctl(fd_, VIDIOC_QUERYMENU, &m) < 0) continue;  // gaps are allowed
        // A plain menu gives its caption; an integer menu gives its 64-bit value, printed as a
        // number.
        const QString text = c.type == CameraControl::Type::Menu ? fixedText(m.name, sizeof m.name) : QString::number(m.value);
        c.items.append({qint32(i), germanItem(q.id, i, text)});
      }
      // A menu whose indices all fail to answer offers nothing to pick and is left out.
      if (c.items.isEmpty()) continue;
    }
    list.append(c);
  }
  return list;
}

// The single-control ioctl is enough here because controls() keeps only 32-bit controls.
std::optional<qint32> V4l2Controls::value(quint32 id) {
  if (fd_ < 0) return std::nullopt;
  v4l2_control c{};
  c.id = id;
  if (xioctl(fd_, VIDIOC_G_CTRL, &c) < 0) {
    fail(QStringLiteral("Die Einstellung lässt sich nicht lesen"), errno);
    return std::nullopt;
  }
  error_.clear();
  return c.value;
}

// The value is not checked against the control's range here; when the driver refuses it with
// EINVAL or ERANGE, reason() reports that the camera does not take the value.
bool V4l2Controls::setValue(quint32 id, qint32 value) {
  if (fd_ < 0) return false;
  v4l2_control c{};
  c.id = id;
  c.value = value;
  if (xioctl(fd_, VIDIOC_S_CTRL, &c) < 0) return fail(QStringLiteral("Die Einstellung lässt sich nicht ändern"), errno);
  error_.clear();
  return true;
}

}  // namespace image
