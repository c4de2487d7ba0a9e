#pragma once
// What every mark beside a data file shares (the mark of use, reader marks, claims, UseLock.h): how it
// is read, written and judged. Anybody who may write in the folder can plant any file in a mark's
// place, so a mark is read without following links or waiting, and only its first few KB; and it is
// written so that no reader ever sees half of it.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>

#include "platform/sys/UseLock.h"

namespace sys {

// A mark is a few short lines; anything longer is no mark of ours and is not read further.
constexpr qint64 kMaxMarkBytes = 4096;
// The mark's name: "." + the file's name + this.
inline const QString kMarkSuffix = QStringLiteral(".benutzt");

// A mark as found: what it holds (only a regular file is read, and only its first few KB) and which
// file it is, so that a takeover can tell whether it is still the one judged.
struct MarkFile {
  bool exists = false;
  quint64 inode = 0;
  qint64 changed = 0;  // last change, seconds since 1970
  QByteArray bytes;

  QHash<QString, QString> values() const;
  bool sameAs(const MarkFile& AOther) const {
    return exists == AOther.exists && inode == AOther.inode && bytes == AOther.bytes;
  }
  // Which mark this is, as the user is shown it: its bytes, which name a random token (the same name
  // on a share may stand for another file number each time it is looked up); the file number for a
  // mark without readable bytes.
  QByteArray fingerprint() const;
  int takeovers() const { return qMax(0, values().value(QStringLiteral("Uebernahmen")).toInt()); }
};

// A named pipe, a device or a link in the mark's place is never waited for nor followed, and holds
// nothing readable. readMarkAt reads the name AName in the folder held by the descriptor AFolder.
MarkFile readMark(const QString& AMark);
MarkFile readMarkAt(int AFolder, const QByteArray& AName);

// The text of a mark of this process: AToken tells it from every other; AInode names the file it is
// for, AValidSeconds how long a reader mark counts after its last refresh, ATakeovers how often the
// file was taken over from a running program (each line only where above 0).
QByteArray markText(const QByteArray& AToken, quint64 AInode = 0, int AValidSeconds = 0, int ATakeovers = 0);

// Who a mark names. AMark is where it was found (empty for a mark's text kept elsewhere, as a file's
// attribute), so that this process's own can be told (usesMark).
UseLockHolder holderOf(const QString& AMark, const MarkFile& AFile);
// Whether this process holds the mark AMark under AToken (UseLock.cpp keeps what it holds).
bool usesMark(const QString& AMark, const QByteArray& AToken);

// A scratch or claim file beside the mark: short names, whatever the data file's name; a name in the
// mark's folder.
inline const QByteArray kHelperPrefix = ".benutzt-";
QByteArray helperName(const QByteArray& AName);

// Writes AText into fd, synced to the disk before it counts (a stick pulled or a share dropped right
// after must not lose a mark while the program goes on writing), and closes fd. errno tells a failure.
bool writeAll(int fd, const QByteArray& AText);

// Writes the mark AMark (a name) new in the folder held by the descriptor AFolder, never over an
// existing one: a hard link of a complete file where the disk has them (so no reader sees half a
// mark), else a file created exclusively. Every step is taken in that folder: a colleague who renames
// it away and puts a link to another folder under its name meanwhile gets nothing written there.
// errno tells a failure.
bool writeMark(int AFolder, const QByteArray& AMark, const QByteArray& AText);

class HeldFolder;

// Why APath's mark is not taken in the folder AHeld (that of the file's real path, held by the take):
// the folder as the user named it leads through another user's link, or to another folder (a
// colleague renamed a folder on the way meanwhile). Empty where it is that folder, or where the
// folder cannot be opened for another reason (the take says that one).
QString chosenFolderRefusal(const QString& APath, const FolderId& AHeld);

// The folder a mark is taken, checked and removed in: the one held since the take (AHeld), or opened
// anew by its name where a descriptor cannot stay (AShare, a share's folder, whose descriptor dies with
// its connection) or where the disk of the one held went (a stick pulled and put back).
std::shared_ptr<HeldFolder> folderNow(const std::shared_ptr<HeldFolder>& AHeld, const QString& AShare);

}  // namespace sys
