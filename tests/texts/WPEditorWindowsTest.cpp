// The editor that the form designer, the word processor and the head editor share, tried in each of
// them: Tab in a table, a wide picture inserted through the window's menu, and its size entry; the
// keyboard that stays in the text, undo in the text being edited, a logo in the header.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>

#include "core/Data.h"
#include "platform/db/Dataset.h"
#include "platform/wp/Format.h"
#include "platform/wp/Lists.h"
#include "platform/wp/PageView.h"
#include "school/klSchuleSchule.h"
#include "tests/core/DataFixture.h"
#include "tests/support/PdfTools.h"
#include "tests/texts/WPEditorWindows.h"
#include "texts/fKLWPFormularEdit.h"
#include "texts/fWPDBText.h"
#include "texts/fWPTextBriefkopf.h"

namespace {

using test::WPEditorWindows;

// Keys as the application sends them: to the widget that has the keyboard.
struct Tasten {
  QWidget& window;
  wp::PageView* view;
  void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent e(QEvent::KeyPress, k, m, text);
    QApplication::sendEvent(window.focusWidget() ? window.focusWidget() : view, &e);
  }
  void type(const QString& text) {
    for (QChar ch : text) key(ch == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_A, Qt::NoModifier, QString(ch));
  }
  void press(QWidget* w, const QPoint& p, Qt::MouseButton button = Qt::LeftButton) {
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent e(t, QPointF(p), w->mapToGlobal(QPointF(p)), button,
                    t == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(w, &e);
    }
  }
};

