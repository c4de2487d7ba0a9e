#include "platform/wp/Format.h"

#include "platform/wp/Paste.h"

#include <QAbstractTextDocumentLayout>
#include <QBrush>
#include <QBuffer>
#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPen>
#include <QRegularExpression>
#include <QStringConverter>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <QXmlStreamWriter>
#include <cmath>
#include <functional>

#include "platform/image/PictureReader.h"
#include "platform/sys/XmlFile.h"
#include "platform/sys/FileReplace.h"
#include "platform/ui/Prompt.h"
#include "platform/wp/Document.h"

namespace wp {

namespace {

const char* const kPartNames[] = {"body", "header", "firstheader", "footer"};
constexpr int kPartCount = 4;
constexpr int kMaxTableRows = 10000;
constexpr int kMaxTableColumns = 200;
constexpr qint64 kMaxTableCells = 200000;
// Tables and frames inside each other: the text layout's time doubles with each table in a table
// (16 take a second, 24 minutes).
constexpr int kMaxNesting = 10;
// Base64 characters of one picture in an HTML page (24 MB of picture).
constexpr qsizetype kMaxHtmlPicture = 32 * 1024 * 1024;

// Page measures from a file, kept within what paper can be (mm).
PageSetup saneSetup(PageSetup p) {
  const auto clamp = [](double v, double lo, double hi) { return std::isfinite(v) ? qBound(lo, v, hi) : lo; };
  p.paperMm = QSizeF(clamp(p.paperMm.width(), 20, 2000), clamp(p.paperMm.height(), 20, 2000));
  const double mx = p.paperMm.width() / 2 - 5, my = p.paperMm.height() / 2 - 5;
  p.marginsMm = QMarginsF(clamp(p.marginsMm.left(), 0, mx), clamp(p.marginsMm.top(), 0, my),
                          clamp(p.marginsMm.right(), 0, mx), clamp(p.marginsMm.bottom(), 0, my));
  p.headerMm = clamp(p.headerMm, 0, my);
  p.footerMm = clamp(p.footerMm, 0, my);
  return p;
}

QString num(double v) { return QString::number(v, 'g', 17); }

// Lengths and sizes from a file (points or pixels), kept far below what the text layout's fixed-point
// numbers hold: beyond that it never ends. A whole metre is more than any page.
constexpr double kMaxLength = 100000;
double saneLength(double v) { return std::isfinite(v) ? qBound(-kMaxLength, v, kMaxLength) : 0; }

// Whether a text can stand in XML 1.0 as it is.
bool xmlSafe(const QString& s) {
  for (int i = 0; i < s.size(); ++i) {
    const char16_t c = s.at(i).unicode();
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    if (c == '\r' || c == 0xFFFE || c == 0xFFFF) return false;
    if (QChar::isHighSurrogate(c)) {
      if (i + 1 >= s.size() || !QChar::isLowSurrogate(s.at(i + 1).unicode())) return false;
      ++i;
    } else if (QChar::isLowSurrogate(c)) {
      return false;
    }
  }
  return true;
}

// Texts of blanks only are encoded too, since the DOM reader drops them.
void writeTextContent(QXmlStreamWriter& w, const QString& text) {
  if (xmlSafe(text) && (text.isEmpty() || !text.trimmed().isEmpty())) {
    w.writeCharacters(text);
  } else {
    w.writeAttribute(QStringLiteral("enc"), QStringLiteral("base64"));
    w.writeCharacters(QString::fromLatin1(text.toUtf8().toBase64()));
  }
}

QString readTextContent(const QDomElement& e) {
  if (e.attribute(QStringLiteral("enc")) == QLatin1String("base64"))
    return QString::fromUtf8(QByteArray::fromBase64(e.text().toLatin1()));
  return e.text();
}

QString lengthText(const QTextLength& l) { return QString::number(int(l.type())) + ';' + num(l.rawValue()); }

QTextLength lengthOf(const QString& s) {
  const QStringList p = s.split(';');
  if (p.size() != 2) return QTextLength();
  // A type outside Qt's three is no valid enum value; such a length counts as unset.
  const int type = p.at(0).toInt();
  if (type != QTextLength::VariableLength && type != QTextLength::FixedLength && type != QTextLength::PercentageLength)
    return QTextLength();
  return QTextLength(QTextLength::Type(type), saneLength(p.at(1).toDouble()));
}

QString colorText(const QColor& c) { return c.isValid() ? c.name(QColor::HexArgb) : QString(); }
QColor colorOf(const QString& s) { return s.isEmpty() ? QColor() : QColor::fromString(s); }

// A property value as a type tag and a text; false for values the format does not keep.
bool propertyText(const QVariant& v, QString* tag, QString* text) {
  switch (v.typeId()) {
    case QMetaType::Bool:
      *tag = QStringLiteral("b");
      *text = v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
      return true;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      *tag = QStringLiteral("i");
      *text = QString::number(v.toLongLong());
      return true;
    case QMetaType::Double:
    case QMetaType::Float:
      *tag = QStringLiteral("d");
      *text = num(v.toDouble());
      return true;
    case QMetaType::QString:
      *tag = QStringLiteral("s");
      *text = v.toString();
      return true;
    case QMetaType::QStringList: {
      QStringList parts;
      for (const QString& s : v.toStringList()) parts.append(QString::fromLatin1(QUrl::toPercentEncoding(s)));
      *tag = QStringLiteral("sl");
      *text = parts.join(',');
      return true;
    }
    case QMetaType::QColor:
      *tag = QStringLiteral("c");
      *text = colorText(v.value<QColor>());
      return true;
    case QMetaType::QBrush: {
      const QBrush b = v.value<QBrush>();
      *tag = QStringLiteral("br");
      *text = QString::number(int(b.style())) + ';' + colorText(b.color());
      return true;
    }
    case QMetaType::QPen: {
      const QPen p = v.value<QPen>();
      *tag = QStringLiteral("pen");
      *text = QString::number(int(p.style())) + ';' + num(p.widthF()) + ';' + colorText(p.color()) + ';' +
              QString::number(int(p.capStyle())) + ';' + QString::number(int(p.joinStyle()));
      return true;
    }
    case QMetaType::QVariantList: {
      QStringList parts;
      for (const QVariant& item : v.toList()) {
        if (item.typeId() != qMetaTypeId<QTextLength>()) return false;
        parts.append(lengthText(item.value<QTextLength>()));
      }
      *tag = QStringLiteral("lens");
      *text = parts.join('|');
      return true;
    }
    default:
      if (v.typeId() == qMetaTypeId<QTextLength>()) {
        *tag = QStringLiteral("len");
        *text = lengthText(v.value<QTextLength>());
        return true;
      }
      return false;
  }
}

QVariant propertyValue(const QString& tag, const QString& text) {
  if (tag == QLatin1String("b")) return text == QLatin1String("1");
  if (tag == QLatin1String("i")) return text.toInt();
  if (tag == QLatin1String("d")) return saneLength(text.toDouble());  // every number of this kind is a measure
  if (tag == QLatin1String("s")) return text;
  if (tag == QLatin1String("sl")) {
    QStringList out;
    if (!text.isEmpty())
      for (const QString& s : text.split(',')) out.append(QUrl::fromPercentEncoding(s.toLatin1()));
    return out;
  }
  if (tag == QLatin1String("c")) return colorOf(text);
  if (tag == QLatin1String("br")) {
    const QStringList p = text.split(';');
    if (p.size() != 2) return {};
    QBrush b(colorOf(p.at(1)));
    b.setStyle(Qt::BrushStyle(p.at(0).toInt()));
    return b;
  }
  if (tag == QLatin1String("pen")) {
    const QStringList p = text.split(';');
    if (p.size() != 5) return {};
    QPen pen(colorOf(p.at(2)));
    pen.setStyle(Qt::PenStyle(p.at(0).toInt()));
    pen.setWidthF(qBound(0.0, saneLength(p.at(1).toDouble()), 1000.0));
    pen.setCapStyle(Qt::PenCapStyle(p.at(3).toInt()));
    pen.setJoinStyle(Qt::PenJoinStyle(p.at(4).toInt()));
    return pen;
  }
  if (tag == QLatin1String("len")) return QVariant::fromValue(lengthOf(text));
  if (tag == QLatin1String("lens")) {
    QVariantList out;
    if (!text.isEmpty())
      for (const QString& s : text.split('|')) out.append(QVariant::fromValue(lengthOf(s)));
    return out;
  }
  return {};
}

struct StoredProperty {
  int id;
  QString tag, text;
};

class Writer {
 public:
  explicit Writer(QXmlStreamWriter& w) : m_w(w) {}

  void writeText(QTextDocument* doc, const char* part) {
    m_lists.clear();
    m_w.writeStartElement(QStringLiteral("text"));
    m_w.writeAttribute(QStringLiteral("part"), QString::fromLatin1(part));
    m_w.writeAttribute(QStringLiteral("root"), QString::number(formatId(doc->rootFrame()->frameFormat())));
    writeChildren(doc->rootFrame()->begin());
    for (int i = 0; i < m_lists.size(); ++i) {
      m_w.writeStartElement(QStringLiteral("list"));
      m_w.writeAttribute(QStringLiteral("id"), QString::number(i));
      m_w.writeAttribute(QStringLiteral("f"), QString::number(formatId(m_lists.at(i)->format())));
      m_w.writeEndElement();
    }
    m_w.writeEndElement();
  }

