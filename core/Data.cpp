#include "core/Data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "core/KLDB.h"
#include "core/KLDBFehler.h"
#include "platform/db/LostFileToHandler.h"
#include "core/KLEinstellungen.h"
#include "core/KLFile.h"
#include "core/KLProg.h"
#include "core/KLSchuelerSperre.h"
#include "core/KLStores.h"
#include "core/KLSystem.h"
#include "core/Kldate.h"
#include "core/Progini.h"
#include "core/fDBNew.h"
#include "platform/db/AfterTransaction.h"
#include "platform/db/FileStateReadOnce.h"
#include "platform/db/FileKeyChange.h"
#include "platform/db/Reading.h"
#include "platform/db/SqlText.h"
#include "platform/sys/Clock.h"
#include "platform/sys/FileReplace.h"
#include "platform/sys/LongStep.h"
#include "platform/sys/NetworkDisk.h"
#include "platform/sys/TempFolder.h"
#include "platform/ui/HeldMessages.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Repainting.h"
#include "platform/sys/FileReplace.h"

TdmData* dmData = nullptr;
TSchuelerTabelle SchuelerTabelle;

QString Auswahlfach;
int TextfeldZoom = 120;
bool ZusatzAUS = false;
bool SchuldatenAUS = false;
bool SchuelerRO = false;
bool VornotenAUS = false;
bool DokumenteAUS = false;
bool DruckenAdmin = false;

bool AbgaengerAUS = false;

bool DruckNotenAlsText = false;
bool DruckDNotenAlsText = false;
bool FormularkopfEinfuegen = false;
QString AuswahlSchuljahr;
int AuswahlSJ = 0;
int AuswahlHJ = 0;
QString AuswahlKlasse;
QString AuswahlDatenfeld;
QString AuswahlTitel;
QString AuswahlFilter;
QString AuswahlSchulform;
int AuswahlStufe = 0;
QString AuswahlKategorie;
int AuswahlJahr = 0;
int AuswahlMonat = 0;
int AuswahlFormularID = 0;
QString AuswahlFormularKategorie;

namespace {

const QString kFileFilter = QStringLiteral("KLW Kladdedatei (*.klwkd)");

// SQLite's code for a file that reports damage.
constexpr int SQLITE_CORRUPT_CODE = 11;

const QString kOeffnenWarten = QStringLiteral("Datei wird geöffnet ...");

// The open file was written by a program that does not heed its mark (an older one, another tool), and
// the user was told: once per open.
bool FremdGeschriebenGemeldet = false;

void Busy(bool ABusy) { ui::prompter().setBusyCursor(ABusy); }

void HideWait() {
  if (klProg) klProg->HideWaitInfo();
}

QString CantOpenText(const QString& AFileName) {
  return QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden.").arg(QFileInfo(AFileName).fileName());
}

// Columns that files of earlier versions lack, with the statement that adds each.
using ColumnList = QList<QPair<QString, QString>>;

const ColumnList& SchuelerMigration() {
  static const ColumnList columns{
      {"MLock", "ALTER TABLE Schueler ADD COLUMN \"MLock\" BOOLEAN"},
      {"Rufname", "ALTER TABLE Schueler ADD COLUMN \"Rufname\"  VARCHAR(60)"},
      {"SJ", "ALTER TABLE Schueler ADD COLUMN \"SJ\" INTEGER"},
      {"HJ", "ALTER TABLE Schueler ADD COLUMN \"HJ\" INTEGER"},
  };
  return columns;
}

const ColumnList& DokumenteMigration() {
  static const ColumnList columns{
      {"GUID", "ALTER TABLE Dokumente ADD COLUMN \"GUID\" VARCHAR(80)"},
      {"CODE", "ALTER TABLE Dokumente ADD COLUMN \"CODE\" VARCHAR(100)"},
      {"PID", "ALTER TABLE Dokumente ADD COLUMN \"PID\" INTEGER"},
      {"Daten", "ALTER TABLE Dokumente ADD COLUMN \"Daten\" BLOB"},
      {"Bezeichnung", "ALTER TABLE Dokumente ADD COLUMN \"Bezeichnung\" VARCHAR(150)"},
      {"MI", "ALTER TABLE Dokumente ADD COLUMN \"MI\" INTEGER"},
      {"Status", "ALTER TABLE Dokumente ADD COLUMN \"Status\" INTEGER"},
      {"DatumV", "ALTER TABLE Dokumente ADD COLUMN \"DatumV\" DATE"},
      {"Bearbeiter", "ALTER TABLE Dokumente ADD COLUMN \"Bearbeiter\" VARCHAR(100)"},
  };
  return columns;
}

// Default selection lists: category and resource, filled in this order.
const QList<QPair<QString, QString>>& DefaultLists() {
  static const QList<QPair<QString, QString>> lists{
      {"STAAT", "TXT_VorgabeSTAAT"},           {"KONFESSION", "TXT_VorgabeKONFESSION"},
      {"RE", "TXT_VorgabeRE"},                 {"PF", "TXT_VorgabePF"},
      {"FS", "TXT_VorgabeFS"},                 {"HS", "TXT_VorgabeHS"},
      {"KURS", "TXT_VorgabeKURS"},             {"PROFIL", "TXT_VorgabePROFIL"},
      {"SCHULFORM", "TXT_VorgabeSCHULFORM"},   {"ABSCHLUSS", "TXT_VorgabeABSCHLUSS"},
      {"NKZ", "TXT_VorgabeNOTENKUERZEL"},      {"FACHGRUPPE", "TXT_VorgabeFACHGRUPPE"},
  };
  return lists;
}

}  // namespace

// The sentence of the data file's folder out of reach, once said: said again only after the file was
// back. Kept for the one data module of the run.
static QString gFortGesagt;

// ---- the data module

TdmData::TdmData()
    : QY(&DBConnection),
      QYPrint(&DBConnection),
      QYAuswahl(&DBConnection),
      tbSchueler(&DBConnection),
      FMainTableName(QStringLiteral("Schueler")) {
  gFortGesagt.clear();
  DBConnection.events.afterConnect = [this] { DBConnectionAfterConnect(); };
  DBConnection.events.beforeDisconnect = [this] { DBConnectionBeforeDisconnect(); };
  DBConnection.events.afterDisconnect = [this] { DBConnectionAfterDisconnect(); };
  DBConnection.events.onError = [this](int code, const QString& message) { DBConnectionError(code, message); };
  DBConnection.events.beforeCommit = [this] { return UseLockLost(); };
  // A file whose share came back is taken back only while its mark is still this program's: else
  // another program may have worked in it meanwhile. A mark the share or stick lost with the drop is
  // written again, unless another program's stands there now.
  DBConnection.events.mayReopen = [this](const QString& APfad) {
    if (QFileInfo(APfad).absoluteFilePath() == QFileInfo(DBConnection.fileName()).absoluteFilePath())
      return FSperre.stillHeld();
    // Its stick came back under another mount point: the mark goes along, unless another program's
    // stands there.
    sys::UseLock dort;
    if (dort.take(APfad) != sys::UseLock::Result::Taken) return false;
    FSperre = std::move(dort);
    return true;
  };
  DBConnection.events.afterReopen = [this] {
    gFortGesagt.clear();
    FGesagtesProblem.clear();
    SitzungEinstellen();
    // Found under another mount point: the program goes on with the file there.
    if (klProg && DBConnection.fileName() != klProg->AFileName) {
      klProg->AFileName = DBConnection.fileName();
      FLetzteDatei = DBConnection.fileName();
      struct stat ordner {};
      FLetzterOrdner = ::stat(QFile::encodeName(QFileInfo(FLetzteDatei).absolutePath()).constData(), &ordner) == 0
                           ? quint64(ordner.st_dev)
                           : 0;
    }
  };
  DBConnection.setFileNoun(QStringLiteral("Die Datendatei"));
  // No writer of the program replaces or removes the open data file (or its journals).
  sys::setProtectedFiles([this] { return DBConnection.isOpen() ? QStringList{DBConnection.fileName()} : QStringList(); });
  tbSchueler.setTable(FMainTableName);
  // Only the main window's grid fields come with the rows, so opening a file and each keystroke in the
  // search box read thousands of pupils quickly; the other fields of the current pupil are read when a
  // window asks for them.
  tbSchueler.setEagerColumns({"M", "Name", "Vorname", "SNR", "Geschlecht", "Geburtsdatum", "Schulform", "Stufe",
                              "Klasse", "Abschluss", "NV", "MIK", "MLock"});
  tbSchueler.events.onNewRecord = [this](db::Dataset& ds) { return tbSchuelerNewRecord(ds); };
  tbSchueler.events.beforePost = [this](db::Dataset& ds) { return tbSchuelerBeforePost(ds); };
  tbSchueler.events.withPost = [](db::Dataset& ds) { return !SchuelerTabelle.Mitschreiben || SchuelerTabelle.Mitschreiben(ds); };
  tbSchueler.events.beforeDelete = [this](db::Dataset& ds) { return tbSchuelerBeforeDelete(ds); };
  tbSchueler.events.onPostError = [this](db::Dataset& ds, int, const QString&) { return tbSchuelerError(ds); };
  tbSchueler.events.onDeleteError = [this](db::Dataset& ds, int, const QString&) { return tbSchuelerError(ds); };
}

TdmData::~TdmData() {
  // The program ends (or a test frees the module): the connection closes without events, and the
  // print-selection values of this run are forgotten.
  DBConnection.events = {};
  tbSchueler.events = {};
  sys::setProtectedFiles({});
  DBConnection.close();
  AuswahlSchuljahr.clear();
  AuswahlKlasse.clear();
  AuswahlDatenfeld.clear();
  AuswahlTitel.clear();
  AuswahlFilter.clear();
  AuswahlSchulform.clear();
  AuswahlKategorie.clear();
  AuswahlFormularKategorie.clear();
  AuswahlSJ = AuswahlHJ = AuswahlStufe = AuswahlJahr = AuswahlMonat = AuswahlFormularID = 0;
}

