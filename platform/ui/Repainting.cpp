/*
 * Runs long steps while the window stays alive. runRepainting wraps a step in a wait box and hands
 * it to sys::runLongStep, whose runner installLongStepWaiting makes runWaiting. runWaiting starts
 * the step on a thread and, if it is not done at once, pumps every event but user input until
 * sys::waitLongStep reports the end. runCancellable instead polls a done flag and after a second
 * builds a modal progress box with a cancel button. The counter inputHeldBack and the list
 * afterwards() are shared, so calls from afterWaiting that come up during a wait are kept until
 * the outermost wait ends.
 */
#include "platform/ui/Repainting.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>
#include <thread>

#include "platform/sys/LongStep.h"
#include "platform/ui/Prompt.h"

namespace ui {

void runRepainting(const QString& AText, const std::function<void()>& AWork) {
  Prompter& p = prompter();
  // The box is hidden here only if it was shown here, so a nested call never takes down a box that
  // an outer call stands under.
  const bool eigeneBox = !AText.isEmpty() && !p.waitShown();
  if (eigeneBox) p.showWait(AText);
  // The program's long-step runner: what else touches a connection meanwhile waits for the step.
  sys::runLongStep(AText, AWork);
  if (eigeneBox) p.hideWait();
}

namespace {

// A step quicker than this (nearly every commit on a hard disk) lets no event through at all.
constexpr std::chrono::milliseconds kPaintAfter(100);
// How often the window is looked after while a step runs.
constexpr std::chrono::milliseconds kPaintEvery(20);

// runWaiting's that hold input back now, and what waits for their end (afterWaiting).
int inputHeldBack = 0;
// A function-local static, built on first use, so it exists whatever order the statics start in.
std::vector<std::function<void()>>& afterwards() {
  static std::vector<std::function<void()>> calls;
  return calls;
}

}  // namespace

void afterWaiting(std::function<void()> ACall) {
  // Posted with zero delay, so inputHeldBack is read only when the loop delivers the call. If that
  // happens inside runWaiting's processEvents, the call is kept rather than run under the wait.
  QTimer::singleShot(0, [call = std::move(ACall)]() mutable {
    if (inputHeldBack > 0)
      afterwards().push_back(std::move(call));
    else
      call();
  });
}

void runWaiting(const QString& AText, const std::function<void()>& AWork) {
  Prompter& p = prompter();
  // A counter rather than a flag, so nested waits release the kept calls only when the last one
  // ends.
  ++inputHeldBack;
  const bool eigenerZeiger = !p.busyCursorShown();
  if (eigenerZeiger) p.setBusyCursor(true);
  std::thread arbeit(AWork);
  const auto beginn = std::chrono::steady_clock::now();
  bool eigeneBox = false;
  // Under a wait box that stands already (a long action made of many steps) the window paints at once.
  if (!sys::waitLongStep(p.waitShown() ? std::chrono::milliseconds(0) : kPaintAfter)) {
    // Closes from the window frame are noted and run after the loop. Input is not dropped here,
    // because ExcludeUserInputEvents leaves it queued.
    SchliessenNachher schliessen(false);
    do {
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers);
      // Shown at most once. For a 1.5 s step the box comes up on the first pass after 1000 ms,
      // unless another box stands by then.
      if (!eigeneBox && !AText.isEmpty() && !p.waitShown() &&
          std::chrono::steady_clock::now() - beginn >= std::chrono::milliseconds(kWaitBoxAfterMs)) {
        p.showWait(AText);
        eigeneBox = true;
      }
    } while (!sys::waitLongStep(kPaintEvery));
  }
  arbeit.join();
  if (eigeneBox) p.hideWait();
  if (eigenerZeiger) p.setBusyCursor(false);
  // std::exchange empties the list before reposting, so each call goes back through afterWaiting
  // and is kept again if yet another wait starts before it runs.
  if (--inputHeldBack == 0)
    for (std::function<void()>& call : std::exchange(afterwards(), {})) afterWaiting(std::move(call));
}

