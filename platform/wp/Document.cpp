#include "platform/wp/Document.h"

#include "platform/image/PictureReader.h"

#include <QAbstractTextDocumentLayout>
#include <QCryptographicHash>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QPaintDevice>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextObjectInterface>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>
#include <QUrl>
#include <optional>

namespace wp {

double layoutDpi() {
  if (qApp && !QCoreApplication::testAttribute(Qt::AA_Use96Dpi)) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->logicalDotsPerInchY();
  }
  return 96.0;
}

double mmToLayout(double mm) { return mm * layoutDpi() / 25.4; }

QTextCharFormat plainFormat(QTextCharFormat format) {
  format.setObjectType(QTextFormat::NoObject);
  for (int p : {FieldKindProperty, FieldNameProperty, FieldBeforeProperty, FieldAfterProperty, ObjectNameProperty,
                ObjectSourceProperty, ObjectParamsProperty, ObjectTextProperty})
    format.clearProperty(p);
  return format;
}

void splitParagraph(QTextCursor& cursor) {
  QTextBlockFormat next = cursor.blockFormat();
  next.setPageBreakPolicy(next.pageBreakPolicy() & ~QTextFormat::PageBreak_AlwaysBefore);
  if (next.pageBreakPolicy() == QTextFormat::PageBreak_Auto) next.clearProperty(QTextFormat::PageBreakPolicy);
  cursor.insertBlock(next);
}

namespace {

constexpr int kPartCount = 4;
constexpr double kFar = 1e6;  // layout pixels beyond any page
// Where the flow's shift for an empty paragraph before a table starts, below the paragraph's top (and
// the table's, which Qt puts there): the paragraph stays, the table's rows move.
constexpr double kEmptyLineShiftStart = 0.01;

QString normalizedBreaks(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QChar('\r'), QChar('\n'));
  return text;
}

// Text of a range as the merge sees it: paragraph and line breaks as "\n".
QString rangeText(QTextDocument* doc, int from, int to) {
  if (to <= from) return {};
  QTextCursor c(doc);
  c.setPosition(from);
  c.setPosition(to, QTextCursor::KeepAnchor);
  QString s = c.selectedText();
  s.replace(QChar::ParagraphSeparator, QChar('\n'));
  s.replace(QChar::LineSeparator, QChar('\n'));
  return s;
}

// A font whose size comes out right on painter's device while the painter is scaled from layout pixels.
QFont fontForPainter(QFont font, const QPainter& painter) {
  const QPaintDevice* device = painter.device();
  const double deviceDpi = device ? device->logicalDpiY() : layoutDpi();
  if (deviceDpi > 0 && font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * layoutDpi() / deviceDpi);
  return font;
}

}  // namespace

// Sizes and paints the field markers and text objects of every text of one document.
class Document::ObjectHandler : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)
 public:
  ObjectHandler(Document* owner) : QObject(owner), m_doc(owner) {}

  int paintingPage = -1;  // page being painted, for objects in headers and footers
  PaintTarget paintingTarget = PaintTarget::Screen;

  // What the start marker of an empty merge field shows in its place (the field preview).
  QString previewOf(QTextDocument* doc, int pos, const QTextFormat& format) const {
    if (!doc || !m_doc->m_fieldPreview || format.objectType() != FieldStartObject ||
        format.intProperty(FieldKindProperty) != int(FieldKind::Merge) || pos + 2 >= doc->characterCount() ||
        doc->characterAt(pos + 1) != QChar::ObjectReplacementCharacter)
      return {};
    // The fragments, not a cursor: a cursor would lay the line out, which asks here again.
    const QTextBlock block = doc->findBlock(pos + 1);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      if (f.position() > pos + 1 || pos + 1 >= f.position() + f.length()) continue;
      if (f.charFormat().objectType() != FieldEndObject) return {};
      return m_doc->m_fieldPreview(format.stringProperty(FieldNameProperty));
    }
    return {};
  }

  QSizeF intrinsicSize(QTextDocument* doc, int pos, const QTextFormat& format) override {
    const QTextCharFormat cf = format.toCharFormat();
    const QFontMetricsF fm(cf.font());
    if (format.objectType() == FieldStartObject || format.objectType() == FieldEndObject) {
      const double brackets = m_doc->m_brackets ? fm.horizontalAdvance(bracket(format)) : 0;
      const QString preview = previewOf(doc, pos, format);
      return QSizeF(brackets + (preview.isEmpty() ? 0 : fm.horizontalAdvance(preview)), fm.ascent());
    }
    if (format.objectType() == TurnedTextObject)
      return QSizeF(fm.height(), fm.horizontalAdvance(format.stringProperty(ObjectTextProperty)));
    const TextObjectLook look = lookAt(doc, pos, format, paintingPage < 0 ? 0 : paintingPage);
    QFont font = cf.font();
    if (!look.fontFamily.isEmpty()) font.setFamilies({look.fontFamily});
    const QFontMetricsF lm(font);
    return QSizeF(lm.horizontalAdvance(look.text), fm.ascent());
  }

  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int pos, const QTextFormat& format) override {
    const QTextCharFormat cf = format.toCharFormat();
    painter->save();
    if (format.objectType() == FieldStartObject || format.objectType() == FieldEndObject) {
      painter->setFont(fontForPainter(cf.font(), *painter));
      double x = rect.left();
      if (m_doc->m_brackets) {
        painter->setPen(Qt::red);
        painter->drawText(QPointF(x, rect.bottom()), bracket(format));
        x += QFontMetricsF(cf.font()).horizontalAdvance(bracket(format));
      }
      if (const QString preview = previewOf(doc, pos, format); !preview.isEmpty()) {
        painter->setPen(paintingTarget != PaintTarget::Screen ? QColor(Qt::black) : QColor(0x80, 0x80, 0x80));
        painter->drawText(QPointF(x, rect.bottom()), preview);
      }
      painter->restore();
      return;
    }
    if (format.objectType() == TurnedTextObject) {
      // Turned a quarter left about the object's bottom left corner: the line's ascent then lies to the
      // left of the baseline, so the baseline moves right by it.
      const QFontMetricsF fm(cf.font());
      painter->translate(rect.left() + fm.ascent(), rect.bottom());
      painter->rotate(-90);
      painter->setFont(fontForPainter(cf.font(), *painter));
      painter->setPen(cf.foreground().style() != Qt::NoBrush ? cf.foreground().color() : QColor(Qt::black));
      painter->drawText(QPointF(0, 0), format.stringProperty(ObjectTextProperty));
      painter->restore();
      return;
    }
    int page = paintingPage;
    if (doc == m_doc->body() && page < 0) page = m_doc->pageAtY(rect.top() + 1);
    const TextObjectLook look = lookAt(doc, pos, format, page < 0 ? 0 : page);
    QFont font = cf.font();
    if (!look.fontFamily.isEmpty()) font.setFamilies({look.fontFamily});
    if (look.background.isValid()) painter->fillRect(rect, look.background);
    painter->setFont(fontForPainter(font, *painter));
    const QColor color = look.color.isValid() ? look.color
                         : cf.foreground().style() != Qt::NoBrush ? cf.foreground().color()
                                                                    : QColor(Qt::black);
    painter->setPen(color);
    painter->drawText(QPointF(rect.left(), rect.bottom()), look.text);
    painter->restore();
  }

 private:
  static QString bracket(const QTextFormat& format) {
    return format.objectType() == FieldStartObject ? QStringLiteral("[") : QStringLiteral("]");
  }

  TextObjectLook lookAt(QTextDocument* doc, int pos, const QTextFormat& format, int page) const {
    TextObject obj;
    obj.part = m_doc->partOf(doc);
    obj.position = pos;
    obj.name = format.stringProperty(ObjectNameProperty);
    obj.source = format.stringProperty(ObjectSourceProperty);
    obj.params = format.stringProperty(ObjectParamsProperty);
    obj.text = format.stringProperty(ObjectTextProperty);
    return m_doc->lookOf(obj, page);
  }

  Document* m_doc;
};

namespace {

// A picture as the texts show it: a refused or unreadable one as an empty space, never a null picture,
// for which the text layout would load the picture's name as a file with Qt's unchecked reader.
QImage shownPicture(const QImage& picture) {
  if (!picture.isNull()) return picture;
  QImage empty(1, 1, QImage::Format_ARGB32);
  empty.fill(Qt::transparent);
  return empty;
}

// A text that decodes the pictures it does not hold (those named by imported HTML: a data: URL or a
// file) through the checked reader, never through Qt's own loader, and loads nothing else.
class CheckedText : public QTextDocument {
 public:
  using QTextDocument::QTextDocument;

 protected:
  QVariant loadResource(int type, const QUrl& name) override {
    // Style sheets an HTML file links to are not read: Qt would read any file they name whole, a
    // device without end, a pipe waiting for a writer.
    if (type != QTextDocument::ImageResource) return {};
    if (name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0) {
      // data:[type][;base64],bytes
      const QString path = name.path(QUrl::FullyDecoded);
      const qsizetype comma = path.indexOf(QLatin1Char(','));
      QByteArray bytes;
      if (comma >= 0) {
        const QByteArray payload = path.mid(comma + 1).toLatin1();
        bytes = path.left(comma).endsWith(QLatin1String(";base64"), Qt::CaseInsensitive) ? QByteArray::fromBase64(payload)
                                                                                        : payload;
      }
      return shownPicture(image::readPicture(bytes));
    }
    const QString file = name.isLocalFile() ? name.toLocalFile() : name.scheme().isEmpty() ? name.path() : QString();
    return shownPicture(image::readPictureFile(file));
  }
};

}  // namespace

Document::Document(QObject* parent) : QObject(parent) {
  m_handler = new ObjectHandler(this);
  for (int i = 0; i < kPartCount; ++i) {
    m_texts[i] = new CheckedText(this);
    m_texts[i]->setDocumentMargin(0);
    m_texts[i]->setUndoRedoEnabled(true);
    registerHandlers(m_texts[i]);
    connect(m_texts[i], &QTextDocument::contentsChanged, this, &Document::changed);
    connect(m_texts[i], &QTextDocument::undoCommandAdded, this, [this, i] { stepAdded(i); });
    connect(m_texts[i], &QTextDocument::contentsChanged, this, [this, i] { textChanged(i); });
  }
  const auto dirty = [this] {
    m_cellTexts.clear();
    if (!m_paginating) m_slicesDirty = true;
  };
  connect(m_texts[0], &QTextDocument::contentsChanged, this, dirty);
  connect(m_texts[0]->documentLayout(), &QAbstractTextDocumentLayout::update, this, dirty);
  applyPageSize();
}

Document::~Document() = default;

void Document::registerHandlers(QTextDocument* doc) {
  for (int type : {FieldStartObject, FieldEndObject, TextObjectType, TurnedTextObject}) doc->documentLayout()->registerHandler(type, m_handler);
}

QTextDocument* Document::text(Part part) const { return m_texts[int(part)]; }

Part Document::partOf(const QTextDocument* doc) const {
  for (int i = 0; i < kPartCount; ++i)
    if (m_texts[i] == doc) return Part(i);
  return Part::Body;
}

void Document::clear() {
  // Qt's clear() sets the text's cursors aside while it builds the empty text; a pagination run from a
  // change signal in between (a view repaginates on every change) would drop the paragraph cursors of
  // wrapBlocks there and leave them registered once freed. The texts are cleared without signals and
  // the change is told afterwards.
  for (QTextDocument* t : m_texts) {
    {
      const QSignalBlocker still(t);
      t->clear();
    }
    t->setDocumentMargin(0);
  }
  m_slicesDirty = true;
  m_undoTexts.clear();
  m_redoTexts.clear();
  for (const QString& name : m_images.keys())
    for (QTextDocument* t : m_texts) t->addResource(QTextDocument::ImageResource, QUrl(name), QVariant());
  m_images.clear();
  m_variables.clear();
  m_pageImages.clear();
  m_decodedPixels = m_pagePixels = m_pictureBytes = m_pagePictureBytes = 0;
  m_picturesLeftOut = 0;
  m_metafileSeconds = image::kMaxWmfSeconds;
  m_lastPictureData.clear();
  m_lastPicture = QImage();
  m_styles.clear();
  m_page = PageSetup();
  m_fileName.clear();
  m_variablesModified = false;
  applyPageSize();
  setModified(false);
  emit changed();
}

bool Document::isEmpty() const {
  for (QTextDocument* t : m_texts)
    if (!t->isEmpty()) return false;
  return m_pageImages.isEmpty();
}

bool Document::isModified() const {
  if (m_variablesModified) return true;
  for (QTextDocument* t : m_texts)
    if (t->isModified()) return true;
  return false;
}

void Document::clearUndoStacks() {
  for (QTextDocument* t : m_texts) t->clearUndoRedoStacks();
  m_undoTexts.clear();
  m_redoTexts.clear();
}

void Document::stepAdded(int text) {
  if (m_replaying) return;
  m_undoTexts.push_back({text, m_joinDepth > 0 ? m_joinGroup : ++m_lastGroup});
  m_stepAdded = true;
  // A new edit anywhere ends what could be redone everywhere.
  m_redoTexts.clear();
  for (int i = 0; i < kPartCount; ++i)
    if (i != text) m_texts[i]->clearUndoRedoStacks(QTextDocument::RedoStack);
}

void Document::textChanged(int text) {
  // An edit block that changed nothing (a replace that found nothing there) still says so.
  const int revision = m_texts[text]->revision();
  const bool changed = std::exchange(m_revisions[text], revision) != revision;
  if (m_replaying) return;
  if (std::exchange(m_stepAdded, false) || !changed) return;
  // Typing joined to the text's last step (Qt merges adjacent typing) makes that step the document's
  // last edit.
  if (!m_texts[text]->isUndoAvailable() || m_undoTexts.empty() || m_undoTexts.back().text == text) return;
  const auto last = std::find_if(m_undoTexts.rbegin(), m_undoTexts.rend(), [text](const Step& s) { return s.text == text; });
  if (last == m_undoTexts.rend()) return;
  m_undoTexts.erase(std::next(last).base());
  m_undoTexts.push_back({text, m_joinDepth > 0 ? m_joinGroup : ++m_lastGroup});
  m_redoTexts.clear();
  for (int i = 0; i < kPartCount; ++i)
    if (i != text) m_texts[i]->clearUndoRedoStacks(QTextDocument::RedoStack);
}

void Document::beginJoinedStep() {
  if (m_joinDepth++ == 0) m_joinGroup = ++m_lastGroup;
}

void Document::endJoinedStep() {
  if (m_joinDepth > 0) --m_joinDepth;
}

// Steps of a text whose own history was cleared meanwhile are passed over.
void Document::dropUnavailable(std::vector<Step>& steps, bool redo) {
  const auto available = [this, redo](const Step& s) {
    return redo ? m_texts[s.text]->isRedoAvailable() : m_texts[s.text]->isUndoAvailable();
  };
  while (!steps.empty() && !available(steps.back())) steps.pop_back();
}

int Document::lastTextOf(const std::vector<Step>& steps, bool redo) const {
  const auto available = [this, redo](const Step& s) {
    return redo ? m_texts[s.text]->isRedoAvailable() : m_texts[s.text]->isUndoAvailable();
  };
  auto top = std::find_if(steps.rbegin(), steps.rend(), available);
  if (top == steps.rend()) return -1;
  // The group is replayed from the top of its history down: the caret ends at its deepest step.
  int text = top->text;
  for (auto i = top; i != steps.rend() && i->group == top->group; ++i)
    if (available(*i)) text = i->text;
  return text;
}

QTextDocument* Document::undoText() const {
  const int text = lastTextOf(m_undoTexts, false);
  return text < 0 ? nullptr : m_texts[text];
}

QTextDocument* Document::redoText() const {
  const int text = lastTextOf(m_redoTexts, true);
  return text < 0 ? nullptr : m_texts[text];
}

bool Document::undo(QTextCursor& cursor) { return replay(cursor, false); }
bool Document::redo(QTextCursor& cursor) { return replay(cursor, true); }

bool Document::replay(QTextCursor& cursor, bool redo) {
  std::vector<Step>& from = redo ? m_redoTexts : m_undoTexts;
  std::vector<Step>& to = redo ? m_undoTexts : m_redoTexts;
  dropUnavailable(from, redo);
  const int caretText = lastTextOf(from, redo);
  if (caretText < 0 || cursor.document() != m_texts[caretText]) return false;
  const int group = from.back().group;
  const QScopedValueRollback<bool> replaying(m_replaying, true);
  while (!from.empty() && from.back().group == group) {
    const Step step = from.back();
    from.pop_back();
    QTextDocument* t = m_texts[step.text];
    if (!(redo ? t->isRedoAvailable() : t->isUndoAvailable())) continue;
    to.push_back(step);
    // Only the caret's text moves the caret; the other parts of the step are replayed where they were.
    QTextCursor elsewhere(t);
    QTextCursor& c = step.text == caretText ? cursor : elsewhere;
    if (redo)
      t->redo(&c);
    else
      t->undo(&c);
  }
  return true;
}

void Document::setModified(bool modified) {
  for (QTextDocument* t : m_texts) t->setModified(modified);
  m_variablesModified = modified;
}

void Document::setPageSetup(const PageSetup& page) {
  m_page = page;
  applyPageSize();
  emit changed();
}

QSizeF Document::bodySizeLayout() const { return bodySizeLayout(m_page); }

QSizeF Document::bodySizeLayout(const PageSetup& page) {
  const QMarginsF& m = page.marginsMm;
  return QSizeF(mmToLayout(qMax(10.0, page.paperMm.width() - m.left() - m.right())),
                mmToLayout(qMax(10.0, page.paperMm.height() - m.top() - m.bottom())));
}

