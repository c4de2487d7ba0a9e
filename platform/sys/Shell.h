#pragma once
// Hands a file to the desktop the way a double click would: programs are started with their
// parameters, everything else is opened by the user's preferred application (xdg-open).

#include <QString>
#include <QStringList>

namespace sys {

// Starts without waiting; false when nothing could be started. AParams is a command-line text
// (blanks separate, double quotes group).
bool shellOpen(const QString& path, const QString& params = {});

}  // namespace sys

namespace sys {

// Hands a document file to the user's preferred application through the desktop's opener. Unlike
// shellOpen it never starts anything itself: a file whose content is a program, a script or a desktop
// launcher (whatever its name says), or whose name makes it one, is refused with false. The execute
// bit does not count: FAT and exFAT sticks set it on every file.
bool openDocument(const QString& path);

// True when the file's content is a program, a script or a desktop launcher.
bool isRunnableContent(const QString& path);

// Starts a desktop helper (xdg-open, xdg-email) and waits up to waitMs for its verdict while the
// windows keep painting (no input reaches them meanwhile). 0 when it succeeded or is still busy after
// waitMs (then the application it started is taking over); else its exit code; -1 when it could not
// be started.
int runDesktopHelper(const QString& program, const QStringList& arguments, int waitMs = 5000);

// Hands a file, folder or address to the desktop's opener and waits for its verdict as above: 0 when
// it was opened, else the opener's exit code, or -1 when there is no opener (xdg-open).
int desktopOpen(const QString& target, int waitMs = 5000);

// openDocument that waits for the opener's verdict: -2 when the file is refused (it could run), else
// as desktopOpen.
int openDocumentChecked(const QString& path, int waitMs = 5000);

// The German sentence for a result of desktopOpen other than 0, naming the target.
QString desktopOpenFailureText(const QString& target, int result);

}  // namespace sys
