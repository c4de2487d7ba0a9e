/*
 * Asks for a MySQL login and keeps its non-secret part in the user's settings section "MySQL".
 * execute fills the fields from a db::MySqlLogin, runs the dialog and writes the fields back only
 * when it is accepted. MySqlAnmeldungLaden and MySqlAnmeldungSpeichern move host, port, user,
 * database and the TLS choices between that struct and the settings. Neither of them handles the
 * password. TlsChange keeps the three TLS controls consistent and has to run after the checkboxes
 * are set.
 */
#include "exchange/fMySqlAnmeldung.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>
#include <memory>

#include "core/KLProg.h"
#include "platform/sys/UserSettings.h"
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
  // The range is the valid TCP port range, the same bounds MySqlAnmeldungLaden checks for a stored
  // port.
  ePort->setRange(1, 65535);
  ePort->setValue(3306);
  eBenutzername = new QLineEdit(this);
  eBenutzername->setObjectName(QStringLiteral("eBenutzername"));
  eKennwort = ui::newPasswordEdit(QStringLiteral("eKennwort"), this);
  eDatenbank = new QLineEdit(this);
  eDatenbank->setObjectName(QStringLiteral("eDatenbank"));
  cbVerschluesseln = new QCheckBox(QStringLiteral("Verbindung verschlüsseln (TLS)"), this);
  cbVerschluesseln->setObjectName(QStringLiteral("cbVerschluesseln"));
  cbZertifikatPruefen = new QCheckBox(QStringLiteral("Zertifikat des Servers prüfen"), this);
  cbZertifikatPruefen->setObjectName(QStringLiteral("cbZertifikatPruefen"));
  eCAFile = new QLineEdit(this);
  eCAFile->setObjectName(QStringLiteral("eCAFile"));
  eCAFile->setPlaceholderText(QStringLiteral("Zertifikate des Systems"));
  btCAFile = ui::newButton(QStringLiteral("…"), QStringLiteral("btCAFile"), this);
  btCAFile->setToolTip(QStringLiteral("Zertifikatsdatei der Zertifizierungsstelle auswählen"));
  btCAFile->setFixedWidth(btCAFile->fontMetrics().horizontalAdvance(QStringLiteral("…")) * 4);
  auto* ca = new QHBoxLayout;
  ca->addWidget(eCAFile, 1);
  ca->addWidget(btCAFile);
  form->addRow(QStringLiteral("Server"), eServer);
  form->addRow(QStringLiteral("Port"), ePort);
  form->addRow(QStringLiteral("Benutzername"), eBenutzername);
  form->addRow(QStringLiteral("Kennwort"), eKennwort);
  form->addRow(QStringLiteral("Datenbank"), eDatenbank);
  form->addRow(QStringLiteral("Quelle"), new QLabel(QStringLiteral("MySQL"), this));
  form->addRow(QString(), cbVerschluesseln);
  form->addRow(QString(), cbZertifikatPruefen);
  form->addRow(QStringLiteral("CA-Datei"), ca);
  lay->addLayout(form);
  // Wide enough for a CA file's path and the placeholder.
  setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 60);
  btOk = ui::newButton(QStringLiteral("Ok"), QStringLiteral("btOk"), this);
  btOk->setDefault(true);
  btAbbrechen = ui::newButton(QStringLiteral("Abbrechen"), QStringLiteral("btAbbrechen"), this);
  lay->addLayout(ui::buttonRow({btOk, btAbbrechen}));
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
  connect(cbVerschluesseln, &QCheckBox::toggled, this, &TfrmMySqlAnmeldung::TlsChange);
  connect(cbZertifikatPruefen, &QCheckBox::toggled, this, &TfrmMySqlAnmeldung::TlsChange);
  connect(btCAFile, &QPushButton::clicked, this, &TfrmMySqlAnmeldung::btCAFileClick);
}

void TfrmMySqlAnmeldung::TlsChange() {
  // A checked certificate needs an encrypted connection; the CA file only matters for the check.
  if (cbZertifikatPruefen->isChecked()) cbVerschluesseln->setChecked(true);
  // While the certificate check is on, encryption is forced on and locked, so it cannot be
  // switched off beneath the check.
  cbVerschluesseln->setEnabled(!cbZertifikatPruefen->isChecked());
  eCAFile->setEnabled(cbZertifikatPruefen->isChecked());
  btCAFile->setEnabled(cbZertifikatPruefen->isChecked());
}

