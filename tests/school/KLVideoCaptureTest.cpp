// The camera window with frames fed by the test: starting, the format lines, saving a picture with and
// without a frame, another camera, and no camera at all.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include "core/KLProg.h"
#include "school/fKLVideoCapture.h"
#include "tests/support/CameraControlTable.h"
#include "tests/support/ProgramFixture.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/Widgets.h"

namespace {

using test::child;

// Cameras the test names; each has its own formats, and frames come only when the test feeds them.
class FedCameras : public image::FrameSource {
 public:
  // Cameras are identified by their position in names, and formatsOf holds one format list per
  // camera at the same index.
  QStringList names;
  QList<QList<media::VideoFormat>> formatsOf;
  // A value of -1 means stopped. start sets both fields, but stop clears only running, so isActive
  // and currentFormat go by running.
  int running = -1;
  int runningFormat = -1;

  QStringList cameras() const override { return names; }
  // An index out of range, including -1 while stopped, yields an empty list, and currentFormat
  // relies on this.
  QList<media::VideoFormat> formats(int camera) const override {
    return camera >= 0 && camera < formatsOf.size() ? formatsOf[camera] : QList<media::VideoFormat>();
  }
  bool start(int camera, int format) override {
    // Starting checks only the camera index, so any format number is accepted; an unknown one just
    // gives an empty current format.
    if (camera < 0 || camera >= names.size()) return false;
    running = camera;
    runningFormat = format;
    return true;
  }
  void stop() override { running = -1; }
  bool isActive() const override { return running >= 0; }
  media::VideoFormat currentFormat() const override {
    const auto list = formats(running);
    return runningFormat >= 0 && runningFormat < list.size() ? list[runningFormat] : media::VideoFormat();
  }
  // Frames reach the window only through this signal, so the test decides exactly when a picture
  // becomes available.
  void feed(const QImage& frame) { emit frameArrived(frame); }

  // The first camera's driver settings; the others have none.
  mutable test::CameraControlTable settings;
  // Each call returns a fresh view over the shared settings table, so changes made through it land
  // in settings.values, where the test reads them. Any camera but 0, or an empty table, gives no
  // controls.
  std::unique_ptr<image::CameraControls> controls(int camera) const override {
    if (camera != 0 || settings.table.isEmpty()) return nullptr;
    return std::make_unique<test::CameraControlTable::View>(settings);
  }
};

class KLVideoCapture : public test::ProgramFixture {
 protected:
  // A window over two cameras; cameras points at them while the window lives.
  std::unique_ptr<TfrmKLVideoCapture> window(int count = 2) {
    // Camera i gets a YUYV format 640·(i+1) pixels wide and the same Jpeg format, so the two
    // cameras differ only in their first format line.
    auto source = std::make_unique<FedCameras>();
    for (int i = 0; i < count; ++i) {
      source->names << QString("Kamera %1").arg(i + 1);
      source->formatsOf << QList<media::VideoFormat>{{"YUYV", 640 * (i + 1), 480, 30, 16}, {"Jpeg", 320, 240, 15, 24}};
    }
    // The window takes ownership of the source. cameras stays a raw pointer into it and is only
    // valid while the window exists.
    cameras = source.get();
    return std::make_unique<TfrmKLVideoCapture>(std::move(source));
  }

  // A 64×48 frame filled with one colour, so a pixel of the saved picture can be compared exactly.
  static QImage frame() {
    QImage f(64, 48, QImage::Format_RGB32);
    f.fill(qRgb(10, 120, 200));
    return f;
  }

