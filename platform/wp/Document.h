#pragma once
// A word-processor document on QTextDocument: the body text, a header (with an optional separate
// first-page header) and a footer, the page setup, document variables, pictures anchored to the page,
// and the objects that sit in the text:
//
// - fields: a start marker, the field's content and an end marker. Merge fields take their content
//   from a merge; fill-in fields also stay editable in form mode. The markers are zero-width unless
//   the brackets are shown (red "[" and "]").
// - text objects (name, source, params): one character whose look the owner of the document decides
//   through a callback each time it is laid out or painted (dates, page numbers, check boxes).
// - bookmarks (anchor names on a run of text) and hyperlinks (anchor href on a run of text).
//
// Pages: the body is laid out as one flow at the width of the page less the margins and cut into
// pages of the body's height; the header and footer are laid out at the body's width and painted
// into the top and bottom margins. Paragraphs beside a picture that the text flows round on both
// sides get lines of our own, a piece on each side of it; the flow below them moves by the change in
// height (flowOffset()). Lengths of the page setup are millimetres; the text itself is laid out in
// pixels at layoutDpi().

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QMarginsF>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFormat>
#include <functional>

#include "platform/image/WmfImage.h"

class QPainter;
class QTextDocument;
class QTextFrame;
class QTextTable;
class QTextTableCell;

