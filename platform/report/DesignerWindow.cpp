/*
 * The report designer window: a maximized dialog with a two-row button bar on top, the design
 * canvas in a scroll area and a scrolling property panel beside it, and a status line below. The
 * TemplateEditor holds the template. Its changed and selectionChanged signals call loadProperties,
 * which fills the panel while loading_ is set. Each panel control's finishing signal calls
 * applyProperties, which builds a new object, band or page from the controls and hands it back
 * through the editor's setters. Opening, new and closing all pass through confirmDiscard first.
 * Preview builds a Report from the current layout and shows the prepared pages modally.
 */
#include "platform/report/DesignerWindow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageSize>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/report/DesignCanvas.h"
#include "platform/report/PreviewWindow.h"
#include "platform/ui/Prompt.h"
#include "platform/sys/FileReplace.h"

namespace report {

namespace {

// Used by both the open and the save dialog; the save dialog also adds the fr3 suffix when none is
// typed.
const QString kFilter = QStringLiteral("Berichtsvorlagen (*.fr3);;Alle Dateien (*)");

struct Paper {
  const char* name;
  QPageSize::PageSizeId id;
};
// The position in this table is the index in cbPaper. The index one past the end,
// std::size(kPapers), is the kOwnPaper item that buildPanel appends, and loadProperties uses it
// when no size matches.
constexpr Paper kPapers[] = {{"A4", QPageSize::A4},
                             {"A3", QPageSize::A3},
                             {"A5", QPageSize::A5},
                             {"Letter", QPageSize::Letter},
                             {"Legal", QPageSize::Legal}};
const QString kOwnPaper = QStringLiteral("eigenes Format");

// Creates a bar button owned by the given parent, with its object name and tooltip set.
QPushButton* barButton(const QString& text, const QString& name, const QString& hint, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setToolTip(hint);
  b->setAutoDefault(false);  // Enter must not close the window
  return b;
}

// The spin box's value, unless it still shows the current value rounded to its decimals: then the
// current value, so that applying other properties does not round it.
double picked(const QDoubleSpinBox* box, double current) {
  // Rounds the current value the way the box displays it and clamps it to the box's range.
  // Example: current 12.345 with 1 decimal shows 12.3; a box still at 12.3 returns 12.345, but a
  // box changed to 12.4 returns 12.4.
  const double shown =
      qBound(box->minimum(), QString::number(current, 'f', box->decimals()).toDouble(), box->maximum());
  // The small tolerance absorbs floating-point noise between the parsed text and the box's value.
  return qAbs(box->value() - shown) < 1e-9 ? current : box->value();
}

// An invalid colour (none) becomes empty text, and colorFrom turns empty text back into none, so
// the value survives a round trip through the panel.
QString colorText(const QColor& c) { return c.isValid() ? c.name(QColor::HexRgb) : QString(); }

// A colour typed as "#rrggbb" or a name; empty is none (transparent), anything unreadable keeps the old one.
QColor colorFrom(const QString& text, const QColor& old) {
  if (text.trimmed().isEmpty()) return {};
  const QColor c = QColor::fromString(text.trimmed());
  return c.isValid() ? c : old;
}

}  // namespace

// The order of steps matters here: the canvas gets a reference to editor_, buildPanel creates the
// widgets that loadProperties fills, and setTemplate runs last because it calls setTool, which
// uses tools_ and canvas_.
DesignerWindow::DesignerWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DesignerWindow"));
  // These flags make the dialog behave as a top-level window with minimize, maximize and close
  // buttons.
  setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  setWindowState(Qt::WindowMaximized);
  setMinimumSize(640, 400);

  auto* top = new QWidget(this);
  top->setObjectName(QStringLiteral("pnTop"));
  btClose = barButton(QStringLiteral(" Schließen"), QStringLiteral("btClose"),
                      QStringLiteral("Designer schließen [ESC]"), top);
  btNew = barButton(QStringLiteral("Neu"), QStringLiteral("btNew"), QStringLiteral("Neue Vorlage"), top);
  btOpen =
      barButton(QStringLiteral("Öffnen..."), QStringLiteral("btOpen"), QStringLiteral("Vorlage aus Datei öffnen"), top);
  btSave = barButton(QStringLiteral("Speichern"), QStringLiteral("btSave"),
                     QStringLiteral("Vorlage speichern [Strg+S]"), top);
  btSaveAs = barButton(QStringLiteral("Speichern unter..."), QStringLiteral("btSaveAs"),
                       QStringLiteral("Vorlage unter neuem Namen speichern"), top);
  btUndo =
      barButton(QStringLiteral("Rückgängig"), QStringLiteral("btUndo"), QStringLiteral("Rückgängig [Strg+Z]"), top);
  btRedo =
      barButton(QStringLiteral("Wiederholen"), QStringLiteral("btRedo"), QStringLiteral("Wiederholen [Strg+Y]"), top);
  btPreview = barButton(QStringLiteral("Vorschau"), QStringLiteral("btPreview"),
                        QStringLiteral("Vorlage in der Vorschau zeigen"), top);
  cbBandType = new QComboBox(top);
  cbBandType->setObjectName(QStringLiteral("cbBandType"));
  // Each item carries int(type) as its data, and the Add Band handler converts that data back into
  // a BandType.
  for (BandType type : TemplateEditor::bandTypes()) cbBandType->addItem(TemplateEditor::bandTypeName(type), int(type));
  cbBandType->setCurrentIndex(cbBandType->findData(int(BandType::MasterData)));
  btAddBand = barButton(QStringLiteral("Band einfügen"), QStringLiteral("btAddBand"),
                        QStringLiteral("Ein Band der gewählten Art einfügen"), top);
  btDelete = barButton(QStringLiteral("Löschen"), QStringLiteral("btDelete"),
                       QStringLiteral("Markiertes Objekt oder Band löschen [Entf]"), top);
  cbPage = new QComboBox(top);
  cbPage->setObjectName(QStringLiteral("cbPage"));

