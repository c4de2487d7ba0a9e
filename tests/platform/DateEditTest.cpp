// The date field takes a typed date: whatever part the cursor is in, with or without separators.

#include "platform/ui/DateEdit.h"

#include <gtest/gtest.h>

#include <cctype>

#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>

#include "tests/support/ScriptedPrompter.h"
#include "tests/support/Widgets.h"

namespace {

// The test's name, where the cursor goes before typing, the typed keys, and the date expected
// afterwards.
struct Tippen {
  const char* name;
  int cursor;  // -1: everything selected
  const char* text;
  QDate erwartet;
};

class DateEditTyping : public ::testing::TestWithParam<Tippen> {};

// The field starts at 10.06.2025, so a typed part changes only that part of the date. In
// "10.06.2025", positions 0 and 2 touch the day, 4 the month, 7 and 8 the year, and 10 is the end.
TEST_P(DateEditTyping, TheTypedDateIsTaken) {
  const Tippen& t = GetParam();
  QWidget fenster;
  ui::DateEdit* feld = ui::newDateEdit("dtDatum", &fenster);
  QLineEdit* andere = new QLineEdit(&fenster);
  fenster.show();
  feld->setDate(QDate(2025, 6, 10));
  feld->setFocus();
  // The cursor and selection belong to the field's inner QLineEdit, found as its child.
  QLineEdit* text = feld->findChild<QLineEdit*>();
  if (t.cursor < 0)
    text->selectAll();
  else
    text->setCursorPosition(t.cursor);
  test::type(feld, QString::fromUtf8(t.text));
  // Leaving the field takes the date, as Enter does.
  andere->setFocus();
  QApplication::processEvents();
  // commitTyped is also called directly, after the focus change, before the date is checked.
  feld->commitTyped();
  EXPECT_EQ(feld->date(), t.erwartet) << feld->text().toStdString();
  // Besides the date, the shown text must be rewritten in the full dd.MM.yyyy form, e.g.
  // "1.8.2026" becomes "01.08.2026".
  EXPECT_EQ(feld->text(), t.erwartet.toString("dd.MM.yyyy"));
}

INSTANTIATE_TEST_SUITE_P(
    Dates, DateEditTyping,
    ::testing::Values(Tippen{"day typed at its start", 0, "25", QDate(2025, 6, 25)},
                      Tippen{"day typed after its digits", 2, "25", QDate(2025, 6, 25)},
                      Tippen{"a whole date from the start", 0, "31.07.2027", QDate(2027, 7, 31)},
                      Tippen{"a whole date over the selection", -1, "31.07.2027", QDate(2027, 7, 31)},
                      Tippen{"digits only", 0, "31072027", QDate(2027, 7, 31)},
                      Tippen{"short parts", -1, "1.8.2026", QDate(2026, 8, 1)},
                      Tippen{"the month alone", 4, "9", QDate(2025, 9, 10)},
                      Tippen{"the year alone", 8, "2030", QDate(2030, 6, 10)},
                      Tippen{"a whole date typed at the end", 10, "31.07.2027", QDate(2027, 7, 31)},
                      Tippen{"a whole date typed into the year", 7, "31.07.2027", QDate(2027, 7, 31)},
                      Tippen{"a whole date typed into the month", 4, "1.8.2026", QDate(2026, 8, 1)}),
    [](const auto& info) {
      // Only letters, digits and '_' may appear in the generated test names, so every other
      // character becomes '_'. The cast to unsigned char keeps isalnum defined for bytes above
      // 127.
      std::string n = info.param.name;
      for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });

// A text that is no date keeps the shown date and says why.
TEST(DateEdit, ATextThatIsNoDateKeepsTheDateAndSaysSo) {
  test::ScriptedPrompter prompter;
  QWidget fenster;
  ui::DateEdit* feld = ui::newDateEdit("dtDatum", &fenster);
  fenster.show();
  feld->setDate(QDate(2025, 6, 10));
  feld->setFocus();
  feld->findChild<QLineEdit*>()->selectAll();
  // February has no 31st, so the typed text cannot become a date.
  test::type(feld, "31.02.2026");
  // The prompter is set to answer with mrOk, and its last() content is checked after Enter.
  prompter.button(ui::mrOk);
  // Enter is sent to the field itself, the way a user would confirm the typed text.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(feld, &enter);
  EXPECT_EQ(feld->date(), QDate(2025, 6, 10));
  EXPECT_EQ(feld->text(), "10.06.2025");
  EXPECT_EQ(prompter.last().content, "„31.02.2026“ ist kein gültiges Datum. Bitte das Datum als TT.MM.JJJJ eingeben.");
}

// Typed once, then clicked into the day and typed again: the second date counts, not the keys of both.
TEST(DateEdit, AClickStartsTheTypingAnewAtThePartUnderTheCursor) {
  QWidget fenster;
  ui::DateEdit* feld = ui::newDateEdit("dtDatum", &fenster);
  fenster.show();
  feld->setDate(QDate(2026, 12, 15));
  feld->setFocus();
  QLineEdit* text = feld->findChild<QLineEdit*>();
  text->setCursorPosition(10);
  test::type(feld, "31.07.2027");
  EXPECT_EQ(feld->text(), "31.07.2027");
  text->setCursorPosition(1);
  // The press lands at the middle of the cursor rectangle at position 1, inside the day.
  const QPoint bei = text->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
  QMouseEvent druck(QEvent::MouseButtonPress, bei, text->mapToGlobal(bei), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(text, &druck);
  QMouseEvent los(QEvent::MouseButtonRelease, bei, text->mapToGlobal(bei), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(text, &los);
  test::type(feld, "29.01.2027");
  // commitTyped returns true when the typed text was taken as a date.
  EXPECT_TRUE(feld->commitTyped());
  EXPECT_EQ(feld->date(), QDate(2027, 1, 29));
  EXPECT_EQ(feld->text(), "29.01.2027");
}

}  // namespace
