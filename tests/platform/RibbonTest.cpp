// The ribbon and its application menu, driven the way a user drives them: mouse events on the
// buttons, keys in the menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QHelpEvent>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QSet>
#include <QTabBar>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <memory>

#include "platform/ui/ApplicationMenu.h"
#include "platform/ui/Hint.h"
#include "platform/ui/Icons.h"
#include "platform/ui/Ribbon.h"

namespace {

// Clicks in the middle of the widget. The press carries the chosen button both as its cause and as
// held, and the release carries NoButton as held. The RightButton form checks that only the left
// button triggers.
void click(QWidget* w, Qt::MouseButton button = Qt::LeftButton) {
  const QPointF at = QRectF(w->rect()).center();
  const QPointF global = w->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, button, button, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, button, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

// Sends only a KeyPress with no release. The menus here act on the press.
void key(QWidget* w, int k) {
  QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier);
  QApplication::sendEvent(w, &down);
}

// The counter lives in a shared_ptr that is copied into the lambda, so it stays valid for as long
// as the connection or the test holds it. The connection is never removed and lasts as long as the
// action.
std::shared_ptr<int> countTriggers(QAction* action) {
  auto n = std::make_shared<int>(0);
  QObject::connect(action, &QAction::triggered, [n] { ++*n; });
  return n;
}

// A ribbon with the three pages of a main window, shown so that visibility is real.
class RibbonFixture : public ::testing::Test {
 protected:
  // Pages are added in the order Start, Zusatzfunktionen, Hilfe. The first argument is the name
  // page() looks up, and the second is the caption on the tab. The ribbon is shown so that
  // isVisible reflects what is really on screen.
  void SetUp() override {
    start = ribbon.addPage("AdvPageStart", "Start");
    extra = ribbon.addPage("AdvPageZusatz", "Zusatzfunktionen");
    help = ribbon.addPage("AdvPageHilfe", "Hilfe");
    output = start->addGroup("Ausgabe");
    ribbon.resize(900, 130);
    ribbon.show();
  }

  QAction* newAction(const QString& text) {
    // Parented to the ribbon, so the action is deleted along with the fixture.
    auto* a = new QAction(ui::icon("document-print"), text, &ribbon);
    return a;
  }