// The word processor shown, with a letter typed by keys into its body and, after Ctrl+Page Down (as in
// Writer), into its footer; the caret back in the body.
struct Brief {
  db::Dataset rows{&dmData->DBConnection};
  TfrmWPDBText frm;
  Tasten t{frm, frm.Editor()};
  Brief(const QString& AText, const QString& AFuss) {
    rows.setSelectSql("SELECT * FROM Schueler");
    EXPECT_TRUE(rows.open());
    frm.Vorbereiten(&rows, {}, {});
    frm.resize(1000, 800);
    frm.show();
    QApplication::setActiveWindow(&frm);
    frm.Editor()->setFocus();
    t.type(AText);
    t.key(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(frm.Editor()->editedPart(), wp::Part::Footer);
    t.type(AFuss);
    t.key(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(frm.Editor()->editedPart(), wp::Part::Body);
  }
  ~Brief() {
    frm.Dokument().setModified(false);
    frm.hide();
  }
};

QAction* undoOf(QWidget& window) {
  for (const char* name : {"acUndo", "mnuRueckgaengig", "acRueckgaengig"})
    if (auto* a = window.findChild<QAction*>(name)) return a;
  return nullptr;
}

TEST_F(WPEditorWindows, TabGoesFromCellToCellAndAddsARowAtTheEnd) {
  inEachWindow([](QWidget&, wp::Document& doc, wp::PageView* view, QAction*) {
    QTextCursor c = view->textCursor();
    QTextTable* table = doc.insertTable(c, 1, {40, 40});
    view->setTextCursor(table->cellAt(0, 0).firstCursorPosition());
    const auto key = [&](int k, Qt::KeyboardModifiers m) {
      QKeyEvent e(QEvent::KeyPress, k, m, k == Qt::Key_Tab ? QStringLiteral("\t") : QString());
      QApplication::sendEvent(view, &e);
      const QTextTableCell at = table->cellAt(view->textCursor());
      return QPoint(at.column(), at.row());
    };
    EXPECT_EQ(key(Qt::Key_Tab, Qt::NoModifier), QPoint(1, 0));
    EXPECT_EQ(key(Qt::Key_Backtab, Qt::ShiftModifier), QPoint(0, 0));
    key(Qt::Key_Tab, Qt::NoModifier);
    EXPECT_EQ(key(Qt::Key_Tab, Qt::NoModifier), QPoint(0, 1));
    EXPECT_EQ(table->rows(), 2);
    EXPECT_FALSE(doc.body()->toPlainText().contains(QLatin1Char('\t')));
    EXPECT_FALSE(view->textCursor().charFormat().fontItalic());
  });
}

TEST_F(WPEditorWindows, AWidePictureFitsTheTextAndTakesASizeInCentimetres) {
  inEachWindow([&](QWidget& window, wp::Document& doc, wp::PageView* view, QAction* insertPicture) {
    ASSERT_NE(insertPicture, nullptr);
    prompter.file(bild);
    insertPicture->trigger();
    const int at = doc.body()->toPlainText().indexOf(QChar::ObjectReplacementCharacter);
    ASSERT_GE(at, 0);
    const wp::PageSetup page = doc.pageSetup();
    const double text = page.paperMm.width() - page.marginsMm.left() - page.marginsMm.right();
    QSizeF mm = doc.textPictureSizeMm(wp::Part::Body, at);
    EXPECT_NEAR(mm.width(), text, 0.1);
    EXPECT_NEAR(mm.height(), text / 4, 0.1);
    // The picture menu by a right click on it: its size in centimetres, the proportions kept.
    window.show();
    doc.reformat();
    const QRectF flow = doc.textPictureRect(at);
    ASSERT_TRUE(flow.isValid());
    const double s = view->pixelsPerMm() / wp::mmToLayout(1);
    const QPoint p = view->pageRect(0).topLeft() + ((doc.partRect(wp::Part::Body, 0).topLeft() + flow.center()) * s).toPoint();
    pictureWidthByMenu(window, view, p, 8);
    mm = doc.textPictureSizeMm(wp::Part::Body, at);
    EXPECT_NEAR(mm.width(), 80, 0.1);
    EXPECT_NEAR(mm.height(), 20, 0.1);
    EXPECT_TRUE(doc.isModified());
    window.hide();
  });
}

// Shift+Tab in a list, a click on a zoom button, Tab in a paragraph: the keyboard stays in the text,
// Tab never changes the font, Ctrl+B and Ctrl+I do; Escape in a header leaves the header, not the window.
TEST_F(WPEditorWindows, TheKeyboardStaysInTheTextAndTabNeverChangesTheFont) {
  inEachWindow([](QWidget& window, wp::Document& doc, wp::PageView* view, QAction*) {
    window.show();
    view->setFocus();
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>())
      EXPECT_EQ(b->focusPolicy(), Qt::NoFocus) << b->objectName().toStdString();
    Tasten t{window, view};
    doc.clear();
    view->setTextCursor(QTextCursor(doc.body()));
    t.type("Name");
    t.key(Qt::Key_Tab, Qt::NoModifier, "\t");
    t.type("Anna");
    EXPECT_EQ(doc.body()->toPlainText(), "Name\tAnna");
    EXPECT_FALSE(view->textCursor().charFormat().fontItalic());
    t.key(Qt::Key_Return);
    QTextCursor c = view->textCursor();
    wp::setListStyle(c, QTextListFormat::ListDecimal, 1);
    view->setTextCursor(c);
    t.type("Eins");
    t.key(Qt::Key_Return);
    t.key(Qt::Key_Tab, Qt::NoModifier, "\t");
    t.type("Ebene zwei");
    t.key(Qt::Key_Return);
    t.key(Qt::Key_Backtab, Qt::ShiftModifier);
    t.type("Zwei");
    const QTextBlock zwei = doc.body()->lastBlock(), ebene = zwei.previous();
    ASSERT_NE(zwei.textList(), nullptr);
    ASSERT_NE(ebene.textList(), nullptr);
    EXPECT_EQ(zwei.textList()->itemText(zwei) + zwei.text(), "2.Zwei");
    EXPECT_EQ(ebene.textList()->itemText(ebene) + ebene.text(), "a.Ebene zwei");
    EXPECT_EQ(window.focusWidget(), view);
    // A click on each zoom button leaves the keyboard where it was.
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>())
      if (b->text().startsWith("Zoom")) t.press(b, b->rect().center());
    EXPECT_EQ(window.focusWidget(), view);
    t.key(Qt::Key_B, Qt::ControlModifier);
    t.key(Qt::Key_I, Qt::ControlModifier, QString(QChar(9)));
    t.type("!");
    QTextCursor last(doc.body());
    last.movePosition(QTextCursor::End);
    EXPECT_EQ(last.charFormat().fontWeight(), QFont::Bold);
    EXPECT_TRUE(last.charFormat().fontItalic());
    EXPECT_TRUE(doc.body()->toPlainText().endsWith("Zwei!"));
    // Escape ends editing the header; the window stays.
    ASSERT_TRUE(view->editPart(wp::Part::Header));
    t.key(Qt::Key_Escape);
    EXPECT_EQ(view->editedPart(), wp::Part::Body);
    EXPECT_TRUE(window.isVisible());
    window.hide();
  });
}

