// The picture size dialog.
#include <QCheckBox>
#include <QFormLayout>

#include "platform/ui/Prompt.h"
#include "platform/wp/DialogTools.h"
#include "platform/wp/Dialogs.h"

namespace wp {

// An empty size (a side of zero or less) is refused at once. This also keeps the ratio below from
// dividing by zero.
bool pictureSizeDialog(QSizeF& sizeMm, const QSizeF& naturalMm, QWidget* parent) {
  if (sizeMm.isEmpty()) return false;
  QDialog dlg(parent);
  dlg.setObjectName(QStringLiteral("dlgBildgroesse"));
  dlg.setWindowTitle(QStringLiteral("Bildgröße"));
  auto* form = new QFormLayout(&dlg);
  // Document::kMinPictureMm is in millimetres; dividing by 10 gives the boxes' unit, centimetres.
  const double minimum = Document::kMinPictureMm / 10.0;
  auto* breite = dialogs::cmBox(&dlg, QStringLiteral("edBreite"), sizeMm.width() / 10.0, 100);
  auto* hoehe = dialogs::cmBox(&dlg, QStringLiteral("edHoehe"), sizeMm.height() / 10.0, 100);
  breite->setMinimum(minimum);
  hoehe->setMinimum(minimum);
  auto* proportional = new QCheckBox(QStringLiteral("Seitenverhältnis beibehalten"), &dlg);
  proportional->setObjectName(QStringLiteral("cbProportional"));
  proportional->setChecked(true);
  // With the proportions kept, each entry follows the other.
  const double ratio = sizeMm.height() / sizeMm.width();
  // The flag breaks the loop between the two boxes. Setting the other box fires its own
  // valueChanged, which returns at once while the flag is set.
  bool following = false;
  const auto follow = [&](QDoubleSpinBox* other, double value) {
    if (following || !proportional->isChecked()) return;
    following = true;
    other->setValue(value);
    following = false;
  };
  // Example: a 10 × 5 cm picture has a ratio of 0.5. Entering a width of 12 sets the height to 6,
  // and the height's signal then stops at the flag.
  QObject::connect(breite, &QDoubleSpinBox::valueChanged, &dlg, [&](double v) { follow(hoehe, v * ratio); });
  QObject::connect(hoehe, &QDoubleSpinBox::valueChanged, &dlg, [&](double v) { follow(breite, v / ratio); });
  form->addRow(QStringLiteral("Breite"), breite);
  form->addRow(QStringLiteral("Höhe"), hoehe);
  form->addRow(proportional);
  if (naturalMm.isValid() && !naturalMm.isEmpty()) {
    auto* original = new QPushButton(QStringLiteral("Originalgröße"), &dlg);
    original->setObjectName(QStringLiteral("btOriginal"));
    original->setAutoDefault(false);
    // Both boxes are set while the flag is set, so neither recomputes the other from the old
    // ratio. The picture gets exactly its natural width and height.
    QObject::connect(original, &QPushButton::clicked, &dlg, [&] {
      following = true;
      breite->setValue(naturalMm.width() / 10.0);
      hoehe->setValue(naturalMm.height() / 10.0);
      following = false;
    });
    form->addRow(original);
  }
  form->addRow(dialogs::okCancel(dlg));
  if (ui::prompter().runModal(dlg) != QDialog::Accepted) return false;
  const QSizeF chosen(breite->value() * 10.0, hoehe->value() * 10.0);
  // A result within 0.05 mm of the old size in both directions counts as unchanged. This absorbs
  // the rounding of the round trip through the centimetre boxes, and the caller is told nothing
  // changed.
  if (qAbs(chosen.width() - sizeMm.width()) < 0.05 && qAbs(chosen.height() - sizeMm.height()) < 0.05) return false;
  sizeMm = chosen;
  return true;
}

}  // namespace wp
