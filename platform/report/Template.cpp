/*
 * Reads and writes report templates as XML through two local helpers. Reader walks report, page,
 * band and object elements, gives every missing attribute its default, and records only the first
 * error with its line number. Writer builds the same elements and leaves out attributes that equal
 * their defaults. The Named tables map attribute words to enum or Qt values in both directions, so
 * reading and writing share one spelling. fromXml parses the text, checks the root, collects
 * pages, and fails on any recorded error or on an empty page list; load reads a file and hands its
 * bytes to fromXml.
 */
#include "platform/report/Template.h"

#include <QDomDocument>
#include <QFile>
#include <QPageSize>

#include "platform/sys/XmlFile.h"

namespace report {

namespace {

// A word used in the XML and the value it stands for, stored as int so that one struct serves
// every table.
struct Named {
  const char* name;
  int value;
};

constexpr Named kBandTypes[] = {
    {"title", int(BandType::Title)},
    {"pageHeader", int(BandType::PageHeader)},
    {"pageFooter", int(BandType::PageFooter)},
    {"masterData", int(BandType::MasterData)},
    {"groupHeader", int(BandType::GroupHeader)},
    {"groupFooter", int(BandType::GroupFooter)},
    {"child", int(BandType::Child)},
    {"summary", int(BandType::Summary)},
};
constexpr Named kObjectKinds[] = {
    {"text", int(ObjectKind::Text)},       {"line", int(ObjectKind::Line)},         {"shape", int(ObjectKind::Shape)},
    {"picture", int(ObjectKind::Picture)}, {"checkbox", int(ObjectKind::CheckBox)},
};
constexpr Named kStretch[] = {{"none", int(Stretch::None)}, {"grow", int(Stretch::Grow)}, {"max", int(Stretch::Max)}};
constexpr Named kShapes[] = {{"rectangle", int(ShapeKind::Rectangle)}, {"ellipse", int(ShapeKind::Ellipse)}};
constexpr Named kHAlign[] = {
    {"left", Qt::AlignLeft}, {"center", Qt::AlignHCenter}, {"right", Qt::AlignRight}, {"justify", Qt::AlignJustify}};
constexpr Named kVAlign[] = {{"top", Qt::AlignTop}, {"center", Qt::AlignVCenter}, {"bottom", Qt::AlignBottom}};
constexpr Named kEdges[] = {
    {"left", Qt::LeftEdge}, {"top", Qt::TopEdge}, {"right", Qt::RightEdge}, {"bottom", Qt::BottomEdge}};
constexpr Named kPaper[] = {{"A3", QPageSize::A3},
                            {"A4", QPageSize::A4},
                            {"A5", QPageSize::A5},
                            {"Letter", QPageSize::Letter},
                            {"Legal", QPageSize::Legal}};

// A linear, case-insensitive search. known separates unrecognised text from a match whose value
// happens to equal fallback. Example: "CENTER" in kHAlign gives Qt::AlignHCenter.
template <size_t N>
int lookup(const Named (&table)[N], const QString& text, int fallback, bool* known = nullptr) {
  for (const Named& n : table)
    if (text.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0) {
      if (known) *known = true;
      return n.value;
    }
  if (known) *known = false;
  return fallback;
}

// The name of the first entry with that value, or an empty string when no entry has it.
template <size_t N>
QString nameOf(const Named (&table)[N], int value) {
  for (const Named& n : table)
    if (n.value == value) return QLatin1String(n.name);
  return {};
}

// Reading: every attribute has a default, so a short template stays short.
class Reader {
 public:
  // Holds only the first failure. Reading goes on after an error so the rest of the document is
  // still visited, but fromXml then discards the result.
  QString error;

