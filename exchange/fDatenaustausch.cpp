/*
 * Runs the school's data-exchange window, which has an export page, an import page and a hidden
 * log page. Export collects the checked parts into a TAustauschExport and hands it to
 * ExportAustauschdatei. Import opens the chosen file on DBImportExportConnection, asks for options
 * in TfrmDatenaustauschDLGImport, then reads the file with TKLAustauschLeser. Both run with
 * Laufen(true): the pages are disabled, and the log's Abbruch callback keeps events flowing so
 * that closing the window can set FStop. A two-second timer compares the mounted drives with
 * FLaufwerke and points FExportDir at a newly inserted drive.
 */
#include "exchange/fDatenaustausch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStorageInfo>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "core/Data.h"
#include "core/KLDB.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "core/KLSound.h"
#include "exchange/KLDatenaustausch.h"
#include "exchange/KLDatenaustauschImport.h"
#include "exchange/fDatenaustauschDLGImport.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"
#include "school/fDatenLoeschen.h"
#include "school/fVSVersetzung.h"
#include "school/klSchuleSchule.h"

namespace {

// The single message both cloud buttons show; neither button does anything else.
const QString kCloudGesperrt = QStringLiteral("Verbindung zum Cloudspeicher - Funktion in dieser Programmversion gesperrt.");

// Makes one export check box; the tooltip is set only when AHint is not null.
QCheckBox* Teil(const char* AName, const char* AText, const char* AHint, QWidget* AParent) {
  auto* cb = new QCheckBox(QString::fromUtf8(AText), AParent);
  cb->setObjectName(QLatin1String(AName));
  if (AHint) cb->setToolTip(QString::fromUtf8(AHint));
  return cb;
}

// The folders under which removable drives are mounted.
bool IstWechsellaufwerk(const QString& ARoot) {
  // A plain prefix test on the mount root, so any volume under these three folders counts as
  // removable.
  for (const char* basis : {"/media/", "/run/media/", "/mnt/"})
    if (ARoot.startsWith(QLatin1String(basis))) return true;
  return false;
}

}  // namespace