  ui::Ribbon ribbon;
  ui::RibbonPage* start = nullptr;
  ui::RibbonPage* extra = nullptr;
  ui::RibbonPage* help = nullptr;
  ui::RibbonGroup* output = nullptr;
};

TEST_F(RibbonFixture, PagesAreFoundByNameAndGroupsByCaption) {
  // pages() keeps the order pages were added in. An unknown name or caption yields nullptr. The
  // first page added is current, and only the current page is visible.
  EXPECT_EQ(ribbon.pages(), (QList<ui::RibbonPage*>{start, extra, help}));
  EXPECT_EQ(ribbon.page("AdvPageZusatz"), extra);
  EXPECT_EQ(ribbon.page("Nichts"), nullptr);
  EXPECT_EQ(extra->caption(), "Zusatzfunktionen");
  EXPECT_EQ(ribbon.tabBar()->tabText(1), "Zusatzfunktionen");
  EXPECT_EQ(start->group("Ausgabe"), output);
  EXPECT_EQ(start->group("Schule"), nullptr);
  EXPECT_EQ(ribbon.currentPage(), start);
  EXPECT_TRUE(start->isVisible());
  EXPECT_FALSE(help->isVisible());
}

TEST_F(RibbonFixture, SelectingAPageShowsIt) {
  std::vector<ui::RibbonPage*> changes;
  // The signal must fire for both setCurrentPage and a tab bar index change, in that order: help,
  // then extra.
  QObject::connect(&ribbon, &ui::Ribbon::currentPageChanged, [&](ui::RibbonPage* p) { changes.push_back(p); });
  ribbon.setCurrentPage(help);
  EXPECT_EQ(ribbon.currentPage(), help);
  EXPECT_TRUE(help->isVisible());
  EXPECT_FALSE(start->isVisible());
  ribbon.tabBar()->setCurrentIndex(1);  // as a click on the tab does
  EXPECT_EQ(ribbon.currentPage(), extra);
  EXPECT_EQ(changes, (std::vector<ui::RibbonPage*>{help, extra}));
}

TEST_F(RibbonFixture, HidingTheSelectedPageSelectsTheNextVisibleOne) {
  // Hiding Start, the current page, and then Zusatzfunktionen leaves Hilfe as the only visible
  // page, so it becomes current. Tab 0 is hidden in the tab bar as well.
  ribbon.setPageVisible(start, false);
  ribbon.setPageVisible(extra, false);
  EXPECT_FALSE(ribbon.isPageVisible(start));
  EXPECT_FALSE(ribbon.isPageVisible(extra));
  EXPECT_TRUE(ribbon.isPageVisible(help));
  EXPECT_FALSE(ribbon.tabBar()->isTabVisible(0));
  EXPECT_EQ(ribbon.currentPage(), help);
  EXPECT_TRUE(help->isVisible());

  // Showing Zusatzfunktionen again does not take the selection away from Hilfe.
  ribbon.setPageVisible(extra, true);
  EXPECT_TRUE(ribbon.isPageVisible(extra));
  EXPECT_EQ(ribbon.currentPage(), help);
}

TEST_F(RibbonFixture, AHiddenPageSelectedIsShownSelectedWhenItComesBack) {
  ribbon.setPageVisible(start, false);
  // Selecting the hidden Start lands on Zusatzfunktionen, the next visible page. Start is
  // remembered, though: once Zusatzfunktionen is hidden and Start is shown again, Start is
  // current.
  ribbon.setCurrentPage(start);
  EXPECT_EQ(ribbon.currentPage(), extra);
  ribbon.setPageVisible(extra, false);  // moving off a hidden tab does not forget the choice
  ribbon.setPageVisible(start, true);
  EXPECT_EQ(ribbon.currentPage(), start);

  // A page chosen in between wins.
  ribbon.setPageVisible(extra, true);
  ribbon.setPageVisible(start, false);
  ribbon.setCurrentPage(start);
  // Choosing Hilfe after the hidden Start replaces the remembered choice. Start reappearing then
  // does not take over.
  ribbon.setCurrentPage(help);
  ribbon.setPageVisible(start, true);
  EXPECT_EQ(ribbon.currentPage(), help);
}

TEST_F(RibbonFixture, TabsShownAgainTakeTheirRoomInTheRow) {
  ribbon.setPageVisible(start, false);
  ribbon.setPageVisible(extra, false);
  QApplication::processEvents();
  // The width of the tab bar with only one tab visible.
  const int narrow = ribbon.tabBar()->width();
  // Shown again, and asked once more as a refresh does.
  for (int pass = 0; pass < 2; ++pass) {
    ribbon.setPageVisible(start, true);
    ribbon.setPageVisible(extra, true);
  }
  QApplication::processEvents();
  // Each of the three tabs must have a non-empty rect that lies entirely inside the bar.
  EXPECT_GT(ribbon.tabBar()->width(), narrow);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(ribbon.tabBar()->tabRect(i).isEmpty()) << i;
    EXPECT_TRUE(ribbon.tabBar()->rect().contains(ribbon.tabBar()->tabRect(i))) << i;
  }
}

TEST_F(RibbonFixture, ButtonsFollowTheirAction) {
  QAction* print = newAction("Drucken");
  // Both buttons share one action and mirror its enabled, visible, checked and text state, as well
  // as the hint.
  ui::RibbonButton* large = output->addLargeButton(print);
  ui::RibbonButton* small = output->addSmallButton(print);
  EXPECT_EQ(large->kind(), ui::RibbonButton::Kind::Large);
  EXPECT_EQ(small->kind(), ui::RibbonButton::Kind::Small);
  EXPECT_TRUE(large->isVisible());

  print->setEnabled(false);
  EXPECT_FALSE(large->isEnabled());
  EXPECT_FALSE(small->isEnabled());
  print->setEnabled(true);
  EXPECT_TRUE(large->isEnabled());

  print->setVisible(false);
  EXPECT_FALSE(large->isVisible());
  EXPECT_FALSE(small->isVisible());
  print->setVisible(true);
  EXPECT_TRUE(large->isVisible());

  print->setCheckable(true);
  print->setChecked(true);
  EXPECT_TRUE(large->isChecked());
  print->setChecked(false);
  EXPECT_FALSE(large->isChecked());

  print->setText("Ausdrucken");
  EXPECT_EQ(large->captionLines(), QStringList{"Ausdrucken"});
  ui::setHint(print, "Drucken", "Listen und Zeugnisse drucken");
  // The tooltip is the same rich text that hintText builds from the title and note given to
  // setHint.
  EXPECT_EQ(large->toolTip(), ui::hintText("Drucken", "Listen und Zeugnisse drucken"));
}

