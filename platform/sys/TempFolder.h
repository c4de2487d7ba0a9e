#pragma once
// The program's own folder inside the shared temporary folder, readable only by the user.

#include <QString>

namespace sys {

// QDir::tempPath() + "/" + name, created with mode 0700 when missing (an existing one of the user is
// made private). When that name is taken by another user or is a link, the folder gets the user id
// appended ("name-1000") instead. Returns the path without trailing separator.
QString privateTempFolder(const QString& name);

}  // namespace sys
