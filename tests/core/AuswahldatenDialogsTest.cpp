// The selection-list windows: the list editor and the pick dialog, on a real encrypted data file.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <functional>

#include "core/Data.h"
#include "core/KLDB.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "core/fDLGAuswahldatenDBEdit.h"
#include "core/fDLGAuswahldatenDBSelect.h"
#include "platform/db/Query.h"
#include "platform/sys/PasswordHash.h"
#include "platform/ui/EditGrid.h"
#include "tests/core/PasswordPrompt.h"
#include "tests/support/OpenFileFixture.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/Widgets.h"

namespace {

using Handler = std::function<int(QDialog&)>;

// A data file as the program has it after opening: the schema, the settings store bound to it and
// the default list KURS (A A-Kurs, B B-Kurs, G Grundkurs).
class Lists : public test::OpenFileFixture {
 protected:
  void SetUp() override {
    OpenFileFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(klOptions->AuswahldatenImportFromResTXT("TXT_VorgabeKURS", "KURS", 0));
    ASSERT_TRUE(klOptions->WriteDBString("Schule", "Ort", "Bonn"));
  }

  // A list's rows in list order as "Name|VS|POS".
  static QStringList listRows(const QString& kategorie) {
    return OpenFileFixture::listRows(kategorie, R"(Name, VS, "POS")");
  }
  // The rows of KURS as the default list stored them: not rewritten by the editor.
  static int untouchedKurse() {
    return count("SELECT COUNT(*) FROM Einstellungen WHERE Kategorie='KURS' AND TYP IS NULL");
  }

  // Runs the list editor on KURS with the handler as the user.
  bool edit(const Handler& h, const QString& titel = "Kurse") {
    // The handler is queued before `execute` because `execute` runs the editor modally and the
    // prompter hands that window to the handler. The return value is not simply "saved": closing
    // with the close box after typing saves and still returns false.
    prompter.modal(h);
    TfrmDLGAuswahldatenDBEdit frm;
    return frm.execute("KURS", titel);
  }