TEST_F(RibbonFixture, ClickingAButtonTriggersItsActionOnlyWhileEnabled) {
  QAction* print = newAction("Drucken");
  auto triggered = countTriggers(print);
  ui::RibbonButton* large = output->addLargeButton(print);
  ui::RibbonButton* small = output->addSmallButton(print);
  // Two left clicks, one on each button, trigger the action twice. A right click and a click while
  // the action is disabled add nothing.
  click(large);
  click(small);
  EXPECT_EQ(*triggered, 2);
  click(large, Qt::RightButton);
  EXPECT_EQ(*triggered, 2);
  print->setEnabled(false);
  click(large);
  EXPECT_EQ(*triggered, 2);
}

TEST_F(RibbonFixture, AToggleButtonSwitchesItsAction) {
  QAction* leavers = newAction("Abgänger");
  leavers->setCheckable(true);
  ui::RibbonButton* button = output->addSmallButton(leavers);
  // Each click flips the checkable action, and the button shows the action's state.
  click(button);
  EXPECT_TRUE(leavers->isChecked());
  EXPECT_TRUE(button->isChecked());
  click(button);
  EXPECT_FALSE(leavers->isChecked());
}

TEST_F(RibbonFixture, ADropDownOpensItsMenuInsteadOfTriggering) {
  QAction* exportAction = newAction("Export");
  auto triggered = countTriggers(exportAction);
  QMenu menu;
  QAction* entry = menu.addAction("Schülerdaten exportieren...");
  auto entryTriggered = countTriggers(entry);
  int shown = 0;
  // A menu that is shown runs its own event loop, so the click does not return while it is open. A
  // zero-delay timer queued at aboutToShow runs inside that loop, picks the entry and presses
  // Return, which closes the menu.
  QObject::connect(&menu, &QMenu::aboutToShow, [&] {
    ++shown;
    // The menu runs its own loop: choose the entry as soon as it is up.
    QTimer::singleShot(0, &menu, [&] {
      EXPECT_TRUE(menu.isVisible());
      menu.setActiveAction(entry);
      key(&menu, Qt::Key_Return);
    });
  });
  // One large and one small drop-down on the same action and menu. Each opens the menu once and
  // triggers only the entry, never exportAction.
  for (auto kind : {ui::RibbonButton::Kind::Large, ui::RibbonButton::Kind::Small}) {
    ui::RibbonButton* button = output->addDropDown(exportAction, &menu, kind);
    click(button);
  }
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(*entryTriggered, 2);
  EXPECT_EQ(*triggered, 0);
  EXPECT_FALSE(menu.isVisible());
}

// The open menu keeps the mouse from the button: once it is closed with the pointer elsewhere, the
// button no longer shows itself hovered.
TEST_F(RibbonFixture, ADropDownIsNotLeftHighlightedAfterItsMenu) {
  QMenu menu;
  QAction* entry = menu.addAction("Schülerdaten exportieren...");
  QObject::connect(&menu, &QMenu::aboutToShow, [&] {
    QTimer::singleShot(0, &menu, [&] {
      menu.setActiveAction(entry);
      key(&menu, Qt::Key_Return);
    });
  });
  ui::RibbonButton* button = output->addDropDown(newAction("Export"), &menu);
  // No real pointer ever entered the button, so the hover state is set by hand. The cursor is then
  // moved to (890, 120) of the 900 by 130 ribbon, away from the button, before the menu opens.
  button->setAttribute(Qt::WA_UnderMouse, true);  // as Qt marks it when the pointer enters
  ASSERT_TRUE(button->underMouse());
  QCursor::setPos(ribbon.mapToGlobal(QPoint(890, 120)));  // the pointer went away while the menu was open
  click(button);
  QCoreApplication::processEvents();
  // After the menu closes, the button must show neither hover nor a pressed state.
  EXPECT_FALSE(button->underMouse());
  EXPECT_FALSE(button->isDown());
}

