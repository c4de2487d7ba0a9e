#pragma once
// Replacing a file so that its name holds a whole file at every moment: the new content is written
// under another name in the same folder, made durable, and renamed over the old one in one step.
#include <QString>
#include <functional>

namespace sys {

// Flushes the file's content to the disk.
bool syncFile(const QString& APath);

// Renames ANewFile over APath in one atomic step (an existing APath is replaced) and makes the rename
// durable. AError receives the reason of a failure.
bool replaceFile(const QString& ANewFile, const QString& APath, QString* AError = nullptr);

// The name under which a new APath is built: hidden, in APath's folder (so the rename stays on one file
// system) and the same for every run, so what a killed run left is overwritten by the next one.
QString pendingName(const QString& APath);

// Writes APath through AWrite, which builds the file it is given: APath's pending name, noted while it
// is built so that what a killed run left goes at the next start. Only when AWrite succeeds is the new
// file made durable and renamed over APath; else it is removed and APath stays byte for byte as it was.
// AError receives the reason when the rename fails.
bool writeReplacing(const QString& APath, const std::function<bool(const QString& APending)>& AWrite,
                    QString* AError = nullptr);

// Creates APath new and empty, readable and writable by the user alone (an SQLite file opened on it
// keeps that mode, and so do its journals). False when APath exists or cannot be made.
bool createPrivateFile(const QString& APath);

// Removes an SQLite file with the journals SQLite keeps beside it: a journal left without its file would
// otherwise be taken for the hot journal of the next file created under that name.
void removeWithJournals(const QString& APath);

// Keeps the current content of APath under AKeep, which must not exist yet: a hard link where the file
// system has them, else a durable copy. False (AKeep untouched) when AKeep exists or neither works.
bool keepUnder(const QString& APath, const QString& AKeep);

}  // namespace sys
