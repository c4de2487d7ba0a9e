#pragma once
// Making the folders of a path where colleagues may write: a colleague who renames a folder on the way
// and puts a link under its name gets no folder made behind it (in one of the user's own folders).
#include <QString>

namespace sys {

// Makes the missing folders of APath. The part that stands is opened as openChosenFolder opens it (each
// step without following a link, links only of root or the user); each missing folder is made in the
// one above it, held by its descriptor, and opened from there without following a link. The last
// folder's descriptor, or -1 with the German reason in AError: a link of another user on the way, a
// folder swapped meanwhile, a name taken by a file, a missing right, a full disk.
int makeChosenFolder(const QString& APath, QString* AError = nullptr);

// makeChosenFolder with the descriptor closed: true when APath stands as a folder, reached that way.
bool makeChosenFolders(const QString& APath, QString* AError = nullptr);

}  // namespace sys