  // The button ids are int(Tool), so idClicked gives the tool directly and setTool can find the
  // button again.
  tools_ = new QButtonGroup(this);
  tools_->setExclusive(true);
  const struct {
    Tool tool;
    const char* text;
    const char* name;
  } tools[] = {{Tool::Select, "Auswahl", "tbSelect"}, {Tool::Text, "Text", "tbText"},
               {Tool::Line, "Linie", "tbLine"},       {Tool::Rectangle, "Rechteck", "tbRectangle"},
               {Tool::Picture, "Bild", "tbPicture"},  {Tool::CheckBox, "Ankreuzfeld", "tbCheckBox"}};
  // Two rows: the file and edit actions, then the drawing tools and the bands.
  auto* rows = new QVBoxLayout(top);
  rows->setContentsMargins(6, 4, 6, 4);
  auto* bar = new QHBoxLayout;
  // The casts give the braced list a single element type, QWidget*, so it can be iterated.
  for (QWidget* w : {static_cast<QWidget*>(btClose), static_cast<QWidget*>(btNew), static_cast<QWidget*>(btOpen),
                     static_cast<QWidget*>(btSave), static_cast<QWidget*>(btSaveAs), static_cast<QWidget*>(btUndo),
                     static_cast<QWidget*>(btRedo), static_cast<QWidget*>(btPreview)})
    bar->addWidget(w);
  bar->addStretch(1);
  bar->addWidget(cbPage);
  auto* toolBar = new QHBoxLayout;
  for (const auto& t : tools) {
    auto* b = new QToolButton(top);
    b->setText(QString::fromUtf8(t.text));
    b->setObjectName(QLatin1String(t.name));
    b->setCheckable(true);
    // The drawing tools' tooltips are built from the button's own caption.
    b->setToolTip(t.tool == Tool::Select ? QStringLiteral("Objekte markieren, verschieben und in der Größe ändern")
                                         : QStringLiteral("Objekt \"%1\" in ein Band zeichnen").arg(b->text()));
    tools_->addButton(b, int(t.tool));
    toolBar->addWidget(b);
  }
  tools_->button(int(Tool::Select))->setChecked(true);
  toolBar->addSpacing(16);
  toolBar->addWidget(cbBandType);
  toolBar->addWidget(btAddBand);
  toolBar->addWidget(btDelete);
  toolBar->addStretch(1);
  rows->addLayout(bar);
  rows->addLayout(toolBar);