TEST_F(RibbonFixture, LongCaptionsTakeTwoLines) {
  struct Case {
    QString text;
    QStringList lines;
  };
  // "&" and a trailing "..." are dropped. A single long word stays on one line. An explicit "\n"
  // splits the caption. A long phrase is split into two lines at a space.
  const Case cases[] = {
      {"Drucken", {"Drucken"}},
      {"&Drucken...", {"Drucken"}},
      {"Desktopsymbol", {"Desktopsymbol"}},
      {"Zeile eins\nZeile zwei", {"Zeile eins", "Zeile zwei"}},
      {"Formularsammlung jetzt bearbeiten", {"Formularsammlung", "jetzt bearbeiten"}},
  };
  for (const Case& c : cases) {
    QAction* a = newAction(c.text);
    EXPECT_EQ(output->addLargeButton(a)->captionLines(), c.lines) << c.text.toStdString();
    // The same action on a small button always gives exactly one caption line.
    EXPECT_EQ(output->addSmallButton(a)->captionLines().size(), 1) << c.text.toStdString();
  }
}

TEST_F(RibbonFixture, GroupsAndSeparatorsLayOutWithoutOverlap) {
  QAction* a = newAction("Eins");
  QAction* b = newAction("Zwei");
  QAction* c = newAction("Drei");
  QAction* d = newAction("Vier");
  // After the large button and the separator, small buttons stack three to a column. The fourth,
  // s4, starts a second column level with s1. Action a is placed on two buttons.
  ui::RibbonButton* large = output->addLargeButton(a);
  output->addSeparator();
  ui::RibbonButton* s1 = output->addSmallButton(b);
  ui::RibbonButton* s2 = output->addSmallButton(c);
  ui::RibbonButton* s3 = output->addSmallButton(d);
  ui::RibbonButton* s4 = output->addSmallButton(a);  // starts a second column
  ui::RibbonGroup* other = start->addGroup("Zeugnisnoten");
  ui::RibbonButton* otherButton = other->addLargeButton(b);
  QApplication::processEvents();

  EXPECT_LT(large->geometry().right(), s1->geometry().left());
  EXPECT_EQ(s1->x(), s2->x());
  EXPECT_EQ(s2->x(), s3->x());
  EXPECT_LT(s1->y(), s2->y());
  EXPECT_LT(s2->y(), s3->y());
  EXPECT_GT(s4->x(), s1->x());
  EXPECT_EQ(s4->y(), s1->y());
  // The small column must end no lower than the large button, and the group "Ausgabe" must end
  // before "Zeugnisnoten" begins.
  EXPECT_LE(s3->geometry().bottom(), large->geometry().bottom());
  EXPECT_LT(output->geometry().right(), other->geometry().left());
  EXPECT_TRUE(otherButton->isVisible());

  other->hide();  // a group hidden at run time takes its buttons along
  EXPECT_FALSE(otherButton->isVisible());
}

// A desktop that gives tool buttons and tab bars fonts of their own, as some do; the ribbon is built
// before its window is shown, with a page hidden as the main window hides its pages without a file.
class RibbonWidth : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tool buttons and tab bars get a 7-point serif font of their own. The first test checks that
    // ribbon buttons nonetheless use the ribbon's font.
    QApplication::setFont(QFont("DejaVu Serif", 7), "QToolButton");
    QApplication::setFont(QFont("DejaVu Serif", 7), "QTabBar");
    auto* column = new QVBoxLayout(&window);
    ribbon = new ui::Ribbon;
    column->addWidget(ribbon);
    column->addStretch(1);
    start = ribbon->addPage("AdvPageStart", "Start");
    help = ribbon->addPage("AdvPageHilfe", "Hilfe");
    ui::RibbonGroup* school = start->addGroup("Schule");
    school->addLargeButton(action("Schuldaten"));
    school->addLargeButton(action("Schülerdaten"));
    ui::RibbonGroup* small = start->addGroup("Markieren");
    for (const char* text : {"Alle markieren", "Keine", "Umkehren"}) small->addSmallButton(action(text));
    ui::RibbonGroup* helpGroup = help->addGroup("Hilfen zum Programm");
    info = action("Info");
    helpGroup->addLargeButton(info);
    helpGroup->addDropDown(action("Im Internet"), new QMenu(&window));
    helpGroup->addLargeButton(action("Fernwartung"));
    ribbon->addCornerAction(action("Hilfe"));
    // Start is hidden before the window is shown for the first time, so the layout is first
    // computed with only Hilfe visible.
    ribbon->setPageVisible(start, false);
    window.resize(1100, 400);
  }
  // Class fonts are cleared by setting the application's font.
  void TearDown() override { QApplication::setFont(QApplication::font()); }

  // Parented to the window, so the action is deleted along with it.
  QAction* action(const QString& text) { return new QAction(ui::icon("document-print"), text, &window); }

  // What the layout is made of: each part's size hint and caption lines, and where the shown parts are.
  QStringList layout() const {
    // The entries are: the ribbon's size hint; for each button its text, size hint and caption
    // lines joined by "|", plus " at x,y" relative to the ribbon when shown; each group's caption
    // and size hint; and the height of the tab bar hint. Any change in size or position changes
    // the list.
    QStringList parts{QString("ribbon %1x%2").arg(ribbon->sizeHint().width()).arg(ribbon->sizeHint().height())};
    for (const ui::RibbonButton* b : ribbon->findChildren<ui::RibbonButton*>()) {
      QString part = QString("%1 %2x%3 [%4]")
                         .arg(b->text())
                         .arg(b->sizeHint().width())
                         .arg(b->sizeHint().height())
                         .arg(b->captionLines().join('|'));
      if (b->isVisible()) part += QString(" at %1,%2").arg(b->mapTo(ribbon, QPoint()).x()).arg(b->mapTo(ribbon, QPoint()).y());
      parts << part;
    }
    for (const ui::RibbonPage* p : ribbon->pages())
      for (const ui::RibbonGroup* g : p->groups())
        parts << QString("%1 %2x%3").arg(g->caption()).arg(g->sizeHint().width()).arg(g->sizeHint().height());
    parts << QString("tabs %1").arg(ribbon->tabBar()->sizeHint().height());
    return parts;
  }

  QWidget window;
  ui::Ribbon* ribbon = nullptr;
  ui::RibbonPage* start = nullptr;
  ui::RibbonPage* help = nullptr;
  QAction* info = nullptr;
};

