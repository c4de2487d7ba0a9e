/*
 * Builds the upload and download windows for cloud storage around one storage list whose index 0
 * is a placeholder. The upload window enables its upload button only while a name, a password and
 * a real storage are given. It builds FFileName from the trimmed name plus the extension passed to
 * Execute. The download window answers a chosen storage by looking up a client ID in the user's
 * "Cloudspeicher" settings and reporting either its absence or that connecting is switched off.
 * Every path through ConnectCloud ends in DoDisconnect, which is the single reset: it clears the
 * tree, drops Authenticated and disables downloading.
 */
#include "exchange/fKLCloudspeicher.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/KLProg.h"
#include "platform/sys/UserSettings.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"

namespace {

QComboBox* NeueAuswahl(QWidget* parent) {
  auto* cb = new QComboBox(parent);
  cb->setObjectName(QStringLiteral("cbCloud"));
  cb->addItems(CloudspeicherListe());
  return cb;
}

QLabel* Erklaerung(const QString& AText, QWidget* parent) {
  auto* l = new QLabel(AText, parent);
  l->setWordWrap(true);
  return l;
}

}  // namespace

// The position of an entry is the index that ConnectCloud uses in its key list, so a storage added
// here needs its key at the same position there.
QStringList CloudspeicherListe() {
  return {QStringLiteral("<Bitte auswählen>"), QStringLiteral("Microsoft OneDrive"), QStringLiteral("Google Drive"),
          QStringLiteral("Strato HiDrive")};
}

TfrmKLCloudspeicherUpload::TfrmKLCloudspeicherUpload(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmKLCloudspeicherUpload"));
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(Erklaerung(QStringLiteral("Hier können Sie eine verschlüsselte Datendatei mit den ausgewählten Daten "
                                           "erzeugen und diese auf einen Cloudspeicher hochladen."), this));
  auto* form = new QFormLayout;
  cbCloud = NeueAuswahl(this);
  eFileName = new QLineEdit(this);
  eFileName->setObjectName(QStringLiteral("eFileName"));
  lbFileExt = new QLabel(this);
  lbFileExt->setObjectName(QStringLiteral("lbFileExt"));
  auto* name = new QHBoxLayout;
  name->addWidget(eFileName, 1);
  name->addWidget(lbFileExt);
  eKennwort = ui::newPasswordEdit(QStringLiteral("eKennwort"), this);
  form->addRow(QStringLiteral("Cloudspeicher"), cbCloud);
  form->addRow(QStringLiteral("Dateiname"), name);
  form->addRow(QStringLiteral("Dateikennwort"), eKennwort);
  lay->addLayout(form);
  btUpload = ui::newButton(QStringLiteral("Datei hochladen"), QStringLiteral("btUpload"), this);
  btCancel = ui::newButton(QStringLiteral("Abbrechen"), QStringLiteral("btCancel"), this);
  lay->addLayout(ui::buttonRow({btUpload, btCancel}));
  connect(eFileName, &QLineEdit::textChanged, this, &TfrmKLCloudspeicherUpload::eFileNameChange);
  connect(eKennwort, &QLineEdit::textChanged, this, &TfrmKLCloudspeicherUpload::eFileNameChange);
  connect(cbCloud, &QComboBox::currentIndexChanged, this, &TfrmKLCloudspeicherUpload::eFileNameChange);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Run once here to set the starting state: with no name, no password and index 0, the upload
  // button starts disabled.
  eFileNameChange();
}

int TfrmKLCloudspeicherUpload::Execute(const QString& AFileName, const QString& AFileExt, int ACloudNr,
                                       const QString& AKennwort) {
  (void)ACloudNr;
  setWindowTitle(KLProgName());
  FFileName = AFileName;
  FFileExt = AFileExt;
  // AFileName is stored but not put into eFileName; the first edit of the name field replaces
  // FFileName with the typed name plus AFileExt.
  lbFileExt->setText(AFileExt);
  eKennwort->setText(AKennwort);
  ui::prompter().runModal(*this);
  return FResult;
}

void TfrmKLCloudspeicherUpload::eFileNameChange() {
  const QString name = eFileName->text().trimmed();
  // Example: a name of " Noten " with AFileExt ".klwkd" gives "Noten.klwkd". The extension must
  // carry its own dot. A blank name clears FFileName instead of leaving only the extension.
  FFileName = name.isEmpty() ? QString() : name + FFileExt;
  // currentIndex() > 0 keeps the placeholder at index 0 from counting as a storage.
  btUpload->setEnabled(!name.isEmpty() && !eKennwort->text().isEmpty() && cbCloud->currentIndex() > 0);
}

