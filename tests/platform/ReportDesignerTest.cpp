// The report designer: the editing model, the design sheet under the mouse, the property panel, undo,
// preview, saving to a file or through the caller, and a designed template printed to PDF.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include "platform/report/DesignCanvas.h"
#include "platform/report/DesignerWindow.h"
#include "platform/report/Output.h"
#include "platform/report/PreviewWidget.h"
#include "platform/report/PreviewWindow.h"
#include "tests/platform/ReportTestSupport.h"
#include "tests/support/PdfTools.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/Widgets.h"

namespace {

using report::BandType;
using report::ObjectKind;
using report::TemplateEditor;
using test::child;

// Collects the band names of one page in stored order, so a test can check the whole band order in
// a single expectation.
QStringList bandNames(const report::PageDef& page) {
  QStringList names;
  for (const report::BandDef& b : page.bands) names << b.name;
  return names;
}

// A fresh editor holds an A4 portrait page with 10 mm margins and no bands, is unmodified and has
// nothing to undo. Adding an object names it Text1, selects it and marks the editor as modified.
TEST(ReportTemplateEditor, NewTemplatesAreA4WithTenMillimetreMarginsAndASansFontOfTenPoints) {
  TemplateEditor e;
  const report::PageDef& page = e.page();
  EXPECT_EQ(page.paperSize(), QSizeF(210, 297));
  EXPECT_EQ(page.orientation, QPageLayout::Portrait);
  EXPECT_EQ(page.margins, QMarginsF(10, 10, 10, 10));
  EXPECT_TRUE(page.bands.isEmpty());
  EXPECT_FALSE(e.isModified());
  EXPECT_FALSE(e.canUndo());

  // addBand returns the new band's index, which addObject takes together with a rect in
  // millimetres measured from that band's top-left corner.
  const int band = e.addBand(BandType::MasterData);
  const int text = e.addObject(band, ObjectKind::Text, QRectF(5, 1, 40, 6));
  const report::ObjectDef& o = *e.object(band, text);
  EXPECT_EQ(o.name, "Text1");
  EXPECT_EQ(o.style.fontSize, 10);
  EXPECT_TRUE(o.style.fontFamily.contains("Sans"));
  EXPECT_EQ(e.selection(), (TemplateEditor::Selection{band, text}));
  EXPECT_TRUE(e.isModified());
}

// The bands are added out of order. The expected list shows that each type gets a fixed slot
// (title, page header, group headers, data, group footer, summary, page footer), and that a second
// band of a type takes the next number, as in Gruppenkopf2.
TEST(ReportTemplateEditor, BandsGoWhereTheirTypeBelongsAndEveryChangeCanBeUndone) {
  TemplateEditor e;
  e.addBand(BandType::PageFooter);
  e.addBand(BandType::MasterData);
  e.addBand(BandType::Title);
  e.addBand(BandType::GroupHeader);
  e.addBand(BandType::GroupFooter);
  e.addBand(BandType::Summary);
  e.addBand(BandType::PageHeader);
  e.addBand(BandType::GroupHeader);
  EXPECT_EQ(bandNames(e.page()), (QStringList{"Berichtstitel1", "Seitenkopf1", "Gruppenkopf1", "Gruppenkopf2", "Daten1",
                                              "Gruppenfuss1", "Zusammenfassung1", "Seitenfuss1"}));
  // The state with the eight bands, which the undo steps below must reach again.
  const report::Template eightBands = e.layout();

  // An object moved onto another band's area changes band; undo and redo walk the steps back and forth.
  const int data = 4;
  // The requested rect is 7 mm high, but a line keeps only its width, so its height becomes 0.
  const int line = e.addObject(data, ObjectKind::Line, QRectF(0, 3, 50, 7));
  EXPECT_EQ(e.object(data, line)->rect, QRectF(0, 3, 50, 0));  // a new line is horizontal
  const int box = e.addObject(data, ObjectKind::CheckBox, QRectF(60, 1, 4, 4));
  const report::Template withObjects = e.layout();
  // A point in sheet coordinates, 20 mm right and 2 mm down from the summary band's corner. The
  // move turns it back into the band-relative top-left (20, 2) and selects the object at its new
  // place.
  const QPointF inSummary = e.bandArea(6).topLeft() + QPointF(20, 2);
  EXPECT_TRUE(e.moveObjectTo(data, box, inSummary));
  EXPECT_EQ(e.page().bands[data].objects.size(), 1);
  ASSERT_EQ(e.page().bands[6].objects.size(), 1);
  EXPECT_EQ(e.page().bands[6].objects[0].rect, QRectF(20, 2, 4, 4));
  EXPECT_EQ(e.selection(), (TemplateEditor::Selection{6, 0}));
  // Removing the title band is the fourth change after eightBands: line, check box, move, removal.
  EXPECT_TRUE(e.removeBand(0));
  EXPECT_FALSE(e.setObjectRect(9, 0, {}));  // no such band: nothing changes, nothing to undo

  // The first two undos take back the removal and the move, which leaves the state just after the
  // check box was added.
  EXPECT_TRUE(e.undo());
  EXPECT_TRUE(e.undo());
  EXPECT_EQ(e.layout(), withObjects);
  // Two more undos take back the check box and the line.
  EXPECT_TRUE(e.undo());
  EXPECT_TRUE(e.undo());
  EXPECT_EQ(e.layout(), eightBands);
  // Redo replays the line and the check box in their original order.
  EXPECT_TRUE(e.redo());
  EXPECT_TRUE(e.redo());
  EXPECT_EQ(e.layout(), withObjects);
  e.addBand(BandType::Child);  // a new change ends the redo steps
  EXPECT_FALSE(e.canRedo());
  EXPECT_EQ(e.page().bands[6].type, BandType::Child);  // after the data band and its footers
  // Child bands are numbered like the others, starting at 1.
  EXPECT_EQ(e.page().bands[6].name, "Anhang1");

  // setSaved marks the current state as saved, so any undo after it counts as a change again.
  e.setSaved();
  EXPECT_FALSE(e.isModified());
  e.undo();
  EXPECT_TRUE(e.isModified());
}

// Each band sits below its own caption. Caption 0 spans y 10 to 15, so kCaptionHeight is 5. Band 0
// spans 15 to 25, caption 1 spans 25 to 30, and band 1 spans 30 to 36.
TEST(ReportTemplateEditor, TheSheetStacksTheBandsBelowTheirCaptionsAndFindsWhatLiesUnderAPoint) {
  TemplateEditor e;
  e.addBand(BandType::Title);       // height 10
  e.addBand(BandType::MasterData);  // height 6
  // x 10 and width 190 come from the 10 mm margins on 210 mm paper: 210 − 10 − 10 = 190.
  EXPECT_EQ(e.captionArea(0), QRectF(10, 10, 190, TemplateEditor::kCaptionHeight));
  EXPECT_EQ(e.bandArea(0), QRectF(10, 15, 190, 10));
  EXPECT_EQ(e.bandArea(1), QRectF(10, 30, 190, 6));
  e.addObject(1, ObjectKind::Text, QRectF(20, 1, 30, 4));
  e.addObject(1, ObjectKind::Line, QRectF(0, 5, 190, 0));
  int band = -1, object = -1;
  // (35, 33) lies inside the text: the band corner (10, 30) plus (20, 1) spans 30 to 60 across and
  // 31 to 35 down.
  EXPECT_TRUE(e.objectAt({35, 33}, band, object));
  EXPECT_EQ(std::pair(band, object), std::pair(1, 0));
  // The line lies at y 30 + 5 = 35. A point 0.6 mm off still hits it, so a line is found within a
  // tolerance rather than only on its zero-height rect.
  EXPECT_TRUE(e.objectAt({100, 35.6}, band, object));  // near the line
  EXPECT_EQ(std::pair(band, object), std::pair(1, 1));
  // This point lies in band 0, which holds no objects, so nothing is found.
  EXPECT_FALSE(e.objectAt({100, 20}, band, object));
  // y 12 falls in caption 0 (10 to 15). y 40 lies below band 1, which ends at 36, so no band is
  // found there.
  EXPECT_EQ(e.bandAt({100, 12}), 0);  // the caption belongs to its band
  EXPECT_EQ(e.bandAt({100, 40}), -1);

  // Bands taller than the paper make the sheet longer.
  report::BandDef tall = *e.band(1);
  tall.height = 400;
  e.setBand(1, tall);
  EXPECT_GT(e.sheetSize().height(), 400);
  // A tall band lengthens the sheet, but its width stays the paper width.
  EXPECT_EQ(e.sheetSize().width(), 210);
}

// ---- the window

class ReportDesigner : public ::testing::Test {
 protected:
  // The window is shown and pending events are processed before the canvas is taken, so that
  // toPixels works on a laid-out canvas.
  void SetUp() override {
    w.show();
    QApplication::processEvents();
    canvas = w.canvas();
  }