TEST_F(RibbonWidth, OneWidthKeepsOneLayoutThroughShowingPagesDialogsAndResizing) {
  // Sizes asked for before the window is shown are those it is then shown with.
  const QStringList hinted = layout();
  window.show();
  QApplication::processEvents();
  const QStringList shown = layout();
  // Strips the " at x,y" part, so sizes before and after showing can be compared directly.
  const auto unplaced = [](QStringList parts) {
    for (QString& p : parts) p = p.section(" at ", 0, 0);
    return parts;
  };
  EXPECT_EQ(unplaced(shown), hinted);
  for (const ui::RibbonButton* b : ribbon->findChildren<ui::RibbonButton*>())
    EXPECT_EQ(b->font().toString().toStdString(), ribbon->font().toString().toStdString()) << b->text().toStdString();

  // The hidden page shown for the first time and hidden again, as with a file opened and closed.
  ribbon->setPageVisible(start, true);
  ribbon->setCurrentPage(start);
  QApplication::processEvents();
  ribbon->setPageVisible(start, false);
  ribbon->setCurrentPage(help);
  QApplication::processEvents();
  EXPECT_EQ(layout(), shown);

  info->setEnabled(false);
  info->setEnabled(true);
  {
    QDialog dialog(&window);
    dialog.show();
    QApplication::processEvents();
  }
  window.resize(1600, 980);  // maximised and restored
  QApplication::processEvents();
  window.resize(1100, 400);
  QApplication::processEvents();
  EXPECT_EQ(layout(), shown);
}

TEST_F(RibbonWidth, AFontArrivingAfterTheRibbonWasBuiltDoesNotSplitIt) {
  QFont later = QApplication::font();
  // The application font grows by 3 points after the ribbon was built and before the window is
  // shown.
  later.setPointSize(later.pointSize() + 3);
  QApplication::setFont(later);  // the desktop's font, delivered after the window was built
  window.show();
  QApplication::processEvents();
  const QStringList shown = layout();
  ribbon->setPageVisible(start, true);  // a page shown for the first time
  ribbon->setCurrentPage(start);
  QApplication::processEvents();
  ribbon->setPageVisible(start, false);
  QApplication::processEvents();
  EXPECT_EQ(layout(), shown);
  // Buttons, groups and the tab bar must all end up with one font, the late one, so no part is
  // laid out in a font of its own.
  QSet<QString> fonts;
  for (const ui::RibbonButton* b : ribbon->findChildren<ui::RibbonButton*>()) fonts << b->font().toString();
  for (const ui::RibbonGroup* g : ribbon->findChildren<ui::RibbonGroup*>()) fonts << g->font().toString();
  fonts << ribbon->tabBar()->font().toString();
  EXPECT_EQ(fonts.size(), 1) << fonts.values().join(" / ").toStdString();
  EXPECT_EQ(ribbon->tabBar()->font().pointSize(), later.pointSize());  // the ribbon follows the late font
}

