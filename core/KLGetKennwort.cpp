/*
 * Builds the password dialog in code: a pale yellow band with a key picture and an explanation, a
 * bold title, a masked entry and a single OK button. execute fills in the title, optionally
 * replaces the explanation, focuses the entry and runs the window modally through the prompter.
 * The caller gets the typed text only when OK closed the window.
 */
#include "core/KLGetKennwort.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/SvgPicture.h"

TfrmKLGetKennwort::TfrmKLGetKennwort(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmKLGetKennwort"));
  setWindowTitle(QStringLiteral("Bitte Kennwort eingeben"));
  setMinimumWidth(420);

  auto* band = new QFrame(this);
  band->setObjectName(QStringLiteral("pnBand"));
  band->setStyleSheet(QStringLiteral("#pnBand { background: #fff4c2; }"));
  auto* imKey = new QLabel(band);
  imKey->setObjectName(QStringLiteral("imKey"));
  imKey->setPixmap(ui::svgPixmap(QStringLiteral(":/ICON/Key.svg"), QSize(40, 40)));
  lbText = new QLabel(QStringLiteral("Die gewünschte Funktion ist nur für Personen mit entsprechender Berechtigung "
                                     "verfügbar. Bitte geben Sie das gültige Kennwort ein."),
                      band);
  lbText->setObjectName(QStringLiteral("lbText"));
  lbText->setWordWrap(true);
  auto* bandLayout = new QHBoxLayout(band);
  bandLayout->addWidget(imKey, 0, Qt::AlignTop);
  bandLayout->addWidget(lbText, 1);

  lbTitel = ui::newBoldLabel(QStringLiteral("lbTitel"), this);
  ePW = ui::newPasswordEdit(QStringLiteral("ePW"), this);
  btnOK = ui::newButton(QStringLiteral("&OK"), QStringLiteral("btnOK"), this);
  // As the default button, OK is pressed by Enter in the password field.
  btnOK->setDefault(true);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(band);
  layout->addWidget(lbTitel);
  layout->addWidget(ePW);
  layout->addLayout(ui::buttonRow({btnOK}));
}

std::optional<QString> TfrmKLGetKennwort::execute(const QString& aTitel, const QString& aText) {
  lbTitel->setText(aTitel);
  // An empty aText keeps the label's current text, so a replacement from an earlier execute call
  // on the same object stays.
  if (!aText.isEmpty()) lbText->setText(aText);
  ePW->setFocus();
  // Any close other than OK, such as Escape or the window's close box, yields nullopt; an empty
  // password after OK is still a value.
  if (ui::prompter().runModal(*this) != ui::mrOk) return std::nullopt;
  return ePW->text();
}