// ---- sections

namespace {

QString sectionText(const PageSetup& p) {
  QStringList v;
  for (double d : {p.paperMm.width(), p.paperMm.height(), p.marginsMm.left(), p.marginsMm.top(), p.marginsMm.right(),
                   p.marginsMm.bottom()})
    v.append(QString::number(d, 'g', 10));
  return v.join(';');
}

// A section's page from its frame, within what paper can be; the rest is the document's.
PageSetup sectionFromText(const QString& text, PageSetup page) {
  const QStringList v = text.split(';');
  if (v.size() != 6) return page;
  double d[6];
  for (int i = 0; i < 6; ++i) {
    bool ok = false;
    d[i] = v.at(i).toDouble(&ok);
    if (!ok || !std::isfinite(d[i])) return page;
  }
  page.paperMm = QSizeF(qBound(20.0, d[0], 2000.0), qBound(20.0, d[1], 2000.0));
  const double mx = page.paperMm.width() / 2 - 5, my = page.paperMm.height() / 2 - 5;
  page.marginsMm = QMarginsF(qBound(0.0, d[2], mx), qBound(0.0, d[3], my), qBound(0.0, d[4], mx), qBound(0.0, d[5], my));
  return page;
}

QTextFrameFormat sectionFormat(const PageSetup& page) {
  QTextFrameFormat f;
  f.setProperty(SectionProperty, sectionText(page));
  f.setWidth(QTextLength(QTextLength::FixedLength, Document::bodySizeLayout(page).width()));
  f.setMargin(0);
  f.setPadding(0);
  f.setBorder(0);
  return f;
}

}  // namespace

QList<QTextFrame*> Document::sectionFrames() const {
  QList<QTextFrame*> out;
  for (QTextFrame* f : m_texts[0]->rootFrame()->childFrames())
    if (f->frameFormat().hasProperty(SectionProperty)) out.append(f);
  return out;
}

int Document::sectionCount() const { return int(sectionFrames().size()) + 1; }

int Document::sectionOf(int position) const {
  int section = 0;
  const QList<QTextFrame*> frames = sectionFrames();
  // The paragraphs after a section's frame still belong to it.
  for (int i = 0; i < frames.size(); ++i)
    if (frames.at(i)->firstPosition() <= position) section = i + 1;
  return section;
}

PageSetup Document::sectionSetup(int section) const {
  if (section <= 0) return m_page;
  const QList<QTextFrame*> frames = sectionFrames();
  if (section <= 0 || section > frames.size()) return m_page;
  return sectionFromText(frames.at(section - 1)->frameFormat().stringProperty(SectionProperty), m_page);
}

void Document::setSectionSetup(int section, const PageSetup& page) {
  const QList<QTextFrame*> frames = sectionFrames();
  if (section <= 0 || section > frames.size()) {
    setPageSetup(page);
    return;
  }
  QTextFrameFormat f = frames.at(section - 1)->frameFormat();
  f.merge(sectionFormat(page));
  frames.at(section - 1)->setFrameFormat(f);
  m_slicesDirty = true;
  emit changed();
}

PageSetup Document::pageSetupOf(int page) const {
  const QList<PageSlice> slices = pageSlices();
  return sectionSetup(slices.value(qBound(0, page, int(slices.size()) - 1)).section);
}

QTextFrame* Document::insertSection(QTextCursor& cursor, const PageSetup& page) {
  QTextDocument* doc = m_texts[0];
  QTextFrame* root = doc->rootFrame();
  // The section the cursor is in, and the top-level paragraph or table it starts at.
  QTextFrame* container = root;
  for (QTextFrame* f : sectionFrames())
    if (cursor.position() >= f->firstPosition() && cursor.position() <= f->lastPosition()) container = f;
  int start = cursor.block().position();
  for (QTextFrame* f = cursor.currentFrame(); f && f != container; f = f->parentFrame())
    if (f->parentFrame() == container) start = f->firstPosition() - 1;
  const int end = container == root ? doc->characterCount() - 1 : container->lastPosition();
  QTextCursor c(doc);
  c.beginEditBlock();
  c.setPosition(start);
  c.setPosition(end, QTextCursor::KeepAnchor);
  const QTextDocumentFragment moved = c.selection();
  const QTextBlockFormat firstFormat = doc->findBlock(start).blockFormat();
  const QTextCharFormat firstChars = doc->findBlock(start).charFormat();
  const bool startsWithText = doc->findBlock(start).position() == start;
  c.removeSelectedText();
  // No empty paragraph is left where the text went: the frame follows the paragraph before.
  if (c.position() > 0 && c.block().length() <= 1 && doc->characterAt(c.position() - 1) == QChar::ParagraphSeparator)
    c.deletePreviousChar();
  // A section never lies inside another: the rest of one goes into a frame after it.
  if (container != root) c.setPosition(container->lastPosition() + 1);
  QTextFrame* frame = c.insertFrame(sectionFormat(page));
  if (!moved.isEmpty()) c.insertFragment(moved);
  if (startsWithText) {
    // A fragment's first paragraph takes the format of the place it goes to: it gets its own back.
    QTextCursor first = frame->firstCursorPosition();
    first.setBlockFormat(firstFormat);
    first.setBlockCharFormat(firstChars);
  }
  c.endEditBlock();
  cursor.setPosition(frame->firstPosition());
  m_slicesDirty = true;
  emit changed();
  return frame;
}

void Document::applyPageSize() const {
  if (m_besidePictures) return;  // a header or footer is being painted beside a picture
  // Every text is laid out as one flow; the body is cut into pages by paginate(). Qt lays out no text
  // whose page has no size: a suspended document gets none.
  const QSizeF size = m_layoutSuspended ? QSizeF(0, 0) : QSizeF(bodySizeLayout().width(), -1);
  for (QTextDocument* t : m_texts)
    if (t->pageSize() != size) {
      t->setPageSize(size);
      m_slicesDirty = true;
    }
}

void Document::setLayoutSuspended(bool suspended) {
  m_layoutSuspended = suspended;
  applyPageSize();
}

int Document::pageCount() const {
  paginate();
  m_lastPageCount = qMax(1, int(m_slices.size()));
  return m_lastPageCount;
}

QList<PageSlice> Document::pageSlices() const {
  paginate();
  return m_slices;
}

int Document::pageAtY(double y) const {
  paginate();
  for (int i = int(m_slices.size()) - 1; i > 0; --i)
    if (y >= m_slices.at(i).top) return i;
  return 0;
}

bool Document::widowControl() const { return m_texts[0]->rootFrame()->frameFormat().boolProperty(WidowControlProperty); }

void Document::setWidowControl(bool on) {
  QTextFrameFormat ff = m_texts[0]->rootFrame()->frameFormat();
  if (on)
    ff.setProperty(WidowControlProperty, true);
  else
    ff.clearProperty(WidowControlProperty);
  m_texts[0]->rootFrame()->setFrameFormat(ff);
  reformat();
}

namespace {

// A cell of a table where it begins, with its place, spans and format.
struct OriginCell {
  QTextTableCell cell;
  int row = 0;
  int column = 0;
  int rowSpan = 1;
  int columnSpan = 1;
  QTextCharFormat format;
  QTextBlock first;  // the cell's first and last paragraph
  QTextBlock last;
};

// The cells of a table, each once where it begins, in row order. They are found by comparing
// neighbours: a cell's own row() and column() search the table, so asking them of every cell grew
// with the square of the table's size.
QList<OriginCell> originCells(const QTextTable* table) {
  QList<OriginCell> cells;
  const int rows = table->rows(), columns = table->columns();
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const QTextTableCell cell = table->cellAt(r, c);
      if (!cell.isValid() || (r > 0 && table->cellAt(r - 1, c) == cell) || (c > 0 && table->cellAt(r, c - 1) == cell))
        continue;
      const QTextCharFormat f = cell.format();
      // Found by position: a cell's cursors register with the document, which costs more than the search.
      const QTextDocument* doc = table->document();
      cells.append({cell, r, c, f.tableCellRowSpan(), f.tableCellColumnSpan(), f, doc->findBlock(cell.firstPosition()),
                    doc->findBlock(cell.lastPosition())});
    }
  return cells;
}

// The padding on one side of a cell's text (side: QTextFormat::TableCell...Padding): its own (rows of
// an exact height, split grids) or the table's.
double cellPadding(const QTextTableFormat& tf, const QTextCharFormat& cf, QTextFormat::Property side) {
  return cf.hasProperty(side) ? cf.doubleProperty(side) : tf.cellPadding();
}
double cellPadding(const QTextTable* table, const QTextTableCell& cell, QTextFormat::Property side) {
  return cellPadding(table->format(), cell.format(), side);
}

// Where the text of each cell begins: the layout's rectangle of its first paragraph. Qt works out a
// cell's place anew for every question (with collapsed borders from all its neighbours' edges), so
// each is asked once and the answer shared.
// known, when given, keeps the answers for the table's layout.
using CellTexts = QHash<const QTextTable*, QList<QRectF>>;
QList<QRectF> firstTextRects(QAbstractTextDocumentLayout* layout, const QList<OriginCell>& cells,
                             const QTextTable* table = nullptr, CellTexts* known = nullptr) {
  if (known)
    if (const auto it = known->constFind(table); it != known->cend() && it->size() == cells.size()) return *it;
  QList<QRectF> rects;
  rects.reserve(cells.size());
  for (const OriginCell& o : cells) rects.append(layout->blockBoundingRect(o.first));
  if (known) known->insert(table, rects);
  return rects;
}

// The x of each column line of a table (columns + 1 of them) in layout coordinates, from its cells
// and their firstTextRects().
QList<double> columnEdgesOf(const QTextTable* table, const QList<OriginCell>& cells, const QList<QRectF>& texts) {
  const int columns = table->columns();
  QList<double> sum(columns + 1, 0), count(columns + 1, 0);
  const QTextTableFormat tf = table->format();
  const double half = tf.border() / 2;
  // Each cell's text lies inside its padding and half the border on either side.
  for (int i = 0; i < cells.size(); ++i) {
    const OriginCell& o = cells.at(i);
    const QRectF& text = texts.at(i);
    sum[o.column] += text.left() - cellPadding(tf, o.format, QTextFormat::TableCellLeftPadding) - half;
    count[o.column] += 1;
    sum[o.column + o.columnSpan] += text.right() + cellPadding(tf, o.format, QTextFormat::TableCellRightPadding) + half;
    count[o.column + o.columnSpan] += 1;
  }
  // Lines that no cell begins or ends at (all rows span them) lie as far apart as the set widths say.
  const QList<QTextLength> widths = table->format().columnWidthConstraints();
  QList<double> edges(columns + 1, 0);
  for (int i = 0; i <= columns; ++i) {
    if (count.at(i) > 0)
      edges[i] = sum.at(i) / count.at(i);
    else if (i > 0) {
      const QTextLength w = widths.value(i - 1);
      edges[i] = edges.at(i - 1) + (w.type() == QTextLength::FixedLength ? w.rawValue() : mmToLayout(Document::kMinColumnMm));
    }
  }
  return edges;
}
QList<double> columnEdgesOf(const QTextTable* table, const QList<OriginCell>& cells) {
  return columnEdgesOf(table, cells, firstTextRects(table->document()->documentLayout(), cells));
}
double cellTopPadding(const QTextTable* table, const QTextTableCell& cell) {
  return cellPadding(table, cell, QTextFormat::TableCellTopPadding);
}

const QColor kSelectionColor(0x99, 0xc9, 0xff);

// Qt puts the baseline of a line of a fixed height at four fifths of that height.
constexpr double kFixedBaseline = 0.8;

// The height of the first line of a row of mm millimetres: the row less the cell's padding and border.
double exactLine(const QTextTableFormat& tf, double mm) {
  return qMax(1.0, mmToLayout(mm) - 2 * tf.cellPadding() - tf.border());
}

// One unit of the body's flow that a page break may come before: a line of a paragraph, a row of a
// table, or a frame as a whole.
struct FlowItem {
  double top = 0;
  double bottom = 0;
  bool canBreak = true;  // a page may begin with this item
  bool forced = false;   // a page must begin with this item
};

// Where each row of a table begins in Qt's layout, the first at the table's top: the flow's offset
// there is the row's (rows move below pictures apart). cells and texts: originCells() and their
// firstTextRects().
QList<double> rowStarts(QTextTable* table, QAbstractTextDocumentLayout* layout, const QList<OriginCell>& cells,
                        const QList<QRectF>& texts) {
  const QRectF r = layout->frameBoundingRect(table);
  const QTextTableFormat tf = table->format();
  // A row begins its cells' top padding and a border above their text.
  QList<double> rowTops(table->rows(), r.bottom());
  for (int i = 0; i < cells.size(); ++i) {
    const OriginCell& o = cells.at(i);
    rowTops[o.row] = qMin(rowTops[o.row], texts.at(i).top() - cellPadding(tf, o.format, QTextFormat::TableCellTopPadding));
  }
  QList<double> tops{r.top()};
  for (int row = 1; row < table->rows(); ++row) tops.append(qBound(tops.last(), rowTops[row] - tf.border(), r.bottom()));
  return tops;
}
QList<double> rowStarts(QTextTable* table, QAbstractTextDocumentLayout* layout, CellTexts* known = nullptr) {
  const QList<OriginCell> cells = originCells(table);
  return rowStarts(table, layout, cells, firstTextRects(layout, cells, table, known));
}

// offset: how far the flow lies below Qt's layout at a y of that layout; a row moves by the offset at
// its start.
void addTableRows(QTextTable* table, QAbstractTextDocumentLayout* layout, QList<FlowItem>& items,
                  const std::function<double(double)>& offset, CellTexts* known = nullptr) {
  const QRectF r = layout->frameBoundingRect(table);
  const QList<double> tops = rowStarts(table, layout, known);
  for (int i = 0; i < tops.size(); ++i) {
    const double by = offset(tops.at(i));
    items.append({tops.at(i) + by, (i + 1 < tops.size() ? tops.at(i + 1) : r.bottom()) + by});
  }
}

// Whether Qt lays block out at no height and the flow gives it its line: an empty paragraph right
// before a table, with neither shading nor a rule, after other text. The one that opens the body or a
// section is the paragraph Qt needs before a table that begins it, and stays out of sight.
bool hiddenBeforeTable(const QTextBlock& block, const QTextFrame* next) {
  const QTextBlockFormat bf = block.blockFormat();
  return block.isValid() && qobject_cast<const QTextTable*>(next) && block.length() == 1 &&
         block.position() != next->parentFrame()->firstPosition() &&
         !bf.hasProperty(QTextFormat::BackgroundBrush) && !bf.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth) &&
         next->firstPosition() == block.position() + 1;
}

// Whether the body (or one of its sections) holds such a paragraph.
bool anyHiddenBeforeTable(QTextFrame* container, bool top) {
  QTextBlock before;
  for (QTextFrame::iterator it = container->begin(); !it.atEnd(); ++it) {
    if (QTextFrame* frame = it.currentFrame()) {
      if (hiddenBeforeTable(before, frame)) return true;
      if (top && frame->frameFormat().hasProperty(SectionProperty) && anyHiddenBeforeTable(frame, false)) return true;
      before = QTextBlock();
    } else {
      before = it.currentBlock();
    }
  }
  return false;
}

}  // namespace

void Document::paginate() const {
  applyPageSize();
  // A header or footer that grew or shrank moves the body's edges.
  for (int i = 1; i < kPartCount && !m_besidePictures && !m_paginating; ++i)
    if (qAbs(headHeight(Part(i)) - m_headHeights[i - 1]) > 0.01) m_slicesDirty = true;
  if (!m_slicesDirty || m_paginating) return;
  for (int i = 1; i < kPartCount; ++i) m_headHeights[i - 1] = headHeight(Part(i));
  m_paginating = true;
  QTextDocument* doc = m_texts[0];
  QAbstractTextDocumentLayout* layout = doc->documentLayout();
  unwrapBlocks();
  layout->blockBoundingRect(doc->lastBlock());  // the whole flow laid out
  bool inParagraphs = false;  // pictures in paragraphs
  QList<QTextFrame*> frames = doc->rootFrame()->childFrames();
  for (int i = 0; i < frames.size() && !inParagraphs; ++i) {
    const QTextFrameFormat ff = frames.at(i)->frameFormat();
    if (ff.hasProperty(SectionProperty)) frames += frames.at(i)->childFrames();
    inParagraphs = ff.position() != QTextFrameFormat::InFlow;
  }
  const bool emptyBeforeTables = anyHiddenBeforeTable(doc->rootFrame(), true);
  // Where a picture the text flows round lies in the flow depends on the pages, and the pages on how
  // the text flows round it: a few rounds settle it. Without page pictures that keep the text off,
  // the pages cut before the first round go unused: the round cuts them again.
  const bool pagePictures = std::any_of(m_pageImages.cbegin(), m_pageImages.cend(), [](const PageImage& img) {
    return (img.wrap || !img.behindText) && !img.rectMm.isEmpty();
  });
  if (pagePictures || !(inParagraphs || emptyBeforeTables)) sliceFlow();
  QList<QRectF> rects = pagePictures ? wrapRects() : QList<QRectF>();
  for (int round = 0; round < 4 && (inParagraphs || emptyBeforeTables || !rects.isEmpty() || !m_wrapped.isEmpty()); ++round) {
    unwrapBlocks();
    layout->blockBoundingRect(doc->lastBlock());
    wrapBlocks(rects);
    sliceFlow();
    const QList<QRectF> now = wrapRects();
    bool same = now.size() == rects.size();
    for (int i = 0; same && i < now.size(); ++i)
      same = qAbs(now.at(i).top() - rects.at(i).top()) < 0.5 && qAbs(now.at(i).bottom() - rects.at(i).bottom()) < 0.5;
    if (same) break;
    rects = now;
  }
  m_slicesDirty = false;
  m_paginating = false;
}

