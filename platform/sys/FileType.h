#pragma once
// Registering a file type for the user the freedesktop way: a shared-mime-info package under
// XDG_DATA_HOME/mime, and a desktop file of the program made the type's default in mimeapps.list, so a
// double-click on such a file opens it in the program.

#include <QString>

namespace sys {

struct FileType {
  QString mimeType;     // "application/x-klw-notendatei"
  QString pattern;      // "*.klwkd"
  QString description;  // shown by file managers: "Notendatei"
};

// Writes the mime package packageName.xml and makes desktopFileName (a file in the user's applications
// folder, written by the caller) the default program of the type. Files are only rewritten when their
// content changes; the desktop's caches are refreshed then when their tools are installed. False when a
// file cannot be written.
bool registerFileType(const FileType& type, const QString& packageName, const QString& desktopFileName);

// The default program of mimeType in the user's mimeapps.list; empty when none is set there.
QString defaultApplication(const QString& mimeType);

}  // namespace sys