  // The scroll area does not resize the canvas, so the sheet keeps its own size and scroll bars
  // appear when it is larger than the viewport.
  canvas_ = new DesignCanvas(editor_, this);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("saSheet"));
  scroll->setWidget(canvas_);
  scroll->setWidgetResizable(false);
  scroll->setBackgroundRole(QPalette::Dark);

  // Creates gbPage, gbBand and gbObject together with all their controls, so it must run before
  // they are put into the panel layout.
  buildPanel();
  auto* panelScroll = new QScrollArea(this);
  panelScroll->setWidgetResizable(true);
  auto* panel = new QWidget(panelScroll);
  auto* panelLayout = new QVBoxLayout(panel);
  panelLayout->addWidget(gbPage);
  panelLayout->addWidget(gbBand);
  panelLayout->addWidget(gbObject);
  panelLayout->addStretch(1);
  panelScroll->setWidget(panel);
  // The panel's width is kept between 320 and 440 pixels; stretch factor 1 on the sheet side gives
  // any extra width to the sheet.
  panelScroll->setMinimumWidth(320);
  panelScroll->setMaximumWidth(440);

  auto* split = new QSplitter(this);
  split->addWidget(scroll);
  split->addWidget(panelScroll);
  split->setStretchFactor(0, 1);

  lbStatus = new QLabel(this);
  lbStatus->setObjectName(QStringLiteral("lbStatus"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(top);
  layout->addWidget(split, 1);
  layout->addWidget(lbStatus);

  // Close goes through the overridden reject, so unsaved changes are asked about before the window
  // closes.
  connect(btClose, &QPushButton::clicked, this, &DesignerWindow::reject);
  connect(btNew, &QPushButton::clicked, this, &DesignerWindow::newTemplate);
  // The lambdas drop the bool results, which matter only to programmatic callers.
  connect(btOpen, &QPushButton::clicked, this, [this] { openWithDialog(); });
  connect(btSave, &QPushButton::clicked, this, [this] { save(false); });
  connect(btSaveAs, &QPushButton::clicked, this, [this] { save(true); });
  connect(btUndo, &QPushButton::clicked, this, [this] { editor_.undo(); });
  connect(btRedo, &QPushButton::clicked, this, [this] { editor_.redo(); });
  connect(btPreview, &QPushButton::clicked, this, [this] { preview(); });
  connect(btAddBand, &QPushButton::clicked, this,
          [this] { editor_.addBand(BandType(cbBandType->currentData().toInt())); });
  connect(btDelete, &QPushButton::clicked, this, [this] { editor_.removeSelected(); });
  connect(tools_, &QButtonGroup::idClicked, this, [this](int id) { setTool(Tool(id)); });
  // Drawing one object switches back to the selection tool.
  connect(canvas_, &DesignCanvas::objectDrawn, this, [this] { setTool(Tool::Select); });
  // activated fires only on a user's choice; updateActions also blocks cbPage's signals while it
  // refills the list.
  connect(cbPage, &QComboBox::activated, this, [this](int page) { editor_.setCurrentPage(page); });
  // Any template change reloads the panel and refreshes the undo/redo buttons, the title and the
  // page list.
  connect(&editor_, &TemplateEditor::changed, this, [this] {
    loadProperties();
    updateActions();
  });
  connect(&editor_, &TemplateEditor::selectionChanged, this, &DesignerWindow::loadProperties);
  // Wrapping each lambda in std::function gives all three pairs the same type, so one loop can
  // create the window-wide shortcuts.
  for (const auto& [keys, action] : {std::pair{QKeySequence::Undo, std::function<void()>([this] { editor_.undo(); })},
                                     std::pair{QKeySequence::Redo, std::function<void()>([this] { editor_.redo(); })},
                                     std::pair{QKeySequence::Save, std::function<void()>([this] { save(false); })}}) {
    auto* shortcut = new QShortcut(keys, this);
    connect(shortcut, &QShortcut::activated, this, action);
  }

  // Starts with a blank template and the selection tool; while fileName_ is empty, the first save
  // asks for a file name.
  setTemplate(Template::blank());
}

DesignerWindow::~DesignerWindow() = default;

void DesignerWindow::buildPanel() {
  // Every millimetre field uses German number formatting, a range starting at 0 and no keyboard
  // tracking. The value therefore reaches applyProperties only through editingFinished, not on
  // every keystroke.
  const auto spin = [this](const char* name, double max, double step = 1, int decimals = 1) {
    auto* s = new QDoubleSpinBox(this);
    s->setLocale(QLocale(QLocale::German, QLocale::Germany));
    s->setObjectName(QLatin1String(name));
    s->setRange(0, max);
    s->setDecimals(decimals);
    s->setSingleStep(step);
    s->setSuffix(QStringLiteral(" mm"));
    s->setKeyboardTracking(false);
    connect(s, &QDoubleSpinBox::editingFinished, this, &DesignerWindow::applyProperties);
    return s;
  };
  const auto edit = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QLatin1String(name));
    connect(e, &QLineEdit::editingFinished, this, &DesignerWindow::applyProperties);
    return e;
  };
  const auto check = [this](const char* name, const QString& text) {
    auto* c = new QCheckBox(text, this);
    c->setObjectName(QLatin1String(name));
    // toggled also fires when loadProperties calls setChecked; the loading_ flag stops that from
    // being applied back.
    connect(c, &QCheckBox::toggled, this, &DesignerWindow::applyProperties);
    return c;
  };
  const auto combo = [this](const char* name, const QStringList& items) {
    auto* c = new QComboBox(this);
    c->setObjectName(QLatin1String(name));
    c->addItems(items);
    // activated is emitted only on a user's choice, not when loadProperties sets the index.
    connect(c, &QComboBox::activated, this, &DesignerWindow::applyProperties);
    return c;
  };
  const auto group = [this](const char* name, const QString& title) {
    auto* g = new QGroupBox(title, this);
    g->setObjectName(QLatin1String(name));
    return g;
  };

  // page
  gbPage = group("gbPage", QStringLiteral("Seite"));
  edReportName = edit("edReportName");
  QStringList papers;
  for (const Paper& p : kPapers) papers << QLatin1String(p.name);
  // Appending kOwnPaper last makes its index equal to std::size(kPapers).
  cbPaper = combo("cbPaper", papers << kOwnPaper);
  sbPageWidth = spin("sbPageWidth", 2000);
  sbPageHeight = spin("sbPageHeight", 2000);
  cbOrientation = combo("cbOrientation", {QStringLiteral("Hochformat"), QStringLiteral("Querformat")});
  sbMarginLeft = spin("sbMarginLeft", 200);
  sbMarginTop = spin("sbMarginTop", 200);
  sbMarginRight = spin("sbMarginRight", 200);
  sbMarginBottom = spin("sbMarginBottom", 200);
  auto* pageForm = new QFormLayout(gbPage);
  pageForm->addRow(QStringLiteral("Name"), edReportName);
  pageForm->addRow(QStringLiteral("Papier"), cbPaper);
  pageForm->addRow(QStringLiteral("Breite"), sbPageWidth);
  pageForm->addRow(QStringLiteral("Höhe"), sbPageHeight);
  pageForm->addRow(QStringLiteral("Ausrichtung"), cbOrientation);
  pageForm->addRow(QStringLiteral("Rand links"), sbMarginLeft);
  pageForm->addRow(QStringLiteral("Rand oben"), sbMarginTop);
  pageForm->addRow(QStringLiteral("Rand rechts"), sbMarginRight);
  pageForm->addRow(QStringLiteral("Rand unten"), sbMarginBottom);
  // A paper choice sets the size fields first.
  connect(cbPaper, &QComboBox::activated, this, [this](int index) {
    if (index >= 0 && index < int(std::size(kPapers))) {
      const QSizeF size = QPageSize(kPapers[index].id).size(QPageSize::Millimeter);
      sbPageWidth->setValue(size.width());
      sbPageHeight->setValue(size.height());
      applyProperties();
    }
  });

  // band
  gbBand = group("gbBand", QStringLiteral("Band"));
  lbBandType = new QLabel(this);
  lbBandType->setObjectName(QStringLiteral("lbBandType"));
  edBandName = edit("edBandName");
  sbBandHeight = spin("sbBandHeight", 2000);
  edSource = edit("edSource");
  sbRows = new QSpinBox(this);
  sbRows->setObjectName(QStringLiteral("sbRows"));
  sbRows->setRange(0, 1000);
  // A plain integer spin box, created outside the spin lambda, so its finishing signal is
  // connected here.
  connect(sbRows, &QSpinBox::editingFinished, this, &DesignerWindow::applyProperties);
  edCondition = edit("edCondition");
  edChild = edit("edChild");
  cbRepeat = check("cbRepeat", QStringLiteral("auf jeder Seite wiederholen"));
  cbKeepWithData = check("cbKeepWithData", QStringLiteral("mit den Daten zusammenhalten"));
  cbNewPage = check("cbNewPage", QStringLiteral("jede Gruppe auf neuer Seite"));
  cbSplit = check("cbSplit", QStringLiteral("darf geteilt werden"));
  cbFirstPage = check("cbFirstPage", QStringLiteral("auf der ersten Seite"));
  cbLastPage = check("cbLastPage", QStringLiteral("auf der letzten Seite"));
  auto* bandForm = new QFormLayout(gbBand);
  bandForm->addRow(QStringLiteral("Art"), lbBandType);
  bandForm->addRow(QStringLiteral("Name"), edBandName);
  bandForm->addRow(QStringLiteral("Höhe"), sbBandHeight);
  bandForm->addRow(QStringLiteral("Datenquelle"), edSource);
  bandForm->addRow(QStringLiteral("Zeilen ohne Quelle"), sbRows);
  bandForm->addRow(QStringLiteral("Bedingung"), edCondition);
  bandForm->addRow(QStringLiteral("Anhang-Band"), edChild);
  for (QCheckBox* c : {cbRepeat, cbKeepWithData, cbNewPage, cbSplit, cbFirstPage, cbLastPage}) bandForm->addRow(c);

  // object
  gbObject = group("gbObject", QStringLiteral("Objekt"));
  lbObjectKind = new QLabel(this);
  lbObjectKind->setObjectName(QStringLiteral("lbObjectKind"));
  edObjectName = edit("edObjectName");
  edTag = edit("edTag");
  sbX = spin("sbX", 2000, 0.5);
  sbY = spin("sbY", 2000, 0.5);
  sbWidth = spin("sbWidth", 2000, 0.5);
  sbHeight = spin("sbHeight", 2000, 0.5);
  sbWidth->setMinimum(-2000);  // a line may run to the left or upwards
  sbHeight->setMinimum(-2000);
  lbText = new QLabel(QStringLiteral("Text"), this);
  meText = new QPlainTextEdit(this);
  meText->setObjectName(QStringLiteral("meText"));
  meText->setTabChangesFocus(true);
  meText->setMaximumHeight(120);
  // QPlainTextEdit has no editingFinished signal; the event filter applies the text when the edit
  // loses focus.
  meText->installEventFilter(this);
  cbFont = new QFontComboBox(this);
  cbFont->setObjectName(QStringLiteral("cbFont"));
  connect(cbFont, &QFontComboBox::activated, this, &DesignerWindow::applyProperties);
  // The spin lambda's millimetre suffix is replaced with points, and the minimum is raised to 1
  // pt.
  sbFontSize = spin("sbFontSize", 200, 0.5);
  sbFontSize->setSuffix(QStringLiteral(" pt"));
  sbFontSize->setMinimum(1);
  cbBold = check("cbBold", QStringLiteral("fett"));
  cbItalic = check("cbItalic", QStringLiteral("kursiv"));
  cbUnderline = check("cbUnderline", QStringLiteral("unterstrichen"));
  cbAlign = combo("cbAlign", {QStringLiteral("links"), QStringLiteral("zentriert"), QStringLiteral("rechts"),
                              QStringLiteral("Blocksatz")});
  cbVAlign = combo("cbVAlign", {QStringLiteral("oben"), QStringLiteral("Mitte"), QStringLiteral("unten")});
  cbWrap = check("cbWrap", QStringLiteral("Zeilen umbrechen"));
  edColor = edit("edColor");
  edFill = edit("edFill");
  cbFrameLeft = check("cbFrameLeft", QStringLiteral("links"));
  cbFrameTop = check("cbFrameTop", QStringLiteral("oben"));
  cbFrameRight = check("cbFrameRight", QStringLiteral("rechts"));
  cbFrameBottom = check("cbFrameBottom", QStringLiteral("unten"));
  // The frame width runs from 0 to 20 pt in quarter-point steps, so it needs two decimals.
  sbFrameWidth = spin("sbFrameWidth", 20, 0.25, 2);
  sbFrameWidth->setSuffix(QStringLiteral(" pt"));
  edFrameColor = edit("edFrameColor");
  cbStretch = combo("cbStretch", {QStringLiteral("feste Höhe"), QStringLiteral("mit dem Text wachsen"),
                                  QStringLiteral("bis zum Bandende")});
  cbShift = check("cbShift", QStringLiteral("unter gewachsenen Texten nach unten rücken"));
  cbShape = combo("cbShape", {QStringLiteral("Rechteck"), QStringLiteral("Ellipse")});
  edFile = edit("edFile");
  edField = edit("edField");
  cbKeepAspect = check("cbKeepAspect", QStringLiteral("Seitenverhältnis behalten"));
  // The four frame edges, and below them bold, italic and underline, share one form row each
  // through a small container widget.
  auto* frame = new QWidget(this);
  auto* frameRow = new QHBoxLayout(frame);
  frameRow->setContentsMargins(0, 0, 0, 0);
  for (QCheckBox* c : {cbFrameLeft, cbFrameTop, cbFrameRight, cbFrameBottom}) frameRow->addWidget(c);
  auto* font = new QWidget(this);
  auto* fontRow = new QHBoxLayout(font);
  fontRow->setContentsMargins(0, 0, 0, 0);
  for (QCheckBox* c : {cbBold, cbItalic, cbUnderline}) fontRow->addWidget(c);
  auto* objectForm = new QFormLayout(gbObject);
  objectForm->addRow(QStringLiteral("Art"), lbObjectKind);
  objectForm->addRow(QStringLiteral("Name"), edObjectName);
  objectForm->addRow(QStringLiteral("Markierung"), edTag);
  objectForm->addRow(QStringLiteral("Links"), sbX);
  objectForm->addRow(QStringLiteral("Oben"), sbY);
  objectForm->addRow(QStringLiteral("Breite"), sbWidth);
  objectForm->addRow(QStringLiteral("Höhe"), sbHeight);
  objectForm->addRow(lbText, meText);
  objectForm->addRow(QStringLiteral("Schrift"), cbFont);
  objectForm->addRow(QStringLiteral("Größe"), sbFontSize);
  objectForm->addRow(QString(), font);
  objectForm->addRow(QStringLiteral("Ausrichtung"), cbAlign);
  objectForm->addRow(QStringLiteral("senkrecht"), cbVAlign);
  objectForm->addRow(cbWrap);
  objectForm->addRow(QStringLiteral("Farbe"), edColor);
  objectForm->addRow(QStringLiteral("Füllung"), edFill);
  objectForm->addRow(QStringLiteral("Rahmen"), frame);
  objectForm->addRow(QStringLiteral("Linienstärke"), sbFrameWidth);
  objectForm->addRow(QStringLiteral("Linienfarbe"), edFrameColor);
  objectForm->addRow(QStringLiteral("Höhe im Druck"), cbStretch);
  objectForm->addRow(cbShift);
  objectForm->addRow(QStringLiteral("Form"), cbShape);
  objectForm->addRow(QStringLiteral("Bilddatei"), edFile);
  objectForm->addRow(QStringLiteral("Bild aus Feld"), edField);
  objectForm->addRow(cbKeepAspect);
}

