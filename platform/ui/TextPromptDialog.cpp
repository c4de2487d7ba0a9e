/*
 * Builds a modal prompt for one line of text. It holds a wrapping label, a line edit that is
 * pre-filled and fully selected so that typing replaces it, and OK and Abbrechen buttons wired to
 * accept and reject. text() reads the edit afterwards.
 */
#include "platform/ui/TextPromptDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

TextPromptDialog::TextPromptDialog(const TextPrompt& prompt, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TextPromptDialog"));
  setWindowTitle(prompt.title);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 16);
  layout->setSpacing(10);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  auto* label = new QLabel(prompt.label, this);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  // The fixed width makes a long label wrap instead of widening the dialog.
  label->setFixedWidth(360);
  layout->addWidget(label);

  edit_ = new QLineEdit(prompt.text, this);
  if (prompt.masked) {
    edit_->setEchoMode(QLineEdit::Password);
    edit_->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));  // '*'
  }
  edit_->selectAll();
  // With the buddy set, an "&" in the label moves the focus to the edit with Alt.
  label->setBuddy(edit_);
  layout->addWidget(edit_);
  layout->addSpacing(6);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  // The captions are set explicitly, so they do not depend on the installed Qt translations.
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  edit_->setFocus();
}

QString TextPromptDialog::text() const { return edit_->text(); }

}  // namespace ui