  void writeStyles(const QList<Style>& styles) {
    m_w.writeStartElement(QStringLiteral("styles"));
    for (const Style& st : styles) {
      m_w.writeStartElement(QStringLiteral("style"));
      m_w.writeAttribute(QStringLiteral("name"), st.name);
      m_w.writeAttribute(QStringLiteral("f"), QString::number(formatId(st.block)));
      m_w.writeAttribute(QStringLiteral("cf"), QString::number(formatId(st.chars)));
      m_w.writeEndElement();
    }
    m_w.writeEndElement();
  }

  void writeFormats() {
    m_w.writeStartElement(QStringLiteral("formats"));
    for (int i = 0; i < m_formats.size(); ++i) {
      m_w.writeStartElement(QStringLiteral("format"));
      m_w.writeAttribute(QStringLiteral("id"), QString::number(i));
      m_w.writeAttribute(QStringLiteral("type"), QString::number(m_formats.at(i).first));
      for (const StoredProperty& p : m_formats.at(i).second) {
        m_w.writeStartElement(QStringLiteral("p"));
        m_w.writeAttribute(QStringLiteral("id"), QString::number(p.id));
        m_w.writeAttribute(QStringLiteral("t"), p.tag);
        writeTextContent(m_w, p.text);
        m_w.writeEndElement();
      }
      m_w.writeEndElement();
    }
    m_w.writeEndElement();
  }

 private:
  int formatId(const QTextFormat& format) {
    QList<StoredProperty> props;
    QString key = QString::number(format.type());
    const QMap<int, QVariant> all = format.properties();
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
      // Object indexes are rebuilt on loading (lists, tables).
      if (it.key() == QTextFormat::ObjectIndex) continue;
      StoredProperty p{it.key(), {}, {}};
      if (!propertyText(it.value(), &p.tag, &p.text)) continue;
      key += QChar(0x1) + QString::number(p.id) + QChar(0x2) + p.tag + QChar(0x2) + p.text;
      props.append(p);
    }
    auto found = m_ids.constFind(key);
    if (found != m_ids.cend()) return *found;
    const int id = int(m_formats.size());
    m_ids.insert(key, id);
    m_formats.append({format.type(), props});
    return id;
  }

  void writeChildren(QTextFrame::iterator it) {
    for (; !it.atEnd(); ++it) {
      if (QTextFrame* child = it.currentFrame()) {
        if (auto* table = qobject_cast<QTextTable*>(child))
          writeTable(table);
        else {
          m_w.writeStartElement(QStringLiteral("frame"));
          m_w.writeAttribute(QStringLiteral("f"), QString::number(formatId(child->frameFormat())));
          writeChildren(child->begin());
          m_w.writeEndElement();
        }
      } else {
        writeBlock(it.currentBlock());
      }
    }
  }

  void writeTable(QTextTable* table) {
    m_w.writeStartElement(QStringLiteral("table"));
    m_w.writeAttribute(QStringLiteral("f"), QString::number(formatId(table->format())));
    m_w.writeAttribute(QStringLiteral("rows"), QString::number(table->rows()));
    m_w.writeAttribute(QStringLiteral("columns"), QString::number(table->columns()));
    for (int r = 0; r < table->rows(); ++r)
      for (int c = 0; c < table->columns(); ++c) {
        const QTextTableCell cell = table->cellAt(r, c);
        if (cell.row() != r || cell.column() != c) continue;
        m_w.writeStartElement(QStringLiteral("cell"));
        m_w.writeAttribute(QStringLiteral("row"), QString::number(r));
        m_w.writeAttribute(QStringLiteral("column"), QString::number(c));
        m_w.writeAttribute(QStringLiteral("rowspan"), QString::number(cell.rowSpan()));
        m_w.writeAttribute(QStringLiteral("colspan"), QString::number(cell.columnSpan()));
        m_w.writeAttribute(QStringLiteral("f"), QString::number(formatId(cell.format())));
        writeChildren(cell.begin());
        m_w.writeEndElement();
      }
    m_w.writeEndElement();
  }

  void writeBlock(const QTextBlock& block) {
    m_w.writeStartElement(QStringLiteral("b"));
    m_w.writeAttribute(QStringLiteral("f"), QString::number(formatId(block.blockFormat())));
    m_w.writeAttribute(QStringLiteral("cf"), QString::number(formatId(block.charFormat())));
    if (QTextList* list = block.textList()) {
      int idx = int(m_lists.indexOf(list));
      if (idx < 0) {
        idx = int(m_lists.size());
        m_lists.append(list);
      }
      m_w.writeAttribute(QStringLiteral("list"), QString::number(idx));
    }
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      m_w.writeStartElement(QStringLiteral("r"));
      m_w.writeAttribute(QStringLiteral("f"), QString::number(formatId(f.charFormat())));
      writeTextContent(m_w, f.text());
      m_w.writeEndElement();
    }
    m_w.writeEndElement();
  }

  QXmlStreamWriter& m_w;
  QHash<QString, int> m_ids;
  QList<QPair<int, QList<StoredProperty>>> m_formats;
  QList<QTextList*> m_lists;
};

class Reader {
 public:
  explicit Reader(const QDomElement& formats) {
    for (QDomElement f = formats.firstChildElement(QStringLiteral("format")); !f.isNull();
         f = f.nextSiblingElement(QStringLiteral("format"))) {
      QTextFormat format(f.attribute(QStringLiteral("type")).toInt());
      for (QDomElement p = f.firstChildElement(QStringLiteral("p")); !p.isNull(); p = p.nextSiblingElement(QStringLiteral("p"))) {
        QVariant v = propertyValue(p.attribute(QStringLiteral("t")), readTextContent(p));
        const int id = p.attribute(QStringLiteral("id")).toInt();
        // Whole-number measures: indent levels count some dozens of pixels each.
        if (!v.isValid()) continue;
        if (id == QTextFormat::BlockIndent || id == QTextFormat::ListIndent) v = qBound(0, v.toInt(), 100);
        if (id == QTextFormat::FontPixelSize) v = qBound(1, v.toInt(), 10000);
        if (id == QTextFormat::FontPointSize) v = qBound(1.0, v.toDouble(), 1638.0);
        format.setProperty(id, v);
      }
      format.clearProperty(QTextFormat::ObjectIndex);  // rebuilt by the reader, never taken from a file
      m_formats.insert(f.attribute(QStringLiteral("id")).toInt(), format);
    }
  }

  bool failed() const { return m_failed; }

  QList<Style> readStyles(const QDomElement& styles) const {
    QList<Style> out;
    for (QDomElement e = styles.firstChildElement(QStringLiteral("style")); !e.isNull(); e = e.nextSiblingElement(QStringLiteral("style"))) {
      Style st;
      st.name = e.attribute(QStringLiteral("name"));
      st.block = blockFormat(e);
      st.chars = charFormat(e, "cf");
      if (st.chars.objectType() != QTextFormat::NoObject) st.chars = plainFormat(st.chars);  // a style is no field
      if (!st.name.isEmpty()) out.append(st);
    }
    return out;
  }

  void readText(QTextDocument* doc, const QDomElement& text) {
    m_listFormats.clear();
    m_lists.clear();
    for (QDomElement l = text.firstChildElement(QStringLiteral("list")); !l.isNull(); l = l.nextSiblingElement(QStringLiteral("list")))
      if (format(l).isListFormat()) m_listFormats.insert(l.attribute(QStringLiteral("id")).toInt(), format(l).toListFormat());
    doc->rootFrame()->setFrameFormat(frameFormat(text, "root"));
    QTextCursor cursor(doc);
    // One edit block: the layout follows once at the end, not after every piece (tables of some dozen
    // rows took seconds).
    cursor.beginEditBlock();
    readChildren(text, cursor);
    cursor.endEditBlock();
  }

 private:
  QTextFormat format(const QDomElement& e, const char* attr = "f") const {
    return m_formats.value(e.attribute(QString::fromLatin1(attr)).toInt());
  }
  // Formats of the kind the place needs; a file that names another kind gets the plain one.
  QTextBlockFormat blockFormat(const QDomElement& e) const {
    const QTextFormat f = format(e);
    return f.isBlockFormat() ? f.toBlockFormat() : QTextBlockFormat();
  }
  QTextCharFormat charFormat(const QDomElement& e, const char* attr = "f") const {
    const QTextFormat f = format(e, attr);
    if (!f.isCharFormat()) return QTextCharFormat();
    QTextCharFormat cf = f.toCharFormat();
    const int type = cf.objectType();
    if (type != QTextFormat::NoObject && type != QTextFormat::ImageObject && type != QTextFormat::TableCellObject &&
        type != FieldStartObject &&
        type != FieldEndObject && type != TextObjectType && type != TurnedTextObject)
      cf.setObjectType(QTextFormat::NoObject);
    return cf;
  }
  QTextFrameFormat frameFormat(const QDomElement& e, const char* attr = "f") const {
    const QTextFormat f = format(e, attr);
    if (!f.isFrameFormat() || f.isTableFormat()) return QTextFrameFormat();
    QTextFrameFormat ff = f.toFrameFormat();
    ff.clearProperty(QTextFormat::ObjectType);
    return ff;
  }
  QTextTableFormat tableFormat(const QDomElement& e) const {
    const QTextFormat f = format(e);
    return f.isTableFormat() ? f.toTableFormat() : QTextTableFormat();
  }

