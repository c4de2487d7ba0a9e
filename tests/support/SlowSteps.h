#pragma once
// A slow stick without one: while it lives, the program's long steps (commits, files made durable) run
// through the window's runner, and each is held on its thread until the wait box stands. So a test
// sees the wait sign of a slow step without asserting on time.
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/sys/LongStep.h"
#include "platform/ui/Repainting.h"
#include "tests/support/ScriptedPrompter.h"

namespace test {

class SlowSteps {
 public:
  // ASlow false: the runner without the hold, for steps as quick as the disk makes them.
  explicit SlowSteps(const ScriptedPrompter& APrompter, bool ASlow = true)
      : before_(sys::setLongStepRunner(ui::runWaiting)) {
    sys::setLongStepDelay([this, &APrompter, ASlow] {
      ++steps;
      // Bounded, so that a box that never comes fails the test instead of hanging it.
      for (int i = 0; ASlow && i < 3000 && !APrompter.waitShown(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
  }
  ~SlowSteps() {
    sys::setLongStepDelay({});
    sys::setLongStepRunner(before_);
  }
  SlowSteps(const SlowSteps&) = delete;
  SlowSteps& operator=(const SlowSteps&) = delete;

  std::atomic<int> steps = 0;  // steps that went away

 private:
  sys::LongStepRunner before_;
};

}  // namespace test