bool runCancellable(const QString& AText, const std::function<void()>& AWork, const std::function<int()>& APercent,
                    const std::function<void()>& ACancel) {
  Prompter& p = prompter();
  const bool eigenerZeiger = !p.busyCursorShown();
  if (eigenerZeiger) p.setBusyCursor(true);
  // Written by the worker and read by this thread, hence atomic.
  std::atomic<bool> fertig = false;
  std::thread arbeit([&] {
    AWork();
    fertig = true;
  });
  const auto beginn = std::chrono::steady_clock::now();
  bool abgebrochen = false;
  std::unique_ptr<QDialog> box;
  QProgressBar* balken = nullptr;
  {
    // Scoped to the loop: its destructor closes the windows noted meanwhile while the box still
    // exists, before join.
    SchliessenNachher schliessen(false);
    while (!fertig) {
      if (!box && std::chrono::steady_clock::now() - beginn >= std::chrono::milliseconds(kWaitBoxAfterMs)) {
        // Modal: the other windows take no input meanwhile, the box's button does.
        box = std::make_unique<QDialog>(QApplication::activeWindow());
        box->setObjectName(QStringLiteral("frmFortschritt"));
        box->setWindowTitle(QCoreApplication::applicationName());
        box->setWindowFlag(Qt::WindowCloseButtonHint, false);
        box->setWindowModality(Qt::ApplicationModal);
        auto* layout = new QVBoxLayout(box.get());
        layout->addWidget(new QLabel(AText, box.get()));
        balken = new QProgressBar(box.get());
        balken->setRange(0, 100);
        layout->addWidget(balken);
        auto* abbrechen = new QPushButton(QStringLiteral("Abbrechen"), box.get());
        abbrechen->setObjectName(QStringLiteral("btnAbbrechen"));
        layout->addWidget(abbrechen, 0, Qt::AlignRight);
        // The lambda holds references to locals of this call; the box it is connected to is
        // destroyed by box.reset() before they go out of scope.
        QObject::connect(abbrechen, &QPushButton::clicked, box.get(), [&abgebrochen, abbrechen, &ACancel] {
          // A second click does nothing, so ACancel runs at most once.
          if (abgebrochen) return;
          abgebrochen = true;
          abbrechen->setEnabled(false);
          abbrechen->setText(QStringLiteral("Wird abgebrochen ..."));
          ACancel();
        });
        // Turned off here, which is why the end checks busyCursorShown before turning it off
        // again.
        if (eigenerZeiger) p.setBusyCursor(false);  // the box is to be used
        box->show();
      }
      // Clamped: a report of 130 shows 100, one of -1 shows 0.
      if (balken) balken->setValue(qBound(0, APercent(), 100));
      QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers, 20);
      // The sleep is skipped once done, so the loop ends without a last 20 ms wait.
      if (!fertig) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  arbeit.join();
  box.reset();
  if (eigenerZeiger && p.busyCursorShown()) p.setBusyCursor(false);
  // False after a cancel click even when the work had finished anyway.
  return !abgebrochen;
}

SchliessenNachher::SchliessenNachher(bool AEingabeVerwerfen) : FEingabeVerwerfen(AEingabeVerwerfen) {
  // Installed on the application, so it sees events for every object, not just one window.
  QCoreApplication::instance()->installEventFilter(this);
}

SchliessenNachher::~SchliessenNachher() {
  // The filter goes first, so the closes sent next are not caught again. QPointer skips a window
  // deleted meanwhile.
  QCoreApplication::instance()->removeEventFilter(this);
  for (const QPointer<QWindow>& fenster : std::as_const(FFenster))
    if (fenster) fenster->close();
}

bool SchliessenNachher::eventFilter(QObject* AZiel, QEvent* AEreignis) {
  // Only events from the window system are held; a close() called from code passes.
  if (!AEreignis->spontaneous()) return false;
  switch (AEreignis->type()) {
    case QEvent::Close:
      if (!AZiel->isWindowType()) return false;
      // Each window is noted once, however often its frame is clicked.
      if (!FFenster.contains(AZiel)) FFenster << static_cast<QWindow*>(AZiel);
      // ignore() keeps the window open, and returning true keeps the event from it.
      AEreignis->ignore();
      return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
      // Without FEingabeVerwerfen input passes here and is left to the flags of the caller's
      // processEvents.
      return FEingabeVerwerfen;
    default:
      return false;
  }
}

void installLongStepWaiting() { sys::setLongStepRunner(runWaiting); }

}  // namespace ui