  // The cursor stands in an unused block (the first of a frame, a cell, or the one after a frame).
  void readChildren(const QDomElement& parent, QTextCursor& cursor, int depth = 0) {
    if (depth > kMaxNesting) {
      m_failed = true;
      return;
    }
    bool fresh = true;
    for (QDomElement e = parent.firstChildElement(); !e.isNull() && !m_failed; e = e.nextSiblingElement()) {
      const QString tag = e.tagName();
      if (tag == QLatin1String("b")) {
        if (!fresh) cursor.insertBlock();
        fresh = false;
        readBlock(e, cursor);
      } else if (tag == QLatin1String("table")) {
        const int rows = qMax(1, e.attribute(QStringLiteral("rows")).toInt());
        const int cols = qMax(1, e.attribute(QStringLiteral("columns")).toInt());
        // Sizes come from the file: a table is only as large as the cells it lists allow.
        if (rows > kMaxTableRows || cols > kMaxTableColumns || qint64(rows) * cols > kMaxTableCells) {
          m_failed = true;
          return;
        }
        QTextTable* table = cursor.insertTable(rows, cols, tableFormat(e));
        for (QDomElement c = e.firstChildElement(QStringLiteral("cell")); !c.isNull(); c = c.nextSiblingElement(QStringLiteral("cell"))) {
          const int r = c.attribute(QStringLiteral("row")).toInt();
          const int col = c.attribute(QStringLiteral("column")).toInt();
          const int rs = c.attribute(QStringLiteral("rowspan")).toInt();
          const int cs = c.attribute(QStringLiteral("colspan")).toInt();
          if (r < 0 || r >= rows || col < 0 || col >= cols) continue;
          if (rs > 1 || cs > 1) table->mergeCells(r, col, qMax(1, rs), qMax(1, cs));
        }
        for (QDomElement c = e.firstChildElement(QStringLiteral("cell")); !c.isNull(); c = c.nextSiblingElement(QStringLiteral("cell"))) {
          const int r = c.attribute(QStringLiteral("row")).toInt();
          const int col = c.attribute(QStringLiteral("column")).toInt();
          if (r < 0 || r >= rows || col < 0 || col >= cols) continue;
          QTextTableCell cell = table->cellAt(r, col);
          cell.setFormat(charFormat(c));
          QTextCursor cc = cell.firstCursorPosition();
          readChildren(c, cc, depth + 1);
        }
        cursor.setPosition(table->lastPosition() + 1);
        fresh = true;
      } else if (tag == QLatin1String("frame")) {
        QTextFrame* frame = cursor.insertFrame(frameFormat(e));
        QTextCursor fc = frame->firstCursorPosition();
        readChildren(e, fc, depth + 1);
        cursor.setPosition(frame->lastPosition() + 1);
        fresh = true;
      }
    }
  }

  void readBlock(const QDomElement& e, QTextCursor& cursor) {
    cursor.setBlockFormat(blockFormat(e));
    cursor.setBlockCharFormat(charFormat(e, "cf"));
    if (e.hasAttribute(QStringLiteral("list"))) {
      const int id = e.attribute(QStringLiteral("list")).toInt();
      if (QTextList* list = m_lists.value(id))
        list->add(cursor.block());
      else if (m_listFormats.contains(id))
        m_lists.insert(id, cursor.createList(m_listFormats.value(id)));
    }
    for (QDomElement r = e.firstChildElement(QStringLiteral("r")); !r.isNull(); r = r.nextSiblingElement(QStringLiteral("r"))) {
      // Frame and block marks are the document's structure, never text of a run.
      QString text = readTextContent(r);
      text.remove(QChar(0xFDD0)).remove(QChar(0xFDD1)).remove(QChar::ParagraphSeparator);
      cursor.insertText(text, charFormat(r));
    }
  }

  QHash<int, QTextFormat> m_formats;
  bool m_failed = false;
  QHash<int, QTextListFormat> m_listFormats;
  QHash<int, QTextList*> m_lists;
};

QString notOurs() { return QStringLiteral("Die Daten sind kein Dokument dieses Programms."); }

// The text objects that RTF keeps as fields its readers fill in on every page.
bool isPageField(const QString& name) { return name == QLatin1String("PAGE") || name == QLatin1String("NUMPAGES"); }

// A copy of one text with fields reduced to the text they show (their content, or an empty merge
// field's preview) and text objects to the text they show; page number and count stay objects when
// pageFields is set.
QTextDocument* flattened(const Document& doc, Part part, QObject* parent, bool pageFields = false) {
  QTextDocument* src = doc.text(part);
  QTextDocument* out = src->clone(parent);
  for (const QString& name : doc.imageNames()) out->addResource(QTextDocument::ImageResource, QUrl(name), doc.imageData(name));
  QList<QPair<int, QString>> replace;  // position, text (null: remove)
  for (const Field& f : doc.fields(part)) {
    const bool preview = f.kind == FieldKind::Merge && f.end == f.start + 1;
    replace.append({f.start, preview ? doc.fieldPreviewText(f.name) : QString()});
    replace.append({f.end, QString()});
  }
  for (const TextObject& o : doc.textObjects())
    if (o.part == part && !(pageFields && isPageField(o.name))) replace.append({o.position, doc.lookOf(o, part == Part::Body ? doc.pageOfPosition(o.position) : 0).text});
  // A turned title keeps its words, upright.
  for (QTextBlock b = src->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().objectType() == TurnedTextObject)
        for (int k = 0; k < it.fragment().length(); ++k)
          replace.append({it.fragment().position() + k, it.fragment().charFormat().stringProperty(ObjectTextProperty)});
  std::sort(replace.begin(), replace.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [pos, text] : replace) {
    QTextCursor c(out);
    c.setPosition(pos);
    c.setPosition(pos + 1, QTextCursor::KeepAnchor);
    const QTextCharFormat fmt = plainFormat(c.charFormat());
    c.removeSelectedText();
    if (!text.isEmpty()) c.insertText(text, fmt);
  }
  return out;
}

// A picture as it leaves in RTF and HTML: PNG and JPEG as they are, every other format (BMP, GIF, a
// metafile drawn) as PNG, so nothing is lost; empty when the bytes are no picture.
struct OutPicture {
  QByteArray data;
  bool jpeg = false;
  QSize pixels;
};

