/*
 * Keeps a process-wide restart flag and closes the main window once no modal window is open,
 * retrying every 100 ms until then. A missing main window or a refused close clears the flag.
 */
#include "core/KLNeustart.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "core/KLProg.h"

namespace {

bool& angefordert() {
  static bool neustart = false;
  return neustart;
}

void HauptfensterSchliessen() {
  if (!angefordert()) return;
  // The windows over it end first, each in its own way.
  if (QApplication::activeModalWidget()) {
    QTimer::singleShot(100, qApp, HauptfensterSchliessen);
    return;
  }
  if (!frmMainWidget || !frmMainWidget->close()) angefordert() = false;
}

}  // namespace

void NeustartAnfordern() {
  angefordert() = true;
  // With zero delay, the close runs from the event loop after the caller has returned.
  QTimer::singleShot(0, qApp, HauptfensterSchliessen);
}

bool NeustartAngefordert() { return angefordert(); }

void NeustartVerwerfen() { angefordert() = false; }
