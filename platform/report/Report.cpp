#include "platform/report/Report.h"

#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <numeric>
#include <utility>

#include "platform/db/RecordReader.h"
#include "platform/image/PictureReader.h"
#include "platform/sys/Locale.h"

namespace report {

// ---- Scope

const Scope::Row* Scope::rowOf(const QString& source) const {
  for (const Row& r : rows_)
    if (r.source.compare(source, Qt::CaseInsensitive) == 0) return &r;
  return nullptr;
}

QVariant Scope::value(const QString& source, const QString& field) const {
  const Row* r = rowOf(source);
  if (!r) return {};
  const int i = db::indexOfName(r->names, field);
  return i < 0 ? QVariant() : r->values.value(i);
}

bool Scope::hasField(const QString& source, const QString& field) const {
  const Row* r = rowOf(source);
  return r && db::indexOfName(r->names, field) >= 0;
}

void Scope::setRow(const QString& source, const RowSource& rows) {
  Row row{source, rows.fieldNames(), {}};
  row.values.reserve(row.names.size());
  for (int i = 0; i < row.names.size(); ++i) row.values << rows.valueAt(i);
  for (Row& r : rows_)
    if (r.source.compare(source, Qt::CaseInsensitive) == 0) {
      r = std::move(row);
      return;
    }
  rows_.append(std::move(row));
}

// ---- preparing

namespace {

constexpr double kEpsilon = 0.001;  // mm
constexpr int kMaxChildDepth = 16;  // child bands that name each other in a circle stop here

// A field value as printed: numbers the German way, binary data not at all.
QString fieldText(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Double: {
      QLocale locale = sys::germanLocale();
      locale.setNumberOptions(QLocale::OmitGroupSeparator);
      return locale.toString(v.toDouble(), 'g', 15);
    }
    case QMetaType::QByteArray:
      return {};
    default:
      return v.toString();
  }
}

bool truthy(const QString& text) {
  static const QStringList yes{QStringLiteral("1"), QStringLiteral("true"), QStringLiteral("j"), QStringLiteral("ja"),
                               QStringLiteral("x")};
  return yes.contains(text.trimmed().toLower());
}

// A number in a value: German or C notation; nothing when it is none.
std::optional<double> numberIn(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  bool ok = false;
  double v = sys::germanLocale().toDouble(t, &ok);
  if (!ok) v = QLocale::c().toDouble(t, &ok);
  return ok ? std::optional<double>(v) : std::nullopt;
}

// Totals of one argument expression over rows.
struct Accumulator {
  int filled = 0;   // rows with a value
  int numbers = 0;  // rows with a number
  double sum = 0, min = 0, max = 0;

  void add(const QString& value) {
    if (value.trimmed().isEmpty()) return;
    ++filled;
    const std::optional<double> v = numberIn(value);
    if (!v) return;
    min = numbers == 0 ? *v : qMin(min, *v);
    max = numbers == 0 ? *v : qMax(max, *v);
    sum += *v;
    ++numbers;
  }
};

struct Totals {
  int rows = 0;
  QHash<QString, Accumulator> values;  // by argument expression