TfrmDatenaustausch::TfrmDatenaustausch(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmDatenaustausch"));
  setMinimumSize(640, 480);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ui::newTitleStrip(QStringLiteral("Datenaustausch innerhalb der Schule"), this));
  pgc = new QTabWidget(this);
  pgc->setObjectName(QStringLiteral("pgc"));
  layout->addWidget(pgc);

  // Page "Daten weitergeben".
  tbsExport = new QWidget(pgc);
  tbsExport->setObjectName(QStringLiteral("tbsExport"));
  auto* e = new QVBoxLayout(tbsExport);
  auto* erklaerung = new QLabel(QStringLiteral(
      "Wenn Sie eigene Daten an Anwender anderer KLW Programme weitergeben möchten, können Sie diese in eine "
      "\"Datenaustauschdatei\" speichern. Kreuzen Sie an, welche Daten die Datei enthalten soll und klicken Sie dann "
      "auf [Datei speichern]."), tbsExport);
  erklaerung->setWordWrap(true);
  e->addWidget(erklaerung);
  auto* folgende = ui::newBoldLabel(QString(), tbsExport);
  folgende->setText(QStringLiteral("Folgende Daten in Datei einfügen:"));
  e->addWidget(folgende);
  cbSchuelerdaten = Teil("cbSchuelerdaten", " Schülerstammdaten", "Schülerstammdaten (Name, Vorname, Geburtsdatum, Stufe, Klasse....)", tbsExport);
  cbSchuelerdaten->setChecked(true);
  cbDokumente = Teil("cbDokumente", " Dokumente und Notizen", "Zusätzliche Dokumente und Notizen zum Schüler", tbsExport);
  cbNotensammlung = Teil("cbNotensammlung", " Notensammlung", nullptr, tbsExport);
  cbSchuldaten = Teil("cbSchuldaten", " Schuldaten • Fächer • Programmeinstellungen", nullptr, tbsExport);
  cbTextbausteine = Teil("cbTextbausteine", " Textbausteinsammlung", nullptr, tbsExport);
  cbFormulare = Teil("cbFormulare", " Formularsammlung", nullptr, tbsExport);
  for (QCheckBox* cb : {cbSchuelerdaten, cbDokumente, cbNotensammlung, cbSchuldaten, cbTextbausteine, cbFormulare}) {
    e->addWidget(cb);
    connect(cb, &QCheckBox::toggled, this, &TfrmDatenaustausch::UpdateButtons);
  }
  lbAnzSchueler = new QLabel(tbsExport);
  lbAnzSchueler->setObjectName(QStringLiteral("lbAnzSchueler"));
  e->addWidget(lbAnzSchueler);
  auto* form = new QFormLayout;
  eErstellername = new QLineEdit(tbsExport);
  eErstellername->setObjectName(QStringLiteral("eErstellername"));
  eErstellername->setToolTip(QStringLiteral(
      "Name des Datei-Ersteller.\r\n\r\nWird dem Empfänger vor dem Einlesen als Information angezeigt."));
  ePasswort = ui::newPasswordEdit(QStringLiteral("ePasswort"), tbsExport);
  ePasswort->setToolTip(QStringLiteral("Dateikennwort\r\n\r\nDie Datenaustauschdatei wird beim Speichern verschlüsselt.\r\n"
                                       "Das Kennwort wird vom Empfänger zum Öffnen benötigt."));
  ePasswortWDH = ui::newPasswordEdit(QStringLiteral("ePasswortWDH"), tbsExport);
  form->addRow(QStringLiteral("Name (Kürzel)"), eErstellername);
  form->addRow(QStringLiteral("Dateikennwort"), ePasswort);
  form->addRow(QStringLiteral("Kennwort wiederholen"), ePasswortWDH);
  e->addLayout(form);
  lbUSBDrive = ui::newBoldLabel(QStringLiteral("lbUSBDrive"), tbsExport);
  lbUSBDrive->setStyleSheet(QStringLiteral("color: #c0171f"));
  e->addWidget(lbUSBDrive);
  btSave = ui::newButton(QStringLiteral("&Datei speichern"), QStringLiteral("btSave"), tbsExport);
  btSave->setToolTip(QStringLiteral("Datenaustauschdatei speichern"));
  btCloudUpload = ui::newButton(QStringLiteral("&Cloud"), QStringLiteral("btCloudUpload"), tbsExport);
  btCloudUpload->setToolTip(QStringLiteral("Datenaustauschdatei auf Cloud-Speicher hochladen"));
  e->addLayout(ui::buttonRow({btCloudUpload, btSave}));
  ui::tabInOrder({btCloudUpload, btSave});
  e->addStretch();
  pgc->addTab(tbsExport, QStringLiteral("Daten weitergeben"));

  // Page "Daten einlesen".
  tbsImport = new QWidget(pgc);
  tbsImport->setObjectName(QStringLiteral("tbsImport"));
  auto* i = new QVBoxLayout(tbsImport);
  auto* kopf = ui::newBoldLabel(QString(), tbsImport, 1.1);
  kopf->setText(QStringLiteral("Daten einlesen"));
  i->addWidget(kopf);
  auto* text = new QLabel(QStringLiteral("Wenn Sie eine \"Datenaustauschdatei\" mit Daten erhalten haben, können Sie diese "
                                         "hier in die eigene Datenbank einlesen.\nKlicken Sie auf [Datei öffnen], um die "
                                         "Datei auszuwählen."),
                          tbsImport);
  text->setWordWrap(true);
  i->addWidget(text);
  i->addWidget(new QLabel(
      QStringLiteral("Wichtig:   (Vorbereitung)\r\n\r\nVor dem Einlesen von neuen Schülern, sollten Sie alte Daten löschen oder "
                     "Schüler, die die Schule \r\nverlassen haben, als Abgänger aussortieren (Klasse=<AB>), damit diese "
                     "nicht mit den neuen \r\nSchülern vermischt werden.\r\n\r\nBitte legen Sie vor dem Einlesen von fremden "
                     "Daten immer eine aktuelle Datensicherung Ihrer eigenen Datenbank an."),
      tbsImport));
  btImport = ui::newButton(QStringLiteral("&Datei öffnen"), QStringLiteral("btImport"), tbsImport);
  btImport->setToolTip(QStringLiteral("Datenaustauschdatei auswählen"));
  btTools = ui::newButton(QStringLiteral(" &Vorbereitung"), QStringLiteral("btTools"), tbsImport);
  btTools->setToolTip(QStringLiteral("Zusatzfunktionen"));
  auto* tools = new QMenu(btTools);
  tools->setObjectName(QStringLiteral("pmnuTools"));
  connect(ui::newMenuItem(tools, QStringLiteral("Vor dem Einlesen Datensicherung anlegen..."), QStringLiteral("pmnuBackup")),
          &QAction::triggered, this, [] { dmData->DBBackup(); });
  tools->addSeparator();
  connect(ui::newMenuItem(tools, QStringLiteral("Vor dem Einlesen Abgänger aussortieren..."), QStringLiteral("pmnuAbgaenger")),
          &QAction::triggered, this, [this] {
            if (klProg->CheckPWAdmin()) TfrmVSVersetzung(this).execute();
          });
  connect(ui::newMenuItem(tools, QStringLiteral("Vor dem Einlesen alte Daten löschen..."), QStringLiteral("pmnuLoeschen")),
          &QAction::triggered, this, [this] {
            if (klProg->CheckPWAdmin()) TfrmDatenLoeschen(this).Execute(QStringLiteral("Schueler"), QString(), 0, QString());
          });
  btTools->setMenu(tools);
  btCloudDownload = ui::newButton(QStringLiteral("&Cloud"), QStringLiteral("btCloudDownload"), tbsImport);
  btCloudDownload->setToolTip(QStringLiteral("Datenaustauschdatei von Cloud-Speicher herunterladen"));
  i->addLayout(ui::buttonRow({btTools, btCloudDownload, btImport}));
  ui::tabInOrder({btTools, btCloudDownload, btImport});
  i->addStretch();
  pgc->addTab(tbsImport, QStringLiteral("Daten einlesen"));

  // The log page; its tab stays hidden.
  tbsMessage = new QWidget(pgc);
  tbsMessage->setObjectName(QStringLiteral("tbsMessage"));
  auto* m = new QVBoxLayout(tbsMessage);
  eMessage = new QPlainTextEdit(tbsMessage);
  eMessage->setObjectName(QStringLiteral("eMessage"));
  eMessage->setReadOnly(true);
  m->addWidget(eMessage);
  // The log page's tab has no title and is hidden right away; ZeigeLog later switches to the page
  // by widget, not by tab.
  pgc->addTab(tbsMessage, QString());
  pgc->setTabVisible(2, false);

  btClose = ui::newButton(QStringLiteral("&Schließen"), QStringLiteral("btClose"), this);
  layout->addLayout(ui::buttonRow({btClose}));

  connect(btSave, &QPushButton::clicked, this, &TfrmDatenaustausch::btSaveClick);
  connect(btImport, &QPushButton::clicked, this, &TfrmDatenaustausch::btImportClick);
  connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCloudUpload, &QPushButton::clicked, this, [] { ui::showMessage(kCloudGesperrt); });
  connect(btCloudDownload, &QPushButton::clicked, this, [] { ui::showMessage(kCloudGesperrt); });
  // Errors of the exchange connection go to the same handler the export uses, so the user sees at
  // most one warning per run.
  DBImportExportConnection.events.onError = [this](int ACode, const QString& AMessage) {
    DBImportExportConnectionError(ACode, AMessage);
  };

  // The timer starts and stops only in execute, and done also stops it, so it never polls drives
  // while the window is closed.
  FLaufwerkTimer = new QTimer(this);
  FLaufwerkTimer->setInterval(2000);
  connect(FLaufwerkTimer, &QTimer::timeout, this, &TfrmDatenaustausch::LaufwerkePruefen);
}

