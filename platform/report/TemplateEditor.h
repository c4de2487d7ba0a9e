#pragma once
// The editing model of the report designer, free of widgets: a template, the page being designed, the
// selection, the design sheet's geometry and every change as one undoable step.
//
// The design sheet shows one template page: its bands one below the other from the top margin, each
// below a caption strip that names it, their objects inside them. All lengths are in mm; a point on the
// sheet is measured from the paper's top left corner.

#include <QList>
#include <QObject>
#include <QRectF>
#include <functional>

#include "platform/report/Template.h"

namespace report {

class TemplateEditor : public QObject {
  Q_OBJECT

 public:
  static constexpr double kCaptionHeight = 5;  // mm above each band

  struct Selection {
    int band = -1;    // -1: the page itself
    int object = -1;  // -1: the band itself
    bool operator==(const Selection&) const = default;
  };

  explicit TemplateEditor(QObject* parent = nullptr);

  // German names of band types and object kinds as the designer shows them; the band types in the
  // order they stand in a page.
  static QString bandTypeName(BandType type);
  static QList<BandType> bandTypes();
  static QString objectKindName(ObjectKind kind);

  // Starts over with this template (a blank one when it has no page); nothing to undo, not modified.
  void setTemplate(const Template& t);
  const Template& layout() const { return template_; }
  int currentPage() const { return page_; }
  void setCurrentPage(int page);
  const PageDef& page() const { return template_.pages[page_]; }
  const BandDef* band(int band) const;
  const ObjectDef* object(int band, int object) const;

  Selection selection() const { return selection_; }
  void select(int band, int object = -1);
  const ObjectDef* selectedObject() const { return object(selection_.band, selection_.object); }
  const BandDef* selectedBand() const { return band(selection_.band); }

  // ---- the design sheet

  QSizeF sheetSize() const;  // the paper, longer when the bands need more room
  QRectF bandArea(int band) const;
  QRectF captionArea(int band) const;
  int bandAt(const QPointF& pointMm) const;  // the band whose caption or area holds the point, or -1
  // The topmost object under the point (with a little room around lines); false when there is none.
  bool objectAt(const QPointF& pointMm, int& band, int& object) const;
  QRectF objectArea(int band, int object) const;  // on the sheet

  // ---- changes; each is one undo step and false when it changes nothing

  // Adds a band where its type belongs (titles first, page footers last, group headers before and
  // group footers after the data band) and selects it; returns its index.
  int addBand(BandType type, const QString& name = {});
  bool removeBand(int band);
  bool setBand(int band, const BandDef& def);  // the band's objects stay as they are
  // Adds an object (rect relative to the band) with a new name and the default look; selects it.
  int addObject(int band, ObjectKind kind, const QRectF& rect);
  bool removeObject(int band, int object);
  bool setObject(int band, int object, const ObjectDef& def);
  bool setObjectRect(int band, int object, const QRectF& rect);
  // Moves an object to a place on the sheet: into the band under that point, or its own band.
  bool moveObjectTo(int band, int object, const QPointF& topLeftMm);
  bool removeSelected();
  // Size, orientation and margins of the current page, and the template's name.
  bool setPage(const QSizeF& size, QPageLayout::Orientation orientation, const QMarginsF& margins);
  bool setName(const QString& name);

  bool canUndo() const { return !undo_.isEmpty(); }
  bool canRedo() const { return !redo_.isEmpty(); }
  bool undo();
  bool redo();
  bool isModified() const { return template_ != saved_; }
  void setSaved() { saved_ = template_; }

  // A name for a new object or band of that stem not used on the page: "Text1", "Text2", ...
  QString freeName(const QString& stem) const;

 signals:
  void changed();
  void selectionChanged();

 private:
  // Runs a change on a copy; keeps it as an undo step when it changed anything.
  bool change(const std::function<void(Template&)>& edit, Selection after);
  void restore(const Template& t);
  Selection valid(Selection s) const;
  double bandsBottom() const;

  Template template_;
  Template saved_;
  int page_ = 0;
  Selection selection_;
  QList<Template> undo_;
  QList<Template> redo_;
};

}  // namespace report