TEST_F(RibbonFixture, ControlsAfterAStretchSitAtTheRightEnd) {
  output->addLargeButton(newAction("Drucken"));
  // The stretch pushes the widget that follows it to the right. The box must stay a child of the
  // page, lie beyond half the ribbon's width (450) and sit to the right of the group.
  start->addStretch();
  QWidget* box = new QWidget;
  box->setFixedSize(120, 30);
  start->addWidget(box);
  QApplication::processEvents();
  EXPECT_EQ(box->parentWidget(), start);
  EXPECT_GT(box->x(), ribbon.width() / 2);
  EXPECT_LT(output->x(), box->x());
}

TEST_F(RibbonFixture, ACornerButtonTriggersItsAction) {
  QAction* about = newAction("Info");
  auto triggered = countTriggers(about);
  // A corner action becomes a Symbol button with no caption lines, and one click triggers it once.
  ui::RibbonButton* corner = ribbon.addCornerAction(about);
  EXPECT_EQ(corner->kind(), ui::RibbonButton::Kind::Symbol);
  EXPECT_TRUE(corner->captionLines().isEmpty());
  click(corner);
  EXPECT_EQ(*triggered, 1);
}

// ---- the application menu

class ApplicationMenuFixture : public RibbonFixture {
 protected:
  void SetUp() override {
    RibbonFixture::SetUp();
    // Parented to the ribbon. Open gets a note, a separator follows it, then Close, and Beenden is
    // added as a button rather than an entry.
    menu = new ui::ApplicationMenu(&ribbon);
    open = newAction("Kladdedatei öffnen...");
    close = newAction("Kladdedatei schließen");
    quit = newAction("Beenden");
    openEntry = menu->addEntry(open, "Eine vorhandene Datei öffnen");
    menu->addSeparator();
    closeEntry = menu->addEntry(close);
    quitButton = menu->addButton(quit);
  }

  ui::ApplicationMenu* menu = nullptr;
  QAction* open = nullptr;
  QAction* close = nullptr;
  QAction* quit = nullptr;
  QAbstractButton* openEntry = nullptr;
  QAbstractButton* closeEntry = nullptr;
  QAbstractButton* quitButton = nullptr;
};

TEST_F(ApplicationMenuFixture, TheApplicationButtonOpensTheMenu) {
  // The application button stays hidden until a menu is set and is hidden again when the menu is
  // removed. Its text is "Datei".
  EXPECT_FALSE(ribbon.applicationButton()->isVisible());
  ribbon.setApplicationMenu(menu);
  EXPECT_EQ(ribbon.applicationMenu(), menu);
  EXPECT_TRUE(ribbon.applicationButton()->isVisible());
  EXPECT_EQ(ribbon.applicationButton()->text(), "Datei");
  click(ribbon.applicationButton());
  EXPECT_TRUE(menu->isVisible());
  // Right under the button (the offscreen platform adds a frame of a few pixels).
  const QPoint under = ribbon.applicationButton()->mapToGlobal(QPoint(0, ribbon.applicationButton()->height()));
  // The menu's top-left corner must lie within 8 pixels (Manhattan distance) of the button's
  // bottom-left corner.
  EXPECT_LE((menu->geometry().topLeft() - under).manhattanLength(), 8);
  key(menu, Qt::Key_Escape);
  EXPECT_FALSE(menu->isVisible());

  // Alt+D opens it from anywhere in the window, as the "Datei" menu of a menu bar does.
  QApplication::setActiveWindow(&ribbon);
  QKeyEvent altD(QEvent::KeyPress, Qt::Key_D, Qt::AltModifier, "d");
  QApplication::sendEvent(ribbon.page("AdvPageStart"), &altD);
  EXPECT_TRUE(menu->isVisible());
  key(menu, Qt::Key_Escape);
  EXPECT_FALSE(menu->isVisible());

  ribbon.setApplicationMenu(nullptr);
  EXPECT_FALSE(ribbon.applicationButton()->isVisible());
}

