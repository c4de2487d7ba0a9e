// The keyboard and the mouse in the paged view: no key typed in the text takes the keyboard out of
// it, Tab has one meaning in each place and never changes the font, one click leaves a header, undo
// stays in the text being edited, and pictures of a header are selected and kept like the body's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextList>
#include <QTextTable>
#include <QVBoxLayout>

#include "platform/wp/Document.h"
#include "platform/wp/Format.h"
#include "platform/wp/Lists.h"
#include "platform/wp/PageView.h"
#include "tests/support/ImageBytes.h"

namespace {

// A dialog with the view and a button beside it, as the editor windows have them.
struct Window {
  QDialog dialog;
  wp::PageView* view = new wp::PageView(&dialog);
  QPushButton* button = new QPushButton(QStringLiteral("Zoom ganze Seite"), &dialog);
  wp::Document doc;
  bool rejected = false;
  Window() {
    auto* lay = new QVBoxLayout(&dialog);
    lay->addWidget(button);
    lay->addWidget(view, 1);
    dialog.resize(900, 1200);
    view->setWpDocument(&doc);
    view->setZoom(100);
    wp::keepFocusInText(&dialog, view);
    QObject::connect(&dialog, &QDialog::rejected, [this] { rejected = true; });
    dialog.show();
    view->setFocus();
  }
  // Sent as the application sends it: to the widget that has the keyboard.
  void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier, const QString& text = {}) {
    QWidget* to = dialog.focusWidget() ? dialog.focusWidget() : view;
    QKeyEvent e(QEvent::KeyPress, k, m, text);
    QApplication::sendEvent(to, &e);
  }
  void type(const QString& text) {
    for (QChar ch : text) key(ch == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_A, Qt::NoModifier, QString(ch));
  }
  QString body() const { return doc.body()->toPlainText(); }
  void mouse(QEvent::Type type, const QPoint& p, Qt::MouseButton button = Qt::LeftButton) {
    QMouseEvent e(type, QPointF(p), view->viewport()->mapToGlobal(QPointF(p)), button,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &e);
  }
  void click(const QPoint& p, Qt::MouseButton button = Qt::LeftButton) {
    mouse(QEvent::MouseButtonPress, p, button);
    mouse(QEvent::MouseButtonRelease, p, button);
  }
  // A point of a text on the first page (layout pixels of that text).
  QPoint at(wp::Part part, const QPointF& inText) const {
    const double s = view->pixelsPerMm() / wp::mmToLayout(1);
    return view->pageRect(0).topLeft() + ((doc.partRect(part, 0).topLeft() + inText) * s).toPoint();
  }
};

QString marks(const wp::Document& doc) {
  QStringList out;
  for (QTextBlock b = doc.body()->begin(); b.isValid(); b = b.next())
    out << (b.textList() ? b.textList()->itemText(b) : QString()) + b.text();
  return out.join(QLatin1Char('|'));
}

