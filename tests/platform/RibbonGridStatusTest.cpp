// The symbol columns of a pupil grid over a real encrypted file, and the status bar panels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTableView>

#include "platform/db/Dataset.h"
#include "platform/db/TableModel.h"
#include "platform/ui/GridSymbols.h"
#include "platform/ui/StatusBar.h"
#include "tests/platform/DbTestSupport.h"

namespace {

// Sends one synthetic mouse event of the given type straight to the widget. The point is in widget
// coordinates, and the global position is derived with mapToGlobal. The button causing the event
// is always the left one. The held-buttons state is NoButton for a release and LeftButton for a
// press or double click, so a release reports that nothing is held any more.
void mouse(QWidget* w, QEvent::Type type, const QPoint& at) {
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// A press followed by a release at the same point. The tests send it to the viewport because view
// cells live in viewport coordinates.
void clickAt(QWidget* w, const QPoint& at) {
  mouse(w, QEvent::MouseButtonPress, at);
  mouse(w, QEvent::MouseButtonRelease, at);
}

// A grid with the mark column M (check box) over table Schueler of an encrypted file.
class RibbonGrid : public test::DbTest {
 protected:
  // The file at the DbTest path holds two rows: Adler with M 0 and MLock 0, and Becker with M 1
  // and MLock 1. Because the dataset is ordered by Name, model row 0 is Adler and row 1 is Becker,
  // which every test below relies on.
  void SetUp() override {
    ASSERT_TRUE(conn.open(path, "geheim", true));
    ASSERT_TRUE(conn.exec(
        "CREATE TABLE Schueler (ID INTEGER PRIMARY KEY AUTOINCREMENT, M BOOLEAN, Name VARCHAR(60), MLock BOOLEAN);"
        "INSERT INTO Schueler (M, Name, MLock) VALUES (0, 'Adler', 0), (1, 'Becker', 1)"));
    ds.setTable("Schueler");
    ASSERT_TRUE(ds.setIndexFieldNames("Name"));
    ASSERT_TRUE(ds.open());
    // Only column 0 (M) gets the check-box delegate, and the view owns it through its parent. The
    // view is shown and events are processed so that visualRect returns real geometry before any
    // click is placed.
    view.setModel(&model);
    view.setItemDelegateForColumn(0, new ui::CheckBoxDelegate(&view));
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.resize(400, 200);
    view.show();
    QApplication::processEvents();
  }

  // Gives the centre of the cell's rect in viewport coordinates, the same space in which clickAt
  // delivers its events.
  QPoint centreOf(int row, int column) { return view.visualRect(model.index(row, column)).center(); }
  // Reads M back from the file with its own query, so a test sees whether a toggle reached the
  // database and not only the model. Returns -1 when the query fails or no row has that name.
  int markOf(const QString& name) {
    db::Query q(&conn, "SELECT M FROM Schueler WHERE Name = :Name");
    q.setParam("Name", name);
    return q.open() && !q.eof() ? q.valueAt(0).toInt() : -1;
  }

  db::Dataset ds{&conn};
  // Model column 0 is M, column 1 is Name and column 2 is MLock, so the index (row, 0) is always a
  // mark cell.
  db::TableModel model{&ds, {{"M"}, {"Name", "Name"}, {"MLock"}}};
  QTableView view;
};

// Two clicks on Adler's mark cell go 0 → 1 → 0 in the file, and flagOf reads the model side as set
// in between. A click on Becker's Name cell (row 1, column 1) must leave his M at 1.
TEST_F(RibbonGrid, AClickOnTheMarkCellTogglesTheMarkInTheFile) {
  clickAt(view.viewport(), centreOf(0, 0));
  EXPECT_EQ(markOf("Adler"), 1);
  EXPECT_TRUE(ui::flagOf(model.index(0, 0)));
  clickAt(view.viewport(), centreOf(0, 0));
  EXPECT_EQ(markOf("Adler"), 0);
  clickAt(view.viewport(), centreOf(1, 1));  // another column: no toggle
  EXPECT_EQ(markOf("Becker"), 1);
}

// Space on the current cell (Becker, M) toggles 1 → 0. The press, release, double-click and
// release that a real double click produces must toggle Adler only once, taking him from 0 to 1,
// not back to 0.
TEST_F(RibbonGrid, SpaceTogglesAndADoubleClickTogglesOnce) {
  view.setCurrentIndex(model.index(1, 0));
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
  QApplication::sendEvent(&view, &space);
  EXPECT_EQ(markOf("Becker"), 0);

  const QPoint at = centreOf(0, 0);
  mouse(view.viewport(), QEvent::MouseButtonPress, at);
  mouse(view.viewport(), QEvent::MouseButtonRelease, at);
  mouse(view.viewport(), QEvent::MouseButtonDblClick, at);
  mouse(view.viewport(), QEvent::MouseButtonRelease, at);
  EXPECT_EQ(markOf("Adler"), 1);
}

// Column 0 keeps the check-box delegate after the model is swapped. The item is checked but lacks
// ItemIsUserCheckable, so a click must leave it Checked.
TEST_F(RibbonGrid, AReadOnlyGridDoesNotToggle) {
  QStandardItemModel fixed(1, 1);
  auto* item = new QStandardItem;
  item->setCheckState(Qt::Checked);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);  // shown, not user-checkable
  fixed.setItem(0, 0, item);
  view.setModel(&fixed);
  clickAt(view.viewport(), view.visualRect(fixed.index(0, 0)).center());
  EXPECT_EQ(item->checkState(), Qt::Checked);
}

// flagOf must read a set flag from a check state, an int, a "1" string or a bool. A null variant,
// an empty string, "0" and an invalid index must all read as unset.
TEST(RibbonFlags, TrueValuesOfEveryKind) {
  struct Case {
    QVariant value;
    int role;
    bool flag;
  };
  const Case cases[] = {
      {Qt::Checked, Qt::CheckStateRole, true}, {Qt::Unchecked, Qt::CheckStateRole, false},
      {1, Qt::EditRole, true},                 {0, Qt::EditRole, false},
      {"1", Qt::EditRole, true},               {"0", Qt::EditRole, false},
      {true, Qt::EditRole, true},              {QVariant(), Qt::EditRole, false},
      {"", Qt::EditRole, false},
  };
  for (const Case& c : cases) {
    // A fresh one-cell model for each case, so a value stored under CheckStateRole cannot linger
    // into a later EditRole case.
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), c.value, c.role);
    EXPECT_EQ(ui::flagOf(model.index(0, 0)), c.flag) << c.value.toString().toStdString();
  }
  EXPECT_FALSE(ui::flagOf(QModelIndex()));
}