void Document::sliceFlow() const {
  QTextDocument* doc = m_texts[0];
  QAbstractTextDocumentLayout* layout = doc->documentLayout();
  const bool widows = widowControl();
  QList<FlowItem> items;
  QList<int> itemSections;
  int section = 0;
  double floatBottom = -1;  // the lowest edge of the pictures the text flows around
  bool keepWithPrevious = false, breakAfterPrevious = false;
  const auto walk = [&](QTextFrame::iterator it, bool top, const auto& self) -> void {
    for (; !it.atEnd(); ++it) {
      const int first = int(items.size());
      QTextFormat::PageBreakFlags policy;
      bool keepWithNext = false;
      if (QTextFrame* frame = it.currentFrame()) {
        if (auto* table = qobject_cast<QTextTable*>(frame)) {
          addTableRows(table, layout, items, [this](double y) { return flowOffset(y); }, &m_cellTexts);
        } else if (top && frame->frameFormat().hasProperty(SectionProperty)) {
          // A section begins a page with its own measures.
          ++section;
          self(frame->begin(), false, self);
          if (first < items.size()) items[first].forced = true;
          while (itemSections.size() < items.size()) itemSections.append(section);
          continue;
        } else {
          QRectF r = layout->frameBoundingRect(frame);
          r.translate(0, flowOffset(r.top()));
          items.append({r.top(), r.bottom()});
          if (frame->frameFormat().position() != QTextFrameFormat::InFlow) floatBottom = qMax(floatBottom, r.bottom());
        }
        policy = frame->frameFormat().pageBreakPolicy();
      } else {
        const QTextBlock block = it.currentBlock();
        const QTextBlockFormat bf = block.blockFormat();
        const QTextLayout* tl = block.layout();
        QRectF r = layout->blockBoundingRect(block);
        const int wrapped = wrappedIndex(block.position());
        r.translate(0, wrapped >= 0 ? m_wrapped.at(wrapped).top - r.top() : flowOffset(r.top()));
        // The lines as rows: the pieces of a line beside a picture share one row.
        QList<std::pair<double, double>> rows;
        for (int i = 0; tl && i < tl->lineCount(); ++i) {
          const QTextLine line = tl->lineAt(i);
          const double top = r.top() + line.y(), bottom = top + line.height();
          if (wrapped >= 0 && !rows.isEmpty() && qAbs(rows.last().first - top) < 0.01)
            rows.last().second = qMax(rows.last().second, bottom);
          else
            rows.append({top, bottom});
        }
        const int lines = int(rows.size());
        const bool together = bf.boolProperty(KeepTogetherProperty) || bf.nonBreakableLines();
        for (int i = 0; i < lines; ++i) {
          // Widow and orphan control keeps two lines together at either end of a paragraph.
          const bool can = i == 0 || !(together || (widows && (i == 1 || i == lines - 1)));
          items.append({rows.at(i).first, rows.at(i).second, can});
        }
        if (lines == 0) items.append({r.top(), r.bottom()});
        policy = bf.pageBreakPolicy();
        keepWithNext = bf.boolProperty(KeepWithNextProperty);
      }
      if (first < items.size()) {
        if ((policy & QTextFormat::PageBreak_AlwaysBefore) || breakAfterPrevious) items[first].forced = true;
        if (keepWithPrevious) items[first].canBreak = false;
      }
      // No page break beside a floating picture: it would be cut in two.
      for (int i = first; i < items.size(); ++i)
        if (items.at(i).top < floatBottom - 0.5 && !items.at(i).forced) items[i].canBreak = false;
      while (itemSections.size() < items.size()) itemSections.append(section);
      breakAfterPrevious = policy & QTextFormat::PageBreak_AlwaysAfter;
      keepWithPrevious = keepWithNext;
    }
  };
  walk(doc->rootFrame()->begin(), true, walk);
  QList<PageSetup> setups;
  for (int i = 0; i <= section; ++i) setups.append(sectionSetup(i));
  const auto heightOf = [&](int page, int pageSection) {
    const auto [top, bottom] = bodyBox(page, setups.at(pageSection));
    return bottom - top;
  };
  m_slices.clear();
  double top = 0;
  int first = 0, pageSection = 0;
  while (first < items.size()) {
    pageSection = itemSections.at(first);
    const double pageHeight = heightOf(int(m_slices.size()), pageSection);
    if (items.at(first).bottom > top + pageHeight + 0.01) {
      // Taller than a page (one table row): cut where the page ends.
      m_slices.append({top, top + pageHeight, pageSection});
      top += pageHeight;
      continue;
    }
    int next = -1, i = first + 1;
    for (; i < items.size(); ++i) {
      if (items.at(i).forced || itemSections.at(i) != pageSection) {
        next = i;
        break;
      }
      if (items.at(i).bottom > top + pageHeight + 0.01) break;
    }
    if (i >= items.size()) break;
    if (next < 0) {
      next = i;
      while (next > first + 1 && !items.at(next).canBreak) --next;
      // Nothing may break: the rules give way where the page is full.
      if (!items.at(next).canBreak) next = i;
    }
    const double nextTop = qMax(top, items.at(next).top);
    m_slices.append({top, nextTop, pageSection});
    top = nextTop;
    first = next;
  }
  m_slices.append({top, top + heightOf(int(m_slices.size()), pageSection), pageSection});
}

void Document::setPageImages(const QList<PageImage>& images) {
  const auto wraps = [](const QList<PageImage>& list) {
    return std::any_of(list.cbegin(), list.cend(), [](const PageImage& i) { return i.wrap; });
  };
  if (wraps(images) || wraps(m_pageImages)) m_slicesDirty = true;
  m_pageImages = images;
  // Page pictures are decoded when a page is painted; the sizes they declare count in the budget.
  m_pagePixels = 0;
  m_pagePictureBytes = 0;
  for (const PageImage& img : images) {
    const QSize declared = image::declaredSize(img.data);
    if (declared.isValid()) m_pagePixels += qint64(declared.width()) * declared.height();
    m_pagePictureBytes += img.data.size();
  }
  emit changed();
}

QList<QRectF> Document::wrapRects() const {
  QList<QRectF> out;
  for (const PageImage& img : m_pageImages) {
    // A picture over the text that the text does not flow round keeps the text above and below it.
    if ((!img.wrap && img.behindText) || img.rectMm.isEmpty()) continue;
    for (int p = 0; p < m_slices.size(); ++p) {
      if (img.page >= 0 && img.page != p) continue;
      const PageSlice& slice = m_slices.at(p);
      const PageSetup setup = sectionSetup(slice.section);
      const QMarginsF margins = setup.marginsMm;
      const QRectF r(mmToLayout(img.rectMm.x() - margins.left()), slice.top + mmToLayout(img.rectMm.y()) - bodyBox(p, setup).first,
                     mmToLayout(img.rectMm.width()), mmToLayout(img.rectMm.height()));
      // Only the page's own text flows round it.
      const double top = qMax(r.top(), slice.top), bottom = qMin(r.bottom(), slice.bottom);
      const double left = img.wrap ? r.left() : -kFar, right = img.wrap ? r.right() : kFar;
      if (bottom > top) out.append(QRectF(left, top, right - left, bottom - top));
    }
  }
  return out;
}

void Document::unwrapBlocks() const {
  // Qt lays these paragraphs out again as its own, so that wrapBlocks() starts from its layout.
  for (const Wrapped& w : m_wrapped) {
    const QTextBlock block = m_texts[0]->findBlock(w.at.position());
    if (block.isValid()) m_texts[0]->markContentsDirty(block.position(), block.length());
  }
  m_wrapped.clear();
  m_shifts.clear();
  m_emptyBeforeTables.clear();
}

namespace {

// The pieces of [left, right] that the rectangles leave free in the band [top, bottom), each at
// least minWidth wide.
QList<std::pair<double, double>> freeSegments(double left, double right, double top, double bottom,
                                              const QList<QRectF>& rects, double minWidth) {
  QList<std::pair<double, double>> free{{left, right}};
  for (const QRectF& r : rects) {
    if (r.top() >= bottom || r.bottom() <= top) continue;
    QList<std::pair<double, double>> rest;
    for (const auto& [a, b] : free) {
      if (r.left() > a) rest.append({a, qMin(b, r.left())});
      if (r.right() < b) rest.append({qMax(a, r.right()), b});
    }
    free = rest;
  }
  free.removeIf([&](const std::pair<double, double>& s) { return s.second - s.first < minWidth; });
  return free;
}

// Lays a paragraph out beside the rectangles (in the paragraph's coordinates), each line in the
// free pieces of its row from left to right; returns the bottom of its last line.
double layoutAround(const QTextBlock& block, double width, const QList<QRectF>& rects, double minWidth) {
  QTextLayout* tl = block.layout();
  const QTextBlockFormat bf = block.blockFormat();
  const QTextDocument* doc = block.document();
  double indent = bf.indent();
  if (const QTextList* list = block.textList()) indent += list->format().indent();
  const double left = bf.leftMargin() + indent * doc->indentWidth();
  const double right = qMax(left + 1, width - bf.rightMargin());
  const bool rtl = block.textDirection() == Qt::RightToLeft;
  // A piece that begins at a picture keeps the paragraph's indent from it (a list's numbers and
  // bullets stand there).
  const auto freeAt = [&](double y, double height) {
    QList<std::pair<double, double>> pieces = freeSegments(left, right, y, y + height, rects, minWidth);
    for (auto& piece : pieces)
      if (piece.first > left + 0.5) piece.first += left;
    pieces.removeIf([&](const std::pair<double, double>& s) { return s.second - s.first < minWidth; });
    return pieces;
  };
  double y = 0, bottom = 0;
  bool first = true;
  tl->beginLayout();
  for (QTextLine line = tl->createLine(); line.isValid();) {
    line.setLeadingIncluded(true);
    line.setLineWidth(right - left);
    const double height = line.height();
    QList<std::pair<double, double>> pieces = freeAt(y, height);
    while (pieces.isEmpty()) {
      // Nothing free beside the pictures: on below the lowest one that blocks the row.
      double next = std::numeric_limits<double>::max();
      for (const QRectF& r : rects)
        if (r.top() < y + height && r.bottom() > y) next = qMin(next, r.bottom());
      if (next == std::numeric_limits<double>::max()) {
        pieces.append({left, right});
        break;
      }
      y = next;
      pieces = freeAt(y, height);
    }
    if (rtl) std::reverse(pieces.begin(), pieces.end());
    double rowHeight = 0;
    for (int i = 0; i < pieces.size(); ++i) {
      if (i > 0) {
        line = tl->createLine();
        if (!line.isValid()) break;
        line.setLeadingIncluded(true);
      }
      auto [a, b] = pieces.at(i);
      if (first) {
        (rtl ? b : a) += rtl ? -bf.textIndent() : bf.textIndent();
        first = false;
      }
      line.setLineWidth(qMax(1.0, b - a));
      line.setPosition(QPointF(a, y));
      rowHeight = qMax(rowHeight, line.height());
      bottom = qMax(bottom, y + line.height());
    }
    y += bf.lineHeight(rowHeight, 1);
    line = tl->createLine();
  }
  tl->endLayout();
  return bottom;
}

}  // namespace

void Document::wrapBlocks(const QList<QRectF>& rects) const {
  QTextDocument* doc = m_texts[0];
  QAbstractTextDocumentLayout* layout = doc->documentLayout();
  const double gap = mmToLayout(kWrapGapMm), minWidth = mmToLayout(kMinWrapSegmentMm);
  QList<QRectF> pictures;
  double lowest = -std::numeric_limits<double>::max();
  for (const QRectF& r : rects) {
    pictures.append(r.adjusted(-gap, -gap, gap, gap));
    lowest = qMax(lowest, pictures.last().bottom());
  }
  double shift = 0;
  const auto walk = [&](QTextFrame* container, double width, const auto& self) -> void {
    QTextBlock before;          // the paragraph right before the current item
    bool holdsPicture = false;  // that paragraph holds a picture (the picture's frame goes before it)
    bool afterPicture = false;
    for (QTextFrame::iterator it = container->begin(); !it.atEnd(); ++it) {
      if (QTextFrame* frame = it.currentFrame()) {
        if (hiddenBeforeTable(before, frame) && !holdsPicture && before.layout() && before.layout()->lineCount() > 0) {
          // Qt puts the table over the empty paragraph: the flow gives the paragraph its line back,
          // as every other empty paragraph has it. Only the table's text lies below the shift's start.
          const double top = layout->blockBoundingRect(before).top();
          shift += before.layout()->lineAt(0).height() + before.blockFormat().bottomMargin();
          m_shifts.append({top + kEmptyLineShiftStart, shift});
          m_emptyBeforeTables.append(QTextCursor(before));
        }
        before = QTextBlock();
        const QTextFrameFormat ff = frame->frameFormat();
        afterPicture = ff.position() != QTextFrameFormat::InFlow;
        const QRectF r = layout->frameBoundingRect(frame).translated(0, shift);
        if (container == doc->rootFrame() && ff.hasProperty(SectionProperty)) {
          self(frame, r.width(), self);
        } else if (auto* table = qobject_cast<QTextTable*>(frame); table && r.top() <= lowest) {
          moveRowsBelowPictures(table, r, pictures, shift);
        } else if (ff.position() != QTextFrameFormat::InFlow) {
          // A picture in a paragraph: the text keeps the gap from what it shows (Qt's own flow round
          // it lets the lines below touch it and puts a list's numbers onto it). One that the text
          // flows round on both sides is drawn where the flow puts its paragraph.
          QRectF shown;
          for (QTextFrame::iterator in = frame->begin(); !in.atEnd(); ++in)
            shown |= in.currentFrame() ? layout->frameBoundingRect(in.currentFrame()) : layout->blockBoundingRect(in.currentBlock());
          pictures.append(shown.translated(0, shift).adjusted(-gap, -gap, gap, gap));
          lowest = qMax(lowest, pictures.last().bottom());
          const QTextBlock inside = frame->firstCursorPosition().block();
          const QRectF b = layout->blockBoundingRect(inside);
          if (ff.boolProperty(WrapBothSidesProperty) && inside.layout())
            m_wrapped.append({QTextCursor(inside), b.top(), b.left(), b.top() + shift, b.height()});
        }
        continue;
      }
      const QTextBlock block = it.currentBlock();
      before = block;
      holdsPicture = std::exchange(afterPicture, false);
      QTextLayout* tl = block.layout();
      if (!block.isVisible() || !tl || tl->lineCount() == 0) continue;
      const QPointF origin = layout->blockBoundingRect(block).topLeft();
      const double top = origin.y() + shift;
      if (top > lowest) continue;  // below every picture so far
      // Qt's lines that a picture crosses.
      double natural = 0;
      bool crosses = false;
      for (int i = 0; i < tl->lineCount(); ++i) {
        const QTextLine line = tl->lineAt(i);
        const double y0 = top + line.y(), y1 = y0 + line.height();
        natural = qMax(natural, line.y() + line.height());
        for (const QRectF& r : pictures)
          crosses = crosses || (r.top() < y1 && r.bottom() > y0 && r.right() > origin.x() && r.left() < origin.x() + width);
      }
      if (!crosses) continue;
      QList<QRectF> around;
      for (const QRectF& r : pictures) around.append(r.translated(-origin.x(), -top));
      const double height = layoutAround(block, width, around, minWidth);
      m_wrapped.append({QTextCursor(block), origin.y(), origin.x(), top, height});
      if (qAbs(height - natural) > 0.001) {
        shift += height - natural;
        m_shifts.append({origin.y() + natural, shift});
      }
    }
  };
  walk(doc->rootFrame(), doc->textWidth(), walk);
}

void Document::moveRowsBelowPictures(QTextTable* table, const QRectF& rect, const QList<QRectF>& pictures,
                                     double& shift) const {
  // Text does not flow round a table: each row that would run under a picture goes on below it.
  QList<FlowItem> rows;
  addTableRows(table, m_texts[0]->documentLayout(), rows, [](double) { return 0.0; });
  for (const FlowItem& row : rows) {
    for (;;) {
      double below = -std::numeric_limits<double>::max();
      for (const QRectF& p : pictures)
        if (p.top() < row.bottom + shift && p.bottom() > row.top + shift && p.right() > rect.left() && p.left() < rect.right())
          below = qMax(below, p.bottom());
      if (below <= row.top + shift) break;
      shift = below - row.top;
      if (!m_shifts.isEmpty() && m_shifts.last().from >= row.top - 0.001)
        m_shifts.last().by = shift;
      else
        m_shifts.append({row.top, shift});
    }
  }
}

double Document::flowOffset(double layoutY) const {
  paginate();
  double by = 0;
  for (const Shift& s : m_shifts)
    if (layoutY >= s.from - 0.001) by = s.by;
  return by;
}

double Document::layoutY(double flowY) const {
  double by = 0;
  for (const Shift& s : m_shifts)
    if (flowY >= s.from + s.by - 0.001) by = s.by;
  return flowY - by;
}

int Document::wrappedIndex(int blockPosition) const {
  for (int i = 0; i < m_wrapped.size(); ++i)
    if (m_wrapped.at(i).at.position() == blockPosition) return i;
  return -1;
}

