// Lists and tables as a letter uses them: bulleted and numbered lists side by side, a list that an
// ordinary paragraph interrupts, lists in RTF (ours and the forms other word processors write), and
// Tab and Enter in tables and lists of the paged view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include "platform/wp/Dialogs.h"
#include "platform/wp/Document.h"
#include "platform/wp/Format.h"
#include "platform/wp/Lists.h"
#include "platform/wp/PageView.h"
#include "tests/support/ScriptedPrompter.h"

namespace {

QTextBlock block(const wp::Document& doc, int n) { return doc.body()->findBlockByNumber(n); }

// What a paragraph shows before its text: "•", "◦", "▪", its number, or nothing outside lists.
QString mark(const QTextBlock& b) {
  const QTextList* l = b.textList();
  if (!l) return {};
  switch (l->format().style()) {
    case QTextListFormat::ListDisc: return QStringLiteral("•");
    case QTextListFormat::ListCircle: return QStringLiteral("◦");
    case QTextListFormat::ListSquare: return QStringLiteral("▪");
    default: return l->itemText(b);
  }
}

// Every paragraph as "mark text", and the number of different lists.
QStringList shown(const wp::Document& doc, int* lists = nullptr) {
  QStringList out;
  QList<const QTextList*> seen;
  for (QTextBlock b = doc.body()->begin(); b.isValid(); b = b.next()) {
    out << (mark(b).isEmpty() ? b.text() : mark(b) + QLatin1Char(' ') + b.text());
    if (b.textList() && !seen.contains(b.textList())) seen << b.textList();
  }
  if (lists) *lists = int(seen.size());
  return out;
}

QTextCursor paragraphs(wp::Document& doc, int from, int to) {
  QTextCursor c(block(doc, from));
  c.setPosition(block(doc, to).position(), QTextCursor::KeepAnchor);
  return c;
}

// A parents' letter typed as one list from the first item to the last, "Termine:" among them.
void typeLetter(wp::Document& doc) {
  QTextCursor c(doc.body());
  const QStringList lines = {"Sportzeug", "Hausschuhe", "Brotzeit", "Termine:", "Elternabend", "Wandertag", "Zeugnis"};
  for (int i = 0; i < lines.size(); ++i) {
    if (i > 0) c.insertBlock();
    c.insertText(lines.at(i));
  }
  QTextCursor all = paragraphs(doc, 0, 6);
  ASSERT_TRUE(wp::setListStyle(all, QTextListFormat::ListDisc, 1));
}

TEST(WpLists, AListFormatAppliesToTheChosenParagraphsOnly) {
  test::ScriptedPrompter prompter;
  wp::Document doc;
  typeLetter(doc);
  // "Termine:" leaves the list through the dialog: the items after it are a list of their own.
  QTextCursor termine(block(doc, 3));
  prompter.modal([](QDialog& d) {
    auto* art = d.findChild<QComboBox*>("cbArt");
    art->setCurrentIndex(art->findText("Keine"));
    return d.accept(), d.result();
  });
  ASSERT_TRUE(wp::numberingDialog(termine));
  int lists = 0;
  EXPECT_EQ(shown(doc, &lists), QStringList({"• Sportzeug", "• Hausschuhe", "• Brotzeit", "Termine:", "• Elternabend",
                                             "• Wandertag", "• Zeugnis"}));
  EXPECT_EQ(lists, 2);
  EXPECT_EQ(block(doc, 3).blockFormat().indent(), 0);
  // The second list numbered: the first keeps its bullets, the numbers start at 1.
  QTextCursor second = paragraphs(doc, 4, 6);
  prompter.modal([](QDialog& d) {
    auto* art = d.findChild<QComboBox*>("cbArt");
    EXPECT_EQ(art->currentText(), "• Punkt");
    art->setCurrentIndex(art->findText("1. 2. 3."));
    return d.accept(), d.result();
  });
  ASSERT_TRUE(wp::numberingDialog(second));
  EXPECT_EQ(shown(doc), QStringList({"• Sportzeug", "• Hausschuhe", "• Brotzeit", "Termine:", "1. Elternabend",
                                     "2. Wandertag", "3. Zeugnis"}));

  // One paragraph in the middle of a list gets another kind: only it changes, and the items after it
  // start anew; the list before keeps its numbers.
  QTextCursor middle(block(doc, 5));
  ASSERT_TRUE(wp::setListStyle(middle, QTextListFormat::ListSquare, 1));
  EXPECT_EQ(shown(doc, &lists), QStringList({"• Sportzeug", "• Hausschuhe", "• Brotzeit", "Termine:", "1. Elternabend",
                                             "▪ Wandertag", "1. Zeugnis"}));
  EXPECT_EQ(lists, 4);
  // Numbering continued on purpose goes on from the list above of the same kind.
  QTextCursor weiter(block(doc, 6));
  prompter.modal([](QDialog& d) {
    d.findChild<QCheckBox*>("cbFortsetzen")->setChecked(true);
    return d.accept(), d.result();
  });
  ASSERT_TRUE(wp::numberingDialog(weiter));
  EXPECT_EQ(shown(doc).mid(4), QStringList({"1. Elternabend", "▪ Wandertag", "2. Zeugnis"}));

  // Both kinds and the continued numbers stay as they are in our format.
  wp::Document back;
  ASSERT_TRUE(wp::loadNative(back, wp::saveNative(doc)));
  EXPECT_EQ(shown(back), shown(doc));
}

TEST(WpLists, EnterInAnEmptyItemEndsTheList) {
  wp::Document doc;
  QTextCursor c(doc.body());
  c.insertText("Eins");
  ASSERT_TRUE(wp::setListStyle(c, QTextListFormat::ListDecimal, 1));
  wp::PageView view;
  view.setWpDocument(&doc);
  c.movePosition(QTextCursor::End);
  view.setTextCursor(c);
  const auto key = [&](int k, const QString& text = {}) {
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(&view, &e);
  };
  key(Qt::Key_Return);
  key(Qt::Key_Z, "Z");
  key(Qt::Key_Return);
  key(Qt::Key_Return);  // the empty third item leaves the list
  key(Qt::Key_A, "A");
  EXPECT_EQ(shown(doc), QStringList({"1. Eins", "2. Z", "A"}));
}

// A numbered list with a lettered sublist after its fifth item goes on with 6 below the sublist, made
// from items of the list or typed after it; the dialog can still restart it.
TEST(WpLists, AnOuterListGoesOnAcrossItsSublist) {
  test::ScriptedPrompter prompter;
  wp::Document doc;
  QTextCursor c(doc.body());
  const QStringList lines = {"Eins", "Zwei", "Drei", "Vier", "Fünf", "a", "b", "Sechs", "Sieben"};
  for (int i = 0; i < lines.size(); ++i) {
    if (i > 0) c.insertBlock();
    c.insertText(lines.at(i));
  }
  QTextCursor all = paragraphs(doc, 0, 8);
  ASSERT_TRUE(wp::setListStyle(all, QTextListFormat::ListDecimal, 1));
  QTextCursor sub = paragraphs(doc, 5, 6);
  ASSERT_TRUE(wp::setListStyle(sub, QTextListFormat::ListLowerAlpha, 2));
  const QStringList expected = {"1. Eins", "2. Zwei", "3. Drei", "4. Vier", "5. Fünf", "a. a", "b. b", "6. Sechs", "7. Sieben"};
  int lists = 0;
  EXPECT_EQ(shown(doc, &lists), expected);
  EXPECT_EQ(lists, 2);
  // The same in RTF.
  wp::Document back;
  ASSERT_TRUE(wp::fromRtf(back, wp::toRtf(doc)));
  EXPECT_EQ(shown(back), expected);

  // "Sechs" and "Sieben" put into the sublist and back: the dialog offers to go on, and does.
  QTextCursor tail = paragraphs(doc, 7, 8);
  ASSERT_TRUE(wp::setListStyle(tail, QTextListFormat::ListLowerAlpha, 2, true));
  EXPECT_EQ(shown(doc).mid(5), QStringList({"a. a", "b. b", "c. Sechs", "d. Sieben"}));
  tail = paragraphs(doc, 7, 8);
  prompter.modal([](QDialog& d) {
    auto* art = d.findChild<QComboBox*>("cbArt");
    art->setCurrentIndex(art->findText("1. 2. 3."));
    d.findChild<QSpinBox*>("edEbene")->setValue(1);
    EXPECT_TRUE(d.findChild<QCheckBox*>("cbFortsetzen")->isChecked());
    return d.accept(), d.result();
  });
  ASSERT_TRUE(wp::numberingDialog(tail));
  EXPECT_EQ(shown(doc, &lists), expected);
  EXPECT_EQ(lists, 2);
  // Cleared, the box restarts the list.
  QTextCursor sieben(block(doc, 8));
  prompter.modal([](QDialog& d) {
    auto* fortsetzen = d.findChild<QCheckBox*>("cbFortsetzen");
    EXPECT_FALSE(fortsetzen->isChecked());  // "Sieben" follows no sublist
    return d.accept(), d.result();
  });
  ASSERT_TRUE(wp::numberingDialog(sieben));
  EXPECT_EQ(shown(doc).last(), "1. Sieben");
}

TEST(WpLists, RtfKeepsBulletsNumbersAndWhereAListStartsAnew) {
  wp::Document doc;
  typeLetter(doc);
  QTextCursor termine(block(doc, 3));
  wp::setListStyle(termine, QTextListFormat::ListStyleUndefined, 1);
  QTextCursor second = paragraphs(doc, 4, 5);
  wp::setListStyle(second, QTextListFormat::ListDecimal, 1);
  QTextCursor last(block(doc, 6));
  wp::setListStyle(last, QTextListFormat::ListLowerRoman, 2);
  const QStringList expected = {"• Sportzeug", "• Hausschuhe", "• Brotzeit", "Termine:", "1. Elternabend", "2. Wandertag",
                                "i. Zeugnis"};
  ASSERT_EQ(shown(doc), expected);
  const QByteArray rtf = wp::toRtf(doc);
  EXPECT_TRUE(rtf.contains("\\listtable")) << rtf.constData();
  wp::Document back;
  ASSERT_TRUE(wp::fromRtf(back, rtf));
  int lists = 0;
  EXPECT_EQ(shown(back, &lists), expected);
  EXPECT_EQ(lists, 3);
  EXPECT_EQ(block(back, 6).textList()->format().indent(), 2);
  // Tab stops of every kind come back too.
  QTextCursor tabs(block(doc, 3));
  QTextBlockFormat bf = tabs.blockFormat();
  bf.setTabPositions({QTextOption::Tab(wp::mmToLayout(30), QTextOption::LeftTab),
                      QTextOption::Tab(wp::mmToLayout(80), QTextOption::RightTab),
                      QTextOption::Tab(wp::mmToLayout(100), QTextOption::CenterTab),
                      QTextOption::Tab(wp::mmToLayout(120), QTextOption::DelimiterTab)});
  tabs.setBlockFormat(bf);
  ASSERT_TRUE(wp::fromRtf(back, wp::toRtf(doc)));
  const QList<QTextOption::Tab> read = block(back, 3).blockFormat().tabPositions();
  ASSERT_EQ(read.size(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(read.at(i).type, bf.tabPositions().at(i).type);
    EXPECT_NEAR(read.at(i).position, bf.tabPositions().at(i).position, 0.1);
  }
  EXPECT_TRUE(wp::lostInFormat(doc, wp::FileFormat::Html).contains("Tabulatoren mit ihren Positionen"));
  // Plain text cannot hold lists and says so; RTF and HTML can.
  EXPECT_TRUE(wp::lostInFormat(doc, wp::FileFormat::PlainText).contains("Aufzählungszeichen und Nummerierungen"));
  EXPECT_TRUE(wp::lostInFormat(doc, wp::FileFormat::Rtf).isEmpty());

  // The forms other word processors write: a list table with bullets spelt in a symbol font and numbers
  // that run across two lists of one kind, and the older paragraph numbering. The numbers they spell out
  // for readers without lists are no text.
  struct Case {
    const char* name;
    QByteArray rtf;
    QStringList expected;
    int lists;
  };
  const Case cases[] = {
      {"list table",
       "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Symbol;}}\n"
       "{\\*\\listtable{\\list\\listtemplateid7{\\listlevel\\levelnfc23\\levelstartat1{\\leveltext\\'01\\u-3913 ?;}"
       "{\\levelnumbers;}\\f1\\fi-360\\li720}{\\listname ;}\\listid10}\n"
       "{\\list\\listtemplateid8\\listhybrid{\\listlevel\\levelnfc0\\levelnfcn0\\levelstartat1{\\leveltext\\'02\\'00.;}"
       "{\\levelnumbers\\'01;}\\fi-360\\li720}{\\listlevel\\levelnfc4\\levelstartat1{\\leveltext\\'02\\'01);}"
       "{\\levelnumbers\\'01;}\\fi-360\\li1440}\\listid20}}\n"
       "{\\*\\listoverridetable{\\listoverride\\listid10\\listoverridecount0\\ls1}"
       "{\\listoverride\\listid20\\listoverridecount0\\ls2}{\\listoverride\\listid20\\listoverridecount0\\ls3}}\n"
       "\\pard\\ls1\\ilvl0\\fi-360\\li720{\\listtext\\f1\\'b7\\tab}Eins\\par\n"
       "\\pard\\ls1\\ilvl0\\fi-360\\li720{\\listtext\\f1\\'b7\\tab}Zwei\\par\n"
       "\\pard Termine:\\par\n"
       "\\pard\\ls2\\ilvl0\\fi-360\\li720{\\listtext 1.\\tab}Elternabend\\par\n"
       "\\pard\\ls2\\ilvl1\\fi-360\\li1440{\\listtext a)\\tab}mit Essen\\par\n"
       "\\pard\\ls2\\ilvl0\\fi-360\\li720{\\listtext 2.\\tab}Wandertag\\par\n"
       "\\pard Danach:\\par\n"
       "\\pard\\ls2\\ilvl0\\fi-360\\li720{\\listtext 3.\\tab}Zeugnis\\par\n"
       "\\pard\\ls3\\ilvl0\\fi-360\\li720{\\listtext 1.\\tab}Ferien\\par}",
       {"• Eins", "• Zwei", "Termine:", "1. Elternabend", "a. mit Essen", "2. Wandertag", "Danach:", "3. Zeugnis",
        "1. Ferien"},
       4},
      {"paragraph numbering",
       "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\n"
       "\\pard{\\pntext\\f0 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec\\pnstart1{\\pntxta .}}\\fi-360\\li720 Alpha\\par\n"
       "\\pard{\\pntext\\f0 2.\\tab}{\\*\\pn\\pnlvlbody\\pndec\\pnstart1{\\pntxta .}}\\fi-360\\li720 Beta\\par\n"
       "\\pard{\\pntext\\f0\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf1{\\pntxtb\\'b7}}\\fi-360\\li720 Gamma\\par\n"
       "\\pard Ende\\par}",
       {"1. Alpha", "2. Beta", "• Gamma", "Ende"},
       2},
  };
  for (const Case& k : cases) {
    wp::Document d;
    ASSERT_TRUE(wp::fromRtf(d, k.rtf)) << k.name;
    EXPECT_EQ(shown(d, &lists), k.expected) << k.name;
    EXPECT_EQ(lists, k.lists) << k.name;
  }
}

// Tab and Shift+Tab in a table go from cell to cell, Tab in the last cell adds a row.
TEST(WpLists, TabMovesThroughTheCellsOfATable) {
  wp::Document doc;
  QTextCursor c(doc.body());
  c.insertText("Vor der Tabelle");
  c.insertBlock();
  QTextTable* table = doc.insertTable(c, 2, {40, 40});
  table->cellAt(0, 1).firstCursorPosition().insertText("B");
  // In a window beside another control, as Tab would otherwise move the focus there.
  QWidget window;
  auto* view = new wp::PageView(&window);
  new QLineEdit(&window);
  view->setWpDocument(&doc);
  view->setTextCursor(table->cellAt(0, 0).firstCursorPosition());
  const auto key = [&](int k, Qt::KeyboardModifiers m = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent e(QEvent::KeyPress, k, m, text);
    QApplication::sendEvent(view, &e);
  };
  const auto cell = [&] {
    const QTextTableCell at = table->cellAt(view->textCursor());
    return QPoint(at.column(), at.row());
  };
  key(Qt::Key_Tab, Qt::NoModifier, "\t");
  EXPECT_EQ(cell(), QPoint(1, 0));
  EXPECT_EQ(view->textCursor().selectedText(), "B");  // typing replaces the cell's content
  key(Qt::Key_X, Qt::NoModifier, "X");
  key(Qt::Key_Tab, Qt::NoModifier, "\t");
  EXPECT_EQ(cell(), QPoint(0, 1));
  key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(cell(), QPoint(1, 0));
  key(Qt::Key_Tab, Qt::NoModifier, "\t");
  key(Qt::Key_Tab, Qt::NoModifier, "\t");
  EXPECT_EQ(cell(), QPoint(1, 1));
  EXPECT_EQ(table->rows(), 2);
  key(Qt::Key_Tab, Qt::NoModifier, "\t");
  EXPECT_EQ(table->rows(), 3);
  EXPECT_EQ(cell(), QPoint(0, 2));
  EXPECT_EQ(table->cellAt(0, 1).firstCursorPosition().block().text(), "X");
  EXPECT_FALSE(doc.body()->toPlainText().contains(QLatin1Char('\t')));
}

}  // namespace
