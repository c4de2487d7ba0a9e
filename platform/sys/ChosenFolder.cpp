/*
 * Both calls hand the work to makeFoldersHeld; makeChosenFolders only closes the descriptor it
 * gets back and reports success as a bool.
 */
#include "platform/sys/ChosenFolder.h"

#include <unistd.h>

#include "platform/sys/FileReplace.h"

namespace sys {

int makeChosenFolder(const QString& APath, QString* AError) { return makeFoldersHeld(APath, AError); }

bool makeChosenFolders(const QString& APath, QString* AError) {
  const int folder = makeFoldersHeld(APath, AError);
  if (folder < 0) return false;
  ::close(folder);
  return true;
}

}  // namespace sys