// Closes the exchange file in case the window is destroyed with it still open.
TfrmDatenaustausch::~TfrmDatenaustausch() { DBImportExportConnection.close(); }

bool TfrmDatenaustausch::execute(const QString& AFachKZ) {
  setWindowTitle(KLProgName());
  lbUSBDrive->clear();
  const QString schuljahr = klSchule ? klSchule->Schuljahr : QString();
  bool ok = false;
  // The school year's first four characters give the year, so "2024/25" yields 2024; text that
  // does not start with a number gives 0.
  FSJ = schuljahr.left(4).toInt(&ok);
  if (!ok) FSJ = 0;
  FHJ = klSchule ? klSchule->Halbjahr : 0;
  cbNotensammlung->setText(QStringLiteral(" Notensammlung %1. Halbjahr %2").arg(FHJ).arg(schuljahr));
  // The student count is the number of rows in the main student table, so it reflects the
  // selection made in the main window.
  FAnzSchueler = dmData && dmData->tbSchueler.isActive() ? dmData->tbSchueler.recordCount() : 0;
  lbAnzSchueler->setText(QStringLiteral("Daten für %1 Schüler\n - Schülerauswahl im Hauptfenster -").arg(FAnzSchueler));
  if (!AFachKZ.isEmpty()) cbNotensammlung->setChecked(true);
  // Tab index 1 is the import page; it is hidden when ZusatzAUS is set.
  pgc->setTabVisible(1, !ZusatzAUS);
  UpdateExportAuswahl();
  // Drives mounted before the window opens are taken as the baseline, so they are not reported as
  // newly inserted at the first tick.
  FLaufwerke = Laufwerke();
  FLaufwerkTimer->start();
  const int result = ui::prompter().runModal(*this);
  FLaufwerkTimer->stop();
  return result == QDialog::Accepted;
}

