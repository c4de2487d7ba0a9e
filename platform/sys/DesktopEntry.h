#pragma once
// Launchers as the freedesktop desktop-entry format describes them: the Linux form of a shell link.

#include <QString>
#include <QStringList>

namespace sys {

struct DesktopEntry {
  QString name;     // shown under the icon
  QString target;   // a program is started, any other file is opened with xdg-open
  QString workDir;  // working folder; empty for none
  QString icon{};     // an icon file or a theme name; empty for none
  QString comment{};  // the tooltip; empty for none
  QStringList mimeTypes{};    // file types the program opens: Exec then passes the file ("%f")
  bool noDisplay = false;     // kept out of the applications menu
};

// Writes the launcher to fileName (replacing an existing one) and marks it executable and trusted,
// so file managers and desktops launch it without asking. False when the file cannot be written.
bool writeDesktopEntry(const QString& fileName, const DesktopEntry& entry);

// The Exec value that starts or opens target, quoted and escaped as the format requires.
QString desktopExec(const QString& target);

}  // namespace sys
