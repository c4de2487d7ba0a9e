#pragma once
// The paged view of a document: its pages one below the other at a zoom (a fixed percentage, the
// page's width or the whole page in the window), with headers, footers and the per-page paint hook,
// as they will be printed. The caret can be placed in the body and text typed; in form mode only the
// content of fill-in fields changes. Tab and Shift+Tab jump between the fill-in fields. A click on a text object
// is offered to the owner first (check boxes); Ctrl+wheel zooms.

#include <QAbstractScrollArea>
#include <QTextCursor>
#include <functional>

#include "platform/wp/Document.h"

namespace wp {

class PageView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  enum class ZoomMode { Percent, PageWidth, WholePage };

  explicit PageView(QWidget* parent = nullptr);

  Document* wpDocument() const { return m_doc; }
  void setWpDocument(Document* doc);

  ZoomMode zoomMode() const { return m_mode; }
  void setZoomMode(ZoomMode mode);
  // The zoom in percent (the one in use, also in the automatic modes); setting it switches to Percent.
  int zoom() const;
  void setZoom(int percent);

  bool formMode() const { return m_formMode; }
  void setFormMode(bool on) { m_formMode = on; }
  bool readOnly() const { return m_readOnly; }
  void setReadOnly(bool on) { m_readOnly = on; }

  QTextCursor textCursor() const { return m_cursor; }
  void setTextCursor(const QTextCursor& cursor);
  bool gotoNextField(bool backwards = false);

  using ObjectClick = std::function<bool(Document& doc, const TextObject& obj, Qt::MouseButton button)>;
  void setObjectClickHandler(ObjectClick handler) { m_objectClick = std::move(handler); }
  // Called on a mouse press on a hyperlink (e.g. a choice text); returning true swallows the click.
  using LinkClick = std::function<bool(Document& doc, int position, const QString& href, Qt::MouseButton button)>;
  void setLinkClickHandler(LinkClick handler) { m_linkClick = std::move(handler); }

  // The body position at a point of the viewport (-1 outside the body); the page index too.
  int positionAt(const QPoint& viewportPos, int* page = nullptr) const;
  // The viewport rectangle of a page.
  QRect pageRect(int index) const;

 signals:
  void fieldHovered(const QString& name);  // empty when the mouse leaves a field
  void zoomChanged(int percent);
  void cursorMoved();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool focusNextPrevChild(bool next) override;

 private:
  double scale() const;  // device pixels per layout pixel
  QSize pageSizePixels() const;
  void updateScrollBars();
  bool editAllowed(int before, int after) const;

  Document* m_doc = nullptr;
  ZoomMode m_mode = ZoomMode::Percent;
  int m_percent = 100;
  bool m_formMode = false;
  bool m_readOnly = false;
  QTextCursor m_cursor;
  ObjectClick m_objectClick;
  LinkClick m_linkClick;
  QString m_hovered;
  static constexpr int kGap = 12;
};

}  // namespace wp