  test::ScriptedPrompter prompter;
  FedCameras* cameras = nullptr;
};

TEST_F(KLVideoCapture, StartShowsTheFormatAndSavingWaitsForAFrame) {
  auto frm = window();
  prompter.modal([&](QDialog& d) {
    auto* kamera = child<QPushButton>(d, "btKamera");
    auto* speichern = child<QPushButton>(d, "btBildSpeichern");
    EXPECT_EQ(child<QComboBox>(d, "cbKamera")->count(), 2);
    auto* format = child<QComboBox>(d, "cbFormat");
    // The rates match width × height × frame rate × the last field / 8 bytes per second, counted
    // in units of 2^20 and rounded. For example, 640·480·30·16/8 = 18,432,000, which is 17.58 and
    // rounds to 18; 320·240·15·24/8 = 3,456,000, which rounds to 3.
    EXPECT_EQ(format->itemText(0), "YUYV 640x480 18 MB/s");
    EXPECT_EQ(format->itemText(1), "Jpeg 320x240 3 MB/s");
    // The format list starts hidden, and saving stays disabled until a camera runs.
    EXPECT_TRUE(format->isHidden());
    EXPECT_FALSE(speichern->isEnabled());

    kamera->click();
    EXPECT_EQ(kamera->text(), "Kamera stoppen");
    EXPECT_TRUE(speichern->isEnabled());
    EXPECT_FALSE(child<QPushButton>(d, "btZoomPlus")->isHidden());
    EXPECT_EQ(child<QLabel>(d, "lbInfo")->text(), "Aufnahme 640 x 480 x YUYV");

    // No frame yet: nothing is saved and the window stays.
    speichern->click();
    // A result of 0 means the dialog has not been accepted, so a save without a frame leaves the
    // window open.
    EXPECT_EQ(d.result(), 0);
    cameras->feed(frame());
    speichern->click();
    // The second save has a frame to write, so its result is what execute returns.
    return d.result();
  });
  ASSERT_TRUE(frm->execute());
  EXPECT_FALSE(cameras->isActive());  // the camera ends with the window
  const QString file = frm->ABildFile;
  // The picture is written as a TIFF into the program's temporary folder. The window deletes it
  // when destroyed, as the check after reset shows.
  EXPECT_TRUE(file.startsWith(klProg->TMPDir + "/"));
  EXPECT_TRUE(file.endsWith(".tif"));
  const QImage saved(file);
  EXPECT_EQ(saved.size(), QSize(64, 48));
  EXPECT_EQ(saved.pixel(3, 3), qRgb(10, 120, 200));
  frm.reset();
  EXPECT_FALSE(QFile::exists(file));
}

TEST_F(KLVideoCapture, AnotherCameraStopsTheRunningOneAndReloadsTheFormats) {
  auto frm = window();
  prompter.modal([&](QDialog& d) {
    child<QPushButton>(d, "btKamera")->click();
    cameras->feed(frame());
    // Choosing another camera stops the running one, disables saving and refills the format list.
    // The second camera's first line is 1280 wide: 36,864,000 bytes/s is 35.16 units of 2^20,
    // shown as 35 MB/s.
    child<QComboBox>(d, "cbKamera")->setCurrentIndex(1);
    EXPECT_FALSE(cameras->isActive());
    EXPECT_EQ(child<QPushButton>(d, "btKamera")->text(), "Kamera starten");
    EXPECT_FALSE(child<QPushButton>(d, "btBildSpeichern")->isEnabled());
    EXPECT_EQ(child<QComboBox>(d, "cbFormat")->itemText(0), "YUYV 1280x480 35 MB/s");
    // "Format" shows the list; another format restarts a running camera in it.
    child<QPushButton>(d, "btFormat")->click();
    EXPECT_FALSE(child<QComboBox>(d, "cbFormat")->isHidden());
    child<QPushButton>(d, "btKamera")->click();
    // With the second camera started, choosing format 1 restarts it in that format, which the info
    // line then shows.
    child<QComboBox>(d, "cbFormat")->setCurrentIndex(1);
    EXPECT_EQ(cameras->running, 1);
    EXPECT_EQ(child<QLabel>(d, "lbInfo")->text(), "Aufnahme 320 x 240 x Jpeg");
    child<QPushButton>(d, "btSchliessen")->click();
    return d.result();
  });
  EXPECT_FALSE(frm->execute());
  EXPECT_TRUE(frm->ABildFile.isEmpty());
}

TEST_F(KLVideoCapture, APictureThatCannotBeWrittenIsReportedAndTheWindowStays) {
  // TMPDir names a folder that is never created, so writing the picture fails.
  klProg->TMPDir = dir.file("fehlt");
  auto frm = window();
  prompter.modal([&](QDialog& d) {
    child<QPushButton>(d, "btKamera")->click();
    cameras->feed(frame());
    // The answer is queued before the click, so the OK answers the error message that the save
    // raises.
    prompter.button(ui::mrOk);
    child<QPushButton>(d, "btBildSpeichern")->click();
    EXPECT_EQ(prompter.last().content, "Das Bild konnte nicht gespeichert werden.");
    EXPECT_EQ(d.result(), 0);
    child<QPushButton>(d, "btSchliessen")->click();
    return d.result();
  });
  EXPECT_FALSE(frm->execute());
  EXPECT_TRUE(frm->ABildFile.isEmpty());
}

// The private folder's disk nearly full: the picture, larger than the room left, is not taken as saved
// cut short; the message names the full disk and the window stays with the picture for another try.
TEST_F(KLVideoCapture, APictureOnANearlyFullDiskIsNotTakenCutShort) {
  // A 1 MiB tmpfs. The test is skipped where none can be mounted.
  test::SmallDisk disk(1024 * 1024);
  if (!disk.ok()) GTEST_SKIP() << "no tmpfs can be mounted here";
  klProg->TMPDir = disk.path();
  QImage rauschen(300, 300, QImage::Format_RGB32);
  quint32 zahl = 1;
  for (int y = 0; y < rauschen.height(); ++y)
    for (int x = 0; x < rauschen.width(); ++x) rauschen.setPixel(x, y, zahl = zahl * 1664525u + 1013904223u);
  // This leaves only 16 KiB free, which the leading comment says is less than the picture needs.
  ASSERT_TRUE(disk.fill(16 * 1024));
  auto frm = window();
  prompter.modal([&](QDialog& d) {
    child<QPushButton>(d, "btKamera")->click();
    cameras->feed(rauschen);
    prompter.button(ui::mrOk);
    child<QPushButton>(d, "btBildSpeichern")->click();
    EXPECT_TRUE(prompter.last().content.startsWith("Das Bild konnte nicht gespeichert werden."));
    EXPECT_TRUE(prompter.last().content.contains("Auf dem Datenträger von \"" + disk.path() + "\" ist kein Platz mehr frei"))
        << prompter.last().content.toStdString();
    EXPECT_EQ(d.result(), 0);
    // With the room restored the window still holds the same frame, so the second save succeeds
    // without a new feed.
    disk.empty();
    child<QPushButton>(d, "btBildSpeichern")->click();
    return d.result();
  });
  EXPECT_TRUE(frm->execute());
  EXPECT_EQ(QImage(frm->ABildFile).size(), QSize(300, 300));
}

TEST_F(KLVideoCapture, WithoutACameraNothingStartsAndClosingReturnsFalse) {
  // A source with no cameras at all.
  auto frm = window(0);
  prompter.modal([&](QDialog& d) {
    EXPECT_EQ(child<QComboBox>(d, "cbKamera")->count(), 0);
    auto* kamera = child<QPushButton>(d, "btKamera");
    prompter.button(ui::mrOk);
    kamera->click();
    EXPECT_EQ(prompter.last().content, "Es ist keine Kamera angeschlossen.");  // not a start without a word
    EXPECT_FALSE(kamera->isChecked());
    EXPECT_EQ(kamera->text(), "Kamera starten");
    EXPECT_FALSE(child<QPushButton>(d, "btBildSpeichern")->isEnabled());
    child<QPushButton>(d, "btSchliessen")->click();
    return d.result();
  });
  EXPECT_FALSE(frm->execute());
  EXPECT_TRUE(frm->ABildFile.isEmpty());
}

TEST_F(KLVideoCapture, TheCameraSettingsChangeTheRunningCameraLive) {
  auto frm = window();
  image::CameraControl brightness;
  // The slider is found by the name "ctl" plus the control id in decimal; 0x00980900 is 9963776.
  brightness.id = 0x00980900;
  brightness.name = "Helligkeit";
  brightness.minimum = 0;
  brightness.maximum = 255;
  cameras->settings.table << brightness;
  cameras->settings.values[brightness.id] = 128;
  prompter.modal([&](QDialog& d) {
    child<QPushButton>(d, "btKamera")->click();
    // Queued before the settings button is clicked, this handler answers the nested settings
    // dialog that opens inside the camera window.
    prompter.modal([&](QDialog& settings) {
      EXPECT_EQ(settings.objectName(), "frmKameraeinstellungen");
      auto* slider = child<QSlider>(settings, "ctl9963776");
      EXPECT_EQ(slider->value(), 128);
      slider->setValue(200);
      EXPECT_EQ(cameras->settings.values.value(brightness.id), 200);  // while the window is still open
      child<QPushButton>(settings, "btSchliessen")->click();
      return settings.result();
    });
    child<QPushButton>(d, "btKameraeinstellungen")->click();
    EXPECT_TRUE(cameras->isActive());  // the camera keeps running
    child<QPushButton>(d, "btSchliessen")->click();
    return d.result();
  });
  EXPECT_FALSE(frm->execute());
}

TEST_F(KLVideoCapture, WithoutCameraOrSettingsTheButtonSaysSo) {
  // The same button gives a different message for zero cameras and for two cameras without a
  // settings table.
  const QList<QPair<int, QString>> cases{{0, "Es ist keine Kamera angeschlossen."},
                                         {2, "Diese Kamera bietet keine Einstellungen an."}};
  for (const auto& [count, message] : cases) {
    SCOPED_TRACE(count);
    auto frm = window(count);
    prompter.modal([&](QDialog& d) {
      prompter.button(ui::mrOk);
      child<QPushButton>(d, "btKameraeinstellungen")->click();
      EXPECT_EQ(prompter.last().content, message);
      child<QPushButton>(d, "btSchliessen")->click();
      return d.result();
    });
    EXPECT_FALSE(frm->execute());
  }
}

TEST_F(KLVideoCapture, TheMachinesCamerasAreListedWithoutStartingOne) {
  // Built without a source, the window uses the machine's own cameras. The checks hold whether or
  // not one exists, since nothing is started.
  TfrmKLVideoCapture frm;  // the cameras through Qt Multimedia; a test machine usually has none
  prompter.modal([&](QDialog& d) {
    EXPECT_FALSE(child<QPushButton>(d, "btBildSpeichern")->isEnabled());
    EXPECT_TRUE(child<QLabel>(d, "lbInfo")->text().isEmpty());
    child<QPushButton>(d, "btSchliessen")->click();
    return d.result();
  });
  EXPECT_FALSE(frm.execute());
}

}  // namespace