// ---- connection events

void TdmData::DBConnectionAfterConnect() {
  gFortGesagt.clear();
  if (klProg) klProg->DBOpen = DBConnection.isOpen();
}

void TdmData::DBConnectionBeforeDisconnect() {
  Busy(true);
  // Lets SQLite refresh its statistics.
  DBConnection.exec(QStringLiteral("PRAGMA optimize"));
  Busy(false);
}

void TdmData::DBConnectionAfterDisconnect() {
  if (klProg) klProg->DBOpen = false;
}

void TdmData::DBConnectionError(int ACode, const QString& AMessage) {
  Q_UNUSED(AMessage);  // SQLite's English text tells the user nothing the code does not; the log has it
  if (DBClosing) return;
  const QString problem = DBConnection.fileProblem();
  if (FOpening) {
    if (FOpeningError == 0) {
      FOpeningError = ACode;
      FOpeningProblem = problem;
    }
    return;
  }
  // A file another program took away is said once; what fails after that until it is closed is the
  // same story.
  if (FDateiVerloren) return;
  // A full or write-protected disk, or the file gone: what happened and what to do, not a code.
  if (!problem.isEmpty()) {
    // A folder out of reach (a pulled stick, a dropped share) is said once until the file is back (opened
    // again where it came back): every read of a window would say it again, and each box would take the
    // keys typed next.
    const bool fort = !DBConnection.fileLost() && !QFileInfo::exists(DBConnection.fileName());
    // A step that said it in its own box (ProblemGesagt) has said it too: the reads after it say nothing.
    if (fort && (problem == gFortGesagt || problem == FGesagtesProblem)) return;
    gFortGesagt = fort ? problem : QString();
    FDateiVerloren = DBConnection.fileLost();
    FGesagtesProblem = problem;
    // Said once the step that failed has let go of the file (its rollback), not while it holds it.
    db::afterTransaction(DBConnection, [problem] { ui::showWarning(problem); });
    // The main window closes the file once the step that failed has ended, also one that is no command
    // of its own (a mark set in the grid).
    if (FDateiVerloren && frmMainWidget)
      QMetaObject::invokeMethod(frmMainWidget, "RefreshMainWindow", Qt::QueuedConnection);
    if (klProg) klProg->DBOpen = DBConnection.isOpen();
    return;
  }
  db::afterTransaction(DBConnection, [this, ACode] { ShowCodeMessage(ACode); });
  if (klProg) klProg->DBOpen = DBConnection.isOpen();
}

void TdmData::ShowCodeMessage(int ACode) {
  // SQLite's code tells a teacher nothing: what it means, in words.
  switch (ACode) {
    case 5:
      ShowMeldung(130);
      break;
    case 26:
      // A wrong key reads the same as a file of another kind.
      ui::showWarning(QStringLiteral("Das Kennwort passt nicht zur Datei, oder die Datei ist keine Datendatei dieses "
                                     "Programms."));
      break;
    default:
      ui::showWarning(DatenbankFehlerText(ACode));
  }
}

// ---- pupil-table events

bool TdmData::tbSchuelerNewRecord(db::Dataset& ADataSet) {
  if (SchuelerTabelle.SetDefaults) SchuelerTabelle.SetDefaults(ADataSet);
  return true;
}

bool TdmData::tbSchuelerBeforePost(db::Dataset& ADataSet) {
  // A locked pupil keeps his data, whichever window tries to write it; marking and unlocking still work,
  // and nothing else is normalised into his row meanwhile.
  if (SchuelerGesperrtGespeichert(ADataSet)) {
    if (SchuelerNurMarkeGeaendert(ADataSet)) return true;
    ADataSet.cancel();
    ui::prompter().beep();
    ui::showMessage(kSchuelerGesperrt);
    return false;
  }
  if (ADataSet.state() == db::Dataset::State::Insert) {
    const QString name = ADataSet.asString(QStringLiteral("Name"));
    const QString vorname = ADataSet.asString(QStringLiteral("Vorname"));
    const QDate geburtsdatum = ADataSet.asDate(QStringLiteral("Geburtsdatum"));
    if (SchuelerTabelle.Exists && SchuelerTabelle.Exists(name, vorname, geburtsdatum)) {
      ui::prompter().beep();
      ADataSet.cancel();
      ui::showWarning(name + QStringLiteral(", ") + vorname + QStringLiteral(" geb. ") +
                      DateToText(QStringLiteral("dd.mm.yyyy"), geburtsdatum) +
                      QStringLiteral(" ist in der Schülerdatenbank bereits vorhanden."));
      return false;
    }
  }
  // A row without a name is cancelled there, and the post stops.
  if (SchuelerTabelle.Normalize) SchuelerTabelle.Normalize(ADataSet);
  return true;
}

bool TdmData::tbSchuelerBeforeDelete(db::Dataset& ADataSet) {
  if (!klProg || ADataSet.recordCount() < 1) return false;
  if (ADataSet.asBool(QStringLiteral("MLock"))) {
    ui::prompter().beep();
    ui::showMessage(kSchuelerGesperrt);
    return false;
  }
  if (!klProg->CheckPWAdmin()) return false;
  // The pupil's grades and documents go with the row in one transaction, so a failure half-way leaves
  // no pupil without grades nor grades without their pupil. The table's own DELETE that follows finds
  // the row gone and only takes it out of the grid.
  const quint64 fehlerVorher = DBConnection.errorCount();
  bool geloescht = false;
  {
    // Said once, below, with the reason; a file another program took away is said by the handler.
    const db::LostFileToHandler still(DBConnection);
    geloescht = SchuelerTabelle.Delete && SchuelerTabelle.Delete(int(ADataSet.asInteger(QStringLiteral("ID"))));
  }
  if (geloescht) return true;
  const bool grund = DBConnection.errorCount() != fehlerVorher && !(DBConnection.fileLost() && FDateiVerloren);
  if (grund && !DBConnection.fileProblem().isEmpty()) ProblemGesagt(DBConnection.fileProblem());
  ui::showWarning(QStringLiteral("%1, %2 konnte nicht gelöscht werden. Schülerdaten, Noten und Dokumente sind "
                                 "unverändert.")
                      .arg(ADataSet.asString(QStringLiteral("Name")), ADataSet.asString(QStringLiteral("Vorname"))) +
                  (grund ? QStringLiteral("\n\n") + DatenbankFehlerText(DBConnection) : QString()));
  return false;
}

bool TdmData::tbSchuelerError(db::Dataset& ADataSet) {
  Q_UNUSED(ADataSet);
  // The failure has been said. What was typed stays pending when the disk or folder kept it out (full,
  // write-protected, out of reach): it can be saved again once that is mended. Else it is cancelled.
  return DBConnection.fileProblem().isEmpty() || DBConnection.fileLost();
}

// ---- choosing a file

bool TdmData::DBSelect() {
  if (FOpenDir.isEmpty() && klProg) FOpenDir = klProg->DataDir();
  ui::FileDialog dlgOpen;
  dlgOpen.title = QStringLiteral("Datei öffnen");
  dlgOpen.directory = FOpenDir;
  dlgOpen.filter = kFileFilter;
  const QString fileName = ui::prompter().openFileName(dlgOpen);
  if (fileName.isEmpty()) return false;
  ADBFilterStr.clear();
  FOpenDir = QFileInfo(fileName).absolutePath();
  klProg->AFileName = fileName;
  DBOpen();
  return true;
}

bool TdmData::DBNew() {
  if (FSaveDir.isEmpty() && klProg) FSaveDir = klProg->DataDir();
  const QString proposed = QStringLiteral("KLW Zeugnisnoten %1.klwkd").arg(SchuljahrText(QStringLiteral("-"), sys::today()));
  ui::FileDialog dlgSave;
  dlgSave.title = QStringLiteral("Neue Datei speichern unter");
  dlgSave.directory = FSaveDir;
  // A link under the name, also one pointing nowhere, takes the name as a file does.
  const QFileInfo vorschlag(JoinPath(FSaveDir, proposed));
  dlgSave.fileName = vorschlag.exists() || vorschlag.isSymLink() ? QStringLiteral("*.klwkd") : proposed;
  dlgSave.filter = kFileFilter;
  dlgSave.defaultSuffix = QStringLiteral("klwkd");
  // An existing file is opened, as the message below says; no overwrite question contradicts it.
  dlgSave.confirmOverwrite = false;
  const QString fileName = ui::prompter().saveFileName(dlgSave);
  if (fileName.isEmpty()) return false;
  FSaveDir = QFileInfo(fileName).absolutePath();
  if (QFileInfo::exists(fileName))
    ui::showMessage(QStringLiteral("Die Datei \"%1\" existiert bereits und wird jetzt neu geöffnet.")
                        .arg(QFileInfo(fileName).fileName()));
  klProg->AFileName = fileName;
  DBOpen();
  return true;
}

// ---- opening