  void add(const QStringList& args, const QStringList& values_) {
    ++rows;
    for (int i = 0; i < args.size(); ++i) values[args[i]].add(values_[i]);
  }
};

const QRegularExpression& totalPattern() {
  static const QRegularExpression re(QStringLiteral(R"(^\s*(SUM|AVG|MIN|MAX|COUNT)\s*\((.*)\)\s*$)"),
                                     QRegularExpression::CaseInsensitiveOption);
  return re;
}

// The argument expressions of every total a page's texts ask for.
QStringList totalArguments(const PageDef& page) {
  static const QRegularExpression re(QStringLiteral(R"(\[\s*(?:SUM|AVG|MIN|MAX|COUNT)\s*\(([^\]]*)\)\s*\])"),
                                     QRegularExpression::CaseInsensitiveOption);
  QStringList args;
  for (const BandDef& b : page.bands)
    for (const ObjectDef& o : b.objects)
      for (auto it = re.globalMatch(o.text); it.hasNext();) {
        const QString arg = it.next().captured(1).trimmed();
        if (!arg.isEmpty() && !args.contains(arg)) args << arg;
      }
  return args;
}

// A band filled for one row, its objects relative to the band's top left corner.
struct FilledBand {
  // A text that hides a value equal to the row before's: the object, its template and the runs it
  // hides (none while it shows them). The object's first printing on a page shows them again.
  struct Repeat {
    int object = 0;
    const ObjectDef* def = nullptr;
    TextRuns hidden;
  };
  const BandDef* def = nullptr;
  double height = 0;
  QList<PreparedObject> objects;
  QList<Repeat> repeats;
  bool whole = true;  // not a part of a band split across pages: objects[i] belongs to def->objects[i]
};

struct Section {
  QList<const BandDef*> headers;  // outermost first
  const BandDef* data = nullptr;
  QList<const BandDef*> footers;  // footers[i] closes headers[i]; nullptr when it has none
};

QList<Section> sectionsOf(const PageDef& page) {
  QList<Section> sections;
  QList<const BandDef*> headers;
  QList<const BandDef*> trailingFooters;
  const auto closeSection = [&] {
    if (sections.isEmpty()) return;
    Section& s = sections.last();
    s.footers = QList<const BandDef*>(s.headers.size(), nullptr);
    // The first footer after the data band closes the innermost group.
    for (int i = 0; i < trailingFooters.size() && i < s.headers.size(); ++i)
      s.footers[s.headers.size() - 1 - i] = trailingFooters[i];
    trailingFooters.clear();
  };
  for (const BandDef& b : page.bands) {
    switch (b.type) {
      case BandType::GroupHeader:
        closeSection();
        headers.append(&b);
        break;
      case BandType::MasterData:
        closeSection();
        sections.append({headers, &b, {}});
        headers.clear();
        break;
      case BandType::GroupFooter:
        trailingFooters.append(&b);
        break;
      default:
        break;
    }
  }
  closeSection();
  return sections;
}

}  // namespace

class Builder {
 public:
  Builder(Report& report, const PageDef& page, int reportIndex)
      : r_(report),
        page_(page),
        footer_(page.band(BandType::PageFooter)),
        reportIndex_(reportIndex),
        totalArgs_(totalArguments(page)) {}

  bool run() {
    for (const Section& s : sectionsOf(page_))
      if (!runSection(s) || r_.stopped_) return false;
    if (const BandDef* summary = page_.band(BandType::Summary)) place(fill(*summary, scope_));
    ensurePage();
    finishPage(true);
    return !r_.stopped_;
  }

  QList<PreparedPage> pages;

 private:
  // The last text of each object that suppresses repeated values, and those printed on the page.
  QHash<const ObjectDef*, QString> repeated_;
  QSet<const ObjectDef*> onPage_;

  struct OpenGroup {
    const BandDef* header;
    Scope scope;
    Totals totals;
  };

  // ---- filling a band

  std::optional<QString> lookup(const QString& group, const QString& name, const Scope& scope) const {
    if (group.isEmpty() && name.compare(QLatin1String("LINE#"), Qt::CaseInsensitive) == 0) return QString::number(line_);
    if (name.endsWith(QLatin1Char(')')))
      if (auto v = total(group.isEmpty() ? name : group + QLatin1Char('.') + name)) return v;
    if (r_.textValue_)
      if (auto v = r_.textValue_(group, name, scope)) return v;
    if (!group.isEmpty() && scope.hasField(group, name)) return fieldText(scope.value(group, name));
    return std::nullopt;
  }

  // ---- totals

  std::optional<QString> total(const QString& expression) const {
    const QRegularExpressionMatch m = totalPattern().match(expression);
    if (!m.hasMatch()) return std::nullopt;
    const QString function = m.captured(1).toUpper();
    const QString arg = m.captured(2).trimmed();
    if (function == QLatin1String("COUNT"))
      return QString::number(arg.isEmpty() ? totals_->rows : totals_->values.value(arg).filled);
    const Accumulator a = totals_->values.value(arg);
    if (function == QLatin1String("SUM")) return fieldText(a.sum);
    if (a.numbers == 0) return QString();
    if (function == QLatin1String("AVG")) return fieldText(a.sum / a.numbers);
    return fieldText(function == QLatin1String("MIN") ? a.min : a.max);
  }

  // The current row's values of the totals' arguments; an unknown argument counts as empty.
  QStringList totalValues() const {
    QStringList values;
    const Lookup lk = [&](const QString& group, const QString& name) { return lookup(group, name, scope_); };
    for (const QString& arg : totalArgs_) {
      const QString expression = QLatin1Char('[') + arg + QLatin1Char(']');
      const QString value = expand(expression, lk);
      values << (value == expression ? QString() : value);
    }
    return values;
  }

