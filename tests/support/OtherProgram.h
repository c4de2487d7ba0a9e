#pragma once
// The test program started again as a second program: a real process with its own SQLite and marks,
// optionally as a computer of the same image (a machine name of its own in a UTS namespace).
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>

namespace test {

// A process may have a machine name of its own (root, a kernel with UTS namespaces).
inline bool ownMachineNamePossible() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(::unshare(CLONE_NEWUTS) == 0 ? 0 : 1);
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The process started next runs under the machine name AHost; it ends at once where that is refused.
inline void onMachine(QProcess& AProcess, const QString& AHost) {
  const QByteArray host = AHost.toUtf8();
  AProcess.setChildProcessModifier([host] {
    if (::unshare(CLONE_NEWUTS) != 0 || ::sethostname(host.constData(), size_t(host.size())) != 0) ::_exit(3);
  });
}

// Waits (up to a minute) until the process writes a line that is AWord; false when it ended first.
inline bool waitFor(QProcess& AProcess, const QByteArray& AWord) {
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 60000) {
    while (AProcess.canReadLine())
      if (AProcess.readLine().trimmed() == AWord) return true;
    if (!AProcess.waitForReadyRead(500) && AProcess.state() == QProcess::NotRunning) return false;
  }
  return false;
}

// A process number that no process has any more.
inline qint64 endedProcess() {
  QProcess p;
  p.start(QStringLiteral("sleep"), {QStringLiteral("0.01")});
  const qint64 pid = p.waitForStarted() ? p.processId() : 0;
  p.waitForFinished();
  return pid > 0 ? pid : 32767;
}

}  // namespace test
