#pragma once
// Where the file dialogs of the prompt seam start: the caller's own folder (a setting, or the folder
// of the file being worked on) when it exists, else the folder last used for the same kind of file,
// kept in the machine-level settings, else the program's folder in the user's documents. Never the
// working folder, which is wherever the program happened to be started. The widget prompter applies
// this to every file dialog it shows (and the tests' prompter records the folder it finds).

#include <QSettings>
#include <QString>
#include <functional>
#include <memory>

#include "platform/ui/Prompt.h"

namespace ui {

struct FileFolderStore {
  QString documents;  // the program's documents folder; empty or missing: the user's documents folder
  // The machine-level settings that keep the last folders (in their section "Dateidialoge");
  // empty: the running application's own user settings.
  std::function<std::unique_ptr<QSettings>()> settings;
};
// Installed by the program once its folders are known.
void setFileFolderStore(FileFolderStore store);

// The name under which the dialog's kind of file is remembered: the extensions of its first filter
// ("jpg_jpeg"); dialogs without a filter share "Alle".
QString fileKind(const FileDialog& dialog);
// The folder last used for that kind; empty when none is kept or it no longer exists.
QString lastFolder(const QString& kind);
// The folder a dialog starts in when its caller names none: the program's documents folder.
QString documentsFolder();
// The dialog with the folder it starts in as its directory.
FileDialog withStartFolder(const FileDialog& dialog);
// Keeps the folder of the choice (a file, or a folder itself when isFolder) for the dialog's kind; an
// empty choice (cancel) keeps nothing.
void rememberFolder(const FileDialog& dialog, const QString& chosen, bool isFolder);

}  // namespace ui