  FilledBand fillWith(const Totals& totals, const BandDef& band, const Scope& scope) {
    const Totals* before = totals_;
    totals_ = &totals;
    FilledBand filled = fill(band, scope);
    totals_ = before;
    return filled;
  }

  QImage picture(const ObjectDef& o, const Scope& scope) {
    if (!o.field.isEmpty()) {
      const qsizetype dot = o.field.indexOf(QLatin1Char('.'));
      const QString group = dot < 0 ? QString() : o.field.left(dot);
      const QString name = dot < 0 ? o.field : o.field.mid(dot + 1);
      if (r_.pictureValue_)
        if (auto image = r_.pictureValue_(group, name, scope)) return *image;
      return image::readPicture(scope.value(group, name).toByteArray());
    }
    if (o.file.isEmpty()) return {};
    auto cached = pictures_.find(o.file);
    if (cached == pictures_.end()) cached = pictures_.insert(o.file, image::readPictureFile(o.file));
    return *cached;
  }

  FilledBand fill(const BandDef& band, const Scope& scope) {
    const Lookup lk = [&](const QString& group, const QString& name) { return lookup(group, name, scope); };
    FilledBand out{&band, band.height, {}, {}, true};
    for (const ObjectDef& o : band.objects) {
      PreparedObject p;
      p.kind = o.kind;
      p.name = o.name;
      p.band = band.name;
      p.tag = o.tag;
      p.rect = o.rect;
      p.style = o.style;
      p.shape = o.shape;
      p.keepAspect = o.keepAspect;
      p.center = o.center;
      if (o.kind == ObjectKind::Text) {
        bool marks = false;
        for (const TextRun& run : parseMarkup(o.text)) {
          TextRun filled = run;
          filled.text = expand(run.text, lk);
          marks = marks || hasPageMarks(filled.text);
          if (filled.text.isEmpty()) continue;
          if (!o.valueMarkup) {
            p.runs.append(filled);
            continue;
          }
          // A value's own markup adds to the template's format of the run.
          for (TextRun part : parseMarkup(filled.text)) {
            part.bold = part.bold || run.bold;
            part.italic = part.italic || run.italic;
            part.underline = part.underline || run.underline;
            p.runs.append(part);
          }
        }
        if (o.suppressRepeated) {
          FilledBand::Repeat repeat{int(out.objects.size()), &o, {}};
          const QString value = plainText(p.runs);
          const auto last = repeated_.constFind(&o);
          if (last != repeated_.cend() && *last == value) repeat.hidden = std::exchange(p.runs, {});
          else repeated_.insert(&o, value);
          out.repeats.append(std::move(repeat));
        }
        if (marks) fillMarks(p);
      } else if (o.kind == ObjectKind::CheckBox) {
        p.checked = truthy(expand(o.text, lk));
      } else if (o.kind == ObjectKind::Picture) {
        p.picture = picture(o, scope);
      }
      out.objects.append(p);
    }
    arrange(out);
    return out;
  }

  // Page marks are filled when the pages are numbered; till then they keep room for the numbers.
  static void fillMarks(PreparedObject& p) {
    p.pageRuns = p.runs;
    for (TextRun& run : p.runs) run.text = fillPageMarks(run.text, 999, 999);
  }

  // Sizes the filled objects of a whole band from its template: stretched texts grow, objects below
  // them shift, the band grows with them and texts that stretch to the band's bottom reach it.
  static void arrange(FilledBand& out) {
    const BandDef& band = *out.def;
    out.height = band.height;
    for (int i = 0; i < out.objects.size(); ++i) {
      const ObjectDef& o = band.objects[i];
      PreparedObject& p = out.objects[i];
      p.rect = o.rect;
      if (o.kind == ObjectKind::Text && o.stretch != Stretch::None)
        p.rect.setHeight(qMax(o.rect.height(), textHeight(p.runs, o.style, o.rect.width())));
    }
    shiftBelowGrowth(band, out);
    for (int i = 0; i < out.objects.size(); ++i)
      out.height = qMax(out.height, out.objects[i].rect.bottom() + band.height - band.objects[i].rect.bottom());
    for (int i = 0; i < out.objects.size(); ++i)
      if (band.objects[i].stretch == Stretch::Max)
        out.objects[i].rect.setBottom(out.height - (band.height - band.objects[i].rect.bottom()));
  }