// While an export or import runs, closing only sets FStop: the run sees it through the log's
// Abbruch callback and ends, and the window stays open until it has.
void TfrmDatenaustausch::done(int r) {
  if (FLaeuft) {
    FStop = true;
    return;
  }
  FLaufwerkTimer->stop();
  DBImportExportConnection.close();
  QDialog::done(r);
}

// Counts grade rows of the current school year and half year; when the main window has a search
// filter, SuchtextToSQL appends it so only the selected students count.
void TfrmDatenaustausch::UpdateExportAuswahl() {
  int noten = 0;
  if (dmData && dmData->DBConnection.isOpen()) {
    db::Query q(&dmData->DBConnection,
                QStringLiteral("SELECT COUNT(*) FROM Schueler, Notensammlung\r\nWHERE Notensammlung.SID=Schueler.ID\r\n"
                               "AND Notensammlung.SJ=%1 AND Notensammlung.HJ=%2\r\n")
                        .arg(FSJ)
                        .arg(FHJ) +
                    (dmData->ADBFilterStr.isEmpty() ? QString() : SuchtextToSQL(dmData->ADBFilterStr, QStringLiteral("AND"))));
    // With no open database, or a failed query, noten stays 0 and the grades box is unchecked and
    // disabled.
    if (q.open() && !q.eof()) noten = q.valueAt(0).toInt();
  }
  if (FAnzSchueler < 1) cbSchuelerdaten->setChecked(false);
  if (noten < 1) cbNotensammlung->setChecked(false);
  cbNotensammlung->setEnabled(noten > 0);
  UpdateButtons();
}

// With no students, the student, document and grades boxes are cleared and disabled. With
// students, only the student and document boxes are enabled again: the grades box keeps the state
// UpdateExportAuswahl gave it.
void TfrmDatenaustausch::UpdateButtons() {
  if (FAnzSchueler <= 0)
    for (QCheckBox* cb : {cbSchuelerdaten, cbNotensammlung, cbDokumente}) {
      cb->setChecked(false);
      cb->setEnabled(false);
    }
  else {
    cbSchuelerdaten->setEnabled(true);
    cbDokumente->setEnabled(true);
  }
  bool eins = false;
  for (QCheckBox* cb : {cbSchuelerdaten, cbDokumente, cbNotensammlung, cbSchuldaten, cbTextbausteine, cbFormulare})
    eins = eins || cb->isChecked();
  // Both save buttons need at least one part checked.
  btSave->setEnabled(eins);
  btCloudUpload->setEnabled(eins);
}

void TfrmDatenaustausch::LogZeile(const QString& ALine) { eMessage->appendPlainText(ALine); }

void TfrmDatenaustausch::Laufen(bool ALaeuft) {
  FLaeuft = ALaeuft;
  // FStop is cleared at both the start and the end of a run, so a close request from an earlier
  // run cannot stop the next one.
  FStop = false;
  // Nothing else of the window may start meanwhile (a backup would close the data file).
  tbsExport->setEnabled(!ALaeuft);
  tbsImport->setEnabled(!ALaeuft);
}