namespace wp {

class Document;

enum ObjectType : int {
  FieldStartObject = QTextFormat::UserObject + 1,
  FieldEndObject = QTextFormat::UserObject + 2,
  TextObjectType = QTextFormat::UserObject + 3,
  TurnedTextObject = QTextFormat::UserObject + 4,  // a text turned a quarter left, kept in ObjectTextProperty
};

enum Property : int {
  FieldKindProperty = QTextFormat::UserProperty + 1,
  FieldNameProperty,
  ObjectNameProperty,
  ObjectSourceProperty,
  ObjectParamsProperty,
  ObjectTextProperty,  // the text the object showed last (kept when the callback gives none)
  RowHeightProperty,   // cell formats: the row's height in mm; negative for an exact height
  // Block formats: the paragraph's frame "sides;width in pt;colour" (sides: 1 top, 2 right, 4 bottom,
  // 8 left) and the name of its style.
  BorderProperty = QTextFormat::UserProperty + 0x40,
  StyleNameProperty,
  // Frame formats: the frame is a section of the body with its own page "width;height;left;top;
  // right;bottom" in mm.
  SectionProperty,
  // Block formats: the paragraph stays on the page of the next one / is not split across pages.
  KeepWithNextProperty = QTextFormat::UserProperty + 0x51,
  KeepTogetherProperty = QTextFormat::UserProperty + 0x52,
  // The body's root frame: no first line alone at a page's bottom, no last line alone at its top.
  WidowControlProperty = QTextFormat::UserProperty + 0x53,
  // Frame formats: a floating picture that the text flows round on both sides (its left margin puts it
  // into the column).
  WrapBothSidesProperty = QTextFormat::UserProperty + 0x54,
  // Field start markers: texts that join a merge field's value to its neighbours (", geboren am ",
  // " in "); a merge puts them before and after a value and leaves them out with an empty one.
  FieldBeforeProperty = QTextFormat::UserProperty + 0x60,
  FieldAfterProperty = QTextFormat::UserProperty + 0x61,
};

// A paragraph's frame (BorderProperty).
struct Border {
  int sides = 0;  // 1 top, 2 right, 4 bottom, 8 left
  double widthPt = 0.5;
  QColor color = Qt::black;
  static Border of(const QTextBlockFormat& format);
  void applyTo(QTextBlockFormat& format) const;  // no sides removes the frame
};

enum class FieldKind { Merge = 0, Edit = 1 };

// Which text of the document: the body, the headers or the footer.
enum class Part { Body, Header, FirstHeader, Footer };

struct Field {
  Part part = Part::Body;
  FieldKind kind = FieldKind::Merge;
  QString name;
  QString before, after;  // joining texts of a merge field (FieldBeforeProperty, FieldAfterProperty)
  int start = -1;  // position of the start marker
  int end = -1;    // position of the end marker; the content lies between
  QString text;
};

struct TextObject {
  Part part = Part::Body;
  int position = -1;
  QString name, source, params;
  QString text;  // the text the object showed last
};

// How a text object shows: its text, optionally in another font family and colours.
struct TextObjectLook {
  QString text;
  QString fontFamily;
  QColor color;
  QColor background;
};

// page: index of the page being laid out or painted (0 when unknown). Returns false to keep the
// object's stored text.
using TextObjectPainter = std::function<bool(const Document& doc, const TextObject& obj, int page, TextObjectLook& look)>;

enum class PaintTarget { Screen, Printer, Pdf };

// What the per-page paint hook is told: the page (0-based) of count pages, the page's rectangle in the
// painter's device units and the device's resolution.
struct PageInfo {
  int index = 0;
  int count = 0;
  QRectF pageRect;
  double dpiX = 96;
  double dpiY = 96;
  PaintTarget target = PaintTarget::Screen;
};
using PagePainter = std::function<void(QPainter& painter, const PageInfo& page)>;

struct PageSetup {
  QSizeF paperMm{210, 297};
  QMarginsF marginsMm{25, 20, 20, 20};
  double headerMm = 10;  // top of the header below the paper's top edge
  double footerMm = 10;  // bottom of the footer above the paper's bottom edge
  bool differentFirstPage = false;
  bool operator==(const PageSetup&) const = default;
};

// A named paragraph style: the paragraph and character attributes it gives.
struct Style {
  QString name;
  QTextBlockFormat block;
  QTextCharFormat chars;
};

// A picture anchored to the page (not to the text); page -1 puts it on every page. It is painted
// under the text, or over it; with wrap the body's paragraphs flow round it on both sides, and over
// the text without wrap the text stays above and below it. Table rows go on below a picture that the
// text does not run under.
struct PageImage {
  QByteArray data;  // the encoded picture (PNG, JPEG, BMP ...)
  QRectF rectMm;
  int page = -1;
  bool behindText = true;
  bool wrap = false;
  bool operator==(const PageImage&) const = default;
};

// Text keeps this distance from a picture it flows round; a piece of a line narrower than
// kMinWrapSegmentMm beside a picture stays empty.
constexpr double kWrapGapMm = 1.5;
constexpr double kMinWrapSegmentMm = 10;

// The part of the body's flow that one page shows (layout pixels from the top of the body), and
// the section the page belongs to.
struct PageSlice {
  double top = 0;
  double bottom = 0;
  int section = 0;
};

// A vertical border of a table: grid line `line` (0 the left edge, columns() the right edge) in row
// `row`, at x in the text's layout pixels.
struct TableBorder {
  QTextTable* table = nullptr;
  int row = 0;
  int line = 0;
  double x = 0;
};

// The resolution at which text is laid out (the screen's logical resolution, 96 without a screen).
double layoutDpi();
double mmToLayout(double mm);

class Document : public QObject {
  Q_OBJECT
 public:
  explicit Document(QObject* parent = nullptr);
  ~Document() override;

  QTextDocument* text(Part part = Part::Body) const;
  QTextDocument* body() const { return text(Part::Body); }
  Part partOf(const QTextDocument* doc) const;

  // Empties every text, the variables and the page pictures; the page setup returns to its default.
  void clear();
  bool isEmpty() const;
  bool isModified() const;
  void setModified(bool modified);
  // The edits of all texts (body, headers, footer) form one history, in the order they were made:
  // undo takes back the document's last edit wherever it was, redo the one undone last. After a load
  // none of them reaches back before it.
  void clearUndoStacks();
  // The text the next undo (redo) works in, nullptr when there is none.
  QTextDocument* undoText() const;
  QTextDocument* redoText() const;
  // Undoes (redoes) that step with a cursor of its text, which ends where the step was.
  bool undo(QTextCursor& cursor);
  bool redo(QTextCursor& cursor);
  // The edits made between begin and end, in whichever texts, are one step of the history (a replace
  // through body, headers and footer). Nests; the texts' own edit blocks go inside.
  void beginJoinedStep();
  void endJoinedStep();

