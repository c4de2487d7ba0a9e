#include "platform/sys/Process.h"

#include <signal.h>
#include <unistd.h>

#include <QFile>
#include <QList>
#include <cerrno>
#include <limits>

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

// The file name of the executable a process runs; empty when the system does not tell (another user's
// process, as a user without rights over it). Only the name: the same program installed in two places,
// or updated on disk while it runs, is still this program.
QByteArray executableOf(const QByteArray& AProcess) {
  QByteArray target(4096, Qt::Uninitialized);
  const ssize_t n = ::readlink(("/proc/" + AProcess + "/exe").constData(), target.data(), size_t(target.size()));
  if (n <= 0) return {};
  target.truncate(n);
  if (target.endsWith(" (deleted)")) target.chop(10);
  return target.mid(target.lastIndexOf('/') + 1);
}

// The short command name (at most 15 bytes) from /proc/<pid>/stat, which every user may read.
QByteArray commandOf(const QByteArray& AProcess) {
  QFile f(QString::fromLatin1("/proc/" + AProcess + "/stat"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray line = f.read(4096);
  const qsizetype open = line.indexOf('(');
  const qsizetype close = line.lastIndexOf(')');
  return open < 0 || close < open ? QByteArray() : line.mid(open + 1, close - open - 1);
}

}  // namespace

bool processIsThisProgram(qint64 pid) {
  const QByteArray own = executableOf("self");
  if (own.isEmpty()) return true;
  const QByteArray other = QByteArray::number(pid);
  if (const QByteArray exe = executableOf(other); !exe.isEmpty()) return exe == own;
  const QByteArray command = commandOf(other);
  return !command.isEmpty() && command == commandOf("self");
}

qint64 processStart(qint64 pid) {
  char state = 0;
  qint64 start = -1;
  return processState(pid, state, start) ? start : -1;
}

bool processRuns(qint64 pid, qint64 start) {
  // A number beyond the system's process numbers would wrap into another process's in kill().
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  char state = 0;
  qint64 started = -1;
  if (processState(pid, state, started)) return state != 'Z' && state != 'X' && (start < 0 || start == started);
  return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

}  // namespace sys