// Builds the logging callbacks for one run: each line is appended to the log page.
TAustauschLog TfrmDatenaustausch::NeuesLog() {
  TAustauschLog log;
  log.AZeile = [this](const QString& ALine) { LogZeile(ALine); };
  // The timer is shared so that every copy of the Abbruch callback uses the same clock.
  auto takt = std::make_shared<QElapsedTimer>();
  takt->start();
  log.Abbruch = [this, takt] {
    // Pending events are handled at most once every 50 ms. This keeps the window responsive and
    // lets a close click reach done, without paying for an event pass on every call.
    if (takt->elapsed() >= 50) {
      QCoreApplication::processEvents();
      takt->restart();
    }
    return FStop;
  };
  return log;
}

// Switches to the log page and resets FFehlerGezeigt so the coming run can show a warning again.
void TfrmDatenaustausch::ZeigeLog() {
  pgc->setCurrentWidget(tbsMessage);
  eMessage->clear();
  FFehlerGezeigt = false;
}

// Only the first error code of a run is turned into a warning, and none is shown while DBClosing
// is set; the message text is ignored in favour of AustauschFehlertext.
void TfrmDatenaustausch::DBImportExportConnectionError(int ACode, const QString&) {
  if (FFehlerGezeigt || DBClosing) return;
  FFehlerGezeigt = true;
  ui::showWarning(AustauschFehlertext(ACode));
}

void TfrmDatenaustausch::btSaveClick() {
  // Checked again here because the click handler can be reached while a run is going or when the
  // button state is stale.
  if (FLaeuft || !btSave->isEnabled()) return;
  bool eins = false;
  for (QCheckBox* cb : {cbSchuelerdaten, cbDokumente, cbNotensammlung, cbSchuldaten, cbTextbausteine, cbFormulare})
    eins = eins || cb->isChecked();
  if (!eins) {
    ui::showMessage(QStringLiteral("Bitte kreuzen Sie zunächst an, welche Daten in die Datei eingefügt werden sollen."));
    return;
  }
  // The two password fields must match before the administrator password is even asked for.
  if (ePasswort->text() != ePasswortWDH->text()) {
    ui::showWarning(QStringLiteral("Das Dateikennwort und seine Wiederholung stimmen nicht überein. Bitte geben Sie das "
                                   "Kennwort in beide Felder gleich ein."));
    return;
  }
  // Nothing leaves the data file without the administrator's consent.
  if (!klProg->CheckPWAdmin()) return;
  // An empty password means an unencrypted file, so the user must explicitly choose to go on
  // without one.
  if (ePasswort->text().isEmpty()) {
    if (!ui::confirmAction(KLProgName(), ui::Icon::Warning, QStringLiteral("Hinweis Datenschutz"),
                           QStringLiteral("<b>Sie haben kein \"Dateikennwort\" eingegeben.</b><br><br>In diesem Fall "
                                          "wird die Datenaustauschdatei unverschlüsselt gespeichert und kann auch von "
                                          "unberechtigten Personen gelesen werden.<br><br>Wenn Sie die Datei per "
                                          "E-Mail versenden oder über gemeinsam genutzte Online-Speicher austauschen, "
                                          "sollten Sie unbedingt ein Kennwort vergeben."),
                           QStringLiteral("Weiter ohne Kennwort")))
      return;
  }
  ZeigeLog();
  ExportDatei();
}