  // File last loaded (for the owner's use, e.g. pictures beside it); empty for none.
  QString fileName() const { return m_fileName; }
  void setFileName(const QString& name) { m_fileName = name; }

  // ---- page setup and pages
  PageSetup pageSetup() const { return m_page; }
  void setPageSetup(const PageSetup& page);
  QSizeF bodySizeLayout() const;  // the body's page size in layout pixels (of the first section)
  static QSizeF bodySizeLayout(const PageSetup& page);

  // ---- sections: the body after a section break is a frame of the body's root frame whose pages
  // have their own paper size and margins (the headers and footers are the document's). Section 0
  // is the body before the first break, with the document's page setup.
  // Starts a section at the top-level paragraph or table of the cursor: it and all after it, up to
  // the end of the cursor's section, go to the new section, which begins a new page.
  QTextFrame* insertSection(QTextCursor& cursor, const PageSetup& page);
  int sectionCount() const;
  int sectionOf(int position) const;
  PageSetup sectionSetup(int section) const;
  void setSectionSetup(int section, const PageSetup& page);
  PageSetup pageSetupOf(int page) const;
  // The body is laid out as one flow and cut into pages by our own rules: page breaks before and
  // after paragraphs and tables, table rows kept whole, keep-with-next, keep-together and (when
  // switched on) widow and orphan control.
  int pageCount() const;
  QList<PageSlice> pageSlices() const;
  int pageAtY(double y) const;  // the page that shows the body's flow at y
  // Where a text stands on a page (layout pixels from the paper's top left corner); headers and
  // footers are at least one line high, so that an empty one can be clicked into.
  QRectF partRect(Part part, int page) const;
  // The top and bottom of the body on a page (layout pixels from the paper's top edge): within the
  // margins, and below a header and above a footer taller than their margin.
  std::pair<double, double> bodyBox(int page, const PageSetup& setup) const;
  std::pair<double, double> bodyBox(int page) const { return bodyBox(page, pageSetupOf(page)); }
  // The header text shown on a page.
  Part headerPartOf(int page) const;
  bool widowControl() const;
  void setWidowControl(bool on);
  // The page count found last (for text objects, which must not lay the document out while it is
  // being laid out).
  int lastPageCount() const { return m_lastPageCount; }
  // Paints one page on a painter whose device has the given resolution, the page's top left corner
  // at the painter's origin: the paint hook first (backgrounds, frames, marks), then the page
  // pictures, the header, the body and the footer.
  // A cursor in one of the texts shows its caret (caretVisible) and selection (views only).
  void paintPage(QPainter& painter, int index, double dpiX, double dpiY, PaintTarget target,
                 const QTextCursor* cursor = nullptr, bool caretVisible = false) const;
  // The position of a text at a point in its layout coordinates (what a click there selects), also in
  // the cells of rows of an exact height.
  int hitTest(Part part, const QPointF& point) const;
  void setPagePainter(PagePainter painter) { m_pagePainter = std::move(painter); }
  QList<PageImage> pageImages() const { return m_pageImages; }
  // The size a picture gets on the page: its own (by its resolution, else at 96 dpi), at most the
  // width of the text between the margins.
  QSizeF pictureSizeMm(const QImage& image) const;
  // A picture's own size (its resolution, else 96 dpi), scaled down to maxWidthMm when wider (0: no
  // bound).
  static QSizeF naturalSizeMm(const QImage& image, double maxWidthMm = 0);
  // The width of the text at a cursor: its section's column, or in a table its cell's fixed width.
  double textWidthMm(const QTextCursor& cursor) const;
  // Moving a picture the text flows round lays the text out anew.
  void setPageImages(const QList<PageImage>& images);
  // The rectangle of the line that holds position pos of the body, in the body's flow (layout pixels;
  // pageSlices() cut it into pages). Paragraphs beside a picture with wrap have lines of their own
  // that Qt's layout does not know: views ask here, not the text layout.
  QRectF lineRect(int pos) const;
  // How far the body's flow lies below Qt's layout of the body text at y of that layout: the
  // paragraphs beside pictures with wrap have other heights than Qt gave them.
  double flowOffset(double layoutY) const;
  // Replaces one text by the body of another document (e.g. a stored head as the first-page header).
  void setPartFrom(Part part, const Document& source);
  // Makes this document a copy of source: every text, the page setup, variables, pictures and styles
  // (not the callbacks). Much quicker than loading the stored form again, so a serial print loads
  // each form once and copies it for every pupil.
  void copyFrom(const Document& source);
  // The same with source's texts as fragments() gave them while source stays unchanged: a form copied
  // for every pupil is turned into fragments once.
  void copyFrom(const Document& source, const QList<QTextDocumentFragment>& texts);
  // Every part's text as a fragment, in the order of Part.
  QList<QTextDocumentFragment> fragments() const;
  // Changes between beginEdit() and endEdit() (which nest) are laid out once, at the end: a serial
  // print copies and merges a form in one go.
  void beginEdit();
  void endEdit();
  // A document that is only copied from, never shown, paged or output (a form read once for a series),
  // is not laid out while this is on; turned off, its texts are laid out at the page's width.
  void setLayoutSuspended(bool suspended);
  // Lays the text out again (after a change of what the callbacks answer) and tells the views.
  void reformat();

