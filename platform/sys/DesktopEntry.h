#pragma once
// Launchers as the freedesktop desktop-entry format describes them: the Linux form of a shell link.

#include <QString>

namespace sys {

struct DesktopEntry {
  QString name;     // shown under the icon
  QString target;   // a program is started, any other file is opened with xdg-open
  QString workDir;  // working folder; empty for none
};

// Writes the launcher to fileName (replacing an existing one) and marks it executable and trusted,
// so file managers and desktops launch it without asking. False when the file cannot be written.
bool writeDesktopEntry(const QString& fileName, const DesktopEntry& entry);

// The Exec value that starts or opens target, quoted and escaped as the format requires.
QString desktopExec(const QString& target);

}  // namespace sys