OutPicture outPicture(const QByteArray& data) {
  const QImage image = image::readPicture(data);
  if (image.isNull()) return {};
  if (data.startsWith("\x89PNG\r\n\x1a\n")) return {data, false, image.size()};
  if (data.startsWith("\xFF\xD8\xFF")) return {data, true, image.size()};
  OutPicture out{{}, false, image.size()};
  QBuffer buffer(&out.data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}

// The size a picture of the text is shown at, in layout pixels: the format's, else the picture's own.
QSizeF shownSize(const QTextImageFormat& format, const QSize& pixels) {
  QSizeF size(format.width(), format.height());
  if (size.width() > 0 && size.height() > 0) return size;
  return QSizeF(mmToLayout(pixels.width() * 25.4 / 96), mmToLayout(pixels.height() * 25.4 / 96));
}

// The picture of a frame that floats beside the text and holds nothing but it.
bool floatingPicture(QTextFrame* frame, QTextImageFormat* picture) {
  if (frame->frameFormat().position() == QTextFrameFormat::InFlow || frame->frameFormat().hasProperty(SectionProperty))
    return false;
  auto it = frame->begin();
  if (it.atEnd() || it.currentFrame()) return false;
  auto next = it;
  if (!(++next).atEnd()) return false;
  const QTextBlock block = it.currentBlock();
  if (block.length() != 2) return false;
  const QTextCharFormat f = block.begin().fragment().charFormat();
  if (!f.isImageFormat()) return false;
  *picture = f.toImageFormat();
  return true;
}

// ---- RTF

class RtfWriter {
 public:
  // doc: where the pictures' bytes are; pictures anchored to a page go into the header (every page)
  // or into the first paragraph of their page.
  explicit RtfWriter(const Document& doc) : m_source(doc) {
    QList<QTextBlock> topLevel;
    for (QTextBlock b = doc.body()->begin(); b.isValid(); b = b.next()) {
      QTextFrame* frame = QTextCursor(b).currentFrame();
      if (frame == doc.body()->rootFrame() || frame->frameFormat().hasProperty(SectionProperty)) topLevel.append(b);
    }
    for (const PageImage& img : doc.pageImages()) {
      if (img.page < 0) {
        m_everyPage.append(img);
        continue;
      }
      int at = topLevel.isEmpty() ? 0 : topLevel.last().blockNumber();
      for (const QTextBlock& b : topLevel)
        if (doc.pageOfPosition(b.position()) >= img.page) {
          at = b.blockNumber();
          break;
        }
      m_anchored[at].append(img);
    }
  }

  // headers: the RTF destination ("header", "headerf", "footer", "footerf") and its text; empty ones are
  // left out, and the first page's footer without a first page of its own.
  QByteArray write(QTextDocument* doc, const PageSetup& page, const QList<QPair<QByteArray, QTextDocument*>>& headers = {}) {
    m_body = doc;
    QByteArray body;
    body += "\\paperw" + twips(page.paperMm.width()) + "\\paperh" + twips(page.paperMm.height());
    body += "\\margl" + twips(page.marginsMm.left()) + "\\margr" + twips(page.marginsMm.right());
    body += "\\margt" + twips(page.marginsMm.top()) + "\\margb" + twips(page.marginsMm.bottom());
    body += "\\headery" + twips(page.headerMm) + "\\footery" + twips(page.footerMm);
    if (page.differentFirstPage) body += "\\titlepg";
    body += '\n';
    for (const auto& [destination, text] : headers) {
      // The pictures on every page stand in the header that every page shows.
      const bool pictures = !m_everyPage.isEmpty() &&
                            (destination == "header" || (destination == "headerf" && page.differentFirstPage));
      if ((text->isEmpty() && !pictures) || (destination == "footerf" && !page.differentFirstPage)) continue;
      body += "{\\" + destination + '\n';
      if (pictures) {
        for (const PageImage& img : m_everyPage) body += pageShape(img, true);
        body += '\n';
      }
      if (!text->isEmpty()) writeChildren(text->rootFrame()->begin(), body, false);
      body += "}\n";
    }
    writeChildren(doc->rootFrame()->begin(), body, false);
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\n{\\fonttbl";
    for (int i = 0; i < m_fonts.size(); ++i) out += "{\\f" + QByteArray::number(i) + "\\fnil " + escape(m_fonts.at(i)) + ";}";
    out += "}\n{\\colortbl;";
    for (const QColor& c : m_colors)
      out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue" +
             QByteArray::number(c.blue()) + ';';
    out += "}\n" + listTables() + body + "}\n";
    return out;
  }

 private:
  static QByteArray twips(double mm) { return QByteArray::number(qRound(mm * 1440.0 / 25.4)); }

  // ---- lists: each of our lists is one RTF list (\lsN), so a list that starts anew stays apart from
  // the one before it and a list continued on purpose goes on with its numbers.
  static int numberFormat(QTextListFormat::Style style) {
    switch (style) {
      case QTextListFormat::ListDecimal: return 0;
      case QTextListFormat::ListUpperRoman: return 1;
      case QTextListFormat::ListLowerRoman: return 2;
      case QTextListFormat::ListUpperAlpha: return 3;
      case QTextListFormat::ListLowerAlpha: return 4;
      default: return 23;  // a bullet
    }
  }
  static QByteArray bulletOf(QTextListFormat::Style style) {
    return style == QTextListFormat::ListCircle ? "\\u9702 ?" : style == QTextListFormat::ListSquare ? "\\u9642 ?" : "\\u8226 ?";
  }

  int listNumber(QTextList* list) {
    int i = int(m_lists.indexOf(list));
    if (i < 0) {
      i = int(m_lists.size());
      m_lists.append(list);
    }
    return i + 1;
  }

  QByteArray listTables() const {
    if (m_lists.isEmpty()) return {};
    QByteArray table = "{\\*\\listtable\n", overrides = "{\\*\\listoverridetable\n";
    for (int i = 0; i < m_lists.size(); ++i) {
      const QTextListFormat f = m_lists.at(i)->format();
      const int nfc = numberFormat(f.style());
      const QByteArray id = QByteArray::number(i + 1);
      table += "{\\list\\listtemplateid" + id;
      // Nine levels of the same kind: the paragraphs stand on the level of their indent.
      for (int level = 0; level < 9; ++level) {
        table += "{\\listlevel\\levelnfc" + QByteArray::number(nfc) + "\\levelnfcn" + QByteArray::number(nfc) +
                 "\\leveljc0\\levelfollow0\\levelstartat1";
        table += nfc == 23 ? "{\\leveltext\\'01" + bulletOf(f.style()) + ";}{\\levelnumbers;}"
                           : "{\\leveltext\\'02\\'0" + QByteArray::number(level) + ".;}{\\levelnumbers\\'01;}";
        table += "\\fi-360\\li" + QByteArray::number(360 * (level + 2)) + "}";
      }
      table += "{\\listname ;}\\listid" + id + "}\n";
      overrides += "{\\listoverride\\listid" + id + "\\listoverridecount0\\ls" + id + "}\n";
    }
    return table + "}\n" + overrides + "}\n";
  }
  static QByteArray layoutTwips(double px) { return QByteArray::number(qRound(px * 1440.0 / layoutDpi())); }

  static QByteArray escape(const QString& s) {
    QByteArray out;
    for (const QChar ch : s) {
      const char16_t c = ch.unicode();
      if (c == '\\' || c == '{' || c == '}') {
        out += '\\';
        out += char(c);
      } else if (c == '\t') {
        out += "\\tab ";
      } else if (c == QChar::LineSeparator || c == '\n') {
        out += "\\line ";
      } else if (c == 0xFFFC || c == 0x200B) {
        // objects without text
      } else if (c < 0x80) {
        out += char(c);
      } else {
        out += "\\u" + QByteArray::number(qint16(c)) + '?';
      }
    }
    return out;
  }

  int fontIndex(const QString& family) {
    const QString f = family.isEmpty() ? QStringLiteral("Liberation Sans") : family;
    int i = int(m_fonts.indexOf(f));
    if (i < 0) {
      i = int(m_fonts.size());
      m_fonts.append(f);
    }
    return i;
  }

  int colorIndex(const QColor& c) {
    int i = int(m_colors.indexOf(c));
    if (i < 0) {
      i = int(m_colors.size());
      m_colors.append(c);
    }
    return i + 1;
  }

  static QByteArray hexLines(const QByteArray& data) {
    const QByteArray hex = data.toHex();
    QByteArray out;
    out.reserve(hex.size() + hex.size() / 128 + 1);
    for (qsizetype i = 0; i < hex.size(); i += 128) out += hex.mid(i, 128) + '\n';
    return out;
  }

  // A picture group at a size in layout pixels; empty when the bytes are no picture.
  QByteArray pict(const QByteArray& data, QSizeF layoutSize = QSizeF()) const {
    const OutPicture p = outPicture(data);
    if (p.data.isEmpty()) return {};
    if (!(layoutSize.width() > 0 && layoutSize.height() > 0)) layoutSize = shownSize(QTextImageFormat(), p.pixels);
    return "{\\pict" + QByteArray(p.jpeg ? "\\jpegblip" : "\\pngblip") + "\\picw" + QByteArray::number(p.pixels.width()) +
           "\\pich" + QByteArray::number(p.pixels.height()) + "\\picwgoal" + layoutTwips(layoutSize.width()) +
           "\\pichgoal" + layoutTwips(layoutSize.height()) + '\n' + hexLines(p.data) + '}';
  }

  // A picture of the text as the shape its frame makes: beside the paragraph it stands in.
  QByteArray floatShape(const QTextFrame* frame, const QTextImageFormat& picture) const {
    const QByteArray data = m_source.imageData(picture.name());
    const QSizeF size = shownSize(picture, outPicture(data).pixels);
    const QTextFrameFormat ff = frame->frameFormat();
    const bool both = ff.boolProperty(WrapBothSidesProperty);
    const bool right = ff.position() == QTextFrameFormat::FloatRight;
    const double column = m_source.bodySizeLayout().width();
    const double left = both ? ff.leftMargin() : right ? qMax(0.0, column - size.width()) : 0;
    const QByteArray p = pict(data, size);
    if (p.isEmpty()) return {};
    // Wrap round the picture: both sides, or only on the side away from the edge it stands at.
    return "{\\shp{\\*\\shpinst\\shpleft" + layoutTwips(left) + "\\shptop0\\shpright" + layoutTwips(left + size.width()) +
           "\\shpbottom" + layoutTwips(size.height()) + "\\shpfhdr0\\shpbxcolumn\\shpbxignore\\shpbypara\\shpbyignore" +
           "\\shpwr2\\shpwrk" + (both ? "0" : right ? "1" : "2") + "\\shpfblwtxt0\\shpz0\n" +
           "{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn pib}{\\sv " + p + "}}}}";
  }

  // A picture anchored to the page.
  QByteArray pageShape(const PageImage& img, bool header) const {
    const QByteArray p = pict(img.data, QSizeF(mmToLayout(img.rectMm.width()), mmToLayout(img.rectMm.height())));
    if (p.isEmpty()) return {};
    const QRectF r = img.rectMm;
    return "{\\shp{\\*\\shpinst\\shpleft" + twips(r.left()) + "\\shptop" + twips(r.top()) + "\\shpright" + twips(r.right()) +
           "\\shpbottom" + twips(r.bottom()) + "\\shpfhdr" + (header ? "1" : "0") +
           "\\shpbxpage\\shpbxignore\\shpbypage\\shpbyignore" + (img.wrap ? "\\shpwr2\\shpwrk0" : "\\shpwr3") +
           "\\shpfblwtxt" + (img.behindText ? "1" : "0") + "\\shpz0\n" + "{\\sp{\\sn shapeType}{\\sv 75}}" +
           "{\\sp{\\sn fBehindDocument}{\\sv " + (img.behindText ? "1" : "0") + "}}{\\sp{\\sn pib}{\\sv " + p + "}}}}";
  }

  void writeChildren(QTextFrame::iterator it, QByteArray& out, bool inCell) {
    bool first = true, afterSection = false;
    const QTextFrame::iterator start = it;
    for (; !it.atEnd(); ++it) {
      QTextImageFormat floating;
      if (auto* table = qobject_cast<QTextTable*>(it.currentFrame())) {
        writeTable(table, out);
      } else if (it.currentFrame() && floatingPicture(it.currentFrame(), &floating)) {
        // It goes into the paragraph that follows it.
        m_pendingShapes += floatShape(it.currentFrame(), floating);
      } else if (QTextFrame* frame = it.currentFrame()) {
        const QStringList section = frame->frameFormat().stringProperty(SectionProperty).split(';');
        if (section.size() == 6) {
          // A section: its own page, in twips.
          static const char* const words[] = {"\\pgwsxn", "\\pghsxn", "\\marglsxn", "\\margtsxn", "\\margrsxn", "\\margbsxn"};
          out += "\\sect\\sectd";
          for (int i = 0; i < 6; ++i) out += words[i] + twips(section.at(i).toDouble());
          out += '\n';
        }
        writeChildren(frame->begin(), out, inCell);
        afterSection = section.size() == 6;
      } else {
        // The empty paragraph that Qt keeps after a section's frame is no text of the file.
        if (std::exchange(afterSection, false) && it.currentBlock().length() <= 1 && !inCell) continue;
        if (inCell && !first) out += "\\par\n";
        QTextFrame::iterator next = it;
        ++next;
        // A cell shows no space before its first paragraph nor after its last: other readers get none.
        // The empty paragraph before a table that opens the text is out of sight, as on screen.
        const bool hidden = !inCell && it == start && it.currentBlock().length() <= 1 && !next.atEnd() &&
                            qobject_cast<QTextTable*>(next.currentFrame());
        writeBlock(it.currentBlock(), out, inCell, inCell && it == start, inCell && next.atEnd(), hidden);
        if (!inCell) out += "\\par\n";
        first = false;
      }
    }
  }

  void writeBlock(const QTextBlock& block, QByteArray& out, bool inCell, bool firstInCell = false, bool lastInCell = false,
                  bool hidden = false) {
    const QTextBlockFormat bf = block.blockFormat();
    // A paragraph that begins a page (the pages of the pictures anchored to them depend on it).
    if (!inCell && (bf.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)) out += "\\page\n";
    out += "\\pard";
    if (inCell) out += "\\intbl";
    const Qt::Alignment a = bf.alignment();
    if (a & Qt::AlignHCenter) out += "\\qc";
    else if (a & Qt::AlignRight) out += "\\qr";
    else if (a & Qt::AlignJustify) out += "\\qj";
    QTextList* list = block.textList();
    if (list) {
      // The indent of the list's level (Qt puts items 40 pixels a level in), the number hanging before.
      const int level = qBound(0, list->format().indent() - 1, 8);
      out += "\\ls" + QByteArray::number(listNumber(list)) + "\\ilvl" + QByteArray::number(level) + "\\fi-360\\li" +
             layoutTwips(bf.leftMargin() + 40.0 * (level + 1));
    } else if (bf.leftMargin() > 0) {
      out += "\\li" + layoutTwips(bf.leftMargin());
    }
    if (bf.rightMargin() > 0) out += "\\ri" + layoutTwips(bf.rightMargin());
    for (const QTextOption::Tab& tab : bf.tabPositions()) {
      static const char* const kinds[] = {"", "\\tqr", "\\tqc", "\\tqdec"};
      out += kinds[qBound(0, int(tab.type), 3)] + QByteArray("\\tx") + layoutTwips(tab.position);
    }
    // A horizontal line ("Linie") as other readers draw one: the paragraph's bottom border.
    if (bf.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) out += "\\brdrb\\brdrs\\brdrw10\\brsp20";
    // The lines of a cell of an exact row follow each other without the paragraphs' spaces, as on screen.
    const bool stacked = inCell && bf.lineHeightType() == QTextBlockFormat::FixedHeight && bf.lineHeight() <= 0;
    if (const double above = spaceAbove(block); above > 0 && !firstInCell && !stacked) out += "\\sb" + layoutTwips(above);
    if (bf.bottomMargin() > 0 && !lastInCell && !stacked) out += "\\sa" + layoutTwips(bf.bottomMargin());
    out += hidden ? QByteArray("\\sl-1\\slmult0") : lineSpacing(block, inCell);
    out += ' ';
    // What readers without lists show: the item's number or bullet and a tab.
    if (list) {
      const QTextListFormat::Style style = list->format().style();
      const QString mark = numberFormat(style) != 23               ? list->itemText(block)
                           : style == QTextListFormat::ListCircle ? QStringLiteral("\u25E6")
                           : style == QTextListFormat::ListSquare ? QStringLiteral("\u25AA")
                                                                  : QStringLiteral("\u2022");
      out += "{\\listtext\\pard\\plain " + escape(mark) + "\\tab}";
    }
    out += std::exchange(m_pendingShapes, QByteArray());
    if (block.document() == m_body)
      for (const PageImage& img : m_anchored.value(block.blockNumber())) out += pageShape(img, false);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      const QTextCharFormat cf = f.charFormat();
      if (cf.isImageFormat()) {
        const QTextImageFormat picture = cf.toImageFormat();
        const QByteArray data = m_source.imageData(picture.name());
        const QByteArray p = pict(data, shownSize(picture, outPicture(data).pixels));
        for (int k = 0; k < f.length(); ++k) out += p;
        continue;
      }
      out += runStart(cf);
      if (cf.objectType() == TextObjectType && isPageField(cf.stringProperty(ObjectNameProperty))) {
        // Page number and count as fields, so that every page shows its own; the result is what
        // readers show until they update it.
        const QString name = cf.stringProperty(ObjectNameProperty);
        const QByteArray shown =
            name == QLatin1String("PAGE") ? "1" : QByteArray::number(qMax(1, m_source.lastPageCount()));
        for (int k = 0; k < f.length(); ++k)
          out += "{\\field{\\*\\fldinst " + name.toLatin1() + "}{\\fldrslt " + shown + "}}";
        out += '}';
        continue;
      }
      out += escape(f.text()) + '}';
    }
    out += paragraphMark(block);
  }

  // The space above a paragraph as the screen shows it: none at the top of its text, and after another
  // paragraph the larger of that one's space below and its own space above, where other readers add both.
  static double spaceAbove(const QTextBlock& block) {
    const double top = block.blockFormat().topMargin();
    QTextFrame* frame = QTextCursor(block).currentFrame();
    if (block.position() == frame->firstPosition()) return 0;
    const QTextBlock before = block.previous();
    if (before.isValid() && before.position() + before.length() == block.position() && QTextCursor(before).currentFrame() == frame)
      return qMax(0.0, top - qMax(0.0, before.blockFormat().bottomMargin()));
    return top;
  }

  // The paragraph's end takes the size of its last text (an empty paragraph's own): readers make an
  // empty paragraph, and the last line of any, at least as tall as its end, which else has their
  // default of 12 pt.
  QByteArray paragraphMark(const QTextBlock& block) {
    QTextCharFormat cf = block.charFormat();
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (!it.fragment().charFormat().isImageFormat()) cf = it.fragment().charFormat();
    const QFont font = cf.font();
    QByteArray out = "\\plain\\f" + QByteArray::number(fontIndex(font.family()));
    if (font.pointSizeF() > 0) out += "\\fs" + QByteArray::number(qRound(font.pointSizeF() * 2));
    return out;
  }

  // The height of the paragraph's lines as the screen shows them, as a least height: readers take a
  // line's height from the font's exact measures, the screen from its measures at whole pixels, so
  // that without it every line stands a little higher there and a page ends later. A fixed height
  // stays exact; an empty paragraph kept at no height becomes a line of one twip. The lines of an
  // exact row's cells, laid out at no height, are shown at their own height within the row's.
  QByteArray lineSpacing(const QTextBlock& block, bool inCell) const {
    const QTextBlockFormat bf = block.blockFormat();
    const bool fixed = bf.lineHeightType() == QTextBlockFormat::FixedHeight;
    if (fixed && bf.lineHeight() > 0) return "\\sl-" + layoutTwips(bf.lineHeight()) + "\\slmult0";
    if (fixed && !inCell) return "\\sl-1\\slmult0";
    block.document()->documentLayout()->blockBoundingRect(block);  // lays the paragraph out
    const QTextLayout* layout = block.layout();
    double natural = 0;
    for (int i = 0; layout && i < layout->lineCount(); ++i) natural = qMax(natural, layout->lineAt(i).height());
    const double height = fixed ? natural : bf.lineHeight(natural, 1.0);
    return height > 0 ? "\\sl" + layoutTwips(height) + "\\slmult0" : QByteArray();
  }

  // The group of a run of text up to its text: font, size, attributes and colour.
  QByteArray runStart(const QTextCharFormat& cf) {
    const QFont font = cf.font();
    QByteArray out = "{\\f" + QByteArray::number(fontIndex(font.family()));
    if (font.pointSizeF() > 0) out += "\\fs" + QByteArray::number(qRound(font.pointSizeF() * 2));
    if (font.bold()) out += "\\b";
    if (font.italic()) out += "\\i";
    if (font.underline()) out += "\\ul";
    if (font.strikeOut()) out += "\\strike";
    if (cf.foreground().style() != Qt::NoBrush) out += "\\cf" + QByteArray::number(colorIndex(cf.foreground().color()));
    return out + ' ';
  }

  // The edges a cell is drawn with on screen: its own border where it has one, else the table's; an
  // edge of no width or without a line style gets none, so that other readers draw no line there.
  QByteArray cellBorders(const QTextTableFormat& table, const QTextFormat& cell) {
    static const struct {
      const char* word;
      QTextFormat::Property width, style, brush;
    } edges[] = {{"\\clbrdrt", QTextFormat::TableCellTopBorder, QTextFormat::TableCellTopBorderStyle, QTextFormat::TableCellTopBorderBrush},
                 {"\\clbrdrl", QTextFormat::TableCellLeftBorder, QTextFormat::TableCellLeftBorderStyle, QTextFormat::TableCellLeftBorderBrush},
                 {"\\clbrdrb", QTextFormat::TableCellBottomBorder, QTextFormat::TableCellBottomBorderStyle, QTextFormat::TableCellBottomBorderBrush},
                 {"\\clbrdrr", QTextFormat::TableCellRightBorder, QTextFormat::TableCellRightBorderStyle, QTextFormat::TableCellRightBorderBrush}};
    QByteArray out;
    for (const auto& e : edges) {
      const double width = cell.hasProperty(e.width) ? cell.doubleProperty(e.width) : table.border();
      const auto style = cell.hasProperty(e.style) ? QTextFrameFormat::BorderStyle(cell.intProperty(e.style)) : table.borderStyle();
      if (width <= 0 || style == QTextFrameFormat::BorderStyle_None) continue;
      const QBrush brush = cell.hasProperty(e.brush) ? cell.brushProperty(e.brush) : table.borderBrush();
      out += e.word;
      out += style == QTextFrameFormat::BorderStyle_Dotted ? "\\brdrdot"
             : style == QTextFrameFormat::BorderStyle_Dashed ? "\\brdrdash"
             : style == QTextFrameFormat::BorderStyle_Double ? "\\brdrdb"
                                                             : "\\brdrs";
      out += "\\brdrw" + QByteArray::number(qBound(1, qRound(width * 1440.0 / layoutDpi()), 75));
      if (brush.style() != Qt::NoBrush && brush.color() != Qt::black) out += "\\brdrcf" + QByteArray::number(colorIndex(brush.color()));
    }
    return out;
  }

  void writeTable(QTextTable* table, QByteArray& out) {
    const QList<QTextLength> widths = table->format().columnWidthConstraints();
    const double fallback = 1440.0 * 16.0 / 2.54 / qMax(1, table->columns());
    // A column is never narrower than its longest word: the layout on screen widens it so, and other
    // readers would break the word inside ("Not|e") at the width it was given.
    const QList<double> needed = columnsNeeded(table);
    // The cells' inner margin as on screen: a wider one makes other readers wrap words the column fits.
    const QByteArray rand = layoutTwips(qMax(0.0, table->format().cellPadding()));
    for (int r = 0; r < table->rows(); ++r) {
      out += "\\trowd\\trgaph" + rand;
      // A row's height as other readers know it: negative for an exact one.
      bool exact = false;
      if (const double mm = Document::rowHeight(table, r, &exact); mm > 0)
        out += "\\trrh" + QByteArray::number((exact ? -1 : 1) * qRound(mm * 1440.0 / 25.4));
      double right = 0;
      for (int c = 0; c < table->columns(); ++c) {
        const QTextTableCell cell = table->cellAt(r, c);
        const QTextLength w = c < widths.size() ? widths.at(c) : QTextLength();
        right += qMax(w.type() == QTextLength::FixedLength ? w.rawValue() * 1440.0 / layoutDpi() : fallback,
                      needed.value(c) * 1440.0 / layoutDpi());
        if (cell.column() + cell.columnSpan() - 1 != c) continue;
        out += cellBorders(table->format(), cell.format());
        // A transparent background (as pasted HTML has it) is no background: as a colour it is black.
        if (const QBrush shade = cell.format().background(); shade.style() != Qt::NoBrush && shade.color().alpha() > 0)
          out += "\\clcbpat" + QByteArray::number(colorIndex(shade.color()));
        out += "\\cellx" + QByteArray::number(qRound(right));
      }
      out += '\n';
      for (int c = 0; c < table->columns(); ++c) {
        const QTextTableCell cell = table->cellAt(r, c);
        if (cell.column() != c) continue;
        if (cell.row() == r) writeChildren(cell.begin(), out, true);
        out += "\\cell\n";
      }
      out += "\\row\n";
    }
    out += "\\pard\n";
  }

  const Document& m_source;
  QTextDocument* m_body = nullptr;
  QList<PageImage> m_everyPage;
  QHash<int, QList<PageImage>> m_anchored;  // by the number of the body's paragraph they stand in
  QByteArray m_pendingShapes;
  QList<QTextList*> m_lists;
  QStringList m_fonts;
  QList<QColor> m_colors;
};

QString decodeText(const QByteArray& data) {
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString s = utf8.decode(data);
  if (!utf8.hasError()) return s;
  QStringDecoder cp1252("windows-1252");
  return cp1252.isValid() ? QString(cp1252.decode(data)) : QString::fromLatin1(data);
}

}  // namespace

