/*
 * Implements the process-wide program object and the free helpers around it. Folders come from the
 * program file and from setters, and are read with a trailing separator. Passwords are loaded from
 * and saved to the program's INI file; clear text is turned into hashes on save, and the last
 * verified administrator pair is cached. Dialogs are created on the active window, and their
 * optional results are flattened to empty strings. Window placement is stored per object name
 * under a settings key and clamped onto the screen on load.
 */
#include "core/KLProg.h"

#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include "core/KLFile.h"
#include "core/KLGetKennwort.h"
#include "core/KLKennwortChange.h"
#include "core/KLPInfoFRM.h"
#include "core/KLPasswordGetDB.h"
#include "core/KLSystem.h"
#include "platform/sys/DesktopEntry.h"
#include "platform/sys/FileType.h"
#include "platform/sys/KLVersionInfo.h"
#include "platform/sys/PasswordHash.h"
#include "platform/sys/Shell.h"
#include "platform/sys/UserFolders.h"
#include "platform/sys/UserSettings.h"
#include "platform/ui/Prompt.h"

// Null until the program creates its object. KLProgName, ShowMeldung, the about box and the
// placement code test it before use.
TKLProg* klProg = nullptr;
QWidget* frmMainWidget = nullptr;

namespace {

// Prefix for QSettings keys: "Kennwort/PWAdmin" is key PWAdmin in INI section [Kennwort].
const QLatin1String kPWSection("Kennwort/");

// The window that dialogs of the program object belong to; none in tests.
QWidget* dialogParent() { return QApplication::activeWindow(); }

}  // namespace

// An empty path takes the running executable. Any other path is made absolute, so ProgDir does not
// depend on the later working directory.
TKLProg::TKLProg(const QString& AProgFile)
    : FProgFile(AProgFile.isEmpty() ? QCoreApplication::applicationFilePath() : QFileInfo(AProgFile).absoluteFilePath()) {}

TKLProg::~TKLProg() = default;

// ---- folders

QString TKLProg::ProgDir() const { return AddBackslash(QFileInfo(FProgFile).absolutePath()); }

// completeBaseName drops only the last suffix: "/opt/klw/klw.bin" gives "/opt/klw/klw.ini", and
// "/opt/klw/a.b.bin" gives "/opt/klw/a.b.ini".
QString TKLProg::ProgIniFile() const {
  const QFileInfo f(FProgFile);
  return ProgDir() + f.completeBaseName() + QStringLiteral(".ini");
}

QString TKLProg::DataDir() const { return AddBackslash(FDataDir); }

QString TKLProg::BackupDir() const { return AddBackslash(FBackupDir); }

QString TKLProg::BackupDirVorschlag() const {
  const QString backup = BackupDir();
  // Never on an empty mount point of a stick pulled meanwhile.
  if (ForceDirInUse(backup)) return backup;
  // The fallback is the current data file's folder, but only while that folder still exists. With
  // no data file or a vanished folder, the data folder is proposed.
  if (!AFileName.isEmpty() && QFileInfo(AFileName).absoluteDir().exists())
    return AddBackslash(QFileInfo(AFileName).absolutePath());
  return DataDir();
}

void TKLProg::SetBackupDir(const QString& ADir) { FBackupDir = AddBackslash(ADir); }

QString TKLProg::TemplateDir() const { return AddBackslash(FTemplateDir); }

// ---- product data and edition

void TKLProg::GetVersionInfo() {
  // The product constants come from build-time macros. The registry-style key is a fixed vendor
  // prefix plus PName, and the machine key gets the same text.
  PName = QStringLiteral(KLW_PRODUCT_NAME);
  PVersion = QStringLiteral(KLW_PRODUCT_VERSION);
  PLegalNotice = QStringLiteral(KLW_LEGAL_NOTICE);
  PCode = QStringLiteral(KLW_INTERNAL_NAME);
  POSName = GetWindowsVersionName();
  RegKeyUser = QStringLiteral("Software\\Quendel Software\\") + PName;
  RegKeyMachine = RegKeyUser;
}