  // An absent or empty attribute gives fallback. Text that is not a number records an error and
  // also gives fallback.
  double number(const QDomElement& e, const char* name, double fallback) {
    const QString text = e.attribute(QLatin1String(name));
    if (text.isEmpty()) return fallback;
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok) fail(e, QStringLiteral("\"%1\" ist keine Zahl (%2)").arg(text, QLatin1String(name)));
    return ok ? v : fallback;
  }
  // Anything other than true, 1 or yes (trimmed, any case) reads as false without an error.
  bool flag(const QDomElement& e, const char* name, bool fallback) {
    const QString text = e.attribute(QLatin1String(name)).trimmed().toLower();
    if (text.isEmpty()) return fallback;
    return text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("yes");
  }
  // An absent attribute keeps fallback. A present but empty attribute, or "none", gives an invalid
  // colour, so fill="" clears a fill. Unknown colour text records an error and returns the invalid
  // colour.
  QColor color(const QDomElement& e, const char* name, const QColor& fallback) {
    if (!e.hasAttribute(QLatin1String(name))) return fallback;
    const QString text = e.attribute(QLatin1String(name)).trimmed();
    if (text.isEmpty() || text.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0) return {};
    const QColor c = QColor::fromString(text);
    if (!c.isValid()) fail(e, QStringLiteral("\"%1\" ist keine Farbe").arg(text));
    return c;
  }
  // An unknown word records an error and gives fallback through lookup.
  template <size_t N>
  int choice(const QDomElement& e, const char* name, const Named (&table)[N], int fallback) {
    const QString text = e.attribute(QLatin1String(name));
    if (text.isEmpty()) return fallback;
    bool known = false;
    const int v = lookup(table, text, fallback, &known);
    if (!known) fail(e, QStringLiteral("unbekannter Wert \"%1\" (%2)").arg(text, QLatin1String(name)));
    return v;
  }
  // Bands of the whole template: far more than any report has, far fewer than take seconds and hundreds
  // of megabytes to read.
  static constexpr int kMaxBands = 1000;
  // Counts band elements over all pages, because one Reader serves the whole document.
  int bands = 0;

  // Only the first message is kept, so the error names the first problem found.
  void fail(const QDomElement& e, const QString& what) {
    if (error.isEmpty()) error = QStringLiteral("Zeile %1: %2").arg(e.lineNumber()).arg(what);
  }

  // Starts from the default Style and overrides only the attributes that are present. frameWidth
  // falls back to lineWidth and then to the default, so either name works on any element. frame
  // takes "all" or a comma list: frame="left, bottom" gives LeftEdge|BottomEdge. An unknown edge
  // adds nothing and records an error.
  Style style(const QDomElement& e) {
    Style s;
    s.fontFamily = e.attribute(QStringLiteral("font"), s.fontFamily);
    s.fontSize = number(e, "size", s.fontSize);
    s.bold = flag(e, "bold", s.bold);
    s.italic = flag(e, "italic", s.italic);
    s.underline = flag(e, "underline", s.underline);
    s.align = Qt::Alignment(choice(e, "align", kHAlign, Qt::AlignLeft) | choice(e, "valign", kVAlign, Qt::AlignTop));
    s.wordWrap = flag(e, "wrap", s.wordWrap);
    s.color = color(e, "color", s.color);
    s.fill = color(e, "fill", s.fill);
    s.padding = number(e, "padding", s.padding);
    s.frameWidth = number(e, "frameWidth", number(e, "lineWidth", s.frameWidth));
    s.frameColor = color(e, "frameColor", s.frameColor);
    const QString frame = e.attribute(QStringLiteral("frame")).trimmed();
    if (frame.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0)
      s.frame = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge;
    else
      for (const QString& edge : frame.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool known = false;
        s.frame |= Qt::Edge(lookup(kEdges, edge.trimmed(), 0, &known));
        if (!known) fail(e, QStringLiteral("unbekannte Rahmenlinie \"%1\"").arg(edge));
      }
    return s;
  }