bool TdmData::DBOpen(const QString& APassword) {
  if (!klProg || klProg->AFileName.isEmpty()) return false;
  const QString fileName = klProg->AFileName;
  KLDateiNeu = TKLDateiNeu();
  bool neueDatei = false;
  std::optional<QString> password;  // nothing: the wizard or the password prompt was cancelled
  // The existing file first opens on a connection of its own: a wrong key, a foreign or a damaged file
  // ends there, and nothing is written into it. Once checked, that connection becomes the data module's:
  // the key is derived once, not for every connection (the derivation is most of an open's time).
  db::Connection probe;  // no error handler: the failure is shown once below
  const QFileInfo info(fileName);
  // Until the new file has shown that it opens, a file open before stays open, and so does its name:
  // every refusal up to the close below leaves both as they were.
  const auto abgelehnt = [this] {
    if (DBConnection.isOpen()) klProg->AFileName = DBConnection.fileName();
    return false;
  };
  // A link that points nowhere is no free name: a new file would be made where the link points, in a
  // folder someone else may control.
  struct stat benannt {};
  const bool hatNamen = ::lstat(QFile::encodeName(fileName).constData(), &benannt) == 0;
  const int namensFehler = hatNamen ? 0 : errno;
  if (hatNamen && S_ISLNK(benannt.st_mode) && !info.exists()) {
    ui::showMessage(QStringLiteral("\"%1\" ist eine Verknüpfung auf \"%2\", und diese Datei gibt es nicht. Dort wird "
                                   "keine neue Datei angelegt; bitte wählen Sie einen anderen Dateinamen.")
                        .arg(info.fileName(), QDir::toNativeSeparators(info.symLinkTarget())));
    return abgelehnt();
  }
  // A file whose folder is out of reach (a share dropped, a stick pulled) is no new file.
  if (!hatNamen && NichtErreichbar(fileName, namensFehler)) return abgelehnt();
  // A named pipe, a device or a folder is no data file: reading it could block, and it must not reach
  // the wizard as an "empty" file.
  if (info.exists() && !info.isFile()) {
    ui::showMessage(QStringLiteral("\"%1\" ist keine gewöhnliche Datei und kann nicht geöffnet werden.").arg(info.fileName()));
    return abgelehnt();
  }
  // Another program working in the file is told before the password: the user reads it or leaves it.
  sys::UseLock sperre;
  QString nurLesen;
  if (info.exists() && !TakeUseLock(fileName, sperre, nurLesen)) return abgelehnt();
  // The file is opened in the folder its mark stands in, or not at all: a colleague may rename the folder
  // away and put another under its name while the password is typed.
  probe.requireFolder(sperre.folderId());
  // An empty file another program holds is being set up there: it is neither set up nor removed here.
  if (info.exists() && info.size() == 0 && !nurLesen.isEmpty()) {
    ui::showMessage(QStringLiteral("Die Datei \"%1\" ist leer: sie wird gerade in einem anderen Programm als neue "
                                   "Datei eingerichtet. Bitte öffnen Sie sie, sobald sie dort fertig ist.")
                        .arg(info.fileName()));
    return abgelehnt();
  }
  // A file on a disk mounted for reading only opens for reading, with the sign and the reason (said once
  // it stands open): nothing is typed that only its save would refuse.
  QString hinweis;
  if (info.exists() && info.size() > 0 && nurLesen.isEmpty() && sys::diskProblem(fileName) == EROFS) {
    nurLesen = QStringLiteral("Der Datenträger von \"%1\" ist schreibgeschützt (etwa ein USB-Stick, der nur zum Lesen "
                              "eingebunden ist): In die Datei \"%2\" kann nichts gespeichert werden. Um etwas zu "
                              "ändern, heben Sie den Schreibschutz auf und öffnen Sie die Datei erneut.")
                   .arg(QDir::toNativeSeparators(info.absolutePath()), info.fileName());
    hinweis = nurLesen + QStringLiteral(" Sie ist hier deshalb schreibgeschützt geöffnet: Sie sehen alle Daten, "
                                        "können aber nichts ändern.");
  }
  // An empty file (a copy broken off, or made by hand) holds no data: it is set up like a new file,
  // so it gets the wizard's password instead of becoming an unencrypted data file unasked.
  if (!info.exists() || info.size() == 0) {
    TfrmDBNew frm;
    frm.SetMusterschuelerAnzahl(DBNewMusterschuelerAnzahl ? DBNewMusterschuelerAnzahl() : 0);
    if (frm.execute()) {
      password = frm.Dateikennwort;
      KLDateiNeu.Bundesland = frm.cbBundesland->currentText();
      KLDateiNeu.Name = frm.edName->text();
      KLDateiNeu.PLZ = frm.edPLZ->text();
      KLDateiNeu.Ort = frm.edOrt->text();
      KLDateiNeu.Musterformulare = frm.cbMusterformulare->isChecked();
      KLDateiNeu.Mustertextbausteine = frm.cbMusterTextbausteine->isChecked();
      KLDateiNeu.Musterdaten = frm.cbMusterdaten->isChecked();
      neueDatei = true;
    }
  } else {
    password = APassword.isEmpty() ? GetSQLiteFileKey(fileName, &probe) : std::optional<QString>(APassword);
  }
  if (!password) return abgelehnt();
  // Another program made the file while the wizard was open: it is that program's, not to be set up here.
  struct stat jetzt {};
  if (neueDatei && !hatNamen && ::lstat(QFile::encodeName(fileName).constData(), &jetzt) == 0) {
    ui::showMessage(db::createdElsewhereText(fileName));
    return abgelehnt();
  }

  if (!neueDatei) {
    QString problem;
    int code = 0;
    Busy(true);
    if (probe.isOpen() || probe.open(fileName, *password, false)) {
      // The check walks the pages of two tables: on a share that waits, away from the window, and in
      // one read transaction (each statement of its own would ask the share for the file again).
      const quint64 fehlerVorher = probe.errorCount();
      sys::runLongStep(kOeffnenWarten, [&] {
        const db::ReadTransaction lesen(probe);
        problem = DataFileProblem(probe, fileName);
      });
      // A page its disk could not read is the disk's fault, not the file's.
      if (!problem.isEmpty() && probe.errorCount() != fehlerVorher && !probe.fileProblem().isEmpty())
        problem = CantOpenText(fileName) + QStringLiteral("\n\n") + probe.fileProblem();
    } else if (!probe.fileProblem().isEmpty())
      problem = CantOpenText(fileName) + QStringLiteral("\n\n") + probe.fileProblem();
    else
      code = probe.lastErrorCode();
    Busy(false);
    if (code || !problem.isEmpty()) {
      ShowOpenRefused(fileName, code, problem);
      return abgelehnt();
    }
    // Every byte of the file once from its disk, as it lies there (quick beside a check of its pages): a
    // place the disk cannot read opens the file for reading only, said now, not at some later step.
    bool lesefehler = false;
    // Not on a network share: there the whole read is slow, and it is no stick whose cells go bad.
    if (probe.isOpen() && !sys::onNetworkDisk(info.absolutePath()))
      sys::runLongStep(kOeffnenWarten, [&] { lesefehler = db::readFails(probe); });
    if (lesefehler && nurLesen.isEmpty()) {
      sperre.release();
      nurLesen = QStringLiteral("Die Datei \"%1\" kann nicht vollständig gelesen werden: ihr Datenträger meldet an "
                                "einer Stelle der Datei einen Lesefehler (ist der USB-Stick oder die Festplatte "
                                "beschädigt?). Sie ist hier deshalb schreibgeschützt geöffnet, damit nichts an ihr "
                                "verloren geht. Bitte stellen Sie die Datei aus einer Sicherungskopie wieder her, am "
                                "besten auf einen anderen Datenträger.")
                     .arg(info.fileName());
      hinweis = nurLesen;
    }
  }

  // Two wizards on one name: the one whose mark stands first makes the file. Where no mark can be made
  // (a full disk, another user's stale mark), none is made: nobody would learn who writes in it.
  if (neueDatei && !sperre.held()) {
    QString ohneMarke;
    const sys::UseLock::Result marke = sperre.take(fileName, false, nullptr, &ohneMarke);
    if (marke == sys::UseLock::Result::HeldByOther) {
      ui::showMessage(QStringLiteral("Die Datei \"%1\" wird gerade in einem anderen Programm angelegt. Bitte öffnen "
                                     "Sie sie, sobald sie dort fertig ist.")
                          .arg(info.fileName()));
      return abgelehnt();
    }
    if (marke == sys::UseLock::Result::NoMark) {
      ui::showMessage(ohneMarke + QStringLiteral(" Sie wird deshalb nicht angelegt."));
      return abgelehnt();
    }
  }
  // Now the file open before goes, with its settings. When that was this same file, its settings were
  // written after the check above read it: what the check noted as left by this program is noted anew.
  struct stat vorher {}, gewaehlt {};
  const bool selbeDatei = !neueDatei && probe.isOpen() && DBConnection.isOpen() &&
                          ::stat(QFile::encodeName(DBConnection.fileName()).constData(), &vorher) == 0 &&
                          ::stat(QFile::encodeName(fileName).constData(), &gewaehlt) == 0 &&
                          vorher.st_dev == gewaehlt.st_dev && vorher.st_ino == gewaehlt.st_ino;
  DBClose();
  if (selbeDatei) probe.noteFileState();
  FSperre = std::move(sperre);
  Busy(true);
  FSettingsRead = false;
  klProg->Password = *password;
  // Until the file stands, failures are collected and shown once, with what they mean for this file.
  FOpening = true;
  FOpeningError = 0;
  FOpeningProblem.clear();
  FDateiVerloren = false;
  FGesagtesProblem.clear();
  // A missing file is created here, encrypted with the password (plain when it is empty).
  // A file another program works in is only read: no write of this program reaches it, also none of
  // the setup below.
  DBConnection.setReadOnlyReason(nurLesen);
  DBConnection.requireFolder(neueDatei ? FSperre.folderId() : sys::FolderId());
  bool connected = neueDatei ? DBConnection.open(fileName, klProg->Password, true) : DBConnection.takeOver(probe);
  DBConnection.requireFolder({});
  if (connected) connected = SitzungEinstellen();
  // What a failed set-up may take away again: the file this open made, or the emptiness of one found empty.
  FNeueDatei = {};
  struct stat neu {};
  if (connected && neueDatei && ::lstat(QFile::encodeName(fileName).constData(), &neu) == 0)
    FNeueDatei = {quint64(neu.st_dev), quint64(neu.st_ino), DBConnection.createdFile()};
  if (!connected) {
    const int code = DBConnection.lastErrorCode();
    const QString problem = DBConnection.fileProblem().isEmpty()
                                ? QString()
                                : CantOpenText(fileName) + QStringLiteral("\n\n") + DBConnection.fileProblem();
    FOpening = false;
    Busy(false);
    DBClosing = true;  // a connection that stands without its locking mode is closed silently
    DBConnection.close();
    DBConnection.setReadOnlyReason({});
    FSperre.release();
    DBClosing = false;
    klProg->DBOpen = false;
    ShowOpenRefused(fileName, code, problem);
    return false;
  }
  klProg->ShowWaitInfo(QStringLiteral("Datei wird geöffnet"));
  // The file opened with its key: what an interrupted key change or restore left beside it goes now,
  // so no unencrypted copy outlives the next open. Only with the file's mark in hand: a key change or
  // restore keeps the mark while it runs, so holding it shows that their maker has ended.
  if (FSperre.held() && nurLesen.isEmpty()) {
    db::removeKeyChangeLeftovers(fileName);
    sys::removePending(RestoreCopyName(fileName));
    // So does what a step cut by a pulled stick left beside its files (a backup's or a PDF's folder),
    // once the stick is back.
    sys::removeLeftPendingFiles();
  }
  klProg->DBOpen = true;
  const bool ready = DBSetup(neueDatei);
  FOpening = false;
  KLDateiNeu.Passwort.clear();  // the program object keeps the key; no second copy
  if (!ready) return false;
  // After the setup, whose settings load resets the state.
  klProg->ReadOnly = !nurLesen.isEmpty();
  klProg->ReadOnlyGrund = nurLesen;
  // A program that only reads tells a restore or a key change elsewhere that it still shows this file.
  if (!FSperre.held() && (klProg->ReadOnly || !QFileInfo(fileName).isWritable())) FLeser.take(fileName, DBConnection.folderId());
  FLetzteDatei = fileName;
  struct stat ordner {};
  FLetzterOrdner = ::stat(QFile::encodeName(info.absolutePath()).constData(), &ordner) == 0 ? quint64(ordner.st_dev) : 0;
  Busy(false);
  HideWait();
  if (!hinweis.isEmpty()) ui::showWarning(hinweis);
  return true;
}

