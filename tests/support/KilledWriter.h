#pragma once
// What a writer killed in the middle leaves: a process of its own builds a file under construction
// (sys::PendingFile) with its journal and is killed before it could finish, so that its private folder,
// the token in it and its note stay as a real crash leaves them.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QString>

#include "platform/sys/FileReplace.h"

namespace test {

// The folder the killed writer of ATarget left (built under AName, else the pending name); empty when
// it could not be made. AExtra: names of further files put into the folder beside the program's own.
inline QString killedWriter(const QString& ATarget, const QString& AName = {}, const QStringList& AExtra = {}) {
  int pipe[2];
  if (::pipe(pipe) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    sys::PendingFile pending(ATarget, AName, AName.isEmpty());
    if (!pending.ok()) ::_exit(1);
    const QString folder = QFileInfo(QFileInfo(pending.path()).absolutePath()).canonicalFilePath();
    for (const QString& name : QStringList{pending.path(), pending.path() + "-journal"}) {
      QFile f(name);
      if (f.open(QIODevice::WriteOnly)) f.write("halb");
    }
    for (const QString& name : AExtra) {
      QFile f(QFileInfo(pending.path()).absolutePath() + "/" + name);
      if (f.open(QIODevice::WriteOnly)) f.write("fremd");
    }
    const QByteArray path = QFile::encodeName(folder);
    (void)!::write(pipe[1], path.constData(), size_t(path.size()));
    ::close(pipe[1]);
    ::kill(::getpid(), SIGKILL);
    ::_exit(2);
  }
  ::close(pipe[1]);
  QByteArray path;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) path.append(buffer, n);
  ::close(pipe[0]);
  ::waitpid(child, nullptr, 0);
  return QFile::decodeName(path);
}

}  // namespace test
