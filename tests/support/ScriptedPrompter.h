#pragma once
// A prompter for tests: answers each prompt from a queue and records what was shown. An unexpected
// prompt (empty queue, or an answer of the wrong kind) fails the running test and answers cancel.

#include <QDialog>
#include <atomic>
#include <deque>
#include <functional>
#include <vector>

#include "platform/ui/Prompt.h"

namespace test {

struct Answer {
  enum Kind { Button, Text, File, Files, Modal } kind = Button;
  int button = ui::mrOk;  // Button: the ModalResult; Text: mrOk accepts, anything else cancels
  bool verified = false;
  QString text;  // Text: the typed text; File: the chosen path (empty = cancel)
  QStringList files;
  std::function<int(QDialog&)> handler;  // Modal: fills the window's controls, returns its result
  bool enter = false;  // Button: presses Enter, i.e. takes the prompt's default button

  static Answer button_(int b, bool verified = false) { return {Button, b, verified, {}, {}, {}}; }
  static Answer enter_() {
    Answer a;
    a.enter = true;
    return a;
  }
  static Answer text_(const QString& t) { return {Text, ui::mrOk, false, t, {}, {}}; }
  static Answer cancelText() { return {Text, ui::mrCancel, false, {}, {}, {}}; }
  static Answer file(const QString& path) { return {File, ui::mrOk, false, path, {}, {}}; }
  static Answer files_(const QStringList& paths) { return {Files, ui::mrOk, false, {}, paths, {}}; }
  static Answer modal(std::function<int(QDialog&)> h) { return {Modal, ui::mrOk, false, {}, {}, std::move(h)}; }
};

class ScriptedPrompter : public ui::Prompter {
 public:
  ScriptedPrompter();  // installs itself
  ~ScriptedPrompter() override;  // restores the previous prompter; fails the test when answers are left

  ScriptedPrompter& answer(Answer a) {
    answers_.push_back(std::move(a));
    return *this;
  }
  ScriptedPrompter& button(int b) { return answer(Answer::button_(b)); }
  ScriptedPrompter& enter() { return answer(Answer::enter_()); }
  ScriptedPrompter& text(const QString& t) { return answer(Answer::text_(t)); }
  ScriptedPrompter& file(const QString& p) { return answer(Answer::file(p)); }
  ScriptedPrompter& files(const QStringList& p) { return answer(Answer::files_(p)); }
  ScriptedPrompter& modal(std::function<int(QDialog&)> h) { return answer(Answer::modal(std::move(h))); }
  // Answers left unused are not an error (for tests that only check the first prompts).
  void allowLeftovers() { allowLeftovers_ = true; }
  // A box shown runs what was posted meanwhile (queued calls, deferred deletes), as a real box's own
  // event loop does; without it a scripted box returns at once.
  void runEventsWhileShown() { runEventsWhileShown_ = true; }

  const std::vector<ui::Shown>& shown() const { return shown_; }
  // Everything shown of one kind, or all kinds when empty.
  int count(const QString& kind = {}) const;
  // The last record, or an empty one.
  ui::Shown last() const { return shown_.empty() ? ui::Shown{} : shown_.back(); }
  // True when any shown instruction, content or title holds the text.
  bool anyContains(const QString& text) const;
  int beeps() const { return beeps_; }
  // Read also from other threads (a step that waits for the box).
  int waitShows() const { return waitShows_.load(); }
  QStringList waitTexts() const { return waitTexts_; }

  ui::TaskDialogAnswer taskDialog(const ui::TaskDialog& dialog) override;
  int messageBox(const QString& text, const QString& title, ui::Icon icon, int buttons,
                 int defaultButton = ui::mrNone) override;
  bool textPrompt(const ui::TextPrompt& prompt, QString& value) override;
  QString openFileName(const ui::FileDialog& dialog) override;
  QStringList openFileNames(const ui::FileDialog& dialog) override;
  QString saveFileName(const ui::FileDialog& dialog) override;
  QString existingDirectory(const ui::FileDialog& dialog) override;
  int runModal(QDialog& dialog) override;
  void showModeless(QWidget& window) override;
  void showWait(const QString& text) override;
  void hideWait() override;
  bool waitShown() const override { return waitShown_.load(); }
  void setBusyCursor(bool busy) override {
    if (busy && !busy_) ++busyShows_;
    busy_ = busy;
  }
  bool busyCursorShown() const override { return busy_; }
  void beep() override { ++beeps_; }
  bool busy() const { return busy_; }
  // How often the busy cursor was set (from not busy).
  int busyShows() const { return busyShows_; }

 private:
  bool take(Answer::Kind kind, const ui::Shown& what, Answer& out);
  void runShownLoop();
  QString fileAnswer(const QString& kind, const ui::FileDialog& dialog);

  ui::Prompter* previous_ = nullptr;
  std::deque<Answer> answers_;
  std::vector<ui::Shown> shown_;
  QStringList waitTexts_;
  std::atomic<bool> waitShown_ = false;
  bool busy_ = false;
  bool allowLeftovers_ = false;
  bool runEventsWhileShown_ = false;
  int beeps_ = 0;
  std::atomic<int> waitShows_ = 0;
  int busyShows_ = 0;
};

}  // namespace test
