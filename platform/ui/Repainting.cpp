#include "platform/ui/Repainting.h"

#include <QEventLoop>
#include <QMetaObject>
#include <thread>

#include "platform/ui/Prompt.h"

namespace ui {

void runRepainting(const QString& AText, const std::function<void()>& AWork) {
  Prompter& p = prompter();
  const bool eigeneBox = !AText.isEmpty() && !p.waitShown();
  if (eigeneBox) p.showWait(AText);
  QEventLoop schleife;
  std::thread arbeit([&] {
    AWork();
    // Queued: delivered by the loop below, also when the work ends before the loop has started.
    QMetaObject::invokeMethod(&schleife, [&schleife] { schleife.quit(); }, Qt::QueuedConnection);
  });
  schleife.exec(QEventLoop::ExcludeUserInputEvents);
  arbeit.join();
  if (eigeneBox) p.hideWait();
}

}  // namespace ui
