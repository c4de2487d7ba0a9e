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

}  // namespace sys
