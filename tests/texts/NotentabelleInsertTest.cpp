// The grade-table tool: table sizes, widths, subject names, bookmarks and grade fields.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextTable>

#include "platform/wp/Document.h"
#include "platform/wp/Format.h"
#include "platform/wp/PageView.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TableLines.h"
#include "texts/fKLWPTNotentabelleInsert.h"

namespace {

struct Tabelle {
  int pairs, subjects, rows, columns;
  double widthCm;
};

class NotentabelleInsert : public ::testing::Test {
 protected:
  // Runs the tool with the sample rows, pressing "Einfügen" after ASetup.
  QTextTable* bauen(const std::function<void(TfrmKLWPTNotentabelleInsert&)>& ASetup) {
    QTextCursor c(doc.body());
    prompter.modal([&](QDialog& d) {
      auto& tool = static_cast<TfrmKLWPTNotentabelleInsert&>(d);
      ASetup(tool);
      tool.findChild<QPushButton*>("btnExecute")->click();
      return d.result();
    });
    EXPECT_TRUE(frm.execute(doc, c));
    QTextCursor in(doc.body());
    in.movePosition(QTextCursor::NextCharacter);
    return in.currentTable();
  }
  wp::Document doc;
  test::ScriptedPrompter prompter;
  TfrmKLWPTNotentabelleInsert frm;
};

TEST_F(NotentabelleInsert, SizesOfTheTable) {
  for (const Tabelle& t : {Tabelle{1, 1, 1, 2, 8.0}, Tabelle{2, 10, 19, 5, 17.0}, Tabelle{1, 3, 5, 2, 8.0}}) {
    wp::Document neu;
    QTextCursor c(neu.body());
    TfrmKLWPTNotentabelleInsert tool;
    tool.eAnzahlSpalten->setValue(t.pairs);
    tool.eAnzahlFaecher->setValue(t.subjects);
    EXPECT_EQ(tool.eWidthMittelabstand->isEnabled(), t.pairs == 2);
    prompter.modal([](QDialog& d) {
      d.findChild<QPushButton*>("btnExecute")->click();
      return d.result();
    });
    ASSERT_TRUE(tool.execute(neu, c));
    QTextCursor in(neu.body());
    in.movePosition(QTextCursor::NextCharacter);
    QTextTable* table = in.currentTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), t.rows);
    EXPECT_EQ(table->columns(), t.columns);
    EXPECT_NEAR(table->format().width().rawValue() * 2.54 / 72.0, t.widthCm, 0.01);
  }
}

TEST_F(NotentabelleInsert, NamesBookmarksAndGradeFields) {
  QTextTable* table = bauen([](TfrmKLWPTNotentabelleInsert& t) {
    t.eAnzahlFaecher->setValue(4);
    t.sgDaten->setItem(3, 1, new QTableWidgetItem("Sport"));  // a name without a key
    t.sgDaten->setItem(3, 5, new QTableWidgetItem("KU"));  // a key without a name
    t.eFachFillTab->setChecked(true);
  });
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rows(), 7);
  const auto text = [&](int r, int c) {
    QTextCursor a = table->cellAt(r, c).firstCursorPosition(), b = table->cellAt(r, c).lastCursorPosition();
    a.setPosition(b.position(), QTextCursor::KeepAnchor);
    return a.selectedText();
  };
  EXPECT_TRUE(text(0, 0).startsWith("Deutsch\t"));
  EXPECT_TRUE(text(0, 3).startsWith("Chemie\t"));
  EXPECT_TRUE(text(6, 0).startsWith("Sport\t"));
  EXPECT_EQ(text(1, 0), "");  // a spacer row
  QStringList felder;
  for (const wp::Field& f : doc.fields(wp::Part::Body)) {
    EXPECT_EQ(f.kind, wp::FieldKind::Edit);
    felder << f.name;
  }
  EXPECT_EQ(felder, (QStringList{"Note_DE@zeugnis", "Note_CH@zeugnis", "Note_RE@zeugnis", "Note_PH@zeugnis",
                                 "Note_MA@zeugnis", "Note_KU@zeugnis"}));
  EXPECT_TRUE(doc.bookmarks().contains("A_DE"));
  EXPECT_TRUE(doc.bookmarks().contains("A_MA"));
  // Spacer rows take the spacing, subject rows the row height (exact).
  bool exakt = false;
  EXPECT_NEAR(wp::Document::rowHeight(table, 0, &exakt), 6.0, 0.01);
  EXPECT_TRUE(exakt);
  EXPECT_NEAR(wp::Document::rowHeight(table, 1, &exakt), 2.0, 0.01);
}

