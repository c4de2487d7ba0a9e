#pragma once
// The program's prompter: real Qt dialogs for every prompt of the seam in platform/ui/Prompt.h.
//
// main() installs it once, right after creating the QApplication:
//     ui::installWidgetPrompter();

#include <QPointer>

#include "platform/ui/Prompt.h"

namespace ui {

class WaitBox;

class WidgetPrompter final : public Prompter {
 public:
  WidgetPrompter() = default;
  ~WidgetPrompter() override;  // closes the wait box and gives back the cursor
  WidgetPrompter(const WidgetPrompter&) = delete;
  WidgetPrompter& operator=(const WidgetPrompter&) = delete;

  TaskDialogAnswer taskDialog(const TaskDialog& dialog) override;
  int messageBox(const QString& text, const QString& title, Icon icon, int buttons,
                 int defaultButton = mrNone) override;
  bool textPrompt(const TextPrompt& prompt, QString& value) override;
  QString openFileName(const FileDialog& dialog) override;
  QStringList openFileNames(const FileDialog& dialog) override;
  QString saveFileName(const FileDialog& dialog) override;
  QString existingDirectory(const FileDialog& dialog) override;
  int runModal(QDialog& dialog) override;
  void showModeless(QWidget& window) override;
  void showWait(const QString& text) override;
  void hideWait() override;
  bool waitShown() const override { return !wait_.isNull(); }
  // Not a counter: the first true sets the hourglass, the first false takes it away, so nested or
  // repeated calls can never leave it stuck.
  void setBusyCursor(bool busy) override;
  bool busyCursorShown() const override { return busy_; }
  void beep() override;

  WaitBox* waitBox() const;

 private:
  class ModalScope;
  enum class FileKind { Open, OpenMany, Save, Directory };
  QStringList runFileDialog(const FileDialog& dialog, FileKind kind);

  QPointer<WaitBox> wait_;
  bool busy_ = false;
};

// Installs one WidgetPrompter for the rest of the run (needs the QApplication) and loads Qt's German
// texts for its standard dialogs; it is removed again when the QApplication ends. Calling it twice
// does nothing.
void installWidgetPrompter();

}  // namespace ui