QRectF Document::lineRect(int pos) const {
  paginate();
  const QTextBlock block = m_texts[0]->findBlock(pos);
  if (!block.isValid()) return {};
  const QRectF r = m_texts[0]->documentLayout()->blockBoundingRect(block);
  const int wrapped = wrappedIndex(block.position());
  const double offset = wrapped >= 0 ? m_wrapped.at(wrapped).top - m_wrapped.at(wrapped).layoutTop : flowOffset(r.top());
  const QTextLayout* tl = block.layout();
  if (tl && tl->lineCount() > 0) {
    const QTextLine line = tl->lineForTextPosition(pos - block.position());
    if (line.isValid()) return QRectF(r.left() + line.x(), r.top() + offset + line.y(), line.width(), line.height());
  }
  return r.translated(0, offset);
}

void Document::setPartFrom(Part part, const Document& source) {
  QTextDocument* target = text(part);
  target->clear();  // which drops the text's pictures too: they come after it
  target->setDocumentMargin(0);
  for (const QString& name : source.imageNames()) setImage(name, source.imageData(name));
  if (!source.body()->isEmpty()) QTextCursor(target).insertFragment(QTextDocumentFragment(source.body()));
  applyPageSize();
}

void Document::beginEdit() {
  ++m_editDepth;
  for (QTextDocument* t : m_texts) QTextCursor(t).beginEditBlock();
}

void Document::endEdit() {
  // What is laid out at the end of an edit is painted soon after (the page on screen, a series' page in
  // the PDF): Qt keeps each paragraph's shaped glyphs then, instead of shaping its text again to paint.
  if (m_editDepth > 0 && --m_editDepth == 0)
    for (QTextDocument* t : m_texts)
      for (QTextBlock b = t->begin(); b.isValid(); b = b.next()) b.layout()->setCacheEnabled(true);
  for (QTextDocument* t : m_texts) QTextCursor(t).endEditBlock();
}

QList<QTextDocumentFragment> Document::fragments() const {
  QList<QTextDocumentFragment> texts;
  for (const QTextDocument* t : m_texts) texts.append(t->isEmpty() ? QTextDocumentFragment() : QTextDocumentFragment(t));
  return texts;
}

void Document::copyFrom(const Document& source) {
  if (&source != this) copyFrom(source, source.fragments());
}

void Document::copyFrom(const Document& source, const QList<QTextDocumentFragment>& texts) {
  if (&source == this) return;
  beginEdit();
  // Emptied first, so that a new page width lays out no old text.
  for (QTextDocument* t : m_texts) {
    QTextCursor all(t);
    all.select(QTextCursor::Document);
    all.removeSelectedText();
  }
  for (const QString& name : m_images.keys())
    for (QTextDocument* t : m_texts) t->addResource(QTextDocument::ImageResource, QUrl(name), QVariant());
  m_images.clear();
  // The source's pictures as it shows them: decoded once, within its budget, which comes along.
  for (auto it = source.m_images.cbegin(); it != source.m_images.cend(); ++it) {
    m_images.insert(it.key(), it.value());
    const QVariant shown = source.m_texts[0]->resource(QTextDocument::ImageResource, QUrl(it.key()));
    for (QTextDocument* t : m_texts) t->addResource(QTextDocument::ImageResource, QUrl(it.key()), shown);
  }
  m_decodedPixels = source.m_decodedPixels;
  m_pagePixels = source.m_pagePixels;
  m_pictureBytes = source.m_pictureBytes;
  m_pagePictureBytes = source.m_pagePictureBytes;
  m_picturesLeftOut = source.m_picturesLeftOut;
  m_metafileSeconds = source.m_metafileSeconds;
  m_variables = source.m_variables;
  m_pageImages = source.m_pageImages;
  m_styles = source.m_styles;
  m_fileName = source.m_fileName;
  m_page = source.m_page;
  m_variablesModified = false;
  applyPageSize();
  for (int i = 0; i < kPartCount; ++i) {
    const QTextDocument* from = source.m_texts[i];
    QTextDocument* to = m_texts[i];
    QTextCursor c(to);
    if (!from->isEmpty()) c.insertFragment(texts.value(i));
    // A fragment takes the paragraphs' attributes from the second on; the first paragraph's come here.
    const QTextCursor first(from->begin());
    QTextCursor target(to->begin());
    target.setBlockFormat(first.blockFormat());
    target.setBlockCharFormat(first.blockCharFormat());
    to->rootFrame()->setFrameFormat(from->rootFrame()->frameFormat());
  }
  endEdit();
  clearUndoStacks();
  setModified(false);
  emit changed();
}

void Document::reformat() {
  for (QTextDocument* t : m_texts) t->markContentsDirty(0, t->characterCount());
  applyPageSize();
  emit changed();
}

double Document::headHeight(Part part) const {
  const QTextDocument* t = text(part);
  return t->isEmpty() ? 0 : t->size().height();
}

std::pair<double, double> Document::bodyBox(int page, const PageSetup& setup) const {
  double top = mmToLayout(setup.marginsMm.top());
  double bottom = mmToLayout(setup.paperMm.height() - setup.marginsMm.bottom());
  const double marginBox = bottom - top;
  if (const double h = headHeight(headerPartOf(page)); h > 0) top = qMax(top, mmToLayout(setup.headerMm) + h);
  if (const double h = headHeight(Part::Footer); h > 0) bottom = qMin(bottom, mmToLayout(setup.paperMm.height() - setup.footerMm) - h);
  // Headers and footers as tall as the page leave the body a quarter of the margins' box, on the page.
  if (bottom - top < marginBox / 4) {
    top = qMin(top, mmToLayout(setup.paperMm.height() - setup.marginsMm.bottom()) - marginBox / 4);
    bottom = top + marginBox / 4;
  }
  return {top, bottom};
}

Part Document::headerPartOf(int page) const {
  return page == 0 && m_page.differentFirstPage ? Part::FirstHeader : Part::Header;
}

std::pair<double, double> Document::besidePictures(Part part, const QRectF& place, int page) const {
  double left = 0, right = place.width();
  const double gap = mmToLayout(kWrapGapMm), height = text(part)->size().height();
  for (const PageImage& img : m_pageImages) {
    if (img.behindText || (img.page >= 0 && img.page != page) || img.rectMm.isEmpty()) continue;
    const QRectF r(mmToLayout(img.rectMm.x()) - place.left(), mmToLayout(img.rectMm.y()) - place.top(),
                   mmToLayout(img.rectMm.width()), mmToLayout(img.rectMm.height()));
    if (r.bottom() <= 0 || r.top() >= height || r.right() <= left || r.left() >= right) continue;
    // The text goes to the side of the picture that has more room.
    if (r.center().x() > (left + right) / 2)
      right = qMin(right, r.left() - gap);
    else
      left = qMax(left, r.right() + gap);
  }
  if (right - left < mmToLayout(2 * kMinWrapSegmentMm)) return {0, place.width()};  // no room: as it was
  return {left, right - left};
}

QRectF Document::partRect(Part part, int page) const {
  applyPageSize();
  const PageSetup setup = pageSetupOf(page);
  const double left = mmToLayout(setup.marginsMm.left());
  if (part == Part::Body) {
    const QSizeF body = bodySizeLayout(setup);
    const QList<PageSlice> slices = pageSlices();
    const PageSlice slice = slices.value(qBound(0, page, int(slices.size()) - 1));
    const auto [top, bottom] = bodyBox(page, setup);
    return QRectF(left, top, body.width(), qMin(bottom - top, slice.bottom - slice.top));
  }
  // Headers and footers are laid out at the first section's width.
  const QTextDocument* doc = text(part);
  const double width = bodySizeLayout().width();
  const double height = qMax(doc->size().height(), QFontMetricsF(doc->defaultFont()).height());
  if (part == Part::Footer)
    return QRectF(left, mmToLayout(setup.paperMm.height() - setup.footerMm) - height, width, height);
  return QRectF(left, mmToLayout(setup.headerMm), width, height);
}

Border Border::of(const QTextBlockFormat& format) {
  Border b;
  const QStringList p = format.stringProperty(BorderProperty).split(';');
  if (p.size() != 3) return b;
  b.sides = p.at(0).toInt() & 15;
  b.widthPt = qBound(0.0, p.at(1).toDouble(), 12.0);
  b.color = QColor::fromString(p.at(2));
  if (!b.color.isValid()) b.color = Qt::black;
  return b;
}

void Border::applyTo(QTextBlockFormat& format) const {
  if (sides == 0) {
    format.clearProperty(BorderProperty);
    return;
  }
  format.setProperty(BorderProperty, QString::number(sides) + ';' + QString::number(widthPt) + ';' + color.name());
}

namespace {

// Paragraph frames are ours: Qt's layout has none. Drawn around the paragraph's text (its margins
// left out) in the painter's layout coordinates.
void drawBorders(QPainter& painter, QTextDocument* doc, const QRectF& clip) {
  QAbstractTextDocumentLayout* layout = doc->documentLayout();
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    const QTextBlockFormat bf = b.blockFormat();
    if (!bf.hasProperty(BorderProperty)) continue;
    const Border border = Border::of(bf);
    if (border.sides == 0) continue;
    QRectF r = layout->blockBoundingRect(b);
    if (!r.intersects(clip)) continue;
    r.adjust(bf.leftMargin() - 2, bf.topMargin() - 1, 2 - bf.rightMargin(), 1 - bf.bottomMargin());
    painter.save();
    painter.setPen(QPen(border.color, qMax(0.5, border.widthPt * layoutDpi() / 72.0)));
    if (border.sides & 1) painter.drawLine(r.topLeft(), r.topRight());
    if (border.sides & 2) painter.drawLine(r.topRight(), r.bottomRight());
    if (border.sides & 4) painter.drawLine(r.bottomLeft(), r.bottomRight());
    if (border.sides & 8) painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.restore();
  }
}

// The tables of a text (nested ones too) that reach into clip.
QList<QTextTable*> tablesIn(QTextDocument* doc, const QRectF& clip) {
  QList<QTextTable*> tables;
  QList<QTextFrame*> frames{doc->rootFrame()};
  while (!frames.isEmpty()) {
    QTextFrame* frame = frames.takeLast();
    frames += frame->childFrames();
    auto* table = qobject_cast<QTextTable*>(frame);
    if (table && doc->documentLayout()->frameBoundingRect(table).intersects(clip)) tables.append(table);
  }
  return tables;
}

// Where a paragraph's text ends: a line of a minimum height lies lower in its paragraph than the
// paragraph's bounding rectangle says.
// rect: the layout's rectangle of block.
double blockBottom(const QRectF& rect, const QTextBlock& block) {
  const QTextLayout* tl = block.layout();
  if (!tl || tl->lineCount() == 0) return rect.bottom();
  const QTextLine last = tl->lineAt(tl->lineCount() - 1);
  // Lines of a fixed height (those of rows of an exact height have none) take that height each, from
  // the paragraph's top; their glyphs stand higher or reach lower.
  const QTextBlockFormat bf = block.blockFormat();
  if (bf.lineHeightType() == QTextBlockFormat::FixedHeight) return rect.top() + tl->lineCount() * bf.lineHeight();
  return qMax(rect.bottom(), rect.top() + last.y() + last.height());
}
double blockBottom(QAbstractTextDocumentLayout* layout, const QTextBlock& block) {
  return blockBottom(layout->blockBoundingRect(block), block);
}

// The rectangle of every cell of a table (its text and padding), in the text's layout coordinates.
// offset (see addTableRows()), when given, moves each cell's top with its first row and its bottom with
// its last: the cells' borders go where their rows are drawn.
QList<QRectF> cellFrames(QTextTable* table, const std::function<double(double)>& offset = {}, CellTexts* known = nullptr) {
  QAbstractTextDocumentLayout* layout = table->document()->documentLayout();
  const QTextTableFormat tf = table->format();
  const QList<OriginCell> cells = originCells(table);
  const QList<QRectF> texts = firstTextRects(layout, cells, table, known);
  const QList<double> left = columnEdgesOf(table, cells, texts);
  const int rows = table->rows();
  constexpr double kUnknown = std::numeric_limits<double>::max();
  QList<double> top(rows + 1, kUnknown);
  top[rows] = -kUnknown;
  for (int i = 0; i < cells.size(); ++i) {
    const OriginCell& o = cells.at(i);
    top[o.row] = qMin(top[o.row], texts.at(i).top() - cellPadding(tf, o.format, QTextFormat::TableCellTopPadding));
    if (o.row + o.rowSpan == rows)
      top[rows] = qMax(top[rows], (o.last == o.first ? blockBottom(texts.at(i), o.last) : blockBottom(layout, o.last)) +
                                      cellPadding(tf, o.format, QTextFormat::TableCellBottomPadding));
  }
  // A row in which every cell comes from above begins where the one after it does.
  for (int r = rows - 1; r >= 0; --r)
    if (top[r] == kUnknown) top[r] = top[r + 1];
  const QList<double> starts = offset ? rowStarts(table, layout, cells, texts) : QList<double>();
  const auto by = [&](int row) { return offset ? offset(starts.at(row)) : 0.0; };
  QList<QRectF> frames;
  for (const OriginCell& o : cells)
    frames.append(QRectF(QPointF(left[o.column], top[o.row] + by(o.row)),
                         QPointF(left[o.column + o.columnSpan], top[o.row + o.rowSpan] + by(o.row + o.rowSpan - 1))));
  return frames;
}

// The cells of every table of a text as dotted rectangles, in the painter's layout coordinates.
void drawGridLines(QPainter& painter, QTextDocument* doc, const QRectF& clip,
                   const std::function<double(double)>& offset = {}, CellTexts* known = nullptr) {
  painter.save();
  painter.setPen(QPen(QColor(0xa0, 0xa0, 0xa0), 0, Qt::DotLine));
  painter.setBrush(Qt::NoBrush);
  for (QTextTable* table : tablesIn(doc, clip))
    for (const QRectF& frame : cellFrames(table, offset, known)) painter.drawRect(frame);
  painter.restore();
}

// Qt leaves out the collapsed borders of a table that are thinner than one layout pixel (our tables' are
// half a pixel, a fine line on paper): they are drawn here, at their width, on screen, paper and PDF.
void drawThinTableBorders(QPainter& painter, QTextDocument* doc, const QRectF& clip,
                          const std::function<double(double)>& offset = {}, CellTexts* known = nullptr) {
  for (QTextTable* table : tablesIn(doc, clip)) {
    const QTextTableFormat tf = table->format();
    if (!tf.borderCollapse() || tf.border() <= 0 || tf.border() >= 1 || tf.borderStyle() == QTextFrameFormat::BorderStyle_None)
      continue;
    QColor color = tf.borderBrush().color();
    if (tf.borderBrush().style() == Qt::NoBrush) color = Qt::black;
    QPen pen(color, tf.border());
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.save();
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (const QRectF& frame : cellFrames(table, offset, known)) painter.drawRect(frame);
    painter.restore();
  }
}

// A cell of a row of an exact height (see setRowHeight()): its lines have no height in the layout,
// so Qt would draw them over each other. Their lines are left out of Qt's painting and drawn by
// paintExactCells(). rect lies inside the cell's borders, in the text's layout coordinates.
struct ExactCell {
  QTextTableCell cell;
  QRectF rect;
  double line = 0;  // height of the first line
  double top = 0;   // top of the first line
  QTextCharFormat::VerticalAlignment align = QTextCharFormat::AlignTop;
};

QList<ExactCell> exactCells(QTextDocument* doc, const QRectF& clip) {
  QAbstractTextDocumentLayout* layout = doc->documentLayout();
  QList<ExactCell> cells;
  for (QTextTable* table : tablesIn(doc, clip)) {
    const QTextTableFormat tf = table->format();
    const double pad = tf.cellPadding(), half = tf.border() / 2;
    for (const OriginCell& o : originCells(table)) {
      const QTextCharFormat& cf = o.format;
      if (cf.doubleProperty(RowHeightProperty) >= 0 || !cf.hasProperty(QTextFormat::TableCellTopPadding)) continue;
      const double mm = -cf.doubleProperty(RowHeightProperty);
      const QRectF text = layout->blockBoundingRect(o.first);
      const double rowTop = text.top() - cellPadding(tf, cf, QTextFormat::TableCellTopPadding);
      const QRectF rect(text.left() - pad + half, rowTop + half, text.width() + 2 * pad - 2 * half,
                        mmToLayout(mm) - 2 * tf.border());
      if (rect.intersects(clip)) cells.append({o.cell, rect, exactLine(tf, mm), rowTop + pad, cf.verticalAlignment()});
    }
  }
  return cells;
}

// The lines of a cell of a row of an exact height from its top: the first line where the layout put
// it, the lines after it below at their own heights as far as they fit whole above the cell's bottom
// padding. visit(block, line index, origin to draw the line at).
template <class Visit>
void forLinesThatFit(QTextDocument* doc, const ExactCell& e, Visit visit) {
  QAbstractTextDocumentLayout* layout = doc->documentLayout();
  const double bottom = e.top + e.line;
  const QTextBlock firstBlock = e.cell.firstCursorPosition().block();
  const int end = e.cell.lastCursorPosition().position();
  double next = bottom;  // where the next line begins: below the first line as the layout put it
  for (QTextBlock b = firstBlock; b.isValid() && b.position() <= end; b = b.next()) {
    const QTextLayout* tl = b.layout();
    const QPointF origin = layout->blockBoundingRect(b).topLeft();
    for (int i = 0; tl && i < tl->lineCount(); ++i) {
      const QTextLine line = tl->lineAt(i);
      QPointF at = origin;  // the first line stays where the layout put it
      const bool first = b == firstBlock && i == 0;
      if (!first) {
        at.setY(next - line.y());
        next += line.height();
      } else {
        next = at.y() + line.y() + line.height();
      }
      // A line after the first that does not fit whole is left out, not even into a PDF.
      if (!first && at.y() + line.y() + line.height() > bottom + 0.5) return;
      visit(b, i, at);
    }
  }
}

