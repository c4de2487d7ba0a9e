#pragma once
// The lock on a data file itself, beside its mark of use (UseLock.h). The mark stands beside one name
// of the file; a second name in another folder (a hard link) has a mark place of its own. So the holder
// of a mark also locks the file itself, which every name leads to: an open file description lock,
// which the system drops when its program ends (so it never goes stale) and which no close of another
// descriptor of the file loses. It lies on one byte of the page SQLite never uses (that of its pending
// byte at 1 GiB, for every page size from 1024 up) past SQLite's own lock bytes, so it meets none of
// SQLite's locks. Where a file system takes no such lock the mark alone holds; a share that passes no
// locks between machines (sshfs) keeps them on each machine. The file names its holder's mark in an
// attribute, so that a program refused by the lock can say who holds it.
//
// The file is reached through its folder held by descriptor (the mark's, HeldFolder), never through a
// link: a colleague who renames the folder away and puts a link to another one under its name gets no
// lock, and no attribute, on a file there.
//
// Closing any descriptor of the file would drop every lock SQLite holds on it in this process: a
// descriptor opened here is kept until the file is closed, also where its lock failed.
#include <QByteArray>
#include <QList>
#include <QString>

#include "platform/sys/UseLock.h"

namespace sys {

enum class FileLock { Taken, HeldByOther, None };

// This process's lock on one file, kept while it holds the file's mark (or, where no mark could be
// made, in its place).
struct FileHold {
  QString file;        // the data file (its real path)
  int fd = -1;         // the file, open with its lock
  quint64 inode = 0;   // the file locked, or judged where it could not be
  QByteArray pointer;  // what the file's attribute says of its holder while locked
  QList<int> parked;   // files opened for a lock that failed, closed with the hold
};

// Locks the file AName in the folder held by the descriptor AFolder. AInode receives the file judged,
// AFd the file opened for it, also when the lock failed (a caller that may run inside a transaction
// keeps it until the file is closed). None where it cannot be locked here (no folder, no file yet or
// a link under its name, a file system that takes no locks) or this process holds it under another
// name already.
FileLock lockFile(int AFolder, const QString& AName, int& AFd, quint64& AInode);

// AHold keeps the lock AFd took (lockFile) on the file AInode, and the file names its holder by
// APointer: the name of the holder's mark, or where it has none, the mark's text itself. Nothing
// where AFd is no file.
void keepFileLock(FileHold& AHold, int AFd, quint64 AInode, const QByteArray& APointer);

// The file under the hold's name in the folder held by AFolder (the mark's) is another than the one
// judged at the take (there was none yet: a new file; or a restore or a key change put another in its
// place): the lock goes to it. Asked at every commit, so it closes nothing of the file now open.
void relockFile(FileHold& AHold, int AFolder);

// Gives AHold's lock back, and the file's word on its holder while it is still this hold's.
void unlockFile(FileHold& AHold);

// Whether another program locks AFile (under whichever name). AFile is reached through its folder
// opened the whole way checked (openChosenFolder); a file behind a colleague's link counts as unlocked.
bool lockedElsewhere(const QString& AFile);

// Who locks AFile, as the mark the file names says: a mark of the file's kind whose file is this one
// (AOwnMark when the holder opened it by the same name). Nobody readable where it names none; the lock
// says that its program runs, whoever it is.
UseLockHolder fileLockHolder(const QString& AFile, const QString& AOwnMark);

}  // namespace sys