bool TdmData::SitzungEinstellen() {
  if (!DBConnection.exec(QStringLiteral("PRAGMA locking_mode = NORMAL"))) return false;
  // A save that meets a short write of another program waits for it instead of failing at once.
  DBConnection.exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
  // The end of a commit (its journal gone) reaches the disk too: a stick pulled right after a save would
  // else bring the journal back, and the next open would undo the save.
  DBConnection.exec(QStringLiteral("PRAGMA synchronous = EXTRA"));
  // Every page read from the file is decrypted and checked: a page cache that holds the grades of a
  // large school (16 MiB instead of 2) keeps an overview or a serial print from doing so again and again.
  DBConnection.exec(QStringLiteral("PRAGMA cache_size = -16384"));
  return true;
}

bool TdmData::NichtErreichbar(const QString& AFileName, int AErrno) {
  const QFileInfo info(AFileName);
  struct stat ordner {};
  const bool ordnerDa = ::stat(QFile::encodeName(info.absolutePath()).constData(), &ordner) == 0 && S_ISDIR(ordner.st_mode);
  // The file this program had open: its folder on another disk now is a mount point left behind.
  const bool bekannt = info.absoluteFilePath() == QFileInfo(FLetzteDatei).absoluteFilePath();
  if (AErrno != ENOENT || !ordnerDa || (bekannt && quint64(ordner.st_dev) != FLetzterOrdner)) {
    ui::showWarning(QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden: ihr Ordner \"%2\" ist zurzeit nicht "
                                   "erreichbar (Netzlaufwerk getrennt oder Datenträger entfernt?). Bitte verbinden Sie "
                                   "ihn wieder und öffnen Sie die Datei dann erneut.")
                        .arg(info.fileName(), QDir::toNativeSeparators(info.absolutePath())));
    return true;
  }
  return false;
}

bool TdmData::TakeUseLock(const QString& AFileName, sys::UseLock& ALock, QString& AReadOnly) {
  // A file this user cannot write anyway gets no mark and no question; one whose folder is reached
  // through another user's link is not opened at all (the open would go through it), said before the password.
  if (!QFileInfo(AFileName).isWritable()) {
    const sys::HeldFolder ordner(QFileInfo(AFileName).absolutePath());
    if (ordner.ok() || ordner.openError() != ELOOP) return true;
    ui::showWarning(ordner.error(AFileName, true));
    return false;
  }
  const QString lesen = QStringLiteral("<br><br>Sie können die Datei schreibgeschützt öffnen: Sie sehen alle Daten, "
                                       "können aber nichts ändern.");
  bool uebernehmen = false;
  // The mark the user chose to take over: only that one is, not another program's that stands there now.
  QByteArray bestaetigt;
  for (;;) {
    sys::UseLockHolder holder;
    QString ohneMarke;
    const sys::UseLock::Result result = ALock.take(AFileName, uebernehmen, &holder, &ohneMarke, bestaetigt);
    FremdGeschriebenGemeldet = false;
    if (result == sys::UseLock::Result::Taken) return true;
    // Not opened at all, also not for reading: the open would go through the same way.
    if (result == sys::UseLock::Result::Refused) {
      ui::showWarning(ohneMarke);
      return false;
    }
    const bool ohne = result == sys::UseLock::Result::NoMark || result == sys::UseLock::Result::NotPossible;
    ui::TaskDialog d;
    d.title = klProg->PName;
    d.customButtons = {QStringLiteral("Schreibgeschützt öffnen")};
    d.icon = ui::Icon::Warning;
    d.commonButtons = ui::btnCancel;
    d.defaultButton = ui::mrCustom1;
    QString nurLesen;
    // Without a mark of its own a program writes only where its lock on the file reaches every program
    // that can reach it (a local disk); elsewhere nobody opening the file meanwhile would learn of it.
    const bool ohneErlaubt = ohne && ALock.mayWriteUnmarked();
    if (ohne) {
      nurLesen = ohneMarke + QStringLiteral(" Sie ist hier deshalb schreibgeschützt geöffnet.");
      d.instruction = QStringLiteral("Die Datei kann nicht als benutzt markiert werden");
      d.content = ohneMarke.toHtmlEscaped() + lesen;
      // A take-over counts only once this program's mark stands: until then the file stays with the
      // program that holds it.
      if (uebernehmen)
        d.content += QStringLiteral("<br><br>Die Datei wurde deshalb nicht übernommen: Sie bleibt bei dem Programm, das "
                                    "sie bisher benutzt, bis Ihre Markierung geschrieben werden kann.");
      if (result == sys::UseLock::Result::NotPossible) {
        // A folder that takes no new file takes no save either: every save writes its journal beside the
        // file first. Editing there would only end in failed saves.
        d.content += QStringLiteral("<br><br>Bearbeiten können Sie sie dort nicht: Beim Speichern legt das Programm "
                                    "neben der Datei eine Hilfsdatei an, und das lässt dieser Ordner nicht zu. "
                                    "Bitten Sie Ihren Administrator, Ihnen das Schreiben in diesem Ordner zu erlauben, "
                                    "oder kopieren Sie die Datei in einen Ordner, in dem Sie schreiben dürfen.");
      } else if (ohneErlaubt) {
        d.content += QStringLiteral("<br><br>Sie können sie auch trotzdem bearbeiten: Sie liegt auf einem Datenträger "
                                    "dieses Rechners, und ein Programm, das sie hier zugleich öffnet, erfährt es. "
                                    "Liegt der Ordner aber zugleich als Netzlaufwerk an anderen Rechnern, erfährt es "
                                    "dort niemand: Schreiben zwei Programme zugleich in die Datei, gehen Eingaben "
                                    "verloren.");
        d.customButtons << QStringLiteral("Trotzdem bearbeiten");
      } else {
        d.content += QStringLiteral("<br><br>Bearbeiten können Sie sie erst, wenn sie als benutzt markiert werden "
                                    "kann: Ohne Markierung erführe ein Programm, das sie an einem anderen Rechner "
                                    "öffnet, nicht, dass Sie darin arbeiten, und schreiben zwei Programme zugleich in "
                                    "die Datei, wird sie beschädigt.");
      }
    } else {
      const QString benutzt = sys::useLockText(AFileName, holder);
      nurLesen = benutzt + QStringLiteral(" Sie ist hier deshalb schreibgeschützt geöffnet: Änderungen sind erst "
                                          "möglich, wenn sie dort geschlossen und hier neu geöffnet wurde.");
      d.instruction = QStringLiteral("Die Datei wird bereits benutzt");
      d.content = benutzt.toHtmlEscaped() + lesen;
      // A program on another machine cannot be asked from here whether it still runs: the user knows.
      // One that locks the file itself runs.
      if (!holder.sameMachine && !holder.running) {
        d.content += QStringLiteral("<br><br>Läuft das Programm dort nicht mehr (etwa nach einem Absturz), können Sie "
                                    "die Datei trotzdem zum Bearbeiten öffnen. Tun Sie das nur, wenn Sie sicher sind: "
                                    "Läuft es doch noch, speichert es ab dann nichts mehr in die Datei, und was dort "
                                    "noch nicht gespeichert ist, geht verloren.");
        d.customButtons << QStringLiteral("Trotzdem bearbeiten");
      }
      // Where nobody can end the program the mark names, an administrator removes the mark.
      if (!holder.running) d.content += QStringLiteral("<br><br>") + sys::useLockFileText(AFileName).toHtmlEscaped();
    }
    // Reading only, this program holds nothing of the file.
    if (FNurLesenBleibt) {
      ALock.release();
      AReadOnly = nurLesen;
      return true;
    }
    const int answer = ui::taskDialog(d);
    if (answer == ui::mrCustom1) {
      ALock.release();
      AReadOnly = nurLesen;
      return true;
    }
    if (answer != ui::mrCustom1 + 1 || d.customButtons.size() < 2) return false;
    if (ohne) return ohneErlaubt;
    uebernehmen = true;
    bestaetigt = holder.mark;
  }
}

