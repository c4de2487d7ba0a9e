#pragma once
#include <functional>
#include <utility>

#include "tests/support/ScriptedPrompter.h"

namespace test {

// A scripted prompter that does AVorher just before it answers the ABeiFrage-th task dialog: what the
// user mends while the question is up.
class MitZwischenschritt : public ScriptedPrompter {
 public:
  MitZwischenschritt(int ABeiFrage, std::function<void()> AVorher) : bei_(ABeiFrage), vorher_(std::move(AVorher)) {}
  ui::TaskDialogAnswer taskDialog(const ui::TaskDialog& d) override {
    if (++fragen_ == bei_) vorher_();
    return ScriptedPrompter::taskDialog(d);
  }

 private:
  int bei_;
  int fragen_ = 0;
  std::function<void()> vorher_;
};

}  // namespace test
