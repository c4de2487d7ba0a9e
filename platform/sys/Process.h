#pragma once

#include <QtGlobal>

namespace sys {

// The start of a process in clock ticks since the machine started, so that a process number given again
// to a later process is not taken for the one that wrote a note or a mark; -1 when /proc does not know it.
qint64 processStart(qint64 pid);

// Whether a process still runs: one killed but not yet collected by its parent (a zombie) has ended, and
// so has one whose number a later process took over (another start time), where the start is known (>= 0).
bool processRuns(qint64 pid, qint64 start = -1);

// Whether the process runs this program (an executable of the same name as this process's), so that
// a number a note names can be told from an unrelated process that happens to have it. True where the
// system does not tell (no /proc).
bool processIsThisProgram(qint64 pid);

}  // namespace sys