QString TdmData::UseLockLost() {
  sys::UseLockHolder holder;
  const db::FileStateReadOnce einmal(DBConnection);  // outside a commit: its state once for the checks below
  // A mark gone from the folder is written again only while the file is as this program left it.
  if (FSperre.stillHeld(&holder, [this] { return DBConnection.asLeft(); })) {
    // The mark is still this program's, yet another program that does not heed it (an older one,
    // another tool) wrote into the file since this one's last save. The user learns it at this save,
    // with what went into the file and what did not.
    const QString datei = QFileInfo(DBConnection.fileName()).fileName();
    const QString fremd =
        QStringLiteral("Die Datei \"%1\" wurde seit Ihrer letzten Speicherung von einem anderen Programm geändert, "
                       "obwohl sie hier zum Bearbeiten geöffnet ist (etwa von einem älteren Programm, das nicht "
                       "prüft, ob eine Datei benutzt wird, oder von einem anderen Werkzeug).")
            .arg(datei);
    // On a share SQLite's own locks do not pass between computers, and this one may still see pages of
    // the file as it left them: a save over the other program's changes could damage the file. It is
    // refused, and so is every later one.
    // (The file's state first: it is at hand, while asking for the share costs round trips.)
    // A file that cannot be read now (a pulled stick, a dropped share) was changed by nobody: the save
    // fails on its own and says so, and "another program wrote" would also call it saved.
    const bool fremdGeschrieben = !DBConnection.asLeft(false) && db::fileReads(DBConnection.fileName());
    if (fremdGeschrieben && sys::onShare(DBConnection.fileName())) {
      const QString text =
          fremd + (DBClosing ? QStringLiteral(" Auf einem Netzlaufwerk können zwei Programme nicht zugleich sicher in "
                                              "eine Datei schreiben: Was Sie bis zu Ihrer letzten Speicherung eingegeben "
                                              "haben, ist in der Datei; die Einstellungen dieser Sitzung werden nicht "
                                              "mehr gespeichert.")
                             : QStringLiteral(" Auf einem Netzlaufwerk können zwei Programme nicht zugleich sicher in "
                                              "eine Datei schreiben: Was Sie bis zu Ihrer letzten Speicherung eingegeben "
                                              "haben, ist in der Datei; Ihre letzte Änderung und alles Weitere wird nicht "
                                              "mehr gespeichert. Sie ist hier ab jetzt schreibgeschützt. Was Sie "
                                              "eingegeben haben, bleibt sichtbar, damit Sie es abschreiben können; "
                                              "danach können Sie es verwerfen und die Datei schließen."));
      if (klProg) {
        klProg->ReadOnly = true;
        klProg->ReadOnlyGrund = text;
      }
      return text;
    }
    // On a local disk SQLite's locks keep both programs' saves apart: this save goes in, and the user
    // is told once, after it.
    if (!FremdGeschriebenGemeldet && fremdGeschrieben) {
      FremdGeschriebenGemeldet = true;
      const QString text =
          fremd + QStringLiteral(" Ihre Änderung eben ist gespeichert, und die Änderungen des anderen Programms "
                                 "bleiben erhalten. Bitte sorgen Sie dafür, dass dort nicht mehr in die Datei "
                                 "geschrieben wird, solange Sie sie hier bearbeiten: Schreiben zwei Programme "
                                 "zugleich, können sie sich Eingaben überschreiben.");
      ui::afterWaiting([text] { ui::showWarning(text); });
    }
    return {};
  }
  // Another program took the file over: what this one still has is kept where it was typed, but it
  // goes into the file no more (it would mix with the other program's saves).
  const QString wer = holder.user.isEmpty()
                          ? QStringLiteral("einem anderen Programm")
                          : holder.who() + (holder.host.isEmpty() ? QString() : QStringLiteral(" auf ") + holder.host);
  // Found at the close, nothing typed is left to see: only the session's settings stay out of the file.
  const QString text =
      DBClosing
          ? QStringLiteral("Die Datei \"%1\" wurde von %2 zum Bearbeiten übernommen. Deshalb wird hier nichts mehr "
                           "in die Datei gespeichert.")
                .arg(QFileInfo(DBConnection.fileName()).fileName(), wer)
          : QStringLiteral("Die Datei \"%1\" wurde von %2 zum Bearbeiten übernommen. Ihre letzte Änderung und alles "
                           "Weitere wird deshalb nicht mehr in die Datei gespeichert: Sie ist hier ab jetzt "
                           "schreibgeschützt. Was Sie eingegeben haben, bleibt sichtbar, damit Sie es abschreiben "
                           "können; danach können Sie es verwerfen und die Datei schließen.")
                .arg(QFileInfo(DBConnection.fileName()).fileName(), wer);
  if (klProg) {
    klProg->ReadOnly = true;
    klProg->ReadOnlyGrund = text;
  }
  if (!FLeser.held()) FLeser.take(DBConnection.fileName(), DBConnection.folderId());
  return text;
}

void TdmData::ShowOpenRefused(const QString& AFileName, int ACode, const QString& AProblem) {
  HideWait();
  if (!AProblem.isEmpty()) {
    ui::showWarning(AProblem);
  } else if (ACode == SQLITE_CORRUPT_CODE) {
    ui::showWarning(DamagedFileText(AFileName));
  } else if (ACode == 26 && !KannVerschluesseltSein(AFileName)) {
    // No key could open it: one sentence of what the file is; the code tells a teacher nothing more.
    ui::showWarning(QStringLiteral("Die Datei \"%1\" ist keine Datendatei dieses Programms und kann nicht geöffnet "
                                   "werden.")
                        .arg(QFileInfo(AFileName).fileName()));
  } else {
    // Busy (code 5) says why, instead of the notice about locked entries of an open file.
    if (ACode == 5)
      ui::showWarning(QStringLiteral("Die Datei wird gerade von einem anderen Programm benutzt."));
    else
      ShowCodeMessage(ACode);
    ui::showWarning(CantOpenText(AFileName));
  }
}

QString TdmData::RestoreCopyName(const QString& AFileName) { return AFileName + QStringLiteral(".wiederherstellen"); }

bool TdmData::DBSetup(bool ANeueDatei) {
  // Every step below reads, and some write, in one transaction: on a share each transaction of its own
  // asks the server for the file's journals again (two round trips each, some thirty of them). A step
  // that fails ends the open, which rolls back what the set-up wrote. Its boxes wait until the
  // transaction has ended and a failed open has closed the file.
  ui::HeldMessages nachDemEinrichten;
  db::SetupTransaction einrichten(DBConnection);
  // The queries are bound to the connection since the module was created.
  if (!DBCreateTables()) {
    DBOpenFailed(QStringLiteral("Die Tabellen der Datei konnten nicht angelegt oder ergänzt werden."), ANeueDatei);
    return false;
  }
  LoadSchuelerFilter();

  // The stores create their tables and bind their queries.
  if (!klOptions || !klOptions->Setup()) {
    DBOpenFailed(QStringLiteral("Die Einstellungen der Datei konnten nicht eingerichtet werden."), ANeueDatei);
    return false;
  }
  // Then the stores above the core, in their fixed order; each creates its tables and binds its queries,
  // and the school data, last, read the school record and hand its school year to the others.
  if (!KLStores::all(&TKLStore::Setup)) {
    DBOpenFailed(KLStores::failed()->SetupFailure(), ANeueDatei);
    return false;
  }
  ReadSettings();
  tbSchueler.close();
  tbSchueler.setConnection(&DBConnection);
  tbSchueler.setTable(FMainTableName);
  tbSchueler.setFilterSql(QString());
  SetSchuelerIndex(klOptions->ReadDBString(QStringLiteral("DATEI"), QStringLiteral("DBIndex"), QString()));
  tbSchueler.open();  // a table that does not open leaves an empty grid; the file is usable all the same
  FSettingsRead = true;

  if (ANeueDatei) {
    // The stores fill the new file with the wizard's school data and the samples it asked for; they
    // show their own failures.
    Busy(true);
    const bool filled = KLStores::newFile(KLDateiNeu);
    tbSchueler.refresh();
    Busy(false);
    if (!filled) {
      DBOpenFailed(KLStores::failed()->NewFileFailure(), ANeueDatei);
      return false;
    }
  }

  FillDefaultLists();
  KLStores::each(&TKLStore::FillDefaults);
  if (!einrichten.commit()) {
    DBOpenFailed(QStringLiteral("Die Tabellen der Datei konnten nicht angelegt oder ergänzt werden."), ANeueDatei);
    return false;
  }
  return true;
}

