#include <QApplication>

#include "core/KLStart.h"
#include "platform/sys/Locale.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  sys::initLocale();
  // install the widget prompter here: ui::setPrompter(...) before RunProgram, which may already ask
  // for the program password.
  return RunProgram();
}
