/*
 * Holds the report designer's editing state: a template, the index of the page being designed, the
 * selection, and undo and redo stacks that store whole template copies. Every edit goes through
 * change(), which runs a lambda on a copy and drops the result when nothing differs. Otherwise it
 * pushes the old template as an undo step, clears redo and clamps the requested selection with
 * valid(). The geometry methods stack the current page's bands downward from the top margin, each
 * below a caption strip kCaptionHeight tall, and move band-relative object rects onto the sheet.
 * Hit tests and moves use that geometry, and undo and redo swap whole templates through restore().
 */
#include "platform/report/TemplateEditor.h"

namespace report {

namespace {

// Length cap of the undo stack. Past it, change() drops the oldest step, so at most 200 edits can
// be undone in a row.
constexpr int kMaxUndo = 200;

// Types that share an order, such as MasterData and Child (both 3), count as the same place when
// addBand searches for an insert position.
struct BandKind {
  BandType type;
  int order;  // where bands of the type stand in a page, top to bottom
  const char* title;
  const char* stem;  // of new band names
};
// The row order here is also the order that bandTypes() returns.
constexpr BandKind kBandKinds[] = {
    {BandType::Title, 0, "Berichtstitel", "Berichtstitel"},
    {BandType::PageHeader, 1, "Seitenkopf", "Seitenkopf"},
    {BandType::GroupHeader, 2, "Gruppenkopf", "Gruppenkopf"},
    {BandType::MasterData, 3, "Datenband", "Daten"},
    {BandType::Child, 3, "Anhang", "Anhang"},
    {BandType::GroupFooter, 4, "Gruppenfuß", "Gruppenfuss"},
    {BandType::Summary, 5, "Zusammenfassung", "Zusammenfassung"},
    {BandType::PageFooter, 6, "Seitenfuß", "Seitenfuss"},
};

// Linear lookup. A type missing from the table falls back to row 3, the MasterData entry.
const BandKind& bandKind(BandType type) {
  for (const BandKind& k : kBandKinds)
    if (k.type == type) return k;
  return kBandKinds[3];
}

int bandOrder(BandType type) { return bandKind(type).order; }

struct ObjectKindName {
  ObjectKind kind;
  const char* title;
  const char* stem;
};
constexpr ObjectKindName kObjectKinds[] = {
    {ObjectKind::Text, "Text", "Text"},
    {ObjectKind::Line, "Linie", "Linie"},
    {ObjectKind::Shape, "Rechteck / Ellipse", "Rechteck"},
    {ObjectKind::Picture, "Bild", "Bild"},
    {ObjectKind::CheckBox, "Ankreuzfeld", "Ankreuzfeld"},
};

// A kind missing from the table falls back to the Text entry.
const ObjectKindName& objectKind(ObjectKind kind) {
  for (const ObjectKindName& k : kObjectKinds)
    if (k.kind == kind) return k;
  return kObjectKinds[0];
}

}  // namespace

QString TemplateEditor::bandTypeName(BandType type) { return QString::fromUtf8(bandKind(type).title); }

QList<BandType> TemplateEditor::bandTypes() {
  QList<BandType> types;
  for (const BandKind& k : kBandKinds) types << k.type;
  return types;
}

QString TemplateEditor::objectKindName(ObjectKind kind) { return QString::fromUtf8(objectKind(kind).title); }

// Starting from a blank template lets page() index pages[page_] right away.
TemplateEditor::TemplateEditor(QObject* parent) : QObject(parent) { setTemplate(Template::blank()); }

void TemplateEditor::setTemplate(const Template& t) {
  // A template without pages is replaced by Template::blank, which is given its name. page()
  // indexes pages[page_] without any check, so this step is needed.
  template_ = t.pages.isEmpty() ? Template::blank(t.name) : t;
  // Taking the snapshot here makes isModified() false until the first edit.
  saved_ = template_;
  undo_.clear();
  redo_.clear();
  page_ = 0;
  selection_ = {};
  emit changed();
  emit selectionChanged();
}

void TemplateEditor::setCurrentPage(int page) {
  // A page out of range, or the page already shown, changes nothing and emits no signal.
  if (page < 0 || page >= template_.pages.size() || page == page_) return;
  page_ = page;
  // Selection indices refer to the bands of the old page, so the selection goes back to the page
  // itself.
  selection_ = {};
  emit changed();
  emit selectionChanged();
}

const BandDef* TemplateEditor::band(int band) const {
  return band >= 0 && band < page().bands.size() ? &page().bands[band] : nullptr;
}

const ObjectDef* TemplateEditor::object(int band, int object) const {
  const BandDef* b = this->band(band);
  return b && object >= 0 && object < b->objects.size() ? &b->objects[object] : nullptr;
}

// A missing band resets the whole selection to {-1, -1}. A valid band with a missing object keeps
// the band. For example, {2, 5} on a band with 3 objects becomes {2, -1}.
TemplateEditor::Selection TemplateEditor::valid(Selection s) const {
  if (!band(s.band)) return {};
  if (!object(s.band, s.object)) s.object = -1;
  return s;
}

void TemplateEditor::select(int band, int object) {
  const Selection s = valid({band, object});
  // Signals only when the clamped selection really differs.
  if (s == selection_) return;
  selection_ = s;
  emit selectionChanged();
}

// ---- the design sheet

double TemplateEditor::bandsBottom() const {
  // For example, a top margin of 10 with bands of heights 10 and 6 gives 10 + 5 + 10 + 5 + 6 = 36.
  double y = page().margins.top();
  for (const BandDef& b : page().bands) y += kCaptionHeight + b.height;
  return y;
}

QSizeF TemplateEditor::sheetSize() const {
  const QSizeF paper = page().paperSize();
  // The width is always the paper's. The height grows only when the bands plus the bottom margin
  // go past the paper.
  return {paper.width(), qMax(paper.height(), bandsBottom() + page().margins.bottom())};
}

QRectF TemplateEditor::captionArea(int band) const {
  if (!this->band(band)) return {};
  double y = page().margins.top();
  // The caption of band i starts below the caption and body of every band above it.
  for (int i = 0; i < band; ++i) y += kCaptionHeight + page().bands[i].height;
  const double width = page().paperSize().width() - page().margins.left() - page().margins.right();
  return {page().margins.left(), y, width, kCaptionHeight};
}

QRectF TemplateEditor::bandArea(int band) const {
  const QRectF caption = captionArea(band);
  if (caption.isNull()) return {};
  // The body starts at the caption's bottom edge and has the same x range.
  return {caption.left(), caption.bottom(), caption.width(), page().bands[band].height};
}

int TemplateEditor::bandAt(const QPointF& p) const {
  for (int i = 0; i < page().bands.size(); ++i) {
    // Only y is tested, top inclusive and bottom exclusive, so a point beside the margins still
    // hits a band. A point below the last band gives -1.
    const QRectF area = captionArea(i).united(bandArea(i));
    if (p.y() >= area.top() && p.y() < area.bottom()) return i;
  }
  return -1;
}

QRectF TemplateEditor::objectArea(int band, int object) const {
  const ObjectDef* o = this->object(band, object);
  return o ? o->rect.translated(bandArea(band).topLeft()) : QRectF();
}

bool TemplateEditor::objectAt(const QPointF& p, int& band, int& object) const {
  // Runs backwards, so that where objects overlap, later bands and later objects within a band win
  // over earlier ones.
  for (int b = int(page().bands.size()) - 1; b >= 0; --b) {
    const QList<ObjectDef>& objects = page().bands[b].objects;
    for (int o = int(objects.size()) - 1; o >= 0; --o) {
      // normalized() lets rects with negative sizes still contain points. Lines are 0 high, so
      // they get 1 mm of room on each side.
      QRectF hit = objectArea(b, o).normalized();
      if (objects[o].kind == ObjectKind::Line) hit.adjust(-1, -1, 1, 1);
      if (hit.contains(p)) {
        band = b;
        object = o;
        return true;
      }
    }
  }
  return false;
}

// ---- changes

bool TemplateEditor::change(const std::function<void(Template&)>& edit, Selection after) {
  // The edit runs on a copy. An edit that changes nothing returns false with no undo step and no
  // signals.
  Template next = template_;
  edit(next);
  if (next == template_) return false;
  undo_.append(template_);
  if (undo_.size() > kMaxUndo) undo_.removeFirst();
  redo_.clear();
  template_ = std::move(next);
  // The requested selection is checked against the new template, so a stale index cannot survive.
  selection_ = valid(after);
  emit changed();
  emit selectionChanged();
  return true;
}

// Collects the names of all bands and objects on the current page, lower-cased, and returns the
// first of stem1, stem2, … that is unused, ignoring case. For example, with "Text1" and "text2"
// taken, the result is "Text3".
QString TemplateEditor::freeName(const QString& stem) const {
  QStringList used;
  for (const BandDef& b : page().bands) {
    used << b.name.toLower();
    for (const ObjectDef& o : b.objects) used << o.name.toLower();
  }
  for (int n = 1;; ++n) {
    const QString name = stem + QString::number(n);
    if (!used.contains(name.toLower())) return name;
  }
}

int TemplateEditor::addBand(BandType type, const QString& name) {
  const QList<BandDef>& bands = page().bands;
  // After the last band of the same or an earlier place; a further data band after the group footers.
  const int place = type == BandType::MasterData ? bandOrder(BandType::GroupFooter) : bandOrder(type);
  int at = 0;
  // The insert position is just after the last band whose order is at or before place. For
  // example, in [PageHeader, MasterData, PageFooter], a GroupHeader (order 2) goes to index 1.
  for (int i = 0; i < bands.size(); ++i)
    if (bandOrder(bands[i].type) <= place) at = i + 1;
  // Group footers and child bands go right after the last data, group footer or child band
  // instead. When there is none, the order-based position stays.
  if (type == BandType::GroupFooter || type == BandType::Child) {
    for (int i = int(bands.size()) - 1; i >= 0; --i)
      if (bands[i].type == BandType::MasterData || bands[i].type == BandType::GroupFooter ||
          bands[i].type == BandType::Child) {
        at = i + 1;
        break;
      }
  }
  BandDef b;
  b.type = type;
  b.name = name.isEmpty() ? freeName(QLatin1String(bandKind(type).stem)) : name;
  // Default heights in mm.
  b.height = type == BandType::MasterData ? 6 : 10;
  // Selecting {at, -1} selects the new band itself.
  change([&](Template& t) { t.pages[page_].bands.insert(at, b); }, {at, -1});
  return at;
}

bool TemplateEditor::removeBand(int band) {
  if (!this->band(band)) return false;
  // Clears the selection, so the page is selected.
  return change([&](Template& t) { t.pages[page_].bands.removeAt(band); }, {});
}

bool TemplateEditor::setBand(int band, const BandDef& def) {
  if (!this->band(band)) return false;
  return change(
      [&](Template& t) {
        BandDef& b = t.pages[page_].bands[band];
        // The band's objects are copied out before def replaces the band, so def.objects is
        // ignored. The height is clamped to at least 0.
        const QList<ObjectDef> objects = b.objects;
        b = def;
        b.objects = objects;
        b.height = qMax(0.0, b.height);
      },
      {band, -1});
}

int TemplateEditor::addObject(int band, ObjectKind kind, const QRectF& rect) {
  if (!this->band(band)) return -1;
  ObjectDef o;
  o.kind = kind;
  o.name = freeName(QLatin1String(objectKind(kind).stem));
  o.rect = rect;
  // A new text object shows its own name. A line gets height 0, which makes it horizontal.
  if (kind == ObjectKind::Text) o.text = o.name;
  if (kind == ObjectKind::Line) o.rect.setHeight(0);
  // The current count is the index the appended object will get. It is returned, or -1 when
  // change() found no difference.
  const int index = int(page().bands[band].objects.size());
  return change([&](Template& t) { t.pages[page_].bands[band].objects.append(o); }, {band, index}) ? index : -1;
}

bool TemplateEditor::removeObject(int band, int object) {
  if (!this->object(band, object)) return false;
  return change([&](Template& t) { t.pages[page_].bands[band].objects.removeAt(object); }, {band, -1});
}

bool TemplateEditor::setObject(int band, int object, const ObjectDef& def) {
  if (!this->object(band, object)) return false;
  return change([&](Template& t) { t.pages[page_].bands[band].objects[object] = def; }, {band, object});
}

bool TemplateEditor::setObjectRect(int band, int object, const QRectF& rect) {
  const ObjectDef* o = this->object(band, object);
  if (!o) return false;
  ObjectDef def = *o;
  def.rect = rect;
  return setObject(band, object, def);
}

bool TemplateEditor::moveObjectTo(int band, int object, const QPointF& topLeft) {
  const ObjectDef* o = this->object(band, object);
  if (!o) return false;
  // bandAt tests only y. A top-left point outside every band keeps the object in its own band.
  int target = bandAt(topLeft);
  if (target < 0) target = band;
  ObjectDef moved = *o;
  // The rect becomes relative to the target band's body.
  moved.rect.moveTopLeft(topLeft - bandArea(target).topLeft());
  if (target == band) return setObject(band, object, moved);
  // The object is appended at the end of the target band, so its index there is the band's current
  // count. Removing it from another band does not shift that index.
  const int index = int(page().bands[target].objects.size());
  return change(
      [&](Template& t) {
        t.pages[page_].bands[band].objects.removeAt(object);
        t.pages[page_].bands[target].objects.append(moved);
      },
      {target, index});
}

bool TemplateEditor::removeSelected() {
  // A selected object takes precedence over its band.
  if (selectedObject()) return removeObject(selection_.band, selection_.object);
  if (selectedBand()) return removeBand(selection_.band);
  return false;
}

bool TemplateEditor::setPage(const QSizeF& size, QPageLayout::Orientation orientation, const QMarginsF& margins) {
  // A size of zero or less is rejected without an undo step.
  if (size.width() <= 0 || size.height() <= 0) return false;
  return change(
      [&](Template& t) {
        PageDef& p = t.pages[page_];
        p.size = size;
        p.orientation = orientation;
        p.margins = margins;
      },
      selection_);
}

bool TemplateEditor::setName(const QString& name) {
  return change([&](Template& t) { t.name = name; }, selection_);
}

// Bypasses change(), so no undo step is recorded. page_ falls back to 0 when the restored template
// has fewer pages, and the selection is cleared.
void TemplateEditor::restore(const Template& t) {
  template_ = t;
  if (page_ >= template_.pages.size()) page_ = 0;
  selection_ = {};
  emit changed();
  emit selectionChanged();
}

bool TemplateEditor::undo() {
  if (undo_.isEmpty()) return false;
  // The current state goes onto the opposite stack before restoring, so undo and redo mirror each
  // other.
  redo_.append(template_);
  restore(undo_.takeLast());
  return true;
}

bool TemplateEditor::redo() {
  if (redo_.isEmpty()) return false;
  undo_.append(template_);
  restore(redo_.takeLast());
  return true;
}

}  // namespace report
