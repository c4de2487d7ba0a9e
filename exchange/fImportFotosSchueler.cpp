#include "exchange/fImportFotosSchueler.h"

#include <QApplication>
#include <QDir>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Data.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "platform/db/Query.h"
#include "platform/db/SqlText.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"
#include "school/fDatenblatt.h"

namespace {

const QString kBilderordner = QStringLiteral("Bilderordner");
// Pictures above this many pixels are not read: a photo of a pupil never needs them.
constexpr qint64 kMaxPixel = 60'000'000;

}  // namespace

TFotoName FotoDateinameLesen(const QString& AFileName) {
  QString name = QFileInfo(AFileName).completeBaseName();
  name.replace(QLatin1Char(','), QLatin1Char('_'));
  name.replace(QLatin1Char(' '), QLatin1Char('_'));
  name.replace(QLatin1String("___"), QLatin1String("_"));
  name.replace(QLatin1String("__"), QLatin1String("_"));
  const QStringList teile = name.split(QLatin1Char('_'));
  const auto teil = [&](int i) { return i < teile.size() ? teile.at(i).trimmed() : QString(); };
  TFotoName f{teil(0), teil(1), {}};
  const QString datum = teil(2);
  const int tag = datum.mid(0, 2).toInt();
  const int monat = datum.mid(2, 2).toInt();
  const int jahr = datum.mid(4, 4).toInt();
  if (tag != 0 && monat != 0 && jahr != 0) f.Geburtsdatum = QDate(jahr, monat, tag);
  return f;
}

TfrmImportFotosSchueler::TfrmImportFotosSchueler(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmImportFotosSchueler"));
  auto* lay = new QVBoxLayout(this);
  QLabel* titel = ui::newBoldLabel(QStringLiteral("lbTitel"), this, 1.2);
  titel->setText(QStringLiteral("Schülerfotos importieren"));
  lay->addWidget(titel);
  auto* info = new QLabel(QStringLiteral(
      "Über diese Funktion können Sie Schülerfotos importieren, die als einzelne Grafikdateien in einem Ordner "
      "gespeichert sind.\n\nDie Dateinamen der Grafikdateien müssen nach folgendem Muster aus Name und Geburtsdatum "
      "der Schüler gebildet sein:\n\nNachname_Vorname_ddmmjjjj.jpg\nNachname_Vorname.jpg"), this);
  info->setWordWrap(true);
  lay->addWidget(info);
  btAuswahlBilderordner = ui::newButton(QStringLiteral(" Bilderordner auswählen"), QStringLiteral("btAuswahlBilderordner"), this);
  btImport = ui::newButton(QStringLiteral(" Datenimport starten"), QStringLiteral("btImport"), this);
  lay->addLayout(ui::buttonRow({btAuswahlBilderordner, btImport}));
  lbBilderordner = new QLabel(this);
  lbBilderordner->setObjectName(QStringLiteral("lbBilderordner"));
  lay->addWidget(lbBilderordner);
  pbImport = new QProgressBar(this);
  pbImport->setObjectName(QStringLiteral("pbImport"));
  pbImport->setVisible(false);
  lay->addWidget(pbImport);
  imgFoto = new QLabel(this);
  imgFoto->setObjectName(QStringLiteral("imgFoto"));
  imgFoto->setVisible(false);
  lay->addWidget(imgFoto);
  lbAnzahl = new QLabel(this);
  lbAnzahl->setObjectName(QStringLiteral("lbAnzahl"));
  lay->addWidget(lbAnzahl);
  lbx = new QListWidget(this);
  lbx->setObjectName(QStringLiteral("lbx"));
  lay->addWidget(lbx, 2);
  lbxFehler = new QListWidget(this);
  lbxFehler->setObjectName(QStringLiteral("lbxFehler"));
  lay->addWidget(lbxFehler, 1);
  btOK = ui::newButton(QStringLiteral("&Schließen"), QStringLiteral("btOK"), this);
  btOK->setToolTip(QStringLiteral("Fenster schließen"));
  lay->addLayout(ui::buttonRow({btOK}));
  connect(btAuswahlBilderordner, &QPushButton::clicked, this, &TfrmImportFotosSchueler::btAuswahlBilderordnerClick);
  connect(btImport, &QPushButton::clicked, this, &TfrmImportFotosSchueler::btImportClick);
  connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
}

