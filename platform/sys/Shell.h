#pragma once
// Hands a file to the desktop the way a double click would: programs are started with their
// parameters, everything else is opened by the user's preferred application (xdg-open).

#include <QString>

namespace sys {

// Starts without waiting; false when nothing could be started. AParams is a command-line text
// (blanks separate, double quotes group).
bool shellOpen(const QString& path, const QString& params = {});

}  // namespace sys

namespace sys {

// Hands a document file to the user's preferred application through the desktop's opener. Unlike
// shellOpen it never starts anything itself: a file marked executable, or whose content is a program,
// a script or a desktop launcher (whatever its name says), is refused with false.
bool openDocument(const QString& path);

// True when the file's content is a program, a script or a desktop launcher.
bool isRunnableContent(const QString& path);

}  // namespace sys
