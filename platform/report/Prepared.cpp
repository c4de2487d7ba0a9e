/*
 * Holds the prepared pages and edits them in place. Each Text object keeps its page-mark runs, and
 * numberPages copies them into the shown runs with the numbers filled in, so deleting a page
 * renumbers everything. The hit test and the name and tag lookups return indices into a page's
 * objects in painting order. The setters reach an object through a private accessor that checks
 * the page, the index and the kind before changing anything.
 */
#include "platform/report/Prepared.h"

namespace report {

bool PreparedReport::deletePage(int index) {
  // An out-of-range index returns before anything changes, so no renumbering happens.
  if (index < 0 || index >= pageCount()) return false;
  pages_.removeAt(index);
  // Every later page shifts, so totals and numbers change. Example: deleting page 2 of 5 makes old
  // page 3 "3 of 4".
  numberPages();
  return true;
}

void PreparedReport::numberPages() {
  const int total = pageCount();
  int first = 0;  // the first page of the current page's report
  int last = -1;  // and its last page
  for (int p = 0; p < total; ++p) {
    // A report's span is a run of consecutive pages with the same report value, found once when p
    // passes the previous span's end. Example: reports 0,0,1 give spans 0..1 and 2..2, so page 3
    // reads 3 of 3 overall and 1 of 1 within its report.
    if (p > last) {
      first = p;
      for (last = p; last + 1 < total && pages_[last + 1].report == pages_[p].report;) ++last;
    }
    for (PreparedObject& o : pages_[p].objects) {
      // Objects without page marks are skipped, so a text replaced by setText, which clears
      // pageRuns, survives renumbering.
      if (o.pageRuns.isEmpty()) continue;
      // Copying from pageRuns on every pass lets marks filled earlier be filled again with the new
      // numbers.
      o.runs = o.pageRuns;
      for (TextRun& run : o.runs) run.text = fillPageMarks(run.text, p + 1, total, p - first + 1, last - first + 1);
    }
  }
}

int PreparedReport::objectAt(int page, const QPointF& pointMm) const {
  if (page < 0 || page >= pageCount()) return -1;
  const QList<PreparedObject>& objects = pages_[page].objects;
  // Walks backwards because later objects are painted over earlier ones, so the topmost match
  // wins.
  for (int i = int(objects.size()) - 1; i >= 0; --i) {
    // A line is a zero-width rectangle: give it half a millimetre on each side.
    QRectF hit = objects[i].rect.normalized();
    // The normalized rectangle also makes lines drawn upward or leftward, which have a negative
    // width or height, contain points.
    if (objects[i].kind == ObjectKind::Line) hit.adjust(-0.5, -0.5, 0.5, 0.5);
    if (hit.contains(pointMm)) return i;
  }
  return -1;
}

QList<int> PreparedReport::objectsWhere(int page, const std::function<bool(const PreparedObject&)>& test) const {
  QList<int> found;
  // An invalid page yields an empty list rather than failing.
  if (page < 0 || page >= pageCount()) return found;
  for (int i = 0; i < pages_[page].objects.size(); ++i)
    if (test(pages_[page].objects[i])) found << i;
  return found;
}

QList<int> PreparedReport::objectsNamed(int page, const QString& name) const {
  return objectsWhere(page, [&](const PreparedObject& o) { return o.name == name; });
}

QList<int> PreparedReport::objectsTagged(int page, const QString& tag) const {
  return objectsWhere(page, [&](const PreparedObject& o) { return o.tag == tag; });
}

PreparedObject* PreparedReport::object(int page, int index, ObjectKind kind) {
  // Returns nullptr for a bad page or index or for the wrong kind, which the setters report as
  // false.
  if (page < 0 || page >= pageCount() || index < 0 || index >= pages_[page].objects.size()) return nullptr;
  PreparedObject& o = pages_[page].objects[index];
  return o.kind == kind ? &o : nullptr;
}

bool PreparedReport::setText(int page, int index, const QString& text) {
  PreparedObject* o = object(page, index, ObjectKind::Text);
  if (!o) return false;
  o->runs = {TextRun{text}};
  // Clearing the page marks keeps numberPages from overwriting the edited text.
  o->pageRuns.clear();
  return true;
}

bool PreparedReport::setChecked(int page, int index, bool checked) {
  PreparedObject* o = object(page, index, ObjectKind::CheckBox);
  if (!o) return false;
  // Tag "0" is the default of templates that number their groups: no group.
  if (checked && !o->tag.isEmpty() && o->tag != QLatin1String("0"))
    for (PreparedObject& other : pages_[page].objects)
      if (other.kind == ObjectKind::CheckBox && other.tag == o->tag && other.band == o->band &&
          other.bandIndex == o->bandIndex)
        other.checked = false;
  // The group loop also unchecks o itself when o has a tag, so the requested state is set only
  // after it.
  o->checked = checked;
  return true;
}

bool PreparedReport::toggleChecked(int page, int index) {
  const PreparedObject* o = object(page, index, ObjectKind::CheckBox);
  // False when the object is not a check box; otherwise it is the result of setChecked on the
  // inverted state.
  return o && setChecked(page, index, !o->checked);
}

QStringList PreparedReport::texts(int page) const {
  QStringList out;
  if (page < 0 || page >= pageCount()) return out;
  for (const PreparedObject& o : pages_[page].objects)
    if (o.kind == ObjectKind::Text) out << o.text();
  return out;
}

}  // namespace report
