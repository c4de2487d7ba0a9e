#pragma once
// Long steps that leave the window alive: the step runs on a worker thread while this thread goes on
// painting (what a closed dialog covered, the wait box), and the user's input waits until it is done.

#include <QString>
#include <functional>

namespace ui {

// Runs AWork on a worker thread and returns when it has returned. Meanwhile the wait box shows AText
// (none when it is empty or one is shown already) and the window repaints; keys and clicks are held back.
// AWork touches no widget and asks nothing through the prompter.
void runRepainting(const QString& AText, const std::function<void()>& AWork);

}  // namespace ui
