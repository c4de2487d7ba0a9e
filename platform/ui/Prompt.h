#pragma once
// The prompt seam: every message, task dialog, text or password prompt, file dialog, modal run of a
// window, wait box and busy cursor goes through the one installed Prompter. The program installs the
// widget-based one; tests install a scripted one, so nothing ever blocks on a dialog.

#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

namespace ui {

// Modal results, numbered as the windows of this program expect them.
enum ModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrClose = 8,
  mrCustom1 = 100,  // first custom button of a task dialog
  mrCustom2 = 101,  // second custom button
};

enum class Icon { None, Information, Warning, Error, Question, Shield };

// Common buttons of a task dialog or message box (combinable flags).
enum Button : int {
  btnOk = 1 << 0,
  btnYes = 1 << 1,
  btnNo = 1 << 2,
  btnCancel = 1 << 3,
  btnRetry = 1 << 4,
  btnClose = 1 << 5,
};

struct TaskDialog {
  QString title;        // window caption, usually the product name
  QString instruction;  // the bold first line
  QString content;      // may hold <b>, <i> and <br>
  QString footer;
  Icon icon = Icon::Information;
  int commonButtons = btnOk;
  QStringList customButtons;  // return mrCustom1, mrCustom2, ...
  int defaultButton = mrNone;  // a ModalResult; mrNone = the first button
  QString verificationText;    // a check box under the content when not empty
};

struct TaskDialogAnswer {
  int result = mrCancel;
  bool verified = false;  // state of the verification check box
};

struct TextPrompt {
  QString title;
  QString label;
  QString text;  // preset text
  bool masked = false;  // password entry
};

struct FileDialog {
  QString title;
  QString directory;
  QString fileName;  // preset file name
  QString filter;    // Qt filter syntax: "Notendatei (*.klwkd);;Alle Dateien (*)"
  QString defaultSuffix;
  bool confirmOverwrite = true;  // save dialogs: ask before an existing file is chosen
};

// One record of something shown to the user, kept by test prompters.
struct Shown {
  QString kind;  // "task", "message", "text", "open", "save", "dir", "modal", "wait"
  QString title;
  QString instruction;
  QString content;
  Icon icon = Icon::None;      // message boxes and task dialogs
  int defaultButton = mrNone;  // the ModalResult that Enter chooses
  bool masked = false;         // text prompts: a password entry
};

class Prompter {
 public:
  virtual ~Prompter() = default;

  virtual TaskDialogAnswer taskDialog(const TaskDialog& dialog) = 0;
  // A plain message box; returns the ModalResult of the button pressed. defaultButton is the ModalResult
  // that Enter chooses (mrNone: the first button); questions before destructive steps give the
  // cancelling one.
  virtual int messageBox(const QString& text, const QString& title, Icon icon, int buttons,
                         int defaultButton = mrNone) = 0;
  // Returns false when the user cancelled; value receives the typed text.
  virtual bool textPrompt(const TextPrompt& prompt, QString& value) = 0;
  // File dialogs return an empty text (or list) on cancel.
  virtual QString openFileName(const FileDialog& dialog) = 0;
  virtual QStringList openFileNames(const FileDialog& dialog) = 0;
  virtual QString saveFileName(const FileDialog& dialog) = 0;
  virtual QString existingDirectory(const FileDialog& dialog) = 0;
  // Runs a window modally and returns its result (QDialog::result() or a ModalResult).
  virtual int runModal(QDialog& dialog) = 0;
  // Shows a modeless window (splash, non-modal pickers); tests only record it.
  virtual void showModeless(QWidget& window) = 0;
  // The wait box: one at most; a second show only replaces its text.
  virtual void showWait(const QString& text) = 0;
  virtual void hideWait() = 0;
  virtual bool waitShown() const = 0;
  virtual void setBusyCursor(bool busy) = 0;
  virtual bool busyCursorShown() const = 0;
  virtual void beep() = 0;
};

// For tools that run the program's readers without a screen: the default button of every task dialog,
// "Ja" or OK to every message box, no text, no file, every window cancelled. What was asked or said
// goes to noted().
class AnsweringPrompter : public Prompter {
 public:
  TaskDialogAnswer taskDialog(const TaskDialog& dialog) override;
  int messageBox(const QString& text, const QString& title, Icon icon, int buttons, int defaultButton) override;
  bool textPrompt(const TextPrompt&, QString&) override { return false; }
  QString openFileName(const FileDialog&) override { return {}; }
  QStringList openFileNames(const FileDialog&) override { return {}; }
  QString saveFileName(const FileDialog&) override { return {}; }
  QString existingDirectory(const FileDialog&) override { return {}; }
  int runModal(QDialog&) override { return mrCancel; }
  void showModeless(QWidget&) override {}
  void showWait(const QString&) override { waiting_ = true; }
  void hideWait() override { waiting_ = false; }
  bool waitShown() const override { return waiting_; }
  void setBusyCursor(bool busy) override { busy_ = busy; }
  bool busyCursorShown() const override { return busy_; }
  void beep() override {}

 protected:
  // A task dialog's instruction and content ("instruction: content"), or a message box's text.
  virtual void noted(const QString&) {}

 private:
  bool waiting_ = false;
  bool busy_ = false;
};

// The installed prompter. Until one is installed a silent one answers every prompt with cancel.
Prompter& prompter();
// Installs p (not owned) and returns the previous one; nullptr restores the silent default.
Prompter* setPrompter(Prompter* p);

// Short forms used throughout the program.
inline int taskDialog(const TaskDialog& d) { return prompter().taskDialog(d).result; }
void showMessage(const QString& text);  // plain information box with the product name as caption
void showWarning(const QString& text);  // the same with the warning symbol, for what went wrong
void showError(const QString& text);    // the same with the error symbol, for a failure of the program
// A yes/no question with "Nein" as the default button, for steps that change or remove data.
bool confirmDestructive(const QString& text, const QString& title);
// Before a window drops unsaved changes: "Ja" saves, "Nein" drops, "Abbrechen" (the default, also
// Escape) keeps the window open. Returns mrYes, mrNo or mrCancel.
int askSaveChanges(const QString& title, const QString& instruction, const QString& content);
// A task dialog without common buttons that offers the action and "Abbrechen" as command links, Enter
// and Escape taking "Abbrechen"; true only when the action was chosen.
bool confirmAction(const QString& title, Icon icon, const QString& instruction, const QString& content,
                   const QString& actionCaption);

}  // namespace ui
