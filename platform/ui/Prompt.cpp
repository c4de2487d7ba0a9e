/*
 * Every prompt goes through one process-wide Prompter pointer, and when none is set it falls back
 * to a silent prompter that answers cancel. Message boxes from showMessage, showWarning and
 * showError pass through box(), which queues them while any HeldMessages lives and shows them in
 * order once the outermost one ends. The short forms build a TaskDialog or message box and reduce
 * the answer to the result their callers expect.
 */
#include "platform/ui/Prompt.h"

#include <utility>

#include "platform/ui/HeldMessages.h"

#include <QCoreApplication>

namespace ui {

namespace {

// Answers everything with cancel and shows nothing: in force until a real prompter is installed.
class SilentPrompter final : public AnsweringPrompter {
 public:
  TaskDialogAnswer taskDialog(const TaskDialog&) override { return {mrCancel, false}; }
  int messageBox(const QString&, const QString&, Icon, int, int) override { return mrCancel; }
};

SilentPrompter& silent() {
  static SilentPrompter s;
  return s;
}

Prompter* current = nullptr;

}  // namespace

TaskDialogAnswer AnsweringPrompter::taskDialog(const TaskDialog& dialog) {
  noted(dialog.instruction + QStringLiteral(": ") + dialog.content);
  TaskDialogAnswer answer;
  // With no default button given, mrOk stands for the first button.
  answer.result = dialog.defaultButton != mrNone ? dialog.defaultButton : mrOk;
  return answer;
}

int AnsweringPrompter::messageBox(const QString& text, const QString&, Icon, int buttons, int) {
  noted(text);
  // A question offering Yes is answered yes, and anything else is answered OK.
  return buttons & btnYes ? mrYes : mrOk;
}

Prompter& prompter() { return current ? *current : silent(); }

Prompter* setPrompter(Prompter* p) {
  Prompter* previous = current;
  current = p;
  return previous;
}

namespace {

// The boxes held while a HeldMessages lives (window thread only).
struct Gehalten {
  int tiefe = 0;
  QList<QPair<Icon, QString>> boxen;
};

Gehalten& gehalten() {
  static Gehalten g;
  return g;
}

void box(Icon icon, const QString& text) {
  // A depth above zero means a HeldMessages is alive, so the box is queued in call order instead
  // of shown.
  if (gehalten().tiefe > 0) {
    gehalten().boxen.append({icon, text});
    return;
  }
  prompter().messageBox(text, QCoreApplication::applicationName(), icon, btnOk);
}

}  // namespace

HeldMessages::HeldMessages() { ++gehalten().tiefe; }

HeldMessages::~HeldMessages() {
  // With nested holders only the outermost flushes: depth 2 falls to 1 and returns, and the next
  // destructor falls to 0. The list is emptied before showing, so box() now sees depth zero and
  // shows each entry.
  if (--gehalten().tiefe > 0) return;
  const QList<QPair<Icon, QString>> boxen = std::exchange(gehalten().boxen, {});
  for (const auto& [icon, text] : boxen) box(icon, text);
}

void showMessage(const QString& text) { box(Icon::Information, text); }

void showWarning(const QString& text) { box(Icon::Warning, text); }

void showError(const QString& text) { box(Icon::Error, text); }

bool confirmDestructive(const QString& text, const QString& title) {
  return prompter().messageBox(text, title, Icon::Question, btnYes | btnNo, mrNo) == mrYes;
}

int askSaveChanges(const QString& title, const QString& instruction, const QString& content) {
  TaskDialog d;
  d.title = title;
  d.icon = Icon::Question;
  d.instruction = instruction;
  d.content = content;
  d.commonButtons = btnYes | btnNo | btnCancel;
  d.defaultButton = mrCancel;
  const int answer = taskDialog(d);
  // Any other answer, such as mrClose, counts as cancel.
  return answer == mrYes || answer == mrNo ? answer : mrCancel;
}

bool confirmAction(const QString& title, Icon icon, const QString& instruction, const QString& content,
                   const QString& actionCaption) {
  TaskDialog d;
  d.title = title;
  d.icon = icon;
  d.instruction = instruction;
  d.content = content;
  d.commonButtons = 0;
  d.customButtons = {actionCaption, QStringLiteral("Abbrechen")};
  // mrCustom2 is the "Abbrechen" button, so only the first custom button confirms.
  d.defaultButton = mrCustom2;
  return taskDialog(d) == mrCustom1;
}

}  // namespace ui