bool TfrmImportFotosSchueler::execute(const QString& ATableName) {
  // Only the pupil table has the photo column.
  if (ATableName != QLatin1String("Schueler") || !klProg || !klProg->DBOpen) return false;
  if (klProg->CheckReadOnly(true) || !klProg->CheckPWAdmin()) return false;
  FTableName = ATableName;
  setWindowTitle(KLProgName());
  for (QWidget* w : {static_cast<QWidget*>(lbAnzahl), static_cast<QWidget*>(lbBilderordner),
                     static_cast<QWidget*>(lbx), static_cast<QWidget*>(lbxFehler), static_cast<QWidget*>(btImport)})
    w->setVisible(false);
  FImageDir = klOptions->ReadDBString(QStringLiteral("DATEI"), kBilderordner, QString());
  const bool ok = ui::prompter().runModal(*this) == QDialog::Accepted;
  klOptions->WriteDBString(QStringLiteral("DATEI"), kBilderordner, FImageDir);
  ui::prompter().setBusyCursor(false);
  return ok;
}

void TfrmImportFotosSchueler::btAuswahlBilderordnerClick() {
  FFilelist.clear();
  for (QWidget* w : {static_cast<QWidget*>(btImport), static_cast<QWidget*>(lbAnzahl), static_cast<QWidget*>(lbBilderordner)})
    w->setVisible(false);
  ui::FileDialog d;
  d.title = QStringLiteral("Bilderordner auswählen");
  d.directory = FImageDir;
  const QString ordner = ui::prompter().existingDirectory(d);
  if (ordner.isEmpty()) return;
  FImageDir = ordner;
  static const QStringList endungen{"JPG", "JPEG", "BMP", "TIF", "PNG"};
  for (const QFileInfo& f : QDir(ordner).entryInfoList(QDir::Files, QDir::NoSort))
    if (endungen.contains(f.suffix().toUpper())) FFilelist << f.fileName();
  if (FFilelist.isEmpty()) return;
  btImport->setVisible(true);
  lbBilderordner->setText(QDir::toNativeSeparators(FImageDir));
  lbBilderordner->setVisible(true);
}

bool TfrmImportFotosSchueler::SchuelerLaden() {
  FSchueler.clear();
  db::Query q(&dmData->DBConnection, QStringLiteral("SELECT ID, Name, Vorname, Geburtsdatum FROM ") +
                                         db::quoteIdentifier(FTableName));
  if (!q.open()) return false;
  for (bool row = !q.eof(); row; row = q.next())
    FSchueler.append({q.valueAt(0).toLongLong(), q.asString(QStringLiteral("Name")).trimmed(),
                      q.asString(QStringLiteral("Vorname")).trimmed(),
                      QDate::fromString(q.asString(QStringLiteral("Geburtsdatum")).left(10), Qt::ISODate)});
  return true;
}

void TfrmImportFotosSchueler::Fehler(const QString& AFileName, const QString& AGrund) {
  lbxFehler->addItem(AFileName + QStringLiteral(": ") + AGrund);
}

void TfrmImportFotosSchueler::btImportClick() {
  lbx->clear();
  lbxFehler->clear();
  if (!SchuelerLaden()) {
    ui::showWarning(QStringLiteral("Die Schülerdaten konnten nicht gelesen werden."));
    return;
  }
  pbImport->setRange(0, int(FFilelist.size()));
  pbImport->setValue(0);
  pbImport->setVisible(true);
  for (QPushButton* b : {btAuswahlBilderordner, btImport, btOK}) b->setEnabled(false);
  FImport = true;
  FStop = false;
  int anzahl = 0;
  for (const QString& datei : FFilelist) {
    if (ImportFoto(datei)) ++anzahl;
    pbImport->setValue(pbImport->value() + 1);
    QCoreApplication::processEvents();
    if (FStop) break;
  }
  FImport = false;
  for (QPushButton* b : {btAuswahlBilderordner, btImport, btOK}) b->setEnabled(true);
  pbImport->setVisible(false);
  imgFoto->setVisible(false);
  ui::prompter().beep();
  lbAnzahl->setText(QString::number(anzahl) + QStringLiteral(" Bilder importiert"));
  lbAnzahl->setVisible(true);
  lbx->setVisible(lbx->count() > 0);
  lbxFehler->setVisible(lbxFehler->count() > 0);
}

