#pragma once
// The report-card text editor shared by the grade entry's text page and the text dialog: the window
// sees every key first, and the keys both offer for the current pupil (klSchueler) are handled here.

#include <QStringList>
#include <QTextCursor>
#include <QTextEdit>
#include <functional>

class QKeyEvent;
class QMenu;

class TZeugnistextEditor : public QTextEdit {
 public:
  explicit TZeugnistextEditor(QWidget* parent = nullptr);

  // Asked first for every key; true when the key was used up.
  std::function<bool(QKeyEvent*)> KeyHook;
  // Adds the window's entries to the editor's context menu.
  std::function<void(QMenu*)> MenuHook;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
};

// F5 (first name and a blank), F6 ("•/•"), the double quote (German opening or closing mark) and "#"
// (the word before the cursor expanded; typed as it stands where nothing expands) in AEditor. True
// when the key was used up; AFormatiert is set when a formatted text went in. A blank typed right
// after an expansion that ends in one is used up too ("v# nahm" gives one blank, not two).
bool ZeugnistextTaste(QTextEdit& AEditor, QKeyEvent* AEvent, bool& AFormatiert);
// The typing aids the letter window shares with the report-card editors:
// the German quotation mark a typed double quote becomes at ACursor: „ at the start of a paragraph or
// a cell and after a blank, an opening bracket, a dash or a slash; “ elsewhere.
QChar ZeugnistextAnfuehrungszeichen(const QTextCursor& ACursor);
// The word before ACursor that "#" expands (back to the last blank or object).
QString ZeugnistextHashWort(const QTextCursor& ACursor);
// What "#" puts in place of AWort: the pupil's names for "v", "n", "vn", else the text module of that
// code (also in upper case), else the subject's designation. Empty where nothing stands for the word
// (no word, or one that expands to itself): the "#" is then typed as meant ("Raum #12", "Nr#5").
QString ZeugnistextHashErsatz(const QString& AWort);
// Shows a stored report-card text in AEditor: a formatted (RTF) one with its formatting, any other as
// plain text. True when it was formatted.
bool ZeugnistextLaden(QTextEdit& AEditor, const QString& AText);
// The text to store: empty when only blanks are left, the formatted text when AFormatiert, else the
// plain text, trimmed when ATrimmen.
QString ZeugnistextSpeichern(const QTextEdit& AEditor, bool AFormatiert, bool ATrimmen);
// The forms of address both salutation menus end with ("<Er/Sie>" ... "Dein"), before TrimTBString.
const QStringList& ZeugnisAnredeFormen();