// Undo of the window takes back the document's last edit wherever it was, as Writer does: first the
// header's, then the body's, and the caret goes along.
TEST_F(WPEditorWindows, UndoTakesBackTheDocumentsLastEditWhereverItWas) {
  inEachWindow([](QWidget& window, wp::Document& doc, wp::PageView* view, QAction*) {
    QAction* undo = undoOf(window);
    ASSERT_NE(undo, nullptr);
    Tasten t{window, view};
    doc.clear();
    view->setTextCursor(QTextCursor(doc.body()));
    t.type("Brief");
    ASSERT_TRUE(view->editPart(wp::Part::Header));
    t.type("Kopf");
    undo->trigger();
    EXPECT_EQ(doc.text(wp::Part::Header)->toPlainText(), "");
    EXPECT_EQ(doc.body()->toPlainText(), "Brief");
    undo->trigger();  // the body's step, though the caret was in the header
    EXPECT_EQ(doc.body()->toPlainText(), "");
    EXPECT_EQ(view->editedPart(), wp::Part::Body);
  });
}

// A letter: its footer typed, then a replacement in the body; in the footer again, Ctrl+Z takes back the
// replacement (the last edit), not the footer, and Ctrl+Y and "Bearbeiten" > "Wiederholen" bring it back.
TEST_F(WPEditorWindows, UndoInTheFooterTakesBackTheReplacementInTheBody) {
  Brief brief("Am Projekttag und nach dem Projekttag", "Grundschule am Park");
  TfrmWPDBText& frm = brief.frm;
  wp::Document& doc = frm.Dokument();
  wp::PageView* view = frm.Editor();
  Tasten& t = brief.t;
  prompter.text("Projekttag").text("Wandertag").button(ui::mrOk);
  t.key(Qt::Key_H, Qt::ControlModifier);
  EXPECT_TRUE(prompter.anyContains("2 Stelle(n)")) << prompter.last().instruction.toStdString();
  const QString ersetzt = "Am Wandertag und nach dem Wandertag";
  ASSERT_EQ(doc.body()->toPlainText(), ersetzt);
  t.key(Qt::Key_PageDown, Qt::ControlModifier);
  ASSERT_EQ(view->editedPart(), wp::Part::Footer);
  t.key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(doc.text(wp::Part::Footer)->toPlainText(), "Grundschule am Park");
  EXPECT_EQ(doc.body()->toPlainText(), "Am Projekttag und nach dem Projekttag");
  EXPECT_EQ(view->editedPart(), wp::Part::Body);
  t.key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(doc.body()->toPlainText(), ersetzt);
  t.key(Qt::Key_Z, Qt::ControlModifier);
  auto* wiederholen = frm.findChild<QAction*>("mnuWiederholen");
  ASSERT_NE(wiederholen, nullptr);
  EXPECT_EQ(wiederholen->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Y));
  wiederholen->trigger();
  EXPECT_EQ(doc.body()->toPlainText(), ersetzt);
  EXPECT_EQ(doc.text(wp::Part::Footer)->toPlainText(), "Grundschule am Park");
}

