#pragma once
// The paged view of a document: its pages one below the other at a zoom (a fixed percentage, the
// page's width or the whole page in the window), with headers, footers and the per-page paint hook,
// as they will be printed. The caret can be placed in the body and text typed; in form mode only the
// content of fill-in fields changes. No key typed in the text takes the keyboard out of it: Tab and
// Shift+Tab go to the next (previous) fill-in field in form mode, from cell to cell in a table, change
// the level of a list item, and elsewhere Tab inserts a tab character; it never changes the font.
// Ctrl+B, Ctrl+I and Ctrl+U switch bold, italic and underline; Ctrl+A selects all of the text being edited. A click on a text object is offered to
// the owner first (check boxes); Ctrl+wheel zooms.
// A double click into the top or bottom margin edits the page's header (the first page's own header
// when the document has one) or the footer, and so do Ctrl+PgUp and Ctrl+PgDn (as in Writer); one click
// (or Escape, or the same key again) returns to the body. Undo takes back
// the document's last edit wherever it was, and the caret goes there; redo (Ctrl+Y or Ctrl+Shift+Z)
// brings back the step undone last. A right click keeps the selection. Outside
// form mode, pictures anchored to the page can be dragged to another place, and the vertical borders
// of body tables: between their two columns for all rows, or (single-cell resizing, F6) for the cells
// of the row under the mouse only. Dragging with the left button selects text.
// The draft (Normal) view shows only the body: each page's slice of it, one below the other as one
// white strip with a dotted line where a page ends; the text stands as in the page layout, headers
// and footers are neither shown nor edited there.

#include <QAbstractScrollArea>
#include <QPointer>
#include <QTextCursor>

class QMimeData;
#include <QTextTable>
#include <functional>

#include "platform/wp/Document.h"
#include "platform/ui/TypingSteps.h"

class QRubberBand;

namespace wp {

class PageView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  enum class ZoomMode { Percent, PageWidth, WholePage };
  enum class ViewMode { Layout, Normal };

  explicit PageView(QWidget* parent = nullptr);

  Document* wpDocument() const { return m_doc; }
  void setWpDocument(Document* doc);

  ZoomMode zoomMode() const { return m_mode; }
  void setZoomMode(ZoomMode mode);
  // The zoom in percent (the one in use, also in the automatic modes); setting it switches to Percent.
  int zoom() const;
  void setZoom(int percent);

  ViewMode viewMode() const { return m_viewMode; }
  // Keeps the caret where it was in the window (or brings it into sight); Normal takes it back to
  // the body.
  void setViewMode(ViewMode mode);

  bool formMode() const { return m_formMode; }
  void setFormMode(bool on) { m_formMode = on; }
  bool readOnly() const { return m_readOnly; }
  void setReadOnly(bool on) { m_readOnly = on; }
  // Tab goes to the next fill-in field outside form mode too, while there is one (a form filled in on
  // the screen).
  void setTabToFields(bool on) { m_tabToFields = on; }
  // Dragging a table border moves it for the row under the mouse only (F6 switches).
  bool singleCellResize() const { return m_singleCellResize; }
  void setSingleCellResize(bool on) { m_singleCellResize = on; }
  // The border of a body table under a point of the viewport (never in form mode or read-only).
  bool tableBorderAt(const QPoint& viewportPos, TableBorder* border) const;

  // The caret: in the body, or in the header or footer being edited.
  QTextCursor textCursor() const { return m_cursor; }
  void setTextCursor(const QTextCursor& cursor);
  Part editedPart() const;
  // Moves the caret to the end of a text; false in form mode or read-only (only the body then).
  bool editPart(Part part);
  // Ctrl+PgUp (ctrl+PgDn): into the header (footer) of the caret's page, and from there back to the body.
  bool toggleHeaderFooter(bool footer);
  int cursorPage() const;  // the page that shows the caret
  double pixelsPerMm() const;
  bool gotoNextField(bool backwards = false);
  // Ctrl+A: all of the text being edited (body, header or footer); in a table cell first the cell's
  // text, then the whole text.
  void selectAll();
  // The document's last step (or the step undone last), in the body, a header or the footer.
  bool undo();
  bool redo();

  using ObjectClick = std::function<bool(Document& doc, const TextObject& obj, Qt::MouseButton button)>;
  void setObjectClickHandler(ObjectClick handler) { m_objectClick = std::move(handler); }
  // Called on a mouse press on a hyperlink (e.g. a choice text); returning true swallows the click.
  using LinkClick = std::function<bool(Document& doc, int position, const QString& href, Qt::MouseButton button)>;
  void setLinkClickHandler(LinkClick handler) { m_linkClick = std::move(handler); }

