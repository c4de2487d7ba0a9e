#pragma once
// Who and where a program runs, as a mark of use names it and a later program judges it: the user, the
// machine, its start and the process numbers' namespace. A mark names a process only with all of these,
// since a process number alone can be asked only in the very system that gave it.
#include <QByteArrayList>
#include <QString>

namespace sys {

// The mark is readable by everyone in the share: it names the machine by a keyed hash of its id, which
// compares as well as the id itself and tells nothing else.
QString machineHash();

// Machines installed from one image share their machine id: only id (hashed, or itself in earlier
// marks) and name together are this one.
bool thisMachine(const QString& AId, const QString& AHost);

// This start of the machine.
QString bootId();

// The process numbers a mark names are those of its program's pid namespace: a program in another one
// (a container, a sandbox) may run under a number that here is another process or none.
QString pidSpace();

// Whether a mark of this machine's identity was written in this very system: the same start and the
// same pid namespace (marks of earlier builds name none), so that its process number can be asked here.
bool thisSystem(const QString& ABoot, const QString& APidSpace);

// The starts of this machine that this user's programs saw, so that a mark of an earlier start can be
// told from one of a computer installed from the same image (same id, same name, a start of its own).
// Kept on the machine's own disk, in a folder of the user's alone (or where a StartRecordOverride of a
// test says).
QByteArrayList knownStarts();
// Notes this start of the machine, before a mark names it.
void noteThisStart();

// The highest process number the system gives: a mark naming a higher one is no mark of a program.
qint64 pidMax();

QString loginName();
// The user's name where the system knows it; empty elsewhere.
QString fullName();

}  // namespace sys