QByteArray saveNative(const Document& doc) {
  QByteArray out;
  QXmlStreamWriter w(&out);
  w.setAutoFormatting(true);
  w.setAutoFormattingIndent(1);
  w.writeStartDocument();
  w.writeStartElement(QStringLiteral("wpdoc"));
  w.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
  const PageSetup page = doc.pageSetup();
  w.writeStartElement(QStringLiteral("page"));
  w.writeAttribute(QStringLiteral("width"), num(page.paperMm.width()));
  w.writeAttribute(QStringLiteral("height"), num(page.paperMm.height()));
  w.writeAttribute(QStringLiteral("left"), num(page.marginsMm.left()));
  w.writeAttribute(QStringLiteral("top"), num(page.marginsMm.top()));
  w.writeAttribute(QStringLiteral("right"), num(page.marginsMm.right()));
  w.writeAttribute(QStringLiteral("bottom"), num(page.marginsMm.bottom()));
  w.writeAttribute(QStringLiteral("header"), num(page.headerMm));
  w.writeAttribute(QStringLiteral("footer"), num(page.footerMm));
  w.writeAttribute(QStringLiteral("firstpage"), page.differentFirstPage ? QStringLiteral("1") : QStringLiteral("0"));
  w.writeEndElement();
  w.writeStartElement(QStringLiteral("variables"));
  const QMap<QString, QString> vars = doc.variables();
  for (auto it = vars.cbegin(); it != vars.cend(); ++it) {
    w.writeStartElement(QStringLiteral("var"));
    w.writeAttribute(QStringLiteral("name"), it.key());
    writeTextContent(w, it.value());
    w.writeEndElement();
  }
  w.writeEndElement();
  Writer writer(w);
  for (int i = 0; i < 4; ++i) writer.writeText(doc.text(Part(i)), kPartNames[i]);
  if (doc.hasOwnStyles()) writer.writeStyles(doc.styles());
  writer.writeFormats();
  w.writeStartElement(QStringLiteral("images"));
  for (const QString& name : doc.imageNames()) {
    w.writeStartElement(QStringLiteral("image"));
    w.writeAttribute(QStringLiteral("name"), name);
    w.writeCharacters(QString::fromLatin1(doc.imageData(name).toBase64()));
    w.writeEndElement();
  }
  w.writeEndElement();
  w.writeStartElement(QStringLiteral("pageimages"));
  for (const PageImage& img : doc.pageImages()) {
    w.writeStartElement(QStringLiteral("image"));
    w.writeAttribute(QStringLiteral("page"), QString::number(img.page));
    w.writeAttribute(QStringLiteral("x"), num(img.rectMm.x()));
    w.writeAttribute(QStringLiteral("y"), num(img.rectMm.y()));
    w.writeAttribute(QStringLiteral("width"), num(img.rectMm.width()));
    w.writeAttribute(QStringLiteral("height"), num(img.rectMm.height()));
    if (!img.behindText) w.writeAttribute(QStringLiteral("front"), QStringLiteral("1"));
    if (img.wrap) w.writeAttribute(QStringLiteral("wrap"), QStringLiteral("both"));
    w.writeCharacters(QString::fromLatin1(img.data.toBase64()));
    w.writeEndElement();
  }
  w.writeEndElement();
  w.writeEndElement();
  w.writeEndDocument();
  return out;
}

