#include "platform/image/FrameSource.h"

#include "platform/media/Media.h"

namespace image {

namespace {

// The cameras of the media module, which is opened with the first camera source.
class CameraSource : public FrameSource {
 public:
  CameraSource() {
    if (const media::Functions* media = media::functions())
      cameras_.reset(media->cameras([this](const QImage& frame) { emit frameArrived(frame); },
                                    [this] { emit camerasChanged(); }));
  }
  ~CameraSource() override { stop(); }

  QStringList cameras() const override { return cameras_ ? cameras_->names() : QStringList(); }

  QList<media::VideoFormat> formats(int camera) const override {
    return cameras_ ? cameras_->formats(camera) : QList<media::VideoFormat>();
  }

  bool start(int camera, int format) override { return cameras_ && cameras_->start(camera, format); }

  void stop() override {
    if (cameras_) cameras_->stop();
  }

  bool isActive() const override { return cameras_ && cameras_->isActive(); }

  std::unique_ptr<CameraControls> controls(int camera) const override {
    // On Linux the id of a Video4Linux2 camera is its device file; other inputs have no driver settings.
    const QString device = cameras_ ? cameras_->id(camera) : QString();
    if (!device.startsWith(QLatin1String("/dev/"))) return nullptr;
    return std::make_unique<V4l2Controls>(device);
  }

  media::VideoFormat currentFormat() const override {
    return cameras_ ? cameras_->currentFormat() : media::VideoFormat();
  }

 private:
  std::unique_ptr<media::Cameras> cameras_;
};

}  // namespace

std::unique_ptr<FrameSource> makeCameraSource() { return std::make_unique<CameraSource>(); }

}  // namespace image
