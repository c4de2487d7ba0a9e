/*
 * Binds a QTextEdit to a wp Document's body and, in form mode, confines editing to its fill-in
 * fields. Key presses, input-method text, paste and drop all ask editAllowed, which only in form
 * mode asks the Document whether the cursor lies inside an edit field. Tab, Backtab and the focus
 * chain move between fields through gotoNextField. A mouse press is offered first to the
 * object-click handler, then to the link-click handler, then to QTextEdit. Mouse moves report the
 * hovered field's name. Until setWpDocument gives a document, the field methods return false.
 */
#include "platform/wp/Editor.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/ui/KeyRules.h"

namespace wp {

Editor::Editor(QWidget* parent) : QTextEdit(parent) {
  // Mouse tracking delivers moves without a pressed button, so fieldHovered follows the pointer at
  // all times.
  setMouseTracking(true);
  setTabChangesFocus(false);
  // Tab types a tab or, in form mode, goes to the next fill-in field: the program's key rules leave it here.
  setProperty(ui::kTabImText, true);
  // Text typed next to a field marker or object must not take over its properties.
  connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
    const QTextCursor c = textCursor();
    if (c.hasSelection()) return;
    // With a bare caret next to a field marker or text object, the typing format is stripped to
    // plainFormat so new text does not inherit the marker's properties.
    const QTextCharFormat f = c.charFormat();
    if (f.hasProperty(FieldKindProperty) || f.hasProperty(ObjectNameProperty) || f.hasProperty(ObjectTextProperty))
      setCurrentCharFormat(plainFormat(f));
  });
}

void Editor::setWpDocument(Document* doc) {
  m_doc = doc;
  // A null document detaches the view and leaves the wrap settings as they were.
  setDocument(doc ? doc->body() : nullptr);
  if (doc) {
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    // Wrapping at the body's layout width breaks lines where the page breaks them.
    setLineWrapColumnOrWidth(qRound(doc->bodySizeLayout().width()));
  }
}

void Editor::setFormMode(bool on) {
  m_formMode = on;
  setAcceptDrops(!on);
}

bool Editor::currentEditField(Field* field) const {
  if (!m_doc) return false;
  const QTextCursor c = textCursor();
  for (const Field& f : m_doc->fields(Part::Body)) {
    if (f.kind != FieldKind::Edit) continue;
    // The strict start test keeps a caret at the field's start marker outside it. Example: start
    // 10, end 15: caret 11 to 15 counts, caret 10 does not.
    if (c.selectionStart() > f.start && c.selectionEnd() <= f.end) {
      if (field) *field = f;
      return true;
    }
  }
  return false;
}

bool Editor::editAllowed(int removeBefore, int removeAfter) const {
  if (!m_formMode) return true;
  // removeBefore and removeAfter widen the checked range by the characters Backspace or Delete
  // would take.
  return m_doc && m_doc->insideEditField(textCursor(), removeBefore, removeAfter);
}

bool Editor::gotoNextField(bool backwards) {
  if (!m_doc) return false;
  QTextCursor c = textCursor();
  // The caret moves only when the document found a field.
  if (!m_doc->selectNextEditField(c, backwards)) return false;
  setTextCursor(c);
  ensureCursorVisible();
  return true;
}

bool Editor::focusNextPrevChild(bool next) {
  // Forward focus moves to the next field, backward to the previous one; without any field, focus
  // leaves as usual.
  if (m_formMode && gotoNextField(!next)) return true;
  return QTextEdit::focusNextPrevChild(next);
}

void Editor::keyPressEvent(QKeyEvent* e) {
  if (m_formMode) {
    if (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) {
      // Shift+Tab can arrive as Backtab or as Tab with Shift held.
      gotoNextField(e->key() == Qt::Key_Backtab || (e->modifiers() & Qt::ShiftModifier));
      e->accept();
      return;
    }
    // Undo and new paragraphs could reach outside the field: locked in form mode.
    const bool locked = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->matches(QKeySequence::Undo) ||
                        e->matches(QKeySequence::Redo);
    const bool edits = e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete || e->matches(QKeySequence::Cut) ||
                       e->matches(QKeySequence::Paste) || (!e->text().isEmpty() && e->text().at(0).isPrint());
    // Backspace checks one character before the caret and Delete one after it; other edits check
    // only the current selection.
    const bool allowed = !locked && (!edits || (e->key() == Qt::Key_Backspace ? editAllowed(1, 0)
                                                : e->key() == Qt::Key_Delete  ? editAllowed(0, 1)
                                                                              : editAllowed()));
    if (!allowed) {
      // Refused keys are accepted so they do not travel on to a parent widget.
      e->accept();
      return;
    }
  }
  QTextEdit::keyPressEvent(e);
}

void Editor::inputMethodEvent(QInputMethodEvent* e) {
  // Input-method composition outside a field is refused just like typed text.
  if (m_formMode && !editAllowed()) {
    e->accept();
    return;
  }
  QTextEdit::inputMethodEvent(e);
}

void Editor::insertFromMimeData(const QMimeData* source) {
  if (m_formMode) {
    if (editAllowed() && source->hasText()) {
      QString t = source->text();
      // Line separators keep pasted lines within one paragraph, so the field is not split by new
      // blocks.
      t.replace(QLatin1Char('\n'), QChar::LineSeparator);
      // Only the plain text is pasted; the source's formatting is dropped.
      textCursor().insertText(t);
    }
    return;
  }
  QTextEdit::insertFromMimeData(source);
}

bool Editor::canInsertFromMimeData(const QMimeData* source) const {
  if (m_formMode) return editAllowed() && source->hasText();
  return QTextEdit::canInsertFromMimeData(source);
}

int Editor::objectPositionAt(const QPoint& viewportPos) const {
  // The scroll offsets turn viewport coordinates into document coordinates for hitTest.
  const QPointF docPos = QPointF(viewportPos) + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
  const int pos = document()->documentLayout()->hitTest(docPos, Qt::ExactHit);
  if (pos < 0 || !m_doc) return -1;
  // The hit position lies before or after the object's character.
  for (int p : {pos, pos - 1})
    if (m_doc->textObjectAt(Part::Body, p, nullptr)) return p;
  return -1;
}

void Editor::mousePressEvent(QMouseEvent* e) {
  if (m_doc && m_objectClick) {
    const int pos = objectPositionAt(e->position().toPoint());
    TextObject obj;
    if (pos >= 0 && m_doc->textObjectAt(Part::Body, pos, &obj) && m_objectClick(*m_doc, obj, e->button())) {
      viewport()->update();
      e->accept();
      return;
    }
  }
  if (m_doc && m_linkClick) {
    const QPointF docPos = e->position() + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const int pos = document()->documentLayout()->hitTest(docPos, Qt::ExactHit);
    const QString href = linkAt(*m_doc, pos);
    if (!href.isEmpty() && m_linkClick(*m_doc, pos, href, e->button())) {
      e->accept();
      return;
    }
  }
  QTextEdit::mousePressEvent(e);
}

void Editor::mouseMoveEvent(QMouseEvent* e) {
  QString name;
  if (m_doc) {
    const QPointF docPos = e->position() + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const int pos = document()->documentLayout()->hitTest(docPos, Qt::ExactHit);
    Field f;
    if (pos >= 0 && m_doc->fieldAt(Part::Body, pos, &f)) name = f.name;
  }
  // The signal fires only when the name changes, with an empty name once the pointer leaves every
  // field.
  if (name != m_hovered) {
    m_hovered = name;
    emit fieldHovered(name);
  }
  QTextEdit::mouseMoveEvent(e);
}

}  // namespace wp