bool loadNative(Document& doc, const QByteArray& data, QString* error) {
  doc.clear();
  QDomDocument dom;
  QString parseError;
  if (!sys::parseXml(data, dom, parseError) || dom.documentElement().tagName() != QLatin1String("wpdoc")) {
    // A shape no parser or tree is given says so; other faults mean the file is no document of ours.
    QString shape = sys::xmlShapeProblem(data);
    if (shape.isEmpty()) shape = sys::xmlTreeProblem(data);
    if (error) *error = shape.isEmpty() ? notOurs() : shape;
    return false;
  }
  const QDomElement root = dom.documentElement();
  const QDomElement pe = root.firstChildElement(QStringLiteral("page"));
  PageSetup page;
  if (!pe.isNull()) {
    auto n = [&](const char* a, double d) {
      bool ok = false;
      const double v = pe.attribute(QString::fromLatin1(a)).toDouble(&ok);
      return ok ? v : d;
    };
    page.paperMm = QSizeF(n("width", 210), n("height", 297));
    page.marginsMm = QMarginsF(n("left", 25), n("top", 20), n("right", 20), n("bottom", 20));
    page.headerMm = n("header", 10);
    page.footerMm = n("footer", 10);
    page.differentFirstPage = pe.attribute(QStringLiteral("firstpage")) == QLatin1String("1");
  }
  for (QDomElement v = root.firstChildElement(QStringLiteral("variables")).firstChildElement(QStringLiteral("var")); !v.isNull();
       v = v.nextSiblingElement(QStringLiteral("var")))
    doc.setVariable(v.attribute(QStringLiteral("name")), readTextContent(v));
  for (QDomElement i = root.firstChildElement(QStringLiteral("images")).firstChildElement(QStringLiteral("image")); !i.isNull();
       i = i.nextSiblingElement(QStringLiteral("image")))
    doc.setImage(i.attribute(QStringLiteral("name")), QByteArray::fromBase64(i.text().toLatin1()));
  QList<PageImage> pageImages;
  for (QDomElement i = root.firstChildElement(QStringLiteral("pageimages")).firstChildElement(QStringLiteral("image")); !i.isNull();
       i = i.nextSiblingElement(QStringLiteral("image"))) {
    PageImage img;
    img.page = i.attribute(QStringLiteral("page")).toInt();
    img.rectMm = QRectF(i.attribute(QStringLiteral("x")).toDouble(), i.attribute(QStringLiteral("y")).toDouble(),
                        i.attribute(QStringLiteral("width")).toDouble(), i.attribute(QStringLiteral("height")).toDouble());
    img.data = QByteArray::fromBase64(i.text().toLatin1());
    img.behindText = i.attribute(QStringLiteral("front")) != QLatin1String("1");
    img.wrap = i.attribute(QStringLiteral("wrap")) == QLatin1String("both");
    pageImages.append(img);
  }
  doc.setPageImages(pageImages);
  if (doc.picturesOverBudget()) {
    doc.clear();
    if (error) *error = Document::picturesTooLargeText();
    return false;
  }
  Reader reader(root.firstChildElement(QStringLiteral("formats")));
  for (QDomElement t = root.firstChildElement(QStringLiteral("text")); !t.isNull(); t = t.nextSiblingElement(QStringLiteral("text"))) {
    const QString part = t.attribute(QStringLiteral("part"));
    for (int i = 0; i < 4; ++i)
      if (part == QLatin1String(kPartNames[i])) reader.readText(doc.text(Part(i)), t);
    if (reader.failed()) {
      doc.clear();
      if (error) *error = QStringLiteral("Das Dokument enthält Tabellen, die zu groß oder zu tief verschachtelt sind.");
      return false;
    }
  }
  const QList<Style> styles = reader.readStyles(root.firstChildElement(QStringLiteral("styles")));
  if (!styles.isEmpty()) doc.setStyles(styles);
  doc.setPageSetup(saneSetup(page));
  doc.clearUndoStacks();
  doc.setModified(false);
  return true;
}