bool TfrmImportFotosSchueler::ImportFoto(const QString& AFileName) {
  const TFotoName f = FotoDateinameLesen(AFileName);
  if (f.Name.isEmpty() || f.Vorname.isEmpty()) {
    Fehler(AFileName, QStringLiteral("Name und Vorname fehlen im Dateinamen"));
    return false;
  }
  QList<qint64> treffer;
  for (const Schueler& s : FSchueler)
    if (s.Name.compare(f.Name, Qt::CaseInsensitive) == 0 && s.Vorname.compare(f.Vorname, Qt::CaseInsensitive) == 0 &&
        (!f.Geburtsdatum.isValid() || s.Geburtsdatum == f.Geburtsdatum))
      treffer << s.ID;
  if (treffer.isEmpty()) {
    Fehler(AFileName, QStringLiteral("kein passender Schüler gefunden"));
    return false;
  }
  // A shared name needs the birth date: the picture must not reach the wrong pupil.
  if (treffer.size() > 1) {
    Fehler(AFileName, f.Geburtsdatum.isValid() ? QStringLiteral("mehrere Schüler mit diesem Namen und Geburtsdatum")
                                               : QStringLiteral("mehrere Schüler mit diesem Namen, bitte das "
                                                                "Geburtsdatum im Dateinamen angeben"));
    return false;
  }

  QImageReader reader(QDir(FImageDir).filePath(AFileName));
  // The camera's orientation is applied here; what is stored is a new JPEG without the camera's data.
  reader.setAutoTransform(true);
  const QSize groesse = reader.size();
  QImage bild;
  if (reader.canRead() && (!groesse.isValid() || qint64(groesse.width()) * groesse.height() <= kMaxPixel))
    bild = reader.read();
  if (bild.isNull()) {
    Fehler(AFileName, QStringLiteral("Bild konnte nicht gelesen werden"));
    return false;
  }
  bild = bild.scaledToHeight(200, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
  const QByteArray jpeg = FotoAlsJPEG(bild);
  db::Query q(&dmData->DBConnection,
              QStringLiteral("UPDATE ") + db::quoteIdentifier(FTableName) + QStringLiteral(" SET Bild = :Bild WHERE ID = :ID"));
  q.setParam(QStringLiteral("Bild"), jpeg);
  q.setParam(QStringLiteral("ID"), treffer.first());
  if (jpeg.isEmpty() || !q.execute() || q.rowsAffected() != 1) {
    imgFoto->clear();
    imgFoto->setVisible(false);
    Fehler(AFileName, QStringLiteral("Foto konnte nicht gespeichert werden"));
    return false;
  }
  imgFoto->setPixmap(QPixmap::fromImage(bild));
  imgFoto->setVisible(true);
  QString eintrag = f.Name + QStringLiteral(", ") + f.Vorname;
  if (f.Geburtsdatum.isValid())
    eintrag += QLatin1Char(' ') + f.Geburtsdatum.toString(QStringLiteral("dd.MM.yyyy"));
  else if (!lbx->findItems(eintrag, Qt::MatchExactly).isEmpty())
    eintrag += QStringLiteral(" !!");
  lbx->addItem(eintrag);
  return true;
}

void TfrmImportFotosSchueler::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && FImport) {
    FStop = true;
    return;
  }
  QDialog::keyPressEvent(event);
}

void TfrmImportFotosSchueler::reject() {
  // Closing is not possible while the import runs; Esc stops it after the current picture.
  if (FImport) {
    FStop = true;
    return;
  }
  QDialog::reject();
}
