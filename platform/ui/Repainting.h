#pragma once
// Long steps that leave the window alive: the step runs on a worker thread while this thread goes on
// painting (what a closed dialog covered, the wait box), and the user's input waits until it is done.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWindow>
#include <functional>

namespace ui {

// Runs AWork on a worker thread and returns when it has returned. Meanwhile the wait box shows AText
// (none when it is empty or one is shown already) and the window repaints; keys and clicks are held back.
// AWork touches no widget and asks nothing through the prompter.
void runRepainting(const QString& AText, const std::function<void()>& AWork);

// After this long a step of runWaiting shows its wait box.
inline constexpr int kWaitBoxAfterMs = 1000;

// The runner of sys::runLongStep (AWork is the step it hands over), for steps that are mostly quick
// but can take seconds on a slow disk (a commit, a file made durable): AWork runs on a worker thread
// with the busy cursor from the start, and this thread does what the step asks of it meanwhile. Only when it has not ended after
// a moment does this thread paint meanwhile; after kWaitBoxAfterMs the wait box shows AText (unless
// one stands already). Keys, clicks and timers wait until it is done, so nothing the user or a timer
// starts runs in the middle of it; what else is posted meanwhile and touches the step's file waits
// for it (sys::awaitLongStep).
void runWaiting(const QString& AText, const std::function<void()>& AWork);

// For work that can take minutes (a copy from a share to a share): runs AWork on a worker thread; after
// kWaitBoxAfterMs a box shows AText, how far it is (APercent, 0 to 100, asked now and then) and
// "Abbrechen", which calls ACancel once (AWork then ends soon by itself). Meanwhile only the box takes
// keys and clicks, and a window closed from its frame closes afterwards. AWork touches no widget and
// asks nothing. True when it ended without a cancel.
bool runCancellable(const QString& AText, const std::function<void()>& AWork, const std::function<int()>& APercent,
                    const std::function<void()>& ACancel);
// Runs ACall (which may ask the user: a message box) once the window thread is back in its own event
// loop: posted, and when it comes up while runWaiting holds keys and clicks back, kept until that wait
// has ended, so that no box opens where the user cannot answer it.
void afterWaiting(std::function<void()> ACall);

// While it lives, a window closed from its frame is noted and closed when it ends, so that its closing
// (which may ask and save) never runs in the middle of a wait. With AEingabeVerwerfen, keys, clicks and
// the wheel are dropped meanwhile, for a wait that lets every other event through: on X11 the close box
// counts as input, and held back with the input it would reach its window only behind the message that
// follows the wait, which blocks it, and be lost.
class SchliessenNachher : public QObject {
 public:
  explicit SchliessenNachher(bool AEingabeVerwerfen);
  ~SchliessenNachher() override;

 protected:
  bool eventFilter(QObject* AZiel, QEvent* AEreignis) override;

 private:
  bool FEingabeVerwerfen;
  QList<QPointer<QWindow>> FFenster;
};

// Makes runWaiting the runner of the program's long steps (sys::runLongStep). Called once at start.
void installLongStepWaiting();

}  // namespace ui
