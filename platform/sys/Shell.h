#pragma once
// Hands a file to the desktop the way a double click would: programs are started with their
// parameters, everything else is opened by the user's preferred application (xdg-open).

#include <QString>

namespace sys {

// Starts without waiting; false when nothing could be started. AParams is a command-line text
// (blanks separate, double quotes group).
bool shellOpen(const QString& path, const QString& params = {});

}  // namespace sys
