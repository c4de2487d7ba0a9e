#pragma once
// Stands in for the desktop's opener (xdg-open) while it lives: a script of that name first on PATH
// writes every path it is handed into a file, so a test sees what the program opened and no viewer
// starts. With an exit code other than 0 it plays a desktop on which nothing can open the target.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include "tests/support/TempDir.h"

namespace test {

class FakeOpener {
 public:
  explicit FakeOpener(int exitCode = 0) : oldPath_(qgetenv("PATH")) {
    QDir().mkpath(dir_.file("bin"));
    const QString script = dir_.file("bin/xdg-open");
    QFile f(script);
    if (f.open(QIODevice::WriteOnly))
      f.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + dir_.file("opened.txt").toUtf8() + "'\nexit " +
              QByteArray::number(exitCode) + "\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", dir_.file("bin").toUtf8() + ":" + oldPath_);
  }
  ~FakeOpener() { qputenv("PATH", oldPath_); }

  // The paths opened so far, waiting up to waitMs for at least count of them.
  QStringList opened(int count = 1, int waitMs = 10000) const {
    QElapsedTimer timer;
    timer.start();
    QStringList paths;
    do {
      QFile f(dir_.file("opened.txt"));
      if (f.open(QIODevice::ReadOnly)) paths = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
      if (paths.size() >= count) break;
      QThread::msleep(20);
    } while (timer.elapsed() < waitMs);
    return paths;
  }

 private:
  TempDir dir_;
  QByteArray oldPath_;
};

}  // namespace test
