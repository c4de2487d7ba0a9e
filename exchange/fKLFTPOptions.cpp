/*
 * Edits the FTP access data held in klFtp and uploads the pictures of a local folder, sub-folders
 * included, into one named folder on the server. execute copies klFtp into the fields, and
 * ZugangsdatenUebernehmen copies them back. The copy back happens on closing and before each
 * upload, so edited settings remain even after a failed transfer. btPublishClick checks the host
 * and the folder name, builds the flat upload list with UploadListe and sends the files one at a
 * time. Its progress callback keeps the window responsive and is also where the cancel flag is
 * read.
 */
#include "exchange/fKLFTPOptions.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include "core/KLFile.h"
#include "core/KLProg.h"
#include "exchange/klWeb.h"
#include "platform/net/Transfer.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"

TfrmKLFTPOptions::TfrmKLFTPOptions(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmKLFTPOptions"));
  setWindowTitle(QStringLiteral("Bilder veröffentlichen"));
  auto* lay = new QVBoxLayout(this);
  QLabel* titel = ui::newBoldLabel(QStringLiteral("lbTitel"), this, 1.2);
  titel->setText(QStringLiteral("  Bilder auf Homepage hochladen"));
  lay->addWidget(titel);
  auto* info = new QLabel(QStringLiteral(
      "Das Programm legt auf dem Server einen neuen Bilderordner mit dem angegebenen Namen an und lädt alle "
      "verkleinerten Bilder dort hinein. Für jedes Fotoalbum sollte ein eigener Ordner angelgt werden. Die "
      "FTP-Zugangsdaten erhalten Sie vom Administrator der Homepage."), this);
  info->setWordWrap(true);
  lay->addWidget(info);
  auto* oben = new QFormLayout;
  eUploadDir = new QLineEdit(this);
  eUploadDir->setObjectName(QStringLiteral("eUploadDir"));
  eUploadDir->setToolTip(QStringLiteral("Name für Bilderordner eintragen\n\n(Keine Umlaute, Leer- und Sonderzeichen)"));
  oben->addRow(QStringLiteral("Name für\nBilderordner"), eUploadDir);
  lay->addLayout(oben);
  auto* gruppe = new QGroupBox(QStringLiteral(" FTP-Zugangsdaten "), this);
  auto* form = new QFormLayout(gruppe);
  const auto feld = [this](const char* AName) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(AName));
    return e;
  };
  eFTPHost = feld("eFTPHost");
  eFTPSubDir = feld("eFTPSubDir");
  eFTPUserID = feld("eFTPUserID");
  eFTPPassword = ui::newPasswordEdit(QStringLiteral("eFTPPassword"), this);
  eFTPPassive = new QCheckBox(QStringLiteral(" Passiven FTP verwenden"), this);
  eFTPPassive->setObjectName(QStringLiteral("eFTPPassive"));
  eFTPPassive->setChecked(true);
  form->addRow(QStringLiteral("FTP-Host"), eFTPHost);
  form->addRow(QStringLiteral("Verzeichnis"), eFTPSubDir);
  form->addRow(QStringLiteral("FTP-Benutzername"), eFTPUserID);
  form->addRow(QStringLiteral("FTP-Kennwort"), eFTPPassword);
  form->addRow(QString(), eFTPPassive);
  lay->addWidget(gruppe);
  lbDatei = new QLabel(this);
  lbDatei->setObjectName(QStringLiteral("lbDatei"));
  lay->addWidget(lbDatei);
  pbUpload = new QProgressBar(this);
  pbUpload->setObjectName(QStringLiteral("pbUpload"));
  pbUpload->setVisible(false);
  lay->addWidget(pbUpload);
  btPublish = ui::newButton(QStringLiteral(" Bilder hochladen"), QStringLiteral("btPublish"), this);
  btPublish->setToolTip(QStringLiteral("Datenübertragung starten"));
  btAbbrechen = ui::newButton(QStringLiteral("Abbrechen"), QStringLiteral("btAbbrechen"), this);
  btAbbrechen->setEnabled(false);
  btClose = ui::newButton(QStringLiteral(" Schließen"), QStringLiteral("btClose"), this);
  btClose->setToolTip(QStringLiteral("Übertragung beenden"));
  lay->addLayout(ui::buttonRow({btPublish, btAbbrechen, btClose}));

  // Typed and pasted text alike: the name is cleaned whenever it changes.
  connect(eUploadDir, &QLineEdit::textChanged, this, [this](const QString& t) {
    // FTPOrdnerNameBereinigen decides which characters remain. The early return ends the
    // recursion: setText fires textChanged again, and the second pass finds the text already
    // clean.
    const QString sauber = FTPOrdnerNameBereinigen(t);
    if (sauber == t) return;
    // setText would otherwise put the cursor at the end of the text.
    const int pos = eUploadDir->cursorPosition();
    eUploadDir->setText(sauber);
    eUploadDir->setCursorPosition(pos);
  });
  connect(btPublish, &QPushButton::clicked, this, &TfrmKLFTPOptions::btPublishClick);
  // Only sets the flag; the running upload reads it in its progress callback, which returns false
  // to ask for a stop.
  connect(btAbbrechen, &QPushButton::clicked, this, [this] { FAbbruch = true; });
  connect(btClose, &QPushButton::clicked, this, &TfrmKLFTPOptions::btCloseClick);
}