  // A value hidden as a repetition shows again where its object is printed first on the page, so that
  // every page names what its rows belong to.
  void showRepeatedOnNewPage(FilledBand& band) const {
    bool shown = false;
    for (FilledBand::Repeat& r : band.repeats) {
      if (r.hidden.isEmpty() || onPage_.contains(r.def)) continue;
      PreparedObject& p = band.objects[r.object];
      p.runs = std::exchange(r.hidden, {});
      if (std::any_of(p.runs.cbegin(), p.runs.cend(), [](const TextRun& run) { return hasPageMarks(run.text); }))
        fillMarks(p);
      if (!band.whole) {
        // The part of a split band keeps its objects' places: the text's object grows downwards.
        p.rect.setHeight(qMax(p.rect.height(), textHeight(p.runs, p.style, p.rect.width())));
        band.height = qMax(band.height, p.rect.bottom());
      }
      shown = true;
    }
    if (shown && band.whole) arrange(band);
  }

  // Objects that shift move down as far as the objects above them (overlapping horizontally) have
  // grown and moved, so a text below a grown text keeps its distance.
  static void shiftBelowGrowth(const BandDef& band, FilledBand& out) {
    const QList<ObjectDef>& defs = band.objects;
    QList<int> order(defs.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return defs[a].rect.top() < defs[b].rect.top() ||
             (defs[a].rect.top() == defs[b].rect.top() && defs[a].rect.bottom() < defs[b].rect.bottom());
    });
    QList<double> moved(defs.size(), 0.0);
    for (int i : order) {
      const QRectF own = defs[i].rect.normalized();
      if (!defs[i].shift) continue;
      for (int j : order) {
        const QRectF above = defs[j].rect.normalized();
        if (j == i || above.bottom() > own.top() + kEpsilon) continue;
        if (above.right() <= own.left() + kEpsilon || above.left() >= own.right() - kEpsilon) continue;
        moved[i] = qMax(moved[i], moved[j] + out.objects[j].rect.height() - defs[j].rect.height());
      }
      out.objects[i].rect.translate(0, moved[i]);
    }
  }

  // ---- pages

  bool firstPage() const { return pages.isEmpty(); }

  void put(FilledBand band, double y) {
    showRepeatedOnNewPage(band);
    for (const FilledBand::Repeat& r : band.repeats) onPage_.insert(r.def);
    ++bandsOnPage_;
    for (PreparedObject o : band.objects) {
      o.rect.translate(page_.margins.left(), y);
      o.bandIndex = bandsOnPage_;
      current_.objects.append(std::move(o));
    }
  }

  void startPage(bool first) {
    current_ = PreparedPage{page_.paperSize(), reportIndex_, {}};
    bandsOnPage_ = 0;
    onPage_.clear();
    pageTotals_ = {};
    y_ = page_.margins.top();
    bottom_ = current_.size.height() - page_.margins.bottom();
    if (footer_ && (!first || footer_->onFirstPage)) bottom_ -= footer_->height;
    content_ = false;
    if (first)
      if (const BandDef* title = page_.band(BandType::Title)) place(fill(*title, scope_));
    if (const BandDef* header = page_.band(BandType::PageHeader); header && (!first || header->onFirstPage)) {
      const FilledBand h = fill(*header, scope_);
      put(h, y_);
      y_ += h.height;
    }
    for (const OpenGroup& g : open_)
      if (g.header->repeatOnEveryPage) {
        const FilledBand h = fill(*g.header, g.scope);
        put(h, y_);
        y_ += h.height;
      }
  }

  void finishPage(bool last) {
    if (footer_ && (!firstPage() || footer_->onFirstPage) && (!last || footer_->onLastPage))
      put(fillWith(pageTotals_, *footer_, scope_), current_.size.height() - page_.margins.bottom() - footer_->height);
    pages.append(std::move(current_));
  }

  void newPage() {
    finishPage(false);
    startPage(false);
  }

  // The first page starts with the first band placed, so that its title and page header already see
  // the first row.
  void ensurePage() {
    if (started_) return;
    started_ = true;
    startPage(true);
  }

  bool fits(double height) const { return y_ + height <= bottom_ + kEpsilon; }

  // The band's part that fits into room and the rest, which starts at the rest's top. Texts that cross
  // the cut are split between lines; other objects that cross it go to the rest whole.
  static std::pair<FilledBand, FilledBand> split(const FilledBand& band, double room) {
    FilledBand first{band.def, room, {}, {}, false};
    FilledBand rest{band.def, qMax(0.0, band.height - room), {}, {}, false};
    // Each repeated value goes with its object; where the rest of the row begins a page and the
    // value stayed all on the page before, the rest shows it again there.
    const auto carry = [&](int from, FilledBand& part) {
      for (const FilledBand::Repeat& r : band.repeats) {
        if (r.object != from) continue;
        const bool gone = &part == &rest && r.hidden.isEmpty() && part.objects.last().runs.isEmpty();
        part.repeats.append({int(part.objects.size()) - 1, r.def, gone ? band.objects[from].runs : r.hidden});
      }
    };
    for (int i = 0; i < band.objects.size(); ++i) {
      const PreparedObject& o = band.objects[i];
      const QRectF r = o.rect.normalized();
      if (r.bottom() <= room + kEpsilon) {
        first.objects.append(o);
        carry(i, first);
        continue;
      }
      PreparedObject later = o;
      if (o.kind == ObjectKind::Text && r.top() < room - kEpsilon && o.pageRuns.isEmpty()) {
        auto [head, tail] = splitToHeight(o.runs, o.style, r.width(), room - r.top());
        if (!head.isEmpty()) {
          PreparedObject part = o;
          part.runs = head;
          part.rect.setBottom(room);
          first.objects.append(part);
          carry(i, first);
          later.runs = tail;
          later.rect = QRectF(r.left(), 0, r.width(), qMax(r.bottom() - room, textHeight(tail, o.style, r.width())));
          rest.objects.append(later);
          carry(i, rest);
          continue;
        }
      }
      later.rect.translate(0, -qMin(r.top(), room));
      rest.objects.append(later);
      carry(i, rest);
    }
    for (const PreparedObject& o : rest.objects) rest.height = qMax(rest.height, o.rect.normalized().bottom());
    return {first, rest};
  }

  // Places a band, on a new page when it does not fit on one that has content; a band that may split,
  // or that does not fit on an empty page either, fills the page and goes on on the next. Then its
  // child band.
  void place(FilledBand band, int depth = 0) {
    ensurePage();
    // A value shown again on a new page may make the band taller.
    for (showRepeatedOnNewPage(band); !fits(band.height); showRepeatedOnNewPage(band)) {
      if (!band.def->allowSplit && content_) {
        newPage();
        continue;
      }
      auto [first, rest] = split(band, bottom_ - y_);
      if (first.objects.isEmpty() && !content_) break;  // nothing fits even here: it overflows
      if (!first.objects.isEmpty()) put(first, y_);
      newPage();
      band = std::move(rest);
    }
    put(band, y_);
    y_ += band.height;
    content_ = true;
    if (band.def->child.isEmpty() || depth >= kMaxChildDepth) return;
    if (const BandDef* child = page_.bandNamed(band.def->child); child && child->type == BandType::Child)
      place(fill(*child, scope_), depth + 1);
  }

  // ---- data

  void closeGroups(const Section& s, int fromLevel, const Scope& scope) {
    for (int level = int(s.headers.size()) - 1; level >= fromLevel; --level) {
      if (s.footers[level]) place(fillWith(open_.last().totals, *s.footers[level], scope));
      open_.removeLast();
    }
  }

  void placeRow(const Section& s, int fromLevel) {
    const QStringList values = totalValues();
    grandTotals_.add(totalArgs_, values);
    QList<FilledBand> headers;
    bool newPageWanted = false, keep = false;
    double height = 0;
    for (int level = fromLevel; level < s.headers.size(); ++level) {
      headers.append(fill(*s.headers[level], scope_));
      newPageWanted = newPageWanted || s.headers[level]->startNewPage;
      keep = keep || s.headers[level]->keepWithData;
      height += headers.last().height;
    }
    // Rows are numbered within their innermost group, from 1.
    line_ = fromLevel < s.headers.size() ? 1 : line_ + 1;
    // A new group shows its first values again.
    if (fromLevel < s.headers.size()) repeated_.clear();
    const FilledBand data = fill(*s.data, scope_);
    ensurePage();
    if (content_ && (newPageWanted || (keep && !fits(height + data.height)))) newPage();
    for (int i = 0; i < headers.size(); ++i) {
      place(headers[i]);
      open_.append({s.headers[fromLevel + i], scope_, {}});
    }
    for (OpenGroup& g : open_) g.totals.add(totalArgs_, values);
    place(data);
    pageTotals_.add(totalArgs_, values);
  }

  bool runSection(const Section& s) {
    const QString name = s.data->source;
    line_ = 0;
    if (name.isEmpty()) {
      for (int i = 0; i < s.data->rows && !r_.stopped_; ++i) placeRow(s, i == 0 ? 0 : int(s.headers.size()));
      if (s.data->rows > 0) closeGroups(s, 0, scope_);
      return true;
    }
    RowSource* rows = r_.sources_.value(name.toLower());
    if (!rows) {
      r_.error_ = QStringLiteral("Für den Bericht fehlt die Datenquelle \"%1\".").arg(name);
      return false;
    }
    const Lookup lk = [&](const QString& group, const QString& field) { return lookup(group, field, scope_); };
    QStringList groupValues;
    Scope previous;
    int count = 0;
    for (bool row = rows->first() && !rows->eof(); row && !r_.stopped_; row = rows->next() && !rows->eof()) {
      scope_.setRow(name, *rows);
      if (r_.rowEvent_) r_.rowEvent_(name, *rows);
      QStringList values;
      for (const BandDef* h : s.headers) values << expand(h->condition, lk);
      int level = 0;
      if (count > 0) {
        while (level < values.size() && values[level] == groupValues[level]) ++level;
        closeGroups(s, level, previous);
      }
      groupValues = values;
      placeRow(s, level);
      previous = scope_;
      ++count;
    }
    if (count > 0) closeGroups(s, 0, previous);
    r_.rowCounts_[name.toLower()] += count;
    return true;
  }

  Report& r_;
  const PageDef& page_;
  const BandDef* footer_;
  PreparedPage current_;
  double y_ = 0;
  double bottom_ = 0;
  bool started_ = false;
  bool content_ = false;  // something besides the page header and repeated group headers
  Scope scope_;
  QList<OpenGroup> open_;  // outermost first
  QHash<QString, QImage> pictures_;
  int reportIndex_;
  int bandsOnPage_ = 0;
  int line_ = 0;  // the data row's number, [LINE#]
  const QStringList totalArgs_;
  Totals grandTotals_;
  Totals pageTotals_;
  const Totals* totals_ = &grandTotals_;
};