TEST_F(ApplicationMenuFixture, EntriesAndButtonsCloseTheMenuAndTrigger) {
  struct Case {
    QAction* action;
    QAbstractButton* item;
  };
  // For each item in turn: open the menu, click the item, and check the trigger count and whether
  // the menu was still visible when the action ran.
  for (const Case& c : {Case{open, openEntry}, Case{close, closeEntry}, Case{quit, quitButton}}) {
    auto triggered = countTriggers(c.action);
    bool openWhenTriggered = true;
    // The lambda holds openWhenTriggered by reference. Disconnecting at the end of each pass stops
    // later triggers from writing to a variable that has gone out of scope.
    auto conn = QObject::connect(c.action, &QAction::triggered, [&] { openWhenTriggered = menu->isVisible(); });
    menu->popup(QPoint(10, 10));
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->buttonFor(c.action), c.item);
    click(c.item);
    EXPECT_EQ(*triggered, 1) << c.action->text().toStdString();
    EXPECT_FALSE(openWhenTriggered) << "the menu closes before the command runs";
    EXPECT_FALSE(menu->isVisible());
    QObject::disconnect(conn);
  }
}

TEST_F(ApplicationMenuFixture, EntriesFollowTheirAction) {
  menu->popup(QPoint(10, 10));
  // The entry shows the action's text without the trailing "...". Its visibility, enabled state
  // and text follow the action, and a click on a disabled entry triggers nothing.
  EXPECT_EQ(openEntry->text(), "Kladdedatei öffnen");
  close->setVisible(false);
  EXPECT_FALSE(closeEntry->isVisible());
  close->setVisible(true);
  EXPECT_TRUE(closeEntry->isVisible());
  open->setEnabled(false);
  EXPECT_FALSE(openEntry->isEnabled());
  auto triggered = countTriggers(open);
  click(openEntry);
  EXPECT_EQ(*triggered, 0);
  close->setText("Datei schließen");
  EXPECT_EQ(closeEntry->text(), "Datei schließen");
}

TEST_F(ApplicationMenuFixture, TheKeyboardMovesThroughTheEntries) {
  auto triggered = countTriggers(close);
  menu->popup(QPoint(10, 10));
  // The popup puts focus on the first entry. Down moves past the separator to Close, and Return
  // triggers Close and shuts the menu.
  EXPECT_TRUE(openEntry->hasFocus());
  key(menu, Qt::Key_Down);
  EXPECT_TRUE(closeEntry->hasFocus());
  key(menu, Qt::Key_Return);
  EXPECT_EQ(*triggered, 1);
  EXPECT_FALSE(menu->isVisible());
}

TEST_F(ApplicationMenuFixture, TheSideListReportsTheChosenItem) {
  std::vector<int> chosen;
  QObject::connect(menu, &ui::ApplicationMenu::sideItemChosen, [&](int i) { chosen.push_back(i); });
  // Two side items take the indexes 0 and 1, so sideItem(2) is null. A click on item 1 emits 1 and
  // closes the menu.
  menu->setSideList("Zuletzt verwendete Dateien", {"/tmp/a.klwkd", "/tmp/b.klwkd"});
  menu->popup(QPoint(10, 10));
  const int wide = menu->width();
  ASSERT_NE(menu->sideItem(1), nullptr);
  EXPECT_EQ(menu->sideItem(2), nullptr);
  EXPECT_TRUE(menu->sideItem(1)->isVisible());
  click(menu->sideItem(1));
  EXPECT_EQ(chosen, std::vector<int>{1});
  EXPECT_FALSE(menu->isVisible());

  // With an empty side list there are no items, and the menu is narrower than it was with the
  // list.
  menu->setSideList("Zuletzt verwendete Dateien", {});
  menu->popup(QPoint(10, 10));
  EXPECT_EQ(menu->sideItem(0), nullptr);
  EXPECT_LT(menu->width(), wide);
}

// ---- hints and icons

TEST(RibbonHint, TitleAndNoteBecomeRichTextPlainNoteStaysPlain) {
  // The title becomes bold, and the note is HTML-escaped (quotes and angle brackets) with each
  // newline turned into <br>. With no title, the note comes back as the same plain string.
  const QString hint = ui::hintText("Zensurenübersicht", "Zeigt alle Noten.\n\nEingabe im Fenster \"Eingabe\" <hier>");
  EXPECT_TRUE(Qt::mightBeRichText(hint));
  EXPECT_TRUE(hint.contains("<b>Zensurenübersicht</b>"));
  EXPECT_TRUE(hint.contains("Zeigt alle Noten.<br><br>Eingabe im Fenster &quot;Eingabe&quot; &lt;hier&gt;"));
  EXPECT_EQ(ui::hintText({}, "Softwareupdates installieren"), "Softwareupdates installieren");
}

