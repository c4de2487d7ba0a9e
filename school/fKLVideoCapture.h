#pragma once
// A still picture of a pupil from a camera (webcam): live view, zoom, the choice of camera and video
// format, and "Bild speichern", which leaves the picture as a TIFF file in the program's private
// temporary folder. The pupil data sheet runs the window, reads ABildFile into the pupil's photo and
// then frees the window, which removes the file.

#include <QDialog>
#include <QImage>
#include <QString>
#include <memory>

#include "platform/image/FrameSource.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace image {
class ImageView;
}

class TfrmKLVideoCapture : public QDialog {
  Q_OBJECT

 public:
  // Without a source the machine's cameras are used.
  explicit TfrmKLVideoCapture(std::unique_ptr<image::FrameSource> ASource = nullptr, QWidget* parent = nullptr);
  ~TfrmKLVideoCapture() override;

  // True when a picture was saved; its file is then ABildFile, until the window is freed.
  bool execute();

  void ConnectCamera();
  void DisconnectCamera();
  void LoadVideoFormats();
  void BildSpeichern();

  // The saved picture; empty until "Bild speichern" succeeded.
  QString ABildFile;

  QLabel* lbTitel;
  image::ImageView* vpLive;
  QPushButton* btKamera;
  QPushButton* btZoomPlus;
  QPushButton* btZoomMinus;
  QPushButton* btEinpassen;
  QGroupBox* gbEinstellungen;
  QComboBox* cbKamera;
  QPushButton* btKameraeinstellungen;
  QPushButton* btFormat;
  QComboBox* cbFormat;  // shown by "Format"
  QPushButton* btBildSpeichern;
  QLabel* lbInfo;
  QPushButton* btSchliessen;

 public slots:
  void done(int r) override;

 private:
  void LoadCameras();
  void KameraToggled(bool AOn);
  void FrameArrived(const QImage& AFrame);
  void KameraeinstellungenClick();

  std::unique_ptr<image::FrameSource> FSource;
  QImage FFrame;  // the last frame shown
};