void TdmData::DBOpenFailed(const QString& AReason, bool ANeueDatei) {
  const QString fileName = klProg->AFileName;
  const int code = FOpeningError;
  FOpening = false;
  Busy(false);
  HideWait();
  // A full or write-protected disk says so instead of a code.
  if (!FOpeningProblem.isEmpty())
    ui::showWarning(CantOpenText(fileName) + QStringLiteral("\n\n") + AReason + QStringLiteral("\n\n") +
                    FOpeningProblem + QStringLiteral("\n\nDie Datei wurde wieder geschlossen."));
  else if (code == SQLITE_CORRUPT_CODE)
    ui::showWarning(DamagedFileText(fileName));
  else
    ui::showWarning(CantOpenText(fileName) + QStringLiteral("\n\n") + AReason +
                    (code ? QStringLiteral(" ") + DatenbankFehlerText(code) : QString()) +
                    QStringLiteral(" Die Datei wurde wieder geschlossen."));
  // Settings in memory belong to the file opened before; they must not land in this one.
  FSettingsRead = false;
  DBClose();
  // A file this open created and could not set up is of no use; it would open later as an old file.
  // Only that file goes, while its name still holds it; one found empty is emptied again.
  // Each checked on what it acts on: the folder may be renamed meanwhile, and another of the user's
  // files stand under the name.
  if (ANeueDatei && FNeueDatei.angelegt) {
    sys::removeWithJournals(fileName, FNeueDatei.device, FNeueDatei.inode);
  } else if (ANeueDatei) {
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat jetzt {};
    if (fd >= 0 && ::fstat(fd, &jetzt) == 0 && quint64(jetzt.st_dev) == FNeueDatei.device &&
        quint64(jetzt.st_ino) == FNeueDatei.inode && ::ftruncate(fd, 0) != 0)
      qWarning("Die leere Datei konnte nicht wieder geleert werden.");
    if (fd >= 0) ::close(fd);
  }
  FNeueDatei = {};
}

bool TdmData::AddMissingColumns(const QString& ATable, const ColumnList& AColumns) {
  QStringList names;
  QY.close();
  QY.setSql(QStringLiteral("PRAGMA table_info(%1)").arg(db::quoteIdentifier(ATable)));
  if (!QY.open()) {
    QY.close();
    return false;
  }
  for (; !QY.eof(); QY.next()) names << QY.asString(QStringLiteral("name"));
  QY.close();
  if (names.isEmpty()) return true;  // no such table yet: the schema script creates it complete
  for (const auto& [column, statement] : AColumns) {
    // SQLite's column names ignore case: "rufname" already is the column "Rufname".
    if (names.contains(column, Qt::CaseInsensitive)) continue;
    if (!DBConnection.exec(statement)) return false;
  }
  return true;
}

bool TdmData::DBCreateTables() {
  // Writing the version costs a transaction with its syncs on every open: it is written only when it
  // differs.
  const auto SetUserVersion = [this] {
    QY.close();
    QY.setSql(QStringLiteral("PRAGMA user_version"));
    const bool eins = QY.open() && !QY.eof() && QY.valueAt(0).toInt() == 1;
    QY.close();
    return eins || DBConnection.exec(QStringLiteral("PRAGMA user_version=1"));
  };
  // The columns come first: the schema script's index on Dokumente.PID needs that column, which the
  // oldest files lack. The script then adds what is missing and changes no existing table.
  const bool ok = AddMissingColumns(QStringLiteral("Schueler"), SchuelerMigration()) &&
                  AddMissingColumns(QStringLiteral("Dokumente"), DokumenteMigration()) &&
                  ExecSQLResource(QStringLiteral("SQL_SQLite_KD_CreateTables")) && SetUserVersion();
  QY.close();
  return ok;
}

void TdmData::SetSchuelerIndex(const QString& AIndexFieldNames) {
  // The stored order goes into an ORDER BY only after the table has checked every name against its
  // columns; anything else falls back to the table's own order.
  tbSchueler.setIndexFieldNames(QString());
  if (!AIndexFieldNames.trimmed().isEmpty() && !tbSchueler.setIndexFieldNames(AIndexFieldNames))
    tbSchueler.setIndexFieldNames(QString());
}

void TdmData::ReadSettings() {
  TKLOptions& o = *klOptions;
  klProg->PWAdmin = o.ReadDBKategorie(QStringLiteral("DATEI")).String(QStringLiteral("PWAdmin"));
  const TKLOptions::Kategorie programm = o.ReadDBKategorie(QStringLiteral("PROGRAMM"));
  Auswahlfach = programm.String(QStringLiteral("Auswahlfach"));
  TextfeldZoom = programm.Integer(QStringLiteral("TextfeldZoom"), 120);
  ZusatzAUS = programm.Bool(QStringLiteral("ZusatzAUS"), false);
  SchuldatenAUS = programm.Bool(QStringLiteral("SchuldatenAUS"), false);
  SchuelerRO = programm.Bool(QStringLiteral("SchuelerRO"), false);
  VornotenAUS = programm.Bool(QStringLiteral("VornotenAUS"), false);
  DokumenteAUS = programm.Bool(QStringLiteral("DokumenteAUS"), false);
  DruckenAdmin = programm.Bool(QStringLiteral("DruckenAdmin"), false);
  const TKLOptions::Kategorie noten = o.ReadDBKategorie(QStringLiteral("NOTENSAMMLUNG"));
  EntwertungLeerfelder = noten.Bool(QStringLiteral("EntwertungLeerfelder"), true);
  Leerfelder = noten.String(QStringLiteral("Leerfelder"), QStringLiteral("-/-"));
  LeerfelderNoten = noten.String(QStringLiteral("LeerfelderNoten"), QStringLiteral("---"));
  LeerfelderText = noten.String(QStringLiteral("LeerfelderText"), QStringLiteral("- kein Eintrag -"));
  TextendeMarkieren = noten.Bool(QStringLiteral("TextendeMarkieren"), false);
  Textendezeichen = noten.String(QStringLiteral("Textendezeichen"), QStringLiteral("•/•"));
  KLStores::each(&TKLStore::ReadSettings);
}

bool TdmData::WriteSettings() {
  TKLOptions& o = *klOptions;
  const QString programm = QStringLiteral("PROGRAMM");
  const QString datei = QStringLiteral("DATEI");
  const TKLOptions::Schreibrunde runde(o);
  return KLStores::all(&TKLStore::WriteSettings) &&
         o.WriteDBString(programm, QStringLiteral("Auswahlfach"), Auswahlfach) &&
         o.WriteDBInteger(programm, QStringLiteral("TextfeldZoom"), TextfeldZoom) &&
         o.WriteDBString(datei, QStringLiteral("DBIndex"), tbSchueler.indexFieldNames()) &&
         o.WriteDBDateTime(datei, QStringLiteral("Datum"), QDateTime(sys::today(), QTime(0, 0)));
}

void TdmData::FillDefaultLists() {
  // One transaction: one commit instead of one per row.
  if (!DBConnection.begin()) {
    HideWait();
    return;
  }
  bool ok = true;
  bool filled = false;
  const QSet<QString> belegt = klOptions->BelegteKategorien();  // the list names are upper case
  for (const auto& [kategorie, resource] : DefaultLists()) {
    if (belegt.contains(kategorie)) continue;
    ok = klOptions->AuswahldatenImportFromResTXT(resource, kategorie, 0, false);
    if (!ok) break;
    filled = true;
  }
  if (ok) ok = DBConnection.commit();
  if (ok && filled) ui::prompter().beep();  // one signal when the lists are in
  if (!ok && DBConnection.inTransaction() && !DBConnection.rollback()) HideWait();
}

// ---- closing

void TdmData::DBClose() {
  // The mark goes after the file is closed (a file that never connected has one as well).
  struct Freigabe {
    TdmData& d;
    ~Freigabe() {
      d.DBConnection.setReadOnlyReason({});
      d.FSperre.release();
      d.FLeser.release();
      if (klProg) {
        klProg->ReadOnly = false;
        klProg->ReadOnlyGrund.clear();
      }
    }
  } freigabe{*this};
  if (!DBConnection.isOpen()) return;
  DBClosing = true;
  bool written = true;
  const quint64 fehlerVorher = DBConnection.errorCount();
  // A full or write-protected disk that a writer has named already is one cause, told once.
  const bool diskGesagt = sys::diskProblemSaid(DBConnection.fileName());
  // Nothing goes into a file another program took away (it was said): a cut file would take it as new;
  // nor into one opened for reading only.
  if (FSettingsRead && klOptions && !FDateiVerloren && DBConnection.readOnlyReason().isEmpty()) {
    written = DBConnection.begin() && WriteSettings() && DBConnection.commit();
    if (!written && DBConnection.inTransaction()) DBConnection.rollback();
  }
  const int code = DBConnection.lastErrorCode();
  const QString problem = DBConnection.errorCount() != fehlerVorher ? DBConnection.fileProblem() : QString();
  FSettingsRead = false;
  DBConnection.close();
  FDateiVerloren = false;
  KLStores::each(&TKLStore::Closed);
  if (klProg) klProg->DBOpen = false;
  if (klProg) SaveSchuelerFilter();
  ADBFilterStr.clear();
  DBClosing = false;
  const bool gesagt = !problem.isEmpty() && (problem == FGesagtesProblem || diskGesagt);
  FGesagtesProblem.clear();
  if (!written && gesagt) {
    // The user read why just before: the settings of the session go with it.
  } else if (!written && !problem.isEmpty())
    ui::showMessage(QStringLiteral("Die Einstellungen der Datei \"%1\" konnten beim Schließen nicht gespeichert werden. "
                                   "Die Datei wurde trotzdem geschlossen.\n\n%2")
                        .arg(QFileInfo(DBConnection.fileName()).fileName(), problem));
  else if (!written)
    ui::showMessage(QStringLiteral("Die Einstellungen der Datei \"%1\" konnten beim Schließen nicht gespeichert werden. "
                                   "%2 Die Datei wurde trotzdem geschlossen.")
                        .arg(QFileInfo(DBConnection.fileName()).fileName(), DatenbankFehlerText(code)));
}

// ---- marks and locks