FileFormat detectFormat(const QByteArray& data) {
  const QByteArray head = data.left(512).trimmed();
  if (head.startsWith("{\\rtf")) return FileFormat::Rtf;
  if (head.startsWith("<?xml") && data.left(1024).contains("<wpdoc")) return FileFormat::Native;
  if (head.startsWith("<wpdoc")) return FileFormat::Native;
  const QString text = decodeText(data.left(4096));
  if (text.contains(QLatin1String("<html"), Qt::CaseInsensitive) || Qt::mightBeRichText(text)) return FileFormat::Html;
  return FileFormat::PlainText;
}

bool loadAny(Document& doc, const QByteArray& data, QString* error) {
  switch (detectFormat(data)) {
    case FileFormat::Native:
      return loadNative(doc, data, error);
    case FileFormat::Html:
      fromHtml(doc, decodeText(data));
      if (!doc.picturesOverBudget()) return true;
      doc.clear();
      if (error) *error = Document::picturesTooLargeText();
      return false;
    case FileFormat::Rtf:
      return fromRtf(doc, data, error);
    case FileFormat::PlainText:
      fromPlainText(doc, decodeText(data));
      return true;
  }
  return false;
}

// The text with each match of re replaced by what `with` makes of it.
static QString replaceMatches(const QString& text, const QRegularExpression& re,
                              const std::function<QString(const QRegularExpressionMatch&)>& with) {
  QString out;
  qsizetype from = 0;
  for (auto it = re.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += QStringView(text).mid(from, m.capturedStart() - from);
    out += with(m);
    from = m.capturedEnd();
  }
  out += QStringView(text).mid(from);
  return out;
}

// Qt's HTML made plain for other readers: one style attribute to an element, lengths with units, a
// table border of at least one pixel, lists indented as their readers indent them.
static QString plainHtml(QString html) {
  static const QRegularExpression tag(QStringLiteral("<[a-zA-Z][a-zA-Z0-9]*(?:[^>\"']|\"[^\"]*\"|'[^']*')*>"));
  static const QRegularExpression style(QStringLiteral("\\sstyle=\"([^\"]*)\""));
  static const QRegularExpression unitless(QStringLiteral("(padding(?:-left|-right|-top|-bottom)?:\\s*-?[\\d.]+)(;|\")"));
  static const QRegularExpression border(QStringLiteral("(<table[^>]*\\sborder=\")([\\d.]+)\""));
  static const QRegularExpression listIndent(QStringLiteral("(<[ou]l[^>]*style=\"[^\"]*?)\\s*margin-left:\\s*0px;([^\"]*?)\\s*-qt-list-indent:\\s*\\d+;"));
  static const QRegularExpression blockIndent(QStringLiteral("-qt-block-indent:\\s*(\\d+)"));
  static const QRegularExpression marginLeft(QStringLiteral("[\\s\"]margin-left:\\s*(-?[\\d.]+)px"));
  static const QRegularExpression qtProperty(QStringLiteral("\\s*-qt-(?!paragraph-type)[a-z-]+:[^;\"]*;?"));
  return replaceMatches(html, tag, [&](const QRegularExpressionMatch& m) {
    QString t = m.captured();
    QStringList styles;
    for (auto s = style.globalMatch(t); s.hasNext();) styles << s.next().captured(1).trimmed();
    if (styles.size() > 1) {
      t.remove(style);
      t.insert(t.endsWith(QLatin1String("/>")) ? t.size() - 2 : t.size() - 1, QStringLiteral(" style=\"%1\"").arg(styles.join(QLatin1Char(' '))));
    }
    t.replace(unitless, QStringLiteral("\\1px\\2"));
    t.replace(listIndent, QStringLiteral("\\1\\2"));
    // Qt's own properties confuse other readers (a paragraph can vanish): an indent becomes a margin;
    // the mark of an empty paragraph stays for our own reading.
    if (const QRegularExpressionMatch i = blockIndent.match(t); i.hasMatch() && i.captured(1).toInt() > 0) {
      const QRegularExpressionMatch m = marginLeft.match(t);
      const double left = (m.hasMatch() ? m.captured(1).toDouble() : 0) + 40.0 * i.captured(1).toInt();
      if (m.hasMatch()) t.replace(m.capturedStart(1), m.capturedLength(1), QString::number(left));
    }
    t.remove(qtProperty);
    if (const QRegularExpressionMatch b = border.match(t); b.hasMatch() && b.captured(2).toDouble() > 0)
      t.replace(b.capturedStart(2), b.capturedLength(2), QString::number(qMax(1, qRound(b.captured(2).toDouble()))));
    return t;
  });
}

QString toHtml(const Document& doc) {
  QObject owner;
  QTextDocument* body = flattened(doc, Part::Body, &owner);
  // The body's own attributes (widow control) would make the page one table, and a page break in a
  // table is no page break.
  QTextFrameFormat plain;
  plain.setMargin(body->documentMargin());
  body->rootFrame()->setFrameFormat(plain);
  QString html = plainHtml(body->toHtml());
  // The pictures go into the page itself, so that it needs no files beside it.
  for (const QString& name : doc.imageNames()) {
    const QString src = QStringLiteral("src=\"%1\"").arg(name);
    if (!html.contains(src)) continue;
    const OutPicture p = outPicture(doc.imageData(name));
    const QString url = p.data.isEmpty() ? QString()
                                         : QStringLiteral("data:image/%1;base64,").arg(QLatin1String(p.jpeg ? "jpeg" : "png")) +
                                               QString::fromLatin1(p.data.toBase64());
    html.replace(src, QStringLiteral("src=\"%1\"").arg(url));
  }
  return html;
}