bool TfrmKLFTPOptions::execute(const QString& AUploadDir) {
  FUploadDir = AUploadDir;
  eFTPHost->setText(klFtp->FTPHost);
  eFTPSubDir->setText(klFtp->FTPSubDir);
  eFTPUserID->setText(klFtp->FTPUserID);
  eFTPPassword->setText(klFtp->FTPPassword);
  eFTPPassive->setChecked(klFtp->FTPPassive);
  // Only " Schließen" accepts. Escape or the close box returns false and skips
  // ZugangsdatenUebernehmen, so klFtp keeps its values unless a publish already copied the fields.
  return ui::prompter().runModal(*this) == QDialog::Accepted;
}

void TfrmKLFTPOptions::ZugangsdatenUebernehmen() {
  klFtp->FTPHost = eFTPHost->text().trimmed();
  // Host and directory are trimmed, while user and password are taken exactly as typed; the shaped
  // directory is the prefix that btPublishClick puts before the folder name.
  klFtp->FTPSubDir = FTPOrdnerRegel(eFTPSubDir->text().trimmed());
  klFtp->FTPUserID = eFTPUserID->text();
  klFtp->FTPPassword = eFTPPassword->text();
  klFtp->FTPPassive = eFTPPassive->isChecked();
}

void TfrmKLFTPOptions::btCloseClick() {
  ZugangsdatenUebernehmen();
  accept();
}

QList<QPair<QString, QString>> TfrmKLFTPOptions::UploadListe(const QString& AUploadDir) {
  QStringList dateien;
  // An empty folder name skips the search and ends in an empty list.
  if (!AUploadDir.isEmpty()) FindFilesRecursive(AUploadDir, QStringLiteral("*.*"), dateien, false, false);
  // Sorting the paths makes the renaming repeatable: of two files with the same name, the one
  // whose path sorts first keeps the plain name.
  dateien.sort();
  QList<QPair<QString, QString>> liste;
  QSet<QString> vergeben;
  const QMimeDatabase mime;
  for (const QString& datei : dateien) {
    // Pictures by their content; SVG is a document that can carry scripts, not a picture to publish.
    const QString typ = mime.mimeTypeForFile(datei, QMimeDatabase::MatchContent).name();
    if (!typ.startsWith(QLatin1String("image/")) || typ.contains(QLatin1String("svg"))) continue;
    const QFileInfo info(datei);
    QString name = info.fileName();
    // Names are compared in lower case, so "Foto.JPG" and "foto.jpg" clash. Example: a third
    // "foto.jpg" tries "foto_2.jpg", finds it taken, and becomes "foto_3.jpg".
    for (int n = 2; vergeben.contains(name.toLower()); ++n)
      name = info.completeBaseName() + QStringLiteral("_%1").arg(n) +
             (info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix());
    // The final name is reserved as well, so a later file really named "foto_2.jpg" is itself
    // renamed.
    vergeben.insert(name.toLower());
    liste.append({datei, name});
  }
  return liste;
}

void TfrmKLFTPOptions::btPublishClick() {
  if (eFTPHost->text().trimmed().isEmpty()) {
    ui::showMessage(QStringLiteral("Bitte kontrollieren Sie die Zugangsdaten."));
    eFTPHost->setFocus();
    return;
  }
  const QString ordner = eUploadDir->text().trimmed();
  if (ordner.isEmpty()) {
    ui::showMessage(QStringLiteral("Bitte geben Sie zunächst einen Namen für den neuen Bilderordner ein."));
    eUploadDir->setFocus();
    return;
  }
  ZugangsdatenUebernehmen();
  // The pictures come from FUploadDir as passed to execute; the folder name in the field only
  // names the target on the server.
  const QList<QPair<QString, QString>> liste = UploadListe(FUploadDir);
  if (liste.isEmpty()) {
    ui::showMessage(QStringLiteral("Im Bilderordner wurden keine Bilder gefunden."));
    return;
  }
  // Port 21 is the standard FTP control port.
  net::FtpAccess zugang{klFtp->FTPHost, 21, klFtp->FTPUserID, klFtp->FTPPassword, klFtp->FTPPassive, 60};
  FAbbruch = false;
  btPublish->setEnabled(false);
  btAbbrechen->setEnabled(true);
  pbUpload->setVisible(true);
  // The bar runs from 0 to the file count; each step shows the index of the file about to be sent,
  // which is the number of files already done.
  pbUpload->setMaximum(int(liste.size()));
  QString meldung = QStringLiteral("Datenübertragung abgeschlossen.");
  for (int i = 0; i < liste.size(); ++i) {
    pbUpload->setValue(i);
    lbDatei->setText(QStringLiteral("Datei : ") + liste[i].second);
    const net::TransferResult r =
        net::ftpUpload(zugang, liste[i].first, klFtp->FTPSubDir + ordner, liste[i].second, [this](qint64, qint64) {
          // processEvents lets the Abbrechen click be handled during a transfer; returning false
          // asks ftpUpload to stop.
          QCoreApplication::processEvents();
          return !FAbbruch;
        });
    if (r.cancelled) {
      // A cancel ends without any message, because the cleared text skips the final showMessage.
      meldung.clear();
      break;
    }
    if (!r.ok) {
      meldung = r.connectFailed ? QStringLiteral("Fehler beim Verbindungsaufbau. Bitte kontrollieren Sie die Zugangsdaten.")
                                : QStringLiteral("Fehler bei der Datenübertragung");
      break;
    }
  }
  // The controls are reset on every way out of the loop: finished, cancelled or failed.
  pbUpload->setVisible(false);
  lbDatei->clear();
  btPublish->setEnabled(true);
  btAbbrechen->setEnabled(false);
  if (!meldung.isEmpty()) ui::showMessage(meldung);
}