TfrmKLCloudspeicherDownload::TfrmKLCloudspeicherDownload(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmKLCloudspeicherDownload"));
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(Erklaerung(QStringLiteral("Hier können Sie eine Datendatei von einem Cloudspeicher herunterladen und "
                                           "die Daten in die eigene Datenbank einlesen."), this));
  cbCloud = NeueAuswahl(this);
  lay->addWidget(cbCloud);
  tvCloud = new QTreeWidget(this);
  tvCloud->setObjectName(QStringLiteral("tvCloud"));
  tvCloud->setHeaderHidden(true);
  lay->addWidget(tvCloud, 1);
  btNewFolder = ui::newButton(QStringLiteral("Neuer Ordner"), QStringLiteral("btNewFolder"), this);
  btDownload = ui::newButton(QStringLiteral("Datei herunterladen"), QStringLiteral("btDownload"), this);
  btDownload->setEnabled(false);
  btCancel = ui::newButton(QStringLiteral("Abbrechen"), QStringLiteral("btCancel"), this);
  lay->addLayout(ui::buttonRow({btNewFolder, btDownload, btCancel}));
  // activated fires only on a user's choice, not on index changes made in code, so resetting the
  // box never starts a connection attempt.
  connect(cbCloud, &QComboBox::activated, this, &TfrmKLCloudspeicherDownload::cbCloudClick);
  connect(btDownload, &QPushButton::clicked, this, &TfrmKLCloudspeicherDownload::ConnectCloud);
  connect(btNewFolder, &QPushButton::clicked, this, &TfrmKLCloudspeicherDownload::btNewFolderClick);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

int TfrmKLCloudspeicherDownload::Execute(int ACloudNr) {
  (void)ACloudNr;
  setWindowTitle(KLProgName());
  ui::prompter().runModal(*this);
  // Runs after the modal loop, so however the window was closed, it leaves no tree entries and no
  // authenticated state behind.
  DoDisconnect();
  return FResult;
}

void TfrmKLCloudspeicherDownload::cbCloudClick() {
  if (cbCloud->currentIndex() <= 0)
    DoDisconnect();
  else
    ConnectCloud();
}

void TfrmKLCloudspeicherDownload::ConnectCloud() {
  // The application registration of a deployment comes from its settings; none is built in.
  const QStringList schluessel{QString(), QStringLiteral("OneDrive"), QStringLiteral("GoogleDrive"),
                               QStringLiteral("HiDrive")};
  const int nr = cbCloud->currentIndex();
  // Covers both the placeholder and any list entry that has no key, and leaves through the reset.
  if (nr <= 0 || nr >= schluessel.size()) return DoDisconnect();
  // The section is the user's program key followed by "\Cloudspeicher" (only "\Cloudspeicher"
  // without klProg). The value read is the storage key plus "ClientID", for example
  // "OneDriveClientID".
  const auto s = sys::userSettings((klProg ? klProg->RegKeyUser : QString()) + QStringLiteral("\\Cloudspeicher"));
  if (s->value(schluessel[nr] + QStringLiteral("ClientID")).toString().isEmpty())
    ui::showMessage(QStringLiteral("Für diesen Cloudspeicher sind keine Anwendungsdaten eingerichtet."));
  else
    ui::showMessage(QStringLiteral("Verbindung zum Cloudspeicher - Funktion in dieser Programmversion gesperrt."));
  // No login took place.
  DoDisconnect();
}

void TfrmKLCloudspeicherDownload::DoConnect() {
  Authenticated = true;
  btDownload->setEnabled(true);
}

void TfrmKLCloudspeicherDownload::DoDisconnect() {
  Authenticated = false;
  tvCloud->clear();
  btDownload->setEnabled(false);
}

void TfrmKLCloudspeicherDownload::btNewFolderClick() {
  QString name;
  // A cancelled prompt, a blank name or an unauthenticated window each end here without adding
  // anything; the name is asked for before Authenticated is checked.
  if (!ui::prompter().textPrompt({QStringLiteral("Name"), QStringLiteral("Name für neuen Ordner"), {}, false}, name) ||
      name.trimmed().isEmpty() || !Authenticated)
    return;
  QTreeWidgetItem* oben = tvCloud->currentItem();
  // With an item selected, the new folder becomes its child; with none selected, it becomes a
  // top-level entry.
  auto* item = oben ? new QTreeWidgetItem(oben) : new QTreeWidgetItem(tvCloud);
  item->setText(0, name.trimmed());
}
