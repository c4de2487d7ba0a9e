#pragma once
// Pieces the task dialog and the message box share, so both look and answer alike: the icons, the
// German captions of the common buttons, and which button Esc (or the window's close button) presses.

#include <QPixmap>
#include <QString>
#include <vector>

#include "platform/ui/Prompt.h"

class QWidget;

namespace ui {

struct ButtonChoice {
  int result = mrNone;  // a ModalResult
  QString caption;
};

// The common buttons set in flags, in display order: OK, Ja, Nein, Wiederholen, Abbrechen, Schließen.
std::vector<ButtonChoice> commonButtons(int flags);

// The result of the cancelling button among buttons: Abbrechen (common, or a custom one of that
// caption), else Nein, else Schließen, else the only button. mrNone when there is none: Esc then does
// nothing, so a question cannot be answered by accident.
int escapeResult(const std::vector<ButtonChoice>& buttons);

// The dialog icon at extent x extent device-independent pixels, sharp on high-DPI screens; the shield
// is a drawing of our own. Null for Icon::None.
QPixmap dialogPixmap(Icon icon, int extent, const QWidget* widget);

}  // namespace ui
