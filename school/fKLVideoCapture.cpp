/*
 * Shows a live camera picture in a modal window and saves the current frame as a TIFF file in the
 * program's temporary folder; the file's path is kept in ABildFile. Frames come from the
 * FrameSource passed to the constructor or, if none is passed, from makeCameraSource. Each
 * arriving frame is kept in FFrame and shown in the view. The checkable Kamera button starts and
 * stops the source: changing the camera or the camera list stops it, while changing the format
 * restarts a running camera. Closing the window stops the camera through done, and the destructor
 * deletes the saved file.
 */
#include "school/fKLVideoCapture.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryFile>
#include <QVBoxLayout>
#include <cerrno>

#include "core/KLProg.h"
#include "platform/image/CameraControlsDialog.h"
#include "platform/image/ImageView.h"
#include "platform/sys/FileReplace.h"
#include "platform/ui/Prompt.h"

TfrmKLVideoCapture::TfrmKLVideoCapture(std::unique_ptr<image::FrameSource> ASource, QWidget* parent)
    : QDialog(parent), FSource(ASource ? std::move(ASource) : image::makeCameraSource()) {
  setObjectName(QStringLiteral("frmKLVideoCapture"));
  setWindowFlags(windowFlags() | Qt::MSWindowsFixedSizeDialogHint);

  lbTitel = new QLabel(QStringLiteral("Foto von Webcam aufnehmen"));
  lbTitel->setObjectName(QStringLiteral("lbTitel"));
  lbTitel->setStyleSheet(QStringLiteral("background: black; color: white; font-weight: bold; padding: 6px;"));
  vpLive = new image::ImageView;
  vpLive->setObjectName(QStringLiteral("vpLive"));
  vpLive->setMinimumSize(300, 400);
  const auto button = [this](const QString& ACaption, const QString& AName) {
    auto* b = new QPushButton(ACaption, this);
    b->setObjectName(AName);
    // With autoDefault off, no button becomes the default when it has focus, so Enter does not
    // save or start anything.
    b->setAutoDefault(false);
    return b;
  };
  btKamera = button(QStringLiteral("Kamera starten"), QStringLiteral("btKamera"));
  // The checked state stands for "camera should run"; each change goes to KameraToggled.
  btKamera->setCheckable(true);
  btZoomPlus = button(QStringLiteral("Zoom +"), QStringLiteral("btZoomPlus"));
  btZoomMinus = button(QStringLiteral("Zoom -"), QStringLiteral("btZoomMinus"));
  btEinpassen = button(QStringLiteral("Einpassen"), QStringLiteral("btEinpassen"));
  gbEinstellungen = new QGroupBox(QStringLiteral(" Einstellungen "));
  cbKamera = new QComboBox;
  cbKamera->setObjectName(QStringLiteral("cbKamera"));

  btKameraeinstellungen = button(QStringLiteral("Kameraeinstellungen"), QStringLiteral("btKameraeinstellungen"));
  btFormat = button(QStringLiteral("Format"), QStringLiteral("btFormat"));
  cbFormat = new QComboBox;
  cbFormat->setObjectName(QStringLiteral("cbFormat"));

  // The format list stays hidden until "Format" is pressed.
  cbFormat->setVisible(false);
  // An empty list says why, wide enough to be read beside its arrow.
  for (const auto& [box, text] : {std::pair{cbKamera, QStringLiteral("keine Kamera gefunden")},
                                  std::pair{cbFormat, QStringLiteral("keine Formate gefunden")}}) {
    box->setPlaceholderText(text);
    // The 44 extra pixels leave room for the arrow beside the placeholder text.
    box->setMinimumWidth(box->fontMetrics().horizontalAdvance(text) + 44);
  }
  btBildSpeichern = button(QStringLiteral("Bild speichern"), QStringLiteral("btBildSpeichern"));
  btBildSpeichern->setEnabled(false);
  lbInfo = new QLabel;
  lbInfo->setObjectName(QStringLiteral("lbInfo"));
  btSchliessen = button(QStringLiteral("Schließen"), QStringLiteral("btSchliessen"));

  auto* einstellungen = new QVBoxLayout(gbEinstellungen);
  einstellungen->addWidget(new QLabel(QStringLiteral("Kamera auswählen:")));
  einstellungen->addWidget(cbKamera);
  einstellungen->addWidget(btKameraeinstellungen);
  einstellungen->addWidget(btFormat);
  einstellungen->addWidget(cbFormat);
  auto* right = new QVBoxLayout;
  right->addWidget(btKamera);
  right->addWidget(btZoomPlus);
  right->addWidget(btZoomMinus);
  right->addWidget(btEinpassen);
  right->addWidget(gbEinstellungen);
  right->addStretch(1);
  right->addWidget(btBildSpeichern);
  auto* middle = new QHBoxLayout;
  middle->addWidget(vpLive, 1);
  middle->addLayout(right);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(lbInfo, 1);
  bottom->addWidget(btSchliessen);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbTitel);
  layout->addLayout(middle, 1);
  layout->addLayout(bottom);
  // Zoom buttons appear only while the camera runs; KameraToggled shows and hides them.
  for (QWidget* w : {btZoomPlus, btZoomMinus, btEinpassen}) w->setVisible(false);

  connect(btKamera, &QPushButton::toggled, this, &TfrmKLVideoCapture::KameraToggled);
  // 1.25 and 0.8 cancel out (1.25 × 0.8 = 1), so Zoom + followed by Zoom - returns to the same
  // scale.
  connect(btZoomPlus, &QPushButton::clicked, vpLive, [this] { vpLive->zoomBy(1.25); });
  connect(btZoomMinus, &QPushButton::clicked, vpLive, [this] { vpLive->zoomBy(0.8); });
  connect(btEinpassen, &QPushButton::clicked, vpLive, &image::ImageView::fit);
  connect(btKameraeinstellungen, &QPushButton::clicked, this, &TfrmKLVideoCapture::KameraeinstellungenClick);
  // The camera's own property pages do not exist here: "Format" shows the list of its video formats.
  connect(btFormat, &QPushButton::clicked, cbFormat, [this] { cbFormat->setVisible(!cbFormat->isVisible()); });
  // A stopped camera just keeps the chosen index for the next start. A running one must be stopped
  // first, because ConnectCamera does nothing while the source is active.
  connect(cbFormat, &QComboBox::currentIndexChanged, this, [this] {
    if (!btKamera->isChecked()) return;
    DisconnectCamera();
    ConnectCamera();
  });
  // Unchecking stops a running camera through KameraToggled; if the button was already up, no
  // toggled signal is sent. The formats are then read for the new camera.
  connect(cbKamera, &QComboBox::currentIndexChanged, this, [this] {
    btKamera->setChecked(false);
    LoadVideoFormats();
  });
  connect(btBildSpeichern, &QPushButton::clicked, this, &TfrmKLVideoCapture::BildSpeichern);
  connect(btSchliessen, &QPushButton::clicked, this, &QDialog::reject);
  connect(FSource.get(), &image::FrameSource::frameArrived, this, &TfrmKLVideoCapture::FrameArrived);
  // The camera list is reloaded and the selection goes back to the first camera.
  connect(FSource.get(), &image::FrameSource::camerasChanged, this, [this] {
    btKamera->setChecked(false);
    LoadCameras();
  });
}

