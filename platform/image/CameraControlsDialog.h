#pragma once
// "Kameraeinstellungen": one row per setting the camera's driver offers: a slider for a number, a
// check box for on and off, a list for a choice, a button for an action. A change goes to the camera
// at once, so the live picture shows it; closing keeps the settings as they are.

#include <QDialog>
#include <QHash>

#include "platform/image/CameraControls.h"

class QFormLayout;
class QLabel;
class QPushButton;

namespace image {

class CameraControlsDialog : public QDialog {
  Q_OBJECT

 public:
  // source may be nullptr: a camera that offers no settings.
  explicit CameraControlsDialog(CameraControls* source, QWidget* parent = nullptr);

  // Shows the settings; a camera without any, or one that cannot be opened, gets a message instead
  // and false.
  bool execute();

  // The control's editor ("ctl" and its id as object name), nullptr when it is not shown.
  QWidget* editor(quint32 id) const { return editors_.value(id); }

  QLabel* lbFehler;  // why the last change did not take
  QPushButton* btSchliessen;

 private:
  QWidget* makeEditor(const CameraControl& control);
  void change(quint32 id, qint32 value);
  // Reads flags and values again: one setting may switch others on or off (automatic white balance
  // and colour temperature). The control just changed keeps what the user set, unless it failed.
  void refresh(quint32 changed = 0);
  void showValue(const CameraControl& control, qint32 value);
  // The number beside a slider.
  void showNumber(quint32 id, qint32 value);

  CameraControls* source_;
  QFormLayout* form_;
  QHash<quint32, QWidget*> editors_;
  QHash<quint32, CameraControl> controls_;
};

}  // namespace image