  // ---- paragraph styles
  // The document's styles; a document that has none of its own offers the standard set.
  QList<Style> styles() const;
  void setStyles(const QList<Style>& styles);
  bool hasOwnStyles() const { return !m_styles.isEmpty(); }
  // Gives every paragraph of the cursor's selection the style: the attributes of its former style go,
  // those of the new one come. False when the document has no style of that name.
  bool applyStyle(QTextCursor& cursor, const QString& name);
  static QList<Style> standardStyles();
  // Adds a style, or gives an existing one new attributes, which its paragraphs then take.
  void redefineStyle(const Style& style);

  // ---- document variables
  QString variable(const QString& name) const { return m_variables.value(name); }
  void setVariable(const QString& name, const QString& value);
  QMap<QString, QString> variables() const { return m_variables; }

  // ---- fields
  void insertField(QTextCursor& cursor, FieldKind kind, const QString& name, const QString& content);
  QList<Field> fields() const;
  QList<Field> fields(Part part) const;
  // The distinct field names in the order of their first appearance (body, headers, footer).
  QStringList fieldNames() const;
  // The field whose content or markers contain position pos of the part; kind -1 for none.
  bool fieldAt(Part part, int pos, Field* field) const;
  // Replaces the content of every field by what the callback answers for its name and old text;
  // returns the number of fields whose content changed. The content keeps the character format of the
  // field's place and the paragraph's attributes; line breaks in the answer become line breaks. A merge
  // field's joining texts surround a value that is not empty; the callback sees the old text without them.
  int merge(const std::function<QString(const QString& name, const QString& oldText)>& value);
  void setFieldText(const Field& field, const QString& text);
  // Whether an edit of the cursor's selection (or of before characters before and after characters
  // after the caret) stays inside the content of one fill-in field of the body.
  bool insideEditField(const QTextCursor& cursor, int before = 0, int after = 0) const;
  // Selects the content of the next (or previous) fill-in field of the body, wrapping around; false
  // when there is none.
  bool selectNextEditField(QTextCursor& cursor, bool backwards) const;
  // What an empty merge field shows in editing views (e.g. the school's name for the school's name):
  // its text stands about as wide as on paper, drawn grey on the screen; paper, PDF and the other
  // file formats show it too.
  using FieldPreview = std::function<QString(const QString& name)>;
  void setFieldPreview(FieldPreview preview);
  bool fieldPreviewShown() const { return bool(m_fieldPreview); }
  // What an empty merge field of that name shows (empty without a preview). The preview is grey on the
  // screen and black on paper, and files written as RTF, HTML or text keep it as the field's text.
  QString fieldPreviewText(const QString& name) const { return m_fieldPreview ? m_fieldPreview(name) : QString(); }
  bool bracketsShown() const { return m_brackets; }
  void setBracketsShown(bool shown);
  // Formatting marks (blanks, tabs, line and paragraph ends) in every text; for editing views only:
  // switch them off before printing.
  bool marksShown() const { return m_marks; }
  void setMarksShown(bool shown);
  // Thin dotted lines around every table cell, on the screen only (tables without borders stay visible
  // while they are designed).
  bool gridLinesShown() const { return m_gridLines; }
  void setGridLinesShown(bool shown);