TfrmKLVideoCapture::~TfrmKLVideoCapture() {
  // DisconnectCamera checks FSource, vpLive and lbInfo for null before using them.
  DisconnectCamera();
  // The saved picture is deleted with the window, so it must be used before the object is
  // destroyed.
  if (!ABildFile.isEmpty()) QFile::remove(ABildFile);
}

bool TfrmKLVideoCapture::execute() {
  setWindowTitle((klProg ? klProg->PName : QString()));
  // The camera list is read fresh on each run; the camera starts only when the button is pressed.
  LoadCameras();
  return ui::prompter().runModal(*this) == QDialog::Accepted;
}

void TfrmKLVideoCapture::done(int r) {
  // The camera ends with the window.
  btKamera->setChecked(false);
  QDialog::done(r);
}

void TfrmKLVideoCapture::LoadCameras() {
  cbKamera->clear();
  cbKamera->addItems(FSource->cameras());
  // Index -1 for an empty list shows the placeholder text.
  cbKamera->setCurrentIndex(cbKamera->count() > 0 ? 0 : -1);
  LoadVideoFormats();
}

void TfrmKLVideoCapture::LoadVideoFormats() {
  cbFormat->clear();
  // One line per format in the source's order, so the index in cbFormat is the format index passed
  // to start.
  for (const media::VideoFormat& f : FSource->formats(cbKamera->currentIndex())) cbFormat->addItem(f.line());
  cbFormat->setCurrentIndex(cbFormat->count() > 0 ? 0 : -1);
}

