#pragma once
// While one lives, the boxes of ui::showMessage, showWarning and showError wait and are shown in order
// when the last one ends. A step that holds the data file in a transaction says what went wrong only
// once it has let go of the file: a colleague's program on the share would wait for the box's answer.

namespace ui {

class HeldMessages {
 public:
  HeldMessages();
  ~HeldMessages();
  HeldMessages(const HeldMessages&) = delete;
  HeldMessages& operator=(const HeldMessages&) = delete;
};

}  // namespace ui