void TdmData::DSMark(db::Dataset* ADataSet) {
  if (!DBConnection.isOpen()) return;
  db::Dataset& ds = ADataSet ? *ADataSet : tbSchueler;
  // Without a current row the edit would append one: a new, empty pupil instead of a toggle.
  if (ds.isEmpty()) return;
  const QString m = QStringLiteral("M");
  if (!(ds.edit() && ds.setValue(m, !ds.asBool(m)) && ds.post())) {
    ds.cancel();
    // A file taken away or damaged was said once; the mark is part of the same story.
    if (!FDateiVerloren) ui::showWarning(QStringLiteral("Fehler beim Setzen der Datensatzmarkierung."));
  }
  ds.refresh();
}

void TdmData::DSLock(db::Dataset* ADataSet) {
  if (!klProg || !klProg->DBOpen) return;
  db::Dataset& ds = ADataSet ? *ADataSet : tbSchueler;
  if (ds.isEmpty()) return;  // as in DSMark
  const QString lock = QStringLiteral("MLock");
  if (!(ds.edit() && ds.setValue(lock, !ds.asBool(lock)) && ds.post())) ds.cancel();
  ds.refresh();
}

namespace {

// "Update <table> SET <column>=:Mark" on a table of the open file, with an optional condition.
bool SetMarkColumn(TdmData& AData, const QString& ATableName, const QString& AColumn, bool AMark,
                   const QString& ACondition) {
  const QString table =
      AData.DBConnection.resolveTableName(ATableName.isEmpty() ? QStringLiteral("Schueler") : ATableName);
  if (table.isEmpty()) return false;
  QString sql = QStringLiteral("Update %1 SET %2=:Mark").arg(db::quoteIdentifier(table), AColumn);
  if (!ACondition.isEmpty()) sql += QStringLiteral(" WHERE ") + ACondition;
  AData.QY.close();
  AData.QY.setSql(sql);
  AData.QY.setParam(QStringLiteral("Mark"), AMark);
  const bool ok = AData.QY.execute();
  AData.QY.close();
  AData.tbSchueler.refresh();
  return ok;
}

}  // namespace

bool TdmData::DSMarkAll(bool AMark, const QString& ATableName) {
  // Marking follows the pupils of the current list: the pupil table's condition, which the program
  // builds from the search text (SuchtextToSQL).
  return SetMarkColumn(*this, ATableName, QStringLiteral("M"), AMark, AMark ? tbSchueler.filterSql() : QString());
}

bool TdmData::DSLockAll(bool AMark, const QString& ATableName) {
  // Locking and unlocking both take the pupils of the current list: the commands ask about "the
  // selected pupils", and hidden leavers or filtered-out pupils keep their lock.
  return SetMarkColumn(*this, ATableName, QStringLiteral("MLock"), AMark, tbSchueler.filterSql());
}

// ---- backup

bool TdmData::DBBackup() {
  const QString source = klProg->AFileName;
  ui::FileDialog dlgSave;
  dlgSave.title = QStringLiteral("Sicherungsdatei speichern unter");
  dlgSave.directory = klProg->BackupDirVorschlag();
  dlgSave.fileName = sys::now().toString(QStringLiteral("yyyyMMdd_HHmm_")) + QFileInfo(source).fileName();
  dlgSave.filter = QStringLiteral("KLW Kladde (*.klwkd)");
  dlgSave.defaultSuffix = QStringLiteral("klwkd");
  const QString target = ui::prompter().saveFileName(dlgSave);
  if (target.isEmpty()) return false;
  // Where the target was chosen: a folder it needs is made only there, and only while that disk is there.
  const sys::FolderAnchor chosen = sys::folderAnchor(QFileInfo(target).absolutePath());
  // The copy is made with the file closed: the guard is asked while it is open.
  if (const QString refusal = sys::writeRefusal(target); !refusal.isEmpty()) {
    ui::showWarning(sys::isProtectedFile(target)
                        ? QStringLiteral("Die Sicherungskopie kann nicht unter dem Namen der geöffneten Datendatei \"%1\" "
                                         "gespeichert werden. Bitte wählen Sie einen anderen Dateinamen oder Ordner.")
                              .arg(QFileInfo(source).fileName())
                        : refusal);
    return false;
  }

  // A file emptied or cut while open would be copied as an empty or broken data file over a good
  // backup: it is checked while still open, and refused before anything is written.
  // On a slow stick the check and the copy take a while: the wait box says so, and the window repaints
  // what the closed file dialog covered.
  const QString warten = QStringLiteral("Sicherungskopie wird angelegt ...");
  if (DBConnection.isOpen()) {
    Busy(true);
    bool broken = false;
    QString lesefehler;
    {
      const db::ErrorsToCaller still(DBConnection);
      const quint64 vorher = DBConnection.errorCount();
      ui::runRepainting(warten, [this, &broken] { broken = db::readsBroken(DBConnection); });
      // A disk that fails a read of the file (a stick going bad) is named as such; the file stays open.
      if (!broken && DBConnection.errorCount() != vorher && QFileInfo::exists(source))
        lesefehler = DBConnection.fileProblem();
    }
    Busy(false);
    if (!lesefehler.isEmpty()) {
      ui::showWarning(QStringLiteral("Fehler: Sicherungsdatei konnte nicht angelegt werden.\n\n") + lesefehler +
                      QStringLiteral("\n\nFrühere Sicherungskopien bleiben unverändert."));
      FGesagtesProblem = lesefehler;
      return false;
    }
    if (broken) {
      const QString text = db::brokenFileText(
          QStringLiteral("Die Datendatei"), source,
          QStringLiteral("es wurde keine Sicherungskopie angelegt, frühere Sicherungskopien bleiben unverändert."));
      ui::showWarning(text);
      // Nothing more goes into it; the main window closes it when the command ends.
      FGesagtesProblem = text;
      FDateiVerloren = true;
      return false;
    }
  }
  // The file's folder out of reach (a pulled stick, a dropped share): one message; the file stays open to
  // take what is saved once it is back, and no backup is touched. Closed, it would say the same three
  // times: at its close, at the copy and at its open.
  if (DBConnection.isOpen() && !QFileInfo::exists(source)) {
    QString grund;
    {
      const db::ErrorsToCaller still(DBConnection);
      DBConnection.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
      grund = DBConnection.fileProblem();
    }
    if (grund.isEmpty())
      grund = QStringLiteral("Die Datendatei \"%1\" ist in ihrem Ordner \"%2\" zurzeit nicht zu finden.")
                  .arg(QFileInfo(source).fileName(), QDir::toNativeSeparators(QFileInfo(source).absolutePath()));
    ui::showWarning(QStringLiteral("Fehler: Sicherungsdatei konnte nicht angelegt werden.\n\n") + grund +
                    QStringLiteral("\n\nFrühere Sicherungskopien bleiben unverändert."));
    FGesagtesProblem = grund;
    return false;
  }
  const QString password = klProg->Password;
  // A file read only because another program works in it opens so again: the copy is no reason to ask.
  const bool nurLesen = !DBConnection.readOnlyReason().isEmpty();
  // The mark of use stays this program's while the file is closed for the copy.
  sys::UseLock sperre;
  if (FSperre.held()) sperre.take(source);
  DBClose();
  // Copied by SQLite in one read transaction and checked before it counts: another program writing to
  // the file meanwhile can neither tear the copy nor leave half a change in it. The target keeps its
  // previous content until the checked copy replaces it. From a share to a share that takes a while:
  // the box says how far it is and can stop it.
  QString failure;
  bool copied = false;
  db::CopyProgress fortschritt;
  ui::runCancellable(
      warten, [&] { copied = db::copyDatabaseFile(source, password, target, &failure, &fortschritt, chosen); },
      [&fortschritt] { return fortschritt.percent.load(); }, [&fortschritt] { fortschritt.cancel = true; });
  if (copied) failure.clear();
  // One message, with what went wrong (a full disk names its folder); an earlier backup of that name
  // stays as it was.
  if (copied)
    ui::showMessage(QStringLiteral("Eine Sicherungskopie der Datendatei wurde angelegt."));
  else if (fortschritt.cancelled())
    ui::showMessage(QStringLiteral("Die Sicherungskopie wurde abgebrochen. Es wurde keine Sicherungskopie angelegt, "
                                   "frühere Sicherungskopien bleiben unverändert."));
  else
    ui::showWarning(QStringLiteral("Fehler: Sicherungsdatei konnte nicht angelegt werden.") +
                    (failure.isEmpty() ? QString() : QStringLiteral("\n\n") + failure));
  FNurLesenBleibt = nurLesen;
  DBOpen(password);
  FNurLesenBleibt = false;
  // The log is written only into a file open for writing.
  if (copied && klProg->DBOpen && klOptions && !klProg->ReadOnly)
    klOptions->WriteProtokoll(QStringLiteral("Datensicherung"));
  return copied;
}

// ---- report-card defaults

TZeugnisDefaults ZeugnisDefaults(const QString& ASchuljahr, int AHalbjahr, const QString& AOrt,
                                 const QDate& ADatZeugniskonferenz, const QString& AUnterrichtsbeginn,
                                 const QString& AElternsprechtag, const QDate& ADatZeugnisausgabe) {
  TZeugnisDefaults d;
  bool ok = false;
  const int year = ASchuljahr.left(4).toInt(&ok);
  d.ASJ = ok ? year : 0;
  d.AHJ = AHalbjahr;
  d.UnterschriftKL = QStringLiteral("Klassenlehrerin oder Klassenlehrer");
  d.UnterschriftSL = QStringLiteral("Schulleiterin oder Schulleiter");
  d.Schuljahr = ASchuljahr;
  d.Halbjahr = AHalbjahr;
  d.Ausstellungsort = AOrt;
  d.Konferenzdatum = ADatZeugniskonferenz;
  d.Unterrichtsbeginn = AUnterrichtsbeginn;
  d.Elternsprechtag = AElternsprechtag;
  d.Ausstellungsdatum = ADatZeugnisausgabe.isValid() ? ADatZeugnisausgabe : sys::today();
  return d;
}

