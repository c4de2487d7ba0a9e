// Moving table column borders: for all rows, or for the cells of one row only (the grid gets a line
// of its own for it), as the page view drags them; drag selection in the page view.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextTable>

#include "platform/wp/Document.h"
#include "platform/wp/Format.h"
#include "platform/wp/PageView.h"
#include "tests/support/PageViewDriver.h"

namespace {

// A table of three rows with the columns 30, 40 and 50 mm; every cell holds "r<row>c<column>".
QTextTable* sampleTable(wp::Document& doc) {
  QTextCursor c(doc.body());
  c.insertText(QStringLiteral("Vorher"));
  c.insertBlock();
  QTextTable* t = doc.insertTable(c, 3, {30, 40, 50});
  for (int r = 0; r < 3; ++r)
    for (int col = 0; col < 3; ++col) t->cellAt(r, col).firstCursorPosition().insertText(QStringLiteral("r%1c%2").arg(r).arg(col));
  doc.setModified(false);
  return t;
}

QString cellText(const QTextTableCell& cell) {
  QTextCursor c = cell.firstCursorPosition();
  c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
  return c.selection().toPlainText().remove(QChar::ObjectReplacementCharacter);
}

// A row as its cells' left and right edges in whole mm and texts: "0-30:r0c0 30-70:r0c1 ...".
std::string rowLayout(const QTextTable* t, int row) {
  const QList<double> widths = wp::Document::columnWidthsMm(t);
  QList<double> edges{0};
  for (double w : widths) edges.append(edges.last() + w);
  QStringList cells;
  for (int c = 0; c < t->columns(); ++c) {
    const QTextTableCell cell = t->cellAt(row, c);
    if (cell.column() != c) continue;
    cells << QStringLiteral("%1-%2:%3")
                 .arg(qRound(edges.at(c)))
                 .arg(qRound(edges.at(c + cell.columnSpan())))
                 .arg(cell.row() == row ? cellText(cell) : QStringLiteral("^"));
  }
  return cells.join(' ').toStdString();
}

// The grid line at x mm.
int lineAt(const QTextTable* t, double mm) {
  double x = 0;
  int line = 0;
  for (double w : wp::Document::columnWidthsMm(t)) {
    if (qAbs(x - mm) < 0.05) return line;
    x += w;
    ++line;
  }
  return qAbs(x - mm) < 0.05 ? line : -1;
}

double sum(const QList<double>& values) {
  double s = 0;
  for (double v : values) s += v;
  return s;
}

}  // namespace

TEST(WpTableBorder, EdgesFollowTheLayout) {
  wp::Document doc;
  QTextTable* t = sampleTable(doc);
  doc.pageCount();
  const QList<double> edges = wp::Document::columnEdges(t);
  ASSERT_EQ(edges.size(), 4);
  const double ppm = wp::mmToLayout(1);
  EXPECT_NEAR(edges.at(1) - edges.at(0), 30 * ppm, 1.5);
  EXPECT_NEAR(edges.at(2) - edges.at(1), 40 * ppm, 1.5);
  EXPECT_NEAR(edges.at(3) - edges.at(2), 50 * ppm, 1.5);
  // Each cell's text begins just right of its column's left edge.
  QAbstractTextDocumentLayout* layout = doc.body()->documentLayout();
  for (int c = 0; c < 3; ++c) {
    const QTextBlock b = t->cellAt(1, c).firstCursorPosition().block();
    const double textLeft = layout->blockBoundingRect(b).left() + b.layout()->lineAt(0).x();
    EXPECT_GT(textLeft, edges.at(c));
    EXPECT_LT(textLeft, edges.at(c) + 4);
  }
  // Found within the tolerance, in the row under the point; not outside the table.
  const double y = doc.lineRect(t->cellAt(1, 0).firstPosition()).center().y();  // in the flow
  wp::TableBorder border;
  ASSERT_TRUE(doc.tableBorderAt(QPointF(edges.at(2) + 2, y), 3, &border));
  EXPECT_EQ(border.table, t);
  EXPECT_EQ(border.row, 1);
  EXPECT_EQ(border.line, 2);
  ASSERT_TRUE(doc.tableBorderAt(QPointF(edges.at(3) - 1, y), 3, &border));
  EXPECT_EQ(border.line, 3);
  EXPECT_FALSE(doc.tableBorderAt(QPointF(edges.at(2) + 10, y), 3, &border));
  EXPECT_FALSE(doc.tableBorderAt(QPointF(edges.at(0), y), 3, &border));  // the left edge stays
  EXPECT_FALSE(doc.tableBorderAt(QPointF(edges.at(2), layout->blockBoundingRect(doc.body()->firstBlock()).center().y()), 3, &border));
}

