#pragma once
// The pages of a prepared report one below the other in a scroll area: zoom (a factor, the page width
// or the whole page), the mouse wheel and the scroll bars move through them, a click makes a page the
// current one (framed in the active-frame colour) and tells which object lies under the mouse. The
// context menu offers "aktuelle Seite löschen" while there is more than one page.

#include <QColor>
#include <QScrollArea>

class QAction;

namespace report {

class PreparedReport;
class PageCanvas;

class PreviewWidget : public QScrollArea {
  Q_OBJECT

 public:
  enum class ZoomMode { Factor, PageWidth, WholePage };

  explicit PreviewWidget(QWidget* parent = nullptr);

  // Not owned; nullptr shows nothing. Call refresh() after changing the report's pages.
  void setReport(PreparedReport* report);
  PreparedReport* report() const { return report_; }
  void refresh();

  int pageCount() const;
  int currentPage() const { return current_; }  // 0-based, -1 without pages
  // Makes the page current and scrolls its top into view.
  void setCurrentPage(int page);

  void setZoom(double factor);  // 1.0 = 100 %
  void setZoomMode(ZoomMode mode);
  ZoomMode zoomMode() const { return mode_; }
  double zoom() const { return zoom_; }

  void setActiveFrameColor(const QColor& color);
  QColor activeFrameColor() const { return frameColor_; }

  QAction* deletePageAction() const { return deletePage_; }
  // Deletes the current page unless it is the only one.
  bool deleteCurrentPage();

  // Page (or -1) and the point on it in mm under a point of the page area.
  int pageAt(const QPoint& canvasPos, QPointF* pointMm = nullptr) const;
  QRect pageRect(int page) const;  // in the page area's coordinates
  QWidget* canvas() const;

 signals:
  void currentPageChanged(int page);
  void pagesChanged();
  // A left click on an object of a page (index into the page's objects), with the keys held.
  void objectClicked(int page, int object, Qt::KeyboardModifiers modifiers);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  friend class PageCanvas;

  double pixelsPerMm() const;
  void relayout();
  void followScroll();
  void canvasPressed(const QPoint& pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);

  PreparedReport* report_ = nullptr;
  PageCanvas* canvas_;
  QAction* deletePage_;
  QList<QRect> pageRects_;
  int current_ = -1;
  double zoom_ = 1.0;
  ZoomMode mode_ = ZoomMode::PageWidth;
  QColor frameColor_ = Qt::red;
  bool scrolling_ = false;  // setCurrentPage is moving the view
};

}  // namespace report