// The lines of a cell of a row of an exact height as they are shown: forLinesThatFit(), moved to the
// middle or the foot of the row for a cell aligned there (the layout gives the row no room to align
// them in). visit(block, line index, origin to draw the line at) returns false to stop.
template <class Visit>
void forShownLines(QTextDocument* doc, const ExactCell& e, Visit visit) {
  struct Shown {
    QTextBlock block;
    int line;
    QPointF at;
  };
  QList<Shown> shown;
  forLinesThatFit(doc, e, [&shown](const QTextBlock& b, int i, const QPointF& at) { shown.append({b, i, at}); });
  if (shown.isEmpty()) return;
  double shift = 0;
  if (e.align == QTextCharFormat::AlignMiddle || e.align == QTextCharFormat::AlignBottom) {
    const QTextLine first = shown.first().block.layout()->lineAt(shown.first().line);
    const QTextLine last = shown.last().block.layout()->lineAt(shown.last().line);
    const double top = shown.first().at.y() + first.y(), bottom = shown.last().at.y() + last.y() + last.height();
    shift = e.align == QTextCharFormat::AlignMiddle ? e.rect.center().y() - (top + bottom) / 2 : e.top + e.line - bottom;
  }
  for (const Shown& s : shown)
    if (!visit(s.block, s.line, s.at + QPointF(0, shift))) return;
}

// Paints the text of the cells of rows of an exact height (forShownLines()), cut above the cell's bottom
// padding, with the caret (cursorPosition, -1 for none) and the selection [selStart, selEnd).
// The number or bullet of a list's paragraph, before its first line as Qt's own painting puts it;
// origin: where the paragraph's lines are relative to. For lines that Qt's painting leaves to us.
void drawListMarker(QPainter& painter, const QTextBlock& block, const QPointF& origin) {
  const QTextList* list = block.textList();
  const QTextLayout* tl = block.layout();
  if (!list || !tl || tl->lineCount() == 0 || block.blockFormat().marker() != QTextBlockFormat::MarkerType::NoMarker)
    return;
  const QTextCharFormat cf = block.charFormat();
  const QFont font = cf.font();
  const QFontMetrics fm(font);
  const int style = list->format().style();
  const bool bullet = style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle ||
                      style == QTextListFormat::ListSquare;
  const QString number = bullet ? QString() : list->itemText(block);
  if (!bullet && number.isEmpty()) return;
  const QSizeF size = bullet ? QSizeF(fm.lineSpacing() / 3, fm.lineSpacing() / 3)
                             : QSizeF(fm.horizontalAdvance(number), fm.height());
  const bool rtl = block.textDirection() == Qt::RightToLeft;
  const QRectF firstLine = tl->lineAt(0).naturalTextRect();
  const QPointF at = origin + QPointF(rtl ? firstLine.right() : firstLine.left(), firstLine.top());
  const double space = fm.horizontalAdvance(QLatin1Char(' '));
  const QRectF r = QRectF(at, size).translated(rtl ? space : -space - size.width(), (fm.height() - size.height()) / 2);
  const QBrush ink = cf.foreground().style() == Qt::NoBrush ? QBrush(Qt::black) : cf.foreground();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(ink, 0));
  if (!bullet) {
    QTextLayout text(number, font);
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setTextDirection(block.textDirection());
    text.setTextOption(option);
    text.beginLayout();
    QTextLine line = text.createLine();
    if (line.isValid()) line.setLeadingIncluded(true);
    text.endLayout();
    text.draw(&painter, QPointF(r.left(), at.y()));
  } else if (style == QTextListFormat::ListSquare) {
    painter.fillRect(r, ink);
  } else if (style == QTextListFormat::ListCircle) {
    painter.drawEllipse(r);
  } else {
    painter.setBrush(ink);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(r);
  }
  painter.restore();
}

void paintExactCells(QPainter& painter, QTextDocument* doc, const QList<ExactCell>& cells, int cursorPosition,
                     int selStart, int selEnd) {
  for (const ExactCell& e : cells) {
    painter.save();
    painter.setClipRect(QRectF(e.rect.left(), e.rect.top(), e.rect.width(), e.top + e.line - e.rect.top()),
                        Qt::IntersectClip);
    painter.setPen(Qt::black);
    forShownLines(doc, e, [&](const QTextBlock& b, int i, const QPointF& at) {
      const QTextLine line = b.layout()->lineAt(i);
      const int from = line.textStart(), to = line.textStart() + line.textLength();
      const int s = qMax(selStart - b.position(), from), t = qMin(selEnd - b.position(), to);
      // A selection that goes on past the paragraph's end shows a little of it.
      const bool pastEnd = i + 1 == b.layout()->lineCount() && selEnd > b.position() + to && selStart <= b.position() + to;
      if (s < t || pastEnd) {
        const double x1 = at.x() + line.cursorToX(qMin(s, to)), x2 = at.x() + line.cursorToX(qMax(s, t)) + (pastEnd ? 4 : 0);
        painter.fillRect(QRectF(x1, at.y() + line.y(), x2 - x1, line.height()), kSelectionColor);
      }
      line.draw(&painter, at);
      if (i == 0) drawListMarker(painter, b, at);
      const int offset = cursorPosition - b.position();
      if (offset >= from && offset <= to && (offset < to || i + 1 == b.layout()->lineCount())) {
        const double x = at.x() + line.cursorToX(offset);
        painter.fillRect(QRectF(x, at.y() + line.y(), 1, line.height()), Qt::black);
      }
      return true;
    });
    painter.restore();
  }
}

// The position at a point inside a cell of an exact height: the shown line under the point, or the
// nearest shown one.
int hitExactCell(QTextDocument* doc, const ExactCell& e, const QPointF& point) {
  int best = e.cell.firstCursorPosition().position();
  double distance = std::numeric_limits<double>::max();
  forShownLines(doc, e, [&](const QTextBlock& b, int i, const QPointF& at) {
    const QTextLine line = b.layout()->lineAt(i);
    const double top = at.y() + line.y(), bottom = top + line.height();
    const double d = point.y() < top ? top - point.y() : point.y() > bottom ? point.y() - bottom : 0;
    if (d < distance) {
      distance = d;
      best = b.position() + line.xToCursor(point.x() - at.x());
    }
    return d > 0;
  });
  return best;
}

// Hands visit(line, below) the lines of a text's paragraphs that cross the edge of clip (in the text's
// layout) and that belong elsewhere: their top lies outside the stretch [from, to) of Qt's layout
// that the flow moves alike, or their middle outside the page [pageTop, pageBottom) (in Qt's layout).
template <class Visit>
void moveOffBeyond(QTextDocument* doc, const QRectF& clip, double from, double to, double pageTop, double pageBottom,
                   Visit visit) {
  QAbstractTextDocumentLayout* layout = doc->documentLayout();
  const auto away = [&clip](const QRectF& r) {
    return r.bottom() < clip.top() || r.top() > clip.bottom() || (r.top() >= clip.top() && r.bottom() <= clip.bottom());
  };
  // A table that lies wholly inside the clip or outside it holds no such paragraph: its cells are not
  // asked one by one (Qt works out each cell's place anew for every question).
  const QTextFrame* root = doc->rootFrame();
  const QTextFrame* asked = nullptr;  // the outermost table last looked at
  int skipTo = -1;                    // its last position when it is passed over whole
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    if (b.position() <= skipTo) continue;
    QTextLayout* tl = b.layout();
    if (!tl || tl->lineCount() == 0) continue;
    QTextFrame* table = nullptr;
    for (QTextFrame* f = doc->frameAt(b.position()); f && f != root; f = f->parentFrame())
      if (qobject_cast<QTextTable*>(f)) table = f;
    if (table && table != asked) {
      asked = table;
      if (away(layout->frameBoundingRect(table))) {
        skipTo = table->lastPosition();
        continue;
      }
    }
    const QRectF r = layout->blockBoundingRect(b);
    if (away(r)) continue;
    for (int i = 0; i < tl->lineCount(); ++i) {
      QTextLine line = tl->lineAt(i);
      if (line.y() < -1e6) continue;  // moved off already
      const double top = r.top() + line.y(), middle = top + line.height() / 2;
      const bool above = top < from - 0.001 || middle < pageTop, below = top >= to - 0.001 || middle >= pageBottom;
      if (above || below) visit(line, !above);
    }
  }
}

}  // namespace

void Document::paintPage(QPainter& painter, int index, double dpiX, double dpiY, PaintTarget target,
                         const QTextCursor* cursor, bool caretVisible) const {
  const int count = pageCount();
  const double sx = dpiX / layoutDpi();
  const double sy = dpiY / layoutDpi();
  const QSizeF paper = pageSetupOf(index).paperMm;
  painter.save();
  if (m_pagePainter) {
    PageInfo info;
    info.index = index;
    info.count = count;
    info.pageRect = QRectF(0, 0, paper.width() * dpiX / 25.4, paper.height() * dpiY / 25.4);
    info.dpiX = dpiX;
    info.dpiY = dpiY;
    info.target = target;
    painter.save();
    m_pagePainter(painter, info);
    painter.restore();
  }
  auto drawImages = [&](bool behind) {
    for (const PageImage& img : m_pageImages) {
      if ((img.page >= 0 && img.page != index) || img.behindText != behind) continue;
      const QImage image = image::readPicture(img.data);
      if (image.isNull()) continue;
      const QRectF r(img.rectMm.x() * dpiX / 25.4, img.rectMm.y() * dpiY / 25.4, img.rectMm.width() * dpiX / 25.4,
                     img.rectMm.height() * dpiY / 25.4);
      painter.drawImage(r, image);
    }
  };
  drawImages(true);
  painter.save();
  painter.scale(sx, sy);
  m_handler->paintingPage = index;
  m_handler->paintingTarget = target;
  // clip: what to draw, in the text's layout; dy: how far below that layout it lands on the page.
  // For the body: the stretch of Qt's layout [from, to) that the flow moves alike, the page's slice
  // [pageTop, pageBottom) in Qt's layout.
  auto drawPart = [&](Part part, const QRectF& clip, double dy, double from = -kFar, double to = kFar,
                      double pageTop = -kFar, double pageBottom = kFar) {
    QTextDocument* doc = m_texts[int(part)];
    const bool withCursor = cursor && cursor->document() == doc;
    if (doc->isEmpty() && !withCursor) return;
    const QRectF place = partRect(part, index);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette.setColor(QPalette::Text, Qt::black);
    ctx.clip = clip;
    if (withCursor) {
      ctx.cursorPosition = caretVisible ? cursor->position() : -1;
      if (cursor->hasSelection()) {
        QAbstractTextDocumentLayout::Selection sel;
        sel.cursor = *cursor;
        sel.format.setBackground(kSelectionColor);
        ctx.selections.append(sel);
      }
    }
    const QList<ExactCell> exact = exactCells(doc, clip);
    painter.save();
    painter.translate(place.left(), dy);
    painter.setClipRect(clip, Qt::IntersectClip);  // within the caller's clip (a view may show less)
    // Qt's painting leaves the exact cells' lines out, and the paragraphs laid out round pictures
    // (drawn after it): moved far off for the time being, they are not drawn at all (the clip alone
    // would still put their text into a PDF).
    QList<QPair<QTextLine, QPointF>> moved;
    const auto moveLineOff = [&moved](QTextLine line, bool below = false) {
      moved.append({line, line.position()});
      line.setPosition(QPointF(line.x(), below ? 1e7 : -1e7));
    };
    const auto moveOff = [&moveLineOff](const QTextBlock& b) {
      for (int i = 0; b.layout() && i < b.layout()->lineCount(); ++i) moveLineOff(b.layout()->lineAt(i));
    };
    if (part == Part::Body) {
      for (const Wrapped& w : m_wrapped) moveOff(doc->findBlock(w.at.position()));
      // Qt draws every line that touches its clip: a paragraph that crosses the page's cut would put
      // its lines beyond the cut into the page, hidden by the painter's clip but still text in a PDF.
      // A line belongs to the page its middle lies on, and to the stretch its top lies in (an empty
      // paragraph before a table and the table's top lie alike). Qt's drawing needs the lines in their order:
      // those before the page go far up, those after it far down.
      moveOffBeyond(doc, clip, from, to, pageTop, pageBottom, moveLineOff);
    }
    for (const ExactCell& e : exact) {
      const int end = e.cell.lastCursorPosition().position();
      for (QTextBlock b = e.cell.firstCursorPosition().block(); b.isValid() && b.position() <= end; b = b.next()) moveOff(b);
    }
    doc->documentLayout()->draw(&painter, ctx);
    // Backwards: a line moved twice gets its own place back last.
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) it->first.setPosition(it->second);
    const int selStart = withCursor && cursor->hasSelection() ? cursor->selectionStart() : -1;
    const int selEnd = withCursor && cursor->hasSelection() ? cursor->selectionEnd() : -1;
    paintExactCells(painter, doc, exact, ctx.cursorPosition, selStart, selEnd);
    drawBorders(painter, doc, clip);
    if (part != Part::Body) {
      drawThinTableBorders(painter, doc, clip);
      if (m_gridLines && target == PaintTarget::Screen) drawGridLines(painter, doc, clip);
    }
    painter.restore();
  };
  QRegion headsShown;  // the headers and footers that no picture keeps off: no picture hides them
  for (Part head : {headerPartOf(index), Part::Footer}) {
    const QRectF place = partRect(head, index);
    // Pictures on the page that the text keeps off: the header's or footer's text stands beside them,
    // laid out for this page alone at the width left free.
    QTextDocument* t = m_texts[int(head)];
    const double full = t->textWidth();
    const auto [dx, width] = besidePictures(head, place, index);
    const bool narrowed = width < full - 0.01;
    if (!narrowed && !t->isEmpty())
      headsShown += QRectF(place.left() * sx, place.top() * sy, place.width() * sx, place.height() * sy).toAlignedRect();
    if (narrowed) {
      m_besidePictures = true;
      t->setTextWidth(width);
    }
    painter.save();
    painter.translate(dx, 0);
    drawPart(head, QRectF(0, 0, width, qMax(t->size().height(), place.height())), narrowed ? partRect(head, index).top() : place.top());
    painter.restore();
    if (narrowed) {
      t->setTextWidth(full);
      m_besidePictures = false;
    }
  }
  const PageSlice slice = m_slices.value(qBound(0, index, int(m_slices.size()) - 1));
  const QRectF body = partRect(Part::Body, index);
  // Across the whole sheet: a table wider than the text runs into the margin, as it prints elsewhere,
  // instead of losing its last column at the margin.
  const double sheetLeft = -body.left(), sheetWidth = paper.width() * layoutDpi() / 25.4;
  // The flow lies lower than Qt's layout (or higher) below each paragraph laid out round a picture:
  // each stretch of Qt's layout is drawn where it lies in the flow.
  QList<Shift> stretches{{-std::numeric_limits<double>::max(), 0}};
  stretches += m_shifts;
  for (int i = 0; i < stretches.size(); ++i) {
    const double by = stretches.at(i).by;
    const double to = i + 1 < stretches.size() ? stretches.at(i + 1).from : std::numeric_limits<double>::max();
    const double top = qMax(stretches.at(i).from, slice.top - by), bottom = qMin(to, slice.bottom - by);
    if (bottom > top)
      drawPart(Part::Body, QRectF(sheetLeft, top, sheetWidth, bottom - top), body.top() - slice.top + by,
               stretches.at(i).from, to, slice.top - by, slice.bottom - by);
  }
  // The tables' lines are drawn over all stretches at once, each row's where its row lies in the flow:
  // cut at a stretch's edge, a row moved below a picture lost its top line and the row above it its
  // bottom one. Lines at the body's edges stand half outside it.
  if (!m_texts[0]->isEmpty()) {
    QTextDocument* doc = m_texts[0];
    double reach = 0;  // how far a row lies from its place in Qt's layout at most
    for (const Shift& s : m_shifts) reach = qMax(reach, qAbs(s.by));
    const auto offset = [this](double y) { return flowOffset(y); };
    painter.save();
    painter.translate(body.left(), body.top() - slice.top);
    painter.setClipRect(QRectF(sheetLeft, slice.top - 1, sheetWidth, slice.bottom - slice.top + 2), Qt::IntersectClip);
    const QRectF tables(sheetLeft, slice.top - reach, sheetWidth, slice.bottom - slice.top + 2 * reach);
    drawThinTableBorders(painter, doc, tables, offset, &m_cellTexts);
    if (m_gridLines && target == PaintTarget::Screen) drawGridLines(painter, doc, tables, offset, &m_cellTexts);
    painter.restore();
  }
  if (!m_wrapped.isEmpty()) {
    QTextDocument* doc = m_texts[0];
    const bool withCursor = cursor && cursor->document() == doc;
    const QRectF clip(sheetLeft, slice.top, sheetWidth, slice.bottom - slice.top);
    painter.save();
    painter.translate(body.left(), body.top() - slice.top);
    painter.setClipRect(clip, Qt::IntersectClip);
    painter.setPen(Qt::black);
    for (const Wrapped& w : m_wrapped) {
      const QTextBlock block = doc->findBlock(w.at.position());
      if (!block.layout() || w.top > slice.bottom || w.top + w.height < slice.top) continue;
      // Where the layout's own position lands (its lines lie relative to that).
      const QPointF at = QPointF(w.left, w.top) - block.layout()->position();
      QList<QTextLayout::FormatRange> selections;
      if (withCursor && cursor->hasSelection()) {
        const int from = qMax(0, cursor->selectionStart() - block.position());
        const int to = qMin(block.length(), cursor->selectionEnd() - block.position());
        if (to > from) {
          QTextLayout::FormatRange range;
          range.start = from;
          range.length = to - from;
          range.format.setBackground(kSelectionColor);
          selections.append(range);
        }
      }
      // Only the lines of this page, as above.
      QList<QPair<QTextLine, double>> away;
      for (int i = 0; i < block.layout()->lineCount(); ++i) {
        QTextLine line = block.layout()->lineAt(i);
        const double middle = w.top + line.y() + line.height() / 2;
        if (middle >= slice.top && middle < slice.bottom) continue;
        away.append({line, line.y()});
        line.setPosition(QPointF(line.x(), middle < slice.top ? -1e7 : 1e7));
      }
      block.layout()->draw(&painter, at, selections, clip);
      for (auto& [line, y] : away) line.setPosition(QPointF(line.x(), y));
      drawListMarker(painter, block, QPointF(w.left, w.top));
      const int offset = withCursor && caretVisible ? cursor->position() - block.position() : -1;
      if (offset >= 0 && offset < block.length()) block.layout()->drawCursor(&painter, at, offset);
    }
    painter.restore();
  }
  m_handler->paintingPage = -1;
  m_handler->paintingTarget = PaintTarget::Screen;
  painter.restore();
  if (!headsShown.isEmpty()) {
    const QRect sheet = QRectF(0, 0, paper.width() * dpiX / 25.4, paper.height() * dpiY / 25.4).toAlignedRect();
    painter.setClipRegion(QRegion(sheet).subtracted(headsShown), Qt::IntersectClip);
  }
  drawImages(false);
  painter.restore();
}