bool TKLProg::CheckPPortableVersion() const {
  const QSettings setup(ProgDir() + QStringLiteral("setup.ini"), QSettings::IniFormat);
  // A missing file, section or key reads as 0, so only an explicit PV=1 selects the portable
  // edition.
  return setup.value(QStringLiteral("SETUP/PV"), 0).toInt() == 1;
}

bool TKLProg::CheckDataDir(bool ShowErrorMessage) {
  const bool exists = ForceDir(DataDir());
  // ForceDir's result is taken as "exists". Notice 201 reads DataDir() itself for its message.
  if (!exists && ShowErrorMessage) ShowMeldung(201);
  return exists;
}

// ---- wait box

void TKLProg::ShowWaitInfo(const QString& s) { ui::prompter().showWait(s); }

void TKLProg::HideWaitInfo() {
  // Hiding is skipped when no box is shown. WaitInfoSetText likewise only updates an open box and
  // never opens one.
  if (ui::prompter().waitShown()) ui::prompter().hideWait();
}

void TKLProg::WaitInfoSetText(const QString& s) {
  if (ui::prompter().waitShown()) ui::prompter().showWait(s);
}

// ---- passwords

bool TKLProg::CheckPWAdmin() {
  // No stored hash means no administrator password, so every caller is let through.
  if (PWAdmin.isEmpty()) return true;
  const auto matches = [this] {
    // Cache hit: the stored hash and the typed text are the same as at the last successful check,
    // so sys::verifyPassword is skipped. Another data file with a different PWAdmin misses the
    // cache and is verified afresh.
    if (PWAdminTMP == FPWAdminTMPVerified && PWAdmin == FPWAdminVerified) return true;
    if (!sys::verifyPassword(PWAdminTMP, PWAdmin)) return false;
    FPWAdminVerified = PWAdmin;
    FPWAdminTMPVerified = PWAdminTMP;
    return true;
  };
  // The password typed earlier in this run still opens: also another file with the same password.
  if (!PWAdminTMP.isEmpty() && matches()) return true;
  // The answer replaces PWAdminTMP even when it is wrong; on the next check it is verified again,
  // fails, and the prompt appears. An empty answer falls through to notice 510.
  PWAdminTMP = KLGetKennwort(QStringLiteral("Administratorkennwort"), QString());
  if (!PWAdminTMP.isEmpty() && matches()) return true;
  ShowMeldung(510);
  return false;
}

bool TKLProg::CheckReadOnly(bool MShowMessage) {
  // ReadOnly is returned either way; MShowMessage only decides whether the explanation is shown.
  if (ReadOnly && MShowMessage) {
    ui::TaskDialog d;
    d.title = PName;
    d.instruction = QStringLiteral("Schreibschutz aktiv");
    // A file another program holds is no matter of permission: then only its reason is said.
    d.content = ReadOnlyGrund.isEmpty() ? QStringLiteral("Sie haben keine Berechtigung zum Ändern der Daten.")
                                        : ReadOnlyGrund.toHtmlEscaped();
    d.icon = ui::Icon::Warning;
    d.commonButtons = ui::btnOk;
    ui::taskDialog(d);
  }
  return ReadOnly;
}

bool TKLProg::CheckPWProg() {
  // The values are reloaded from the INI first, so the check uses the stored value and not one
  // held in memory.
  PWLoad();
  if (PWProg.isEmpty()) return true;
  const QString answer = KLGetKennwort(QStringLiteral("Programmkennwort"), QString());
  // An empty answer is refused outright, without any verification.
  if (answer.isEmpty() || !sys::verifyPassword(answer, PWProg)) {
    ui::showWarning(QStringLiteral("Sie haben ein ungültiges Kennwort eingegeben\nund dürfen das Programm nicht verwenden."));
    return false;
  }
  return true;
}

void TKLProg::PWLoad() {
  const QSettings ini(ProgIniFile(), QSettings::IniFormat);
  PWAdmin = ini.value(kPWSection + QStringLiteral("PWAdmin")).toString();
  PWProg = ini.value(kPWSection + QStringLiteral("PWProg")).toString();
}

