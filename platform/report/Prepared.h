#pragma once
// A prepared report: pages of positioned objects, ready to paint, print or save. Every object keeps
// the name, band and tag it came from, so a preview can find what lies under the mouse, change a text
// in place, switch a group of check boxes, or drop a whole page.

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>

#include "platform/report/Template.h"
#include "platform/report/Text.h"

namespace report {

struct PreparedObject {
  ObjectKind kind = ObjectKind::Text;
  QString name;
  QString band;
  int bandIndex = 0;  // which printing of a band on the page the object belongs to
  QString tag;
  QRectF rect;  // mm on the page; a line runs from its top left to its bottom right corner
  Style style;
  TextRuns runs;         // Text: what is shown
  TextRuns pageRuns;     // Text with the page marks; runs are filled from it whenever pages are numbered
  bool checked = false;  // CheckBox
  ShapeKind shape = ShapeKind::Rectangle;
  QImage picture;
  bool keepAspect = true;
  bool center = true;

  QString text() const { return plainText(runs); }
};

struct PreparedPage {
  QSizeF size{210, 297};          // mm
  int report = 0;                 // which of several appended reports the page belongs to
  QList<PreparedObject> objects;  // in painting order
};

class PreparedReport {
 public:
  int pageCount() const { return int(pages_.size()); }
  const PreparedPage& page(int index) const { return pages_.at(index); }
  const QList<PreparedPage>& pages() const { return pages_; }
  void clear() { pages_.clear(); }
  void appendPage(PreparedPage page) { pages_.append(std::move(page)); }
  // Removes a page and numbers the rest anew; false for an index out of range.
  bool deletePage(int index);

  // Fills the page numbers and counts of every page from its position, over all pages and within its
  // own report.
  void numberPages();

  // The topmost object on the page that contains the point (mm); -1 when there is none.
  int objectAt(int page, const QPointF& pointMm) const;
  // Objects of a page with that name (or tag), in painting order.
  QList<int> objectsNamed(int page, const QString& name) const;
  QList<int> objectsTagged(int page, const QString& tag) const;

  // Replaces a text object's text by plain text in the object's own style.
  bool setText(int page, int object, const QString& text);
  // Checks or unchecks a check box. Checking one that has a tag unchecks the other check boxes with
  // the same tag in the same printing of its band, so a tag makes a group of which one is checked
  // (tag "0" makes none).
  bool setChecked(int page, int object, bool checked);
  bool toggleChecked(int page, int object);

  // The plain texts of a page's text objects in painting order.
  QStringList texts(int page) const;

 private:
  PreparedObject* object(int page, int index, ObjectKind kind);
  QList<int> objectsWhere(int page, const std::function<bool(const PreparedObject&)>& test) const;

  QList<PreparedPage> pages_;
};

}  // namespace report
