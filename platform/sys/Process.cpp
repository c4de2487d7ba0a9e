#include "platform/sys/Process.h"

#include <signal.h>

#include <QFile>
#include <QList>
#include <cerrno>

namespace sys {

namespace {

// The state letter and start time of a process from /proc; false when /proc does not know it.
bool processState(qint64 pid, char& state, qint64& start) {
  QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray line = f.read(4096);
  // The command name in parentheses may hold blanks and parentheses; the fields follow the last one.
  const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 1).simplified().split(' ');
  if (fields.size() < 20 || fields[0].isEmpty()) return false;
  state = fields[0][0];
  start = fields[19].toLongLong();
  return true;
}

}  // namespace

qint64 processStart(qint64 pid) {
  char state = 0;
  qint64 start = -1;
  return processState(pid, state, start) ? start : -1;
}

bool processRuns(qint64 pid, qint64 start) {
  if (pid <= 0) return false;
  char state = 0;
  qint64 started = -1;
  if (processState(pid, state, started)) return state != 'Z' && state != 'X' && (start < 0 || start == started);
  return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

}  // namespace sys