QSizeF Document::naturalSizeMm(const QImage& image, double maxWidthMm) {
  if (image.isNull()) return {};
  QSizeF mm(image.width() * 25.4 / 96.0, image.height() * 25.4 / 96.0);
  // Only a resolution a picture can sensibly have (20 to 2400 dpi) counts.
  if (image.dotsPerMeterX() > 787 && image.dotsPerMeterY() > 787 && image.dotsPerMeterX() < 94489 && image.dotsPerMeterY() < 94489)
    mm = QSizeF(image.width() * 1000.0 / image.dotsPerMeterX(), image.height() * 1000.0 / image.dotsPerMeterY());
  if (maxWidthMm > 0 && mm.width() > maxWidthMm) mm = QSizeF(maxWidthMm, mm.height() * maxWidthMm / mm.width());
  return mm;
}

QSizeF Document::pictureSizeMm(const QImage& image) const {
  return naturalSizeMm(image, m_page.paperMm.width() - m_page.marginsMm.left() - m_page.marginsMm.right());
}

double Document::textWidthMm(const QTextCursor& cursor) const {
  const Part part = partOf(cursor.document());
  const PageSetup setup = part == Part::Body && !cursor.isNull() ? sectionSetup(sectionOf(cursor.position())) : m_page;
  double width = setup.paperMm.width() - setup.marginsMm.left() - setup.marginsMm.right();
  if (QTextTable* table = cursor.currentTable()) {
    // The cell's columns, where they have a width of their own.
    const QTextTableCell cell = table->cellAt(cursor);
    const QList<QTextLength> widths = table->format().columnWidthConstraints();
    double cellWidth = 0;
    bool fixed = cell.isValid();
    for (int c = cell.column(); fixed && c < cell.column() + cell.columnSpan(); ++c) {
      const QTextLength w = widths.value(c);
      fixed = w.type() == QTextLength::FixedLength;
      cellWidth += w.rawValue() * 25.4 / layoutDpi();
    }
    if (fixed) width = qMin(width, qMax(kMinPictureMm, cellWidth - 2 * table->format().cellPadding() * 25.4 / layoutDpi()));
  }
  return width;
}

namespace {

// The picture character at pos of a text: a cursor selecting it and its format; false for none.
bool pictureAt(QTextDocument* text, int pos, QTextCursor* at, QTextImageFormat* format) {
  if (pos < 0 || pos >= text->characterCount() - 1 || text->characterAt(pos) != QChar::ObjectReplacementCharacter) return false;
  QTextCursor c(text);
  c.setPosition(pos);
  c.setPosition(pos + 1, QTextCursor::KeepAnchor);
  if (!c.charFormat().isImageFormat()) return false;
  if (at) *at = c;
  if (format) *format = c.charFormat().toImageFormat();
  return true;
}

}  // namespace

QSizeF Document::textPictureSizeMm(Part part, int pos) const {
  QTextImageFormat f;
  if (!pictureAt(text(part), pos, nullptr, &f)) return {};
  if (f.width() > 0 && f.height() > 0) return QSizeF(f.width(), f.height()) * (25.4 / layoutDpi());
  // Without a size of its own Qt shows the picture at its pixels.
  const QSize pixels = image::readPicture(imageData(f.name())).size();
  return QSizeF(pixels) * (25.4 / layoutDpi());
}

bool Document::setTextPictureSize(Part part, int pos, const QSizeF& sizeMm) {
  QTextCursor c;
  QTextImageFormat f;
  if (!pictureAt(text(part), pos, &c, &f) || !sizeMm.isValid()) return false;
  const PageSetup setup = part == Part::Body ? sectionSetup(sectionOf(pos)) : m_page;
  const QSizeF mm(qBound(kMinPictureMm, sizeMm.width(), setup.paperMm.width()),
                  qBound(kMinPictureMm, sizeMm.height(), setup.paperMm.height()));
  c.beginEditBlock();
  f.setWidth(mmToLayout(mm.width()));
  f.setHeight(mmToLayout(mm.height()));
  c.setCharFormat(f);
  QTextFrame* frame = c.currentFrame();
  if (frame && frame != text(part)->rootFrame() && frame->frameFormat().position() != QTextFrameFormat::InFlow &&
      !frame->frameFormat().hasProperty(SectionProperty)) {
    QTextFrameFormat ff = frame->frameFormat();
    ff.setWidth(QTextLength(QTextLength::FixedLength, mmToLayout(mm.width())));
    ff.setHeight(QTextLength(QTextLength::FixedLength, mmToLayout(mm.height())));
    if (ff.boolProperty(WrapBothSidesProperty))
      ff.setLeftMargin(qBound(0.0, ff.leftMargin(), qMax(0.0, bodySizeLayout(setup).width() - mmToLayout(mm.width()))));
    frame->setFrameFormat(ff);
  }
  c.endEditBlock();
  return true;
}

QRectF Document::textPictureRect(int pos) const {
  QTextImageFormat f;
  if (!pictureAt(body(), pos, nullptr, &f)) return {};
  paginate();
  const QTextBlock block = body()->findBlock(pos);
  const QTextLayout* tl = block.layout();
  if (!tl || tl->lineCount() == 0) return {};
  const QTextLine line = tl->lineForTextPosition(pos - block.position());
  if (!line.isValid()) return {};
  const QRectF r = body()->documentLayout()->blockBoundingRect(block);
  const int wrapped = wrappedIndex(block.position());
  const double offset = wrapped >= 0 ? m_wrapped.at(wrapped).top - m_wrapped.at(wrapped).layoutTop : flowOffset(r.top());
  const QSizeF size = mmToLayout(1) * textPictureSizeMm(Part::Body, pos);
  // A picture stands on the line's baseline.
  const double x = r.left() + line.cursorToX(pos - block.position());
  const double y = r.top() + offset + line.y() + line.ascent() - size.height();
  return QRectF(x, y, size.width(), size.height());
}

QRectF Document::textPictureRect(Part part, int pos) const {
  if (part == Part::Body) return textPictureRect(pos);
  QTextDocument* doc = text(part);
  if (!pictureAt(doc, pos, nullptr, nullptr)) return {};
  applyPageSize();
  const QTextBlock block = doc->findBlock(pos);
  const QTextLayout* tl = block.layout();
  if (!tl || tl->lineCount() == 0) return {};
  const QTextLine line = tl->lineForTextPosition(pos - block.position());
  if (!line.isValid()) return {};
  const QRectF r = doc->documentLayout()->blockBoundingRect(block);
  const QSizeF size = mmToLayout(1) * textPictureSizeMm(part, pos);
  return QRectF(r.left() + line.cursorToX(pos - block.position()), r.top() + line.y() + line.ascent() - size.height(),
                size.width(), size.height());
}

int Document::hitTest(Part part, const QPointF& point) const {
  QTextDocument* doc = text(part);
  QPointF at = point;
  if (part == Part::Body) {
    paginate();
    // The line under the point whose piece lies nearest, of the paragraphs laid out round pictures
    // and the pictures drawn apart.
    int best = -1;
    double distance = std::numeric_limits<double>::max();
    for (const Wrapped& w : m_wrapped) {
      if (point.y() < w.top || point.y() >= w.top + w.height) continue;
      const QTextBlock block = doc->findBlock(w.at.position());
      const QTextLayout* tl = block.layout();
      const QPointF inBlock = point - QPointF(w.left, w.top);
      for (int i = 0; tl && i < tl->lineCount(); ++i) {
        const QTextLine line = tl->lineAt(i);
        const double dy = qMax(0.0, qMax(line.y() - inBlock.y(), inBlock.y() - line.y() - line.height()));
        const double dx = qMax(0.0, qMax(line.x() - inBlock.x(), inBlock.x() - line.x() - line.width()));
        if (dy * 1e4 + dx < distance) {
          distance = dy * 1e4 + dx;
          best = block.position() + line.xToCursor(inBlock.x());
        }
      }
    }
    if (best >= 0) return best;
    // Qt finds no empty paragraph before a table: it lies under the table in Qt's layout.
    for (const QTextCursor& c : m_emptyBeforeTables) {
      const QTextBlock block = c.block();
      if (!block.layout() || block.layout()->lineCount() == 0) continue;
      const double top = doc->documentLayout()->blockBoundingRect(block).top();
      const double flowTop = top + flowOffset(top);
      if (point.y() >= flowTop && point.y() < flowTop + block.layout()->lineAt(0).height()) return block.position();
    }
    at.setY(layoutY(point.y()));
  }
  // Lines of cells of an exact height lie on top of each other in the layout: Qt's hit test cannot
  // tell them apart.
  for (const ExactCell& e : exactCells(doc, QRectF(at, QSizeF(1, 1))))
    if (e.rect.contains(at)) return hitExactCell(doc, e, at);
  return doc->documentLayout()->hitTest(at, Qt::FuzzyHit);
}

// ---- paragraph styles

QList<Style> Document::standardStyles() {
  auto heading = [](const QString& name, double points, bool italic) {
    Style s;
    s.name = name;
    s.block.setTopMargin(mmToLayout(4));
    s.block.setBottomMargin(mmToLayout(2));
    s.block.setProperty(KeepWithNextProperty, true);
    s.chars.setFontWeight(QFont::Bold);
    s.chars.setFontPointSize(points);
    if (italic) s.chars.setFontItalic(true);
    return s;
  };
  Style standard;
  standard.name = QStringLiteral("Standard");
  Style quote;
  quote.name = QStringLiteral("Zitat");
  quote.block.setLeftMargin(mmToLayout(10));
  quote.block.setRightMargin(mmToLayout(10));
  quote.chars.setFontItalic(true);
  return {standard, heading(QStringLiteral("Überschrift 1"), 16, false), heading(QStringLiteral("Überschrift 2"), 14, false),
          heading(QStringLiteral("Überschrift 3"), 12, true), quote};
}

QList<Style> Document::styles() const { return m_styles.isEmpty() ? standardStyles() : m_styles; }

void Document::setStyles(const QList<Style>& styles) {
  m_styles = styles;
  m_variablesModified = true;
  emit changed();
}

namespace {

const Style* styleNamed(const QList<Style>& all, const QString& name) {
  const auto it = std::find_if(all.cbegin(), all.cend(), [&](const Style& s) { return s.name == name; });
  return it == all.cend() ? nullptr : &*it;
}

// The paragraph loses the attributes of its former style and takes those of the new one; each run
// keeps what the styles do not set (fields and objects keep their markers).
void setBlockStyle(QTextCursor& edit, const QTextBlock& b, const Style* old, const Style& now) {
  QTextBlockFormat bf = b.blockFormat();
  if (old)
    for (int key : old->block.properties().keys()) bf.clearProperty(key);
  bf.merge(now.block);
  bf.setProperty(StyleNameProperty, now.name);
  edit.setPosition(b.position());
  edit.setBlockFormat(bf);
  QList<std::tuple<int, int, QTextCharFormat>> runs;
  for (auto it = b.begin(); !it.atEnd(); ++it) runs.append({it.fragment().position(), it.fragment().length(), it.fragment().charFormat()});
  for (auto& [pos, length, cf] : runs) {
    if (old)
      for (int key : old->chars.properties().keys()) cf.clearProperty(key);
    cf.merge(now.chars);
    edit.setPosition(pos);
    edit.setPosition(pos + length, QTextCursor::KeepAnchor);
    edit.setCharFormat(cf);
  }
}

}  // namespace

bool Document::applyStyle(QTextCursor& cursor, const QString& name) {
  const QList<Style> all = styles();
  const Style* now = styleNamed(all, name);
  if (!now) return false;
  QTextDocument* doc = cursor.document();
  const QTextBlock last = doc->findBlock(cursor.selectionEnd());
  QTextCursor edit(doc);
  edit.beginEditBlock();
  for (QTextBlock b = doc->findBlock(cursor.selectionStart()); b.isValid(); b = b.next()) {
    setBlockStyle(edit, b, styleNamed(all, b.blockFormat().stringProperty(StyleNameProperty)), *now);
    if (b == last) break;
  }
  edit.endEditBlock();
  return true;
}

void Document::redefineStyle(const Style& style) {
  QList<Style> all = styles();
  const Style* found = styleNamed(all, style.name);
  const std::optional<Style> old = found ? std::optional<Style>(*found) : std::nullopt;
  if (found)
    all[found - all.constData()] = style;
  else
    all.append(style);
  setStyles(all);
  if (!old) return;
  for (QTextDocument* doc : m_texts) {
    QTextCursor edit(doc);
    edit.beginEditBlock();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
      if (b.blockFormat().stringProperty(StyleNameProperty) == style.name) setBlockStyle(edit, b, &*old, style);
    edit.endEditBlock();
  }
}

void Document::setVariable(const QString& name, const QString& value) {
  if (m_variables.contains(name) && m_variables.value(name) == value) return;
  m_variables.insert(name, value);
  m_variablesModified = true;
  emit changed();
}

// ---- fields

void Document::insertField(QTextCursor& cursor, FieldKind kind, const QString& name, const QString& content) {
  QTextCharFormat base = plainFormat(cursor.charFormat());
  QTextCharFormat marker = base;
  marker.setProperty(FieldKindProperty, int(kind));
  marker.setProperty(FieldNameProperty, name);
  cursor.beginEditBlock();
  cursor.removeSelectedText();
  marker.setObjectType(FieldStartObject);
  cursor.insertText(QString(QChar::ObjectReplacementCharacter), marker);
  cursor.insertText(normalizedBreaks(content).replace(QChar('\n'), QChar::LineSeparator), base);
  marker.setObjectType(FieldEndObject);
  cursor.insertText(QString(QChar::ObjectReplacementCharacter), marker);
  cursor.setCharFormat(base);
  cursor.endEditBlock();
}

QList<Field> Document::fields(Part part) const {
  QList<Field> out;
  QTextDocument* doc = text(part);
  QList<Field> open;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      const QTextCharFormat cf = f.charFormat();
      const int type = cf.objectType();
      if (type != FieldStartObject && type != FieldEndObject) continue;
      for (int i = 0; i < f.length(); ++i) {
        const int pos = f.position() + i;
        if (type == FieldStartObject) {
          Field fld;
          fld.part = part;
          fld.kind = FieldKind(cf.intProperty(FieldKindProperty));
          fld.name = cf.stringProperty(FieldNameProperty);
          fld.before = cf.stringProperty(FieldBeforeProperty);
          fld.after = cf.stringProperty(FieldAfterProperty);
          fld.start = pos;
          open.append(fld);
        } else if (!open.isEmpty()) {
          Field fld = open.takeLast();
          fld.end = pos;
          fld.text = rangeText(doc, fld.start + 1, fld.end);
          out.append(fld);
        }
      }
    }
  }
  std::sort(out.begin(), out.end(), [](const Field& a, const Field& b) { return a.start < b.start; });
  return out;
}

QList<Field> Document::fields() const {
  QList<Field> out;
  for (int i = 0; i < kPartCount; ++i) out += fields(Part(i));
  return out;
}

QStringList Document::fieldNames() const {
  QStringList names;
  // Body first, then the headers and the footer.
  for (Part p : {Part::Body, Part::FirstHeader, Part::Header, Part::Footer})
    for (const Field& f : fields(p))
      if (!names.contains(f.name)) names.append(f.name);
  return names;
}

bool Document::fieldAt(Part part, int pos, Field* field) const {
  for (const Field& f : fields(part)) {
    if (pos >= f.start && pos <= f.end) {
      if (field) *field = f;
      return true;
    }
  }
  return false;
}

