/*
 * Answers the program's prompts from a queue of scripted answers. Each prompt method builds a
 * ui::Shown record, and take() stores it. take() then optionally logs the record, runs posted
 * events, pops the next answer and checks its kind. When the queue is empty or the kind is wrong,
 * the test fails and the method returns its cancel result. The constructor installs the object as
 * the prompter and the destructor puts the previous one back. Modeless windows, wait boxes, the
 * busy cursor and beeps are only recorded or counted, never answered.
 */
#include "tests/support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QWidget>

#include "platform/ui/DialogParts.h"
#include "platform/ui/FileFolders.h"
#include "tests/support/HeldFile.h"

namespace test {

ScriptedPrompter::ScriptedPrompter() { previous_ = ui::setPrompter(this); }

ScriptedPrompter::~ScriptedPrompter() {
  ui::setPrompter(previous_);
  // Runs after the previous prompter is back, so a failure here leaves the global prompter as it
  // was.
  if (!allowLeftovers_ && !answers_.empty())
    ADD_FAILURE() << answers_.size() << " scripted answer(s) were not used";
}

int ScriptedPrompter::count(const QString& kind) const {
  int n = 0;
  for (const auto& s : shown_)
    if (kind.isEmpty() || s.kind == kind) ++n;
  return n;
}

bool ScriptedPrompter::anyContains(const QString& text) const {
  for (const auto& s : shown_)
    if (s.title.contains(text) || s.instruction.contains(text) || s.content.contains(text)) return true;
  return false;
}

bool ScriptedPrompter::take(Answer::Kind kind, const ui::Shown& what, Answer& out) {
  shown_.push_back(what);
  // With KLW_HELD_FILE_LOG set and a file held, appends one tab-separated line: suite.test, the
  // kind, and "instruction / content".
  if (const QString log = qEnvironmentVariable("KLW_HELD_FILE_LOG"); !log.isEmpty() && test::fileHeld && test::fileHeld()) {
    QFile f(log);
    if (f.open(QIODevice::Append)) {
      const auto* t = ::testing::UnitTest::GetInstance()->current_test_info();
      f.write(QStringLiteral("%1.%2\t%3\t%4 / %5\n")
                  .arg(t ? t->test_suite_name() : "", t ? t->name() : "", what.kind, what.instruction, what.content)
                  .toUtf8());
    }
  }
  // Posted events run before the answer is picked, as they would while a real box waits.
  runShownLoop();
  if (answers_.empty()) {
    ADD_FAILURE() << "unexpected " << what.kind.toStdString() << ": " << what.title.toStdString() << " / "
                  << what.instruction.toStdString() << " / " << what.content.toStdString();
    return false;
  }
  // A wrong-kind answer is still removed from the queue, so later prompts take the answers after
  // it.
  out = std::move(answers_.front());
  answers_.pop_front();
  if (out.kind != kind) {
    ADD_FAILURE() << "scripted answer of the wrong kind for " << what.kind.toStdString() << ": "
                  << what.instruction.toStdString() << " / " << what.content.toStdString();
    return false;
  }
  return true;
}

void ScriptedPrompter::runShownLoop() {
  if (!runEventsWhileShown_) return;
  // Three rounds, so that events posted by the handlers of delivered events also run. Deferred
  // deletes must be asked for by type, since the plain call skips them.
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

namespace {

// The button Enter presses: the given default, else the first one in the order the windows show them.
int enterResult(int defaultButton, int commonButtons, bool custom) {
  if (defaultButton != ui::mrNone) return defaultButton;
  // Example: no default and custom buttons present gives mrCustom1. With neither, the first entry
  // of ui::commonButtons is used, or mrOk when that list is empty.
  if (custom) return ui::mrCustom1;
  const auto shown = ui::commonButtons(commonButtons);
  return shown.empty() ? ui::mrOk : shown.front().result;
}

}  // namespace

ui::TaskDialogAnswer ScriptedPrompter::taskDialog(const ui::TaskDialog& d) {
  Answer a;
  ui::Shown what{"task", d.title, d.instruction, d.content};
  what.icon = d.icon;
  // Kept in the record so a test can check what Enter would press, and so an enter() answer can
  // return it.
  what.defaultButton = enterResult(d.defaultButton, d.commonButtons, !d.customButtons.isEmpty());
  if (!take(Answer::Button, what, a)) return {ui::mrCancel, false};
  return {a.enter ? what.defaultButton : a.button, a.verified};
}

int ScriptedPrompter::messageBox(const QString& text, const QString& title, ui::Icon icon, int buttons,
                                 int defaultButton) {
  Answer a;
  ui::Shown what{"message", title, {}, text};
  what.icon = icon;
  // A buttons value of 0 is taken as OK alone.
  what.defaultButton = enterResult(defaultButton, buttons == 0 ? ui::btnOk : buttons, false);
  if (!take(Answer::Button, what, a)) return ui::mrCancel;
  return a.enter ? what.defaultButton : a.button;
}

bool ScriptedPrompter::textPrompt(const ui::TextPrompt& p, QString& value) {
  Answer a;
  ui::Shown what{"text", p.title, p.label, p.text};
  what.masked = p.masked;
  if (!take(Answer::Text, what, a)) return false;
  // On cancel, value keeps what it held.
  if (a.button != ui::mrOk) return false;
  value = a.text;
  return true;
}

// File dialogs are recorded with the folder they start in, as the program's prompter finds it, and
// keep the folder of a chosen file as that one does.
QString ScriptedPrompter::fileAnswer(const QString& kind, const ui::FileDialog& asked) {
  const ui::FileDialog d = ui::withStartFolder(asked);
  Answer a;
  // In the record, the instruction holds the filter and the content holds "directory|fileName"
  // after the start folder is applied.
  if (!take(Answer::File, {kind, d.title, d.filter, d.directory + "|" + d.fileName}, a)) return {};
  // For "dir" the chosen path is itself the folder to remember.
  ui::rememberFolder(d, a.text, kind == QLatin1String("dir"));
  return a.text;
}

QString ScriptedPrompter::openFileName(const ui::FileDialog& d) { return fileAnswer("open", d); }
QString ScriptedPrompter::saveFileName(const ui::FileDialog& d) { return fileAnswer("save", d); }
QString ScriptedPrompter::existingDirectory(const ui::FileDialog& d) { return fileAnswer("dir", d); }

QStringList ScriptedPrompter::openFileNames(const ui::FileDialog& asked) {
  const ui::FileDialog d = ui::withStartFolder(asked);
  Answer a;
  // One file chosen where several may be is scripted as one file (empty = cancel).
  if (!answers_.empty() && answers_.front().kind == Answer::File) {
    if (!take(Answer::File, {"open", d.title, d.filter, d.directory + "|" + d.fileName}, a) || a.text.isEmpty()) return {};
    ui::rememberFolder(d, a.text, false);
    return {a.text};
  }
  if (!take(Answer::Files, {"open", d.title, d.filter, d.directory}, a)) return {};
  // value(0) gives an empty path when no file was chosen.
  ui::rememberFolder(d, a.files.value(0), false);
  return a.files;
}

int ScriptedPrompter::runModal(QDialog& dialog) {
  Answer a;
  const QString name = dialog.objectName().isEmpty() ? QString::fromLatin1(dialog.metaObject()->className())
                                                     : dialog.objectName();
  if (!take(Answer::Modal, {"modal", dialog.windowTitle(), name, {}}, a)) return ui::mrCancel;
  // A Modal answer without a handler closes the window as cancelled.
  return a.handler ? a.handler(dialog) : ui::mrCancel;
}

void ScriptedPrompter::showModeless(QWidget& window) {
  // Not answered and no events run: modeless windows are only recorded.
  shown_.push_back({"modeless", window.windowTitle(), window.objectName(), {}});
}

void ScriptedPrompter::showWait(const QString& text) {
  // Counts only a change from hidden to shown; a repeated showWait while shown adds just its text.
  if (!waitShown_) ++waitShows_;
  waitShown_ = true;
  waitTexts_ << text;
}

void ScriptedPrompter::hideWait() { waitShown_ = false; }

}  // namespace test