void TfrmMySqlAnmeldung::btCAFileClick() {
  ui::FileDialog dlg;
  dlg.title = QStringLiteral("Zertifikatsdatei auswählen");
  // With no file given, the dialog opens in the system certificate folder; otherwise it opens in
  // the folder of the current file.
  dlg.directory = eCAFile->text().isEmpty() ? QStringLiteral("/etc/ssl/certs") : QFileInfo(eCAFile->text()).absolutePath();
  dlg.filter = QStringLiteral("Zertifikate (*.pem *.crt *.cer);;Alle Dateien (*)");
  const QString datei = ui::prompter().openFileName(dlg);
  if (!datei.isEmpty()) eCAFile->setText(datei);
}

bool TfrmMySqlAnmeldung::execute(db::MySqlLogin& ALogin) {
  eServer->setText(ALogin.host);
  ePort->setValue(ALogin.port);
  eBenutzername->setText(ALogin.user);
  eDatenbank->setText(ALogin.database);
  // Encryption shows as checked when either flag is set, so accepting stores requireTls as true
  // whenever verifyCertificate is true.
  cbVerschluesseln->setChecked(ALogin.requireTls || ALogin.verifyCertificate);
  cbZertifikatPruefen->setChecked(ALogin.verifyCertificate);
  eCAFile->setText(ALogin.caFile);
  // Called directly because setChecked fires toggled only on a change; with both boxes staying
  // unchecked, the CA controls would otherwise stay enabled.
  TlsChange();
  const bool ok = ui::prompter().runModal(*this) == QDialog::Accepted;
  if (ok) {
    ALogin.host = eServer->text().trimmed();
    ALogin.port = ePort->value();
    ALogin.user = eBenutzername->text();
    // The password comes only from the field, which execute never fills from ALogin; the user
    // types it on every run.
    ALogin.password = eKennwort->text();
    ALogin.database = eDatenbank->text().trimmed();
    ALogin.requireTls = cbVerschluesseln->isChecked();
    ALogin.verifyCertificate = cbZertifikatPruefen->isChecked();
    ALogin.caFile = eCAFile->text().trimmed();
  }
  // Cleared on both outcomes, so the next execute starts with an empty password field.
  eKennwort->clear();
  return ok;
}

namespace {

std::unique_ptr<QSettings> einstellungen() {
  // The section is the user's program key followed by "\MySQL", or only "\MySQL" without klProg.
  return sys::userSettings((klProg ? klProg->RegKeyUser : QString()) + QStringLiteral("\\MySQL"));
}

}  // namespace

db::MySqlLogin MySqlAnmeldungLaden() {
  db::MySqlLogin l;
  const auto s = einstellungen();
  // A default-constructed login supplies the fallbacks, so a missing entry keeps the struct's own
  // value.
  l.host = s->value(QStringLiteral("Server"), l.host).toString();
  const int port = s->value(QStringLiteral("Port"), l.port).toInt();
  // A stored port out of range, or a non-number that toInt turns into 0, keeps the default port.
  if (port >= 1 && port <= 65535) l.port = port;
  l.user = s->value(QStringLiteral("Benutzername")).toString();
  l.database = s->value(QStringLiteral("Datenbank")).toString();
  l.requireTls = s->value(QStringLiteral("TLSErzwingen"), false).toBool();
  l.verifyCertificate = s->value(QStringLiteral("ZertifikatPruefen"), false).toBool();
  l.caFile = s->value(QStringLiteral("CAFile")).toString().trimmed();
  return l;
}

// Writes the same keys that MySqlAnmeldungLaden reads; the password is left out in both.
void MySqlAnmeldungSpeichern(const db::MySqlLogin& ALogin) {
  const auto s = einstellungen();
  s->setValue(QStringLiteral("Server"), ALogin.host);
  s->setValue(QStringLiteral("Port"), ALogin.port);
  s->setValue(QStringLiteral("Benutzername"), ALogin.user);
  s->setValue(QStringLiteral("Datenbank"), ALogin.database);
  s->setValue(QStringLiteral("TLSErzwingen"), ALogin.requireTls);
  s->setValue(QStringLiteral("ZertifikatPruefen"), ALogin.verifyCertificate);
  s->setValue(QStringLiteral("CAFile"), ALogin.caFile);
  // sync writes the values to storage before the function returns.
  s->sync();
}
