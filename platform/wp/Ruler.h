#pragma once
// The horizontal ruler above a page view: centimetres from the left margin of the page, the margins
// greyed, and the indents and tab stops of the paragraph at the caret. A click on the scale sets a
// left tab there, a tab dragged off the ruler is removed, and the indent marks and tabs can be moved.
// Every change applies to the paragraphs of the caret's selection.

#include <QList>
#include <QTextBlockFormat>
#include <functional>
#include <QTextOption>
#include <QWidget>

namespace wp {

class PageView;

class Ruler : public QWidget {
  Q_OBJECT
 public:
  explicit Ruler(PageView* view, QWidget* parent = nullptr);

  // What the ruler shows, in millimetres from the text's left edge (the page's left margin).
  struct Marks {
    double leftIndent = 0;   // the paragraph's lines
    double firstIndent = 0;  // its first line
    double rightIndent = 0;  // from the right margin
    double textWidth = 0;    // the body's width
    QList<QTextOption::Tab> tabs;  // positions in mm
  };
  Marks marks() const;

  // The ruler position (x in widget pixels) of a distance in mm from the left margin, and back.
  double xOfMm(double mm) const;
  double mmOfX(double x) const;

  // Edits as the mouse makes them (mm from the left margin); false when the caret has no paragraph.
  bool addTab(double mm, QTextOption::TabType type = QTextOption::LeftTab);
  bool removeTab(int index);
  bool moveTab(int index, double mm);
  bool setIndents(double leftMm, double firstMm, double rightMm);

  QSize sizeHint() const override;

 signals:
  void changed();  // the paragraph's indents or tabs were changed through the ruler

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  enum class Drag { None, Left, First, Right, Tab };
  double pixelsPerMm() const;
  double marginX() const;  // widget x of the left margin
  bool apply(const std::function<void(QTextBlockFormat&)>& change);

  PageView* m_view;
  Drag m_drag = Drag::None;
  int m_dragTab = -1;
};

// The vertical ruler beside a page view: centimetres from each visible page's top edge, its top and
// bottom margins greyed; empty in the view's Normal mode, which shows no pages.
class VerticalRuler : public QWidget {
  Q_OBJECT
 public:
  explicit VerticalRuler(PageView* view, QWidget* parent = nullptr);
  // The ruler position (y in widget pixels) of a distance in mm from the top of a page.
  double yOfMm(int page, double mm) const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  PageView* m_view;
};

}  // namespace wp