// ---- pupil search text

namespace {

// Lower or upper case of the letters A to Z only: umlauts and "ß" stay as typed.
QString CaseAZ(const QString& AText, bool AUpper) {
  QString result = AText;
  for (QChar& c : result) {
    const char16_t u = c.unicode();
    if (AUpper && u >= u'a' && u <= u'z') c = QChar(u - 32);
    if (!AUpper && u >= u'A' && u <= u'Z') c = QChar(u + 32);
  }
  return result;
}

// A text as an SQL literal: between single quotes, every quote inside doubled.
QString Quoted(const QString& AText) {
  QString inner = AText;
  inner.replace(QLatin1Char('\''), QLatin1String("''"));
  return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

// The value as a whole number 0 or greater, as decimal text; empty when it is none.
QString WholeNumber(const QString& AText) {
  bool ok = false;
  const qlonglong n = AText.toLongLong(&ok);
  return ok && n >= 0 ? QString::number(n) : QString();
}

// A LIKE pattern for "starts with AText". "_" and "%" typed by the user are letters, not wildcards:
// such a text gets them escaped and an ESCAPE clause; any other text stays as it was.
QString LikePattern(const QString& AText, bool AStarts) {
  const QString ende = AStarts ? QStringLiteral("%") : QString();
  const auto wildcard = [](QChar c) { return c == QLatin1Char('_') || c == QLatin1Char('%') || c == QLatin1Char('\\'); };
  if (std::none_of(AText.begin(), AText.end(), wildcard)) return Quoted(AText + ende);
  QString escaped;
  for (const QChar c : AText) {
    if (wildcard(c)) escaped += QLatin1Char('\\');
    escaped += c;
  }
  return Quoted(escaped + ende) + QStringLiteral(" ESCAPE '\\'");
}

QString StartsPattern(const QString& AText) { return LikePattern(AText, true); }

// Leavers are hidden; a pupil without a class is no leaver and stays visible.
const QString kLeaversLine = QStringLiteral("(Schueler.Klasse IS NULL OR Schueler.Klasse <> '<AB>')");

// The one condition line that the search text stands for.
QString ConditionLine(const QString& ASuchtext) {
  // "Klasse: 3a" is the form the program writes; "Klasse=3a" is typed as often and means the same.
  const QChar separator = ASuchtext.contains(QLatin1Char(':')) ? QLatin1Char(':') : QLatin1Char('=');
  const bool hasSeparator = ASuchtext.contains(separator);
  const QString key = CaseAZ(GetToken(ASuchtext, separator, 1).trimmed(), false);
  const QString value = GetToken(ASuchtext, separator, 2).remove(QLatin1Char('+')).trimmed();
  const QString text = CaseAZ(ASuchtext, false);
  const QString q = Quoted(value);
  const QString starts = StartsPattern(value);
  const auto like = [&](const char* column) { return QStringLiteral("AND Schueler.%1 LIKE %2").arg(QLatin1String(column), starts); };
  const auto equals = [&](const char* column) { return QStringLiteral("AND Schueler.%1 = %2").arg(QLatin1String(column), q); };
  const auto has = [&](const char* word) { return key.contains(QString::fromUtf8(word)); };
  const auto textHas = [&](const char* word) { return text.contains(QString::fromUtf8(word)); };

  if (key.contains(QLatin1Char('.')) && IsValidDateTimeStr(key)) {
    const QDate d = TextToDate(key);
    if (d.isValid()) return QStringLiteral("AND Schueler.Geburtsdatum = %1").arg(Quoted(d.toString(QStringLiteral("yyyy-MM-dd"))));
  }
  if (const QString n = WholeNumber(key); !n.isEmpty()) return QStringLiteral("AND Schueler.SNR = ") + n;
  if (textHas("mädchen")) return QStringLiteral("AND Schueler.Geschlecht = 'W'");
  if (textHas("jungen")) return QStringLiteral("AND Schueler.Geschlecht = 'M'");
  if (textHas("[m]")) return QStringLiteral("AND Schueler.M = 1");
  if (textHas("[m-]")) return QStringLiteral("AND Schueler.M <> 1");
  if (textHas("[nv]")) return QStringLiteral("AND Schueler.NV = 1");
  if (textHas("[v]")) return QStringLiteral("AND Schueler.NV <> 1");
  if (textHas("[inklusion]")) return QStringLiteral("AND Schueler.MIK = 1");
  if (textHas("[hochbegabt]")) return QStringLiteral("AND Schueler.MHBG = 1");
  if (has("klassenlehrer")) return equals("Klassenlehrer");
  if (has("betreuer")) return equals("Betreuer");
  if (has("gruppe")) return equals("Gruppe");
  if (has("ortsteil")) return like("Ortsteil");
  if (has("geburtsort")) return like("Geburtsort");
  if (has("ort")) return like("Ort");
  if (has("straße")) return like("Strasse");
  if (has("email")) return like("EMail");
  if (has("telefon"))
    return QStringLiteral("AND (Schueler.Telefon LIKE %1 OR Schueler.Telefon2 Like %1 OR Schueler.Telefon3 Like %1)").arg(starts);
  if (has("fax")) return like("Fax");
  if (has("einschuljahr"))
    if (const QString n = WholeNumber(value); !n.isEmpty()) return QStringLiteral("AND Schueler.Einschuljahr = ") + n;
  if (has("abschluss")) return equals("Abschluss");
  if (has("abgangschule")) return equals("Abgangschule");
  if (has("ausbildungsberuf")) return equals("Ausbildungsberuf");
  if (has("ausbildungsbetrieb")) return like("Ausbildungsbetrieb");
  if (has("herkunftssprache")) return equals("Muttersprache");
  if (has("religionsunterricht")) return equals("Religionsunterricht");
  if (has("vorname") || has("vn")) return like("Vorname");
  if (has("name")) return like("Name");
  if (has("geschlecht")) return QStringLiteral("AND Schueler.Geschlecht = %1").arg(Quoted(CaseAZ(value, true)));
  if (has("religion")) return equals("Religion");
  if (has("staat")) return QStringLiteral("AND (Schueler.Staat = %1 OR Staat2 = %1)").arg(q);
  if (has("schulform")) return equals("Schulform");
  if (textHas("stufe"))
    if (const QString n = WholeNumber(value); !n.isEmpty()) return QStringLiteral("AND Schueler.Stufe = ") + n;
  // Pupils without a class only for a key with nothing after it ("Klasse:"): a text that merely
  // holds the word ("Klasse 3a") is no request for them.
  if (textHas("klasse") && !value.isEmpty()) return like("Klasse");
  if (textHas("klasse") && hasSeparator) return QStringLiteral("AND (Schueler.Klasse = '' OR (Schueler.Klasse IS NULL))");
  // "Bäcker, Jörg", as the pupil list shows a pupil: that surname and a first name that starts so.
  if (const qsizetype komma = ASuchtext.indexOf(QLatin1Char(',')); komma > 0) {
    const QString name = ASuchtext.left(komma).trimmed(), vorname = ASuchtext.mid(komma + 1).trimmed();
    if (!name.isEmpty() && vorname.isEmpty()) return QStringLiteral("AND Schueler.Name LIKE %1").arg(LikePattern(name, false));
    if (!name.isEmpty())
      return QStringLiteral("AND Schueler.Name LIKE %1 AND Schueler.Vorname LIKE %2")
          .arg(LikePattern(name, false), StartsPattern(vorname));
  }
  // Anything else is the start of a name, taken as typed.
  return QStringLiteral("AND Schueler.Name LIKE %1").arg(StartsPattern(ASuchtext));
}

}  // namespace

QString SuchtextToSQL(const QString& ASuchtext, const QString& APrefix) {
  if (ASuchtext.isEmpty()) return AbgaengerAUS ? kLeaversLine : QString();
  QStringList lines;
  if (APrefix.isEmpty())
    lines << QStringLiteral("Schueler.ID IS Not NUll");
  else if (APrefix == QLatin1String("WHERE"))
    lines << QStringLiteral("WHERE Schueler.ID IS Not NUll");
  lines << ConditionLine(ASuchtext);
  if (AbgaengerAUS) lines << QStringLiteral("AND ") + kLeaversLine;
  QString result;
  for (const QString& line : lines) result += line + QLatin1String("\r\n");
  return result;
}

QString SchuelerGridReihenfolge() {
  const db::Dataset& tb = dmData->tbSchueler;
  QStringList order;
  // The names were checked against the table's columns when the grid's order was set; texts sort in
  // German order, as the grid does.
  for (const QString& part : tb.indexFieldNames().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QString field = GetToken(part.trimmed(), QLatin1Char(' '), 1);
    const QString direction = part.trimmed().mid(field.size());
    const QString column = QStringLiteral("Schueler.") + db::quoteIdentifier(field);
    const db::FieldType type = tb.fieldType(field);
    const bool text = type == db::FieldType::String || type == db::FieldType::Memo;
    order << (text ? db::germanOrder(column) : column) + direction;
  }
  return order.join(QLatin1String(", "));
}

QString SchuelerAuswahlSQL() {
  const db::Dataset& tb = dmData->tbSchueler;
  QString sql = QStringLiteral("SELECT schueler.*, schueler.ID AS SID FROM Schueler");
  if (!tb.filterSql().isEmpty()) sql += QStringLiteral("\r\nWHERE (") + tb.filterSql() + QStringLiteral("\r\n)");
  const QString order = SchuelerGridReihenfolge();
  return sql + QStringLiteral("\r\nORDER BY ") + (order.isEmpty() ? QString() : order + QStringLiteral(", ")) +
         QStringLiteral("Schueler.ID");
}
