// What the windows that share the word-processor editor put on paper: paragraphs typed after a page
// break, rows added by Tab, cells merged from a selection.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextTable>

#include "platform/wp/PageView.h"
#include "tests/support/PageViewDriver.h"
#include "tests/texts/WPEditorWindows.h"
#include "texts/KLWPT.h"

namespace {

using test::WPEditorWindows;

// Builds one key press with the caller's key code, modifiers and text and delivers it
// synchronously to the view itself, whatever widget has focus; no release event follows.
void key(wp::PageView* view, int k, Qt::KeyboardModifiers m = Qt::NoModifier, const QString& text = {}) {
  QKeyEvent e(QEvent::KeyPress, k, m, text);
  QApplication::sendEvent(view, &e);
}

// Sends one press per character with key code 0, so the view has to act on the event's text alone;
// an empty string sends nothing.
void type(wp::PageView* view, const QString& text) {
  for (QChar ch : text) key(view, 0, Qt::NoModifier, QString(ch));
}

// After the paragraph that starts page two, six Returns and one Shift+Return must not add pages:
// the blocks are "Seite eins", "Seite zwei" and "Absatz 0" to "Absatz 5", which makes 8, and the
// document keeps 2 pages.
TEST_F(WPEditorWindows, ParagraphsTypedAfterAPageBreakStayOnItsPage) {
  inEachWindow([](QWidget&, wp::Document& doc, wp::PageView* view, QAction*) {
    QTextCursor c(doc.body());
    c.insertText("Seite eins");
    QTextBlockFormat umbruch;
    umbruch.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    // The new block carries PageBreak_AlwaysBefore, so block 1 opens the second page.
    c.insertBlock(umbruch);
    view->setTextCursor(c);
    type(view, "Seite zwei");
    for (int i = 0; i < 6; ++i) {
      key(view, Qt::Key_Return, Qt::NoModifier, "\r");
      type(view, QStringLiteral("Absatz %1").arg(i));
    }
    // Shift+Return puts a line separator inside the last paragraph instead of starting a block, so
    // the block count stays at 8.
    key(view, Qt::Key_Return, Qt::ShiftModifier, "\r");
    type(view, "neue Zeile");
    EXPECT_EQ(doc.pageCount(), 2);
    EXPECT_EQ(doc.body()->blockCount(), 8);
    EXPECT_TRUE(doc.body()->lastBlock().text().contains(QChar::LineSeparator));
    // Enter at the start of the paragraph with the break: the break stays before the empty paragraph.
    QTextCursor start(doc.body()->findBlockByNumber(1));
    view->setTextCursor(start);
    // Return with the caret at offset 0 of block 1 pushes "Seite zwei" down to block 2 and leaves
    // an empty block 1 in front of it.
    key(view, Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_EQ(doc.pageCount(), 2);
    // Both blocks report page 1 and the count is still 2, so the moved text did not take a second
    // break of its own.
    EXPECT_EQ(doc.pageOfPosition(doc.body()->findBlockByNumber(1).position()), 1);
    EXPECT_EQ(doc.pageOfPosition(doc.body()->findBlockByNumber(2).position()), 1);
  });
}

// A row added by Tab in the last cell is made like the row above: borders, font, spans.
TEST_F(WPEditorWindows, TabInTheLastCellAddsARowLikeTheOneAbove) {
  // The row is built with a merged cell, borders, a yellow background, centred paragraphs and bold
  // 14 pt text, so a new row made by Tab has all of these to copy.
  inEachWindow([](QWidget&, wp::Document& doc, wp::PageView* view, QAction*) {
    QTextCursor c = view->textCursor();
    QTextTable* table = doc.insertTable(c, 1, {30, 30, 30});
    // Joins columns 1 and 2 of row 0, which leaves two cells, at column 0 and at column 1, and
    // makes column 1 the last cell.
    table->mergeCells(0, 1, 1, 2);
    for (int col : {0, 1}) {
      QTextTableCell cell = table->cellAt(0, col);
      QTextTableCellFormat cf = cell.format().toTableCellFormat();
      cf.setBorder(1);
      cf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
      cf.setBackground(QColor(Qt::yellow));
      cell.setFormat(cf);
      QTextCharFormat font;
      font.setFontPointSize(14);
      font.setFontWeight(QFont::Bold);
      QTextCursor in = cell.firstCursorPosition();
      QTextBlockFormat bf;
      bf.setAlignment(Qt::AlignHCenter);
      in.setBlockFormat(bf);
      in.insertText(col == 0 ? "Fach" : "Note", font);
    }
    view->setTextCursor(table->cellAt(0, 1).firstCursorPosition());
    key(view, Qt::Key_Tab, Qt::NoModifier, "\t");
    // ASSERT ends only this window's lambda; the later checks read row 1, which must exist.
    ASSERT_EQ(table->rows(), 2);
    type(view, "Deutsch");
    for (int col : {0, 1}) {
      const QTextTableCell cell = table->cellAt(1, col);
      EXPECT_EQ(cell.column(), col);
      // Column 0 spans 1 and column 1 spans 2, as in row 0.
      EXPECT_EQ(cell.columnSpan(), col == 0 ? 1 : 2);
      EXPECT_EQ(cell.format().toTableCellFormat().topBorder(), 1);
      EXPECT_EQ(cell.format().background().color(), QColor(Qt::yellow));
      EXPECT_EQ(cell.firstCursorPosition().blockFormat().alignment(), Qt::AlignHCenter);
    }
    // After Tab the caret is in the new row's first cell, so "Deutsch" should be there.
    QTextCursor typed = table->cellAt(1, 0).firstCursorPosition();
    // charFormat reports the character before the cursor, so stepping one character forward reads
    // the first typed letter.
    typed.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(typed.block().text(), "Deutsch");
    EXPECT_EQ(typed.charFormat().fontPointSize(), 14);
    EXPECT_EQ(typed.charFormat().fontWeight(), QFont::Bold);
  });
}

// "Zellen verbinden" merges the cells selected with the mouse, not the whole row.
TEST(WPEditorTables, MergingJoinsTheSelectedCellsOnly) {
  // Three drags: left to right from 0 to 1, from 1 to 2, and right to left from 1 to 0. Each uses
  // a fresh document, so the merges do not pile up.
  for (const auto& [from, to] : {std::pair{0, 1}, std::pair{1, 2}, std::pair{1, 0}}) {
    SCOPED_TRACE(QStringLiteral("%1-%2").arg(from).arg(to).toStdString());
    wp::Document doc;
    QTextCursor c(doc.body());
    c.insertText("Tabelle");
    c.insertBlock();
    QTextTable* table = doc.insertTable(c, 2, {40, 40, 40});
    // Each cell of row 0 gets text ("Zelle0" and so on), so there is a laid-out line to aim the
    // mouse at.
    for (int col = 0; col < 3; ++col) table->cellAt(0, col).firstCursorPosition().insertText(QStringLiteral("Zelle%1").arg(col));
    test::PageViewDriver drive(doc);
    // The layout is rebuilt before lineRect is asked for positions inside the table.
    doc.reformat();
    // firstPosition()+2 lies inside the cell's text, two characters past its start; the centre of
    // that line is mapped to a point the driver can press on.
    const auto inCell = [&](int col) { return drive.at(doc.lineRect(table->cellAt(0, col).firstPosition() + 2).center()); };
    drive.drag(inCell(from), inCell(to));
    QTextCursor sel = drive.view.textCursor();
    ASSERT_TRUE(WPTTabellenOperation(sel, WPTTabellenOp::ZellenVerbinden));
    const int first = qMin(from, to);
    EXPECT_EQ(table->cellAt(0, first).columnSpan(), 2);
    // If the merged cell starts at 0, column 2 stays alone; if it starts at 1, column 0 does. Row
    // 1 has to stay untouched.
    EXPECT_EQ(table->cellAt(0, first == 0 ? 2 : 0).columnSpan(), 1);
    EXPECT_EQ(table->cellAt(1, 0).columnSpan(), 1);
  }
}

}  // namespace
