#include "platform/image/FrameSource.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

namespace image {

QString VideoFormat::line() const {
  return QStringLiteral("%1 %2x%3 %4 MB/s")
      .arg(name)
      .arg(width)
      .arg(height)
      .arg(bytesPerSecond() / 1048576.0, 0, 'f', 0);
}

namespace {

// Bits per pixel of a frame as the camera hands it over; compressed frames count as decoded RGB.
int bitsPerPixel(QVideoFrameFormat::PixelFormat f) {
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

VideoFormat toVideoFormat(const QCameraFormat& f) {
  VideoFormat v;
  v.name = QVideoFrameFormat::pixelFormatToString(f.pixelFormat());
  v.width = f.resolution().width();
  v.height = f.resolution().height();
  v.frameRate = f.maxFrameRate();
  v.bitsPerPixel = bitsPerPixel(f.pixelFormat());
  return v;
}

class CameraSource : public FrameSource {
 public:
  CameraSource() {
    session_.setVideoSink(&sink_);
    connect(&sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
      if (camera_ && camera_->isActive() && frame.isValid()) emit frameArrived(frame.toImage());
    });
    connect(&devices_, &QMediaDevices::videoInputsChanged, this, &FrameSource::camerasChanged);
  }
  ~CameraSource() override { stop(); }

  QStringList cameras() const override {
    QStringList names;
    for (const QCameraDevice& d : QMediaDevices::videoInputs()) names << d.description();
    return names;
  }

  QList<VideoFormat> formats(int camera) const override {
    QList<VideoFormat> list;
    const auto inputs = QMediaDevices::videoInputs();
    if (camera >= 0 && camera < inputs.size())
      for (const QCameraFormat& f : inputs[camera].videoFormats()) list << toVideoFormat(f);
    return list;
  }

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
    session_.setCamera(nullptr);
    camera_.reset();
  }

  bool isActive() const override { return camera_ && camera_->isActive(); }

  std::unique_ptr<CameraControls> controls(int camera) const override {
    const auto inputs = QMediaDevices::videoInputs();
    if (camera < 0 || camera >= inputs.size()) return nullptr;
    // On Linux the id of a Video4Linux2 camera is its device file; other inputs have no driver settings.
    const QString device = QString::fromUtf8(inputs[camera].id());
    if (!device.startsWith(QLatin1String("/dev/"))) return nullptr;
    return std::make_unique<V4l2Controls>(device);
  }

  VideoFormat currentFormat() const override {
    return camera_ ? toVideoFormat(camera_->cameraFormat()) : VideoFormat();
  }

 private:
  QMediaDevices devices_;
  QMediaCaptureSession session_;
  QVideoSink sink_;
  std::unique_ptr<QCamera> camera_;
};

}  // namespace

std::unique_ptr<FrameSource> makeCameraSource() { return std::make_unique<CameraSource>(); }

}  // namespace image