bool DesignerWindow::eventFilter(QObject* watched, QEvent* event) {
  // Applies on focus out, then passes the event on, so the text edit still receives it.
  if (watched == meText && event->type() == QEvent::FocusOut) applyProperties();
  return QDialog::eventFilter(watched, event);
}

// ---- template and file

void DesignerWindow::setTemplate(const Template& layout, const QString& fileName) {
  // The file name is set first; the editor's changed signal leads to updateActions, which builds
  // the title from it.
  fileName_ = fileName;
  editor_.setTemplate(layout);
  // Resets to the selection tool so that a drawing tool chosen for the previous template does not
  // stay active.
  setTool(Tool::Select);
}

bool DesignerWindow::openFile(const QString& fileName) {
  // Loads into a local template, so a failed load shows the error and leaves the open template and
  // file name as they were.
  Template t;
  QString error;
  if (!Template::load(fileName, t, &error)) {
    ui::showMessage(error);
    return false;
  }
  setTemplate(t, fileName);
  return true;
}

void DesignerWindow::newTemplate() {
  // A refused or cancelled discard keeps the current template.
  if (confirmDiscard()) setTemplate(Template::blank());
}

bool DesignerWindow::openWithDialog() {
  if (!confirmDiscard()) return false;
  ui::FileDialog dialog;
  dialog.title = QStringLiteral("Berichtsvorlage öffnen");
  // Starts in the template folder when there is no file yet, otherwise in the current file's
  // folder.
  dialog.directory = fileName_.isEmpty() ? templateFolder_ : QFileInfo(fileName_).absolutePath();
  dialog.filter = kFilter;
  const QString fileName = ui::prompter().openFileName(dialog);
  // An empty name (cancelled dialog) returns false without loading.
  return !fileName.isEmpty() && openFile(fileName);
}

