// Commands of the shared editor in each window: undo steps as a user thinks of them (replacing all
// places, "Seite n von z"), merged cells, the font of a whole letter, the head editor's right-click menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontDialog>
#include <QMenu>
#include <QTextBlock>
#include <QTextTable>

#include "platform/wp/PageView.h"
#include "tests/texts/WPEditorWindows.h"

namespace {

using test::WPEditorWindows;

// Returns the first action found under any of the given names, in the order given, or nullptr when
// the window has none of them.
QAction* actionOf(QWidget& window, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (auto* a = window.findChild<QAction*>(name)) return a;
  return nullptr;
}

// The text holds "alt" five times, three before the newline and two after. One replace command
// over all of them has to be undone by a single view->undo().
TEST_F(WPEditorWindows, ReplacingAllPlacesIsOneUndoStep) {
  inEachWindow([&](QWidget& window, wp::Document& doc, wp::PageView* view, QAction*) {
    doc.clear();
    QTextCursor c(doc.body());
    c.insertText("alt eins alt zwei alt\ndrei alt vier alt");
    doc.clearUndoStacks();
    const QString vorher = doc.body()->toPlainText();
    view->setTextCursor(QTextCursor(doc.body()));
    QAction* ersetzen = actionOf(window, {"acErsetzen", "mnuErsetzen"});
    if (!ersetzen) return;  // the head editor has no replace command
    // Queued answers, used in order: the search text, the replacement, then OK.
    prompter.text("alt").text("neu").button(ui::mrOk);
    ersetzen->trigger();
    EXPECT_EQ(prompter.last().content, "5 Stelle(n) im Text ersetzt.");
    EXPECT_EQ(doc.body()->toPlainText().count("neu"), 5);
    view->undo();
    EXPECT_EQ(doc.body()->toPlainText(), vorher);
  });
}

// With the caret in the footer the places of the whole letter are replaced, and Ctrl+Z takes back
// that replacement in both parts, not the footer's step before it.
TEST_F(WPEditorWindows, ReplacingFromTheFooterReachesTheBodyAndIsOneStep) {
  // The body holds "Absatz" twice and the footer once, which gives the count of 3 in the message.
  inEachWindow([&](QWidget& window, wp::Document& doc, wp::PageView* view, QAction*) {
    QAction* ersetzen = actionOf(window, {"acErsetzen", "mnuErsetzen"});
    if (!ersetzen) return;
    doc.clear();
    QTextCursor(doc.body()).insertText("Absatz eins, Absatz zwei");
    QTextCursor fuss(doc.text(wp::Part::Footer));
    fuss.insertText("Seite mit Absatz");
    // The stacks are cleared before the alignment change, so that change is the footer's only step
    // ahead of the replacement.
    doc.clearUndoStacks();
    QTextBlockFormat rechts;
    rechts.setAlignment(Qt::AlignRight);
    fuss.mergeBlockFormat(rechts);  // the footer's own last step
    ASSERT_TRUE(view->editPart(wp::Part::Footer));
    prompter.text("Absatz").text("Teil").button(ui::mrOk);
    ersetzen->trigger();
    EXPECT_EQ(prompter.last().content, "3 Stelle(n) ersetzt: 2 im Text, 1 in der Fußzeile.");
    EXPECT_EQ(doc.text(wp::Part::Footer)->toPlainText(), "Seite mit Teil");
    EXPECT_EQ(doc.body()->toPlainText(), "Teil eins, Teil zwei");
    EXPECT_TRUE(view->undo());
    EXPECT_EQ(doc.text(wp::Part::Footer)->toPlainText(), "Seite mit Absatz");
    EXPECT_EQ(doc.body()->toPlainText(), "Absatz eins, Absatz zwei");
    // The right alignment survives the undo, which proves that only the replacement was taken
    // back. The mask drops any vertical alignment bits before comparing.
    EXPECT_EQ(doc.text(wp::Part::Footer)->firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    // Nothing found is said so and changes nothing.
    prompter.text("Kapitel").text("Teil").button(ui::mrOk);
    ersetzen->trigger();
    // A search without a match must report it by name.
    EXPECT_EQ(prompter.last().content, "\"Kapitel\" wurde nicht gefunden.");
    // Puts the caret back in the body before the window is closed.
    view->editPart(wp::Part::Body);
  });
}

// One trigger has to insert two text objects, and one undo has to remove both and restore "Fuß: "
// exactly.
TEST_F(WPEditorWindows, PageNOfZIsOneUndoStep) {
  inEachWindow([&](QWidget& window, wp::Document& doc, wp::PageView* view, QAction*) {
    QAction* seite = actionOf(window, {"acTFSeiteNvonZ", "mnuTFSeiteNvonZ"});
    if (!seite) return;  // not in the head editor
    doc.clear();
    QTextCursor c(doc.body());
    c.insertText("Fuß: ");
    doc.clearUndoStacks();
    view->setTextCursor(c);
    seite->trigger();
    EXPECT_EQ(doc.textObjects().size(), 2);
    EXPECT_TRUE(view->undo());
    EXPECT_EQ(doc.body()->toPlainText(), "Fuß: ");
    EXPECT_TRUE(doc.textObjects().isEmpty());
  });
}

TEST_F(WPEditorWindows, MergedCellsLeaveNothingSelected) {
  inEachWindow([&](QWidget& window, wp::Document& doc, wp::PageView* view, QAction*) {
    QAction* verbinden = actionOf(window, {"acZellenVerbinden"});
    if (!verbinden) return;  // the word processor has no table menu
    doc.clear();
    QTextCursor c(doc.body());
    QTextTable* table = doc.insertTable(c, 2, {30, 30});
    table->cellAt(0, 0).firstCursorPosition().insertText("A1");
    table->cellAt(0, 1).firstCursorPosition().insertText("B1");
    QTextCursor auswahl = table->cellAt(0, 0).firstCursorPosition();
    // The selection runs from the start of cell A1 to the end of cell B1, across two cells.
    auswahl.setPosition(table->cellAt(0, 1).lastCursorPosition().position(), QTextCursor::KeepAnchor);
    view->setTextCursor(auswahl);
    verbinden->trigger();
    EXPECT_EQ(table->cellAt(0, 0).columnSpan(), 2);
    EXPECT_FALSE(view->textCursor().hasSelection());
    // After the merge the caret must sit collapsed at the end of the merged cell, not keep a
    // selection.
    EXPECT_EQ(view->textCursor().position(), table->cellAt(0, 0).lastCursorPosition().position());
    // The next key goes behind the text instead of replacing it.
    QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    QApplication::sendEvent(view, &x);
    QTextCursor inhalt = table->cellAt(0, 0).firstCursorPosition();
    inhalt.setPosition(table->cellAt(0, 0).lastCursorPosition().position(), QTextCursor::KeepAnchor);
    // The merged cell has to begin with A1's text and end with the typed "x", so nothing was
    // overwritten.
    EXPECT_TRUE(inhalt.selectedText().startsWith("A1")) << inhalt.selectedText().toStdString();
    EXPECT_TRUE(inhalt.selectedText().endsWith("x"));
  });
}

// Three runs with different styles: bold "Unser Plan", normal "Der Text " and italic "betont". The
// whole document is selected before the character dialog sets a new family and size.
TEST_F(WPEditorWindows, AFontFamilyForTheWholeLetterKeepsBoldAndItalic) {
  inEachWindow([&](QWidget& window, wp::Document& doc, wp::PageView* view, QAction*) {
    QAction* zeichen = actionOf(window, {"acZeichen", "mnuZeichen"});
    if (!zeichen) return;
    doc.clear();
    QTextCursor c(doc.body());
    QTextCharFormat fett;
    fett.setFontWeight(QFont::Bold);
    QTextCharFormat schraeg;
    schraeg.setFontItalic(true);
    QTextCharFormat normal;
    normal.setFontWeight(QFont::Normal);
    c.insertText("Unser Plan", fett);
    c.insertBlock();
    c.insertText("Der Text ", normal);
    c.insertText("betont", schraeg);
    c.select(QTextCursor::Document);
    view->setTextCursor(c);
    // Answers the font dialog when it opens: it keeps the dialog's current style and changes only
    // the family and point size.
    prompter.modal([](QDialog& d) {
      // Another family and size, the style as the dialog shows it (its name must not reach the text).
      auto& dlg = static_cast<QFontDialog&>(d);
      QFont f = dlg.currentFont();
      f.setFamily(QStringLiteral("DejaVu Serif"));
      f.setPointSize(14);
      dlg.setCurrentFont(f);
      d.accept();
      return d.result();
    });
    zeichen->trigger();
    // find returns a cursor at the end of the match, so charFormat describes the word's last
    // character.
    const auto at = [&](const char* wort) { return doc.body()->find(QString::fromUtf8(wort)).charFormat(); };
    for (const char* wort : {"Plan", "Text", "betont"}) {
      EXPECT_EQ(at(wort).fontFamilies().toStringList().value(0), "DejaVu Serif") << wort;
      // No style name may be stored, since a style name on a run would take the place of its own
      // bold and italic.
      EXPECT_FALSE(at(wort).hasProperty(QTextFormat::FontStyleName)) << wort;
      EXPECT_EQ(at(wort).fontPointSize(), 14) << wort;
    }
    // Bold and italic stay as each run had them: "Plan" only bold, "Text" neither, "betont"
    // italic.
    EXPECT_TRUE(at("Plan").font().bold());
    EXPECT_FALSE(at("Plan").font().italic());
    EXPECT_FALSE(at("Text").font().bold());
    EXPECT_FALSE(at("Text").font().italic());
    EXPECT_TRUE(at("betont").font().italic());
  });
}

TEST_F(WPEditorWindows, TheHeadEditorsRightClickMenuHasUndoAndTheClipboard) {
  TfrmWPTextBriefkopf frm;
  // The handler runs once execute has shown the head editor modally; every check happens inside
  // it.
  prompter.modal([&](QDialog&) {
    frm.resize(1000, 800);
    wp::PageView* view = frm.Ansicht();
    QTextCursor c(frm.Dokument().body());
    c.insertText("Schule am Bach");
    view->setTextCursor(c);
    const QPoint p = view->viewport()->rect().center();
    QContextMenuEvent rechts(QContextMenuEvent::Mouse, p, view->viewport()->mapToGlobal(p));
    // The context menu event goes to the viewport, where a right click would arrive.
    QApplication::sendEvent(view->viewport(), &rechts);
    auto* menu = frm.findChild<QMenu*>("pmKontext");
    EXPECT_NE(menu, nullptr);
    // Without the menu the handler still returns a result, so the modal loop can end.
    if (!menu) return int(QDialog::Rejected);
    EXPECT_TRUE(menu->isVisible());
    QStringList namen;
    for (QAction* a : menu->actions()) namen << a->objectName();
    for (const char* name : {"acRueckgaengig", "acAusschneiden", "acKopieren", "acEinfuegen"})
      EXPECT_TRUE(namen.contains(name)) << name;
    menu->close();
    // Undo from the menu takes back the typing.
    frm.findChild<QAction*>("acRueckgaengig")->trigger();
    EXPECT_FALSE(frm.Dokument().body()->toPlainText().contains("Schule"));
    // The modified flag is cleared before reject, so the window closes with the document marked
    // unchanged.
    frm.Dokument().setModified(false);
    frm.reject();
    return frm.result();
  });
  // Runs the modal loop in which the handler above does its work.
  frm.execute("BRIEFKOPF-WPT");
}

}  // namespace
