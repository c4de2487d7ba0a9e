#include <csignal>

#include <QApplication>

#include "app/KLStart.h"
#include "platform/image/WmfImage.h"
#include "platform/media/Sound.h"
#include "platform/sys/Locale.h"
#include "platform/sys/TempFolder.h"
#include "platform/ui/Icons.h"
#include "platform/ui/Repainting.h"
#include "platform/ui/WidgetPrompter.h"

int main(int argc, char** argv) {
  // A print server or download peer that closes its end while the program still writes is a failed
  // write, told as such, never a killed program with every unsaved grade.
  ::signal(SIGPIPE, SIG_IGN);
  // Root started with a teacher's environment never makes its folders in hers.
  sys::dropForeignTempDir();
  // An administrator's install of a handed-off update needs no screen.
  if (IsUpdateInstallCall(argc, argv)) return RunUpdateInstall(argc, argv);
  QApplication app(argc, argv);
  sys::initLocale();
  image::registerWmfFormat();
  ui::initIcons();
  // Installed before RunProgram, which may already ask for the program password.
  ui::installWidgetPrompter();
  // Commits and files made durable on a slow stick leave the window painted and show that they wait.
  ui::installLongStepWaiting();
  const int result = RunProgram();
  media::endSound();
  return result;
}