void TfrmDatenaustausch::ExportDatei() {
  ui::FileDialog dlg;
  dlg.title = QStringLiteral("Datenaustauschdaten speichern unter");
  dlg.directory = FExportDir;
  dlg.fileName = AustauschDateiname(FSJ, FHJ, eErstellername->text());
  dlg.filter = QStringLiteral("KLW Datenaustauschdatei (*.klwdat);;VX Datenaustauschdatei (*.vxdat)");
  dlg.defaultSuffix = QStringLiteral("klwdat");
  const QString datei = ui::prompter().saveFileName(dlg);
  if (datei.isEmpty()) return;
  // The chosen folder is remembered for the next save or open, until a drive change overwrites or
  // clears it.
  FExportDir = QFileInfo(datei).absolutePath();

  TAustauschExport e;
  e.Datei = datei;
  e.Passwort = ePasswort->text();
  e.Ersteller = eErstellername->text();
  e.SJ = FSJ;
  e.HJ = FHJ;
  e.Schuljahr = klSchule ? klSchule->Schuljahr : QString();
  e.Suchtext = dmData->ADBFilterStr;
  e.Teile = 0;
  // Each checked box adds its part bit to the mask; the list pairs every export box with its
  // TAustauschTeil.
  const QList<std::pair<QCheckBox*, TAustauschTeil>> teile{
      {cbSchuelerdaten, atSchueler}, {cbNotensammlung, atNotensammlung}, {cbDokumente, atDokumente},
      {cbSchuldaten, atSchuldaten},  {cbFormulare, atFormulare},         {cbTextbausteine, atTextbausteine}};
  for (const auto& [cb, teil] : teile)
    if (cb->isChecked()) e.Teile |= teil;
  TAustauschLog log = NeuesLog();
  klProg->ShowWaitInfo(QStringLiteral("Datenaustauschdatei speichern"));
  // Laufen(true) comes after the file dialog, so the pages stay usable while the user picks a
  // name, and Laufen(false) runs before any message is shown.
  Laufen(true);
  const TAustauschErgebnis r = ExportAustauschdatei(e, log, [this](int ACode, const QString& AMessage) {
    DBImportExportConnectionError(ACode, AMessage);
  });
  Laufen(false);
  klProg->HideWaitInfo();
  // A file is written whole or not at all: an earlier one of that name stays as it was.
  if (r.ok())
    PlaySoundRes(QStringLiteral("signal"));
  else
    ui::showWarning(QStringLiteral("Die Datenaustauschdatei \"%1\" wurde nicht gespeichert; eine frühere Datei dieses "
                                   "Namens ist unverändert.")
                        .arg(QFileInfo(datei).fileName()) +
                    // A full disk is the reason for every part: then it alone is said (the log lists the parts).
                    (!r.Dateiproblem.isEmpty() ? QStringLiteral("\n\n") + r.Dateiproblem
                     : r.fehler.isEmpty()      ? QString()
                                               : QStringLiteral("\n\n") + r.fehler.join(QLatin1Char('\n'))));
}

