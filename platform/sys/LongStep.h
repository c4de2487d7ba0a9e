#pragma once
// Steps that can wait long on a slow disk (a commit's fsyncs, a file made durable) while the window
// should go on painting. Nothing here knows windows: the window layer installs the runner at start;
// without one (tools, tests that do not ask for it) a step runs where it is called.

#include <QString>
#include <chrono>
#include <functional>

namespace sys {

// Runs AWork (on a worker thread) and returns when it has returned; AText is the wait message for a
// step that lasts. AWork touches no widget, asks nothing, and uses only what its caller holds; what
// it needs of the window thread it asks through onWindowThreadOfStep. The runner waits through
// waitLongStep.
using LongStepRunner = std::function<void(const QString& AText, const std::function<void()>& AWork)>;
// Installs ARunner (empty: steps run where they are called); returns the one installed before.
LongStepRunner setLongStepRunner(LongStepRunner ARunner);

// Runs AWork through the installed runner when called on the application's thread; elsewhere, and
// inside a step, where it is called. A step asked for while another one is away (from what the window
// does meanwhile) first waits for that one and then runs where it is called: steps never overlap and
// never nest.
void runLongStep(const QString& AText, const std::function<void()>& AWork);

// Waits until no step is away, doing meanwhile what the step asks of this thread. Whatever touches
// what a step may be using (a connection whose commit is away) calls it first; off the application's
// thread, and when no step is away, it returns at once.
void awaitLongStep();
// True while a step is away.
bool longStepAway();
// For the runner on the window thread: waits at most ATime for the step away to end, doing meanwhile
// what the step asks of this thread; true when no step is away (any more).
bool waitLongStep(std::chrono::milliseconds ATime);
// Called on a step's thread: runs ACall on the window thread (which waits for the step and does it
// meanwhile) and returns when it is done; elsewhere runs it where it is called. For what belongs to
// the window thread's objects, asked in the middle of a step (a commit's last check).
void onWindowThreadOfStep(const std::function<void()>& ACall);

// For tests only: called on the step's thread before each step (a slow disk without one).
void setLongStepDelay(std::function<void()> ADelay);

// The wait messages of the program's long steps.
QString commitWaitText();  // "Änderungen werden gespeichert ..."
QString fileWaitText();    // "Datei wird gespeichert ..."

}  // namespace sys