bool DesignerWindow::save(bool saveAs) {
  // Pending control edits are written to the template first, so the value typed last is saved too.
  applyProperties();
  // With a save handler the handler stores the layout, no file dialog or file writing happens, and
  // fileName_ stays as it is.
  if (saveHandler_) {
    if (!saveHandler_(editor_.layout(), saveAs)) return false;
    editor_.setSaved();
    updateActions();
    return true;
  }
  QString fileName = fileName_;
  // A dialog is shown for Save As, or when the template has no file yet. The suggested name is the
  // report name plus .fr3, or Bericht.fr3 when the name is empty.
  if (saveAs || fileName.isEmpty()) {
    ui::FileDialog dialog;
    dialog.title = QStringLiteral("Berichtsvorlage speichern");
    dialog.directory = fileName_.isEmpty() ? templateFolder_ : QFileInfo(fileName_).absolutePath();
    dialog.fileName = editor_.layout().name.isEmpty() ? QStringLiteral("Bericht.fr3") : editor_.layout().name + ".fr3";
    dialog.filter = kFilter;
    dialog.defaultSuffix = QStringLiteral("fr3");
    fileName = ui::prompter().saveFileName(dialog);
    if (fileName.isEmpty()) return false;
  }
  QString reason;
  // On failure the message includes the reason reported by writeFile; the template stays marked as
  // modified.
  if (!sys::writeFile(fileName, editor_.layout().toXml(), &reason)) {
    ui::showMessage(QStringLiteral("Die Berichtsvorlage \"%1\" kann nicht gespeichert werden.\n\n%2").arg(fileName, reason));
    return false;
  }
  // Only a successful write adopts the name and marks the template saved; updateActions then
  // removes the asterisk from the title.
  fileName_ = fileName;
  editor_.setSaved();
  updateActions();
  return true;
}

