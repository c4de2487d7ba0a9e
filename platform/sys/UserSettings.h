#pragma once
// The user's machine-level settings, addressed the way registry keys are written:
// "Software\<organisation>\<application>[\<section>...]". On Linux that is the QSettings file of the
// organisation and application in the user's configuration folder, each section a group.

#include <QSettings>
#include <QString>
#include <memory>

namespace sys {

// The settings of key, already inside its sections. A key that names no organisation and application
// uses the running application's own, and its parts as sections.
std::unique_ptr<QSettings> userSettings(const QString& key);

// The user's own settings file of key when it is no plain file (a pipe or device in its place), so that
// its settings are not read; the machine-wide ones still are. Empty when it can be read.
QString unreadableUserSettings(const QString& key);

// Removes the unfinished copies ("<file>.XXXXXX") that a run killed while it wrote the settings file of
// key left beside it; nothing while another run is writing that file.
void removeUnfinishedSettingsCopies(const QString& key);

// Settings of the INI file AIniFile in a folder others may write (the program's folder): QSettings
// would read and write through a link a colleague put under its name. These work on a private copy in
// APrivateFolder (read from the file without following a link), and what they hold goes back as a
// whole new file through the file's folder held (writeFile) when it changed, at the latest when they
// go. Without a private folder they start empty, hold what is set in memory only and write nothing.
std::unique_ptr<QSettings> heldIniSettings(const QString& AIniFile, const QString& APrivateFolder);
// Puts what settings of heldIniSettings hold now into their INI file; false with the German reason in
// AError when that was refused or failed (nothing written without a private folder). True for others.
bool saveHeldIni(QSettings& ASettings, QString* AError = nullptr);

}  // namespace sys
