/*
 * Builds a small dialog with a title label, a text box, a note and OK/Cancel buttons.
 * setObjectText fills the label and box before the dialog runs. The static edit makes the dialog
 * on the stack, runs it modally through the prompt seam and writes the box's text back to the
 * caller only when OK closed it.
 */
#include "platform/report/EditTextDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/Prompt.h"

namespace report {

EditTextDialog::EditTextDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("EditTextDialog"));
  setWindowTitle(QStringLiteral("Angeklickten Text ändern"));
  lbTitle = new QLabel(this);
  lbTitle->setObjectName(QStringLiteral("lbTitle"));
  meText = new QPlainTextEdit(this);
  meText->setObjectName(QStringLiteral("meText"));
  // Tab moves focus to the buttons instead of putting a tab character into the text.
  meText->setTabChangesFocus(true);
  auto* note = new QLabel(
      QStringLiteral("Diese Änderung gilt nur für den nachfolgenden Druck und wird nicht dauerhaft gespeichert"), this);
  note->setWordWrap(true);
  btOk = new QPushButton(QStringLiteral("&OK"), this);
  btOk->setObjectName(QStringLiteral("btOk"));
  btOk->setDefault(true);
  btCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
  btCancel->setObjectName(QStringLiteral("btCancel"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btOk);
  buttons->addWidget(btCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbTitle);
  layout->addWidget(meText, 1);
  layout->addWidget(note);
  layout->addLayout(buttons);
  resize(480, 260);
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);  // Escape cancels as well
}

void EditTextDialog::setObjectText(const QString& objectName, const QString& text) {
  lbTitle->setText(QStringLiteral("Textfeld:  ") +
                   QString(objectName).replace(QLatin1String("Memo"), QLatin1String("M")));
  QString flat = text;
  // With "a\r\nb", the box shows "ab", and text() returns it without the break.
  flat.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
  meText->setPlainText(flat);
  meText->moveCursor(QTextCursor::End);
  meText->setFocus();
}

QString EditTextDialog::text() const { return meText->toPlainText(); }

bool EditTextDialog::edit(const QString& objectName, QString& text, QWidget* parent) {
  EditTextDialog dialog(parent);
  dialog.setObjectText(objectName, text);
  // On cancel, text keeps the caller's original value.
  if (ui::prompter().runModal(dialog) != QDialog::Accepted) return false;
  text = dialog.text();
  return true;
}

}  // namespace report
