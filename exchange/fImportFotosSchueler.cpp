/*
 * Imports pupil photos from a folder of picture files into the Bild column of the pupil table.
 * execute checks the table name, the open database, write access and the administrator password,
 * then runs the dialog. The folder button collects the picture file names; the import button loads
 * every pupil's name words and birth date once and runs ImportFoto for each file. ImportFoto reads
 * the file name, matches it against the loaded pupils, scales the picture and stores it as JPEG in
 * the one matching row. FImport and FStop are shared between the import loop and the Esc and close
 * handlers, so the loop can be stopped between two pictures.
 */
#include "exchange/fImportFotosSchueler.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "core/Data.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "platform/db/Query.h"
#include "platform/db/SqlText.h"
#include "platform/image/PictureReader.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"
#include "windows/school/fDatenblatt.h"

namespace {

// Key in the options section "DATEI" holding the last picture folder; read before and written
// after each run of the dialog.
const QString kBilderordner = QStringLiteral("Bilderordner");

}  // namespace

// Used for both sides of the comparison, so file names and database names go through the same
// steps. Example: "Müller,  Zoë" splits into "Müller" and "Zoë", loses its marks after
// decomposition and becomes "muller" and "zoe".
QStringList FotoNamensteile(const QString& AText) {
  // Runs of separators count as one, and empty parts are dropped.
  static const QRegularExpression trenner(QStringLiteral("[_,\\s]+"));
  QStringList teile = AText.split(trenner, Qt::SkipEmptyParts);
  for (QString& t : teile) {
    // Case and accents aside: "Zoë" in the data file is "Zoe" in a file name, also when the file system
    // keeps the accent as a character of its own.
    QString ohne;
    for (const QChar c : t.normalized(QString::NormalizationForm_D))
      if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_SpacingCombining &&
          c.category() != QChar::Mark_Enclosing)
        ohne += c;
    t = ohne.toCaseFolded();
  }
  return teile;
}

// Example "Kurz_Anna Maria_ddmmjjjj.jpg": the base name splits into four words, the last is taken
// as date (digits 1-2 day, 3-4 month, 5-8 year), the name is cut to "Kurz_Anna Maria_", and
// splitting at "_" gives Name "Kurz" and Vorname "Anna Maria". Commas are turned into "_" first,
// so "Kurz, Anna" splits the same way.
TFotoName FotoDateinameLesen(const QString& AFileName) {
  QString name = QFileInfo(AFileName).completeBaseName();
  name.replace(QLatin1Char(','), QLatin1Char('_'));
  static const QRegularExpression trenner(QStringLiteral("[_\\s]+"));
  QStringList woerter = name.split(trenner, Qt::SkipEmptyParts);
  TFotoName f;
  // A last part of digits (and dots) is the birth date; only "ddmmjjjj" of a real day gives one.
  static const QRegularExpression datumsteil(QStringLiteral("^[0-9.]*[0-9][0-9.]*$"));
  // At least three words are needed, so in a two-word name a trailing number stays part of the
  // name. A digit part like "1.2" is removed but gives no date, and eight digits of no real day
  // give an invalid date; in both cases the match then goes by name alone.
  if (woerter.size() > 2 && datumsteil.match(woerter.last()).hasMatch()) {
    const QString datum = woerter.takeLast();
    static const QRegularExpression ddmmjjjj(QStringLiteral("^[0-9]{8}$"));
    if (ddmmjjjj.match(datum).hasMatch())
      f.Geburtsdatum = QDate(datum.mid(4, 4).toInt(), datum.mid(2, 2).toInt(), datum.mid(0, 2).toInt());
    // The date is cut off the name, with what separated it.
    name.truncate(name.lastIndexOf(datum));
  }
  // With fewer than two words Vorname and Teile stay empty, and ImportFoto rejects the file.
  if (woerter.size() < 2) {
    f.Name = woerter.value(0);
    return f;
  }
  // Family name before the first "_", first names after it; without "_" the first word is the family name.
  QStringList teile = name.split(QLatin1Char('_'), Qt::SkipEmptyParts);
  for (QString& t : teile) t = t.simplified();
  teile.removeAll(QString());
  if (teile.size() >= 2) {
    f.Name = teile.takeFirst();
    f.Vorname = teile.join(QLatin1Char(' '));
  } else {
    f.Name = woerter.takeFirst();
    f.Vorname = woerter.join(QLatin1Char(' '));
  }
  // Family name words come first, so the comparison in ImportFoto also depends on the order:
  // "Anna_Kurz" does not match "Kurz, Anna".
  f.Teile = FotoNamensteile(f.Name + QLatin1Char(' ') + f.Vorname);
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
  // The result controls are hidden on each run and shown again only by a folder choice or an
  // import.
  for (QWidget* w : {static_cast<QWidget*>(lbAnzahl), static_cast<QWidget*>(lbBilderordner),
                     static_cast<QWidget*>(lbx), static_cast<QWidget*>(lbxFehler), static_cast<QWidget*>(btImport)})
    w->setVisible(false);
  FImageDir = klOptions->ReadDBString(QStringLiteral("DATEI"), kBilderordner, QString());
  const bool ok = ui::prompter().runModal(*this) == QDialog::Accepted;
  // Written whether the dialog was closed or not, so the folder last chosen is offered next time.
  klOptions->WriteDBString(QStringLiteral("DATEI"), kBilderordner, FImageDir);
  ui::prompter().setBusyCursor(false);
  return ok;
}

