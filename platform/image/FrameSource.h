#pragma once
// Cameras as a source of frames: the cameras there are, their video formats, start and stop, and every
// new frame as a picture. CameraSource is the real one over Qt Multimedia; tests feed frames through
// a source of their own.

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

#include "platform/image/CameraControls.h"
#include "platform/media/VideoFormat.h"

namespace image {

class FrameSource : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  virtual QStringList cameras() const = 0;
  virtual QList<media::VideoFormat> formats(int camera) const = 0;
  // Starts the camera in that format (-1: the camera's default); false when it cannot be connected.
  virtual bool start(int camera, int format) = 0;
  virtual void stop() = 0;
  virtual bool isActive() const = 0;
  // The format the running camera delivers; empty while none runs.
  virtual media::VideoFormat currentFormat() const = 0;
  // The settings the camera's driver offers, whether it runs or not; nullptr when it offers none.
  virtual std::unique_ptr<CameraControls> controls(int camera) const {
    Q_UNUSED(camera);
    return nullptr;
  }

 signals:
  void frameArrived(const QImage& frame);
  // The list of cameras changed (one was plugged in or out).
  void camerasChanged();
};

// The cameras of the machine through Qt Multimedia.
std::unique_ptr<FrameSource> makeCameraSource();

}  // namespace image
