// The camera settings window over a table of settings (one editor per kind, live changes, settings
// that switch others, refused changes, cameras without settings) and the Video4Linux2 layer on files
// that are no camera. No virtual camera device (v4l2loopback) is available to the tests.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include "platform/image/CameraControls.h"
#include "platform/image/CameraControlsDialog.h"
#include "tests/support/CameraControlTable.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"
#include "tests/support/Widgets.h"

namespace {

using image::CameraControl;
using Type = CameraControl::Type;
using test::child;

// Each id also names its widgets in the dialog: the editor is found as "ctl" plus the id and its
// value label as "lbWert" plus the id, so kHelligkeit = 1 gives "ctl1" and "lbWert1".
enum : quint32 { kHelligkeit = 1, kWeissAuto, kFarbtemperatur, kNetz, kFokusEinmal, kBelichtung, kZoom };

// Builds one setting with step 1 and default 0 unless given. Menu items, readOnly and inactive are
// left as CameraControl sets them, so callers add those afterwards.
CameraControl control(quint32 id, const QString& name, Type type, qint32 min, qint32 max, qint32 step = 1,
                      qint32 def = 0) {
  CameraControl c;
  c.id = id;
  c.name = name;
  c.type = type;
  c.minimum = min;
  c.maximum = max;
  c.step = step;
  c.defaultValue = def;
  return c;
}

// A webcam's usual settings; the colour temperature counts only while the white balance is manual.
void fill(test::CameraControlTable& t) {
  t.table << control(kHelligkeit, "Helligkeit", Type::Integer, -64, 64, 1, 0)
          << control(kWeissAuto, "Weißabgleich automatisch", Type::Boolean, 0, 1, 1, 1)
          << control(kFarbtemperatur, "Farbtemperatur", Type::Integer, 2800, 6500, 10, 4600);
  // The range 0..3 has items only for 0, 1 and 3, so the combo box holds three entries and its
  // index 2 stands for value 3, not 2.
  CameraControl netz = control(kNetz, "Netzfrequenz (Flimmern)", Type::Menu, 0, 3, 1, 1);
  netz.items = {{0, "Aus"}, {1, "50 Hz"}, {3, "Automatisch"}};  // 2 is missing, as drivers may leave gaps
  t.table << netz << control(kFokusEinmal, "Einmal scharfstellen", Type::Button, 0, 0);
  // The name mixes Polish and Turkish letters with a combining accent, so the label test shows the
  // text reaching the form row unchanged.
  CameraControl belichtung = control(kBelichtung, "Ekspozycja Łódź ş ğ e\u0301", Type::Integer, 1, 5000, 1, 156);
  belichtung.readOnly = true;
  t.table << belichtung;
  CameraControl zoom = control(kZoom, "Zoom", Type::IntegerMenu, 0, 1);
  zoom.items = {{0, "100"}, {1, "200"}};
  t.table << zoom;
  // Starts inactive because the automatic white balance below starts at 1, which is what afterSet
  // would also decide.
  t.control(kFarbtemperatur)->inactive = true;
  t.values = {{kHelligkeit, 10}, {kWeissAuto, 1}, {kFarbtemperatur, 4600}, {kNetz, 1}, {kBelichtung, 300}, {kZoom, 1}};
  // Stands in for the driver's reaction to a write: setting kWeissAuto to 0 activates the colour
  // temperature, and any other value deactivates it. Writes to other ids change nothing here.
  t.afterSet = [](test::CameraControlTable& table, quint32 id, qint32 value) {
    if (id == kWeissAuto) table.control(kFarbtemperatur)->inactive = value != 0;
  };
}

// Finds the form row whose field is the editor itself or a layout that holds it, and returns that
// row's label text. It returns "(keine Zeile)" when no row matches, so a missing row is not
// mistaken for an empty label.
QString labelOf(QDialog& d, QWidget* editor) {
  for (auto* form : d.findChildren<QFormLayout*>())
    for (int row = 0; row < form->rowCount(); ++row) {
      QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
      const bool here = field && (field->widget() == editor ||
                                  (field->layout() && field->layout()->indexOf(editor) >= 0));
      if (!here) continue;
      auto* label = form->itemAt(row, QFormLayout::LabelRole);
      // The cast assumes that any widget in the label role is a QLabel.
      return label && label->widget() ? static_cast<QLabel*>(label->widget())->text() : QString();
    }
  return "(keine Zeile)";
}

// The callback given to prompter.modal receives the shown dialog and returns the result that
// execute reports. Message boxes are answered by the buttons queued with prompter.button.
class CameraSettings : public ::testing::Test {
 protected:
  test::ScriptedPrompter prompter;
  test::CameraControlTable camera;
};

TEST_F(CameraSettings, EachSettingHasTheEditorOfItsKindWithTheCamerasValue) {
  fill(camera);
  image::CameraControlsDialog dlg(&camera);
  prompter.modal([&](QDialog& d) {
    auto* hell = child<QSlider>(d, "ctl1");
    EXPECT_EQ(hell->minimum(), -64);
    EXPECT_EQ(hell->maximum(), 64);
    EXPECT_EQ(hell->value(), 10);
    EXPECT_EQ(child<QLabel>(d, "lbWert1")->text(), "10");
    EXPECT_EQ(labelOf(d, hell), "Helligkeit");
    EXPECT_TRUE(child<QCheckBox>(d, "ctl2")->isChecked());
    auto* temp = child<QSlider>(d, "ctl3");
    EXPECT_EQ(temp->value(), 4600);
    EXPECT_FALSE(temp->isEnabled());  // inactive while the white balance is automatic
    auto* netz = child<QComboBox>(d, "ctl4");
    EXPECT_EQ(netz->count(), 3);
    EXPECT_EQ(netz->itemText(2), "Automatisch");
    EXPECT_EQ(netz->currentText(), "50 Hz");
    EXPECT_EQ(child<QPushButton>(d, "ctl5")->text(), "Einmal scharfstellen");
    auto* belichtung = child<QSlider>(d, "ctl6");
    EXPECT_FALSE(belichtung->isEnabled());  // read-only
    EXPECT_EQ(labelOf(d, belichtung), "Ekspozycja Łódź ş ğ e\u0301");
    EXPECT_EQ(child<QComboBox>(d, "ctl7")->currentText(), "200");
    child<QPushButton>(d, "btSchliessen")->click();
    // Clicking btSchliessen leaves a result for which execute returns true, so closing is not
    // treated as a cancel.
    return d.result();
  });
  EXPECT_TRUE(dlg.execute());
  // Filling the editors with the camera's values must not write anything back to the camera.
  EXPECT_TRUE(camera.writes.isEmpty());  // opened and closed: nothing changed
}

TEST_F(CameraSettings, ChangesReachTheCameraAtOnceAndSwitchDependentSettings) {
  fill(camera);
  image::CameraControlsDialog dlg(&camera);
  prompter.modal([&](QDialog& d) {
    auto* hell = child<QSlider>(d, "ctl1");
    hell->setValue(-20);
    EXPECT_EQ(camera.values.value(kHelligkeit), -20);
    EXPECT_EQ(child<QLabel>(d, "lbWert1")->text(), "-20");

    // Manual white balance makes the colour temperature count; values fall on its steps of 10.
    child<QCheckBox>(d, "ctl2")->setChecked(false);
    auto* temp = child<QSlider>(d, "ctl3");
    EXPECT_TRUE(temp->isEnabled());
    // The slider snaps to steps of 10 counted from the minimum 2800. 3004 lies 204 above it and
    // rounds to 200, giving 3000. 3006 lies 206 above it and rounds to 210, giving 3010.
    temp->setValue(3004);
    EXPECT_EQ(temp->value(), 3000);
    temp->setValue(3006);
    EXPECT_EQ(temp->value(), 3010);
    EXPECT_EQ(camera.values.value(kFarbtemperatur), 3010);

    // Index 2 is "Automatisch", so the value written is 3, as the gap in the items requires.
    child<QComboBox>(d, "ctl4")->setCurrentIndex(2);
    // A button setting has no value of its own; pressing it writes 1.
    child<QPushButton>(d, "ctl5")->click();
    child<QPushButton>(d, "btSchliessen")->click();
    return d.result();
  });
  EXPECT_TRUE(dlg.execute());
  // The writes come in the order of the user's actions, one per change. Only snapped values are
  // written, so the raw 3004 and 3006 never reach the camera.
  const QList<QPair<quint32, qint32>> expected{{kHelligkeit, -20}, {kWeissAuto, 0},   {kFarbtemperatur, 3000},
                                               {kFarbtemperatur, 3010}, {kNetz, 3}, {kFokusEinmal, 1}};
  EXPECT_EQ(camera.writes, expected);
}

TEST_F(CameraSettings, ARefusedChangeIsNamedAndTheEditorShowsTheCamerasValueAgain) {
  fill(camera);
  // Every write to kHelligkeit fails. The slider must then return to the camera's 10, and lbFehler
  // must give the reason.
  camera.refusing << kHelligkeit;
  image::CameraControlsDialog dlg(&camera);
  prompter.modal([&](QDialog& d) {
    auto* hell = child<QSlider>(d, "ctl1");
    hell->setValue(40);
    EXPECT_EQ(hell->value(), 10);
    EXPECT_EQ(child<QLabel>(d, "lbWert1")->text(), "10");
    EXPECT_EQ(child<QLabel>(d, "lbFehler")->text(),
              "Die Einstellung lässt sich nicht ändern: Das Gerät ist gerade belegt.");
    // The next change that takes clears the message.
    child<QCheckBox>(d, "ctl2")->setChecked(false);
    // The successful write to ctl2 empties lbFehler again.
    EXPECT_TRUE(child<QLabel>(d, "lbFehler")->text().isEmpty());
    child<QPushButton>(d, "btSchliessen")->click();
    return d.result();
  });
  EXPECT_TRUE(dlg.execute());
  // The refused 40 never reached the table.
  EXPECT_EQ(camera.values.value(kHelligkeit), 10);
}

// Without a source, with an empty table, or with an open error, execute returns false and shows a
// single message instead of the window. Only the open error gets a warning icon, and its text is
// shown as given.
TEST_F(CameraSettings, ACameraWithoutSettingsGetsAMessageInsteadOfTheWindow) {
  struct Case {
    const char* what;
    bool source;
    QString openError;
    QString message;
    ui::Icon icon;
  };
  const QList<Case> cases{
      {"no source", false, {}, "Diese Kamera bietet keine Einstellungen an.", ui::Icon::Information},
      {"empty table", true, {}, "Diese Kamera bietet keine Einstellungen an.", ui::Icon::Information},
      {"cannot open", true, "Die Kamera „/dev/video3“ lässt sich nicht öffnen: Das Gerät ist gerade belegt.",
       "Die Kamera „/dev/video3“ lässt sich nicht öffnen: Das Gerät ist gerade belegt.", ui::Icon::Warning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::CameraControlTable table;
    table.openError = c.openError;
    prompter.button(ui::mrOk);
    // The no-source case passes nullptr, and the dialog must cope with that.
    image::CameraControlsDialog dlg(c.source ? &table : nullptr);
    EXPECT_FALSE(dlg.execute());
    EXPECT_EQ(prompter.last().kind, "message");
    EXPECT_EQ(prompter.last().content, c.message);
    EXPECT_EQ(prompter.last().icon, c.icon);
  }
  // Across all three cases the settings window itself was never shown.
  EXPECT_EQ(prompter.count("modal"), 0);
}

// The cases are a missing path, a character device that is no camera, and a plain file. Each one
// must leave the layer closed and report its reason in German.
TEST(V4l2Controls, WhatIsNoCameraGivesAClearErrorAndNothingElse) {
  test::TempDir dir;
  const QString plain = dir.file("keine-kamera.txt");
  QFile f(plain);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("kein Gerät");
  f.close();
  const QList<QPair<QString, QString>> cases{
      {"/dev/video-fehlt", "Die Kamera „/dev/video-fehlt“ lässt sich nicht öffnen: Das Gerät ist nicht vorhanden."},
      {"/dev/null", "Die Kamera „/dev/null“ lässt sich nicht öffnen: Das Gerät ist keine Kamera."},
      {plain, QString("Die Kamera „%1“ lässt sich nicht öffnen: Das Gerät ist keine Kamera.").arg(plain)},
  };
  for (const auto& [device, error] : cases) {
    SCOPED_TRACE(device.toStdString());
    image::V4l2Controls controls(device);
    EXPECT_FALSE(controls.isOpen());
    EXPECT_EQ(controls.errorString(), error);
    EXPECT_TRUE(controls.controls().isEmpty());
    // On a closed device, reading any id gives no value and writing fails.
    EXPECT_FALSE(controls.value(0x00980900).has_value());
    EXPECT_FALSE(controls.setValue(0x00980900, 1));
    // The failed setValue keeps the open error instead of replacing it.
    EXPECT_EQ(controls.errorString(), error);

    test::ScriptedPrompter prompter;
    prompter.button(ui::mrOk);
    // A V4l2Controls that failed to open makes the dialog show its errorString as the message.
    EXPECT_FALSE(image::CameraControlsDialog(&controls).execute());
    EXPECT_EQ(prompter.last().content, error);
  }
}

}  // namespace
