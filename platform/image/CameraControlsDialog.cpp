/*
 * Builds a settings window from the controls a CameraControls source lists and writes each change
 * straight to the camera. execute() builds one editor per control in the driver's order and then
 * runs the dialog modally. Each edit calls change(), which sets the value and then calls refresh()
 * to re-read all controls, because one change can move other controls' values or make them active
 * or inactive. controls_ and editors_ are keyed by control id and are filled only in execute().
 */
#include "platform/image/CameraControlsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/ui/Prompt.h"

namespace image {

namespace {

using Type = CameraControl::Type;

// The nearest value the control takes: on its steps from the minimum, within its range.
qint32 onStep(const CameraControl& c, qint64 value) {
  const qint64 step = qMax<qint64>(c.step, 1);
  const qint64 steps = (value - c.minimum + step / 2) / step;
  return qint32(std::clamp<qint64>(c.minimum + steps * step, c.minimum, c.maximum));
}

}  // namespace

// Only the empty frame is built here; execute() adds the rows.
CameraControlsDialog::CameraControlsDialog(CameraControls* source, QWidget* parent)
    : QDialog(parent), source_(source) {
  setObjectName(QStringLiteral("frmKameraeinstellungen"));
  setWindowTitle(QStringLiteral("Kameraeinstellungen"));
  setSizeGripEnabled(true);
  auto* rows = new QWidget;
  form_ = new QFormLayout(rows);
  form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(rows);
  lbFehler = new QLabel;
  lbFehler->setObjectName(QStringLiteral("lbFehler"));
  lbFehler->setWordWrap(true);
  lbFehler->setStyleSheet(QStringLiteral("color: #b00020;"));
  btSchliessen = new QPushButton(QStringLiteral("Schließen"));
  btSchliessen->setObjectName(QStringLiteral("btSchliessen"));
  connect(btSchliessen, &QPushButton::clicked, this, &QDialog::accept);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(lbFehler, 1);
  bottom->addWidget(btSchliessen);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(scroll, 1);
  layout->addLayout(bottom);
  resize(460, 420);
}

bool CameraControlsDialog::execute() {
  // A null source is treated like a camera without controls.
  const QList<CameraControl> list = source_ ? source_->controls() : QList<CameraControl>();
  // An empty list with an error text means the controls could not be read; an empty list without
  // one means the camera has none.
  if (source_ && list.isEmpty() && !source_->errorString().isEmpty()) {
    ui::showWarning(source_->errorString());
    return false;
  }
  if (list.isEmpty()) {
    ui::showMessage(QStringLiteral("Diese Kamera bietet keine Einstellungen an."));
    return false;
  }
  for (const CameraControl& c : list) {
    if (controls_.contains(c.id)) continue;  // listed twice by a faulty driver
    controls_.insert(c.id, c);
    QWidget* e = makeEditor(c);
    e->setObjectName(QStringLiteral("ctl%1").arg(c.id));
    editors_.insert(c.id, e);
    if (c.type == Type::Button) {
      form_->addRow(QString(), e);
    } else if (c.type == Type::Integer) {
      auto* row = new QHBoxLayout;
      auto* number = new QLabel;
      // showNumber() finds this label by this name.
      number->setObjectName(QStringLiteral("lbWert%1").arg(c.id));
      // Wide enough for a six-digit negative number, so the slider does not shift as the number
      // gets longer or shorter.
      number->setMinimumWidth(number->fontMetrics().horizontalAdvance(QStringLiteral("-000000")));
      number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      row->addWidget(e, 1);
      row->addWidget(number);
      form_->addRow(c.name, row);
    } else {
      form_->addRow(c.name, e);
    }
    // Buttons have no value to read; a control whose value cannot be read shows its default.
    const std::optional<qint32> v = c.type == Type::Button ? std::nullopt : source_->value(c.id);
    showValue(c, v.value_or(c.defaultValue));
    // Read-only and inactive controls stay visible but disabled; refresh() updates this after each
    // change.
    e->setEnabled(!c.readOnly && !c.inactive);
  }
  return ui::prompter().runModal(*this) == QDialog::Accepted;
}

QWidget* CameraControlsDialog::makeEditor(const CameraControl& c) {
  switch (c.type) {
    case Type::Integer: {
      auto* slider = new QSlider(Qt::Horizontal);
      slider->setRange(c.minimum, c.maximum);
      slider->setSingleStep(qMax(c.step, 1));
      // The page step is a tenth of the range, but never less than one step: range 0 to 255 with
      // step 1 gives 25. It is computed in 64 bits because maximum minus minimum can exceed
      // qint32.
      slider->setPageStep(qMax(c.step, qint32((qint64(c.maximum) - c.minimum) / 10)));
      connect(slider, &QSlider::valueChanged, this, [this, slider, id = c.id](int value) {
        // The control is looked up by id on every move, so a range updated by refresh() takes
        // effect.
        const qint32 v = onStep(controls_.value(id), value);
        if (v != value) {
          slider->setValue(v);  // comes back here with the value on its step
          return;
        }
        change(id, v);
      });
      return slider;
    }
    case Type::Boolean: {
      auto* box = new QCheckBox;
      connect(box, &QCheckBox::toggled, this, [this, id = c.id](bool on) { change(id, on ? 1 : 0); });
      return box;
    }
    case Type::Menu:
    case Type::IntegerMenu: {
      auto* list = new QComboBox;
      // Each item's value travels as item data, so gaps in the menu indices are kept.
      for (const auto& [value, text] : c.items) list->addItem(text, value);
      connect(list, &QComboBox::currentIndexChanged, this, [this, list, id = c.id](int index) {
        // Index -1 means no item is selected, and nothing is written then.
        if (index >= 0) change(id, list->itemData(index).toInt());
      });
      return list;
    }
    case Type::Button:
      break;
  }
  // A push button that writes 1 to start the action; it is not auto-default, so pressing Enter in
  // the dialog does not fire a camera action.
  auto* button = new QPushButton(c.name);
  button->setAutoDefault(false);
  connect(button, &QPushButton::clicked, this, [this, id = c.id] { change(id, 1); });
  return button;
}

void CameraControlsDialog::showValue(const CameraControl& c, qint32 value) {
  QWidget* e = editors_.value(c.id);
  // With its signals blocked, a value put into the editor here never reaches change() and is not
  // written back to the camera.
  const QSignalBlocker block(e);
  if (auto* slider = qobject_cast<QSlider*>(e)) {
    slider->setValue(value);
    showNumber(c.id, value);
  } else if (auto* box = qobject_cast<QCheckBox*>(e)) {
    box->setChecked(value != 0);
  } else if (auto* list = qobject_cast<QComboBox*>(e)) {
    // A value that is not among the items leaves no item selected, because findData() returns -1.
    list->setCurrentIndex(list->findData(value));
  }
}

void CameraControlsDialog::change(quint32 id, qint32 value) {
  if (!source_->setValue(id, value)) {
    // The error text stays until the next successful change clears it.
    lbFehler->setText(source_->errorString());
    refresh();  // the editor shows again what the camera has
    return;
  }
  lbFehler->clear();
  showNumber(id, value);
  // The changed control keeps the value just set; refresh() re-reads all the others.
  refresh(id);
}

void CameraControlsDialog::showNumber(quint32 id, qint32 value) {
  // Only Integer rows have such a label; for any other control the search finds nothing.
  if (auto* number = findChild<QLabel*>(QStringLiteral("lbWert%1").arg(id))) number->setText(QString::number(value));
}

void CameraControlsDialog::refresh(quint32 changed) {
  const QList<CameraControl> list = source_->controls();
  // When the controls cannot be read, all editors stay as they are.
  if (list.isEmpty() && !source_->errorString().isEmpty()) {
    lbFehler->setText(source_->errorString());  // e.g. the camera was unplugged
    return;
  }
  for (const CameraControl& c : list) {
    QWidget* e = editors_.value(c.id);
    // A control that was not in the list when the window was built has no editor and is skipped.
    if (!e) continue;
    controls_.insert(c.id, c);
    e->setEnabled(!c.readOnly && !c.inactive);
    // Flags are updated for every control, values only for the controls that were not just
    // changed, and never for buttons.
    if (c.id == changed || c.type == Type::Button) continue;
    // A value that cannot be read leaves the editor as it is.
    if (const std::optional<qint32> v = source_->value(c.id)) showValue(c, *v);
  }
}

}  // namespace image
