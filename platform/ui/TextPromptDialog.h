#pragma once
// A small dialog asking for one line of text, or a password (shown as '*').

#include <QDialog>

#include "platform/ui/Prompt.h"

class QLineEdit;

namespace ui {

class TextPromptDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TextPromptDialog(const TextPrompt& prompt, QWidget* parent = nullptr);

  QString text() const;
  QLineEdit* edit() const { return edit_; }

 private:
  QLineEdit* edit_ = nullptr;
};

}  // namespace ui
