#include "exchange/fMySqlAnmeldung.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"

TfrmMySqlAnmeldung::TfrmMySqlAnmeldung(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmMySqlAnmeldung"));
  setWindowTitle(QStringLiteral("Anmeldung"));
  auto* lay = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  eServer = new QLineEdit(this);
  eServer->setObjectName(QStringLiteral("eServer"));
  ePort = new QSpinBox(this);
  ePort->setObjectName(QStringLiteral("ePort"));
  ePort->setRange(1, 65535);
  ePort->setValue(3306);
  eBenutzername = new QLineEdit(this);
  eBenutzername->setObjectName(QStringLiteral("eBenutzername"));
  eKennwort = ui::newPasswordEdit(QStringLiteral("eKennwort"), this);
  eDatenbank = new QLineEdit(this);
  eDatenbank->setObjectName(QStringLiteral("eDatenbank"));
  form->addRow(QStringLiteral("Server"), eServer);
  form->addRow(QStringLiteral("Port"), ePort);
  form->addRow(QStringLiteral("Benutzername"), eBenutzername);
  form->addRow(QStringLiteral("Kennwort"), eKennwort);
  form->addRow(QStringLiteral("Datenbank"), eDatenbank);
  form->addRow(QStringLiteral("Quelle"), new QLabel(QStringLiteral("MySQL"), this));
  lay->addLayout(form);
  btOk = ui::newButton(QStringLiteral("Ok"), QStringLiteral("btOk"), this);
  btOk->setDefault(true);
  btAbbrechen = ui::newButton(QStringLiteral("Abbrechen"), QStringLiteral("btAbbrechen"), this);
  lay->addLayout(ui::buttonRow({btOk, btAbbrechen}));
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
}

bool TfrmMySqlAnmeldung::execute(db::MySqlLogin& ALogin) {
  eServer->setText(ALogin.host);
  ePort->setValue(ALogin.port);
  eBenutzername->setText(ALogin.user);
  eDatenbank->setText(ALogin.database);
  const bool ok = ui::prompter().runModal(*this) == QDialog::Accepted;
  if (ok) {
    ALogin.host = eServer->text().trimmed();
    ALogin.port = ePort->value();
    ALogin.user = eBenutzername->text();
    ALogin.password = eKennwort->text();
    ALogin.database = eDatenbank->text().trimmed();
  }
  eKennwort->clear();
  return ok;
}