  // Turns millimetre sheet coordinates into canvas pixels and sends the event straight to the
  // canvas. The button is always the left one; buttons says which are held, and NoButton marks a
  // release.
  void mouse(QEvent::Type type, const QPointF& mm, Qt::MouseButtons buttons) {
    const QPoint at = canvas->toPixels(mm);
    QMouseEvent e(type, at, canvas->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(canvas, &e);
  }
  // The drag passes through a midpoint, so the canvas sees movement before the final position.
  // click is a drag of length zero.
  void drag(const QPointF& from, const QPointF& to) {
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    mouse(QEvent::MouseMove, to, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
  }
  void click(const QPointF& at) { drag(at, at); }
  // The key event goes straight to the canvas, without depending on focus.
  void key(int k) {
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(canvas, &e);
  }
  // Picks the band type by its visible text in the combo box, then presses the add button, as a
  // user would.
  void addBand(const QString& type) {
    auto* types = child<QComboBox>(w, "cbBandType");
    types->setCurrentIndex(types->findText(type));
    child<QPushButton>(w, "btAddBand")->click();
  }
  void useTool(const char* name) { child<QToolButton>(w, name)->click(); }
  TemplateEditor& editor() { return w.editor(); }
  // Dereferences the result unchecked, so callers must name an object that exists.
  const report::ObjectDef& object(int band, int index) { return *editor().object(band, index); }

  // A list template made with the mouse: a title with a text, a data band with a text over source
  // "Liste", a line below it and a check box, the data text bound to the name field.
  void designList() {
    addBand("Berichtstitel");
    addBand("Datenband");
    const QRectF title = editor().bandArea(0), data = editor().bandArea(1);
    useTool("tbText");
    drag(title.topLeft() + QPointF(5, 1), title.topLeft() + QPointF(85, 8));
    ASSERT_EQ(editor().page().bands[0].objects.size(), 1);
    child<QPlainTextEdit>(w, "meText")->setPlainText("Liste der Schüler");
    child<QCheckBox>(w, "cbBold")->setChecked(true);  // applies at once, and so takes the text along
    useTool("tbText");
    // A click at the band's corner, with no drag, gives the text its default size.
    click(data.topLeft() + QPointF(0, 0));
    child<QLineEdit>(w, "edObjectName")->setText("Name");
    child<QPlainTextEdit>(w, "meText")->setPlainText("Schüler: [Liste.Name]");
    // Commits the name and the text typed into the panel.
    w.applyProperties();
    useTool("tbCheckBox");
    click(data.topLeft() + QPointF(60, 1));
    child<QPlainTextEdit>(w, "meText")->setPlainText("[Liste.Nr]");
    w.applyProperties();
    // the data band's source, through the band's panel
    click(editor().captionArea(1).center());
    ASSERT_EQ(editor().selection(), (TemplateEditor::Selection{1, -1}));
    child<QLineEdit>(w, "edSource")->setText("Liste");
    w.applyProperties();
  }

  report::DesignerWindow w;
  report::DesignCanvas* canvas = nullptr;
};

TEST_F(ReportDesigner, ObjectsAreDrawnMovedAndResizedWithTheMouse) {
  addBand("Berichtstitel");
  addBand("Datenband");
  ASSERT_EQ(editor().page().bands.size(), 2);
  const QRectF title = editor().bandArea(0);

  // Drawing a text: the tool then goes back to selecting.
  useTool("tbText");
  EXPECT_EQ(w.tool(), report::DesignerWindow::Tool::Text);
  // Dragging from (10, 2) to (70, 8), relative to the band, yields the rect (10, 2, 60, 6).
  drag(title.topLeft() + QPointF(10, 2), title.topLeft() + QPointF(70, 8));
  ASSERT_EQ(editor().page().bands[0].objects.size(), 1);
  EXPECT_EQ(object(0, 0).rect, QRectF(10, 2, 60, 6));
  EXPECT_EQ(w.tool(), report::DesignerWindow::Tool::Select);
  EXPECT_EQ(child<QLineEdit>(w, "edObjectName")->text(), "Text1");

  // A click with a tool gives the object its default size; a line follows the longer direction.
  useTool("tbRectangle");
  click(title.topLeft() + QPointF(100, 1));
  EXPECT_EQ(object(0, 1).kind, ObjectKind::Shape);
  // A click with the rectangle tool produces a shape of the default 30 × 15 mm.
  EXPECT_EQ(object(0, 1).rect, QRectF(100, 1, 30, 15));
  useTool("tbLine");
  // This line spans 150 mm across and 1 mm down. It follows the longer direction, so it becomes
  // horizontal at y 5 with height 0.
  drag(editor().bandArea(1).topLeft() + QPointF(0, 5), editor().bandArea(1).topLeft() + QPointF(150, 6));
  EXPECT_EQ(object(1, 0).rect, QRectF(0, 5, 150, 0));
  useTool("tbPicture");
  click(title.topLeft() + QPointF(150, 0));
  EXPECT_EQ(object(0, 2).kind, ObjectKind::Picture);

  // Dragging the text moves it by whole millimetres; its handle resizes it.
  drag(title.topLeft() + QPointF(30, 5), title.topLeft() + QPointF(33, 6));
  // The drag moved by (3, 1), taking the text from (10, 2) to (13, 3).
  EXPECT_EQ(object(0, 0).rect, QRectF(13, 3, 60, 6));
  EXPECT_EQ(editor().selection(), (TemplateEditor::Selection{0, 0}));
  // (73, 9) is the text's lower-right corner: 13 + 60 = 73 and 3 + 6 = 9. That is where its handle
  // sits, so dragging it 7 mm right widens the text to 67.
  drag(title.topLeft() + QPointF(73, 9), title.topLeft() + QPointF(80, 9));
  EXPECT_EQ(object(0, 0).rect, QRectF(13, 3, 67, 6));
  // A click selects without moving; the arrow keys move by a millimetre.
  click(title.topLeft() + QPointF(20, 5));
  EXPECT_EQ(object(0, 0).rect, QRectF(13, 3, 67, 6));
  // Each arrow key moves the text by 1 mm: (13, 3) becomes (14, 4).
  key(Qt::Key_Right);
  key(Qt::Key_Down);
  EXPECT_EQ(object(0, 0).rect, QRectF(14, 4, 67, 6));

  // Dropped onto the data band, it moves into that band.
  const QRectF data = editor().bandArea(1);
  // The grab point (20, 5) lies 6 mm right and 1 mm down from the text's corner at (14, 4). The
  // drop point is the data corner plus (12, 2), so the corner lands at (6, 1). The text becomes
  // the band's second object, after the line.
  drag(title.topLeft() + QPointF(20, 5), data.topLeft() + QPointF(6, 1) + QPointF(6, 1));
  ASSERT_EQ(editor().page().bands[1].objects.size(), 2);
  EXPECT_EQ(editor().page().bands[1].objects[1].name, "Text1");
  EXPECT_EQ(editor().page().bands[1].objects[1].rect.topLeft(), QPointF(6, 1));

  // The band's lower edge sets its height.
  const double dataBottom = editor().bandArea(1).bottom();
  // The data band is 6 mm high by default; dragging its edge 9 mm down makes it 15.
  drag(QPointF(195, dataBottom), QPointF(195, dataBottom + 9));  // beside the tall picture
  EXPECT_EQ(editor().band(1)->height, 15);

  // Delete removes the selection; undo brings it back.
  click(editor().bandArea(0).topLeft() + QPointF(110, 5));
  EXPECT_EQ(editor().selectedObject()->kind, ObjectKind::Shape);
  key(Qt::Key_Delete);
  EXPECT_EQ(editor().page().bands[0].objects.size(), 1);
  // The undo and redo buttons move through the same steps as the editor's undo() and redo().
  child<QPushButton>(w, "btUndo")->click();
  EXPECT_EQ(editor().page().bands[0].objects.size(), 2);
  child<QPushButton>(w, "btRedo")->click();
  EXPECT_EQ(editor().page().bands[0].objects.size(), 1);
}

TEST_F(ReportDesigner, TheSheetShowsTheObjectsAndTheSelectedOnesHandle) {
  addBand("Datenband");
  editor().addObject(0, ObjectKind::Shape, QRectF(20, 0, 40, 5));
  report::ObjectDef box = *editor().object(0, 0);
  box.style.fill = QColor(Qt::green);
  editor().setObject(0, 0, box);
  editor().addObject(0, ObjectKind::Picture, QRectF(80, 0, 20, 5));
  // grab renders the canvas into an image, so colours can be read at millimetre points.
  const QImage sheet = canvas->grab().toImage();
  const auto at = [&](QPointF mm) { return sheet.pixelColor(canvas->toPixels(mm)); };
  const QPointF band = editor().bandArea(0).topLeft();
  // (40, 2.5) is the centre of the green box, which spans 20 to 60 by 0 to 5.
  EXPECT_EQ(at(band + QPointF(40, 2.5)), QColor(Qt::green));
  EXPECT_EQ(at(QPointF(150, 200)), QColor(Qt::white));           // the empty paper
  // (100, 5) is the lower-right corner of the picture (80 to 100 by 0 to 5). The picture, added
  // last, is the selection, so its handle is drawn there.
  EXPECT_EQ(at(band + QPointF(100, 5)), QColor(0, 0x60, 0xd0));  // the picture is selected: its handle
}

TEST_F(ReportDesigner, EachPageOfATemplateIsDesignedOnItsOwn) {
  report::Template two;
  QString error;
  ASSERT_TRUE(
      report::Template::fromXml(R"(<report name="Zwei"><page><band type="title" name="Vorne" height="10"/></page>
      <page size="A5" orientation="landscape"><band type="summary" name="Hinten" height="10"/></page></report>)",
                                two, &error))
      << error.toStdString();
  w.setTemplate(two);
  auto* pages = child<QComboBox>(w, "cbPage");
  // The page chooser is shown because the template has more than one page.
  EXPECT_TRUE(pages->isVisibleTo(&w));
  EXPECT_EQ(pages->count(), 2);
  EXPECT_EQ(w.windowTitle(), "Berichtsdesigner - Zwei");
  EXPECT_EQ(bandNames(editor().page()), QStringList{"Vorne"});
  // Emitting activated directly switches the edited page, as the user's choice in the combo box
  // would.
  pages->activated(1);
  EXPECT_EQ(bandNames(editor().page()), QStringList{"Hinten"});
  // A5 is 148 × 210 mm; landscape turns it to 210 wide by 148 high.
  EXPECT_EQ(editor().sheetSize(), QSizeF(210, 148));
  EXPECT_EQ(child<QComboBox>(w, "cbPaper")->currentText(), "A5");
  EXPECT_EQ(child<QComboBox>(w, "cbOrientation")->currentIndex(), 1);
  addBand("Seitenkopf");
  // A band added on page 2 leaves page 1 unchanged.
  EXPECT_EQ(bandNames(editor().layout().pages[0]), QStringList{"Vorne"});
  EXPECT_EQ(bandNames(editor().page()), (QStringList{"Seitenkopf1", "Hinten"}));
}

TEST_F(ReportDesigner, ThePropertyPanelEditsTheSelectionWithoutRoundingWhatItDoesNotChange) {
  addBand("Datenband");
  // The fractional values show that applying the panel keeps untouched fields exact, rather than
  // passing them through the spin boxes' rounding.
  editor().addObject(0, ObjectKind::Text, QRectF(12.345, 1.5, 40.125, 6));
  EXPECT_TRUE(child<QWidget>(w, "gbObject")->isVisibleTo(&w));
  EXPECT_FALSE(child<QWidget>(w, "gbBand")->isVisibleTo(&w));

  child<QCheckBox>(w, "cbItalic")->setChecked(true);
  // Index 2 of cbAlign is right alignment, as the check below shows.
  child<QComboBox>(w, "cbAlign")->setCurrentIndex(2);
  child<QCheckBox>(w, "cbFrameBottom")->setChecked(true);
  child<QComboBox>(w, "cbStretch")->setCurrentIndex(1);
  child<QCheckBox>(w, "cbShift")->setChecked(true);
  child<QLineEdit>(w, "edFill")->setText("#eeeeee");
  child<QLineEdit>(w, "edColor")->setText("kein Farbname");
  child<QLineEdit>(w, "edTag")->setText("Note");
  // A single apply commits every field set above at once.
  w.applyProperties();
  const report::ObjectDef& o = object(0, 0);
  EXPECT_EQ(o.rect, QRectF(12.345, 1.5, 40.125, 6));
  EXPECT_EQ(o.style.fontFamily, report::Style().fontFamily);
  EXPECT_TRUE(o.style.italic);
  EXPECT_EQ(o.style.align, Qt::AlignRight | Qt::AlignTop);
  EXPECT_EQ(o.style.frame, Qt::BottomEdge);
  EXPECT_EQ(o.stretch, report::Stretch::Grow);
  EXPECT_TRUE(o.shift);
  EXPECT_EQ(o.style.fill, QColor("#eeeeee"));
  EXPECT_EQ(o.style.color, QColor(Qt::black));  // an unreadable colour keeps the old one
  EXPECT_EQ(o.tag, "Note");

  child<QDoubleSpinBox>(w, "sbX")->setValue(20);
  w.applyProperties();
  // Only X changed, so Y, width and height keep their fractional values.
  EXPECT_EQ(object(0, 0).rect, QRectF(20, 1.5, 40.125, 6));

  // The band's panel, and the page's when nothing is selected.
  editor().select(0);
  // Selecting only a band index swaps the object panel for the band panel.
  EXPECT_TRUE(child<QWidget>(w, "gbBand")->isVisibleTo(&w));
  EXPECT_EQ(child<QLineEdit>(w, "edBandName")->text(), "Daten1");
  child<QLineEdit>(w, "edBandName")->setText("Schueler");
  child<QCheckBox>(w, "cbSplit")->setChecked(true);
  // Band fields take effect as soon as they change, with no applyProperties call.
  EXPECT_EQ(editor().band(0)->name, "Schueler");
  EXPECT_TRUE(editor().band(0)->allowSplit);

  editor().select(-1);
  // With the selection cleared by select(-1), the page panel is shown.
  EXPECT_TRUE(child<QWidget>(w, "gbPage")->isVisibleTo(&w));
  EXPECT_EQ(child<QComboBox>(w, "cbPaper")->currentText(), "A4");
  child<QComboBox>(w, "cbOrientation")->setCurrentIndex(1);
  child<QDoubleSpinBox>(w, "sbMarginLeft")->setValue(15);
  w.applyProperties();
  // Landscape swaps the paper's width and height.
  EXPECT_EQ(editor().page().paperSize(), QSizeF(297, 210));
  EXPECT_EQ(editor().page().margins, QMarginsF(15, 10, 10, 10));
  while (editor().canUndo()) child<QPushButton>(w, "btUndo")->click();
  // Undoing every step returns to Template::blank(), after which the undo button is disabled.
  EXPECT_EQ(editor().layout(), report::Template::blank());
  EXPECT_FALSE(child<QPushButton>(w, "btUndo")->isEnabled());
}

TEST_F(ReportDesigner, ADesignedTemplateIsSavedReloadedAndPrinted) {
  designList();
  test::TempDir dir;
  const QString path = dir.file("Liste.fr3");
  // The template folder is where the save dialog starts: the prompt content is that folder and the
  // proposed name Bericht.fr3, separated by a bar.
  w.setTemplateFolder(dir.path());
  {
    test::ScriptedPrompter prompter;
    prompter.file(path);
    EXPECT_TRUE(w.save());
    EXPECT_EQ(prompter.last().kind, "save");
    EXPECT_EQ(prompter.last().content, dir.path() + "|Bericht.fr3");
  }
  // After saving, the window keeps the chosen path and the star leaves its title.
  EXPECT_EQ(w.fileName(), path);
  EXPECT_FALSE(editor().isModified());
  EXPECT_FALSE(w.windowTitle().endsWith("*"));

  // A second save writes the same file without asking.
  click(editor().bandArea(0).topLeft() + QPointF(10, 3));
  // Renaming the title text marks the template as changed again.
  child<QLineEdit>(w, "edObjectName")->setText("Titel");
  w.applyProperties();
  EXPECT_TRUE(w.windowTitle().endsWith("*"));
  // No prompter is set up here, so this save reuses the stored file name.
  EXPECT_TRUE(w.save());

  report::Template loaded;
  QString error;
  ASSERT_TRUE(report::Template::load(path, loaded, &error)) << error.toStdString();
  EXPECT_EQ(loaded, editor().layout());
  report::DesignerWindow again;
  // A second window opening the same file must show exactly the saved layout.
  ASSERT_TRUE(again.openFile(path));
  EXPECT_EQ(again.editor().layout(), loaded);

  test::ListFile file;
  file.add(1, "A", "Anna");
  file.add(2, "A", "Ben");
  // The query feeds the data band. Its source name Liste matches the edSource value set in
  // designList and the setRowSource name below.
  db::Query query(&file.conn, "SELECT * FROM Liste ORDER BY Nr");
  report::QueryRowSource rows(query);
  report::Report r;
  r.setRowSource("Liste", &rows);
  r.setTemplate(loaded);
  ASSERT_TRUE(r.prepare()) << r.errorText().toStdString();
  const QString pdf = dir.file("Liste.pdf");
  ASSERT_TRUE(report::exportPdf(r.prepared(), pdf, {}));
  const QString text = test::pdfText(pdf);
  EXPECT_TRUE(text.contains("Liste der Schüler")) << text.toStdString();
  EXPECT_TRUE(text.contains("Schüler: Anna")) << text.toStdString();
  EXPECT_TRUE(text.contains("Schüler: Ben")) << text.toStdString();
  // Collects, in page order, the ticked state of each check box on the first page, one per data
  // row.
  QList<bool> ticked;
  for (const report::PreparedObject& o : r.prepared().page(0).objects)
    if (o.kind == ObjectKind::CheckBox) ticked << o.checked;
  EXPECT_EQ(ticked, (QList<bool>{true, false}));  // Nr 1 counts as ticked, 2 does not
}

TEST_F(ReportDesigner, TheCallerCanTakeTheSavedTemplateAndNoFileIsAsked) {
  designList();
  QList<std::pair<report::Template, bool>> saved;
  bool accept = false;
  // The handler gets the template and whether Save As was asked for. Its return value decides
  // whether the save counts and the modified flag is cleared.
  w.setSaveHandler([&](const report::Template& t, bool saveAs) {
    saved.append({t, saveAs});
    return accept;
  });
  test::ScriptedPrompter prompter;  // any prompt would fail the test
  // The handler refuses, so save() fails even though the handler was called.
  EXPECT_FALSE(w.save());
  EXPECT_TRUE(editor().isModified());  // refused: still unsaved
  accept = true;
  // Save As also goes to the handler, this time with saveAs true.
  child<QPushButton>(w, "btSaveAs")->click();
  EXPECT_FALSE(editor().isModified());
  ASSERT_EQ(saved.size(), 2);
  EXPECT_FALSE(saved[0].second);
  EXPECT_TRUE(saved[1].second);
  EXPECT_EQ(saved[1].first, editor().layout());
  EXPECT_EQ(prompter.count(), 0);
}

TEST_F(ReportDesigner, ThePreviewPreparesWithTheCallersDataOrWithoutRows) {
  designList();
  test::ListFile file;
  // 80 rows make the data run past one page.
  file.addRows(80);
  db::Query query(&file.conn, "SELECT * FROM Liste ORDER BY Nr");
  report::QueryRowSource rows(query);
  int pages = 0;
  QStringList firstPage;
  test::ScriptedPrompter prompter;
  // Each preview opens modally. The scripted handler records the page count and the first page's
  // texts, then rejects to close the window.
  const auto look = [&](QDialog& d) {
    auto& preview = dynamic_cast<report::PreviewWindow&>(d);
    pages = preview.report()->pageCount();
    firstPage = preview.report()->texts(0);
    return int(QDialog::Rejected);
  };
  // Two modal answers are queued, one for each preview below.
  prompter.modal(look).modal(look);
  // Without the caller's rows the layout still shows: the title and no data rows.
  EXPECT_TRUE(w.preview());
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(firstPage, QStringList{"Liste der Schüler"});
  // The setup callback is applied to the report behind the next preview; here it attaches the
  // rows.
  w.setReportSetup([&](report::Report& r) { r.setRowSource("Liste", &rows); });
  child<QPushButton>(w, "btPreview")->click();
  EXPECT_GE(pages, 2);
  // After the title, the first page's second text is the first data row.
  EXPECT_EQ(firstPage.value(1), "Schüler: Zeile 1");
  // A caller without data switches the preview off.
  w.setPreviewEnabled(false);
  EXPECT_FALSE(child<QPushButton>(w, "btPreview")->isVisible());
  EXPECT_FALSE(w.preview());
}

TEST_F(ReportDesigner, UnsavedChangesAreOfferedForSavingBeforeTheyAreDropped) {
  addBand("Datenband");
  test::TempDir dir;
  test::ScriptedPrompter prompter;
  // Enter answers the close question, which leaves the window open; the No answer is then taken by
  // the question the New button asks.
  prompter.enter().button(ui::mrNo);  // Enter keeps the window open
  child<QPushButton>(w, "btClose")->click();
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(prompter.last().instruction, "Die Vorlage wurde geändert.");
  child<QPushButton>(w, "btNew")->click();
  // Answered No, New drops the unsaved band without saving it.
  EXPECT_TRUE(editor().page().bands.isEmpty());

  // Yes saves first; a file that cannot be written keeps the window open with a message.
  addBand("Datenband");
  // Answers Yes, then gives a file in a missing folder, then OK for the error message that
  // follows.
  prompter.button(ui::mrYes).file(dir.file("fehlt/Liste.fr3")).button(ui::mrOk);
  // reject() is the window's closing path and asks the same save question.
  w.reject();
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(prompter.anyContains("kann nicht gespeichert werden"));
  // The second attempt names a writable file, so the save succeeds and the window closes.
  prompter.button(ui::mrYes).file(dir.file("Liste.fr3"));
  w.reject();
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(QFile::exists(dir.file("Liste.fr3")));
}

TEST_F(ReportDesigner, AFileThatIsNoTemplateIsReportedAndChangesNothing) {
  addBand("Datenband");
  // Marked as saved, so opening a file asks no save question first.
  editor().setSaved();
  test::TempDir dir;
  QFile bad(dir.file("kaputt.fr3"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  // The band type kopf is not a known type, which makes the file an invalid template.
  bad.write("<report><page><band type=\"kopf\"/></page></report>");
  bad.close();
  const report::Template before = editor().layout();
  test::ScriptedPrompter prompter;
  prompter.file(bad.fileName()).button(ui::mrOk);
  // The prompter supplies the bad file, then OK for the error message.
  child<QPushButton>(w, "btOpen")->click();
  EXPECT_TRUE(prompter.anyContains("Die Berichtsvorlage ist fehlerhaft."));
  EXPECT_EQ(editor().layout(), before);
  // A failed open keeps both the layout and the empty file name.
  EXPECT_TRUE(w.fileName().isEmpty());
}

}  // namespace
