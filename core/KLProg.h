#pragma once
// The program object: product data, edition, folders, the current data file and its passwords, the
// two states every feature tests (DBOpen, ReadOnly), and the services every window uses: wait box,
// password checks, numbered notices, password prompts, about box, desktop launcher and the saving and
// restoring of a window's placement. One instance, klProg, from start to end of the process.
//
// Folders are written with "/" and read with a trailing "/" (an empty folder reads as empty).
// The administrator and program passwords are kept as hash texts (platform/sys/PasswordHash.h);
// values of older versions may still hold clear text and are accepted as well.

#include <QString>

class QWidget;

class TKLProg {
 public:
  // AProgFile: the program file whose folder holds setup.ini and the program's INI file; empty for the
  // running program's own file.
  explicit TKLProg(const QString& AProgFile = QString());
  ~TKLProg();
  TKLProg(const TKLProg&) = delete;
  TKLProg& operator=(const TKLProg&) = delete;

  // ---- product data (GetVersionInfo)
  QString PName = QStringLiteral("KLW-Programm");
  QString PVersion;
  QString PCode;         // internal name
  QString PLegalNotice;  // shown after "(c) " in the about box
  QString POSName;
  bool PPortableVersion = false;
  // "Software\Quendel Software\" + PName: the machine-level settings (sys::userSettings).
  QString RegKeyUser;
  QString RegKeyMachine;  // same text, not used

  // ---- folders
  QString ProgFile() const { return FProgFile; }
  QString ProgDir() const;
  // The program file with the extension ".ini": settings of the portable edition and the passwords.
  QString ProgIniFile() const;
  QString DataDir() const;
  void SetDataDir(const QString& ADir) { FDataDir = ADir; }
  QString BackupDir() const;
  // Where the backup dialogs start: the backup folder, made when it is missing; when it cannot be
  // made (a stick taken out, no right to write), the open data file's folder, else the data folder.
  QString BackupDirVorschlag() const;
  void SetBackupDir(const QString& ADir);
  QString TemplateDir() const;
  QString FProofDir;   // spell-checker dictionaries; nothing sets it
  QString FDataBase;   // sub-folder of the data folder; nothing sets it
  QString TMPDir;      // the program's private temporary folder, no trailing "/"
  QString DataDirCode; // data-folder kind written with the machine-level settings; nothing sets it

  // ---- data file and passwords
  QString AFileName;   // full path of the current data file; empty when none
  QString Password;    // file password (key) of the open data file
  QString PWAdmin;     // administrator password as the data file stores it (hash text); empty: none
  QString PWAdminTMP;  // the administrator password typed last in this run
  QString PWProg;      // program password (hash text); empty: none
  bool DBOpen = false;
  bool ReadOnly = false;
  QString ReadOnlyGrund;  // why ReadOnly is set (another program works in the file); empty otherwise
  bool AutoBackup = false;  // recorded by the options window; nothing acts on it

  // ---- operations
  void GetVersionInfo();
  // True when setup.ini beside the program has PV=1 in section SETUP.
  bool CheckPPortableVersion() const;
  // Creates the data folder with its parents; notice 201 when it still does not exist and ShowErrorMessage.
  bool CheckDataDir(bool ShowErrorMessage);

  // The wait box of the prompt seam: one at most, a second show only replaces the text.
  void ShowWaitInfo(const QString& s);
  void HideWaitInfo();
  void WaitInfoSetText(const QString& s);

  // True when no administrator password is set or the right one is given (asked once per run and
  // password); notice 510 and false otherwise.
  bool CheckPWAdmin();
  // ReadOnly; with MShowMessage a read-only state is explained first, with ReadOnlyGrund where set.
  bool CheckReadOnly(bool MShowMessage);
  // At start: true when no program password is stored or the right one is entered.
  bool CheckPWProg();
  // PWAdmin and PWProg from section "Kennwort" of ProgIniFile(); missing values read as empty.
  void PWLoad();
  // Writes them back as hash texts when the program folder exists; write failures are ignored.
  void PWSave();

  // Password prompt: the typed text, empty when closed without OK.
  QString KLGetKennwort(const QString& aTitel, const QString& aText);
  // New-password dialog: the new password, empty when cancelled.
  QString KennwortChange(const QString& ADataBase, const QString& ATitle);
  // Database-password prompt: the typed text, empty when cancelled.
  QString GetDBPassword(const QString& ATitle);
  void ShowProgInfo(const QString& aTitle);
  // Hands an address or folder to the desktop; says so when nothing on the machine can open it.
  // False then.
  bool StartURL(const QString& url);
  // After an update run as administrator with "UPDATE" in the first parameter: the notice, true.
  bool RestartAfterUpdate();
  // Runs with administrator rights: as root.
  bool KLIsAdmin() const;
  // A launcher of the program on the desktop (the user's XDG desktop folder), with the program's icon
  // and a notice of the outcome.
  void CreateDesktopIcon();
  // Registers the data-file type for the user: a shared-mime-info type for "*" + Extension described
  // by FileDescription (else ExtDescription), and a desktop file of the program (OpenWith, else the
  // program file) made its default, so a double-click opens such a file in the program. ParamString
  // and IconIndex have no Linux counterpart: the file is passed as "%f" and the icon is the program's.
  bool InstallFileExt(const QString& Extension, const QString& ExtDescription, const QString& FileDescription,
                      const QString& OpenWith, const QString& ParamString, int IconIndex);
  // The program's icon as a file of the user's icon folder (written from the resources when missing or
  // different); empty when it cannot be written.
  QString ProgIconFile() const;
  // The name of the program's desktop file in the user's applications folder.
  static QString DesktopFileName();

  // The maker's web address shown in the about box.
  static QString MakerURL();

 private:
  QString FProgFile;
  QString FDataDir;
  QString FBackupDir;
  QString FTemplateDir;
  // The PWAdmin value and the typed password that were last found to match: a repeated check of the
  // same pair needs no further key derivation.
  QString FPWAdminVerified;
  QString FPWAdminTMPVerified;
};

extern TKLProg* klProg;

// The main window while it exists: the parent of windows that lower parts open without one.
extern QWidget* frmMainWidget;

// PName of the program object; the product name while there is none.
QString KLProgName();

// Numbered notice (130, 201, 510) with a beep; any other number shows nothing.
void ShowMeldung(int ANr);
QString IfThenStr(bool ACondition, const QString& ATrue, const QString& AFalse);
// The window's placement under the registry-style key AKey (value named after its objectName);
// nothing in the portable edition. Loading clamps the window onto the screen.
void SaveWindowPlacement(QWidget* AForm, const QString& AKey);
void LoadWindowPlacement(QWidget* AForm, const QString& AKey);