// Tab and Shift+Tab in each place of a text; the keyboard stays in the view and the font as it was.
TEST(WpKeys, TabHasOneMeaningInEachPlaceAndNeverLeavesTheText) {
  struct Case {
    const char* where;
    std::function<void(Window&)> prepare;
    bool shift;
    std::function<void(Window&)> check;
  };
  const std::vector<Case> cases = {
      {"paragraph", [](Window& w) { w.type("Name"); }, false,
       [](Window& w) { EXPECT_EQ(w.body(), "Name\t"); }},
      {"paragraph, Shift", [](Window& w) { w.type("Name"); }, true, [](Window& w) { EXPECT_EQ(w.body(), "Name"); }},
      {"selection", [](Window& w) {
         w.type("Name");
         QTextCursor c = w.view->textCursor();
         c.movePosition(QTextCursor::Start, QTextCursor::KeepAnchor);
         w.view->setTextCursor(c);
       }, false, [](Window& w) { EXPECT_EQ(w.body(), "\tName"); }},
      {"list item", [](Window& w) {
         w.type("Eins");
         QTextCursor c = w.view->textCursor();
         wp::setListStyle(c, QTextListFormat::ListDecimal, 1);
         w.key(Qt::Key_Return);
         w.type("Ebene zwei");
       }, false, [](Window& w) { EXPECT_EQ(marks(w.doc), "1.Eins|a.Ebene zwei"); }},
      {"list item, Shift", [](Window& w) {
         w.type("Eins");
         QTextCursor c = w.view->textCursor();
         wp::setListStyle(c, QTextListFormat::ListDecimal, 1);
         w.key(Qt::Key_Return);
         w.key(Qt::Key_Tab, Qt::NoModifier, "\t");
         w.type("Zwei");
       }, true, [](Window& w) { EXPECT_EQ(marks(w.doc), "1.Eins|2.Zwei"); }},
      {"list item at level 1, Shift", [](Window& w) {
         QTextCursor c = w.view->textCursor();
         wp::setListStyle(c, QTextListFormat::ListDisc, 1);
         w.type("Punkt");
       }, true, [](Window& w) { EXPECT_EQ(w.body(), "Punkt"); EXPECT_NE(w.doc.body()->firstBlock().textList(), nullptr); }},
      {"form mode", [](Window& w) {
         QTextCursor c = w.view->textCursor();
         c.insertText("Name: ");
         w.doc.insertField(c, wp::FieldKind::Edit, "Text_Name", "Anna");
         w.view->setTextCursor(QTextCursor(w.doc.body()));
         w.view->setFormMode(true);
       }, false, [](Window& w) { EXPECT_EQ(w.view->textCursor().selectedText(), "Anna"); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.where);
    Window w;
    k.prepare(w);
    const QTextCharFormat before = w.view->textCursor().charFormat();
    w.key(k.shift ? Qt::Key_Backtab : Qt::Key_Tab, k.shift ? Qt::ShiftModifier : Qt::NoModifier, k.shift ? QString() : "\t");
    k.check(w);
    EXPECT_EQ(w.dialog.focusWidget(), w.view);
    EXPECT_EQ(w.view->textCursor().charFormat().fontItalic(), before.fontItalic());
    w.type(" x");  // typing goes on in the text
    EXPECT_TRUE(w.doc.body()->toPlainText().contains(" x") || w.view->formMode());
  }
}

// A list 1-5, item 5 with a sublist a-b made by Tab, and Shift+Tab back: the outer list goes on with 6.
TEST(WpKeys, TabMakesASublistAndTheOuterListGoesOn) {
  Window w;
  w.type("1");
  QTextCursor c = w.view->textCursor();
  wp::setListStyle(c, QTextListFormat::ListDecimal, 1);
  for (const char* t : {"2", "3", "4", "5", "a", "b", "6"}) {
    w.key(Qt::Key_Return);
    if (QLatin1String(t) == QLatin1String("a")) w.key(Qt::Key_Tab, Qt::NoModifier, "\t");
    if (QLatin1String(t) == QLatin1String("6")) w.key(Qt::Key_Backtab, Qt::ShiftModifier);
    w.type(QString::fromLatin1(t));
  }
  EXPECT_EQ(marks(w.doc), "1.1|2.2|3.3|4.4|5.5|a.a|b.b|6.6");
  EXPECT_FALSE(w.body().contains(QLatin1Char('\t')));
  // Tab and Shift+Tab on an item in the middle: a sublist item meanwhile, then the numbers as they were.
  QTextCursor third(w.doc.body()->findBlockByNumber(2));
  w.view->setTextCursor(third);
  w.key(Qt::Key_Tab, Qt::NoModifier, "\t");
  EXPECT_EQ(marks(w.doc), "1.1|2.2|a.3|3.4|4.5|a.a|b.b|5.6");
  w.key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(marks(w.doc), "1.1|2.2|3.3|4.4|5.5|a.a|b.b|6.6");
  // Saved and read again, as RTF and in our format, the numbers stay.
  for (const QByteArray& data : {wp::toRtf(w.doc), wp::saveNative(w.doc)}) {
    wp::Document again;
    ASSERT_TRUE(wp::loadAny(again, data));
    EXPECT_EQ(marks(again), "1.1|2.2|3.3|4.4|5.5|a.a|b.b|6.6") << data.left(20).constData();
  }
}

TEST(WpKeys, ButtonsTakeNoFocusAndCtrlKeysSwitchTheFont) {
  Window w;
  EXPECT_EQ(w.button->focusPolicy(), Qt::NoFocus);
  w.key(Qt::Key_B, Qt::ControlModifier);
  w.key(Qt::Key_I, Qt::ControlModifier, QString(QChar(9)));
  w.type("Fett");
  w.key(Qt::Key_U, Qt::ControlModifier);
  w.type("u");
  QTextCursor c(w.doc.body());
  c.setPosition(2);
  EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
  EXPECT_TRUE(c.charFormat().fontItalic());
  EXPECT_FALSE(c.charFormat().fontUnderline());
  c.setPosition(5);
  EXPECT_TRUE(c.charFormat().fontUnderline());
  EXPECT_EQ(w.body(), "Fettu");
}

// A header is edited after a double click; one click into the body, or Escape, brings the caret back
// (Escape to where it was, without closing the window). Undo takes back the steps of the text being edited only.
TEST(WpKeys, HeaderEditingEndsWithOneClickAndUndoStaysInItsText) {
  Window w;
  w.type("Brief");
  const QPoint header = w.at(wp::Part::Header, QPointF(5, 5));
  w.mouse(QEvent::MouseButtonDblClick, header);
  ASSERT_EQ(w.view->editedPart(), wp::Part::Header);
  w.type("Kopf");
  EXPECT_EQ(w.doc.text(wp::Part::Header)->toPlainText(), "Kopf");
  w.key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(w.doc.text(wp::Part::Header)->toPlainText(), "");
  EXPECT_EQ(w.body(), "Brief");
  w.key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(w.doc.text(wp::Part::Header)->toPlainText(), "Kopf");
  w.key(Qt::Key_Escape);
  EXPECT_EQ(w.view->editedPart(), wp::Part::Body);
  EXPECT_FALSE(w.rejected);
  w.type("!");  // where the caret was in the body
  EXPECT_EQ(w.body(), "Brief!");

  w.mouse(QEvent::MouseButtonDblClick, header);
  ASSERT_EQ(w.view->editedPart(), wp::Part::Header);
  w.click(w.at(wp::Part::Body, QPointF(200, 5)));
  EXPECT_EQ(w.view->editedPart(), wp::Part::Body);
  w.type("XYZ");
  EXPECT_EQ(w.doc.text(wp::Part::Header)->toPlainText(), "Kopf");
  EXPECT_TRUE(w.body().contains("XYZ"));
  // From the body a single click does not go into the header.
  w.click(header);
  EXPECT_EQ(w.view->editedPart(), wp::Part::Body);
}

// One Ctrl+Z takes back the last word typed (with its space), in the body as in the footer, also from
// the header that Ctrl+Page Up went on to; Ctrl+Y brings it back. Typing over a selection is one step
// of its own, and so is the typing after a paste.
TEST(WpKeys, UndoTakesBackTheLastWordWhereItWasTyped) {
  Window w;
  w.type("Am Montag kommt");
  w.key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(w.body(), "Am Montag ");
  w.key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(w.body(), "Am ");
  w.key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(w.body(), "Am Montag ");
  w.type("bald");
  w.key(Qt::Key_PageDown, Qt::ControlModifier);
  ASSERT_EQ(w.view->editedPart(), wp::Part::Footer);
  w.type("Grundschule am Park");
  w.key(Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_NE(w.view->editedPart(), wp::Part::Footer);
  w.key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(w.doc.text(wp::Part::Footer)->toPlainText(), "Grundschule am ");
  EXPECT_EQ(w.view->editedPart(), wp::Part::Footer);
  EXPECT_EQ(w.body(), "Am Montag bald");
  w.key(Qt::Key_Escape);
  // A word selected and typed over: the new word goes, the old one comes back.
  QTextCursor wort(w.doc.body());
  wort.setPosition(3);
  wort.setPosition(9, QTextCursor::KeepAnchor);
  w.view->setTextCursor(wort);
  w.type("Dienstag");
  EXPECT_EQ(w.body(), "Am Dienstag bald");
  w.key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(w.body(), "Am Montag bald");
  // Typed on right after text put in by the program: only the typing goes.
  QTextCursor ende(w.doc.body());
  ende.movePosition(QTextCursor::End);
  ende.insertText(" Gruß");
  w.view->setTextCursor(ende);
  w.type("e");
  w.key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(w.body(), "Am Montag bald Gruß");
}

// Ctrl+Enter starts a new page with the text after the caret (one undo step); "ganze Seite" then shows
// the caret's page whole, from its top, wherever the view had been scrolled to before.
TEST(WpKeys, CtrlEnterBreaksThePageAndTheWholePageShowsItsTop) {
  Window w;
  w.type("Seite eins");
  w.key(Qt::Key_Return, Qt::ControlModifier);
  w.type("Seite zwei");
  EXPECT_EQ(w.doc.pageCount(), 2);
  EXPECT_EQ(w.doc.pageOfPosition(w.body().indexOf("zwei")), 1);
  EXPECT_EQ(w.doc.pageOfPosition(0), 0);
  w.view->setZoom(200);
  QTextCursor anfang(w.doc.body());
  w.view->setTextCursor(anfang);
  w.view->verticalScrollBar()->setValue(w.view->pageRect(0).top() + 300);
  w.view->setZoomMode(wp::PageView::ZoomMode::WholePage);
  EXPECT_GE(w.view->pageRect(0).top(), 0);
  EXPECT_LE(w.view->pageRect(0).bottom(), w.view->viewport()->height());
  w.key(Qt::Key_Z, Qt::ControlModifier);  // "zwei"
  w.key(Qt::Key_Z, Qt::ControlModifier);  // "Seite "
  w.key(Qt::Key_Z, Qt::ControlModifier);  // the page break
  EXPECT_EQ(w.body(), "Seite eins");
  EXPECT_EQ(w.doc.pageCount(), 1);
}

// A right click keeps the selection the context menu works on; a click that trembles selects nothing.
// Ctrl+A in a table goes from the cell's text to the table to the whole text; an empty cell goes
// to the table at once, never straight to the whole letter.
TEST(WpKeys, CtrlAInATableGoesFromCellToTableToAll) {
  Window w;
  QTextCursor c(w.doc.body());
  c.insertText("Vorher");
  c.insertBlock();
  QTextTable* table = w.doc.insertTable(c, 1, {40, 40});
  table->cellAt(0, 1).firstCursorPosition().insertText("Note");
  const auto selectAll = [&] { w.key(Qt::Key_A, Qt::ControlModifier, QString(QChar(1))); };
  const auto isTable = [&] {
    int top = -1, rows = 0, left = -1, columns = 0;
    w.view->textCursor().selectedTableCells(&top, &rows, &left, &columns);
    return w.view->textCursor().hasComplexSelection() && QRect(left, top, columns, rows) == QRect(0, 0, 2, 1);
  };
  w.view->setTextCursor(table->cellAt(0, 1).lastCursorPosition());
  selectAll();
  EXPECT_EQ(w.view->textCursor().selectedText(), "Note");
  selectAll();
  EXPECT_TRUE(isTable());
  selectAll();
  EXPECT_EQ(w.view->textCursor().selectionStart(), 0);
  EXPECT_EQ(w.view->textCursor().selectionEnd(), w.doc.body()->characterCount() - 1);
  w.view->setTextCursor(table->cellAt(0, 0).firstCursorPosition());
  selectAll();
  EXPECT_TRUE(isTable());
}

TEST(WpKeys, ARightClickKeepsTheSelection) {
  Window w;
  w.type("Hallo Welt");
  QTextCursor c = w.view->textCursor();
  c.setPosition(0);
  c.setPosition(5, QTextCursor::KeepAnchor);
  w.view->setTextCursor(c);
  w.click(w.at(wp::Part::Body, QPointF(60, 5)), Qt::RightButton);
  EXPECT_EQ(w.view->textCursor().selectedText(), "Hallo");
  const QPoint p = w.at(wp::Part::Body, QPointF(30, 5));
  w.mouse(QEvent::MouseButtonPress, p);
  QMouseEvent move(QEvent::MouseMove, QPointF(p + QPoint(1, 0)), w.view->viewport()->mapToGlobal(QPointF(p + QPoint(1, 0))),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w.view->viewport(), &move);
  w.mouse(QEvent::MouseButtonRelease, p);
  EXPECT_FALSE(w.view->textCursor().hasSelection());
}

// A logo in the header: a click selects it (handles), a handle resizes it, typing beside it keeps it,
// and undo in the header takes back the header's steps, not the body's.
TEST(WpKeys, APictureInTheHeaderIsSelectedResizedAndKept) {
  Window w;
  QTextCursor body(w.doc.body());
  w.doc.insertImage(body, test::imageBytes(Qt::darkBlue, "PNG", 200, 100), QSizeF(40, 20));
  body.insertText("Text");
  QTextCursor head(w.doc.text(wp::Part::Header));
  head.insertText("Schule ");
  w.doc.insertImage(head, test::imageBytes(Qt::darkBlue, "PNG", 200, 100), QSizeF(30, 15));
  for (wp::Part part : {wp::Part::Body, wp::Part::Header}) w.doc.text(part)->clearUndoRedoStacks();
  w.doc.reformat();
  const QPoint header = w.at(wp::Part::Header, QPointF(5, 5));
  w.mouse(QEvent::MouseButtonDblClick, header);
  ASSERT_EQ(w.view->editedPart(), wp::Part::Header);
  const QRectF logo = w.doc.textPictureRect(wp::Part::Header, 7);
  ASSERT_TRUE(logo.isValid());
  w.click(w.at(wp::Part::Header, logo.center()));
  EXPECT_EQ(w.view->textCursor().selectionStart(), 7);
  EXPECT_EQ(w.view->textCursor().selectionEnd(), 8);
  const QRect shown = w.view->selectedPictureRect();
  ASSERT_TRUE(shown.isValid());
  // The right handle to twice the width.
  const QPoint handle = w.view->handleRect(wp::PageView::Right).center();
  w.mouse(QEvent::MouseButtonPress, handle);
  QMouseEvent move(QEvent::MouseMove, QPointF(handle + QPoint(shown.width(), 0)),
                   w.view->viewport()->mapToGlobal(QPointF(handle + QPoint(shown.width(), 0))), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(w.view->viewport(), &move);
  w.mouse(QEvent::MouseButtonRelease, handle + QPoint(shown.width(), 0));
  EXPECT_NEAR(w.doc.textPictureSizeMm(wp::Part::Header, 7).width(), 60, 1);
  EXPECT_NEAR(w.doc.textPictureSizeMm(wp::Part::Body, 0).width(), 40, 0.01);
  // A selection over text and the logo shows the logo tinted, as selected.
  const QPoint middle = w.view->selectedPictureRect().center();
  const QColor alone = w.view->viewport()->grab().toImage().pixelColor(middle);
  w.view->setTextCursor([&] {
    QTextCursor c(w.doc.text(wp::Part::Header));
    c.setPosition(8, QTextCursor::KeepAnchor);
    return c;
  }());
  EXPECT_NE(w.view->viewport()->grab().toImage().pixelColor(middle), alone);
  // Typed while the logo is selected: the text goes behind it.
  w.view->setTextCursor([&] {
    QTextCursor c(w.doc.text(wp::Part::Header));
    c.setPosition(7);
    c.setPosition(8, QTextCursor::KeepAnchor);
    return c;
  }());
  w.type("Name");
  EXPECT_EQ(w.doc.text(wp::Part::Header)->toPlainText(), QStringLiteral("Schule ") + QChar::ObjectReplacementCharacter + "Name");
  // Undo takes back the typing, then the resizing, all in the header; the body's picture stays.
  EXPECT_TRUE(w.view->undo());
  EXPECT_FALSE(w.doc.text(wp::Part::Header)->toPlainText().contains("Name"));
  EXPECT_TRUE(w.view->undo());
  EXPECT_NEAR(w.doc.textPictureSizeMm(wp::Part::Header, 7).width(), 30, 0.01);
  EXPECT_FALSE(w.view->undo());  // nothing more of the header's
  EXPECT_EQ(w.body(), QString(QChar::ObjectReplacementCharacter) + "Text");
  EXPECT_NEAR(w.doc.textPictureSizeMm(wp::Part::Body, 0).width(), 40, 0.01);
}

// A header or footer taller than its margin pushes the body away; a click chooses by where the texts
// stand, not by the margins: a double click in the tall part enters it, one click beside it in the body
// puts the caret there and what is typed goes there.
TEST(WpKeys, AClickChoosesBetweenATallHeaderOrFooterAndTheBody) {
  for (wp::Part part : {wp::Part::Header, wp::Part::Footer}) {
    SCOPED_TRACE(part == wp::Part::Header ? "Kopfzeile" : "Fußzeile");
    Window w;
    w.type("Brief");
    QTextCursor head(w.doc.text(part));
    head.insertText("Logo ");
    w.doc.insertImage(head, test::imageBytes(Qt::darkBlue, "PNG", 100, 100), QSizeF(40, 40));
    w.doc.reformat();
    const auto [top, bottom] = w.doc.bodyBox(0);
    const wp::PageSetup setup = w.doc.pageSetupOf(0);
    const bool header = part == wp::Part::Header;
    const double pxPerLayout = w.view->pixelsPerMm() / wp::mmToLayout(1);
    const auto onPage = [&](double layoutY) {
      return w.view->pageRect(0).topLeft() + QPoint(int(wp::mmToLayout(setup.marginsMm.left() + 5) * pxPerLayout), int(layoutY * pxPerLayout));
    };
    // Inside the margins' box, where the tall part stands.
    const double inPart = header ? (wp::mmToLayout(setup.marginsMm.top()) + top) / 2
                                 : (bottom + wp::mmToLayout(setup.paperMm.height() - setup.marginsMm.bottom())) / 2;
    ASSERT_TRUE(header ? inPart < top : inPart > bottom);
    w.mouse(QEvent::MouseButtonDblClick, onPage(inPart));
    ASSERT_EQ(w.view->editedPart(), part);
    // One click on the body's first line, just past the tall header (or the text's end above the footer).
    w.click(w.at(wp::Part::Body, QPointF(wp::mmToLayout(40), 2)));
    EXPECT_EQ(w.view->editedPart(), wp::Part::Body);
    w.type("XYZ");
    EXPECT_EQ(w.body(), "BriefXYZ");
    EXPECT_EQ(w.doc.text(part)->toPlainText(), QStringLiteral("Logo ") + QChar::ObjectReplacementCharacter);
  }
}

}  // namespace