// Paints one cell of column 0 into an image and tells where the red symbol landed.
struct Painted {
  // Set when a pure-red pixel is found in the band 0–30, 45–75 or 90–120 of the middle pixel row.
  // The strips 30–45 and 75–90 are never examined.
  bool left = false;
  bool middle = false;
  bool right = false;
};

// One cell of column 0, painted 120 by 30 pixels on white.
QImage paintedCell(ui::SymbolDelegate& delegate, QStandardItemModel& model, int row) {
  // A white ARGB32 image, so any red pixel can only come from the delegate. With no view behind
  // the delegate, the style option is filled by hand: the whole image as the rect, the enabled
  // state, and the application font and palette.
  QImage image(120, 30, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  QStyleOptionViewItem option;
  option.rect = image.rect();
  option.state = QStyle::State_Enabled;
  option.font = QApplication::font();
  option.palette = QApplication::palette();
  delegate.paint(&painter, option, model.index(row, 0));
  // The painter is ended before the image is returned, so all painting has landed in it.
  painter.end();
  return image;
}

// Scans only y = 15, the middle row of the 30-pixel cell. For example, a 16-pixel symbol aligned
// left falls inside 0–30, and one aligned right falls inside 90–120.
Painted paintCell(ui::SymbolDelegate& delegate, QStandardItemModel& model, int row) {
  const QImage image = paintedCell(delegate, model, row);
  auto redIn = [&](int from, int to) {
    for (int x = from; x < to; ++x)
      if (image.pixelColor(x, 15) == Qt::red) return true;
    return false;
  };
  // The three bands in the order left, middle, right, matching the fields of Painted.
  return {redIn(0, 30), redIn(45, 75), redIn(90, 120)};
}

// The second argument of addSymbol names the column that holds the flag. Row 0 has column 1 = 1
// and column 2 = 0. Row 1 has column 1 = 0 and column 2 Checked. So the left symbol, watching
// column 1, shows only on row 0, and the right symbol, watching column 2, shows only on row 1 and
// never on the left.
TEST(RibbonSymbols, ASymbolShowsWhereItsFlagIsSet) {
  QPixmap red(16, 16);
  red.fill(Qt::red);
  QStandardItemModel model(2, 3);
  model.setData(model.index(0, 0), "7a");
  model.setData(model.index(0, 1), 1);
  model.setData(model.index(0, 2), 0);
  model.setData(model.index(1, 0), "7b");
  model.setData(model.index(1, 1), 0);
  model.setData(model.index(1, 2), Qt::Checked, Qt::CheckStateRole);

  ui::SymbolDelegate left;
  left.addSymbol(QIcon(red), 1, Qt::AlignLeft);
  EXPECT_TRUE(paintCell(left, model, 0).left);
  EXPECT_FALSE(paintCell(left, model, 1).left);

  ui::SymbolDelegate right;
  right.addSymbol(QIcon(red), 2, Qt::AlignRight);
  EXPECT_FALSE(paintCell(right, model, 0).right);
  EXPECT_TRUE(paintCell(right, model, 1).right);
  EXPECT_FALSE(paintCell(right, model, 1).left);

  // The text is painted beside the symbol, and without one.
  auto darkIn = [&](int row) {
    // Looks for any dark pixel (lightness below 100) in the left 60 columns, where the text "7a"
    // or "7b" is drawn. Row 1 shows the right symbol and row 0 has none, so both cases are
    // covered.
    const QImage image = paintedCell(right, model, row);
    for (int x = 0; x < 60; ++x)
      for (int y = 0; y < 30; ++y)
        if (image.pixelColor(x, y).lightness() < 100) return true;
    return false;
  };
  EXPECT_TRUE(darkIn(0));
  EXPECT_TRUE(darkIn(1));

  // With no column given, the symbol follows the cell's own value: "1" shows it and "0" does not.
  // With no alignment given, it lands in the middle band.
  QStandardItemModel own(2, 1);
  own.setData(own.index(0, 0), "1");
  own.setData(own.index(1, 0), "0");
  ui::SymbolDelegate middle;
  middle.addSymbol(QIcon(red));
  EXPECT_TRUE(paintCell(middle, own, 0).middle);
  EXPECT_FALSE(paintCell(middle, own, 1).middle);
}

// A text module whose text just filled the usual cell's width was painted a line taller than its row,
// its first and last line cut: the row is measured at the width the text is painted in.
TEST(RibbonSymbols, WrappedRowsHoldTheTextAsItIsPainted) {
  QPixmap red(16, 16);
  red.fill(Qt::red);
  // 80 rows whose texts grow by one "Wort" every two rows and end in 0 to 6 x's. Many rows
  // therefore end close to a wrap point. Odd rows get "1" in column 1, which shows the star at the
  // right of column 0.
  QTableWidget grid(80, 2);
  grid.setWordWrap(true);
  grid.setColumnWidth(0, 300);
  ui::SymbolDelegate star(&grid);
  star.addSymbol(QIcon(red), 1, Qt::AlignRight);
  grid.setItemDelegateForColumn(0, &star);
  for (int r = 0; r < grid.rowCount(); ++r) {
    grid.setItem(r, 0, new QTableWidgetItem(QString("Wort ").repeated(r / 2 + 1).trimmed() + QString("x").repeated(r % 7)));
    grid.setItem(r, 1, new QTableWidgetItem(r % 2 ? "1" : "0"));
  }
  grid.resizeRowsToContents();
  const QFontMetrics fm(grid.font());
  for (int r = 0; r < grid.rowCount(); ++r) {
    // The width the text really gets. Row 1: 300 − 1 − 8 − 18 = 273. Row 0 has no star: 300 − 1 −
    // 8 = 291.
    const int painted = 300 - 1 - 8 - (r % 2 ? 16 + 2 : 0);  // grid line, margins, the star and its gap
    // A rect of height 1 << 20 leaves the height unbounded, so boundingRect returns the full
    // wrapped height of the text at that width.
    const QRect text = fm.boundingRect(QRect(0, 0, painted, 1 << 20), Qt::AlignLeft | Qt::TextWordWrap, grid.item(r, 0)->text());
    EXPECT_GE(grid.rowHeight(r), text.height()) << grid.item(r, 0)->text().toStdString();
  }
}

TEST(RibbonSymbols, TheLockDelegateWatchesItsColumn) {
  QStandardItemModel model(1, 3);
  model.setData(model.index(0, 0), "1001");
  model.setData(model.index(0, 2), 1);
  // The lock delegate watches column 2 of the same row. Ownership stays with the unique_ptr
  // because no parent is given.
  std::unique_ptr<ui::SymbolDelegate> lock(ui::newLockDelegate(2, nullptr));
  QImage locked(120, 30, QImage::Format_ARGB32);
  QImage open(120, 30, QImage::Format_ARGB32);
  // The first pass paints with column 2 = 1 into locked. The setData at the end of each pass
  // switches it to 0, so the second pass paints open.
  for (QImage* image : {&locked, &open}) {
    image->fill(Qt::white);
    QPainter painter(image);
    QStyleOptionViewItem option;
    option.rect = image->rect();
    option.state = QStyle::State_Enabled;
    lock->paint(&painter, option, model.index(0, 0));
    model.setData(model.index(0, 2), 0);
  }
  // Only the leftmost 24 by 30 pixels are compared, the area where the two images must differ.
  EXPECT_NE(locked.copy(0, 0, 24, 30), open.copy(0, 0, 24, 30));
}

// ---- status bar

// The mean lightness of the scroll bar's pixels between the fractions AVon and ABis of its height.
int lightness(const QImage& AImage, double AVon, double ABis) {
  // Averages only the middle half of the width, over rows from AVon × height up to (not including)
  // ABis × height. For example, at a height of 200, the range 0.0–0.1 covers rows 0 to 19. An
  // empty range returns 0.
  qint64 sum = 0, n = 0;
  for (int y = int(AImage.height() * AVon); y < int(AImage.height() * ABis); ++y)
    for (int x = AImage.width() / 4; x < AImage.width() * 3 / 4; ++x, ++n) sum += QColor(AImage.pixel(x, y)).lightness();
  return n ? int(sum / n) : 0;
}

TEST(RibbonGridScrollBar, TheDarkHandleStandsWhereTheViewStands) {
  // With 200 rows in a 300-pixel-high view, the list cannot fit, so the bar has a range to move
  // over.
  QStandardItemModel model(200, 2);
  QTableView view;
  view.setModel(&model);
  view.setStyleSheet(ui::gridScrollBarStyle());
  view.resize(300, 300);
  view.show();
  QApplication::processEvents();
  QScrollBar* bar = view.verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  // At the top of the list the handle is the dark part at the top of the bar, and the other way round.
  bar->setValue(0);
  QImage bild = bar->grab().toImage();
  // At value 0, the top tenth must be more than 20 lightness units darker than the lower half. At
  // the maximum, the bottom tenth must be darker than the upper half by the same margin.
  EXPECT_LT(lightness(bild, 0.0, 0.1), lightness(bild, 0.5, 1.0) - 20);
  bar->setValue(bar->maximum());
  bild = bar->grab().toImage();
  EXPECT_LT(lightness(bild, 0.9, 1.0), lightness(bild, 0.0, 0.5) - 20);
}

TEST(RibbonStatusBar, PanelsTakeTextAndSymbolsByIndex) {
  ui::StatusBar status;
  // addPanel returns the indexes 0, 1, 2 in the order the panels are added.
  EXPECT_EQ(status.addPanel(110), 0);
  EXPECT_EQ(status.addPanel(200, true), 1);
  EXPECT_EQ(status.addPanel(60), 2);
  EXPECT_EQ(status.panelCount(), 3);
  status.resize(900, 26);
  status.show();
  QApplication::processEvents();

  // Each panel's text reads back exactly as set, leading space included. Panel 2 was never given a
  // text and reads as empty.
  status.setPanelText(0, " 5.3.2021");
  status.setPanelText(1, " 27 Schüler");
  EXPECT_EQ(status.panelText(0), " 5.3.2021");
  EXPECT_EQ(status.panelText(1), " 27 Schüler");
  EXPECT_EQ(status.panelText(2), "");

  QPixmap symbol(16, 16);
  symbol.fill(Qt::blue);
  EXPECT_FALSE(status.hasPanelSymbol(2));
  // Setting a null QIcon removes the panel's symbol again.
  status.setPanelSymbol(2, QIcon(symbol));
  EXPECT_TRUE(status.hasPanelSymbol(2));
  status.setPanelSymbol(2, QIcon());
  EXPECT_FALSE(status.hasPanelSymbol(2));

  status.setPanelHint(1, "Anklicken");
  EXPECT_EQ(status.panel(1)->toolTip(), "Anklicken");

  // Indexes that name no panel change nothing.
  status.setPanelText(7, "x");
  // The indexes 7 and −1 name no panel. Both setters leave everything unchanged, the getters read
  // an empty string or false, and panel(3) is null since only 0 to 2 exist.
  status.setPanelSymbol(-1, QIcon(symbol));
  EXPECT_EQ(status.panelText(7), "");
  EXPECT_FALSE(status.hasPanelSymbol(-1));
  EXPECT_EQ(status.panel(3), nullptr);

  // Panels 0 and 2 keep the widths they were added with. Panel 1, added with true, must get more
  // than 500 of the 900 pixels, which leaves it most of the 730 not taken by the other two.
  EXPECT_EQ(status.panel(0)->width(), 110);
  EXPECT_EQ(status.panel(2)->width(), 60);
  EXPECT_GT(status.panel(1)->width(), 500);
}

TEST(RibbonStatusBar, AClickOnAPanelReportsItsIndex) {
  ui::StatusBar status;
  status.addPanel(100);
  status.addPanel(100);
  status.setPanelText(1, "Filter EIN");
  status.resize(400, 26);
  status.show();
  QApplication::processEvents();
  std::vector<int> clicked;
  // Records each emitted index, so the order of the clicks can be checked.
  QObject::connect(&status, &ui::StatusBar::panelClicked, [&](int i) { clicked.push_back(i); });
  // Each click goes to the panel widget itself at a local point, and panelClicked must report 1,
  // then 0.
  clickAt(status.panel(1), {20, 8});
  clickAt(status.panel(0), {20, 8});
  EXPECT_EQ(clicked, (std::vector<int>{1, 0}));
}

}  // namespace