  ObjectDef object(const QDomElement& e, ObjectKind kind) {
    ObjectDef o;
    o.kind = kind;
    o.name = e.attribute(QStringLiteral("name"));
    o.tag = e.attribute(QStringLiteral("tag"));
    o.rect = QRectF(number(e, "x", 0), number(e, "y", 0), number(e, "width", 0), number(e, "height", 0));
    o.style = style(e);
    // style() has already read color as the text colour. For lines and shapes it is read again as
    // the frame colour, and the text colour goes back to black. Writer::style mirrors this when
    // line is true.
    if (kind == ObjectKind::Line || kind == ObjectKind::Shape) {
      // A line or shape names its line colour "color", a text its text colour.
      o.style.frameColor = color(e, "color", o.style.frameColor);
      o.style.color = Qt::black;
    }
    o.stretch = Stretch(choice(e, "stretch", kStretch, int(Stretch::None)));
    o.shape = ShapeKind(choice(e, "kind", kShapes, int(ShapeKind::Rectangle)));
    o.file = e.attribute(QStringLiteral("file"));
    o.field = e.attribute(QStringLiteral("field"));
    o.keepAspect = flag(e, "keepAspect", true);
    o.center = flag(e, "center", true);
    o.shift = flag(e, "shift", false);
    o.valueMarkup = flag(e, "valueMarkup", false);
    o.suppressRepeated = flag(e, "suppressRepeated", false);
    // Text objects take their element content. Check boxes keep their checked expression in text.
    if (kind == ObjectKind::Text) o.text = content(e);
    if (kind == ObjectKind::CheckBox) o.text = e.attribute(QStringLiteral("checked"));
    return o;
  }

  // The text of an element, with <b>, <i> and <u> elements kept as markup.
  QString content(const QDomNode& parent) {
    QString text;
    for (QDomNode n = parent.firstChild(); !n.isNull(); n = n.nextSibling()) {
      if (n.isText() || n.isCDATASection()) {
        text += n.nodeValue();
      } else if (n.isElement()) {
        const QString tag = n.toElement().tagName().toLower();
        const bool markup = tag == QLatin1String("b") || tag == QLatin1String("i") || tag == QLatin1String("u");
        if (markup) text += QLatin1Char('<') + tag + QLatin1Char('>');
        text += content(n);
        if (markup) text += QLatin1String("</") + tag + QLatin1Char('>');
      }
    }
    return text;
  }

  BandDef band(const QDomElement& e) {
    BandDef b;
    bool known = false;
    // An unknown or missing type records an error and falls back to 0, which is Title.
    b.type = BandType(lookup(kBandTypes, e.attribute(QStringLiteral("type")), 0, &known));
    if (!known) fail(e, QStringLiteral("unbekannter Bandtyp \"%1\"").arg(e.attribute(QStringLiteral("type"))));
    b.name = e.attribute(QStringLiteral("name"));
    b.height = number(e, "height", b.height);
    b.source = e.attribute(QStringLiteral("source"));
    // Read as a double and truncated by int(), so "2.7" gives 2.
    b.rows = int(number(e, "rows", b.rows));
    b.condition = e.attribute(QStringLiteral("condition"));
    b.repeatOnEveryPage = flag(e, "repeat", false);
    b.keepWithData = flag(e, "keepWithData", false);
    b.startNewPage = flag(e, "newPage", false);
    b.allowSplit = flag(e, "split", false);
    b.onFirstPage = flag(e, "firstPage", true);
    b.onLastPage = flag(e, "lastPage", true);
    b.child = e.attribute(QStringLiteral("child"));
    // Every child element must name an object kind. Any other element records an error and is
    // skipped.
    for (QDomElement o = e.firstChildElement(); !o.isNull(); o = o.nextSiblingElement()) {
      bool isObject = false;
      const auto kind = ObjectKind(lookup(kObjectKinds, o.tagName(), 0, &isObject));
      if (!isObject)
        fail(o, QStringLiteral("unbekanntes Element <%1>").arg(o.tagName()));
      else
        b.objects.append(object(o, kind));
    }
    return b;
  }

