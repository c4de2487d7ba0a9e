// The module libklw_media.so: everything that needs Qt Multimedia, opened on first use through
// platform/media/Media.h.
#include <QCamera>
#include <QCameraDevice>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QSoundEffect>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>
#include <memory>

#include "platform/media/Media.h"

namespace media {

namespace {

// One player for the whole program, owned by the application object so that it ends with it.
QPointer<QSoundEffect> effect;

// Made on first use, and only while an application object exists; the QPointer turns null when the
// effect is deleted, by endSound or with the application, so a later call makes a new one.
QSoundEffect* player() {
  if (!effect && QCoreApplication::instance()) effect = new QSoundEffect(QCoreApplication::instance());
  return effect;
}

void playSound(const QUrl& source, bool loop) {
  QSoundEffect* p = player();
  if (!p) return;
  // Stopping first ends the sound before it, even a looping one, before the new source is set.
  p->stop();
  p->setSource(source);
  p->setLoopCount(loop ? QSoundEffect::Infinite : 1);
  p->play();
}

void stopSound() {
  if (effect) effect->stop();
}

void endSound() {
  stopSound();
  if (!effect) return;
  // A local event loop runs until the status changes or five seconds pass, whichever comes first;
  // user input is held back meanwhile.
  if (effect->status() == QSoundEffect::Loading) {
    QEventLoop wait;
    QObject::connect(effect, &QSoundEffect::statusChanged, &wait, &QEventLoop::quit);
    QTimer::singleShot(5000, &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
  }
  // Deleting clears the QPointer, so player() would make a fresh effect afterwards.
  delete effect;
}

// Bits per pixel of a frame as the camera hands it over; compressed frames count as decoded RGB.
int bitsPerPixel(QVideoFrameFormat::PixelFormat f) {
  // The 4:2:0 formats carry one 8-bit luma sample per pixel and two 8-bit chroma samples per four
  // pixels: 8 + 16/4 = 12 bits. Any format not listed counts 32.
  switch (f) {
    case QVideoFrameFormat::Format_YUV420P:
    case QVideoFrameFormat::Format_YV12:
    case QVideoFrameFormat::Format_NV12:
    case QVideoFrameFormat::Format_NV21:
    case QVideoFrameFormat::Format_IMC1:
    case QVideoFrameFormat::Format_IMC2:
    case QVideoFrameFormat::Format_IMC3:
    case QVideoFrameFormat::Format_IMC4:
      return 12;
    case QVideoFrameFormat::Format_YUV422P:
    case QVideoFrameFormat::Format_UYVY:
    case QVideoFrameFormat::Format_YUYV:
    case QVideoFrameFormat::Format_Y16:
      return 16;
    case QVideoFrameFormat::Format_Y8:
      return 8;
    case QVideoFrameFormat::Format_P010:
    case QVideoFrameFormat::Format_P016:
    case QVideoFrameFormat::Format_YUV420P10:
    case QVideoFrameFormat::Format_Jpeg:
      return 24;
    case QVideoFrameFormat::Format_Invalid:
      return 0;
    default:
      return 32;
  }
}

// The frame rate is the format's maximum, so the data rate derived from it is an upper bound.
VideoFormat toVideoFormat(const QCameraFormat& f) {
  VideoFormat v;
  v.name = QVideoFrameFormat::pixelFormatToString(f.pixelFormat());
  v.width = f.resolution().width();
  v.height = f.resolution().height();
  v.frameRate = f.maxFrameRate();
  v.bitsPerPixel = bitsPerPixel(f.pixelFormat());
  return v;
}

class QtCameras : public Cameras {
 public:
  // Frames reach AFrameArrived only while a camera runs and the frame is valid, each converted to
  // a QImage; both connections hang on context_ and end with it.
  QtCameras(std::function<void(const QImage&)> AFrameArrived, std::function<void()> ACamerasChanged) {
    session_.setVideoSink(&sink_);
    QObject::connect(&sink_, &QVideoSink::videoFrameChanged, &context_,
                     [this, arrived = std::move(AFrameArrived)](const QVideoFrame& frame) {
                       if (camera_ && camera_->isActive() && frame.isValid()) arrived(frame.toImage());
                     });
    QObject::connect(&devices_, &QMediaDevices::videoInputsChanged, &context_, std::move(ACamerasChanged));
  }
  ~QtCameras() override { stop(); }

  QStringList names() const override {
    QStringList names;
    for (const QCameraDevice& d : QMediaDevices::videoInputs()) names << d.description();
    return names;
  }

  // Camera numbers are positions in QMediaDevices::videoInputs(), read anew on each call, so a
  // number taken earlier can name another camera after the list changed; out of range gives an
  // empty list.
  QList<VideoFormat> formats(int camera) const override {
    QList<VideoFormat> list;
    const auto inputs = QMediaDevices::videoInputs();
    if (camera >= 0 && camera < inputs.size())
      for (const QCameraFormat& f : inputs[camera].videoFormats()) list << toVideoFormat(f);
    return list;
  }

  QString id(int camera) const override {
    const auto inputs = QMediaDevices::videoInputs();
    return camera >= 0 && camera < inputs.size() ? QString::fromUtf8(inputs[camera].id()) : QString();
  }

  // Any running camera is stopped first. A format number out of range leaves the camera's own
  // default format. An error reported right after start tears everything down and returns false.
  bool start(int camera, int format) override {
    stop();
    const auto inputs = QMediaDevices::videoInputs();
    if (camera < 0 || camera >= inputs.size()) return false;
    camera_ = std::make_unique<QCamera>(inputs[camera]);
    const auto formats = inputs[camera].videoFormats();
    if (format >= 0 && format < formats.size()) camera_->setCameraFormat(formats[format]);
    session_.setCamera(camera_.get());
    camera_->start();
    if (camera_->error() != QCamera::NoError) {
      stop();
      return false;
    }
    return true;
  }

  void stop() override {
    if (!camera_) return;
    camera_->stop();
    // Detached from the session before the camera is destroyed, so the session never holds a
    // deleted camera.
    session_.setCamera(nullptr);
    camera_.reset();
  }

  bool isActive() const override { return camera_ && camera_->isActive(); }

  VideoFormat currentFormat() const override {
    return camera_ ? toVideoFormat(camera_->cameraFormat()) : VideoFormat();
  }

 private:
  QMediaDevices devices_;
  QMediaCaptureSession session_;
  QVideoSink sink_;
  std::unique_ptr<QCamera> camera_;
  QObject context_;  // last, so that it ends the connections before the members they use go
};

// The caller owns the returned object and deletes it.
Cameras* cameras(std::function<void(const QImage&)> AFrameArrived, std::function<void()> ACamerasChanged) {
  return new QtCameras(std::move(AFrameArrived), std::move(ACamerasChanged));
}

// Aggregate initialization: the order must follow the fields of Functions.
const Functions kFunctions{playSound, stopSound, endSound, cameras};

}  // namespace

}  // namespace media

// Its name equals kEntry, which the program looks up in the module; the returned table lives as
// long as the module stays loaded.
extern "C" Q_DECL_EXPORT const media::Functions* klw_media_functions() { return &media::kFunctions; }
