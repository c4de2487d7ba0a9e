#pragma once
// Resources built into the program (Qt resources ":/<type>/<file>"), found by type and name without
// regard to case, as resource names have always been.

#include <QString>

namespace sys {

// The resource path of the file named name (with or without its extension) in the folder type;
// empty when there is none.
QString resourcePath(const QString& type, const QString& name);

}  // namespace sys
