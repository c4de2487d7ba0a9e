// The keys every window shares: Return presses the focused button, Tab and Ctrl+Tab leave grids.
#include "platform/ui/KeyRules.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/ui/EditGrid.h"

namespace {

void druecke(QWidget* w, int key, Qt::KeyboardModifiers mod = Qt::NoModifier) {
  QKeyEvent e(QEvent::KeyPress, key, mod);
  QCoreApplication::sendEvent(w, &e);
}

// A window with a field, a grid and a second field, and a default "Schließen" beside a focused button.
struct Fenster {
  QDialog d;
  QLineEdit* vorn = new QLineEdit(&d);
  QTableWidget* grid;
  QLineEdit* hinten = new QLineEdit(&d);
  QPushButton* sichern = new QPushButton(QStringLiteral("Sichern"), &d);
  QPushButton* schliessen = new QPushButton(QStringLiteral("Schließen"), &d);
  explicit Fenster(QTableWidget* AGrid) : grid(AGrid) {
    auto* l = new QVBoxLayout(&d);
    grid->setParent(&d);
    grid->setRowCount(3);
    grid->setColumnCount(2);
    for (QWidget* w : {static_cast<QWidget*>(vorn), static_cast<QWidget*>(grid), static_cast<QWidget*>(hinten),
                       static_cast<QWidget*>(sichern), static_cast<QWidget*>(schliessen)})
      l->addWidget(w);
    // The grid was made before the window: it goes between the two fields.
    QWidget::setTabOrder(vorn, grid);
    QWidget::setTabOrder(grid, hinten);
    sichern->setAutoDefault(false);
    schliessen->setDefault(true);
    QObject::connect(schliessen, &QPushButton::clicked, &d, &QDialog::accept);
    d.show();
    QApplication::setActiveWindow(&d);
  }
};

}  // namespace

TEST(KeyRules, ReturnPressesTheFocusedButtonNotTheDefault) {
  ui::installKeyRules();
  Fenster f(new QTableWidget);
  int gesichert = 0;
  QObject::connect(f.sichern, &QPushButton::clicked, [&] { ++gesichert; });
  f.sichern->setFocus(Qt::TabFocusReason);
  druecke(f.sichern, Qt::Key_Return);
  druecke(f.sichern, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(gesichert, 2);
  EXPECT_TRUE(f.d.isVisible());
}

// A button that drops down a menu (the ribbon's "Import") opens it on Return, as on Space, and the
// window's default button stays unpressed.
TEST(KeyRules, ReturnOnADropDownButtonOpensItsMenu) {
  ui::installKeyRules();
  Fenster f(new QTableWidget);
  auto* knopf = new QToolButton(&f.d);
  QMenu menu;
  menu.addAction(QStringLiteral("Schülerdaten importieren..."));
  knopf->setMenu(&menu);
  knopf->setPopupMode(QToolButton::InstantPopup);
  knopf->show();
  knopf->setFocus(Qt::TabFocusReason);
  // The menu runs its own loop while open: it is looked at and closed from inside it.
  bool offen = false;
  QTimer::singleShot(0, &menu, [&] {
    offen = menu.isVisible();
    menu.close();
  });
  druecke(knopf, Qt::Key_Return);
  EXPECT_TRUE(offen);
  EXPECT_TRUE(f.d.isVisible());
}

TEST(KeyRules, TabLeavesAGridAndCtrlTabLeavesOneThatKeepsTab) {
  ui::installKeyRules();
  const struct {
    const char* name;
    bool zellen;  // the grid keeps Tab for its cells
    int key;
    Qt::KeyboardModifiers mod;
    bool bleibt;
    bool vor;
  } faelle[] = {
      {"Tab", false, Qt::Key_Tab, Qt::NoModifier, false, true},
      {"Umschalt+Tab", false, Qt::Key_Backtab, Qt::ShiftModifier, false, false},
      {"Strg+Tab", false, Qt::Key_Tab, Qt::ControlModifier, false, true},
      {"Tab in Zellen", true, Qt::Key_Tab, Qt::NoModifier, true, true},
      {"Strg+Tab aus Zellen", true, Qt::Key_Tab, Qt::ControlModifier, false, true},
      {"Strg+Umschalt+Tab aus Zellen", true, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, false, false},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    Fenster f(fall.zellen ? new ui::EditGrid({"-", "A"}) : new QTableWidget);
    if (!fall.zellen) {
      EXPECT_FALSE(f.grid->property(ui::kTabInZellen).toBool());
    }
    f.grid->setFocus(Qt::TabFocusReason);
    f.grid->setCurrentCell(0, 0);
    druecke(f.grid, fall.key, fall.mod);
    QWidget* fokus = QApplication::focusWidget();
    if (fall.bleibt) {
      EXPECT_TRUE(fokus == f.grid || f.grid->isAncestorOf(fokus));
    } else {
      EXPECT_EQ(fokus, fall.vor ? static_cast<QWidget*>(f.hinten) : static_cast<QWidget*>(f.vorn));
    }
  }
}

// Tab leaves a note or a remark box as it leaves a line: it adds no tab character and never holds
// the keyboard; a box that asks for the character keeps it.
TEST(KeyRules, TabLeavesATextBoxOfSeveralLines) {
  ui::installKeyRules();
  QDialog d;
  auto* vorn = new QLineEdit(&d);
  auto* notiz = new QPlainTextEdit(&d);
  auto* bemerkung = new QTextEdit(&d);
  auto* hinten = new QLineEdit(&d);
  auto* l = new QVBoxLayout(&d);
  for (QWidget* w : {static_cast<QWidget*>(vorn), static_cast<QWidget*>(notiz), static_cast<QWidget*>(bemerkung),
                     static_cast<QWidget*>(hinten)})
    l->addWidget(w);
  d.show();
  QApplication::setActiveWindow(&d);
  notiz->setFocus(Qt::TabFocusReason);
  druecke(notiz, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), bemerkung);
  druecke(bemerkung, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), notiz);
  druecke(notiz, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), vorn);
  EXPECT_EQ(notiz->toPlainText(), "");
  bemerkung->setProperty(ui::kTabImText, true);
  bemerkung->setFocus(Qt::TabFocusReason);
  QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
  QCoreApplication::sendEvent(bemerkung, &tab);
  EXPECT_EQ(QApplication::focusWidget(), bemerkung);
  EXPECT_EQ(bemerkung->toPlainText(), "\t");
}