void Document::setFieldText(const Field& field, const QString& text) {
  QTextDocument* doc = this->text(field.part);
  QTextCursor c(doc);
  QTextCharFormat fmt;
  if (field.end > field.start + 1) {
    c.setPosition(field.start + 2);
    fmt = plainFormat(c.charFormat());
  } else {
    c.setPosition(field.start + 1);
    fmt = plainFormat(c.charFormat());
  }
  c.setPosition(field.start + 1);
  c.setPosition(field.end, QTextCursor::KeepAnchor);
  c.beginEditBlock();
  c.removeSelectedText();
  c.insertText(normalizedBreaks(text).replace(QChar('\n'), QChar::LineSeparator), fmt);
  c.endEditBlock();
}

int Document::merge(const std::function<QString(const QString&, const QString&)>& value) {
  int changedCount = 0;
  for (int i = 0; i < kPartCount; ++i) {
    QList<Field> list = fields(Part(i));
    // One edit block: the text is laid out once, not after each field.
    QTextCursor block(text(Part(i)));
    block.beginEditBlock();
    // From the end, so that the positions of the fields still to come stay valid.
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
      const bool joins = it->kind == FieldKind::Merge && !(it->before.isEmpty() && it->after.isEmpty());
      QString old = it->text;
      if (joins && old.startsWith(it->before) && old.endsWith(it->after) &&
          old.size() >= it->before.size() + it->after.size())
        old = old.mid(it->before.size(), old.size() - it->before.size() - it->after.size());
      QString now = normalizedBreaks(value(it->name, old));
      if (joins && !now.isEmpty()) now = it->before + now + it->after;
      if (now == it->text) continue;
      setFieldText(*it, now);
      ++changedCount;
    }
    block.endEditBlock();
  }
  return changedCount;
}

bool Document::insideEditField(const QTextCursor& cursor, int before, int after) const {
  const int from = cursor.selectionStart() - (cursor.hasSelection() ? 0 : before);
  const int to = cursor.selectionEnd() + (cursor.hasSelection() ? 0 : after);
  for (const Field& f : fields(Part::Body))
    if (f.kind == FieldKind::Edit && from > f.start && to <= f.end) return true;
  return false;
}

bool Document::selectNextEditField(QTextCursor& cursor, bool backwards) const {
  QList<Field> edits;
  for (const Field& f : fields(Part::Body))
    if (f.kind == FieldKind::Edit) edits.append(f);
  if (edits.isEmpty()) return false;
  const Field* target = nullptr;
  if (backwards) {
    const int from = cursor.selectionStart();
    for (auto it = edits.crbegin(); it != edits.crend() && !target; ++it)
      if (it->end < from) target = &*it;
    if (!target) target = &edits.last();
  } else {
    const int pos = cursor.selectionEnd();
    for (const Field& f : edits)
      if (f.start >= pos) {
        target = &f;
        break;
      }
    if (!target) target = &edits.first();
  }
  cursor.setPosition(target->start + 1);
  cursor.setPosition(target->end, QTextCursor::KeepAnchor);
  return true;
}

void Document::setFieldPreview(FieldPreview preview) {
  if (!preview && !m_fieldPreview) return;
  m_fieldPreview = std::move(preview);
  for (QTextDocument* t : m_texts) t->markContentsDirty(0, t->characterCount());
  reformat();
}

void Document::setBracketsShown(bool shown) {
  if (m_brackets == shown) return;
  m_brackets = shown;
  reformat();
}

void Document::setMarksShown(bool shown) {
  if (m_marks == shown) return;
  m_marks = shown;
  for (QTextDocument* doc : m_texts) {
    QTextOption option = doc->defaultTextOption();
    const QTextOption::Flags marks = QTextOption::ShowTabsAndSpaces | QTextOption::ShowLineAndParagraphSeparators;
    option.setFlags(shown ? option.flags() | marks : option.flags() & ~marks);
    doc->setDefaultTextOption(option);
  }
  reformat();
}

void Document::setGridLinesShown(bool shown) {
  if (m_gridLines == shown) return;
  m_gridLines = shown;
  emit changed();
}

// ---- text objects

void Document::insertTextObject(QTextCursor& cursor, const QString& name, const QString& source, const QString& params,
                                const QString& text) {
  QTextCharFormat base = plainFormat(cursor.charFormat());
  QTextCharFormat fmt = base;
  fmt.setObjectType(TextObjectType);
  fmt.setProperty(ObjectNameProperty, name);
  fmt.setProperty(ObjectSourceProperty, source);
  fmt.setProperty(ObjectParamsProperty, params);
  fmt.setProperty(ObjectTextProperty, text);
  cursor.insertText(QString(QChar::ObjectReplacementCharacter), fmt);
  cursor.setCharFormat(base);
}

void Document::insertTurnedText(QTextCursor& cursor, const QString& text) {
  const QTextCharFormat base = plainFormat(cursor.charFormat());
  QTextCharFormat fmt = base;
  fmt.setObjectType(TurnedTextObject);
  fmt.setProperty(ObjectTextProperty, text);
  cursor.insertText(QString(QChar::ObjectReplacementCharacter), fmt);
  cursor.setCharFormat(base);
}

namespace {

TextObject objectOf(Part part, int pos, const QTextCharFormat& cf) {
  TextObject obj;
  obj.part = part;
  obj.position = pos;
  obj.name = cf.stringProperty(ObjectNameProperty);
  obj.source = cf.stringProperty(ObjectSourceProperty);
  obj.params = cf.stringProperty(ObjectParamsProperty);
  obj.text = cf.stringProperty(ObjectTextProperty);
  return obj;
}

}  // namespace

QList<TextObject> Document::textObjects() const {
  QList<TextObject> out;
  for (int i = 0; i < kPartCount; ++i) {
    for (QTextBlock b = m_texts[i]->begin(); b.isValid(); b = b.next())
      for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (f.charFormat().objectType() != TextObjectType) continue;
        for (int k = 0; k < f.length(); ++k) out.append(objectOf(Part(i), f.position() + k, f.charFormat()));
      }
  }
  return out;
}

bool Document::textObjectAt(Part part, int pos, TextObject* object) const {
  QTextDocument* doc = text(part);
  if (pos < 0 || pos >= doc->characterCount() - 1 || doc->characterAt(pos) != QChar::ObjectReplacementCharacter) return false;
  QTextCursor c(doc);
  c.setPosition(pos + 1);
  const QTextCharFormat cf = c.charFormat();
  if (cf.objectType() != TextObjectType) return false;
  if (object) *object = objectOf(part, pos, cf);
  return true;
}

void Document::setTextObjectParams(const TextObject& object, const QString& params) {
  QTextCursor c(text(object.part));
  c.setPosition(object.position);
  c.setPosition(object.position + 1, QTextCursor::KeepAnchor);
  QTextCharFormat cf = c.charFormat();
  if (cf.objectType() != TextObjectType) return;
  cf.setProperty(ObjectParamsProperty, params);
  c.setCharFormat(cf);
}

TextObjectLook Document::lookOf(const TextObject& object, int page) const {
  TextObjectLook look;
  look.text = object.text;
  if (object.name == QLatin1String("PAGE")) {
    look.text = QString::number(page + 1);
    return look;
  }
  if (object.name == QLatin1String("NUMPAGES")) {
    look.text = QString::number(m_lastPageCount);
    return look;
  }
  if (m_objectPainter) {
    TextObjectLook asked = look;
    if (m_objectPainter(*this, object, page, asked)) look = asked;
  }
  return look;
}

int Document::pageOfPosition(int pos) const {
  applyPageSize();
  if (!m_texts[0]->findBlock(pos).isValid()) return 0;
  return pageAtY(lineRect(pos).top() + 1);
}

int Document::wordCount() const {
  static const QRegularExpression words(QStringLiteral("[\\w\\-']+"), QRegularExpression::UseUnicodePropertiesOption);
  const QString t = m_texts[0]->toPlainText();
  int n = 0;
  for (auto it = words.globalMatch(t); it.hasNext(); it.next()) ++n;
  return n;
}

// ---- bookmarks and hyperlinks

void Document::insertBookmark(QTextCursor& cursor, const QString& name) {
  if (!cursor.hasSelection()) {
    QTextCharFormat fmt = plainFormat(cursor.charFormat());
    fmt.setAnchorNames({name});
    cursor.insertText(QString(QChar(0x200B)), fmt);
    return;
  }
  QTextCharFormat fmt;
  QStringList names = cursor.charFormat().anchorNames();
  if (!names.contains(name)) names.append(name);
  fmt.setAnchorNames(names);
  cursor.mergeCharFormat(fmt);
}