  // ---- text objects
  void insertTextObject(QTextCursor& cursor, const QString& name, const QString& source, const QString& params,
                        const QString& text = QString());
  QList<TextObject> textObjects() const;
  // Text read from bottom to top (column titles of narrow columns) in the cursor's character format; it
  // stands on the baseline and is as tall as the text is long.
  void insertTurnedText(QTextCursor& cursor, const QString& text);
  bool textObjectAt(Part part, int pos, TextObject* object) const;
  void setTextObjectParams(const TextObject& object, const QString& params);
  void setTextObjectPainter(TextObjectPainter painter) { m_objectPainter = std::move(painter); }
  // The look of an object: "PAGE" and "NUMPAGES" show the page number and count; other names as the
  // callback gives them (or their stored text).
  TextObjectLook lookOf(const TextObject& object, int page) const;
  // Index of the body page on which position pos lies (0 when unknown).
  int pageOfPosition(int pos) const;
  int wordCount() const;

  // ---- bookmarks and hyperlinks
  void insertBookmark(QTextCursor& cursor, const QString& name);  // on the selection, or an empty mark
  QStringList bookmarks() const;
  int bookmarkPosition(const QString& name) const;  // -1 when there is none
  void insertHyperlink(QTextCursor& cursor, const QString& text, const QString& target);