// Tab in a cell being edited takes the text and leaves the grid.
TEST(KeyRules, TabFromACellEditorKeepsTheTextAndLeaves) {
  ui::installKeyRules();
  Fenster f(new QTableWidget);
  f.grid->setItem(0, 1, new QTableWidgetItem);
  f.grid->setFocus(Qt::TabFocusReason);
  f.grid->setCurrentCell(0, 1);
  f.grid->editItem(f.grid->item(0, 1));
  auto* editor = qobject_cast<QLineEdit*>(f.grid->indexWidget(f.grid->currentIndex()));
  ASSERT_NE(editor, nullptr);
  editor->setText(QStringLiteral("5a"));
  druecke(editor, Qt::Key_Tab);
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), f.hinten);
  EXPECT_EQ(f.grid->item(0, 1)->text(), "5a");
}

// Alt with a letter is a command: the button with that underlined letter is pressed, and where no
// command has it, nothing is typed into the field ("n" for Alt+N). F10 opens the menu bar's first menu.
TEST(KeyRules, AltLettersTypeNothingAndF10OpensTheMenu) {
  ui::installKeyRules();
  QDialog d;
  auto* l = new QVBoxLayout(&d);
  auto* bar = new QMenuBar(&d);
  QMenu* datei = bar->addMenu(QStringLiteral("&Datei"));
  datei->addAction(QStringLiteral("&Beenden"));
  l->setMenuBar(bar);
  auto* feld = new QLineEdit(&d);
  auto* text = new QPlainTextEdit(&d);
  auto* neu = new QPushButton(QStringLiteral("&Neu"), &d);
  l->addWidget(feld);
  l->addWidget(text);
  l->addWidget(neu);
  int neuGedrueckt = 0;
  QObject::connect(neu, &QPushButton::clicked, &d, [&] { ++neuGedrueckt; });
  d.show();
  QApplication::setActiveWindow(&d);
  for (QWidget* w : {static_cast<QWidget*>(feld), static_cast<QWidget*>(text)}) {
    w->setFocus();
    for (const auto& [taste, zeichen] : {std::pair{Qt::Key_X, "x"}, std::pair{Qt::Key_N, "n"}}) {
      QKeyEvent e(QEvent::KeyPress, taste, Qt::AltModifier, QString::fromLatin1(zeichen));
      QCoreApplication::sendEvent(w, &e);
    }
  }
  EXPECT_EQ(feld->text(), "");
  EXPECT_EQ(text->toPlainText(), "");
  // A button pressed by its letter shows itself pressed for a moment first (both presses in it).
  QElapsedTimer warten;
  warten.start();
  while (neuGedrueckt < 1 && warten.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_GE(neuGedrueckt, 1);
  feld->setFocus();
  druecke(feld, Qt::Key_F10);
  QCoreApplication::processEvents();
  EXPECT_TRUE(datei->isVisible());
  datei->hide();
}

// Alt with a button's letter presses it at once: the keys typed right after it (meant for the window
// under the closed one) never reach the window's fields first.
TEST(KeyRules, AButtonsLetterPressesItBeforeTheNextKey) {
  ui::installKeyRules();
  Fenster f(new QTableWidget);
  f.schliessen->setText(QStringLiteral("&Schließen"));
  f.hinten->setFocus();
  QKeyEvent alt(QEvent::KeyPress, Qt::Key_S, Qt::AltModifier, QStringLiteral("s"));
  QApplication::sendEvent(f.hinten, &alt);
  EXPECT_FALSE(f.d.isVisible());
  EXPECT_EQ(f.d.result(), int(QDialog::Accepted));
  // The next key goes wherever the keyboard is now: not into the closed window's field.
  QKeyEvent drei(QEvent::KeyPress, Qt::Key_3, Qt::NoModifier, QStringLiteral("3"));
  if (QWidget* ziel = QApplication::focusWidget()) QApplication::sendEvent(ziel, &drei);
  EXPECT_EQ(f.hinten->text(), "");
}