  // A paper name sets the size first; width and height then override it one at a time. Example:
  // size="A5" height="200" gives 148×200 mm. Without size, the PageDef default of 210×297 applies.
  PageDef page(const QDomElement& e) {
    PageDef p;
    const QString size = e.attribute(QStringLiteral("size"));
    if (!size.isEmpty()) {
      bool known = false;
      const auto id = QPageSize::PageSizeId(lookup(kPaper, size, QPageSize::A4, &known));
      if (!known) fail(e, QStringLiteral("unbekanntes Papierformat \"%1\"").arg(size));
      p.size = QPageSize(id).size(QPageSize::Millimeter);
    }
    p.size = QSizeF(number(e, "width", p.size.width()), number(e, "height", p.size.height()));
    // A size of zero or below records an error but is still stored.
    if (p.size.width() <= 0 || p.size.height() <= 0) fail(e, QStringLiteral("ungültige Seitengröße"));
    const QString orientation = e.attribute(QStringLiteral("orientation")).toLower();
    // Anything but "landscape" (any case) means portrait, without an error.
    p.orientation = orientation == QLatin1String("landscape") ? QPageLayout::Landscape : QPageLayout::Portrait;
    p.margins = QMarginsF(number(e, "left", 10), number(e, "top", 10), number(e, "right", 10), number(e, "bottom", 10));
    for (QDomElement b = e.firstChildElement(); !b.isNull(); b = b.nextSiblingElement()) {
      // The count goes up before the band is read, so the 1001st band ends this page's loop with
      // an error. Because the count is never reset, every later page fails at its first band too.
      if (b.tagName() == QLatin1String("band") && ++bands > kMaxBands) {
        fail(b, QStringLiteral("Die Vorlage hat mehr als %1 Bänder; so große Vorlagen werden nicht gelesen.").arg(kMaxBands));
        break;
      }
      if (b.tagName() == QLatin1String("band"))
        p.bands.append(band(b));
      else
        fail(b, QStringLiteral("unbekanntes Element <%1>").arg(b.tagName()));
    }
    return p;
  }
};

// Writing leaves out what equals the default.
class Writer {
 public:
  // The elements built by the methods below belong to this document, and toXml attaches them.
  QDomDocument doc;

  // String attributes are written only when they differ from fallback, which is empty by default,
  // so empty names, tags and files are left out.
  void set(QDomElement& e, const char* name, const QString& value, const QString& fallback = {}) {
    if (value != fallback) e.setAttribute(QLatin1String(name), value);
  }
  void set(QDomElement& e, const char* name, double value, double fallback) {
    // Twelve significant digits, so 0.1 + 0.2 is written as 0.3.
    if (value != fallback) e.setAttribute(QLatin1String(name), QString::number(value, 'g', 12));
  }
  void set(QDomElement& e, const char* name, bool value, bool fallback) {
    if (value != fallback)
      e.setAttribute(QLatin1String(name), value ? QStringLiteral("true") : QStringLiteral("false"));
  }
  // An invalid colour is written as "none", which Reader::color reads back as invalid. A
  // translucent colour keeps its alpha as #aarrggbb.
  void set(QDomElement& e, const char* name, const QColor& value, const QColor& fallback) {
    if (value == fallback) return;
    e.setAttribute(QLatin1String(name), !value.isValid()      ? QStringLiteral("none")
                                        : value.alpha() < 255 ? value.name(QColor::HexArgb)
                                                              : value.name(QColor::HexRgb));
  }

  // Compares field by field with a default Style. For lines and shapes the text colour is skipped,
  // and frame width and colour are written as lineWidth and color, matching Reader::object. All
  // four edges are written as "all", none as an empty string, which is left out.
  void style(QDomElement& e, const Style& s, bool line) {
    const Style d;
    set(e, "font", s.fontFamily, d.fontFamily);
    set(e, "size", s.fontSize, d.fontSize);
    set(e, "bold", s.bold, d.bold);
    set(e, "italic", s.italic, d.italic);
    set(e, "underline", s.underline, d.underline);
    set(e, "align", nameOf(kHAlign, int(s.align & Qt::AlignHorizontal_Mask)), QStringLiteral("left"));
    set(e, "valign", nameOf(kVAlign, int(s.align & Qt::AlignVertical_Mask)), QStringLiteral("top"));
    set(e, "wrap", s.wordWrap, d.wordWrap);
    if (!line) set(e, "color", s.color, d.color);
    set(e, "fill", s.fill, d.fill);
    set(e, "padding", s.padding, d.padding);
    QStringList edges;
    for (const Named& n : kEdges)
      if (s.frame & Qt::Edge(n.value)) edges << QLatin1String(n.name);
    set(e, "frame", edges.size() == 4 ? QStringLiteral("all") : edges.join(QLatin1Char(',')));
    set(e, line ? "lineWidth" : "frameWidth", s.frameWidth, d.frameWidth);
    set(e, line ? "color" : "frameColor", s.frameColor, d.frameColor);
  }

