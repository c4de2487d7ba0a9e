/*
 * Asks for a new password twice and returns it only when both entries agree. The constructor
 * builds the form and connects both edits' textChanged to edPasswordChange. That slot keeps
 * Speichern enabled only while the first entry is non-empty and equal to the repetition. execute
 * fills the labels, clears the first entry and runs the dialog modally through the prompter. After
 * the modal run it checks the button's enabled state again before it returns a result.
 */
#include "core/KLKennwortChange.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/KLProg.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"

TfrmKLKennwortChange::TfrmKLKennwortChange(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmKLKennwortChange"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setMinimumWidth(400);

  lbTitle = ui::newBoldLabel(QStringLiteral("lbTitle"), this, 1.3);
  lbDataBase = new QLabel(this);
  lbDataBase->setObjectName(QStringLiteral("lbDataBase"));
  edPassword = ui::newPasswordEdit(QStringLiteral("edPassword"), this);
  edPasswordWDH = ui::newPasswordEdit(QStringLiteral("edPasswordWDH"), this);
  // A change in either edit runs the same check, so the two entries can be typed in any order.
  connect(edPassword, &QLineEdit::textChanged, this, &TfrmKLKennwortChange::edPasswordChange);
  connect(edPasswordWDH, &QLineEdit::textChanged, this, &TfrmKLKennwortChange::edPasswordChange);

  btnSpeichern = ui::newButton(QStringLiteral("&Speichern"), QStringLiteral("btnSpeichern"), this);
  btnSpeichern->setDefault(true);
  btnAbbrechen = ui::newButton(QStringLiteral("&Abbrechen"), QStringLiteral("btnAbbrechen"), this);
  connect(btnSpeichern, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnAbbrechen, &QPushButton::clicked, this, &QDialog::reject);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Neues Kennwort"), edPassword);
  form->addRow(QStringLiteral("Neues Kennwort   (Wiederholung)"), edPasswordWDH);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbTitle);
  layout->addWidget(lbDataBase);
  layout->addLayout(form);
  layout->addLayout(ui::buttonRow({btnSpeichern, btnAbbrechen}));
  // Sets the starting state: with both edits empty, Speichern starts disabled.
  edPasswordChange();
}

void TfrmKLKennwortChange::edPasswordChange() {
  // Example: "abc" and "abc" enable the button. "" and "" disable it, so an empty password can
  // never be saved. "abc" and "abC" disable it, because the comparison is case-sensitive.
  btnSpeichern->setEnabled(!edPassword->text().isEmpty() && edPassword->text() == edPasswordWDH->text());
}

std::optional<QString> TfrmKLKennwortChange::execute(const QString& ADataBase, const QString& ATitle) {
  setWindowTitle(KLProgName());
  lbTitle->setText(ATitle);
  lbDataBase->setText(ADataBase);
  // Clearing fires textChanged, so edPasswordChange runs and disables Speichern until the entries
  // agree again.
  edPassword->clear();
  edPassword->setFocus();
  // Only an agreed password counts, however the window was closed.
  if (ui::prompter().runModal(*this) != ui::mrOk || !btnSpeichern->isEnabled()) return std::nullopt;
  return edPassword->text();
}