// Import needs the administrator password and a writable database; a running export or import
// blocks it as well.
void TfrmDatenaustausch::btImportClick() {
  if (FLaeuft || !klProg->CheckPWAdmin() || klProg->CheckReadOnly(true)) return;
  ui::FileDialog dlg;
  dlg.title = QStringLiteral("Datenaustauschdatei öffnen");
  dlg.directory = FExportDir;
  dlg.filter = QStringLiteral(
      "KLW Datenaustauschdatei (*.klwdat *.vxdat *.vx7dat);;VX Datenaustauschdatei (*.vxdat);;"
      "VX7 Datenaustauschdatei (*.vx7dat);;KLW Datenaustauschdatei (*.klwdat)");
  const QString datei = ui::prompter().openFileName(dlg);
  if (datei.isEmpty()) return;
  FExportDir = QFileInfo(datei).absolutePath();
  if (!QFileInfo(datei).isFile()) return;
  // No key means the password prompt was cancelled, so nothing is opened.
  const std::optional<QString> key = GetSQLiteFilePassword(datei);
  if (!key) return;
  const QString name = QFileInfo(datei).fileName();
  FFehlerGezeigt = false;
  // The file must both open with the key and pass AustauschDateiLesbar; on either failure the
  // connection is closed before the warning is shown.
  if (!DBImportExportConnection.open(datei, *key, false) || !AustauschDateiLesbar(DBImportExportConnection)) {
    DBImportExportConnection.close();
    ui::showWarning(QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden.").arg(name));
    return;
  }
  // A file without the Einstellungen table is still read; the user is only told that its file
  // information and school data are missing.
  if (!TableExists(DBImportExportConnection, QStringLiteral("Einstellungen")))
    ui::showMessage(QStringLiteral("Die Datei \"%1\" enthält keine Dateiinformation und keine Schuldaten. Es können nur "
                                   "die übrigen enthaltenen Daten eingelesen werden.").arg(name));

  TAustauschImport optionen;
  {
    TfrmDatenaustauschDLGImport dlgImport(this);
    dlgImport.ADBConnection = &DBImportExportConnection;
    dlgImport.AImportFile = datei;
    // The choice to append text is kept across imports as 2 (append) or 0.
    dlgImport.cbImportTextInsertAfter->setChecked(FImportTextInsertPosition == 2);
    if (!dlgImport.execute()) {
      DBImportExportConnection.close();
      return;
    }
    optionen.NotenFilter = dlgImport.NotenFilter;
    optionen.NurNotenEigenerSchueler = dlgImport.cbNurNotenEigenerSchueler->isChecked();
    optionen.SchuelerUpdateArt = dlgImport.cbSchuelerUpdateArt->currentIndex();
    optionen.TextAnfuegen = dlgImport.cbImportTextInsertAfter->isChecked();
    FImportTextInsertPosition = optionen.TextAnfuegen ? 2 : 0;
    const QList<std::pair<QCheckBox*, TAustauschTeil>> teile{
        {dlgImport.cbImportSchuelerdaten, atSchueler}, {dlgImport.cbImportDokumente, atDokumente},
        {dlgImport.cbImportSchuldaten, atSchuldaten},  {dlgImport.cbImportFormulare, atFormulare},
        {dlgImport.cbImportTextbausteine, atTextbausteine}};
    // A part counts only when its box is both checked and enabled; grades come from NotenGewaehlt
    // instead of a check box.
    for (const auto& [cb, teil] : teile)
      if (cb->isChecked() && cb->isEnabled()) optionen.Teile |= teil;
    if (dlgImport.NotenGewaehlt()) optionen.Teile |= atNotensammlung;
  }
  ZeigeLog();
  TAustauschLog log = NeuesLog();
  TKLAustauschLeser leser(DBImportExportConnection, log, optionen);
  Laufen(true);
  const TAustauschErgebnis r = leser.Einlesen(datei);
  Laufen(false);
  // The connection is closed right after reading, before any message, so the exchange file is not
  // held open while the user reads it.
  DBImportExportConnection.close();
  // What was read stays in the action log, also when a part failed.
  if (r.verbunden) klOptions->WriteProtokoll(QStringLiteral("Datenaustauschdatei eingelesen (%1)").arg(name));
  if (r.ok()) {
    PlaySoundRes(QStringLiteral("signal"));
  } else {
    ui::showWarning(QStringLiteral("Die Datei \"%1\" wurde nicht vollständig eingelesen:\n").arg(name) +
                    r.fehler.join(QLatin1Char('\n')));
  }
}

// ---- removable drives

QSet<QString> TfrmDatenaustausch::Wechsellaufwerke() {
  // Collects the roots of valid, ready volumes that IstWechsellaufwerk accepts.
  QSet<QString> roots;
  for (const QStorageInfo& s : QStorageInfo::mountedVolumes())
    if (s.isValid() && s.isReady() && IstWechsellaufwerk(s.rootPath())) roots.insert(s.rootPath());
  return roots;
}

void TfrmDatenaustausch::LaufwerkePruefen() {
  const QSet<QString> jetzt = Laufwerke();
  // The set differences give the drives inserted and removed since the last tick; a drive that was
  // removed and inserted between two ticks goes unnoticed.
  for (const QString& root : jetzt - FLaufwerke) LaufwerkEingelegt(root);
  const QSet<QString> weg = FLaufwerke - jetzt;
  // The baseline is updated before removals are handled, because LaufwerkEntfernt may close the
  // window.
  FLaufwerke = jetzt;
  for (const QString& root : weg) LaufwerkEntfernt(root);
}

void TfrmDatenaustausch::LaufwerkEingelegt(const QString& ARoot) {
  lbUSBDrive->setText(QStringLiteral("Laufwerk %1 eingelegt").arg(ARoot));
  // A newly inserted drive becomes the folder the next save or open dialog starts in.
  FExportDir = ARoot;
}

void TfrmDatenaustausch::LaufwerkEntfernt(const QString& ARoot) {
  lbUSBDrive->setText(QStringLiteral("Laufwerk %1 entfernt").arg(ARoot));
  FExportDir.clear();
  // The program itself ran from that drive: nothing more can be done here.
  const QString root = QDir::cleanPath(ARoot) + QLatin1Char('/');
  if (!ARoot.isEmpty() && klProg && (QDir::cleanPath(klProg->ProgDir()) + QLatin1Char('/')).startsWith(root))
    reject();
}