void TKLProg::PWSave() {
  // Without the program folder nothing is written, and the in-memory values stay as they are.
  if (!QFileInfo(ProgDir()).isDir()) return;
  // The program's folder may be the group's: written through the folder held, never through a link.
  const std::unique_ptr<QSettings> held = sys::heldIniSettings(ProgIniFile(), TMPDir);
  QSettings& ini = *held;
  const auto store = [&ini](const char* key, const QString& value) {
    // A clear text of an older version is written as its hash; without a hash the old value stays.
    const QString stored = value.isEmpty() || sys::isPasswordHash(value) ? value : sys::hashPassword(value);
    // Taken only when hashing yields nothing: the key is left as it was rather than overwritten
    // with an empty value, which would mean no password.
    if (!value.isEmpty() && stored.isEmpty()) return;
    ini.setValue(kPWSection + QLatin1String(key), stored);
  };
  store("PWAdmin", PWAdmin);
  store("PWProg", PWProg);
  // Both values are set on the held settings first and written together here.
  sys::saveHeldIni(ini);
}

// ---- dialogs

QString TKLProg::KLGetKennwort(const QString& aTitel, const QString& aText) {
  // The routine's callers take an empty answer for "nothing entered", cancelled or not.
  TfrmKLGetKennwort dlg(dialogParent());
  // Cancel and an empty OK both come back as an empty string.
  return dlg.execute(aTitel, aText).value_or(QString());
}

QString TKLProg::KennwortChange(const QString& ADataBase, const QString& ATitle) {
  TfrmKLKennwortChange dlg(dialogParent());
  return dlg.execute(ADataBase, ATitle).value_or(QString());
}

QString TKLProg::GetDBPassword(const QString& ATitle) {
  TfrmKLPasswordGetDB dlg(dialogParent());
  // With FDataBase empty, the prompt shows only the file name of the current data file, not its
  // folder.
  const QString name = FDataBase.isEmpty() ? QFileInfo(AFileName).fileName() : FDataBase;
  return dlg.execute(name, ATitle).value_or(QString());
}

void TKLProg::ShowProgInfo(const QString& aTitle) {
  TfrmKLPInfoFRM dlg(dialogParent());
  dlg.execute(aTitle);
}

QString TKLProg::MakerURL() { return QStringLiteral("https://quendel.example"); }

// ---- desktop and system

bool TKLProg::StartURL(const QString& url) {
  // The busy cursor covers only the hand-off itself and is reset before any warning appears.
  ui::prompter().setBusyCursor(true);
  const int result = sys::desktopOpen(url);
  ui::prompter().setBusyCursor(false);
  // A non-zero result is a failure code; desktopOpenFailureText turns it into the message.
  if (result != 0) ui::showWarning(sys::desktopOpenFailureText(url, result));
  return result == 0;
}

bool TKLProg::RestartAfterUpdate() {
  // Both conditions must hold: the process runs as root, and the first argument contains "UPDATE"
  // anywhere in it (a substring test).
  if (!KLIsAdmin()) return false;
  const QStringList args = QCoreApplication::arguments();
  if (args.size() < 2 || !args.at(1).contains(QLatin1String("UPDATE"))) return false;
  ui::showMessage(QStringLiteral("Programmversion ") + PVersion + QStringLiteral(" wurde installiert.\n\n") +
                  QStringLiteral("Klicken Sie auf OK, um den Vorgang abzuschließen\n"
                                 "und starten Sie dann das Programm unter Ihrem gewohnten Benutzerkonto neu."));
  // true is returned after quit has been requested.
  QCoreApplication::quit();
  return true;
}

// The effective user id is the one tested.
bool TKLProg::KLIsAdmin() const { return geteuid() == 0; }

