// Runs every test headless, with German defaults and its own configuration and temporary folders, so
// that neither the machine's locale nor the user's settings nor a parallel test reach a test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "platform/image/WmfImage.h"
#include "platform/media/Sound.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Locale.h"
#include "platform/sys/UseLock.h"
#include "platform/ui/Repainting.h"
#include "tests/support/OtherMachine.h"

#include <iostream>

#if defined(__SANITIZE_THREAD__)
#include <dlfcn.h>
#include <sched.h>

#include <cstdarg>

// Under the thread checker only. QProcess starts its child with clone(CLONE_VM | CLONE_VFORK); the
// checker's clone then does its bookkeeping for a forked child in this process's own memory, and from
// then on it loses the order of every hand-over between threads here and reports races that are none.
// The child becomes a copy instead, as QProcess makes it where the system has no vfork.
extern "C" int clone(int (*AFn)(void*), void* AStack, int AFlags, void* AArg, ...) {
  va_list rest;
  va_start(rest, AArg);
  pid_t* parentTid = va_arg(rest, pid_t*);
  void* tls = va_arg(rest, void*);
  pid_t* childTid = va_arg(rest, pid_t*);
  va_end(rest);
  using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
  static const auto next = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
  if ((AFlags & CLONE_VM) && (AFlags & CLONE_VFORK)) AFlags &= ~(CLONE_VM | CLONE_VFORK);
  return next(AFn, AStack, AFlags, AArg, parentTid, tls, childTid);
}
#endif

namespace {

// A test that pins the clock never leaves it pinned for the next one.
class ClockReset : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override { sys::resetNow(); }
};

// Started as a colleague's program at another computer (OtherMachine): takes a file's mark over or
// leaves a reader mark, and ends without giving either back, as a program there that still runs.
void AlsAndererRechner() {
  // The share between the computers passes no file locks.
  const sys::NoFileLocks anderswo;
  if (const QString file = qEnvironmentVariable(test::kOtherMachineTakesOver); !file.isEmpty()) {
    sys::UseLock lock;
    std::cout << (lock.take(file, true) == sys::UseLock::Result::Taken ? "UEBERNOMMEN" : "FEHLER") << std::endl;
    ::_exit(0);
  }
  if (const QString file = qEnvironmentVariable(test::kOtherMachineReads); !file.isEmpty()) {
    sys::ReaderMark reader;
    reader.take(file);
    std::cout << (reader.held() ? "LIEST" : "FEHLER") << std::endl;
    ::_exit(0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);  // as the program does: a peer gone is a failed write
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath("config").toUtf8());
  qputenv("XDG_DATA_HOME", QDir(home.path()).filePath("data").toUtf8());
  qputenv("XDG_CACHE_HOME", QDir(home.path()).filePath("cache").toUtf8());
  // The machine-wide configuration too: a district's file in /etc/xdg never reaches a test, and the
  // tests of that file write it here.
  const QString machine = QDir(home.path()).filePath("xdg");
  QDir().mkpath(machine);
  qputenv("XDG_CONFIG_DIRS", machine.toUtf8());
  // Tests run in parallel: each gets its own temporary folder, so the program's private folder inside
  // it is never shared between two tests.
  const QString tmp = QDir(home.path()).filePath("tmp");
  QDir().mkpath(tmp);
  qputenv("TMPDIR", tmp.toUtf8());
  // The machine's starts that marks name are noted here, not on the machine's own disk.
  const sys::StartRecordOverride starts(QDir(home.path()).filePath("systemstarts"));
  QApplication app(argc, argv);
  AlsAndererRechner();
  sys::initLocale();
  image::registerWmfFormat();
  // As in the program: commits and files made durable run away from the window thread.
  ui::installLongStepWaiting();
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ClockReset);
  const int result = RUN_ALL_TESTS();
  media::endSound();
  return result;
}