bool DesignerWindow::confirmDiscard() {
  // Applying first makes an edit still pending in a control count as a modification.
  applyProperties();
  if (!editor_.isModified()) return true;
  switch (ui::askSaveChanges(QStringLiteral("Berichtsdesigner"), QStringLiteral("Die Vorlage wurde geändert."),
                             QStringLiteral("Sollen die Änderungen gespeichert werden?"))) {
    // Yes returns the result of saving, so a cancelled or failed save also stops the caller. No
    // discards the changes, and any other answer cancels.
    case ui::mrYes:
      return save(false);
    case ui::mrNo:
      return true;
    default:
      return false;
  }
}

void DesignerWindow::reject() {
  // Esc and the Close button both end here; the window stays open unless discarding is confirmed.
  if (confirmDiscard()) QDialog::reject();
}

// Runs the window modally through the prompter and returns its result.
int DesignerWindow::execute() { return ui::prompter().runModal(*this); }

// ---- preview

namespace {

// The rows of a data band whose source the caller did not bind: none, so the layout still shows.
class NoRows : public RowSource {
 public:
  // first and next always fail and eof is always true, so a band bound to this source prints no
  // rows.
  bool first() override { return false; }
  bool next() override { return false; }
  bool eof() const override { return true; }
  QStringList fieldNames() const override { return {}; }
  QVariant valueAt(int) const override { return {}; }
};

}  // namespace

// Hiding the button also disables preview(), which checks whether it is hidden.
void DesignerWindow::setPreviewEnabled(bool enabled) { btPreview->setVisible(enabled); }

bool DesignerWindow::preview() {
  // isHidden is true only when the button was hidden explicitly, through setPreviewEnabled(false).
  if (btPreview->isHidden()) return false;
  applyProperties();
  Report report;
  // The caller's setup runs before the loop, so sources it binds are found by hasRowSource and are
  // not replaced by the empty one.
  if (reportSetup_) reportSetup_(report);
  report.setTemplate(editor_.layout());
  // The empty source and the report both live until this function returns, which is after the
  // modal preview has closed.
  NoRows none;
  // Only MasterData bands that name a source the caller did not bind get the empty source; bands
  // with no source are left alone.
  for (const PageDef& page : editor_.layout().pages)
    for (const BandDef& band : page.bands)
      if (band.type == BandType::MasterData && !band.source.isEmpty() && !report.hasRowSource(band.source))
        report.setRowSource(band.source, &none);
  if (!report.prepare()) {
    ui::showMessage(report.errorText());
    return false;
  }
  PreviewWindow window(this);
  window.setWindowTitle(QStringLiteral("Vorschau"));
  // The window is given a pointer to the prepared result owned by report; it is used only during
  // the modal run below.
  window.setReport(&report.prepared());
  ui::prompter().runModal(window);
  return true;
}

// ---- tools and actions

void DesignerWindow::setTool(Tool tool) {
  tool_ = tool;
  // The matching button is also checked when the tool is set from code, for example after
  // objectDrawn or in setTemplate.
  if (QAbstractButton* b = tools_->button(int(tool))) b->setChecked(true);
  // The drawing tools follow the object kinds in their order.
  canvas_->setNewObjectKind(tool == Tool::Select ? std::nullopt : std::optional(ObjectKind(int(tool) - 1)));
  canvas_->setCursor(tool == Tool::Select ? Qt::ArrowCursor : Qt::CrossCursor);
}

// Refreshes the undo/redo buttons, the window title and the page list from the editor.
void DesignerWindow::updateActions() {
  btUndo->setEnabled(editor_.canUndo());
  btRedo->setEnabled(editor_.canRedo());
  // The title uses the report's name, then the file's base name, then "Neue Vorlage". Example: an
  // unnamed, modified layout loaded from Rechnung.fr3 gives "Berichtsdesigner - Rechnung *".
  const QString name =
      editor_.layout().name.isEmpty() ? QFileInfo(fileName_).completeBaseName() : editor_.layout().name;
  setWindowTitle(QStringLiteral("Berichtsdesigner - ") + (name.isEmpty() ? QStringLiteral("Neue Vorlage") : name) +
                 (editor_.isModified() ? QStringLiteral(" *") : QString()));
  // Clearing and refilling the list would emit index-change signals; the blocker suppresses them
  // until the end of the function.
  const QSignalBlocker block(cbPage);
  cbPage->clear();
  for (int i = 0; i < editor_.layout().pages.size(); ++i) cbPage->addItem(QStringLiteral("Seite %1").arg(i + 1));
  cbPage->setCurrentIndex(editor_.currentPage());
  // The page chooser is shown only when the template has more than one page.
  cbPage->setVisible(editor_.layout().pages.size() > 1);
}

// ---- properties