void TfrmKLVideoCapture::ConnectCamera() {
  // Does nothing while the camera is running; to switch formats, the camera must be disconnected
  // first.
  if (FSource->isActive()) return;
  // A failed start leaves lbInfo unchanged; KameraToggled notices the failure through isActive.
  if (!FSource->start(cbKamera->currentIndex(), cbFormat->currentIndex())) return;
  // Reads the format that the source reports after starting, rather than the format chosen in the
  // list.
  const media::VideoFormat f = FSource->currentFormat();
  lbInfo->setText(QStringLiteral("Aufnahme %1 x %2 x %3").arg(f.width).arg(f.height).arg(f.name));
}

void TfrmKLVideoCapture::DisconnectCamera() {
  if (FSource) FSource->stop();
  // Dropping the frame keeps Bild speichern from saving a picture taken before the camera stopped.
  FFrame = QImage();
  if (vpLive) vpLive->clear();
  if (lbInfo) lbInfo->clear();
}

void TfrmKLVideoCapture::KameraToggled(bool AOn) {
  if (AOn) {
    ConnectCamera();
    if (!FSource->isActive()) {
      // No camera to connect: the view stays empty, the button up, and the user learns why.
      const QSignalBlocker block(btKamera);
      btKamera->setChecked(false);
      // Index -1 means no camera is listed; otherwise the chosen camera failed to start.
      ui::showMessage(cbKamera->currentIndex() < 0 ? QStringLiteral("Es ist keine Kamera angeschlossen.")
                                                   : QStringLiteral("Die Kamera konnte nicht gestartet werden."));
      return;
    }
  } else {
    DisconnectCamera();
  }
  // The buttons follow the state of the source, not the state of the button.
  const bool on = FSource->isActive();
  btBildSpeichern->setEnabled(on);
  btKamera->setText(on ? QStringLiteral("Kamera stoppen") : QStringLiteral("Kamera starten"));
  for (QWidget* w : {btZoomPlus, btZoomMinus, btEinpassen}) w->setVisible(on);
}

void TfrmKLVideoCapture::FrameArrived(const QImage& AFrame) {
  // Frames that arrive after a stop, and null frames, are ignored, so the cleared view stays
  // empty.
  if (!FSource->isActive() || AFrame.isNull()) return;
  FFrame = AFrame;
  vpLive->replaceImage(AFrame);
}

void TfrmKLVideoCapture::KameraeinstellungenClick() {
  if (cbKamera->currentIndex() < 0) {
    ui::showMessage(QStringLiteral("Es ist keine Kamera angeschlossen."));
    return;
  }
  // The driver's settings, also while the camera runs: the live view shows each change.
  const std::unique_ptr<image::CameraControls> controls = FSource->controls(cbKamera->currentIndex());
  image::CameraControlsDialog(controls.get(), this).execute();
}

void TfrmKLVideoCapture::BildSpeichern() {
  // Without a frame, the button does nothing and the window stays open.
  if (FFrame.isNull()) return;
  const QString folder = klProg ? klProg->TMPDir : QString();
  // A name of its own in the private folder, so no picture of another pupil can be read instead.
  QTemporaryFile file(QDir(folder).filePath(QStringLiteral("KLWCBildXXXXXX.tif")));
  // The file must outlive this QTemporaryFile object, because the path is kept after the method
  // returns.
  file.setAutoRemove(false);
  // Encoded in memory first: Qt's TIFF writer calls a file written that the disk cut short.
  QByteArray daten;
  QBuffer puffer(&daten);
  // Each step must succeed, and an empty folder fails before any file is created. Comparing the
  // written count with the buffer size catches a short write.
  const bool ok = !folder.isEmpty() && puffer.open(QIODevice::WriteOnly) && FFrame.save(&puffer, "TIFF") && file.open() &&
                  file.write(daten) == daten.size() && file.flush();
  file.close();
  if (!ok) {
    // Removes the partial file so that no broken picture is left behind.
    file.remove();
    // A full or write-protected disk is named; the picture stays for another try.
    const QString ziel = QDir(folder).filePath(QStringLiteral("Kamerabild.tif"));
    // No folder gives 0, so only the plain message is shown; only ENOSPC and EROFS add the extra
    // text.
    const int problem = folder.isEmpty() ? 0 : sys::diskProblem(ziel);
    ui::showMessage(QStringLiteral("Das Bild konnte nicht gespeichert werden.") +
                    (problem == ENOSPC || problem == EROFS ? QStringLiteral("\n\n") + sys::writeErrorText(ziel, problem)
                                                           : QString()));
    return;
  }
  // The earlier picture is deleted when a new one is saved, so at most one file is kept.
  if (!ABildFile.isEmpty() && ABildFile != file.fileName()) QFile::remove(ABildFile);
  ABildFile = file.fileName();
  // Accepting makes execute return true, with ABildFile naming the new file.
  accept();
}