// Replace reaches every part of the letter, and its places in the body and the footer are one step:
// Ctrl+Z takes back both at once, Ctrl+Y brings back both, and the next Ctrl+Z the footer's last word.
TEST_F(WPEditorWindows, ReplaceThroughBodyAndFooterIsOneUndoStep) {
  Brief brief("Am Projekttag und nach dem Projekttag", "Projekttag der Grundschule");
  wp::Document& doc = brief.frm.Dokument();
  wp::PageView* view = brief.frm.Editor();
  Tasten& t = brief.t;
  const QString text = doc.body()->toPlainText(), fuss = doc.text(wp::Part::Footer)->toPlainText();
  prompter.text("Projekttag").text("Wandertag").button(ui::mrOk);
  t.key(Qt::Key_H, Qt::ControlModifier);
  EXPECT_EQ(prompter.last().content, "3 Stelle(n) ersetzt: 2 im Text, 1 in der Fußzeile.");
  const QString textNeu = "Am Wandertag und nach dem Wandertag", fussNeu = "Wandertag der Grundschule";
  ASSERT_EQ(doc.body()->toPlainText(), textNeu);
  ASSERT_EQ(doc.text(wp::Part::Footer)->toPlainText(), fussNeu);
  t.key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(doc.body()->toPlainText(), text);
  EXPECT_EQ(doc.text(wp::Part::Footer)->toPlainText(), fuss);
  t.key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(doc.body()->toPlainText(), textNeu);
  EXPECT_EQ(doc.text(wp::Part::Footer)->toPlainText(), fussNeu);
  t.key(Qt::Key_Z, Qt::ControlModifier);
  t.key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(doc.body()->toPlainText(), text);
  EXPECT_EQ(doc.text(wp::Part::Footer)->toPlainText(), "Projekttag der ");
  EXPECT_EQ(view->editedPart(), wp::Part::Footer);
}

// A logo in the header: a click selects it (handles), its menu gives it a size in cm, typed text
// goes beside it and undo in the header takes back only the header's steps.
TEST_F(WPEditorWindows, AHeaderLogoIsSelectedSizedAndKeptWhenTypedBeside) {
  QImage logo(200, 100, QImage::Format_RGB32);
  logo.fill(Qt::darkBlue);
  const QString datei = dir.file("Kopflogo.png");
  ASSERT_TRUE(logo.save(datei, "PNG"));
  inEachWindow([&](QWidget& window, wp::Document& doc, wp::PageView* view, QAction* insertPicture) {
    ASSERT_NE(insertPicture, nullptr);
    window.show();
    doc.clear();
    view->setTextCursor(QTextCursor(doc.body()));
    Tasten t{window, view};
    t.type("Brief");
    ASSERT_TRUE(view->editPart(wp::Part::Header));
    prompter.file(datei);
    insertPicture->trigger();
    QTextDocument* head = doc.text(wp::Part::Header);
    const int at = head->toPlainText().indexOf(QChar::ObjectReplacementCharacter);
    ASSERT_GE(at, 0);
    doc.reformat();
    const QRectF r = doc.textPictureRect(wp::Part::Header, at);
    ASSERT_TRUE(r.isValid());
    const double s = view->pixelsPerMm() / wp::mmToLayout(1);
    const QPoint p =
        view->pageRect(0).topLeft() + ((doc.partRect(wp::Part::Header, 0).topLeft() + QPointF(r.center().x(), r.top() + 3)) * s).toPoint();
    t.press(view->viewport(), p);
    EXPECT_TRUE(view->selectedPictureRect().isValid());
    pictureWidthByMenu(window, view, p, 5);
    EXPECT_NEAR(doc.textPictureSizeMm(wp::Part::Header, at).width(), 50, 0.1);
    QTextCursor logoSelected(head);
    logoSelected.setPosition(at);
    logoSelected.setPosition(at + 1, QTextCursor::KeepAnchor);
    view->setTextCursor(logoSelected);
    t.type("Schule");
    EXPECT_EQ(head->toPlainText(), QString(QChar::ObjectReplacementCharacter) + "Schule");
    undoOf(window)->trigger();
    EXPECT_EQ(head->toPlainText(), QString(QChar::ObjectReplacementCharacter));
    EXPECT_EQ(doc.body()->toPlainText(), "Brief");
    window.hide();
  });
}