QStringList Document::bookmarks() const {
  QStringList names;
  for (QTextBlock b = body()->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      for (const QString& n : it.fragment().charFormat().anchorNames())
        if (!names.contains(n)) names.append(n);
  return names;
}

int Document::bookmarkPosition(const QString& name) const {
  for (QTextBlock b = body()->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().anchorNames().contains(name)) return it.fragment().position();
  return -1;
}

QString linkAt(const Document& doc, int pos) {
  QTextDocument* body = doc.body();
  if (pos < 0 || pos >= body->characterCount() - 1) return {};
  QTextCursor c(body);
  c.setPosition(pos + 1);
  const QTextCharFormat f = c.charFormat();
  return f.isAnchor() ? f.anchorHref() : QString();
}

void Document::insertHyperlink(QTextCursor& cursor, const QString& text, const QString& target) {
  const QTextCharFormat base = plainFormat(cursor.charFormat());
  QTextCharFormat fmt = base;
  fmt.setAnchor(true);
  fmt.setAnchorHref(target);
  fmt.setForeground(QColor(Qt::blue));
  fmt.setFontUnderline(true);
  cursor.insertText(text, fmt);
  cursor.setCharFormat(base);
}

// ---- pictures and tables

QString Document::addImage(const QByteArray& data) {
  const QString name =
      QStringLiteral("wpimg:") + QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
  setImage(name, data);
  return name;
}

namespace {

// Pixels decoded for one document's pictures at least, and besides for every byte of them: many photos
// of a letter, but not pictures of one colour that pack thousands of pixels into a byte and take
// seconds and hundreds of megabytes each.
constexpr qint64 kPicturePixelsBase = 40'000'000;
constexpr qint64 kPicturePixelsPerByte = 4;

bool beyondBudget(qint64 pixels, qint64 bytes) { return pixels > kPicturePixelsBase + kPicturePixelsPerByte * bytes; }

}  // namespace

QImage Document::budgetedPicture(const QByteArray& data) {
  if (data.isEmpty()) return {};
  if (data.size() == m_lastPictureData.size() && data == m_lastPictureData) return m_lastPicture;
  m_pictureBytes += data.size();
  const QSize declared = image::declaredSize(data);
  const qint64 pixels = declared.isValid() ? qint64(declared.width()) * declared.height() : 0;
  QImage picture;
  if (beyondBudget(m_decodedPixels + m_pagePixels + pixels, m_pictureBytes + m_pagePictureBytes)) {
    ++m_picturesLeftOut;
  } else {
    // A metafile is drawn within the time the document's metafiles share; one that takes longer
    // refuses the document as a picture beyond the budget does.
    bool tooLong = false;
    picture = image::isWmf(data) ? image::wmfToImage(data, &tooLong, &m_metafileSeconds) : image::readPicture(data);
    if (tooLong) ++m_picturesLeftOut;
    m_decodedPixels += qint64(picture.width()) * picture.height();
  }
  m_lastPictureData = data;
  m_lastPicture = picture;
  return picture;
}

bool Document::picturesOverBudget() const {
  return m_picturesLeftOut > 0 || beyondBudget(m_decodedPixels + m_pagePixels, m_pictureBytes + m_pagePictureBytes);
}

QString Document::picturesTooLargeText() {
  return QStringLiteral("Die Bilder des Dokuments sind zusammen zu groß oder zu aufwendig zu zeichnen: sie haben viel "
                        "mehr Bildpunkte oder Linien, als ihre Dateigröße erwarten lässt; so gebaute Dokumente liest das "
                        "Programm nicht.");
}

void Document::setImage(const QString& name, const QByteArray& data) {
  // The bytes are kept as they are; the texts show them decoded through the checked reader.
  m_images.insert(name, data);
  const QImage shown = shownPicture(budgetedPicture(data));
  for (QTextDocument* t : m_texts) t->addResource(QTextDocument::ImageResource, QUrl(name), shown);
}

void Document::insertImage(QTextCursor& cursor, const QByteArray& data, const QSizeF& sizeMm) {
  QTextImageFormat fmt;
  fmt.setName(addImage(data));
  // Without a size of its own the picture gets its natural one, no wider than the text at the cursor.
  const QSizeF mm = sizeMm.isValid() && !sizeMm.isEmpty() ? sizeMm
                                                          : naturalSizeMm(budgetedPicture(data), textWidthMm(cursor));
  if (mm.isValid() && !mm.isEmpty()) {
    fmt.setWidth(mmToLayout(mm.width()));
    fmt.setHeight(mmToLayout(mm.height()));
  }
  cursor.insertImage(fmt);
}

QTextFrame* Document::insertFloatingImage(QTextCursor& cursor, const QByteArray& data, const QSizeF& sizeMm, bool right) {
  QTextFrameFormat ff;
  ff.setPosition(right ? QTextFrameFormat::FloatRight : QTextFrameFormat::FloatLeft);
  ff.setBorder(0);
  ff.setPadding(0);
  ff.setMargin(mmToLayout(1.5));  // the text keeps a little distance
  // A float takes the whole width unless it is told its own.
  QSizeF size = sizeMm;
  if (!size.isValid() || size.isEmpty()) size = naturalSizeMm(budgetedPicture(data), textWidthMm(cursor));
  if (size.isValid() && !size.isEmpty()) {
    ff.setWidth(QTextLength(QTextLength::FixedLength, mmToLayout(size.width())));
    ff.setHeight(QTextLength(QTextLength::FixedLength, mmToLayout(size.height())));
  }
  cursor.beginEditBlock();
  QTextFrame* frame = cursor.insertFrame(ff);
  QTextCursor inside = frame->firstCursorPosition();
  insertImage(inside, data, size);
  cursor.endEditBlock();
  cursor.setPosition(frame->lastPosition() + 1);
  return frame;
}

QTextFrame* Document::insertWrappedImage(QTextCursor& cursor, const QByteArray& data, const QSizeF& sizeMm, double leftMm) {
  cursor.beginEditBlock();
  QTextFrame* frame = insertFloatingImage(cursor, data, sizeMm, false);
  QTextFrameFormat ff = frame->frameFormat();
  const double width = ff.width().type() == QTextLength::FixedLength ? ff.width().rawValue() : 0;
  const double room = qMax(0.0, bodySizeLayout(sectionSetup(sectionOf(frame->firstPosition()))).width() - width);
  ff.setLeftMargin(qBound(0.0, mmToLayout(leftMm), room));
  ff.setProperty(WrapBothSidesProperty, true);
  frame->setFrameFormat(ff);
  cursor.endEditBlock();
  return frame;
}

QTextTable* Document::insertTable(QTextCursor& cursor, int rows, const QList<double>& columnWidthsMm) {
  QTextTableFormat fmt;
  fmt.setCellPadding(2);
  fmt.setCellSpacing(0);
  fmt.setBorder(0.5);
  fmt.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
  fmt.setBorderBrush(QColor(Qt::black));
  fmt.setBorderCollapse(true);
  QList<QTextLength> widths;
  for (double w : columnWidthsMm) widths.append(w > 0 ? QTextLength(QTextLength::FixedLength, mmToLayout(w)) : QTextLength());
  fmt.setColumnWidthConstraints(widths);
  QTextTable* table = cursor.insertTable(qMax(1, rows), qMax(1, int(columnWidthsMm.size())), fmt);
  fitTable(table);
  return table;
}

bool Document::fitTable(QTextTable* table) const {
  if (!table) return false;
  QTextTableFormat fmt = table->format();
  QList<QTextLength> widths = fmt.columnWidthConstraints();
  double fixed = 0;
  for (const QTextLength& w : widths)
    if (w.type() == QTextLength::FixedLength) fixed += w.rawValue();
  QTextCursor at(table->document());
  at.setPosition(table->firstPosition() > 0 ? table->firstPosition() - 1 : 0);
  const double room = mmToLayout(textWidthMm(at));
  const bool tooWide = fmt.width().type() == QTextLength::FixedLength && fmt.width().rawValue() > room + 0.01;
  if ((fixed <= room + 0.01 && !tooWide) || room <= 0) return false;
  if (fixed > room + 0.01) {
    const double scale = room / fixed;
    for (QTextLength& w : widths)
      if (w.type() == QTextLength::FixedLength) w = QTextLength(QTextLength::FixedLength, w.rawValue() * scale);
    fmt.setColumnWidthConstraints(widths);
  }
  if (tooWide) fmt.setWidth(QTextLength(QTextLength::FixedLength, room));
  table->setFormat(fmt);
  return true;
}

namespace {

bool isCellProperty(int property) {
  return (property >= QTextFormat::TableCellRowSpan && property <= QTextFormat::TableCellColumnSpan) ||
         (property >= QTextFormat::TableCellTopPadding && property <= QTextFormat::TableCellRightBorderBrush) ||
         property == QTextFormat::BackgroundBrush || property == QTextFormat::IsAnchor ||
         property == QTextFormat::AnchorHref || property == QTextFormat::AnchorName;
}

}  // namespace

int Document::insertRowLike(QTextTable* table, int row) {
  if (!table || row < 0 || row >= table->rows()) return -1;
  const int added = row + 1;
  QTextCursor edit(table->document());
  edit.beginEditBlock();
  table->insertRows(added, 1);
  for (int c = 0; c < table->columns(); ++c) {
    const QTextTableCell model = table->cellAt(row, c);
    // A cell spanning down from above the row goes on over the new row: Qt widened it already.
    if (model.row() + model.rowSpan() > added) continue;
    if (model.column() == c && model.columnSpan() > 1) table->mergeCells(added, c, 1, model.columnSpan());
    QTextTableCell cell = table->cellAt(added, c);
    if (cell.row() != added || cell.column() != c) continue;
    const QTextBlock first = model.firstCursorPosition().block();
    cell.firstCursorPosition().setBlockFormat(first.blockFormat());
    // The cell's format is the char format of its first paragraph: text typed into the cell takes the
    // font it carries, that of the model's first character.
    QTextTableCellFormat cf = model.format().toTableCellFormat();
    cf.setTableCellRowSpan(1);
    QTextCursor start(first);
    start.movePosition(QTextCursor::NextCharacter);
    if (first.length() > 1) {
      const QMap<int, QVariant> font = plainFormat(start.charFormat()).properties();
      for (auto it = font.cbegin(); it != font.cend(); ++it)
        if (it.key() != QTextFormat::ObjectType && it.key() != QTextFormat::ObjectIndex && !isCellProperty(it.key()))
          cf.setProperty(it.key(), it.value());
    }
    cell.setFormat(cf);
  }
  edit.endEditBlock();
  return added;
}

void Document::setColumnWidth(QTextTable* table, int column, double mm) {
  if (!table || column < 0 || column >= table->columns()) return;
  QTextTableFormat fmt = table->format();
  QList<QTextLength> widths = fmt.columnWidthConstraints();
  while (widths.size() < table->columns()) widths.append(QTextLength());
  widths[column] = mm > 0 ? QTextLength(QTextLength::FixedLength, mmToLayout(mm)) : QTextLength();
  fmt.setColumnWidthConstraints(widths);
  table->setFormat(fmt);
}

void Document::setRowHeight(QTextTable* table, int row, double mm, bool exact) {
  if (!table || row < 0 || row >= table->rows()) return;
  // The text layout knows no row heights. A minimum height makes the first line of each cell that
  // tall, less the cell's padding and border. An exact height lays the cell's lines out at no height
  // and gives the row's height to the cell's own top and bottom padding, so that more text does not
  // make the row grow; painting shows what fits and cuts the rest (paintExactCells()).
  const QTextTableFormat tf = table->format();
  const double height = mmToLayout(mm) - tf.border();
  const double line = exactLine(tf, mm);
  const bool fixed = mm > 0 && exact;
  for (int col = 0; col < table->columns(); ++col) {
    QTextTableCell cell = table->cellAt(row, col);
    if (cell.row() != row || cell.column() != col) continue;
    QTextCharFormat cf = cell.format();
    if (mm > 0)
      cf.setProperty(RowHeightProperty, exact ? -mm : mm);
    else
      cf.clearProperty(RowHeightProperty);
    if (fixed) {
      // The first line sits where a line of that height would put it, but no lower than its font's own
      // ascent, so a row several lines tall shows its lines from the top.
      const QFont font = cell.firstCursorPosition().charFormat().font().resolve(table->document()->defaultFont());
      const double top = tf.cellPadding() + qMin(line * kFixedBaseline, QFontMetricsF(font).ascent());
      cf.setProperty(QTextFormat::TableCellTopPadding, top);
      cf.setProperty(QTextFormat::TableCellBottomPadding, qMax(0.0, height - top));
    } else {
      cf.clearProperty(QTextFormat::TableCellTopPadding);
      cf.clearProperty(QTextFormat::TableCellBottomPadding);
    }
    cell.setFormat(cf);
    QTextCursor c = cell.firstCursorPosition();
    const int end = cell.lastCursorPosition().position();
    for (QTextBlock b = c.block(); b.isValid() && b.position() <= end; b = b.next()) {
      QTextBlockFormat bf = b.blockFormat();
      const bool first = b == c.block();
      if (fixed)
        bf.setLineHeight(0, QTextBlockFormat::FixedHeight);
      else if (first && mm > 0)
        bf.setLineHeight(line, QTextBlockFormat::MinimumHeight);
      else if (first || (bf.lineHeightType() == QTextBlockFormat::FixedHeight && bf.lineHeight() == 0))
        bf.setLineHeight(0, QTextBlockFormat::SingleHeight);
      else
        continue;
      QTextCursor(b).setBlockFormat(bf);
    }
  }
}

double Document::rowHeight(const QTextTable* table, int row, bool* exact) {
  if (exact) *exact = false;
  if (!table || row < 0 || row >= table->rows()) return 0;
  const double v = table->cellAt(row, 0).format().doubleProperty(RowHeightProperty);
  if (exact) *exact = v < 0;
  return qAbs(v);
}

namespace {

void setColumnWidthsMm(QTextTable* table, const QList<double>& mm) {
  QTextTableFormat fmt = table->format();
  QList<QTextLength> widths;
  for (double w : mm) widths.append(QTextLength(QTextLength::FixedLength, mmToLayout(w)));
  fmt.setColumnWidthConstraints(widths);
  table->setFormat(fmt);
}

// Where a cell begins and how far it spans.
struct Span {
  int row, column, rows, columns;
};

// Gives a cell another cell's format, keeping its own span.
void setCellFormat(QTextTableCell cell, QTextCharFormat format) {
  format.setTableCellColumnSpan(cell.columnSpan());
  format.setTableCellRowSpan(cell.rowSpan());
  cell.setFormat(format);
}

// Removes grid lines that no row's cells begin at (every row spans them), joining their two columns.
// Qt's removeColumns() only narrows cells that span the column without rebuilding its grid (and narrows
// a cell spanning several rows once per row), so the spanning cells are first split there, the empty
// column removed, and the cells spanned again.
void dropUnusedGridLines(QTextTable* table) {
  QList<double> widths = Document::columnWidthsMm(table);
  for (int line = table->columns() - 1; line > 0; --line) {
    bool used = false;
    for (int row = 0; row < table->rows() && !used; ++row) used = table->cellAt(row, line).column() == line;
    if (used) continue;
    QList<Span> spanning;
    for (int row = 0; row < table->rows(); ++row) {
      const QTextTableCell cell = table->cellAt(row, line);
      if (cell.row() == row) spanning.append({row, cell.column(), cell.rowSpan(), cell.columnSpan()});
    }
    for (const Span& s : spanning) table->splitCell(s.row, s.column, s.rows, line - s.column);
    table->removeColumns(line, 1);
    for (const Span& s : spanning)
      if (s.columns > 2) table->mergeCells(s.row, s.column, s.rows, s.columns - 1);
    widths[line - 1] += widths.at(line);
    widths.removeAt(line);
  }
  setColumnWidthsMm(table, widths);
}

// Moves the border at grid line `line` in the rows where two cells meet there that begin in one of the
// rows `tops` and span the same rows (see Document::moveCellBorder()), all to one place that leaves
// each of those cells kMinColumnMm.
bool moveBandBorders(QTextTable* table, const QList<int>& tops, int line, double deltaMm) {
  const double kMinColumnMm = Document::kMinColumnMm;
  QList<double> widths = Document::columnWidthsMm(table);
  QList<double> edges{0};
  for (double w : widths) edges.append(edges.last() + w);
  struct Band {
    int top, rows, first, end;  // the rows, and the grid lines where the left cell begins and the right one ends
  };
  QList<Band> bands;
  int first = 0, end = table->columns();
  for (int top : tops) {
    const QTextTableCell a = table->cellAt(top, line - 1), b = table->cellAt(top, line);
    bands.append({top, a.rowSpan(), a.column(), b.column() + b.columnSpan()});
    first = qMax(first, a.column());
    end = qMin(end, b.column() + b.columnSpan());
  }
  if (bands.isEmpty() || edges.at(end) - edges.at(first) < 2 * kMinColumnMm) return false;
  const double x = qBound(edges.at(first) + kMinColumnMm, edges.at(line) + deltaMm, edges.at(end) - kMinColumnMm);
  if (qAbs(x - edges.at(line)) < 0.01) return false;
  // The grid line the border goes to: one that is there already (within half a millimetre), or a new
  // one splitting grid column k.
  int target = -1;
  for (int i = first + 1; i < end; ++i)
    if (qAbs(edges.at(i) - x) < 0.5) target = i;
  if (target == line) return false;
  int k = first;
  while (edges.at(k + 1) <= x) ++k;
  const bool split = target < 0;
  const auto moveLine = [&](int i) { return split && i > k ? i + 1 : i; };

  QTextCursor edit(table->document());
  edit.beginEditBlock();
  // Qt's insertColumns() misplaces new cells beside cells that span rows: those are taken apart into
  // their rows first (the rows below get empty cells) and spanned again at the end.
  QList<Span> tall;
  for (int r = 0; r < table->rows(); ++r)
    for (int c = 0; c < table->columns(); ++c) {
      const QTextTableCell cell = table->cellAt(r, c);
      if (cell.row() == r && cell.column() == c && cell.rowSpan() > 1) tall.append({r, c, cell.rowSpan(), cell.columnSpan()});
    }
  for (const Span& t : tall) table->splitCell(t.row, t.column, 1, t.columns);
  if (split) {
    QList<Span> spanning;
    for (int r = 0; r < table->rows(); ++r)
      for (int c = 0; c < table->columns(); ++c) {
        const QTextTableCell cell = table->cellAt(r, c);
        if (cell.column() == c && c <= k && k < c + cell.columnSpan()) spanning.append({r, c, 1, cell.columnSpan()});
      }
    table->insertColumns(k + 1, 1);
    widths.insert(k + 1, edges.at(k + 1) - x);
    widths[k] = x - edges.at(k);
    setColumnWidthsMm(table, widths);
    // Every cell that covered column k covers both its halves (new, empty cells fill the other rows).
    for (const Span& s : spanning)
      if (table->cellAt(s.row, s.column).columnSpan() != s.columns + 1) table->mergeCells(s.row, s.column, 1, s.columns + 1);
    target = k + 1;
  }
  const int moved = moveLine(line);
  // In each row of the two cells: the left one keeps its text where it begins, the right one's text goes
  // to the cell at the target.
  for (const Band& band : bands) {
    const int a0 = band.first, b1 = moveLine(band.end);
    for (int r = band.top; r < band.top + band.rows; ++r) {
      if (table->cellAt(r, a0).columnSpan() != moved - a0) table->mergeCells(r, a0, 1, moved - a0);
      if (table->cellAt(r, moved).columnSpan() != b1 - moved) table->mergeCells(r, moved, 1, b1 - moved);
      const QTextCharFormat rightFormat = table->cellAt(r, moved).format();
      if (target < moved) {
        table->splitCell(r, a0, 1, target - a0);
        Document::moveCellContent(table->cellAt(r, moved), table->cellAt(r, target));
      } else {
        table->splitCell(r, moved, 1, 1);
        Document::moveCellContent(table->cellAt(r, moved), table->cellAt(r, target));
        table->mergeCells(r, a0, 1, target - a0);
      }
      if (b1 - target > 1) table->mergeCells(r, target, 1, b1 - target);
      setCellFormat(table->cellAt(r, target), rightFormat);
    }
  }
  for (const Span& t : tall) {
    int from = moveLine(t.column), to = moveLine(t.column + t.columns);
    for (const Band& band : bands)
      if (t.row == band.top) {
        if (t.column == band.first) to = target;
        if (t.column == line) from = target;
      }
    table->mergeCells(t.row, from, t.rows, to - from);
  }
  dropUnusedGridLines(table);
  edit.endEditBlock();
  return true;
}

}  // namespace

void Document::moveCellContent(const QTextTableCell& from, const QTextTableCell& to) {
  QTextCursor source = from.firstCursorPosition();
  source.setPosition(from.lastCursorPosition().position(), QTextCursor::KeepAnchor);
  const QTextBlockFormat firstBlock = from.firstCursorPosition().blockFormat();
  QTextCursor target = to.firstCursorPosition();
  target.setBlockFormat(firstBlock);  // also an empty cell's paragraph keeps its attributes
  if (!source.hasSelection()) return;
  const QTextDocumentFragment content = source.selection();
  source.removeSelectedText();
  target.insertFragment(content);
  QTextCursor first = to.firstCursorPosition();
  if (!first.block().textList()) first.setBlockFormat(firstBlock);
}

QList<double> Document::columnEdges(const QTextTable* table) { return columnEdgesOf(table, originCells(table)); }


QList<double> Document::columnWidthsMm(const QTextTable* table) {
  const QList<QTextLength> widths = table->format().columnWidthConstraints();
  // The layout is asked only for columns without a width of their own.
  QList<double> edges;
  QList<double> mm;
  for (int i = 0; i < table->columns(); ++i) {
    const QTextLength w = widths.value(i);
    if (w.type() != QTextLength::FixedLength && edges.isEmpty()) edges = columnEdges(table);
    mm.append((w.type() == QTextLength::FixedLength ? w.rawValue() : edges.at(i + 1) - edges.at(i)) / mmToLayout(1));
  }
  return mm;
}

bool Document::tableBorderAt(const QPointF& point, double tolerance, TableBorder* border) const {
  QTextDocument* doc = body();
  QAbstractTextDocumentLayout* layout = doc->documentLayout();
  paginate();
  const QPointF flowPos(point.x(), layoutY(point.y()));
  bool found = false;
  double area = 0;
  for (QTextTable* table : tablesIn(doc, QRectF(flowPos, QSizeF(1, 1)).adjusted(-tolerance, -1, tolerance, 1))) {
    const QRectF frame = layout->frameBoundingRect(table);
    const QList<double> edges = columnEdges(table);
    const double top = frame.top() - tolerance, bottom = frame.bottom() + tolerance;
    if (flowPos.y() < top || flowPos.y() > bottom || (found && frame.width() * frame.height() >= area)) continue;
    // The row under the point: the last one that begins above it.
    int row = 0;
    for (int r = 1; r < table->rows(); ++r)
      for (int c = 0; c < table->columns(); ++c) {
        const QTextTableCell cell = table->cellAt(r, c);
        if (cell.row() != r || cell.column() != c) continue;
        if (layout->blockBoundingRect(cell.firstCursorPosition().block()).top() - cellTopPadding(table, cell) <= flowPos.y())
          row = r;
        break;
      }
    // Inner lines count where the row has a border there, and the right edge.
    int best = -1;
    for (int line = 1; line <= table->columns(); ++line) {
      if (line < table->columns() && table->cellAt(row, line).column() != line) continue;
      if (qAbs(edges.at(line) - flowPos.x()) <= tolerance &&
          (best < 0 || qAbs(edges.at(line) - flowPos.x()) < qAbs(edges.at(best) - flowPos.x())))
        best = line;
    }
    if (best < 0) continue;
    found = true;
    area = frame.width() * frame.height();
    if (border) *border = {table, row, best, edges.at(best)};
  }
  return found;
}

bool Document::moveColumnBorder(QTextTable* table, int line, double deltaMm) {
  if (!table || line < 1 || line > table->columns()) return false;
  QList<double> widths = columnWidthsMm(table);
  const int left = line - 1;
  if (line == table->columns()) {
    const double now = qMax(kMinColumnMm, widths.at(left) + deltaMm);
    if (qAbs(now - widths.at(left)) < 0.01) return false;
    widths[left] = now;
  } else {
    // The rows' cells that meet at the line: past the grid's next lines (lines of single rows) they are
    // spanned anew (moveBandBorders()), as far as the narrowest of them allows.
    QList<double> edges{0};
    for (double w : widths) edges.append(edges.last() + w);
    QList<int> bands;
    bool even = true;
    for (int r = 0; r < table->rows(); ++r) {
      const QTextTableCell a = table->cellAt(r, left), b = table->cellAt(r, line);
      if (b.column() != line || (a.row() != r && b.row() != r)) continue;
      bands.append(r);
      even = even && a.row() == b.row() && a.rowSpan() == b.rowSpan();
    }
    const auto crosses = [&](double x) { return x < edges.at(left) + kMinColumnMm || x > edges.at(line + 1) - kMinColumnMm; };
    if (even && crosses(edges.at(line) + deltaMm)) {
      double lo = 0, hi = edges.last();
      for (int r : bands) {
        const QTextTableCell a = table->cellAt(r, left), b = table->cellAt(r, line);
        lo = qMax(lo, edges.at(a.column()) + kMinColumnMm);
        hi = qMin(hi, edges.at(b.column() + b.columnSpan()) - kMinColumnMm);
      }
      const double from = edges.at(line), to = qBound(lo, from + deltaMm, qMax(lo, hi));
      if (crosses(to)) return moveBandBorders(table, bands, line, to - from);
      deltaMm = to - from;
    }
    const double pair = widths.at(left) + widths.at(line);
    if (pair < 2 * kMinColumnMm) return false;
    const double now = qBound(kMinColumnMm, widths.at(left) + deltaMm, pair - kMinColumnMm);
    if (qAbs(now - widths.at(left)) < 0.01) return false;
    widths[left] = now;
    widths[line] = pair - now;
  }
  setColumnWidthsMm(table, widths);
  return true;
}

bool Document::moveCellBorder(QTextTable* table, int row, int line, double deltaMm) {
  if (!table || row < 0 || row >= table->rows() || line < 1 || line >= table->columns()) return moveColumnBorder(table, line, deltaMm);
  const QTextTableCell a = table->cellAt(row, line - 1), b = table->cellAt(row, line);
  if (b.column() != line) return false;
  // Two cells spanning the same rows move together; otherwise the border moves for all rows.
  if (a.row() != b.row() || a.rowSpan() != b.rowSpan()) return moveColumnBorder(table, line, deltaMm);
  return moveBandBorders(table, {a.row()}, line, deltaMm);
}

}  // namespace wp

#include "Document.moc"
