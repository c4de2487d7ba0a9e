#pragma once
// Our own task dialog: icon, a large instruction line, rich-text content, custom buttons as command
// links, the common buttons, an optional verification check box and a footer. exec() returns the
// ModalResult of the pressed button (mrCustom1, mrCustom2, ... for the custom ones).

#include <QDialog>
#include <vector>

#include "platform/ui/Prompt.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace ui {

class TaskDialogWindow : public QDialog {
  Q_OBJECT

 public:
  explicit TaskDialogWindow(const TaskDialog& dialog, QWidget* parent = nullptr);

  bool verified() const;
  // The button that answers result, or nullptr.
  QPushButton* button(int result) const;
  // The button Enter presses at first.
  QPushButton* defaultButton() const { return default_; }

 public slots:
  // Esc and the window's close button press the cancelling button; without one they do nothing.
  void reject() override;

 private:
  QWidget* makeMainPanel(const TaskDialog& dialog);
  QWidget* makeButtonPanel(const TaskDialog& dialog);
  QPushButton* addButton(QPushButton* button, int result);
  static QLabel* richLabel(const QString& text);

  std::vector<std::pair<int, QPushButton*>> buttons_;
  QPushButton* default_ = nullptr;
  QCheckBox* verification_ = nullptr;
  int escapeResult_ = mrNone;
};

}  // namespace ui