TEST_F(NotentabelleInsert, CancelBuildsNothing) {
  QTextCursor c(doc.body());
  prompter.modal([](QDialog&) { return int(QDialog::Rejected); });
  EXPECT_FALSE(frm.execute(doc, c));
  EXPECT_TRUE(doc.isEmpty());
}

// Every cell of a subject row keeps the row's exact height, also the last column's, so that the rows
// are as tall as set and the paragraph after the table stands below its lines.
TEST_F(NotentabelleInsert, RowsAreAsTallAsSetAndTheTextAfterStaysBelow) {
  QTextTable* table = bauen([](TfrmKLWPTNotentabelleInsert& t) {
    t.eAnzahlFaecher->setValue(2);
    t.eRahmenNoten->setChecked(true);
  });
  ASSERT_NE(table, nullptr);
  for (int col = 0; col < table->columns(); ++col) {
    const QTextBlockFormat bf = table->cellAt(2, col).firstCursorPosition().blockFormat();
    EXPECT_EQ(bf.lineHeightType(), QTextBlockFormat::FixedHeight) << col;
    EXPECT_EQ(bf.lineHeight(), 0) << col;
  }
  // The lines drawn in a column through the table, beside the word after it.
  const test::DrawnColumn drawn = test::linesAboveTextAfter(doc, 60);
  EXPECT_NEAR(drawn.last - drawn.first, wp::mmToLayout(6 + 2 + 6), 3);
  EXPECT_LE(drawn.last, drawn.after);
  // The subject's name stands in the middle of its row, not at its top.
  const QImage page = wp::renderPage(doc, 0, wp::layoutDpi());
  const QPointF body = doc.partRect(wp::Part::Body, 0).topLeft();
  const QTextTableCell fach = table->cellAt(0, 0);
  const QRectF text = doc.body()->documentLayout()->blockBoundingRect(fach.firstCursorPosition().block());
  const double rowTop = body.y() + text.top() - fach.format().doubleProperty(QTextFormat::TableCellTopPadding);
  const double rowBottom = rowTop + wp::mmToLayout(6);
  int top = -1, bottom = -1;
  for (int y = int(rowTop) + 2; y < int(rowBottom) - 1; ++y)
    for (int x = int(body.x() + text.left()); x < int(body.x() + text.left() + 30); ++x)
      if (qGray(page.pixel(x, y)) < 128) (top < 0 ? top : bottom) = y;
  ASSERT_GE(top, 0);
  EXPECT_NEAR((top + qMax(top, bottom)) / 2.0, (rowTop + rowBottom) / 2, 2.0);
}

// A cell without a subject name is typed into: the name takes the cell's font wherever the caret
// stands in it, and the text export holds no hidden marks.
TEST_F(NotentabelleInsert, TextTypedIntoAnEmptySubjectCellTakesTheCellsFont) {
  QTextTable* table = bauen([](TfrmKLWPTNotentabelleInsert& t) {
    t.eAnzahlFaecher->setValue(4);
    t.sgDaten->setItem(3, 5, new QTableWidgetItem("KU"));  // a key without a name
  });
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(doc.bookmarks().contains("A_KU"));
  const QTextTableCell leer = table->cellAt(6, 3);
  wp::PageView view;
  view.setWpDocument(&doc);
  for (const bool amEnde : {false, true}) {
    SCOPED_TRACE(amEnde ? "am Ende" : "am Anfang");
    view.setTextCursor(amEnde ? leer.lastCursorPosition() : leer.firstCursorPosition());
    for (const QChar ch : QStringLiteral("Kunst")) {
      QKeyEvent e(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(&view, &e);
    }
    const QTextCursor wort = doc.body()->find("Kunst");
    ASSERT_FALSE(wort.isNull());
    EXPECT_EQ(wort.charFormat().verticalAlignment(), QTextCharFormat::AlignNormal);
    EXPECT_EQ(wort.charFormat().fontPointSize(), 9);
    EXPECT_EQ(wort.charFormat().fontFamilies().toStringList().value(0), "Arial");
    QTextCursor weg = wort;
    weg.removeSelectedText();
  }
  EXPECT_FALSE(wp::toPlainText(doc).contains(QChar(0x200B)));
}

}  // namespace
