/*
 * Builds a brightness, contrast and saturation dialog whose preview works on a copy of the picture
 * scaled down to at most 320 by 320 pixels. Every slider move reruns adjusted() on that small copy
 * and shows the result, so dragging stays quick. result() applies the same three values to the
 * full-size source, and only when it is called. The sliders start at 0, so the first preview is
 * the unchanged picture.
 */
#include "platform/image/ColorAdjustDialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QFormLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include "platform/image/ImageTools.h"

namespace image {

ColorAdjustDialog::ColorAdjustDialog(const QImage& source, QWidget* parent) : QDialog(parent), source_(source) {
  setObjectName(QStringLiteral("frmFarbenAendern"));
  setWindowTitle(QStringLiteral("Farben ändern"));
  setSizeGripEnabled(true);
  // A null source stays null instead of being scaled. As an example of the scaling, a 2480x3508
  // scan becomes about 226x320, keeping its aspect ratio.
  small_ = source.isNull() ? source : source.scaled(320, 320, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  preview_ = new QLabel;
  preview_->setAlignment(Qt::AlignCenter);
  preview_->setMinimumSize(320, 320);
  // Each slider is connected to updatePreview, so preview_ and small_ must exist before the first
  // slider is made.
  const auto slider = [this](const QString& name) {
    auto* s = new QSlider(Qt::Horizontal);
    s->setObjectName(name);
    s->setRange(-100, 100);
    connect(s, &QSlider::valueChanged, this, &ColorAdjustDialog::updatePreview);
    return s;
  };
  slHelligkeit = slider(QStringLiteral("slHelligkeit"));
  slKontrast = slider(QStringLiteral("slKontrast"));
  slSaettigung = slider(QStringLiteral("slSaettigung"));
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Helligkeit"), slHelligkeit);
  form->addRow(QStringLiteral("Kontrast"), slKontrast);
  form->addRow(QStringLiteral("Sättigung"), slSaettigung);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(preview_, 1);
  layout->addLayout(form);
  layout->addWidget(buttons);
  // Draws the preview once before any slider moves; without this call the label stays empty until
  // the first change.
  updatePreview();
}

QImage ColorAdjustDialog::result() const {
  // Works on the full-size source_, so this can take much longer than a preview step; the preview
  // only approximates it at reduced size.
  return adjusted(source_, slHelligkeit->value(), slKontrast->value(), slSaettigung->value());
}

void ColorAdjustDialog::updatePreview() {
  preview_->setPixmap(QPixmap::fromImage(adjusted(small_, slHelligkeit->value(), slKontrast->value(), slSaettigung->value())));
}

}  // namespace image