void DesignerWindow::loadProperties() {
  // While this flag is set, applyProperties returns at once, so the setValue and setChecked calls
  // below are not written back.
  loading_ = true;
  const ObjectDef* o = editor_.selectedObject();
  const BandDef* b = editor_.selectedBand();
  // The page group shows when no band is selected, the band group for a band without an object,
  // and the object group whenever an object is selected.
  gbPage->setVisible(!b);
  gbBand->setVisible(b && !o);
  gbObject->setVisible(o != nullptr);
  // Delete is enabled only when selectedBand returns a band.
  btDelete->setEnabled(b != nullptr);

  const PageDef& page = editor_.page();
  edReportName->setText(editor_.layout().name);
  // Starts at the own-format index and takes the last paper whose millimetre size equals the page
  // size exactly. Example: 210 × 297 gives A4 (0); 200 × 300 gives the own-format entry.
  int paper = int(std::size(kPapers));
  for (int i = 0; i < int(std::size(kPapers)); ++i)
    if (QPageSize(kPapers[i].id).size(QPageSize::Millimeter) == page.size) paper = i;
  cbPaper->setCurrentIndex(paper);
  sbPageWidth->setValue(page.size.width());
  sbPageHeight->setValue(page.size.height());
  cbOrientation->setCurrentIndex(page.orientation == QPageLayout::Landscape ? 1 : 0);
  sbMarginLeft->setValue(page.margins.left());
  sbMarginTop->setValue(page.margins.top());
  sbMarginRight->setValue(page.margins.right());
  sbMarginBottom->setValue(page.margins.bottom());

  if (b) {
    lbBandType->setText(TemplateEditor::bandTypeName(b->type));
    edBandName->setText(b->name);
    sbBandHeight->setValue(b->height);
    edSource->setText(b->source);
    sbRows->setValue(b->rows);
    edCondition->setText(b->condition);
    edChild->setText(b->child);
    cbRepeat->setChecked(b->repeatOnEveryPage);
    cbKeepWithData->setChecked(b->keepWithData);
    cbNewPage->setChecked(b->startNewPage);
    cbSplit->setChecked(b->allowSplit);
    cbFirstPage->setChecked(b->onFirstPage);
    cbLastPage->setChecked(b->onLastPage);
    // Source and rows are enabled only for MasterData bands. Condition, repeat, keep-with-data and
    // new-page are enabled for GroupHeader, first page for page header and footer, and last page
    // for the footer only. The split option is always enabled.
    const bool data = b->type == BandType::MasterData, group = b->type == BandType::GroupHeader;
    const bool pageBand = b->type == BandType::PageHeader || b->type == BandType::PageFooter;
    edSource->setEnabled(data);
    sbRows->setEnabled(data);
    edCondition->setEnabled(group);
    cbRepeat->setEnabled(group);
    cbKeepWithData->setEnabled(group);
    cbNewPage->setEnabled(group);
    cbFirstPage->setEnabled(pageBand);
    cbLastPage->setEnabled(b->type == BandType::PageFooter);
  }
  if (o) {
    lbObjectKind->setText(TemplateEditor::objectKindName(o->kind));
    edObjectName->setText(o->name);
    edTag->setText(o->tag);
    sbX->setValue(o->rect.x());
    sbY->setValue(o->rect.y());
    sbWidth->setValue(o->rect.width());
    sbHeight->setValue(o->rect.height());
    lbText->setText(o->kind == ObjectKind::CheckBox ? QStringLiteral("angekreuzt wenn") : QStringLiteral("Text"));
    // setPlainText resets the cursor and the edit's undo history; skipping it when the text is
    // unchanged keeps both across the reload that follows each apply.
    if (meText->toPlainText() != o->text) meText->setPlainText(o->text);
    cbFont->setCurrentFont(QFont(o->style.fontFamily));
    shownFont_ = cbFont->currentFont().family();  // may differ when the family is not installed
    sbFontSize->setValue(o->style.fontSize);
    cbBold->setChecked(o->style.bold);
    cbItalic->setChecked(o->style.italic);
    cbUnderline->setChecked(o->style.underline);
    // The checks run in the order centre, right, justify, with left as the fallback. Example:
    // AlignRight | AlignVCenter gives horizontal index 2 and vertical index 1.
    const Qt::Alignment h = o->style.align & Qt::AlignHorizontal_Mask;
    cbAlign->setCurrentIndex(h & Qt::AlignHCenter ? 1 : h & Qt::AlignRight ? 2 : h & Qt::AlignJustify ? 3 : 0);
    const Qt::Alignment v = o->style.align & Qt::AlignVertical_Mask;
    cbVAlign->setCurrentIndex(v & Qt::AlignVCenter ? 1 : v & Qt::AlignBottom ? 2 : 0);
    cbWrap->setChecked(o->style.wordWrap);
    edColor->setText(colorText(o->style.color));
    edFill->setText(colorText(o->style.fill));
    cbFrameLeft->setChecked(o->style.frame & Qt::LeftEdge);
    cbFrameTop->setChecked(o->style.frame & Qt::TopEdge);
    cbFrameRight->setChecked(o->style.frame & Qt::RightEdge);
    cbFrameBottom->setChecked(o->style.frame & Qt::BottomEdge);
    sbFrameWidth->setValue(o->style.frameWidth);
    edFrameColor->setText(colorText(o->style.frameColor));
    // The stretch and shape combos are indexed by the enum's integer value, so their item order
    // has to follow the enum order.
    cbStretch->setCurrentIndex(int(o->stretch));
    cbShift->setChecked(o->shift);
    cbShape->setCurrentIndex(int(o->shape));
    edFile->setText(o->file);
    edField->setText(o->field);
    cbKeepAspect->setChecked(o->keepAspect);
    // Text, font and layout controls are enabled only for Text objects; the text edit is also
    // enabled for CheckBox objects, whose label then reads "angekreuzt wenn".
    const bool text = o->kind == ObjectKind::Text, picture = o->kind == ObjectKind::Picture;
    meText->setEnabled(text || o->kind == ObjectKind::CheckBox);
    for (QWidget* w : std::initializer_list<QWidget*>{cbFont, sbFontSize, cbBold, cbItalic, cbUnderline, cbAlign,
                                                      cbVAlign, cbWrap, cbStretch})
      w->setEnabled(text);
    cbShape->setEnabled(o->kind == ObjectKind::Shape);
    for (QWidget* w : std::initializer_list<QWidget*>{edFile, edField, cbKeepAspect}) w->setEnabled(picture);
  }
  // The status line names the selected object and its band, else the band, else the current page
  // counted from 1.
  lbStatus->setText(
      o   ? QStringLiteral(" %1 \"%2\" im Band \"%3\"").arg(TemplateEditor::objectKindName(o->kind), o->name, b->name)
      : b ? QStringLiteral(" Band \"%1\"").arg(b->name)
          : QStringLiteral(" Seite %1").arg(editor_.currentPage() + 1));
  loading_ = false;
}

