#pragma once
// Undo steps of typed text. Qt joins everything typed in a row into one undo step, so one Ctrl+Z took
// back a whole line. A step per word (with the spaces after it) is what a writer takes back: the first
// letter of a word starts a new step, and so does typing anywhere else than right after the last typed
// key (after a paste, an inserted module, a click elsewhere or in another text).

#include <QString>

class QTextCharFormat;
class QTextCursor;
class QTextDocument;

namespace ui {

class TypingSteps {
 public:
  // True when ATyped, typed at ACursor now, starts a new undo step.
  bool startsStep(const QTextCursor& ACursor, const QString& ATyped) const;
  // To be told after each typed insert, with the cursor behind it.
  void typed(const QTextCursor& ACursor);
  // Inserts ATyped at ACursor (over its selection) in AFormat, as a key typed there.
  void insert(QTextCursor& ACursor, const QString& ATyped, const QTextCharFormat& AFormat);

 private:
  const QTextDocument* m_doc = nullptr;
  int m_revision = -1;
  int m_end = -1;
};

}  // namespace ui