  // Answers are handed out in the order they were queued, so a window or message that the code
  // under test opens must have its answer queued before the action that opens it.
  test::ScriptedPrompter prompter;
};

using test::child;

// Both dialogs' widgets are looked up by object name: `sgDaten` is the editor's grid and `sg` is
// the pick dialog's grid.
ui::EditGrid* grid(QDialog& d) { return child<ui::EditGrid>(d, "sgDaten"); }
QTableWidget* pickGrid(QDialog& d) { return child<QTableWidget>(d, "sg"); }

// Sends only a key press, with no release, directly and synchronously, so its effect has happened
// by the time the call returns.
void key(QWidget* w, int k) {
  QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

// Aims at the centre of the cell's visual rectangle, which is in viewport coordinates, so the
// event goes to the viewport, where item views take their mouse input. A release carries no held
// buttons; press, move and double-click carry the left button.
void mouse(QTableWidget* t, QEvent::Type type, int row, int column) {
  const QPointF at = t->visualItemRect(t->item(row, column)).center();
  QMouseEvent e(type, at, t->viewport()->mapToGlobal(at), Qt::LeftButton,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(t->viewport(), &e);
}

// A click is a press followed by a release on the same cell; the grid reacts to the pair.
void click(QTableWidget* t, int row, int column) {
  mouse(t, QEvent::MouseButtonPress, row, column);
  mouse(t, QEvent::MouseButtonRelease, row, column);
}

// Follows the sequence a real double click produces: press, release, double-click, release.
void doubleClick(QTableWidget* t, int row, int column) {
  click(t, row, column);
  mouse(t, QEvent::MouseButtonDblClick, row, column);
  mouse(t, QEvent::MouseButtonRelease, row, column);
}

// Types into a cell as the user does: open the cell's editor, type, press Enter.
void type(ui::EditGrid* g, int row, int column, const QString& text) {
  // Making the cell current first means `editItem` and `currentIndex()` refer to the same cell, so
  // the open editor can be found below.
  g->setCurrentCell(row, column);
  g->editItem(g->item(row, column));
  // The open line editor is the index widget of the current cell; if none opened, the `ASSERT`
  // ends this helper early and the rest of the test continues without the typing.
  auto* editor = qobject_cast<QLineEdit*>(g->indexWidget(g->currentIndex()));
  ASSERT_NE(editor, nullptr);
  editor->setText(text);
  // Return both commits the text and lets the grid move on, which is how several tests append or
  // advance rows.
  key(editor, Qt::Key_Return);
}

// Column 0 is skipped because it is the fixed column in the editor and the J/N tick column in the
// pick dialog. Each remaining cell is joined with '|', so a row reads "A|A-Kurs" and an empty
// two-column row reads "|". Every cell must hold an item.
QStringList gridRows(QTableWidget* t) {
  QStringList out;
  for (int r = 0; r < t->rowCount(); ++r) {
    QStringList cells;
    for (int c = 1; c < t->columnCount(); ++c) cells << t->item(r, c)->text();
    out << cells.join('|');
  }
  return out;
}

// `click()` runs the dialog's slot synchronously, so `result()` already reflects how the button
// ended the dialog; the handler passes it back as the window's result.
int pressClose(QDialog& d) {
  child<QPushButton>(d, "btnClose")->click();
  return d.result();
}

int pressOK(QDialog& d) {
  child<QPushButton>(d, "btnOK")->click();
  return d.result();
}

void trigger(QDialog& d, const char* action) { child<QAction>(d, action)->trigger(); }

// ---- list editor

TEST_F(Lists, EditorShowsTheListAndSavesNothingWhenNothingChanged) {
  EXPECT_TRUE(edit([](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Liste mit Auswahldaten bearbeiten");
    EXPECT_EQ(child<QLabel>(d, "lbBezeichnung")->text(), "Kurse");
    EXPECT_EQ(child<QLabel>(d, "lbKategorie")->text(), "KURS");
    ui::EditGrid* g = grid(d);
    EXPECT_EQ(gridRows(g), (QStringList{"A|A-Kurs", "B|B-Kurs", "G|Grundkurs"}));
    QStringList headers;
    for (int c = 0; c < g->columnCount(); ++c) headers << g->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, (QStringList{"-", "Kürzel", "Bezeichnung"}));
    // The fixed first column never opens an editor.
    EXPECT_FALSE(g->item(0, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(child<QAction>(d, "miVorgabe")->isEnabled());
    return pressClose(d);
  }));
  // All three rows still have no TYP, so closing an unchanged list rewrote nothing.
  EXPECT_EQ(untouchedKurse(), 3);
}

// LEHRER has no rows; the editor still needs one row to type into, yet that row must not be
// stored.
TEST_F(Lists, EditorOnAnEmptyListKeepsOneEmptyRow) {
  prompter.modal([](QDialog& d) {
    EXPECT_EQ(gridRows(grid(d)), QStringList{"|"});
    return pressClose(d);
  });
  TfrmDLGAuswahldatenDBEdit frm;
  EXPECT_TRUE(frm.execute("LEHRER", "Lehrer"));
  EXPECT_TRUE(listRows("LEHRER").isEmpty());
}

// After the save the positions are renumbered 1..3 and every row gets TYP 0 and Aktiv 1. The
// setting Schule/Ort from `SetUp` shows that other categories survive, and no transaction may be
// left open.
TEST_F(Lists, EditorClosedWithTheCloseBoxAfterTypingSaves) {
  EXPECT_FALSE(edit([](QDialog& d) {
    type(grid(d), 1, 2, "Erweiterungskurs");
    d.close();
    return d.result();
  }));
  EXPECT_EQ(listRows("KURS"), (QStringList{"A|A-Kurs|1", "B|Erweiterungskurs|2", "G|Grundkurs|3"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM Einstellungen WHERE Kategorie='KURS' AND TYP=0 AND Aktiv=1"), 3);
  EXPECT_EQ(klOptions->ReadDBString("Schule", "Ort", {}), "Bonn");  // other categories stay
  EXPECT_FALSE(dmData->DBConnection.inTransaction());
}

// The Add button puts an empty row below A, and Escape closes the dialog. The saved positions are
// 1, 3, 4: the empty row is not stored, but its number 2 is used up.
TEST_F(Lists, EscapeClosesLikeSchliessenAndAnEmptyRowLeavesAGap) {
  prompter.modal([](QDialog& d) {
    grid(d)->setCurrentCell(0, 1);
    child<QPushButton>(d, "btnAdd")->click();
    key(grid(d), Qt::Key_Escape);
    return d.result();
  });
  klOptions->DLGAuswahldatenEdit("KURS", "Kurse");
  EXPECT_EQ(listRows("KURS"), (QStringList{"A|A-Kurs|1", "B|B-Kurs|3", "G|Grundkurs|4"}));
}

// In each case the edit is refused on close with a message naming the fault, and the list stays
// exactly as before. Row numbers in the messages count from 1, so grid row 1 is "Zeile 2".
TEST_F(Lists, AnEmptiedOrDoubledCodeIsRefusedAndNoRowIsLost) {
  const struct {
    const char* was;
    std::function<void(ui::EditGrid*)> tippen;
    const char* meldung;
  } faelle[] = {
      {"Kürzel geleert", [](ui::EditGrid* g) { type(g, 1, 1, ""); }, "In Zeile 2 („B-Kurs“) fehlt das Kürzel"},
      {"Kürzel und Text geleert",
       [](ui::EditGrid* g) {
         // A code of a single blank counts as missing; with the text also emptied, the message
         // names only the row.
         type(g, 1, 1, " ");
         type(g, 1, 2, "");
       },
       "In Zeile 2 fehlt das Kürzel"},
      {"neue Zeile mit Text ohne Kürzel",
       [](ui::EditGrid* g) {
         // Appends after G, so the new row is grid row 3 and "Zeile 4" in the message.
         g->insertEmptyRow(3);
         type(g, 3, 2, "Zusatzkurs");
       },
       "In Zeile 4 („Zusatzkurs“) fehlt das Kürzel"},
      {"Kürzel doppelt", [](ui::EditGrid* g) { type(g, 0, 1, "G"); }, "„G“ kommt mehrfach vor (Zeilen 1 und 3)"},
      // The list is searched without regard to case, so "g" beside "G" would be the same code.
      {"Kürzel in anderer Schreibung", [](ui::EditGrid* g) { type(g, 0, 1, "g"); },
       "„g“ (Zeile 1) und „G“ (Zeile 3) unterscheiden sich nur in der Groß- und Kleinschreibung"},
  };
  // Captured once: every case must leave the stored list identical to this.
  const QStringList vorher = listRows("KURS");
  for (const auto& f : faelle) {
    prompter.modal([&](QDialog& d) {
      ui::EditGrid* g = grid(d);
      f.tippen(g);
      // The refusal message appears during the Close click, so its answer must be queued before
      // the click.
      prompter.button(ui::mrOk);
      pressClose(d);
      EXPECT_TRUE(prompter.last().content.contains(f.meldung)) << f.was << ": " << prompter.last().content.toStdString();
      EXPECT_TRUE(prompter.last().content.contains("nicht gespeichert")) << f.was;
      return d.result();
    });
    TfrmDLGAuswahldatenDBEdit frm;
    frm.execute("KURS", "Kurse");
    EXPECT_EQ(listRows("KURS"), vorher) << f.was;
  }
  // "Liste drucken" saves first: a refused save prints nothing.
  prompter.modal([&](QDialog& d) {
    type(grid(d), 1, 1, "");
    prompter.button(ui::mrOk);
    // Printing first tries to save; the refusal shows the same message and prints nothing.
    trigger(d, "miPrint");
    EXPECT_TRUE(prompter.last().content.contains("fehlt das Kürzel"));
    type(grid(d), 1, 1, "B");
    return pressClose(d);
  });
  TfrmDLGAuswahldatenDBEdit frm;
  frm.execute("KURS", "Kurse");
  // Once the code is typed back, closing saves with positions renumbered from 1.
  EXPECT_EQ(listRows("KURS"), (QStringList{"A|A-Kurs|1", "B|B-Kurs|2", "G|Grundkurs|3"}));  // saved once mended
}

TEST_F(Lists, EnterMovesOnAndAppendsARowAtTheEnd) {
  EXPECT_TRUE(edit([](QDialog& d) {
    ui::EditGrid* g = grid(d);
    // Return on the last cell of the last row (2,2) appends row 3 and moves to its code column.
    g->setCurrentCell(2, 2);
    key(g, Qt::Key_Return);
    EXPECT_EQ(g->rowCount(), 4);
    EXPECT_EQ(g->currentRow(), 3);
    EXPECT_EQ(g->currentColumn(), 1);
    type(g, 3, 1, "Z");  // Enter in the editor goes on as well
    EXPECT_EQ(g->currentColumn(), 2);
    type(g, 3, 2, "Zusatzkurs");
    // Committing the text of the new row's last cell appends another row, 4. That row stays empty
    // and is not saved, so Z gets position 4.
    EXPECT_EQ(g->rowCount(), 5);
    EXPECT_EQ(g->currentRow(), 4);
    return pressClose(d);
  }));
  EXPECT_EQ(listRows("KURS"), (QStringList{"A|A-Kurs|1", "B|B-Kurs|2", "G|Grundkurs|3", "Z|Zusatzkurs|4"}));
}

// The teacher list typed by keys: Return in the last cell opens a row for the next teacher, but that
// row left empty goes again, and Return in it appends no further one.
TEST_F(Lists, TheRowReturnAppendsGoesAgainWhenLeftEmpty) {
  // LEHRER starts empty, so the editor begins with one empty row, and each finished teacher
  // appends the next row.
  prompter.modal([](QDialog& d) {
    ui::EditGrid* g = grid(d);
    type(g, 0, 1, "BRA");
    type(g, 0, 2, "Frau Brandt");
    EXPECT_EQ(g->rowCount(), 2);
    type(g, 1, 1, "KOW");
    type(g, 1, 2, "Herr Kowalski");
    EXPECT_EQ(g->rowCount(), 3);
    EXPECT_EQ(g->currentRow(), 2);
    // Both Returns land in the same empty row, and the row count stays at 3.
    key(g, Qt::Key_Return);
    key(g, Qt::Key_Return);
    EXPECT_EQ(g->rowCount(), 3);  // no second empty row
    EXPECT_EQ(g->currentRow(), 2);
    // Leaving the empty trailing row for another row removes it.
    g->setCurrentCell(0, 2);  // back to a teacher: the empty row goes
    EXPECT_EQ(gridRows(g), (QStringList{"BRA|Frau Brandt", "KOW|Herr Kowalski"}));
    // A row that got a text stays.
    g->setCurrentCell(1, 2);
    key(g, Qt::Key_Return);
    type(g, 2, 1, "LEH");
    type(g, 2, 2, "Frau Lehmann");
    EXPECT_EQ(g->rowCount(), 4);
    // Row 3, appended after Frau Lehmann and left empty, goes when the cursor moves back to row 0.
    g->setCurrentCell(0, 1);
    EXPECT_EQ(g->rowCount(), 3);
    return pressClose(d);
  });
  TfrmDLGAuswahldatenDBEdit frm;
  EXPECT_TRUE(frm.execute("LEHRER", "Lehrer"));
  EXPECT_EQ(listRows("LEHRER"), (QStringList{"BRA|Frau Brandt|1", "KOW|Herr Kowalski|2", "LEH|Frau Lehmann|3"}));
}

TEST_F(Lists, PlusInsertsBelowTheCurrentRowAndMinusRemovesIt) {
  EXPECT_TRUE(edit([](QDialog& d) {
    ui::EditGrid* g = grid(d);
    g->setCurrentCell(0, 1);
    // Inserts below the current row 0, so the new row is 1 and B moves down to row 2.
    child<QPushButton>(d, "btnAdd")->click();
    EXPECT_EQ(g->currentRow(), 1);
    type(g, 1, 1, "X");
    type(g, 1, 2, "Extrakurs");
    g->setCurrentCell(2, 1);  // B
    child<QPushButton>(d, "btnDelete")->click();
    EXPECT_EQ(gridRows(g), (QStringList{"A|A-Kurs", "X|Extrakurs", "G|Grundkurs"}));
    return pressClose(d);
  }));
  EXPECT_EQ(listRows("KURS"), (QStringList{"A|A-Kurs|1", "X|Extrakurs|2", "G|Grundkurs|3"}));
}

TEST_F(Lists, MinusOnTheLastRowEmptiesIt) {
  EXPECT_TRUE(edit([](QDialog& d) {
    ui::EditGrid* g = grid(d);
    auto* minus = child<QPushButton>(d, "btnDelete");
    // Four clicks against three rows: once one row is left, Delete empties it instead of removing
    // it, so the grid keeps a single empty row and nothing is saved.
    for (int i = 0; i < 4; ++i) minus->click();
    EXPECT_EQ(gridRows(g), QStringList{"|"});
    return pressClose(d);
  }));
  EXPECT_TRUE(listRows("KURS").isEmpty());
}

TEST_F(Lists, ARowIsMovedByDraggingItsFixedCell) {
  EXPECT_TRUE(edit([](QDialog& d) {
    ui::EditGrid* g = grid(d);
    // The drag starts on A's fixed cell, passes row 1 and is released on row 2. A moves to the
    // end, and the saved positions follow the new grid order.
    mouse(g, QEvent::MouseButtonPress, 0, 0);
    mouse(g, QEvent::MouseMove, 1, 0);
    mouse(g, QEvent::MouseButtonRelease, 2, 0);
    EXPECT_EQ(gridRows(g), (QStringList{"B|B-Kurs", "G|Grundkurs", "A|A-Kurs"}));
    return pressClose(d);
  }));
  EXPECT_EQ(listRows("KURS"), (QStringList{"B|B-Kurs|1", "G|Grundkurs|2", "A|A-Kurs|3"}));
}

TEST_F(Lists, SortingByCodeOrText) {
  struct Case {
    const char* action;
    QStringList expected;
  };
  // Both orders ignore case, so b falls between A and C. Ä sorts with A, before birne and Zebra.
  const Case cases[] = {
      {"miSortKuerzel", {"A|Äpfel|1", "b|Zebra|2", "C|birne|3"}},
      {"miSortBezeichnung", {"A|Äpfel|1", "C|birne|2", "b|Zebra|3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    // Each case starts again from the order b, C, A, so the second sort is not helped by the
    // first.
    ASSERT_TRUE(klOptions->AuswahldatenImportFromStringList({"b=Zebra", "C=birne", "A=Äpfel"}, "KURS", 0));
    EXPECT_TRUE(edit([&](QDialog& d) {
      trigger(d, c.action);
      return pressClose(d);
    }));
    EXPECT_EQ(listRows("KURS"), c.expected);
  }
}

TEST_F(Lists, ClearingTheWholeListAsksFirst) {
  struct Case {
    test::Answer answer;
    QStringList grid;
    int untouched;
  };
  // Enter takes the question's default, which keeps the list. Only Yes empties the grid to one
  // empty row, and closing then rewrites every stored row (untouched 0).
  const Case cases[] = {
      {test::Answer::enter_(), {"A|A-Kurs", "B|B-Kurs", "G|Grundkurs"}, 3},  // Enter keeps the list
      {test::Answer::button_(ui::mrNo), {"A|A-Kurs", "B|B-Kurs", "G|Grundkurs"}, 3},
      {test::Answer::button_(ui::mrYes), {"|"}, 0},
  };
  for (const Case& c : cases) {
    // -1 marks the Enter case in the trace, since it has no button.
    SCOPED_TRACE(c.answer.enter ? -1 : c.answer.button);
    test::ScriptedPrompter p;
    p.modal([&](QDialog& d) {
      trigger(d, "miClear");
      EXPECT_EQ(gridRows(grid(d)), c.grid);
      EXPECT_EQ(grid(d)->horizontalHeaderItem(1)->text(), "Kürzel");
      return pressClose(d);
    });
    p.answer(c.answer);
    TfrmDLGAuswahldatenDBEdit frm;
    EXPECT_TRUE(frm.execute("KURS", "Kurse"));
    ASSERT_EQ(p.count("message"), 1);
    // Entry 0 of the shown windows is the editor itself; entry 1 is the question.
    EXPECT_EQ(p.shown()[1].title, "Auswahldaten");
    EXPECT_EQ(p.shown()[1].content, "Möchten Sie die komplette Liste löschen?");
    EXPECT_EQ(untouchedKurse(), c.untouched);
  }
  // The last case answered Yes and closed, so the stored list ends empty.
  EXPECT_TRUE(listRows("KURS").isEmpty());
}

TEST_F(Lists, PrintingSavesTheListFirstEvenWhenUnchanged) {
  prompter.modal([](QDialog& d) {
    trigger(d, "miPrint");
    // The save happens during the print action itself, before the preview opens and even though
    // nothing was changed.
    EXPECT_EQ(untouchedKurse(), 0);
    return pressClose(d);
  });
  QString previewCaption;
  // The second queued window is the preview that printing opens; rejecting it simply closes it.
  prompter.modal([&](QDialog& preview) {  // the print preview of the saved list
    previewCaption = preview.windowTitle();
    return int(QDialog::Rejected);
  });
  TfrmDLGAuswahldatenDBEdit frm;
  EXPECT_TRUE(frm.execute("KURS", "Kurse"));
  EXPECT_EQ(previewCaption, "Druckvorschau");
  EXPECT_EQ(listRows("KURS"), (QStringList{"A|A-Kurs|1", "B|B-Kurs|2", "G|Grundkurs|3"}));
}

TEST_F(Lists, AFailedSaveShowsAMessageAndLeavesTheListAsItWas) {
  struct Case {
    const char* what;
    const char* trigger;
    const char* error;
  };
  // One trigger aborts the delete of the old rows; the other breaks every insert by naming a table
  // that does not exist.
  const Case cases[] = {
      {"the list cannot be cleared",
       "CREATE TRIGGER sperre BEFORE DELETE ON Einstellungen BEGIN SELECT RAISE(ABORT, 'gesperrt'); END", "gesperrt"},
      {"the insert cannot run at all",
       "CREATE TRIGGER sperre BEFORE INSERT ON Einstellungen BEGIN INSERT INTO Fehlt VALUES (1); END", "no such table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(dmData->DBConnection.exec(c.trigger));
    test::ScriptedPrompter p;
    p.modal([](QDialog& d) {
      type(grid(d), 0, 2, "geändert");
      return pressClose(d);
    });
    // The two messages come in this order: first the connection's, then the editor's own. Each is
    // answered with OK.
    p.button(ui::mrOk).button(ui::mrOk);  // the connection's error message, then the editor's
    TfrmDLGAuswahldatenDBEdit frm;
    EXPECT_TRUE(frm.execute("KURS", "Kurse"));
    ASSERT_EQ(p.count("message"), 2);
    // The connection's wording depends on the kind of failure, so either opening is accepted.
    EXPECT_TRUE(p.shown()[1].content.startsWith("Die Datendatei") || p.shown()[1].content.startsWith("Der Eintrag"))
        << p.shown()[1].content.toStdString();
    EXPECT_EQ(p.last().title, "Auswahldaten");
    EXPECT_TRUE(p.last().content.startsWith("Die Liste konnte nicht gespeichert werden"));
    EXPECT_TRUE(p.last().content.contains(c.error));
    // Positions 0..2 are the ones the import wrote; the editor numbers from 1. These values prove
    // the old rows were never replaced.
    EXPECT_EQ(listRows("KURS"), (QStringList{"A|A-Kurs|0", "B|B-Kurs|1", "G|Grundkurs|2"}));
    // Dropping the trigger at the end of each case lets the next case start with an unrestricted
    // table.
    EXPECT_FALSE(dmData->DBConnection.inTransaction());
    ASSERT_TRUE(dmData->DBConnection.exec("DROP TRIGGER sperre"));
  }
}

// Deleting a row without typing anything still counts as a change, so closing saves.
TEST_F(Lists, ARemovedRowAloneIsAChangeThatIsSaved) {
  EXPECT_TRUE(edit([](QDialog& d) {
    grid(d)->setCurrentCell(1, 1);
    child<QPushButton>(d, "btnDelete")->click();
    return pressClose(d);
  }));
  EXPECT_EQ(listRows("KURS"), (QStringList{"A|A-Kurs|1", "G|Grundkurs|2"}));
}

// Only the row named B is refused. A and G are stored, and G keeps position 3, so B's number 2 is
// left as a gap.
TEST_F(Lists, ARowTheDatabaseRefusesIsLeftOutAndTheRestSaved) {
  ASSERT_TRUE(
      dmData->DBConnection.exec("CREATE TRIGGER sperre BEFORE INSERT ON Einstellungen WHEN NEW.Name = 'B' "
                                "BEGIN SELECT RAISE(ABORT, 'gesperrt'); END"));
  prompter.modal([](QDialog& d) {
    type(grid(d), 0, 2, "geändert");
    return pressClose(d);
  });
  prompter.button(ui::mrOk);  // the connection shows the refused row's error; the editor goes on
  TfrmDLGAuswahldatenDBEdit frm;
  EXPECT_TRUE(frm.execute("KURS", "Kurse"));
  EXPECT_EQ(listRows("KURS"), (QStringList{"A|geändert|1", "G|Grundkurs|3"}));
  // Only the connection's message appears; the editor shows no failure of its own for a single
  // refused row.
  ASSERT_EQ(prompter.count("message"), 1);
  EXPECT_EQ(prompter.last().content, "Der Eintrag widerspricht einer Regel der Datendatei und wurde nicht übernommen.");
}

TEST_F(Lists, CodesAndTextsAreStoredAsTheyAreTyped) {
  // The code looks like SQL; it must be stored as this exact text, and the table must still answer
  // afterward.
  const QString code = "X'; DROP TABLE Einstellungen; --";
  EXPECT_TRUE(edit([&](QDialog& d) {
    type(grid(d), 2, 1, code);
    return pressClose(d);
  }));
  EXPECT_EQ(listRows("KURS").last(), code + "|Grundkurs|3");
}

// ---- pick dialog

struct PickCase {
  const char* what;
  const char* preset;
  bool several;
  std::function<int(QDialog&)> user;
  const char* expected;
};

TEST_F(Lists, PickDialogResults) {
  const PickCase cases[] = {
      {"one-entry mode with two preset codes returns the first checked", "B,A", false,
       [](QDialog& d) {
         QTableWidget* sg = pickGrid(d);
         // Both preset codes are ticked at the start even in one-entry mode; OK then returns only
         // the first ticked row in list order, A.
         EXPECT_EQ(sg->item(0, 0)->text(), "J");
         EXPECT_EQ(sg->item(1, 0)->text(), "J");
         EXPECT_EQ(sg->item(2, 0)->text(), "N");
         return pressOK(d);
       },
       "A"},
      {"several checked", "", true,
       [](QDialog& d) {
         // The codes come back in list order joined by commas.
         click(pickGrid(d), 0, 0);
         click(pickGrid(d), 1, 0);
         return pressOK(d);
       },
       "A,B"},
      {"a second click unchecks", "A", true,
       [](QDialog& d) {
         click(pickGrid(d), 0, 0);
         return pressOK(d);
       },
       ""},
      {"one-entry mode: a click unchecks the others", "A,B", false,
       [](QDialog& d) {
         // In one-entry mode, ticking G clears the earlier ticks, so only G is returned.
         click(pickGrid(d), 2, 0);
         EXPECT_EQ(pickGrid(d)->item(0, 0)->text(), "N");
         return pressOK(d);
       },
       "G"},
      {"kein unchecks everything", "A,G", true,
       [](QDialog& d) {
         child<QPushButton>(d, "btnKein")->click();
         return pressOK(d);
       },
       ""},
      {"alle checks everything", "", true,
       [](QDialog& d) {
         child<QPushButton>(d, "btnAlle")->click();
         return pressOK(d);
       },
       "A,B,G"},
      {"a click on the text does not check", "", true,
       [](QDialog& d) {
         // Only a click in the tick column toggles; a click on the text changes nothing.
         click(pickGrid(d), 1, 2);
         return pressOK(d);
       },
       ""},
      {"double click checks the row and confirms", "A", false,
       [](QDialog& d) {
         // A double click on the text ticks that row and accepts, so G replaces the preset A.
         doubleClick(pickGrid(d), 2, 2);
         return d.result();
       },
       "G"},
      {"Enter in the grid confirms", "B", true,
       [](QDialog& d) {
         d.show();  // Enter presses the default button only when it can be seen
         // Ticking A adds to the preset B, and Enter accepts the dialog with both.
         click(pickGrid(d), 0, 0);
         key(pickGrid(d), Qt::Key_Return);
         return d.result();
       },
       "A,B"},
      {"Escape in the grid cancels: the preset", "B", true,
       [](QDialog& d) {
         click(pickGrid(d), 0, 0);
         // Escape cancels, so the tick on A is dropped and the preset comes back unchanged.
         key(pickGrid(d), Qt::Key_Escape);
         return d.result();
       },
       "B"},
      {"closing gives the preset, also an unknown one", "X,Y", false,
       [](QDialog& d) {
         click(pickGrid(d), 0, 0);
         // Closing returns the preset string as passed, even when its codes are not in the list.
         d.close();
         return d.result();
       },
       "X,Y"},
  };
  for (const PickCase& c : cases) {
    SCOPED_TRACE(c.what);
    prompter.modal(c.user);
    EXPECT_EQ(klOptions->DLGAuswahldatenToString("KURS", c.preset, c.several), c.expected);
  }
}

TEST_F(Lists, PickDialogShowsCheckedRowsBoldOnYellow) {
  prompter.modal([](QDialog& d) {
    // The title contains two blanks before the bracket.
    EXPECT_EQ(d.windowTitle(), "Auswahl KURS  (Bitte ankreuzen)");
    QTableWidget* sg = pickGrid(d);
    EXPECT_EQ(gridRows(sg), (QStringList{"A|A-Kurs", "B|B-Kurs", "G|Grundkurs"}));
    for (int c = 0; c < 3; ++c) {
      EXPECT_TRUE(sg->item(1, c)->font().bold());
      // All three columns of the ticked row are bold on yellow; the unticked row keeps the normal
      // font and no background brush.
      EXPECT_EQ(sg->item(1, c)->background().color(), QColor(Qt::yellow));
      EXPECT_FALSE(sg->item(0, c)->font().bold());
      EXPECT_EQ(sg->item(0, c)->background().style(), Qt::NoBrush);
    }
    // One-entry mode disables the Alle button but still shows it.
    EXPECT_FALSE(child<QPushButton>(d, "btnAlle")->isEnabled());  // one entry only
    EXPECT_FALSE(child<QPushButton>(d, "btnAlle")->isHidden());
    EXPECT_TRUE(child<QAction>(d, "miPrint")->isEnabled());
    return pressOK(d);
  });
  TfrmDLGAuswahldatenDBSelect frm;
  EXPECT_EQ(frm.execute("KURS", "B", false), "B");
}

// The school forms: the caption stands whole in the title bar and the longest code whole in its
// column, also in bold when it is ticked.
TEST_F(Lists, PickDialogShowsItsCaptionAndEveryCodeWhole) {
  ASSERT_TRUE(klOptions->AuswahldatenImportFromResTXT("TXT_VorgabeSCHULFORM", "SCHULFORM", 0));
  prompter.modal([](QDialog& d) {
    QFont fett = d.font();
    fett.setBold(true);
    // Bold is used because ticked rows are bold. The dialog must be wider than the bold title plus
    // 60 pixels of frame, and the code column must be at least the widest bold code plus 6.
    EXPECT_GT(d.width(), QFontMetrics(fett).horizontalAdvance(d.windowTitle()) + 60);
    QTableWidget* sg = pickGrid(d);
    for (int r = 0; r < sg->rowCount(); ++r)
      EXPECT_LE(QFontMetrics(fett).horizontalAdvance(sg->item(r, 1)->text()) + 6, sg->columnWidth(1))
          << sg->item(r, 1)->text().toStdString();
    return pressOK(d);
  });
  TfrmDLGAuswahldatenDBSelect frm;
  frm.execute("SCHULFORM", "GYM SEK I", true);
}

// The editor, too: "KGS GYM SEK II" was cut to "KGS GYM..." in a column fit for two letters.
TEST_F(Lists, EditorShowsEveryCodeWhole) {
  ASSERT_TRUE(klOptions->AuswahldatenImportFromResTXT("TXT_VorgabeSCHULFORM", "SCHULFORM", 0));
  prompter.modal([](QDialog& d) {
    ui::EditGrid* g = grid(d);
    EXPECT_GT(g->rowCount(), 10);
    for (int r = 0; r < g->rowCount(); ++r)
      EXPECT_LE(QFontMetrics(g->font()).horizontalAdvance(g->cellText(r, 1)) + 6, g->columnWidth(1))
          << g->cellText(r, 1).toStdString();
    EXPECT_GE(g->columnWidth(2), g->columnWidth(1));
    return pressClose(d);
  });
  TfrmDLGAuswahldatenDBEdit frm;
  frm.execute("SCHULFORM", "Schulformen");
}

TEST_F(Lists, PickDialogOnAnEmptyListAnswersEmpty) {
  prompter.modal([](QDialog& d) {
    // With no rows, the Alle and Kein buttons are hidden and printing is disabled.
    EXPECT_EQ(pickGrid(d)->rowCount(), 0);
    EXPECT_TRUE(child<QPushButton>(d, "btnAlle")->isHidden());
    EXPECT_TRUE(child<QPushButton>(d, "btnKein")->isHidden());
    EXPECT_FALSE(child<QAction>(d, "miPrint")->isEnabled());
    return pressOK(d);
  });
  // OK on an empty list returns `{EMPTY}`.
  EXPECT_EQ(klOptions->DLGAuswahldatenToString("LEHRER", "", true), "{EMPTY}");
  prompter.modal([](QDialog& d) {
    d.reject();
    return d.result();
  });
  // Rejecting returns the preset unchanged, here "Mü".
  EXPECT_EQ(klOptions->DLGAuswahldatenToString("LEHRER", "Mü", true), "Mü");
}

// The editor run from the pick dialog: adds entry Z and closes.
int addZ(QDialog& d) {
  // When the pick dialog opens the editor, the caption label stays empty.
  EXPECT_EQ(d.objectName(), "frmDLGAuswahldatenDBEdit");
  EXPECT_EQ(child<QLabel>(d, "lbBezeichnung")->text(), "");
  ui::EditGrid* g = grid(d);
  // The old text is typed again only so that Return on the last cell appends row 3 for Z.
  type(g, 2, 2, "Grundkurs");  // Enter on the last cell appends a row
  type(g, 3, 1, "Z");
  type(g, 3, 2, "Zusatzkurs");
  return pressClose(d);
}

using test::typePassword;

TEST_F(Lists, EditingTheListFromThePickDialogAsksTheAdministratorPassword) {
  struct Case {
    const char* what;
    QString adminPassword;
    QList<test::Answer> prompts;  // between the menu item and the refilled grid
    int windows;                  // windows run, the pick dialog included
    QStringList rows;
  };
  const QStringList before{"A|A-Kurs", "B|B-Kurs", "G|Grundkurs"};
  const QStringList after{"A|A-Kurs", "B|B-Kurs", "G|Grundkurs", "Z|Zusatzkurs"};
  const Case cases[] = {
      {"wrong password",
       "Admin-1",
       {test::Answer::modal(typePassword("falsch")), test::Answer::button_(ui::mrOk)},
       2,
       before},
      {"right password",
       "Admin-1",
       {test::Answer::modal(typePassword("Admin-1")), test::Answer::modal(addZ)},
       3,
       after},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the hash is stored, and the temporary entry is cleared so that a password accepted in
    // an earlier case is not reused.
    klProg->PWAdmin = sys::hashPassword(c.adminPassword);
    klProg->PWAdminTMP.clear();
    test::ScriptedPrompter p;
    p.modal([&](QDialog& d) {
      click(pickGrid(d), 0, 0);  // a check made before the list is edited
      // The answers are queued inside the pick dialog's handler, after the tick, so they meet the
      // windows the menu item opens.
      for (const test::Answer& a : c.prompts) p.answer(a);
      trigger(d, "miEdit");
      EXPECT_EQ(gridRows(pickGrid(d)), c.rows);
      return pressOK(d);
    });
    // After a successful edit the grid is refilled and ticks again from the preset, so the tick on
    // A is lost and the result is "B". After a wrong password the grid keeps A and B.
    EXPECT_EQ(klOptions->DLGAuswahldatenToString("KURS", "B", true), c.rows == after ? "B" : "A,B");
    // Wrong password: the pick dialog and the password prompt, plus a message answered with OK.
    // Right password: also the editor, three windows in all.
    EXPECT_EQ(p.count("modal"), c.windows);
  }
  // The first case saved nothing, so Z comes from the second case and has position 4.
  EXPECT_EQ(listRows("KURS").last(), "Z|Zusatzkurs|4");
}

TEST_F(Lists, EditingTheListWithoutAdministratorPasswordAsksNothing) {
  // With no administrator password set, no password prompt is expected; the only window queued is
  // the editor.
  klProg->PWAdmin.clear();
  prompter.modal([&](QDialog& d) {
    prompter.modal(addZ);
    trigger(d, "miEdit");
    EXPECT_EQ(pickGrid(d)->rowCount(), 4);
    // Z was the preset but was not in the list at first; after the refill its new row 3 is ticked.
    EXPECT_EQ(pickGrid(d)->item(3, 0)->text(), "J");  // the preset checked again
    return pressOK(d);
  });
  EXPECT_EQ(klOptions->DLGAuswahldatenToString("KURS", "Z", false), "Z");
}

}  // namespace