ObjectDef DesignerWindow::objectFromControls(const ObjectDef& current) const {
  // Starts from a copy of the stored object, so fields the panel does not show are kept, and
  // kind-specific fields are written only for their own kind.
  ObjectDef o = current;
  o.name = edObjectName->text().trimmed();
  o.tag = edTag->text().trimmed();
  // picked keeps unrounded coordinates unless the user changed a field.
  o.rect = QRectF(picked(sbX, o.rect.x()), picked(sbY, o.rect.y()), picked(sbWidth, o.rect.width()),
                  picked(sbHeight, o.rect.height()));
  if (o.kind == ObjectKind::Text || o.kind == ObjectKind::CheckBox) o.text = meText->toPlainText();
  if (o.kind == ObjectKind::Text) {
    // The family is written only if the user changed the combo. Otherwise a family that is not
    // installed would be replaced by the substitute the combo shows.
    if (cbFont->currentFont().family() != shownFont_) o.style.fontFamily = cbFont->currentFont().family();
    o.style.fontSize = picked(sbFontSize, o.style.fontSize);
    o.style.bold = cbBold->isChecked();
    o.style.italic = cbItalic->isChecked();
    o.style.underline = cbUnderline->isChecked();
    static const Qt::Alignment h[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};
    static const Qt::Alignment v[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
    // qBound turns the combo's -1 (no selection) into a valid table index.
    o.style.align = h[qBound(0, cbAlign->currentIndex(), 3)] | v[qBound(0, cbVAlign->currentIndex(), 2)];
    o.style.wordWrap = cbWrap->isChecked();
    o.stretch = Stretch(qBound(0, cbStretch->currentIndex(), 2));
  }
  // Unreadable text keeps the old colour. Empty text means none, which for the text colour falls
  // back to black. Fill and frame colour may stay none.
  o.style.color = colorFrom(edColor->text(), o.style.color);
  if (!o.style.color.isValid()) o.style.color = Qt::black;
  o.style.fill = colorFrom(edFill->text(), o.style.fill);
  // The edge set is rebuilt from the four check boxes, so unchecking one removes its edge.
  Qt::Edges frame;
  if (cbFrameLeft->isChecked()) frame |= Qt::LeftEdge;
  if (cbFrameTop->isChecked()) frame |= Qt::TopEdge;
  if (cbFrameRight->isChecked()) frame |= Qt::RightEdge;
  if (cbFrameBottom->isChecked()) frame |= Qt::BottomEdge;
  o.style.frame = frame;
  o.style.frameWidth = picked(sbFrameWidth, o.style.frameWidth);
  o.style.frameColor = colorFrom(edFrameColor->text(), o.style.frameColor);
  o.shift = cbShift->isChecked();
  if (o.kind == ObjectKind::Shape) o.shape = ShapeKind(qBound(0, cbShape->currentIndex(), 1));
  if (o.kind == ObjectKind::Picture) {
    o.file = edFile->text().trimmed();
    o.field = edField->text().trimmed();
    o.keepAspect = cbKeepAspect->isChecked();
  }
  return o;
}

BandDef DesignerWindow::bandFromControls(const BandDef& current) const {
  // Every field is read, even from disabled controls; those still hold the values loaded from this
  // band, so they come back unchanged.
  BandDef b = current;
  b.name = edBandName->text().trimmed();
  b.height = picked(sbBandHeight, b.height);
  b.source = edSource->text().trimmed();
  b.rows = sbRows->value();
  b.condition = edCondition->text().trimmed();
  b.child = edChild->text().trimmed();
  b.repeatOnEveryPage = cbRepeat->isChecked();
  b.keepWithData = cbKeepWithData->isChecked();
  b.startNewPage = cbNewPage->isChecked();
  b.allowSplit = cbSplit->isChecked();
  b.onFirstPage = cbFirstPage->isChecked();
  b.onLastPage = cbLastPage->isChecked();
  return b;
}

void DesignerWindow::applyProperties() {
  // Returns during loadProperties. Otherwise it writes back the object if one is selected, else
  // the band, else the page, in the same order loadProperties uses to show the groups.
  if (loading_) return;
  const TemplateEditor::Selection s = editor_.selection();
  if (const ObjectDef* o = editor_.selectedObject()) {
    editor_.setObject(s.band, s.object, objectFromControls(*o));
  } else if (const BandDef* b = editor_.selectedBand()) {
    editor_.setBand(s.band, bandFromControls(*b));
  } else {
    const PageDef& p = editor_.page();
    // Page edits set the report name as well as the size, orientation and margins; orientation
    // index 1 means landscape.
    editor_.setName(edReportName->text().trimmed());
    editor_.setPage(QSizeF(picked(sbPageWidth, p.size.width()), picked(sbPageHeight, p.size.height())),
                    cbOrientation->currentIndex() == 1 ? QPageLayout::Landscape : QPageLayout::Portrait,
                    QMarginsF(picked(sbMarginLeft, p.margins.left()), picked(sbMarginTop, p.margins.top()),
                              picked(sbMarginRight, p.margins.right()), picked(sbMarginBottom, p.margins.bottom())));
  }
}

}  // namespace report
