#pragma once
#include <QtGlobal>

namespace sys {

// A folder as the system knows it: its disk and its number there; nothing where both are 0.
struct FolderId {
  quint64 device = 0;
  quint64 inode = 0;
  bool valid() const { return device != 0 || inode != 0; }
  bool operator==(const FolderId&) const = default;
};

// The folder held by the descriptor AFolder; nothing where there is none.
FolderId folderIdOf(int AFolder);

}  // namespace sys