  // ---- pictures and tables
  // Registers a picture with the document (all its texts) and returns the name to use in an image
  // format; the same bytes give the same name.
  QString addImage(const QByteArray& data);
  QByteArray imageData(const QString& name) const { return m_images.value(name); }
  void setImage(const QString& name, const QByteArray& data);
  QStringList imageNames() const { return m_images.keys(); }
  void insertImage(QTextCursor& cursor, const QByteArray& data, const QSizeF& sizeMm = QSizeF());
  // The picture of data decoded for the texts, within the document's budget of decoded pixels (a
  // base and a few pixels for every byte of its pictures, inline and on the page): a picture beyond it
  // is not decoded and gives a null picture, as unreadable bytes do. The picture decoded last is kept,
  // so registering and inserting it decodes it once.
  QImage budgetedPicture(const QByteArray& data);
  // True when a picture of the document was left out for the budget: a file of such pictures is no
  // document a reader takes.
  bool picturesOverBudget() const;
  // Counts a picture a reader left out because it would take too long to draw.
  void leavePictureOut() { ++m_picturesLeftOut; }
  // The processor time left for drawing the document's metafiles, which they share (see
  // image::wmfToImage); a reader that draws one itself takes from it.
  double* metafileSeconds() { return &m_metafileSeconds; }
  // The refusal of such a file.
  static QString picturesTooLargeText();
  // A picture at the left or right edge of the text, which flows around it.
  QTextFrame* insertFloatingImage(QTextCursor& cursor, const QByteArray& data, const QSizeF& sizeMm, bool right);
  // A picture in the paragraph, leftMm from the column's left edge (kept inside the column), with the
  // text flowing round it on both sides.
  QTextFrame* insertWrappedImage(QTextCursor& cursor, const QByteArray& data, const QSizeF& sizeMm, double leftMm);
  // Pictures in a text (as a character or alone in a floating frame) at position pos of the part:
  // their shown size in mm (empty when there is no picture), and a new size, which a floating
  // picture's frame follows. Sizes stay between kMinPictureMm and the paper's size.
  static constexpr double kMinPictureMm = 2;
  QSizeF textPictureSizeMm(Part part, int pos) const;
  bool setTextPictureSize(Part part, int pos, const QSizeF& sizeMm);
  // Where the picture at body position pos is shown in the body's flow (layout pixels); null for none.
  QRectF textPictureRect(int pos) const;
  // The same for a picture of a header or the footer, in the layout of its own text (partRect() puts
  // that on a page); the body's as above.
  QRectF textPictureRect(Part part, int pos) const;
  // A table of the given column widths; wider together than the text at the cursor, they shrink in
  // proportion to fit it (fitTable()).
  QTextTable* insertTable(QTextCursor& cursor, int rows, const QList<double>& columnWidthsMm);
  // Narrows a table whose fixed column widths add up to more than the text's width at its place, each
  // column in proportion; false when it already fits.
  bool fitTable(QTextTable* table) const;
  // A new, empty row below `row` as a copy of that row's make: its cells' borders, shading, padding and
  // height, their spans across columns, and their first paragraph's attributes and font. Returns the
  // new row's index.
  static int insertRowLike(QTextTable* table, int row);
  static void setColumnWidth(QTextTable* table, int column, double mm);  // 0 removes the width
  // Height of a row in mm: minimum, or exact; 0 removes the setting.
  static void setRowHeight(QTextTable* table, int row, double mm, bool exact);
  static double rowHeight(const QTextTable* table, int row, bool* exact = nullptr);
  // ---- column borders, as the page view drags them
  static constexpr double kMinColumnMm = 3;
  // The x of each grid line of a table as laid out (columns() + 1 values, layout pixels of its text).
  static QList<double> columnEdges(const QTextTable* table);
  // The width of each column in mm: as set, or as laid out where none is set.
  static QList<double> columnWidthsMm(const QTextTable* table);
  // The inner vertical border (between two cells) or right edge of a body table within tolerance of a
  // point of the body's flow; the innermost of nested tables.
  bool tableBorderAt(const QPointF& flowPos, double tolerance, TableBorder* border) const;
  // Moves a grid line by deltaMm for all rows: an inner one between its two columns (the table keeps its
  // width), the right edge by changing the last column. Columns keep kMinColumnMm. False when nothing
  // changed.
  static bool moveColumnBorder(QTextTable* table, int line, double deltaMm);
  // Moves the border between the two cells of one row that meet at grid line `line`, the other rows
  // keeping theirs: the grid gets a new line where needed (the cells of the other rows span it) and the
  // two cells are spanned anew; their text and formats stay with them, and grid lines no row needs any
  // more are dropped. Cells that span rows, and the right edge, move for all rows (moveColumnBorder()).
  static bool moveCellBorder(QTextTable* table, int row, int line, double deltaMm);
  // Moves the whole content of one cell into another, empty one (also of another table). The first
  // paragraph's attributes go with it; the target cell keeps its own format.
  static void moveCellContent(const QTextTableCell& from, const QTextTableCell& to);

 signals:
  void changed();

 private:
  class ObjectHandler;
  void registerHandlers(QTextDocument* doc);
  void applyPageSize() const;
  void paginate() const;
  void sliceFlow() const;
  QList<QRectF> wrapRects() const;
  // Where a header's or footer's text stands on a page beside the pictures it keeps off: x from the
  // part's left edge and the width (layout pixels).
  std::pair<double, double> besidePictures(Part part, const QRectF& place, int page) const;
  double headHeight(Part part) const;
  void unwrapBlocks() const;
  void wrapBlocks(const QList<QRectF>& rects) const;
  void moveRowsBelowPictures(QTextTable* table, const QRectF& rect, const QList<QRectF>& pictures, double& shift) const;
  double layoutY(double flowY) const;
  int wrappedIndex(int blockPosition) const;
  QList<QTextFrame*> sectionFrames() const;