void TKLProg::CreateDesktopIcon() {
  // The icon path comes from ProgIconFile and may be empty when the icon cannot be written. Only
  // CreateShortcut's result decides which notice follows.
  const bool ok = CreateShortcut(FProgFile, ProgDir(), PName, QStringLiteral("Quendel Software"), 0, true, ProgIconFile());
  ui::TaskDialog d;
  d.title = PName;
  d.commonButtons = ui::btnOk;
  if (ok) {
    d.icon = ui::Icon::Information;
    d.instruction = QStringLiteral("Programmsymbol angelegt");
    d.content = QStringLiteral("Auf dem Desktop wurde ein Programmsymbol mit dem Namen <b>") + PName +
                QStringLiteral("</b> angelegt.<br><br>Zukünftig können Sie das Programm durch Klick auf dieses "
                               "Symbol starten.");
  } else {
    d.icon = ui::Icon::Error;
    d.instruction = QStringLiteral("Fehler");
    d.content = QStringLiteral("Programmsymbol auf dem Desktop konnte nicht angelegt werden.");
  }
  ui::taskDialog(d);
}

QString TKLProg::DesktopFileName() { return QStringLiteral("klw-programm.desktop"); }

QString TKLProg::ProgIconFile() const {
  const QString file = JoinPath(GetAppDataDir(), QStringLiteral("icons/hicolor/scalable/apps/klw-programm.svg"));
  QFile source(QStringLiteral(":/ICON/KLW.svg"));
  // Without the resource there is no icon to offer, so the empty path is returned.
  if (!source.open(QIODevice::ReadOnly)) return {};
  const QByteArray icon = source.readAll();
  QFile existing(file);
  // When the same bytes are already on disk, the path is returned without writing.
  if (existing.open(QIODevice::ReadOnly) && existing.readAll() == icon) return file;
  // The existing file is closed before QSaveFile replaces it.
  existing.close();
  if (!ForceDir(GetParentDir(file))) return {};
  QSaveFile target(file);
  // QSaveFile writes to a temporary file and replaces the target only on commit. A short write or
  // a failed commit leaves the old file in place and returns empty.
  if (!target.open(QIODevice::WriteOnly) || target.write(icon) != icon.size() || !target.commit()) return {};
  return file;
}

bool TKLProg::InstallFileExt(const QString& Extension, const QString& ExtDescription, const QString& FileDescription,
                             const QString& OpenWith, const QString&, int) {
  // Example: ".KLW" becomes suffix "KLW", MIME type "application/x-klw-klw" and pattern "*.KLW". A
  // lone "." or a text containing "/" is refused.
  const QString suffix = Extension.startsWith(QLatin1Char('.')) ? Extension.mid(1) : Extension;
  if (suffix.isEmpty() || suffix.contains(QLatin1Char('/'))) return false;
  sys::FileType type;
  type.mimeType = QStringLiteral("application/x-klw-") + suffix.toLower();
  type.pattern = QStringLiteral("*.") + suffix;
  // The fifth and sixth parameters are unnamed and not used.
  type.description = FileDescription.isEmpty() ? ExtDescription : FileDescription;

  sys::DesktopEntry app;
  app.name = PName;
  app.comment = type.description;
  app.target = OpenWith.isEmpty() ? FProgFile : OpenWith;
  app.workDir = ProgDir();
  app.icon = ProgIconFile();
  app.mimeTypes = {type.mimeType};
  const QString apps = sys::folderPath(sys::Folder::Applications);
  // The steps run in order and stop at the first failure, so a failed desktop entry registers no
  // file type.
  return !apps.isEmpty() && ForceDir(apps) && sys::writeDesktopEntry(JoinPath(apps, DesktopFileName()), app) &&
         sys::registerFileType(type, QStringLiteral("klw-programm"), DesktopFileName());
}

// ---- free routines

QString KLProgName() { return klProg ? klProg->PName : QStringLiteral(KLW_PRODUCT_NAME); }