// The file list is cleared and the import button hidden first, so a cancelled choice or a folder
// without pictures leaves nothing to import. Endings are compared in upper case, so ".jpg" and
// ".Jpeg" both count.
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

// Loads every row of the table once per import, so pupils changed elsewhere during the dialog are
// seen by the next import. Only the first ten characters of the birth date are read as ISO date;
// anything else gives an invalid date, which never equals a date from a file name.
bool TfrmImportFotosSchueler::SchuelerLaden() {
  FSchueler.clear();
  db::Query q(&dmData->DBConnection, QStringLiteral("SELECT ID, Name, Vorname, Geburtsdatum FROM ") +
                                         db::quoteIdentifier(FTableName));
  if (!q.open()) return false;
  for (bool row = !q.eof(); row; row = q.next())
    FSchueler.append({q.valueAt(0).toLongLong(),
                      FotoNamensteile(q.asString(QStringLiteral("Name")) + QLatin1Char(' ') +
                                      q.asString(QStringLiteral("Vorname"))),
                      QDate::fromString(q.asString(QStringLiteral("Geburtsdatum")).left(10), Qt::ISODate)});
  return true;
}

void TfrmImportFotosSchueler::Fehler(const QString& AFileName, const QString& AGrund) {
  lbxFehler->addItem(AFileName + QStringLiteral(": ") + AGrund);
}

// While the loop runs, FImport is set and all buttons are disabled so no second import or folder
// change can start. processEvents repaints the progress and lets Esc set FStop, which is checked
// after each file, so the current picture is always finished.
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
  // Each list is shown only when it has entries.
  lbx->setVisible(lbx->count() > 0);
  lbxFehler->setVisible(lbxFehler->count() > 0);
}

bool TfrmImportFotosSchueler::ImportFoto(const QString& AFileName) {
  const TFotoName f = FotoDateinameLesen(AFileName);
  if (f.Name.isEmpty() || f.Vorname.isEmpty()) {
    Fehler(AFileName, QStringLiteral("Name und Vorname fehlen im Dateinamen"));
    return false;
  }
  // Family name and every first name must match whole: "Kurz_Anna Maria" is not "Kurz, Anna".
  QList<qint64> treffer;
  for (const Schueler& s : FSchueler)
    if (s.Teile == f.Teile && (!f.Geburtsdatum.isValid() || s.Geburtsdatum == f.Geburtsdatum)) treffer << s.ID;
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

  // The camera's orientation is applied here; what is stored is a new JPEG without the camera's data.
  const QString pfad = QDir(FImageDir).filePath(AFileName);
  QImage bild = image::readPictureFile(pfad, true);
  if (bild.isNull()) {
    // The reader's sentence says why: too large, of a refused kind, or damaged.
    const QString grund = image::pictureFileProblem(pfad, AFileName);
    Fehler(AFileName, grund.isEmpty() ? QStringLiteral("Bild konnte nicht gelesen werden") : grund);
    return false;
  }
  // Height 200 with proportional width; RGB32 drops any alpha channel before the JPEG is made.
  bild = bild.scaledToHeight(200, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
  const QByteArray jpeg = FotoAlsJPEG(bild);
  db::Query q(&dmData->DBConnection,
              QStringLiteral("UPDATE ") + db::quoteIdentifier(FTableName) + QStringLiteral(" SET Bild = :Bild WHERE ID = :ID"));
  q.setParam(QStringLiteral("Bild"), jpeg);
  q.setParam(QStringLiteral("ID"), treffer.first());
  // Exactly one changed row counts as stored; an empty JPEG also counts as failure, and the
  // preview is cleared so it does not show a picture that was not saved.
  if (jpeg.isEmpty() || !q.execute() || q.rowsAffected() != 1) {
    imgFoto->clear();
    imgFoto->setVisible(false);
    Fehler(AFileName, QStringLiteral("Foto konnte nicht gespeichert werden"));
    return false;
  }
  imgFoto->setPixmap(QPixmap::fromImage(bild));
  imgFoto->setVisible(true);
  // Equal text with no date means the same file-name words matched the same single pupil again, so
  // this photo replaced the one stored before; " !!" marks that.
  QString eintrag = f.Name + QStringLiteral(", ") + f.Vorname;
  if (f.Geburtsdatum.isValid())
    eintrag += QLatin1Char(' ') + f.Geburtsdatum.toString(QStringLiteral("dd.MM.yyyy"));
  else if (!lbx->findItems(eintrag, Qt::MatchExactly).isEmpty())
    eintrag += QStringLiteral(" !!");
  lbx->addItem(eintrag);
  return true;
}

// Esc only requests a stop while importing; otherwise QDialog handles it as usual.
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
