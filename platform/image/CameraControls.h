#pragma once
// The settings a camera's driver offers (brightness, contrast, white balance, focus ...), read and
// changed while the camera runs. CameraControls is what the settings window works on; V4l2Controls is
// the real one over a Video4Linux2 device, tests hand the window a table of their own.

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace image {

struct CameraControl {
  // Button: writing any value sets off an action (e.g. "focus once"); it has no value to show.
  enum class Type { Integer, Boolean, Menu, IntegerMenu, Button };

  quint32 id = 0;
  QString name;
  Type type = Type::Integer;
  qint32 minimum = 0;
  qint32 maximum = 0;
  qint32 step = 1;
  qint32 defaultValue = 0;
  // Menu and IntegerMenu: the values there are, each with its caption.
  QList<QPair<qint32, QString>> items;
  bool readOnly = false;
  // Without effect for now, e.g. the colour temperature while the white balance is automatic.
  bool inactive = false;
};

class CameraControls {
 public:
  virtual ~CameraControls() = default;

  // The controls with their present flags, in the driver's order; empty when there are none or they
  // cannot be read (errorString() then says why).
  virtual QList<CameraControl> controls() = 0;
  virtual std::optional<qint32> value(quint32 id) = 0;
  virtual bool setValue(quint32 id, qint32 value) = 0;
  // What went wrong last, in German; empty after success.
  virtual QString errorString() const = 0;
};

// A Video4Linux2 device such as "/dev/video0", opened for as long as the object lives. The device may
// be streaming through another handle at the same time; its controls change the running picture.
class V4l2Controls : public CameraControls {
 public:
  explicit V4l2Controls(const QString& device);
  ~V4l2Controls() override;
  V4l2Controls(const V4l2Controls&) = delete;
  V4l2Controls& operator=(const V4l2Controls&) = delete;

  bool isOpen() const { return fd_ >= 0; }

  QList<CameraControl> controls() override;
  std::optional<qint32> value(quint32 id) override;
  bool setValue(quint32 id, qint32 value) override;
  QString errorString() const override { return error_; }

 private:
  bool fail(const QString& what, int error);

  QString device_;
  int fd_ = -1;
  QString error_;
};

}  // namespace image