// Unknown numbers return inside the switch, before title, icon and beep are set, so nothing is
// shown.
void ShowMeldung(int ANr) {
  ui::TaskDialog d;
  switch (ANr) {
    case 130:
      d.instruction = QStringLiteral("Dateneingabe gesperrt (Hinweis 130)");
      d.content = QStringLiteral(
          "<b>Die Datenbankdatei ist gerade von mehreren Benutzern gleichzeitig geöffnet.</b><br><br>Sie können alle "
          "Daten lesen, aber zur Zeit keine Daten eingeben oder ändern.<br><br>Brechen Sie den Speichervorgang "
          "zunächst ab und versuchen Sie es später erneut.");
      break;
    case 201:
      d.instruction = QStringLiteral("Datenordner kann nicht angelegt werden (Fehler 201)");
      d.content = QStringLiteral("Der ausgewählte Datenordner \"") + (klProg ? klProg->DataDir() : QString()) +
                  QStringLiteral("\" kann nicht angelegt werden, da Sie keine Zugriffsrechte für diesen Ordner "
                                 "besitzen.<br><br>Wenden Sie sich an den Administrator oder installieren Sie das "
                                 "Programm neu und wählen Sie dabei im Installationsprogramm die Installationsart "
                                 "\"Standardinstallation auf Festplatte\".");
      break;
    case 510:
      d.instruction = QStringLiteral("Kennwort ungültig");
      d.content = QStringLiteral(
          "Sie haben ein ungültiges Administratorkennwort eingegeben und dürfen die gewünschte Funktion nicht "
          "ausführen.<br><br>Bitte wenden Sie sich an den Administrator.");
      break;
    default:
      return;
  }
  d.title = KLProgName();
  d.icon = ui::Icon::Warning;
  d.commonButtons = ui::btnOk;
  ui::prompter().beep();
  ui::taskDialog(d);
}

QString IfThenStr(bool ACondition, const QString& ATrue, const QString& AFalse) { return ACondition ? ATrue : AFalse; }

namespace {

// Placement is off for a null widget and in the portable edition. Without a program object it
// stays on.
bool placementDisabled(QWidget* AForm) { return !AForm || (klProg && klProg->PPortableVersion); }

QString placementName(const QWidget* AForm) {
  // Falls back to the class name, so widgets without an objectName share one stored value per
  // class.
  return AForm->objectName().isEmpty() ? QString::fromLatin1(AForm->metaObject()->className()) : AForm->objectName();
}

// Brings a restored window back where it can be seen: an edge off the screen goes to 0, and a window
// too small, wider than the screen or minimised fills the screen maximised.
void clampToScreen(QWidget* AForm) {
  // The widget's own screen is used first, then the primary one; with neither, nothing is clamped.
  QScreen* screen = AForm->screen() ? AForm->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->geometry();
  QRect g = AForm->geometry();
  // Only the left and top edges are tested. Example: with an area 1920 wide starting at 0, a
  // window at left 2500 lies past the right edge and moves to 0; one at left -30 also moves to 0.
  if (g.left() < area.left() || g.left() > area.right() + 1) g.moveLeft(area.left());
  if (g.top() < area.top() || g.top() > area.bottom() + 1) g.moveTop(area.top());
  if (g != AForm->geometry()) AForm->setGeometry(g);
  // Checked on the possibly moved geometry. A height above the screen's height is not a reason to
  // maximise.
  if (g.width() < 50 || g.height() < 50 || g.width() > area.width() || AForm->isMinimized()) {
    AForm->setGeometry(area);
    AForm->setWindowState(Qt::WindowMaximized);
  }
}

}  // namespace

void SaveWindowPlacement(QWidget* AForm, const QString& AKey) {
  if (placementDisabled(AForm)) return;
  const auto settings = sys::userSettings(AKey);
  // The byte array from saveGeometry is stored under the window's placement name.
  settings->setValue(placementName(AForm), AForm->saveGeometry());
}

void LoadWindowPlacement(QWidget* AForm, const QString& AKey) {
  if (placementDisabled(AForm)) return;
  {
    // The settings object lives only in this block and is released before the window is clamped.
    const auto settings = sys::userSettings(AKey);
    const QVariant stored = settings->value(placementName(AForm));
    // When nothing is stored, the current geometry stays as it is and is still clamped.
    if (stored.isValid()) AForm->restoreGeometry(stored.toByteArray());
  }
  clampToScreen(AForm);
}