// Ctrl+A selects all of the text being edited: the body, a header, the footer; in a cell its text,
// then the table, then the body. What is typed then replaces only that.
TEST_F(WPEditorWindows, CtrlASelectsAllOfThePartBeingEdited) {
  inEachWindow([](QWidget& window, wp::Document& doc, wp::PageView* view, QAction*) {
    Tasten t{window, view};
    const auto selectAll = [&] { t.key(Qt::Key_A, Qt::ControlModifier, QString(QChar(1))); };
    doc.clear();
    view->setTextCursor(QTextCursor(doc.body()));
    t.type("Liebe Eltern");
    for (wp::Part part : {wp::Part::Header, wp::Part::Footer}) {
      ASSERT_TRUE(view->editPart(part));
      t.type("Alt");
      t.key(Qt::Key_Return);
      t.type("Zeile");
      selectAll();
      EXPECT_EQ(view->textCursor().selectedText(), QStringLiteral("Alt") + QChar::ParagraphSeparator + "Zeile") << int(part);
      t.type("Neu");
      EXPECT_EQ(doc.text(part)->toPlainText(), "Neu") << int(part);
      EXPECT_EQ(doc.body()->toPlainText(), "Liebe Eltern") << int(part);
      t.key(Qt::Key_Escape);
    }
    ASSERT_EQ(view->editedPart(), wp::Part::Body);
    QTextCursor c(doc.body());
    c.movePosition(QTextCursor::End);
    c.insertBlock();
    QTextTable* table = doc.insertTable(c, 1, {40, 40});
    table->cellAt(0, 0).firstCursorPosition().insertText("A1");
    table->cellAt(0, 1).firstCursorPosition().insertText("B1");
    QTextCursor inCell = table->cellAt(0, 0).firstCursorPosition();
    inCell.movePosition(QTextCursor::Right);
    view->setTextCursor(inCell);
    selectAll();
    EXPECT_EQ(view->textCursor().selectedText(), "A1");
    selectAll();
    EXPECT_TRUE(view->textCursor().hasComplexSelection());
    int top = 0, left = 0, rows = 0, columns = 0;
    view->textCursor().selectedTableCells(&top, &rows, &left, &columns);
    EXPECT_EQ(QRect(left, top, columns, rows), QRect(0, 0, 2, 1));
    selectAll();
    EXPECT_EQ(view->textCursor().selectionStart(), 0);
    EXPECT_EQ(view->textCursor().selectionEnd(), doc.body()->characterCount() - 1);
    // Once more in the cell: typing replaces the cell's text only.
    view->setTextCursor(table->cellAt(0, 0).firstCursorPosition());
    selectAll();
    t.type("X");
    EXPECT_TRUE(doc.body()->toPlainText().startsWith("Liebe Eltern\n"));
    const QTextTableCell a1 = table->cellAt(0, 0), b1 = table->cellAt(0, 1);
    QTextCursor cell = a1.firstCursorPosition();
    cell.setPosition(a1.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    EXPECT_EQ(cell.selectedText(), "X");
    cell = b1.firstCursorPosition();
    cell.setPosition(b1.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    EXPECT_EQ(cell.selectedText(), "B1");
  });
}

// "Linie" inserts a line after the paragraph at the caret, which keeps its text; typing goes on below
// the line, and one undo takes the line back. In the body and in a header.
TEST_F(WPEditorWindows, LineGoesAfterTheParagraphAndKeepsItsText) {
  inEachWindow([](QWidget& window, wp::Document& doc, wp::PageView* view, QAction*) {
    QAction* linie = nullptr;
    for (const char* name : {"acLinie", "mnuLinie"})
      if (!linie) linie = window.findChild<QAction*>(name);
    if (!linie) return;  // the head editor has no line command
    Tasten t{window, view};
    doc.clear();
    view->setTextCursor(QTextCursor(doc.body()));
    t.type("Liebe Eltern");
    t.key(Qt::Key_Return);
    t.type("Unser Plan:");
    t.key(Qt::Key_Return);
    t.type("Ende");
    for (wp::Part part : {wp::Part::Body, wp::Part::Header}) {
      QTextDocument* text = doc.text(part);
      if (part != wp::Part::Body) {
        ASSERT_TRUE(view->editPart(part));
        t.type("Unser Plan:");
      }
      const QTextBlock plan = text->find("Unser Plan:").block();
      QTextCursor at(plan);
      at.setPosition(plan.position() + 3);
      view->setTextCursor(at);
      const QString before = text->toPlainText();
      linie->trigger();
      t.type("Erstens");
      const QTextBlock ruler = text->find("Unser Plan:").block().next();
      EXPECT_EQ(ruler.text(), "") << int(part);
      EXPECT_TRUE(ruler.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) << int(part);
      EXPECT_EQ(ruler.next().text(), "Erstens") << int(part);
      EXPECT_EQ(text->toPlainText(), QString(before).replace("Unser Plan:", "Unser Plan:\n\nErstens")) << int(part);
      // Other word processors draw it too.
      EXPECT_TRUE(wp::toRtf(doc).contains("\\brdrb\\brdrs")) << int(part);
      // Two steps: what was typed below, and the line.
      int steps = 0;
      for (; steps < 8 && text->toPlainText() != before; ++steps) undoOf(window)->trigger();
      EXPECT_EQ(text->toPlainText(), before) << int(part);
      EXPECT_LE(steps, 2) << int(part);
    }
  });
}

// The open dialogs list every type the window opens in their first entry, the own documents too.
TEST_F(WPEditorWindows, TheOpenDialogListsEveryTypeFirst) {
  const auto ersterFilter = [&](const std::function<void()>& AOeffnen) {
    prompter.file(QString());
    AOeffnen();
    return prompter.last().instruction.section(";;", 0, 0);
  };
  TfrmKLWPFormularEdit designer;
  designer.Dokument().setModified(false);
  db::Dataset rows(&dmData->DBConnection);
  rows.setSelectSql("SELECT * FROM Schueler");
  ASSERT_TRUE(rows.open());
  TfrmWPDBText brief;
  brief.Vorbereiten(&rows, {}, {});
  for (const QString& filter : {ersterFilter([&] { designer.FormulardateiOeffnen(); }), ersterFilter([&] { brief.TextOeffnen(); })})
    for (const char* ext : {"*.klwdoc", "*.stt", "*.stv", "*.vxz", "*.rtf", "*.txt", "*.htm", "*.html"})
      EXPECT_TRUE(filter.contains(QLatin1String(ext))) << filter.toStdString() << " " << ext;
}

// The designer shows an empty school field about as wide as the school's name prints; paper, PDF and
// the other file formats show it as the screen does.
TEST_F(WPEditorWindows, TheDesignerShowsSchoolFieldsAtTheWidthOfTheirText) {
  klSchule->schulname1 = "Grund- und Mittelschule Dingolfing";
  TfrmKLWPFormularEdit frm;
  prompter.modal([&](QDialog&) {
    wp::Document& doc = frm.Dokument();
    QTextCursor c(doc.text(wp::Part::Header));
    doc.insertField(c, wp::FieldKind::Merge, "Schulname@schule", "");
    c.insertText(" – Elternbrief");
    doc.reformat();
    const QTextLayout* line = doc.text(wp::Part::Header)->firstBlock().layout();
    const double shown = line->lineAt(0).naturalTextWidth();
    const double printed = QFontMetricsF(c.charFormat().font()).horizontalAdvance("Grund- und Mittelschule Dingolfing – Elternbrief");
    EXPECT_GT(shown, printed * 0.9);
    // The form as a PDF file and in the other formats: the field keeps the text the screen shows, and
    // the question before says so.
    QTextCursor inBody(doc.body());
    doc.insertField(inBody, wp::FieldKind::Merge, "Schulname@schule", "");
    inBody.insertText(" lädt ein");
    prompter.file(dir.file("Form.pdf"));
    frm.FormulardateiSpeichern();
    const QString text = test::pdfText(dir.file("Form.pdf"));
    EXPECT_TRUE(text.contains("Mittelschule Dingol")) << text.toStdString();  // "fi" may come as a ligature
    EXPECT_TRUE(text.contains("ng – Elternbrief")) << text.toStdString();
    EXPECT_TRUE(text.contains("ng lädt ein")) << text.toStdString();
    EXPECT_TRUE(doc.fieldPreviewShown());
    for (const QString ext : {"rtf", "html", "txt"}) {
      prompter.file(dir.file("Form." + ext)).button(ui::mrCustom1);
      frm.FormulardateiSpeichern();
      EXPECT_TRUE(prompter.last().content.contains("es bleibt, was sie zeigen")) << prompter.last().content.toStdString();
      wp::Document back;
      EXPECT_TRUE(wp::loadFile(back, dir.file("Form." + ext))) << ext.toStdString();
      EXPECT_TRUE(back.body()->toPlainText().contains("Dingolfing lädt ein")) << ext.toStdString();
    }
    doc.setModified(false);
    frm.reject();
    return frm.result();
  });
  frm.execute(-1);
}

}  // namespace
