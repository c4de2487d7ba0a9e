#include "platform/ui/TypingSteps.h"

#include <QTextCursor>
#include <QTextDocument>

namespace ui {

bool TypingSteps::startsStep(const QTextCursor& ACursor, const QString& ATyped) const {
  const QTextDocument* doc = ACursor.document();
  if (!doc || ACursor.hasSelection() || doc != m_doc || doc->revision() != m_revision || ACursor.position() != m_end)
    return true;
  // A word's first letter after a space (the space still belongs to the word before).
  return !ATyped.isEmpty() && !ATyped.at(0).isSpace() && ACursor.position() > 0 &&
         doc->characterAt(ACursor.position() - 1).isSpace();
}

void TypingSteps::typed(const QTextCursor& ACursor) {
  m_doc = ACursor.document();
  m_revision = m_doc ? m_doc->revision() : -1;
  m_end = ACursor.position();
}

void TypingSteps::insert(QTextCursor& ACursor, const QString& ATyped, const QTextCharFormat& AFormat) {
  // Qt joins a plain insert to the step before it, also to an edit block; an edit block of its own
  // starts a new step.
  if (startsStep(ACursor, ATyped)) {
    ACursor.beginEditBlock();
    ACursor.insertText(ATyped, AFormat);
    ACursor.endEditBlock();
  } else {
    ACursor.insertText(ATyped, AFormat);
  }
  typed(ACursor);
}

}  // namespace ui