  // Geometry is always written, zeros included. The shape kind is written only for shapes.
  QDomElement object(const ObjectDef& o) {
    QDomElement e = doc.createElement(nameOf(kObjectKinds, int(o.kind)));
    set(e, "name", o.name);
    set(e, "tag", o.tag);
    e.setAttribute(QStringLiteral("x"), QString::number(o.rect.x(), 'g', 12));
    e.setAttribute(QStringLiteral("y"), QString::number(o.rect.y(), 'g', 12));
    e.setAttribute(QStringLiteral("width"), QString::number(o.rect.width(), 'g', 12));
    e.setAttribute(QStringLiteral("height"), QString::number(o.rect.height(), 'g', 12));
    style(e, o.style, o.kind == ObjectKind::Line || o.kind == ObjectKind::Shape);
    set(e, "stretch", nameOf(kStretch, int(o.stretch)), QStringLiteral("none"));
    if (o.kind == ObjectKind::Shape) set(e, "kind", nameOf(kShapes, int(o.shape)), QStringLiteral("rectangle"));
    set(e, "file", o.file);
    set(e, "field", o.field);
    set(e, "keepAspect", o.keepAspect, true);
    set(e, "center", o.center, true);
    set(e, "shift", o.shift, false);
    set(e, "valueMarkup", o.valueMarkup, false);
    set(e, "suppressRepeated", o.suppressRepeated, false);
    // The text goes in as one text node. The DOM escapes markup characters, and content() reads
    // the escaped <b>, <i> and <u> back as the same string.
    if (o.kind == ObjectKind::Text && !o.text.isEmpty()) e.appendChild(doc.createTextNode(o.text));
    if (o.kind == ObjectKind::CheckBox) set(e, "checked", o.text);
    return e;
  }

  QDomElement band(const BandDef& b) {
    // A default BandDef supplies the rows default to compare against.
    const BandDef d;
    QDomElement e = doc.createElement(QStringLiteral("band"));
    e.setAttribute(QStringLiteral("type"), nameOf(kBandTypes, int(b.type)));
    set(e, "name", b.name);
    // type and height are always written, even at their defaults.
    e.setAttribute(QStringLiteral("height"), QString::number(b.height, 'g', 12));
    set(e, "source", b.source);
    set(e, "rows", double(b.rows), double(d.rows));
    set(e, "condition", b.condition);
    set(e, "repeat", b.repeatOnEveryPage, false);
    set(e, "keepWithData", b.keepWithData, false);
    set(e, "newPage", b.startNewPage, false);
    set(e, "split", b.allowSplit, false);
    set(e, "firstPage", b.onFirstPage, true);
    set(e, "lastPage", b.onLastPage, true);
    set(e, "child", b.child);
    for (const ObjectDef& o : b.objects) e.appendChild(object(o));
    return e;
  }