  // The body position at a point of the viewport (-1 outside the body); the page index too.
  int positionAt(const QPoint& viewportPos, int* page = nullptr) const;
  // The text at a point of a page (header zone above the body, footer zone below it) and the
  // position in it; false outside every page.
  bool hitPart(const QPoint& viewportPos, Part* part, int* pos, int* page = nullptr) const;
  // The page picture under a point (index into the document's page pictures), -1 for none.
  int pageImageAt(const QPoint& viewportPos) const;
  // The selected picture shows eight handles (not in form mode or read-only): a page picture that
  // was clicked, or a picture in the body, a header or the footer that the selection holds alone.
  // Dragging a corner handle keeps the proportions, a side handle changes the width or the height.
  // Typing beside a selected picture keeps it: the text goes behind it.
  enum Handle { TopLeft, Top, TopRight, Right, BottomRight, Bottom, BottomLeft, Left, NoHandle };
  // The selected picture's rectangle in the viewport; null when none is selected.
  QRect selectedPictureRect() const;
  QRect handleRect(Handle handle) const;
  Handle handleAt(const QPoint& viewportPos) const;
  int selectedPageImage() const { return m_selectedImage; }
  void selectPageImage(int index, int page);
  // The viewport rectangle of a page's paper. In Normal view the paper lies around its body slice,
  // under the neighbouring pages; only shownRect is seen of it.
  QRect pageRect(int index) const;
  // The viewport rectangle that shows a page: its paper, or its body slice with the gutters.
  QRect shownRect(int index) const;
  // The caret's line in the viewport (the page's width); null outside the body.
  QRect caretLine() const;
  // In a table: the caret selects the content of the next (or previous) cell; Tab in the last cell
  // adds a row. False outside tables.
  bool moveToCell(bool backwards);
  // Scrolls the caret's line (in the body) into sight; keys that move the caret or type call it.
  void ensureCaretVisible();

 signals:
  void fieldHovered(const QString& name);  // empty when the mouse leaves a field
  void zoomChanged(int percent);
  void cursorMoved();
  void viewChanged();  // scrolled, resized or the document laid out anew

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  bool focusNextPrevChild(bool next) override;
  // Picture files dropped on a page become pictures fixed there (not in form mode or read-only).
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  double scale() const;  // device pixels per layout pixel
  QSize pageSizePixels(int index) const;
  void updateScrollBars();
  bool acceptsDrop(const QMimeData* data) const;
  int pageAt(const QPoint& viewportPos) const;  // the page shown at a point, -1 for none
  QSize shownSize(int index) const;              // of shownRect
  int gutterPixels() const;                      // beside the body in Normal view
  void paintNormal(QPainter& p);
  bool editAllowed(int before, int after) const;
  // The point in the body's flow (layout pixels) on page `page`.
  QPointF toFlow(const QPoint& viewportPos, int page) const;
  void showBorderLine(const QPoint& viewportPos);
  void endBorderDrag(const QPoint* releasedAt);

  Document* m_doc = nullptr;
  ZoomMode m_mode = ZoomMode::Percent;
  ViewMode m_viewMode = ViewMode::Layout;
  int m_percent = 100;
  bool m_formMode = false;
  bool m_readOnly = false;
  bool m_tabToFields = false;
  QTextCursor m_cursor;
  ui::TypingSteps m_typing;  // an undo step per typed word
  ObjectClick m_objectClick;
  LinkClick m_linkClick;
  QString m_hovered;
  int m_dragImage = -1;
  int m_selectedImage = -1;  // the page picture clicked last, and the page it was clicked on
  int m_selectedImagePage = 0;
  // A handle being dragged: the picture's rectangle in the viewport when the drag began.
  Handle m_resizing = NoHandle;
  QRect m_resizeFrom;
  QPoint m_resizePress;
  QRubberBand* m_resizeBand = nullptr;
  QRect resizedRect(const QPoint& viewportPos, Handle handle) const;
  void endResize(const QPoint& viewportPos);
  // The viewport rectangle of the picture at pos of a text (a header's or the footer's on page `page`).
  QRectF textPictureViewRect(Part part, int pos, int page) const;
  bool pictureSelected() const;  // the selection holds one picture of the text being edited alone
  void tintSelectedPictures(QPainter& p) const;
  void cursorToBody();           // the caret back where it was in the body (else the top of the page in sight)
  QTextCursor m_bodyCursor;      // the caret in the body while a header or footer is edited
  bool undoStep(bool redo);
  int m_partPage = 0;            // the page on which a header or footer was clicked last
  QPoint m_pressAt;              // where the left button went down
  QPoint m_dragFrom;
  QRectF m_dragStartMm;
  bool m_singleCellResize = false;
  bool m_selecting = false;  // the left button went down in the text and selects while it moves
  bool m_overBorder = false;
  // The table border being dragged.
  QPointer<QTextTable> m_borderTable;
  TableBorder m_border;
  int m_borderPage = 0;
  QPoint m_borderFrom;
  QRubberBand* m_borderLine = nullptr;
  static constexpr int kGap = 12;
  static constexpr double kGutterMm = 5;
};

// Keeps the keyboard in the view's text: the buttons and tabs among the window's widgets take no
// focus (a click on one leaves the caret where it was), and a box of a toolbar that takes the focus to
// be used gives it back to the text once a choice was made.
void keepFocusInText(QWidget* window, PageView* view);

}  // namespace wp