TEST(WpTableBorder, ColumnBorderMovesBetweenItsColumns) {
  struct Case {
    int line;
    double delta;
    QList<double> widths;
  };
  const QList<Case> cases{
      {1, 5, {35, 35, 50}},   {1, -12.5, {17.5, 52.5, 50}}, {2, 100, {30, 87, 3}}, {1, -100, {3, 67, 50}},
      {3, 10, {30, 40, 60}},  {3, -60, {30, 40, 3}},
  };
  for (const Case& k : cases) {
    wp::Document doc;
    QTextTable* t = sampleTable(doc);
    EXPECT_TRUE(wp::Document::moveColumnBorder(t, k.line, k.delta));
    const QList<double> w = wp::Document::columnWidthsMm(t);
    ASSERT_EQ(w.size(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(w.at(i), k.widths.at(i), 0.01) << k.line << " " << k.delta;
    if (k.line < 3) {
      EXPECT_NEAR(sum(w), 120, 0.01);
    }
  }
  wp::Document doc;
  QTextTable* t = sampleTable(doc);
  EXPECT_FALSE(wp::Document::moveColumnBorder(t, 1, 0));
  EXPECT_FALSE(wp::Document::moveColumnBorder(t, 0, 5));
  EXPECT_FALSE(wp::Document::moveColumnBorder(t, 4, 5));
  EXPECT_FALSE(doc.isModified());
}

TEST(WpTableBorder, ColumnBorderPassesLinesOfSingleRows) {
  wp::Document doc;
  QTextTable* t = sampleTable(doc);
  ASSERT_TRUE(wp::Document::moveCellBorder(t, 1, 1, 5));
  // The rows with a border at 30 mm take it past the middle row's line at 35 mm, all to one place.
  ASSERT_TRUE(wp::Document::moveColumnBorder(t, lineAt(t, 30), 20));
  EXPECT_EQ(rowLayout(t, 0), "0-50:r0c0 50-70:r0c1 70-120:r0c2");
  EXPECT_EQ(rowLayout(t, 1), "0-35:r1c0 35-70:r1c1 70-120:r1c2");
  EXPECT_EQ(rowLayout(t, 2), "0-50:r2c0 50-70:r2c1 70-120:r2c2");
  EXPECT_EQ(t->columns(), 4);
  // As far as the narrowest of their cells allows.
  ASSERT_TRUE(wp::Document::moveColumnBorder(t, lineAt(t, 50), -60));
  EXPECT_EQ(rowLayout(t, 0), "0-3:r0c0 3-70:r0c1 70-120:r0c2");
  EXPECT_EQ(rowLayout(t, 2), "0-3:r2c0 3-70:r2c1 70-120:r2c2");
  EXPECT_EQ(rowLayout(t, 1), "0-35:r1c0 35-70:r1c1 70-120:r1c2");
}

TEST(WpTableBorder, OneRowsBorderGetsAGridLineOfItsOwn) {
  wp::Document doc;
  QTextTable* t = sampleTable(doc);
  // The right cell of the middle row: two paragraphs (the first centred), a field, a background and
  // the row's height.
  QTextTableCell cell = t->cellAt(1, 1);
  QTextCursor c = cell.firstCursorPosition();
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  c.setBlockFormat(centred);
  c.movePosition(QTextCursor::EndOfBlock);
  c.insertBlock(QTextBlockFormat());
  doc.insertField(c, wp::FieldKind::Edit, QStringLiteral("Note"), QStringLiteral("gut"));
  QTextCharFormat bg = cell.format();
  bg.setBackground(Qt::yellow);
  cell.setFormat(bg);
  wp::Document::setRowHeight(t, 1, 15, false);
  const QString before = doc.body()->toPlainText();

  // To the right: the middle row's border stands at 35 mm, the others keep theirs.
  ASSERT_TRUE(wp::Document::moveCellBorder(t, 1, 1, 5));
  EXPECT_EQ(rowLayout(t, 0), "0-30:r0c0 30-70:r0c1 70-120:r0c2");
  EXPECT_EQ(rowLayout(t, 1), "0-35:r1c0 35-70:r1c1\ngut 70-120:r1c2");
  EXPECT_EQ(rowLayout(t, 2), "0-30:r2c0 30-70:r2c1 70-120:r2c2");
  EXPECT_EQ(t->columns(), 4);
  EXPECT_NEAR(sum(wp::Document::columnWidthsMm(t)), 120, 0.01);
  EXPECT_EQ(doc.body()->toPlainText().toStdString(), before.toStdString());
  const QTextTableCell moved = t->cellAt(1, 2);
  EXPECT_EQ(moved.format().background().color(), QColor(Qt::yellow));
  EXPECT_EQ(moved.firstCursorPosition().blockFormat().alignment(), Qt::AlignHCenter);
  ASSERT_EQ(doc.fields().size(), 1);
  EXPECT_EQ(doc.fields().at(0).text, "gut");
  EXPECT_EQ(t->cellAt(doc.fields().at(0).start).column(), 2);
  bool exact = true;
  EXPECT_DOUBLE_EQ(wp::Document::rowHeight(t, 1, &exact), 15);
  EXPECT_FALSE(exact);
  EXPECT_EQ(t->cellAt(1, 0).format().doubleProperty(wp::RowHeightProperty), 15);

  // To the left, past the other rows' line at 30 mm; then to the line at 30 mm, which it takes.
  ASSERT_TRUE(wp::Document::moveCellBorder(t, 1, 2, -15));
  EXPECT_EQ(rowLayout(t, 0), "0-30:r0c0 30-70:r0c1 70-120:r0c2");
  EXPECT_EQ(QString::fromStdString(rowLayout(t, 1)).section(' ', 0, 0).toStdString(), "0-20:r1c0");
  EXPECT_EQ(t->columns(), 4);
  ASSERT_TRUE(wp::Document::moveCellBorder(t, 1, 1, 10.2));
  EXPECT_EQ(t->columns(), 3);
  EXPECT_EQ(QString::fromStdString(rowLayout(t, 1)).section(' ', 0, 0).toStdString(), "0-30:r1c0");
  EXPECT_EQ(doc.body()->toPlainText().toStdString(), before.toStdString());
  EXPECT_EQ(t->cellAt(1, 1).format().background().color(), QColor(Qt::yellow));

  // Limits: each cell keeps 3 mm; no move, or a move back onto its own line, changes nothing.
  ASSERT_TRUE(wp::Document::moveCellBorder(t, 2, 2, 100));
  EXPECT_EQ(rowLayout(t, 2), "0-30:r2c0 30-117:r2c1 117-120:r2c2");
  EXPECT_EQ(rowLayout(t, 1), "0-30:r1c0 30-70:r1c1\ngut 70-120:r1c2");
  EXPECT_FALSE(wp::Document::moveCellBorder(t, 2, 3, 0));
  EXPECT_FALSE(wp::Document::moveCellBorder(t, 2, 2, 5));  // no border of that row
  EXPECT_FALSE(wp::Document::moveCellBorder(t, 0, 1, 0.2));
}

TEST(WpTableBorder, CellsSpanningRowsOrColumns) {
  wp::Document doc;
  QTextTable* t = sampleTable(doc);
  // r0c0 spans the first two rows (r1c0 goes into it), r2c1 the last two columns.
  t->mergeCells(0, 0, 2, 1);
  t->mergeCells(2, 1, 1, 2);
  const QString before = doc.body()->toPlainText();
  // The border of the last row moves into the first column, which the tall cell covers.
  ASSERT_TRUE(wp::Document::moveCellBorder(t, 2, 1, -10));
  EXPECT_EQ(rowLayout(t, 0), "0-30:r0c0\nr1c0 30-70:r0c1 70-120:r0c2");
  EXPECT_EQ(rowLayout(t, 1), "0-30:^ 30-70:r1c1 70-120:r1c2");
  EXPECT_EQ(rowLayout(t, 2), "0-20:r2c0 20-120:r2c1 r2c2");
  EXPECT_EQ(doc.body()->toPlainText().toStdString(), before.toStdString());
  // A border beside a cell spanning rows moves for all rows.
  ASSERT_TRUE(wp::Document::moveCellBorder(t, 0, lineAt(t, 30), 5));
  EXPECT_EQ(rowLayout(t, 0), "0-35:r0c0\nr1c0 35-70:r0c1 70-120:r0c2");
  EXPECT_EQ(rowLayout(t, 2), "0-20:r2c0 20-120:r2c1 r2c2");
  // A border inside the wide cell's row moves to the right of a line of that row.
  ASSERT_TRUE(wp::Document::moveCellBorder(t, 1, lineAt(t, 70), -10));
  EXPECT_EQ(rowLayout(t, 1), "0-35:^ 35-60:r1c1 60-120:r1c2");
  EXPECT_EQ(rowLayout(t, 0), "0-35:r0c0\nr1c0 35-70:r0c1 70-120:r0c2");
  EXPECT_EQ(rowLayout(t, 2), "0-20:r2c0 20-120:r2c1 r2c2");
  EXPECT_EQ(doc.body()->toPlainText().toStdString(), before.toStdString());
}

TEST(WpTableBorder, SplitGridSurvivesOurFormatAndRtf) {
  wp::Document doc;
  QTextTable* t = sampleTable(doc);
  ASSERT_TRUE(wp::Document::moveCellBorder(t, 1, 1, 5));
  ASSERT_TRUE(wp::Document::moveCellBorder(t, 2, lineAt(t, 70), -8));
  std::vector<std::string> rows;
  for (int r = 0; r < 3; ++r) rows.push_back(rowLayout(t, r));

  wp::Document copy;
  ASSERT_TRUE(wp::loadNative(copy, wp::saveNative(doc)));
  QTextTable* loaded = nullptr;
  for (QTextFrame* f : copy.body()->rootFrame()->childFrames())
    if (auto* table = qobject_cast<QTextTable*>(f)) loaded = table;
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->columns(), t->columns());
  for (int r = 0; r < 3; ++r) EXPECT_EQ(rowLayout(loaded, r), rows.at(std::size_t(r)));
  EXPECT_EQ(copy.body()->toPlainText(), doc.body()->toPlainText());

  // RTF gives each row its own cell edges (twips).
  const QString rtf = QString::fromLatin1(wp::toRtf(doc));
  QStringList cellx;
  for (const QString& row : rtf.split(QStringLiteral("\\trowd")).mid(1)) {
    QStringList edges;
    const QRegularExpression re(QStringLiteral("\\\\cellx(\\d+)"));
    for (auto m = re.globalMatch(row); m.hasNext();) edges << QString::number(qRound(m.next().captured(1).toInt() * 25.4 / 1440));
    cellx << edges.join(',');
  }
  EXPECT_EQ(cellx.join(' ').toStdString(), "30,70,120 35,70,120 30,62,120");
}

namespace {

// The flow point of grid line `line` of a table, in the middle of row `row`.
QPointF borderPoint(wp::Document& doc, QTextTable* t, int line, int row) {
  doc.pageCount();
  const QRectF cell = doc.lineRect(t->cellAt(row, 0).firstPosition());  // in the flow
  return {wp::Document::columnEdges(t).at(line), cell.center().y()};
}

}  // namespace

TEST(WpPageViewTableBorder, DraggingABorderChangesTheTwoColumns) {
  wp::Document doc;
  QTextTable* t = sampleTable(doc);
  test::PageViewDriver d(doc);
  const double ppm = d.view.pixelsPerMm();
  const QPoint border = d.at(borderPoint(doc, t, 1, 1));
  // The mouse over a border shows the resize cursor, elsewhere the text cursor.
  d.mouse(QEvent::MouseMove, border + QPoint(2, 0), Qt::NoButton);
  EXPECT_EQ(d.view.viewport()->cursor().shape(), Qt::SplitHCursor);
  d.mouse(QEvent::MouseMove, border + QPoint(20, 0), Qt::NoButton);
  EXPECT_EQ(d.view.viewport()->cursor().shape(), Qt::IBeamCursor);

  // A click, or a drag given up with Escape, changes nothing.
  d.drag(border, border);
  d.drag(border, border + QPoint(qRound(10 * ppm), 0), true);
  EXPECT_NEAR(wp::Document::columnWidthsMm(t).at(0), 30, 0.01);
  EXPECT_FALSE(doc.isModified());

  d.drag(border, border + QPoint(qRound(10 * ppm), 0));
  QList<double> w = wp::Document::columnWidthsMm(t);
  EXPECT_NEAR(w.at(0), 40, 0.3);
  EXPECT_NEAR(w.at(1), 30, 0.3);
  EXPECT_NEAR(sum(w), 120, 0.01);
  EXPECT_TRUE(doc.isModified());
  EXPECT_EQ(t->columns(), 3);
  // The next border can go no further than 3 mm before the table's right edge.
  const QPoint second = d.at(borderPoint(doc, t, 2, 0));
  d.drag(second, second + QPoint(qRound(80 * ppm), 0));
  w = wp::Document::columnWidthsMm(t);
  EXPECT_NEAR(w.at(1), 77, 0.3);
  EXPECT_NEAR(w.at(2), 3, 0.01);
  // The right edge changes the last column only.
  const QPoint right = d.at(borderPoint(doc, t, 3, 2));
  d.drag(right, right + QPoint(qRound(20 * ppm), 0));
  w = wp::Document::columnWidthsMm(t);
  EXPECT_NEAR(w.at(2), 23, 0.3);
  EXPECT_NEAR(w.at(1), 77, 0.3);
  // The draft view drags them as well.
  d.view.setViewMode(wp::PageView::ViewMode::Normal);
  const QPoint draft = d.at(borderPoint(doc, t, 1, 1));
  d.drag(draft, draft - QPoint(qRound(10 * ppm), 0));
  EXPECT_NEAR(wp::Document::columnWidthsMm(t).at(0), 30, 0.3);
}

TEST(WpPageViewTableBorder, SingleCellResizingAndLockedViews) {
  wp::Document doc;
  QTextTable* t = sampleTable(doc);
  test::PageViewDriver d(doc);
  const double ppm = d.view.pixelsPerMm();
  EXPECT_FALSE(d.view.singleCellResize());
  d.key(Qt::Key_F6);
  EXPECT_TRUE(d.view.singleCellResize());
  const QPoint border = d.at(borderPoint(doc, t, 2, 1));
  d.drag(border, border - QPoint(qRound(15 * ppm), 0));
  EXPECT_EQ(rowLayout(t, 0), "0-30:r0c0 30-70:r0c1 70-120:r0c2");
  EXPECT_EQ(rowLayout(t, 1), "0-30:r1c0 30-55:r1c1 55-120:r1c2");
  EXPECT_EQ(rowLayout(t, 2), "0-30:r2c0 30-70:r2c1 70-120:r2c2");
  EXPECT_TRUE(doc.isModified());
  d.key(Qt::Key_F6);
  EXPECT_FALSE(d.view.singleCellResize());

  // Read-only and form-mode views neither show nor move borders.
  doc.setModified(false);
  const QString saved = QString::fromUtf8(wp::saveNative(doc));
  for (int mode = 0; mode < 2; ++mode) {
    d.view.setReadOnly(mode == 0);
    d.view.setFormMode(mode == 1);
    const QPoint first = d.at(borderPoint(doc, t, 1, 0));
    d.mouse(QEvent::MouseMove, first, Qt::NoButton);
    EXPECT_NE(d.view.viewport()->cursor().shape(), Qt::SplitHCursor);
    d.drag(first, first + QPoint(qRound(10 * ppm), 0));
    EXPECT_EQ(QString::fromUtf8(wp::saveNative(doc)), saved);
    EXPECT_FALSE(doc.isModified());
  }
}

TEST(WpPageView, DraggingSelectsTextAcrossPages) {
  wp::Document doc;
  QTextCursor c(doc.body());
  c.insertText(QStringLiteral("Erste Seite mit Text"));
  QTextBlockFormat br;
  br.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
  c.insertBlock(br);
  c.insertText(QStringLiteral("Zweite Seite"));
  test::PageViewDriver d(doc);
  ASSERT_EQ(doc.pageCount(), 2);
  const double line = doc.body()->documentLayout()->blockBoundingRect(doc.body()->firstBlock()).height();
  const QPoint start = d.at(QPointF(1, line / 2));
  // A click places the caret and selects nothing.
  d.drag(start, start);
  EXPECT_FALSE(d.view.textCursor().hasSelection());
  EXPECT_EQ(d.view.textCursor().position(), 0);
  // Press at the first page's start, release after "Zweite" on the second page.
  const QRectF body1 = doc.partRect(wp::Part::Body, 1);
  const double s = d.view.pixelsPerMm() / wp::mmToLayout(1);
  const QTextBlock second = doc.body()->lastBlock();
  const double xAfter = second.layout()->lineAt(0).cursorToX(6);
  const QPoint end = d.view.pageRect(1).topLeft() + ((body1.topLeft() + QPointF(xAfter + 0.5, line / 2)) * s).toPoint();
  d.drag(start, end);
  EXPECT_EQ(d.view.textCursor().selectedText(), QStringLiteral("Erste Seite mit Text") + QChar::ParagraphSeparator + "Zweite");
  // Moving without the button held selects nothing.
  d.mouse(QEvent::MouseButtonPress, start, Qt::LeftButton);
  d.mouse(QEvent::MouseButtonRelease, start, Qt::NoButton);
  d.mouse(QEvent::MouseMove, end, Qt::NoButton);
  EXPECT_FALSE(d.view.textCursor().hasSelection());
  // Below the window the view scrolls on.
  d.view.resize(900, 600);
  QCoreApplication::processEvents();
  const QPoint below(start.x(), d.view.viewport()->height() + 50);
  ASSERT_LT(below.y(), 700);
  d.mouse(QEvent::MouseButtonPress, start, Qt::LeftButton);
  d.mouse(QEvent::MouseMove, below, Qt::LeftButton);
  EXPECT_EQ(d.view.verticalScrollBar()->value(), 50);
  d.mouse(QEvent::MouseButtonRelease, below, Qt::NoButton);
}
TEST(WpTableBorder, CellsOfTheSameRowsMoveTogetherAndEachMoveIsOneUndoStep) {
  wp::Document doc;
  QTextTable* t = sampleTable(doc);
  // The last two columns span the first two rows.
  t->mergeCells(0, 1, 2, 1);
  t->mergeCells(0, 2, 2, 1);
  const QString before = doc.body()->toPlainText();
  ASSERT_TRUE(wp::Document::moveCellBorder(t, 1, 2, 10));
  EXPECT_EQ(rowLayout(t, 0), "0-30:r0c0 30-80:r0c1\nr1c1 80-120:r0c2\nr1c2");
  EXPECT_EQ(rowLayout(t, 1), "0-30:r1c0 30-80:^ 80-120:^");
  EXPECT_EQ(rowLayout(t, 2), "0-30:r2c0 30-70:r2c1 70-120:r2c2");
  ASSERT_TRUE(wp::Document::moveCellBorder(t, 0, lineAt(t, 80), -20));
  EXPECT_EQ(rowLayout(t, 0), "0-30:r0c0 30-60:r0c1\nr1c1 60-120:r0c2\nr1c2");
  EXPECT_EQ(rowLayout(t, 2), "0-30:r2c0 30-70:r2c1 70-120:r2c2");
  EXPECT_EQ(doc.body()->toPlainText().toStdString(), before.toStdString());

  doc.body()->undo();
  EXPECT_EQ(rowLayout(t, 0), "0-30:r0c0 30-80:r0c1\nr1c1 80-120:r0c2\nr1c2");
  doc.body()->undo();
  EXPECT_EQ(rowLayout(t, 0), "0-30:r0c0 30-70:r0c1\nr1c1 70-120:r0c2\nr1c2");
  EXPECT_EQ(t->columns(), 3);
  doc.body()->redo();
  doc.body()->redo();
  EXPECT_EQ(rowLayout(t, 0), "0-30:r0c0 30-60:r0c1\nr1c1 60-120:r0c2\nr1c2");
  EXPECT_EQ(rowLayout(t, 1), "0-30:r1c0 30-60:^ 60-120:^");
  EXPECT_EQ(doc.body()->toPlainText().toStdString(), before.toStdString());
}

namespace {

// Each row's cell boundaries (mm, whole tenths) and the sorted texts of all cells.
struct Grid {
  QList<QList<int>> bounds;
  std::string texts;  // sorted, joined by "|"
};

Grid gridOf(const QTextTable* t) {
  QList<double> edges{0};
  for (double w : wp::Document::columnWidthsMm(t)) edges.append(edges.last() + w);
  Grid g;
  QStringList texts;
  for (int r = 0; r < t->rows(); ++r) {
    QList<int> b;
    for (int c = 0; c < t->columns(); ++c) {
      const QTextTableCell cell = t->cellAt(r, c);
      if (cell.column() != c) continue;
      b.append(qRound(edges.at(c) * 10));
      if (cell.row() == r) texts.append(cellText(cell).replace('\n', '/'));
    }
    b.append(qRound(edges.last() * 10));
    g.bounds.append(b);
  }
  texts.sort();
  g.texts = texts.join('|').toStdString();
  return g;
}

}  // namespace

TEST(WpTableBorder, ManyMovesOnRandomGridsKeepEveryCellAndTheOtherRows) {
  quint32 seed = 4711;
  auto next = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 16) % quint32(n));
  };
  for (int round = 0; round < 200; ++round) {
    wp::Document doc;
    QTextCursor c(doc.body());
    const int rows = 2 + next(4), columns = 2 + next(4);
    QList<double> widths;
    for (int i = 0; i < columns; ++i) widths.append(10 + next(30));
    QTextTable* t = doc.insertTable(c, rows, widths);
    for (int r = 0; r < rows; ++r)
      for (int col = 0; col < columns; ++col) t->cellAt(r, col).firstCursorPosition().insertText(QStringLiteral("%1.%2").arg(r).arg(col));
    for (int m = next(4); m > 0; --m) t->mergeCells(next(rows), next(columns), 1 + next(2), 1 + next(2));
    for (int move = 0; move < 8; ++move) {
      const Grid before = gridOf(t);
      const int row = next(t->rows());
      QList<int> lines;
      for (int col = 1; col < t->columns(); ++col)
        if (t->cellAt(row, col).column() == col) lines.append(col);
      if (lines.isEmpty()) continue;
      const int line = lines.at(next(int(lines.size())));
      const QTextTableCell a = t->cellAt(row, line - 1), b = t->cellAt(row, line);
      const bool ownRows = a.row() == b.row() && a.rowSpan() == b.rowSpan();
      const int top = a.row(), span = a.rowSpan();
      const double delta = next(81) - 40;
      const bool single = next(2) == 0;
      const int x = qRound(sum(wp::Document::columnWidthsMm(t).mid(0, line)) * 10);
      if (single)
        wp::Document::moveCellBorder(t, row, line, delta);
      else
        wp::Document::moveColumnBorder(t, line, delta);
      const Grid after = gridOf(t);
      const std::string where = QStringLiteral("round %1 move %2 %3").arg(round).arg(move).arg(single).toStdString();
      ASSERT_EQ(after.texts, before.texts) << where;
      ASSERT_EQ(after.bounds.size(), before.bounds.size()) << where;
      // Single-cell: the rows of the two cells alone change. For all rows: the rows with a border at
      // the line all have it at one new place, the others stay.
      QList<int> moved;
      for (int r = 0; r < t->rows(); ++r) {
        if (single ? (ownRows && (r < top || r >= top + span)) : !before.bounds.at(r).contains(x)) {
          EXPECT_EQ(after.bounds.at(r), before.bounds.at(r)) << where << " row " << r;
        } else if (!single) {
          QList<int> rest = after.bounds.at(r);
          for (int v : before.bounds.at(r)) rest.removeOne(v);
          EXPECT_LE(rest.size(), 1) << where << " row " << r;
          moved += rest;
        }
      }
      for (int v : moved) EXPECT_EQ(v, moved.first()) << where;
    }
    wp::Document copy;
    ASSERT_TRUE(wp::loadNative(copy, wp::saveNative(doc)));
    QTextTable* loaded = qobject_cast<QTextTable*>(copy.body()->rootFrame()->childFrames().value(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(gridOf(loaded).bounds, gridOf(t).bounds) << round;
    EXPECT_EQ(gridOf(loaded).texts, gridOf(t).texts) << round;
  }
}