  QDomElement page(const PageDef& p) {
    QDomElement e = doc.createElement(QStringLiteral("page"));
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
    // A size equal to A4 in mm is written as size="A4" and any other as width and height.
    // Orientation and margins are always written.
    if (p.size != a4) {
      e.setAttribute(QStringLiteral("width"), QString::number(p.size.width(), 'g', 12));
      e.setAttribute(QStringLiteral("height"), QString::number(p.size.height(), 'g', 12));
    } else {
      e.setAttribute(QStringLiteral("size"), QStringLiteral("A4"));
    }
    e.setAttribute(QStringLiteral("orientation"),
                   p.orientation == QPageLayout::Landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    e.setAttribute(QStringLiteral("left"), QString::number(p.margins.left(), 'g', 12));
    e.setAttribute(QStringLiteral("top"), QString::number(p.margins.top(), 'g', 12));
    e.setAttribute(QStringLiteral("right"), QString::number(p.margins.right(), 'g', 12));
    e.setAttribute(QStringLiteral("bottom"), QString::number(p.margins.bottom(), 'g', 12));
    for (const BandDef& b : p.bands) e.appendChild(band(b));
    return e;
  }
};

}  // namespace

// The size is kept in portrait; landscape swaps it, so 210×297 becomes 297×210.
QSizeF PageDef::paperSize() const { return orientation == QPageLayout::Landscape ? size.transposed() : size; }

// The first band of that type in template order, or null. The pointer points into bands and holds
// only while that list is not changed.
const BandDef* PageDef::band(BandType type) const {
  for (const BandDef& b : bands)
    if (b.type == type) return &b;
  return nullptr;
}

// The first band whose name matches without regard to case, or null.
const BandDef* PageDef::bandNamed(const QString& name) const {
  for (const BandDef& b : bands)
    if (b.name.compare(name, Qt::CaseInsensitive) == 0) return &b;
  return nullptr;
}

Template Template::blank(const QString& name) {
  Template t;
  t.name = name;
  PageDef page;
  // One A4 page with the PageDef default orientation and margins and no bands.
  page.size = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
  t.pages.append(page);
  return t;
}

bool Template::fromXml(const QByteArray& xml, Template& out, QString* error) {
  QDomDocument doc;
  QString parseError;
  // Every message starts with the same sentence. error is left untouched on success.
  const auto fail = [error](const QString& what) {
    if (error) *error = QStringLiteral("Die Berichtsvorlage ist fehlerhaft. ") + what;
    return false;
  };
  // Parse errors from sys::parseXml are passed on as they stand.
  if (!sys::parseXml(xml, doc, parseError)) return fail(parseError);
  const QDomElement root = doc.documentElement();
  if (root.tagName() != QLatin1String("report")) return fail(QStringLiteral("Es fehlt das Element <report>."));
  Reader reader;
  Template t;
  t.name = root.attribute(QStringLiteral("name"));
  // Only <page> children are read; any other element records an error. The one Reader spans all
  // pages, so the band count is shared.
  for (QDomElement p = root.firstChildElement(); !p.isNull(); p = p.nextSiblingElement()) {
    if (p.tagName() == QLatin1String("page"))
      t.pages.append(reader.page(p));
    else
      reader.fail(p, QStringLiteral("unbekanntes Element <%1>").arg(p.tagName()));
  }
  // The missing-page message is used only when nothing failed before, so the first error wins.
  if (reader.error.isEmpty() && t.pages.isEmpty()) reader.error = QStringLiteral("Die Vorlage hat keine Seite.");
  if (!reader.error.isEmpty()) return fail(reader.error);
  // out changes only on success; a failed read leaves it as it was.
  out = std::move(t);
  return true;
}

bool Template::load(const QString& path, Template& out, QString* error) {
  QFile f(path);
  // QFile also opens ":/" resource paths, which is how load reads resources.
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("Die Berichtsvorlage \"%1\" kann nicht gelesen werden.").arg(path);
    return false;
  }
  return fromXml(f.readAll(), out, error);
}

QByteArray Template::toXml() const {
  Writer w;
  // An XML declaration comes first; toByteArray(2) indents by two spaces.
  w.doc.appendChild(
      w.doc.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
  QDomElement root = w.doc.createElement(QStringLiteral("report"));
  // The name is left out when empty.
  w.set(root, "name", name);
  for (const PageDef& p : pages) root.appendChild(w.page(p));
  w.doc.appendChild(root);
  return w.doc.toByteArray(2);
}

}  // namespace report
