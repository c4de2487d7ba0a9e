#pragma once
// Replacing a file so that its name holds a whole file at every moment: the new content is written
// under another name in the same folder, made durable, and renamed over the old one in one step.
#include <QString>

namespace sys {

// Flushes the file's content to the disk.
bool syncFile(const QString& APath);

// Renames ANewFile over APath in one atomic step (an existing APath is replaced) and makes the rename
// durable. AError receives the reason of a failure.
bool replaceFile(const QString& ANewFile, const QString& APath, QString* AError = nullptr);

// Keeps the current content of APath under AKeep, which must not exist yet: a hard link where the file
// system has them, else a durable copy. False (AKeep untouched) when AKeep exists or neither works.
bool keepUnder(const QString& APath, const QString& AKeep);

}  // namespace sys