bool Report::loadTemplate(const QString& path) {
  error_.clear();
  return Template::load(path, template_, &error_);
}

void Report::setRowSource(const QString& name, RowSource* source) {
  if (source)
    sources_.insert(name.toLower(), source);
  else
    sources_.remove(name.toLower());
}

bool Report::bindBand(const QString& bandName, RowSource* rows) {
  for (PageDef& page : template_.pages)
    for (BandDef& band : page.bands)
      if (band.type == BandType::MasterData && band.name.compare(bandName, Qt::CaseInsensitive) == 0) {
        if (band.source.isEmpty()) band.source = band.name;
        setRowSource(band.source, rows);
        return true;
      }
  return false;
}

QStringList Report::dataBandNames() const {
  QStringList names;
  for (const PageDef& page : template_.pages)
    for (const BandDef& band : page.bands)
      if (band.type == BandType::MasterData) names << band.name;
  return names;
}

void Report::stop(const QString& message) {
  if (stopped_) return;
  stopped_ = true;
  error_ = message;
}

bool Report::prepare(bool append) {
  error_.clear();
  stopped_ = false;
  rowCounts_.clear();
  if (template_.pages.isEmpty()) {
    error_ = QStringLiteral("Die Berichtsvorlage hat keine Seite.");
    return false;
  }
  QList<PreparedPage> pages;
  const int report = append && prepared_.pageCount() > 0 ? prepared_.pages().last().report + 1 : 0;
  for (const PageDef& page : template_.pages) {
    Builder builder(*this, page, report);
    if (!builder.run()) {
      stopped_ = false;
      return false;
    }
    pages.append(std::move(builder.pages));
  }
  if (!append) prepared_.clear();
  for (PreparedPage& p : pages) prepared_.appendPage(std::move(p));
  prepared_.numberPages();
  return true;
}

}  // namespace report
