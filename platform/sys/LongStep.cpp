#include "platform/sys/LongStep.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace sys {

namespace {

struct State {
  std::mutex mutex;
  std::condition_variable changed;  // the step ended, or it asks the window thread for something
  bool away = false;
  std::atomic<bool> awayNow = false;  // away, for a look without the lock
  bool inRunner = false;              // the window thread is inside the runner (its own thread only)
  std::thread::id stepThread;
  const std::function<void()>* asked = nullptr;  // what the step asks the window thread to do
  bool answered = false;
  LongStepRunner runner;
  std::function<void()> delay;
};

State& state() {
  static State s;
  return s;
}

// Steps are taken away from the application's thread only: there the window waits for them. Other
// threads (a worker writing a file of its own) run theirs as they are and wait for nobody's.
bool onWindowThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// On the window thread, with the lock held: does what the step asks, if it asks.
void serve(State& s, std::unique_lock<std::mutex>& ALock) {
  if (!s.asked || s.answered) return;
  const std::function<void()>* call = s.asked;
  ALock.unlock();
  (*call)();
  ALock.lock();
  s.answered = true;
  s.changed.notify_all();
}

}  // namespace

// Under the lock: a worker thread's runLongStep looks at the runner too.
LongStepRunner setLongStepRunner(LongStepRunner ARunner) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return std::exchange(s.runner, std::move(ARunner));
}

void setLongStepDelay(std::function<void()> ADelay) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.delay = std::move(ADelay);
}

bool waitLongStep(std::chrono::milliseconds ATime) {
  State& s = state();
  const auto until = std::chrono::steady_clock::now() + ATime;
  std::unique_lock lock(s.mutex);
  for (;;) {
    serve(s, lock);
    if (!s.away) return true;
    if (s.changed.wait_until(lock, until, [&s] { return !s.away || (s.asked && !s.answered); })) continue;
    return !s.away;
  }
}

void awaitLongStep() {
  State& s = state();
  if (!s.awayNow.load() || !onWindowThread()) return;
  std::unique_lock lock(s.mutex);
  for (;;) {
    serve(s, lock);
    if (!s.away) return;
    s.changed.wait(lock, [&s] { return !s.away || (s.asked && !s.answered); });
  }
}

bool longStepAway() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return s.away;
}

void onWindowThreadOfStep(const std::function<void()>& ACall) {
  State& s = state();
  std::unique_lock lock(s.mutex);
  if (!s.away || s.stepThread != std::this_thread::get_id()) {
    lock.unlock();
    ACall();
    return;
  }
  s.asked = &ACall;
  s.answered = false;
  s.changed.notify_all();
  s.changed.wait(lock, [&s] { return s.answered; });
  s.asked = nullptr;
}

void runLongStep(const QString& AText, const std::function<void()>& AWork) {
  State& s = state();
  awaitLongStep();
  bool here = false;
  // The runner is kept for the call: a test that takes it away meanwhile must not pull it from under it.
  LongStepRunner runner;
  {
    std::lock_guard lock(s.mutex);
    // A step inside a step (on its own thread), or asked for by what the window did while it waited
    // for one, runs where it is called: runners never nest.
    here = s.away || s.inRunner || !s.runner || !onWindowThread();
    if (!here) {
      s.away = s.awayNow = s.inRunner = true;
      runner = s.runner;
    }
  }
  if (here) {
    AWork();
    return;
  }
  const auto step = [&s, &AWork] {
    std::function<void()> delay;
    {
      std::lock_guard lock(s.mutex);
      s.stepThread = std::this_thread::get_id();
      delay = s.delay;
    }
    if (delay) delay();
    AWork();
    {
      std::lock_guard lock(s.mutex);
      s.away = s.awayNow = false;
      s.stepThread = {};
    }
    s.changed.notify_all();
  };
  runner(AText, step);
  // Under the lock: a worker thread's step looks at it (the window's step thread has ended here).
  std::lock_guard lock(s.mutex);
  s.inRunner = false;
}

QString commitWaitText() { return QStringLiteral("Änderungen werden gespeichert ..."); }

QString fileWaitText() { return QStringLiteral("Datei wird gespeichert ..."); }

}  // namespace sys
