#include "platform/ui/Repainting.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QWindow>
#include <chrono>
#include <thread>

#include "platform/sys/LongStep.h"
#include "platform/ui/Prompt.h"

namespace ui {

void runRepainting(const QString& AText, const std::function<void()>& AWork) {
  Prompter& p = prompter();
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

// The close box is no key or click to Qt: while a step runs, a window closed from its frame is noted
// and closed once the step is done, so its closing (which may ask and save) never runs in the middle.
class SchliessenNachher : public QObject {
 public:
  SchliessenNachher() { QCoreApplication::instance()->installEventFilter(this); }
  ~SchliessenNachher() override {
    QCoreApplication::instance()->removeEventFilter(this);
    for (const QPointer<QWindow>& fenster : std::as_const(fenster_))
      if (fenster) fenster->close();
  }

 protected:
  bool eventFilter(QObject* AZiel, QEvent* AEreignis) override {
    if (AEreignis->type() != QEvent::Close || !AEreignis->spontaneous() || !AZiel->isWindowType()) return false;
    if (!fenster_.contains(AZiel)) fenster_ << static_cast<QWindow*>(AZiel);
    AEreignis->ignore();
    return true;
  }

 private:
  QList<QPointer<QWindow>> fenster_;
};

}  // namespace

void runWaiting(const QString& AText, const std::function<void()>& AWork) {
  Prompter& p = prompter();
  const bool eigenerZeiger = !p.busyCursorShown();
  if (eigenerZeiger) p.setBusyCursor(true);
  std::thread arbeit(AWork);
  const auto beginn = std::chrono::steady_clock::now();
  bool eigeneBox = false;
  // Under a wait box that stands already (a long action made of many steps) the window paints at once.
  if (!sys::waitLongStep(p.waitShown() ? std::chrono::milliseconds(0) : kPaintAfter)) {
    SchliessenNachher schliessen;
    do {
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers);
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
}

void installLongStepWaiting() { sys::setLongStepRunner(runWaiting); }

}  // namespace ui
