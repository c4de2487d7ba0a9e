#pragma once
// Operating-system routines of the program: special folders, paths and file names, write test,
// copying and searching files, starting programs and creating launchers. Paths use "/"; a folder
// given "with trailing separator" ends in "/". No state.

#include <QString>
#include <QStringList>
#include <stdexcept>

#include "platform/sys/DesktopEntry.h"

// Shell folder numbers understood by GetSpecialFolder.
constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_APPDATA = 0x001a;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;

// ---- folders and paths; these never raise and answer empty texts or false on errors

// The folder's path without trailing separator; empty for an unknown number.
QString GetSpecialFolder(int ACSIDL);
QString GetAppDataDir();
// The maker's folder inside the common application data folder (no trailing separator).
QString GetCommonDataDir();
QString GetMyDocumentsDir();
QString GetDesktopDir();
// The system folder with trailing separator ("/etc/").
QString GetWindowsDir();
// The temporary folder with trailing separator.
QString GetTempDir();

QString AddBackslash(const QString& APath);
QString JoinPath(const QString& ADir, const QString& AName);
QString GetParentDir(const QString& APath);
bool ForceDir(const QString& APath);
// ForceDir only below a folder that holds something: a stick pulled or a share dropped leaves its
// mount point an empty folder of the disk below, on which nothing may be made.
bool ForceDirInUse(const QString& APath);
bool IsDirWritable(const QString& ADir, bool AShowMessage);
QString CleanFileName(const QString& AName, bool AUmlaute);
// The name a PDF save dialog proposes: the non-empty parts joined by blanks and cleaned for a file name,
// e.g. {"Zeugnisse", "3a", "2026-1"} gives "Zeugnisse 3a 2026-1.pdf"; "Dokument.pdf" when all are empty.
QString PdfDateiname(const QStringList& ATeile);

// ---- files and programs

// Raised by CopyFileStream when a file cannot be opened, created or written.
class EFileStreamError : public std::runtime_error {
 public:
  explicit EFileStreamError(const QString& message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  QString message() const { return message_; }

 private:
  QString message_;
};

bool CopyFileStream(const QString& ASource, const QString& ADest);
// True, after a message, when AFile is the data file that is open: an export must never overwrite it.
bool RefuseOpenDataFile(const QString& AFile);
void FindFilesRecursive(const QString& ADir, const QString& AMask, QStringList& AList, bool ARelative, bool ANoExt);
void StartProgram(const QString& AFileName, const QString& AParams = {});
// ALocation: 0 desktop, 1 quick launch, 2 "send to", 3 start menu, 4 programs menu. The desktop folder
// is the one of the user's XDG settings, created when missing. AIcon: the launcher's icon, if any.
bool CreateShortcut(const QString& ATarget, const QString& AWorkDir, const QString& AName, const QString& ASubFolder,
                    int ALocation, bool AQuiet, const QString& AIcon = {});
bool SaveShortcutFile(const QString& ABaseName, const QString& ADir, const sys::DesktopEntry& ALink);
void EmptyProcedure();
