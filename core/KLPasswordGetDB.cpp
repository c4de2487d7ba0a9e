/*
 * Asks for the password of a data file. execute sets the window title to the program name, shows
 * the title and "Datenbank: " plus the given name, and focuses the masked entry. It then runs the
 * dialog modally. Only OK yields the text, which may be empty; any other outcome yields nothing.
 */
#include "core/KLPasswordGetDB.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/KLProg.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"

TfrmKLPasswordGetDB::TfrmKLPasswordGetDB(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmKLPasswordGetDB"));
  setMinimumWidth(380);

  lbTitle = ui::newBoldLabel(QStringLiteral("lbTitle"), this);
  lbDataBase = new QLabel(this);
  lbDataBase->setObjectName(QStringLiteral("lbDataBase"));
  ePW = ui::newPasswordEdit(QStringLiteral("ePW"), this);
  btnOK = ui::newButton(QStringLiteral("&OK"), QStringLiteral("btnOK"), this);
  btnOK->setDefault(true);
  btnAbbrechen = ui::newButton(QStringLiteral("Abbrechen"), QStringLiteral("btnAbbrechen"), this);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnAbbrechen, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbTitle);
  layout->addWidget(lbDataBase);
  layout->addWidget(ePW);
  layout->addLayout(ui::buttonRow({btnOK, btnAbbrechen}));
}

std::optional<QString> TfrmKLPasswordGetDB::execute(const QString& ADataBase, const QString& ATitle) {
  setWindowTitle(KLProgName());
  lbTitle->setText(ATitle);
  lbDataBase->setText(QStringLiteral("Datenbank: ") + ADataBase);
  ePW->setFocus();
  // The text is not checked here, so an empty entry is returned on OK.
  if (ui::prompter().runModal(*this) != ui::mrOk) return std::nullopt;
  return ePW->text();
}
