#pragma once
// The editor of a word-processor document: a QTextEdit on the document's body. In form mode only the
// content of fill-in fields can be changed (Tab and Shift+Tab jump between them); everything else is
// locked. A click on a text object is offered to the owner first, who may take it (check boxes).

#include <QTextEdit>
#include <functional>

#include "platform/wp/Document.h"

namespace wp {

class Editor : public QTextEdit {
  Q_OBJECT
 public:
  explicit Editor(QWidget* parent = nullptr);

  Document* wpDocument() const { return m_doc; }
  void setWpDocument(Document* doc);

  bool formMode() const { return m_formMode; }
  void setFormMode(bool on);

  // Moves the caret into the next (or previous) fill-in field and selects its content; false when
  // the document has none.
  bool gotoNextField(bool backwards = false);
  // The fill-in field whose content holds the caret; false when the caret is outside every one.
  bool currentEditField(Field* field) const;

  // Called on a mouse press on a text object; returning true swallows the click (no caret move).
  using ObjectClick = std::function<bool(Document& doc, const TextObject& obj, Qt::MouseButton button)>;
  void setObjectClickHandler(ObjectClick handler) { m_objectClick = std::move(handler); }
  using LinkClick = std::function<bool(Document& doc, int position, const QString& href, Qt::MouseButton button)>;
  void setLinkClickHandler(LinkClick handler) { m_linkClick = std::move(handler); }

  // Whether an edit over the current selection (or at the caret) is allowed in form mode.
  bool editAllowed(int removeBefore = 0, int removeAfter = 0) const;

 signals:
  void fieldHovered(const QString& name);  // empty when the mouse leaves a field

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void insertFromMimeData(const QMimeData* source) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  bool focusNextPrevChild(bool next) override;

 private:
  int objectPositionAt(const QPoint& viewportPos) const;

  Document* m_doc = nullptr;
  bool m_formMode = false;
  ObjectClick m_objectClick;
  LinkClick m_linkClick;
  QString m_hovered;
};

}  // namespace wp
