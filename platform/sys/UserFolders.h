#pragma once
// The user's and the machine's well-known folders, as the desktop reports them (XDG base and user
// directories through QStandardPaths).

#include <QString>

namespace sys {

enum class Folder {
  Desktop,       // the user's desktop (XDG_DESKTOP_DIR)
  Documents,     // the user's documents (XDG_DOCUMENTS_DIR)
  UserData,      // the user's application data (XDG_DATA_HOME)
  CommonData,    // application data shared by all users: the last system data folder of XDG_DATA_DIRS
  Applications,  // the user's applications menu (XDG_DATA_HOME/applications)
  Temp,          // the temporary folder (TMPDIR)
  System,        // the system's configuration folder
};

// The folder's path without trailing separator; empty when it cannot be determined.
QString folderPath(Folder folder);

// A file of the user's configuration, whole up to maxBytes, read only when it is a plain file and never
// waiting (a pipe or device in its place would hold the program up for good); empty otherwise.
QByteArray readConfigFile(const QString& path, qint64 maxBytes = qint64(1) << 20);
// True when path does not exist or is a plain file: what may be handed to a reader that would wait on a
// pipe or device (QSettings, QStandardPaths).
bool plainOrMissing(const QString& path);

}  // namespace sys