TEST_F(RibbonFixture, HoveringAButtonShowsItsHint) {
  // A display time is set first, then a ToolTip help event is sent straight to the button, as
  // hovering does. The tooltip text must equal hintText, and it is hidden afterwards so that it
  // does not carry over into later tests.
  ui::setHintDisplayTime(7500);
  QAction* print = newAction("Drucken");
  ui::setHint(print, "Drucken", "Listen und Zeugnisse drucken");
  ui::RibbonButton* button = output->addLargeButton(print);
  QApplication::processEvents();
  const QPoint at = button->rect().center();
  QHelpEvent hover(QEvent::ToolTip, at, button->mapToGlobal(at));
  QApplication::sendEvent(button, &hover);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), ui::hintText("Drucken", "Listen und Zeugnisse drucken"));
  QToolTip::hideText();
}

// Every symbol the main window, its menus, grid and status bar ask for.
const char* const kExpectedIcons[] = {
    // Datei menu and files
    "document-new", "document-open", "document-open-recent", "document-save", "document-save-as", "document-close",
    "document-print", "application-pdf", "folder-sync", "backup", "application-exit", "configure",
    // Start page: school data, pupils, grades, filter
    "user-properties", "system-users", "document-edit", "view-form-table", "edit-find", "view-filter",
    // Zusatzfunktionen: exchange, forms, texts, tools
    "document-export", "document-import", "x-office-document", "insert-text", "edit-delete", "edit-entry", "go-up",
    "office-chart-bar",
    // Hilfe
    "help-about", "help-contents", "internet-web-browser", "preferences-desktop-remote-desktop",
    "system-software-update", "user-desktop",
    // grid menu, grid symbols, status bar
    "checkbox", "object-locked", "object-unlocked", "emblem-important", "emblem-favorite", "view-refresh",
    "view-sort-ascending", "view-calendar", "server-database"};

TEST(RibbonIcons, EveryExpectedNameHasARealSymbol) {
  // Each name must be known, give a non-null icon, and render at 32 by 32 with at least one pixel
  // that is not fully transparent. The scan stops at the first such pixel.
  for (const char* name : kExpectedIcons) {
    EXPECT_TRUE(ui::hasIcon(name)) << name;
    const QIcon icon = ui::icon(name);
    EXPECT_FALSE(icon.isNull()) << name;
    const QImage image = icon.pixmap(32, 32).toImage();
    ASSERT_FALSE(image.isNull()) << name;
    bool painted = false;
    for (int y = 0; y < image.height() && !painted; ++y)
      for (int x = 0; x < image.width() && !painted; ++x) painted = qAlpha(image.pixel(x, y)) > 0;
    EXPECT_TRUE(painted) << name;
  }
}

TEST(RibbonIcons, AnUnknownNameGetsTheNeutralSymbol) {
  // An unknown name and an empty name are both reported as unknown. Each still gets a non-null
  // icon, and both render to the same image.
  EXPECT_FALSE(ui::hasIcon("klw-kein-symbol"));
  EXPECT_FALSE(ui::hasIcon(""));
  EXPECT_FALSE(ui::icon("klw-kein-symbol").isNull());
  EXPECT_FALSE(ui::icon("").pixmap(16, 16).isNull());
  EXPECT_EQ(ui::icon("klw-kein-symbol").pixmap(16, 16).toImage(), ui::icon("").pixmap(16, 16).toImage());
}

}  // namespace

TEST_F(ApplicationMenuFixture, TheMenuTakesTheSizeOfWhatItShows) {
  const QPoint at = ribbon.mapToGlobal(QPoint(0, 0));
  // The menu is measured with a long side-list entry. The list is then removed and the Close entry
  // hidden before the menu is shown again.
  menu->setSideList("Zuletzt verwendete Datei", {"Eine Datei mit einem recht langen Namen für die Liste.klwkd"});
  menu->popup(at, nullptr);
  const QSize withList = menu->size();
  menu->hide();
  menu->setSideList({}, {});
  close->setVisible(false);
  menu->popup(at, nullptr);
  // Without the list it must be narrower and no taller, and it must take exactly its size hint.
  EXPECT_LT(menu->width(), withList.width());
  EXPECT_LT(menu->height(), withList.height() + 1);
  EXPECT_EQ(menu->size(), menu->sizeHint());
  menu->hide();
  // With Close visible again, the menu must still match its size hint, and the entry must get at
  // least its own hinted height.
  close->setVisible(true);
  menu->popup(at, nullptr);
  EXPECT_EQ(menu->size(), menu->sizeHint());
  EXPECT_GE(closeEntry->height(), closeEntry->sizeHint().height());
  menu->hide();
}
