#pragma once
// Whether the data file is held in a transaction, set by the fixtures that open it: a box the scripted
// prompter shows meanwhile is noted in the file KLW_HELD_FILE_LOG names, to find boxes that hold the
// file on a share while they wait.
#include <functional>

namespace test {

inline std::function<bool()> fileHeld;

}  // namespace test
