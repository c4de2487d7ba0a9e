/*
 * Widens dialogs on show so that their title fits. An application-wide filter measures each titled
 * dialog's title in bold and enlarges the dialog when its width falls short.
 */
#include "platform/ui/TitleRoom.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>

namespace ui {

namespace {

// Icon, three buttons and the bar's margins beside the title text.
constexpr int kTitleBarExtras = 140;

class TitleRoom : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      auto* dialog = qobject_cast<QDialog*>(watched);
      if (dialog && dialog->isWindow() && !dialog->windowTitle().isEmpty()) {
        const int need = titleWidth(*dialog);
        // A title 200 pixels wide needs 340, so a 300-pixel dialog grows to 340, while one whose
        // maximum width is 300 stays as it is.
        if (dialog->width() < need && dialog->maximumWidth() >= need) dialog->resize(need, dialog->height());
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

int titleWidth(const QWidget& window) {
  QFont bold = window.font();
  bold.setBold(true);
  return QFontMetrics(bold).horizontalAdvance(window.windowTitle()) + kTitleBarExtras;
}

void keepTitlesWhole() {
  static TitleRoom* room = nullptr;
  // Without an application there is nothing to filter, and a later call installs the filter.
  if (room || !qApp) return;
  room = new TitleRoom(qApp);
  qApp->installEventFilter(room);
}

}  // namespace ui