  QTextDocument* m_texts[4] = {};
  ObjectHandler* m_handler = nullptr;
  PageSetup m_page;
  QMap<QString, QString> m_variables;
  QMap<QString, QByteArray> m_images;
  QList<PageImage> m_pageImages;
  // The picture budget: pixels decoded for the texts, declared by the page pictures, bytes of all
  // pictures, pictures left out; the last picture decoded.
  qint64 m_decodedPixels = 0;
  qint64 m_pagePixels = 0;
  qint64 m_pictureBytes = 0;
  qint64 m_pagePictureBytes = 0;
  int m_picturesLeftOut = 0;
  double m_metafileSeconds = image::kMaxWmfSeconds;
  QByteArray m_lastPictureData;
  QImage m_lastPicture;
  QList<Style> m_styles;
  QString m_fileName;
  TextObjectPainter m_objectPainter;
  PagePainter m_pagePainter;
  FieldPreview m_fieldPreview;
  bool m_brackets = false;
  mutable bool m_besidePictures = false;
  bool m_layoutSuspended = false;
  int m_editDepth = 0;
  bool m_marks = false;
  bool m_gridLines = false;
  bool m_variablesModified = false;
  // The history: the text of each undo step, oldest first, and of each step to redo, next last. Steps
  // of one joined step share their group and are undone and redone together.
  struct Step {
    int text;
    int group;
  };
  void stepAdded(int text);
  void textChanged(int text);
  bool replay(QTextCursor& cursor, bool redo);
  // The text the caret ends in when the group on top of the undo (redo) history is replayed.
  int lastTextOf(const std::vector<Step>& steps, bool redo) const;
  void dropUnavailable(std::vector<Step>& steps, bool redo);
  std::vector<Step> m_undoTexts, m_redoTexts;
  int m_lastGroup = 0;
  int m_revisions[4] = {-1, -1, -1, -1};
  int m_joinDepth = 0;
  int m_joinGroup = 0;
  bool m_stepAdded = false;
  bool m_replaying = false;
  mutable int m_lastPageCount = 1;
  mutable double m_headHeights[3] = {};  // of the headers and the footer when the body was cut into pages
  mutable QList<PageSlice> m_slices;
  mutable bool m_slicesDirty = true;
  mutable bool m_paginating = false;
  // Where the text of each cell of a table of the body begins in Qt's layout (in the order of the
  // table's cells), asked once for the pagination and the page's table borders; forgotten whenever Qt
  // lays the body out anew.
  mutable QHash<const QTextTable*, QList<QRectF>> m_cellTexts;
  // Paragraphs laid out round pictures by wrapBlocks(), and the pictures in paragraphs that text flows
  // round on both sides: a cursor at the block's start (it follows edits), the top of its layout in
  // Qt's layout and in the flow, its left and its height in the flow. They are drawn apart from Qt's
  // layout.
  struct Wrapped {
    QTextCursor at;
    double layoutTop = 0;
    double left = 0;
    double top = 0;
    double height = 0;
  };
  mutable QList<Wrapped> m_wrapped;
  // From Qt's layout y `from` on, the flow lies `by` lower (ascending in from).
  struct Shift {
    double from = 0;
    double by = 0;
  };
  mutable QList<Shift> m_shifts;
  // Empty paragraphs right before a table: Qt gives them no height, the flow gives them their line.
  mutable QList<QTextCursor> m_emptyBeforeTables;
};

// The link target of the character at position pos of the body; empty when it is no link.
QString linkAt(const Document& doc, int pos);

// The char format of text typed or merged at a field's or object's place: the marker's format
// without the object properties.
QTextCharFormat plainFormat(QTextCharFormat format);

// A new paragraph at the cursor, as Enter makes it: the text after the cursor takes the paragraph's
// attributes but not a page break before it, which stays with the paragraph it was inserted before.
void splitParagraph(QTextCursor& cursor);

}  // namespace wp
