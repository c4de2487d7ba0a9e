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

}  // namespace sys