QString toPlainText(const Document& doc) {
  QObject owner;
  // Pictures have no text: their placeholder character is no text of the file either, nor the
  // zero-width mark of a bookmark.
  return flattened(doc, Part::Body, &owner)->toPlainText().remove(QChar::ObjectReplacementCharacter).remove(QChar(0x200B));
}

QByteArray toRtf(const Document& doc) {
  QObject owner;
  // With a first page of its own, RTF readers show that page only the first-page header and footer:
  // our one footer goes into both.
  QTextDocument* footer = flattened(doc, Part::Footer, &owner, true);
  return RtfWriter(doc).write(flattened(doc, Part::Body, &owner, true), doc.pageSetup(),
                              {{"header", flattened(doc, Part::Header, &owner, true)},
                               {"headerf", flattened(doc, Part::FirstHeader, &owner, true)},
                               {"footer", footer},
                               {"footerf", footer}});
}

// How deep the tables of an HTML text lie inside each other.
static int htmlTableDepth(const QString& html) {
  static const QRegularExpression tag(QStringLiteral("<(/?)table\\b"), QRegularExpression::CaseInsensitiveOption);
  int depth = 0, deepest = 0;
  for (auto it = tag.globalMatch(html); it.hasNext();) {
    depth = qMax(0, depth + (it.next().capturedView(1).isEmpty() ? 1 : -1));
    deepest = qMax(deepest, depth);
  }
  return deepest;
}

void fromHtml(Document& doc, const QString& html) {
  doc.clear();
  // Pictures in the page (data: URLs) are decoded through the checked reader and kept with the
  // document; one longer than any picture we take, or no picture, is left out.
  static const QRegularExpression dataUrl(QStringLiteral("src\\s*=\\s*([\"'])data:([^\"',;]*)((?:;[^\"',;]*)*),([^\"']*)\\1"),
                                          QRegularExpression::CaseInsensitiveOption);
  const QString text = replaceMatches(html, dataUrl, [&doc](const QRegularExpressionMatch& m) {
    QString name;
    const QStringView payload = m.capturedView(4);
    if (m.capturedView(3).contains(QLatin1String(";base64"), Qt::CaseInsensitive) && payload.size() <= kMaxHtmlPicture) {
      const QByteArray data = QByteArray::fromBase64(payload.toLatin1());
      if (!doc.budgetedPicture(data).isNull()) name = doc.addImage(data);
    }
    return QStringLiteral("src=\"%1\"").arg(name);
  });
  if (htmlTableDepth(text) > kMaxNesting) {
    // Tables nested deeper than the layout can take keep their text, without the tables.
    QTextDocument parsed;
    parsed.setHtml(text);
    fromPlainText(doc, parsed.toPlainText());
    return;
  }
  doc.body()->setHtml(text);
  doc.body()->setDocumentMargin(0);
  doc.clearUndoStacks();
  doc.setModified(false);
}

void fromPlainText(Document& doc, const QString& text) {
  doc.clear();
  QString t = text;
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  doc.body()->setPlainText(t);
  doc.body()->setDocumentMargin(0);
  doc.clearUndoStacks();
  doc.setModified(false);
}

FileFormat formatOfFileName(const QString& fileName) {
  const QString ext = QFileInfo(fileName).suffix().toLower();
  if (ext == QLatin1String("rtf")) return FileFormat::Rtf;
  if (ext == QLatin1String("htm") || ext == QLatin1String("html")) return FileFormat::Html;
  if (ext == QLatin1String("txt")) return FileFormat::PlainText;
  return FileFormat::Native;
}

bool loadFile(Document& doc, const QString& fileName, QString* error) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("Die Datei \"%1\" konnte nicht gelesen werden.").arg(QFileInfo(fileName).fileName());
    return false;
  }
  QString why;
  if (!loadAny(doc, f.readAll(), &why)) {
    if (error) *error = QStringLiteral("Die Datei \"%1\" konnte nicht gelesen werden: %2").arg(QFileInfo(fileName).fileName(), why);
    return false;
  }
  doc.setFileName(QFileInfo(fileName).absoluteFilePath());
  return true;
}

bool saveFile(const Document& doc, const QString& fileName, QString* error) {
  QByteArray data;
  switch (formatOfFileName(fileName)) {
    case FileFormat::Rtf:
      data = toRtf(doc);
      break;
    case FileFormat::Html:
      data = toHtml(doc).toUtf8();
      break;
    case FileFormat::PlainText:
      data = toPlainText(doc).toUtf8();
      break;
    case FileFormat::Native:
      data = saveNative(doc);
      break;
  }
  QString reason;
  if (!sys::writeFile(fileName, data, &reason)) {
    if (error)
      *error = QStringLiteral("Die Datei \"%1\" konnte nicht gespeichert werden.").arg(QFileInfo(fileName).fileName()) +
               (reason.isEmpty() ? QString() : QLatin1Char(' ') + reason);
    return false;
  }
  return true;
}

QStringList lostInFormat(const Document& doc, FileFormat format) {
  if (format == FileFormat::Native) return {};
  bool pictures[kPartCount] = {}, turned = false, links = false, lists = false, tabs = false, frames = false, tables = false;
  for (int i = 0; i < kPartCount; ++i)
    for (QTextBlock b = doc.text(Part(i))->begin(); b.isValid(); b = b.next()) {
      lists = lists || b.textList();
      tabs = tabs || !b.blockFormat().tabPositions().isEmpty();
      frames = frames || Border::of(b.blockFormat()).sides != 0;
      tables = tables || QTextCursor(b).currentTable();
      for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat f = it.fragment().charFormat();
        pictures[i] = pictures[i] || f.isImageFormat();
        turned = turned || f.objectType() == TurnedTextObject;
        links = links || (f.isAnchor() && (!f.anchorHref().isEmpty() || !f.anchorNames().isEmpty()));
      }
    }
  const bool html = format == FileFormat::Html, plain = format == FileFormat::PlainText;
  const bool headers = !doc.text(Part::Header)->isEmpty() || !doc.text(Part::FirstHeader)->isEmpty() ||
                       !doc.text(Part::Footer)->isEmpty();
  QStringList lost;
  if (plain && std::any_of(std::begin(pictures), std::end(pictures), [](bool b) { return b; }))
    lost << QStringLiteral("alle Bilder");
  if ((html || plain) && !doc.pageImages().isEmpty()) lost << QStringLiteral("die an der Seite verankerten Bilder");
  if ((html || plain) && headers) lost << QStringLiteral("Kopf- und Fußzeilen mit ihren Bildern");
  if ((html || plain) && doc.sectionCount() > 1) lost << QStringLiteral("Abschnitte mit eigenem Seitenformat");
  if (plain && lists) lost << QStringLiteral("Aufzählungszeichen und Nummerierungen");
  if (plain && tables) lost << QStringLiteral("Tabellen (es bleibt der Text ihrer Zellen)");
  if (tabs && (html || plain)) lost << QStringLiteral("Tabulatoren mit ihren Positionen");
  if (frames) lost << QStringLiteral("Rahmen und Schattierung von Absätzen");
  if (!doc.fields().isEmpty())
    lost << QStringLiteral("Serienbrief- und Eingabefelder (sie werden zu festem Text: es bleibt, was sie zeigen)");
  const QList<TextObject> objects = doc.textObjects();
  if (std::any_of(objects.begin(), objects.end(),
                  [&](const TextObject& o) { return format != FileFormat::Rtf || !isPageField(o.name); }))
    lost << QStringLiteral("Textobjekte wie Datum, Seitenzahl oder Ankreuzfeld (es bleibt ihr jetziger Text)");
  if (turned) lost << QStringLiteral("gedrehte Spaltentitel (der Text bleibt, aber waagerecht)");
  if (links && !html) lost << QStringLiteral("Textmarken und Verweise (Hyperlinks)");
  if (!doc.variables().isEmpty()) lost << QStringLiteral("Dokumentvariablen (z. B. ein Hintergrundbild)");
  return lost;
}

bool confirmFormatLoss(const Document& doc, const QString& fileName) {
  const FileFormat format = formatOfFileName(fileName);
  const QStringList lost = lostInFormat(doc, format);
  if (lost.isEmpty()) return true;
  static const char* const names[] = {"", "HTML", "Nur Text", "RTF"};
  QString content = QStringLiteral("In der Datei <b>%1</b> gehen verloren:<br>").arg(QFileInfo(fileName).fileName().toHtmlEscaped());
  for (const QString& what : lost) content += QStringLiteral("• ") + what.toHtmlEscaped() + QStringLiteral("<br>");
  content += QStringLiteral("<br>Um alles zu behalten, speichern Sie den Text als KLW Text-Dokument (*.klwdoc).");
  return ui::confirmAction(QCoreApplication::applicationName(), ui::Icon::Warning,
                           QStringLiteral("Das Format \"%1\" kann nicht alles aufnehmen").arg(QLatin1String(names[int(format)])),
                           content, QStringLiteral("Trotzdem speichern"));
}

void copyDocument(Document& target, const Document& source) {
  loadNative(target, saveNative(source));
  target.setFileName(source.fileName());
}

}  // namespace wp
