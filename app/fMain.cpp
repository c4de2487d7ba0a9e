/*
 * The main window of the grade program: a ribbon with its Datei menu and three pages, then a
 * stacked body that shows either a welcome page or the pupil grid, plus a grid context menu and a
 * status bar. Each command checks that a file is open (and often asks for the administrator
 * password), runs a dialog or a data-module call, and most then end in RefreshMainWindow, or in
 * RefreshPupils, which re-reads the table first. RefreshMainWindow switches between the
 * closed-file layout and the open-file layout according to FileOpen(). The search box drives the
 * table's filter through eFilterChange, and UpdatePupilState keeps the grid, the empty-list label,
 * the command states and the count panel in step with the table. The constructor needs dmData to
 * exist already, because CreateGrid binds its model to dmData->tbSchueler.
 */
#include "app/fMain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>
#include <tuple>
#include <utility>

#include "core/Data.h"
#include "core/KLDBFehler.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "core/KLSchreibschutz.h"
#include "app/KLStart.h"
#include "core/KLSystem.h"
#include "core/Progini.h"
#include "core/fHilfeFernwartung.h"
#include "app/fOptions.h"
#include "exchange/fDatenaustausch.h"
#include "exchange/fExportKLWKladdedatei.h"
#include "exchange/fImportFotosSchueler.h"
#include "exchange/fImportKLWKladdedatei.h"
#include "exchange/fNotensammlungExport.h"
#include "exchange/fNotensammlungImport.h"
#include "exchange/fNotensammlungImportTabelle.h"
#include "exchange/fSchuelerExport.h"
#include "exchange/fSchuelerImport.h"
#include "exchange/fUpdates.h"
#include "grades/KLNotensammlung.h"
#include "grades/fStatistik.h"
#include "windows/grades/fNoteneingabe.h"
#include "windows/grades/fNotentabelle.h"
#include "platform/db/LostFileToHandler.h"
#include "platform/db/SqlText.h"
#include "platform/db/TableModel.h"
#include "platform/db/Values.h"
#include "platform/sys/Clock.h"
#include "platform/ui/ApplicationMenu.h"
#include "platform/ui/GridSymbols.h"
#include "platform/ui/Hint.h"
#include "platform/ui/Icons.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Ribbon.h"
#include "platform/ui/RibbonStyle.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/SvgPicture.h"
#include "school/KLSchuelerHalbjahr.h"
#include "school/fDBFilter.h"
#include "school/fDatenLoeschen.h"
#include "windows/school/fDatenblatt.h"
#include "school/klSchule.h"
#include "school/klSchuleSchule.h"
#include "school/klSchuleZeugnis.h"
#include "school/fSchuelerdatenUpdate.h"
#include "school/fVSVersetzung.h"
#include "texts/KLFormular.h"
#include "texts/KLFormularPrint.h"
#include "texts/KLTextbau.h"
#include "texts/fKLPreviewFR.h"
#include "texts/fPrint.h"
#include "texts/fKLWPFormularEdit.h"
#include "texts/fWPTextBriefkopf.h"
#include "texts/fZeugnisformularFestlegen.h"

// The constructor sets this global and the destructor clears it only while it still points at this
// window. ProgCloseQuery tests it for null before it refreshes.
TfrmMain* frmMain = nullptr;

namespace {

using namespace ui::ribbonstyle;

// Grid columns, in this order.
enum GridColumn { colM, colName, colSNR, colG, colGeb, colSF, colKlasse, colAB, colNV, colMIK, colMLock };
// Status panels.
enum Panel { spDatum, spAnzahl, spFilter, spSortierung, spDatei };

// This colour starts the title strip's gradient and colours the welcome heading.
const QColor kNavy{0x1b, 0x2a, 0x6b};
// The search box's text and placeholder turn red while the table carries filter SQL and grey when
// it carries none (see eFilterChange).
const QColor kFilterRed{0xc0, 0x17, 0x1f};
const QColor kFilterGrey{0x8a, 0x92, 0x9c};
// This is the last-file panel's background while the mouse is over it or it has the focus.
const QColor kLastFileHover{0xff, 0xf3, 0xb0};

// These are the two captions of the leaver entry. pmnuMarkDataPopup shows the one for what a click
// would do: with leavers hidden (AbgaengerAUS true) the entry offers "einblenden".
const QString kAbgaengerAus = QStringLiteral("Abgänger (Klasse <AB>) ausblenden");
const QString kAbgaengerEin = QStringLiteral("Abgänger (Klasse <AB>) einblenden");

// Looks up the column by field name on every call, then turns the value into text. The grid's two
// computed columns build on it.
QString fieldText(const db::Dataset& ADataSet, int ARow, const QString& AField) {
  return db::textOf(ADataSet.valueAt(ARow, ADataSet.fieldIndex(AField)));
}

// "Name, Vorname"; the comma only when there is a first name.
QString nameVorname(const db::Dataset& ADataSet, int ARow) {
  const QString name = fieldText(ADataSet, ARow, QStringLiteral("Name"));
  const QString vorname = fieldText(ADataSet, ARow, QStringLiteral("Vorname"));
  // For example, Name "Meier" and Vorname "Anna" give "Meier, Anna", while an empty Vorname gives
  // just "Meier".
  return vorname.isEmpty() ? name : name + QStringLiteral(", ") + vorname;
}

// "Schulform  Stufe".
QString schulformStufe(const db::Dataset& ADataSet, int ARow) {
  const QString stufe = fieldText(ADataSet, ARow, QStringLiteral("Stufe"));
  const QString schulform = fieldText(ADataSet, ARow, QStringLiteral("Schulform"));
  // For example, Schulform "GS" with Stufe "3" gives "GS  3" (two blanks); an empty Stufe leaves
  // only the school form.
  return stufe.isEmpty() ? schulform : schulform + QStringLiteral("  ") + stufe;
}

// The mark column's check box: a click toggles the mark, except in the read-only state.
class TMarkDelegate : public ui::CheckBoxDelegate {
 public:
  using ui::CheckBoxDelegate::CheckBoxDelegate;

 protected:
  // Returning false drops the event, so the model is never asked to flip the mark while klProg is
  // missing or the file is read-only. Otherwise the base delegate handles the click as usual.
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
    if (!klProg || klProg->ReadOnly) return false;
    return ui::CheckBoxDelegate::editorEvent(event, model, option, index);
  }
};

// The start picture: the artwork, a greeting and how to begin. A click opens the Datei menu.
class TStartPicture : public QWidget {
 public:
  explicit TStartPicture(QWidget* parent) : QWidget(parent) {
    // The cursor only signals that the picture can be clicked. The click and the Return, Enter and
    // Space keys are handled by TfrmMain::eventFilter, which the window installs on this widget.
    setCursor(Qt::PointingHandCursor);
    // The minimum size leaves room for the 360×230 artwork and the text lines under it.
    setMinimumSize(380, 330);
    // "Klicken Sie hier" by keys: Tab reaches the picture, and Return or Space opens the Datei menu.
    setFocusPolicy(Qt::TabFocus);
  }

 protected:
  // Draws artwork, heading and two lines as one block centred vertically. Total = 230 + 18 +
  // heading + 8 + 2 lines; with a 30-pixel heading and 18-pixel lines that is 322, so a
  // 500-pixel-high widget starts at y = 89. qMax keeps y at 0 when the widget is lower than the
  // block, so the bottom is cut off, not the top.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSize art(360, 230);
    // The SVG is rendered only on the first paint and again when the device pixel ratio changes.
    // It is rendered at the art size times that ratio and then tagged with the ratio, so it paints
    // sharply at 360×230 logical pixels.
    if (picture_.isNull() || picture_.devicePixelRatio() != devicePixelRatioF()) {
      picture_ = ui::svgPixmap(QStringLiteral(":/BILD/Startbild.svg"), art * devicePixelRatioF());
      picture_.setDevicePixelRatio(devicePixelRatioF());
    }
    QFont heading = font();
    heading.setPointSizeF(heading.pointSizeF() * 1.7);
    heading.setBold(true);
    QFont line = font();
    line.setPointSizeF(line.pointSizeF() * 1.1);
    const int headingHeight = QFontMetrics(heading).height();
    const int lineHeight = QFontMetrics(line).height();
    const int total = art.height() + 18 + headingHeight + 8 + 2 * lineHeight;
    int y = qMax(0, (height() - total) / 2);
    // The horizontal centring uses the logical art width, which holds only because the pixmap
    // carries the matching device pixel ratio set above.
    p.drawPixmap((width() - art.width()) / 2, y, picture_);
    y += art.height() + 18;
    p.setFont(heading);
    p.setPen(kNavy);
    p.drawText(QRect(0, y, width(), headingHeight), Qt::AlignCenter, QStringLiteral("Willkommen"));
    y += headingHeight + 8;
    p.setFont(line);
    p.setPen(kCaption);
    p.drawText(QRect(0, y, width(), lineHeight), Qt::AlignCenter,
               QStringLiteral("Klicken Sie hier oder auf „Datei“, um eine Kladdedatei zu öffnen"));
    p.drawText(QRect(0, y + lineHeight, width(), lineHeight), Qt::AlignCenter,
               QStringLiteral("oder eine neue Kladdedatei anzulegen."));
    // The dotted frame is the picture's only focus cue. eventFilter calls update() on FocusIn and
    // FocusOut so the frame appears and disappears.
    if (hasFocus()) {
      p.setPen(QPen(kAccent, 1, Qt::DotLine));
      p.setBrush(Qt::NoBrush);
      // Inset by half a pixel so the one-pixel line falls on whole pixels inside the widget rather
      // than half outside it.
      p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
  }

 private:
  // Caches the rendered artwork; it is null until the first paint.
  QPixmap picture_;
};

// The band under the ribbon that names the program while a file is open.
class TTitleStrip : public QFrame {
 public:
  explicit TTitleStrip(QWidget* parent) : QFrame(parent) {}

 protected:
  // The gradient runs left to right from the navy to the accent colour and is rebuilt for the
  // current width on every paint.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QLinearGradient band(0, 0, width(), 0);
    band.setColorAt(0, kNavy);
    band.setColorAt(1, kAccent);
    p.fillRect(rect(), band);
  }
};

}  // namespace

// ---- creation

TfrmMain::TfrmMain(const QStringList& AParams, QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("frmMain"));
  // Both globals are set before any part is built.
  frmMain = this;
  frmMainWidget = this;
  resize(1100, 720);
  setMinimumSize(860, 560);

  // The order matters: the actions exist before the ribbon and menus that add them, the ribbon
  // before the body column that takes it as its first row, the grid before the context menu that
  // attaches to it, and the status bar before RefreshMainWindow writes its panels.
  CreateActions();
  CreateRibbon();
  auto* body = new QWidget(this);
  body->setObjectName(QStringLiteral("pnBody"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(ribbon);
  pnTitle = new TTitleStrip(body);
  pnTitle->setObjectName(QStringLiteral("pnTitle"));
  pnTitle->setFixedHeight(30);
  lbProgName = new QLabel(pnTitle);
  lbProgName->setObjectName(QStringLiteral("lbProgName"));
  lbProgName->setStyleSheet(QStringLiteral("QLabel { color: white; font-weight: bold; }"));
  auto* title = new QHBoxLayout(pnTitle);
  title->setContentsMargins(14, 0, 14, 0);
  title->addWidget(lbProgName);
  title->addStretch(1);
  column->addWidget(pnTitle);
  // The stack holds the two pages tbsStart and tbsDaten; RefreshMainWindow picks between them.
  pgc = new QStackedWidget(body);
  pgc->setObjectName(QStringLiteral("pgc"));
  // With stretch 1 the page stack takes all the height left after the ribbon and the 30-pixel
  // title strip.
  column->addWidget(pgc, 1);
  CreateStartPage();
  CreateGrid();
  CreateContextMenu();
  CreateStatusBar();
  setCentralWidget(body);

  // Hints stay up long enough to be read; the start page shows first.
  ui::setHintDisplayTime(7500);
  // Although the Start ribbon page is chosen just below, RefreshMainWindow at the end switches to
  // the Hilfe page whenever no file is open.
  pgc->setCurrentWidget(tbsStart);
  setWindowTitle(klProg->PName);
  lbProgName->setText(klProg->PName + QStringLiteral("   - Zeugnisnoten -"));
  // Placement and machine-level settings; a failure only beeps and keeps the defaults.
  try {
    // This is the same key ProgCloseQuery saves the placement under, so the window comes back
    // where it was closed.
    LoadWindowPlacement(this, klProg->RegKeyUser + QStringLiteral("\\Ansicht"));
    LoadProgSettings();
  } catch (const std::exception&) {
    ui::prompter().beep();
  }
  ribbon->setCurrentPage(AdvPageStart);
  // A file named on the command line (its path may have arrived in pieces at its blanks).
  const QString param = AParams.join(QLatin1Char(' '));
  // For example, the pieces "C:\Meine" and "Daten\k.kld" are joined with a blank into one path.
  // Only an existing file replaces AFileName, so a wrong parameter keeps the last used file. The
  // file is only offered on the welcome panel, not opened.
  if (!param.isEmpty() && QFileInfo(param).isFile()) klProg->AFileName = param;
  UpdateLastFile();
  RefreshMainWindow();
}

TfrmMain::~TfrmMain() {
  // Each global is cleared only when it still points at this window.
  if (frmMain == this) frmMain = nullptr;
  if (frmMainWidget == this) frmMainWidget = nullptr;
}

const QStringList& TfrmMain::PendingCommands() {
  static const QStringList names{};
  return names;
}

// An empty icon name gives a null icon instead of a lookup. The action is parented to the window,
// which makes it a direct child that the letter table in CreateRibbon finds by its object name.
QAction* TfrmMain::NewAction(const QString& AName, const QString& AText, const QString& AIcon) {
  auto* action = new QAction(AIcon.isEmpty() ? QIcon() : ui::icon(AIcon), AText, this);
  action->setObjectName(AName);
  return action;
}

// Puts the action into FPending and disables it. SetAvailable never enables an action in FPending,
// whatever the pupil count.
QAction* TfrmMain::NewPending(const QString& AName, const QString& AText, const QString& AIcon) {
  QAction* action = NewAction(AName, AText, AIcon);
  Q_ASSERT(PendingCommands().contains(AName));
  FPending.insert(action);
  action->setEnabled(false);
  return action;
}

// Connects the new action straight to a TfrmMain slot that takes no arguments.
QAction* TfrmMain::FormularAction(const QString& AName, const QString& AText, const QString& AIcon,
                                  void (TfrmMain::*AClick)()) {
  QAction* action = NewAction(AName, AText, AIcon);
  connect(action, &QAction::triggered, this, AClick);
  return action;
}

QMenu* TfrmMain::NewMenu(const QString& AName, const QString& ATitle) {
  auto* menu = new QMenu(ATitle, this);
  menu->setObjectName(AName);
  // Hover tooltips are switched off for the menu's entries.
  menu->setToolTipsVisible(false);
  return menu;
}

void TfrmMain::CreateActions() {
  acDBNew = NewAction("acDBNew", "Neue Kladdedatei...", "document-new");
  acDBOpen = NewAction("acDBOpen", "Kladdedatei öffnen...", "document-open");
  acDBClose = NewAction("acDBClose", "Kladdedatei schließen", "document-close");
  acDatenaustausch = FormularAction("acDatenaustausch", "Datenaustausch", "folder-sync", &TfrmMain::acDatenaustauschExecute);
  acPrint = NewAction("acPrint", "&Drucken...", "document-print");
  // CreateRibbon's letter table later replaces this icon text with "D&rucken".
  acPrint->setIconText(QStringLiteral("Drucken"));
  acDBBackup = NewAction("acDBBackup", "Daten&sicherung...", "document-save");
  acProgEnd = NewAction("acProgEnd", "Programm beenden", "application-exit");
  // This is a second exit shown as a button of the application menu; it is wired to
  // acProgEndExecute like acProgEnd.
  mnuMainButtons0 = NewAction("mnuMainButtons0", "Beenden", "application-exit");
  acProgOptions = NewAction("acProgOptions", "Einstellungen...", "view-institution");
  // CreateRibbon later replaces this icon text with "Sch&uldaten".
  acProgOptions->setIconText(QStringLiteral("Schuldaten"));
  acDaten = NewAction("acDaten", "Schülerdaten", "user-properties");
  btEingabe = NewAction("btEingabe", "Eingabe", "document-edit");
  btNotentabelle = NewAction("btNotentabelle", "Übersicht", "view-form-table");

  acMarkDS = NewAction("acMarkDS", "Schüler markieren/Markierung entfernen [M]", "checkbox");
  acMarkDSAll = NewAction("acMarkDSAll", "Alle ausgewählten Schüler markieren [M]", "edit-select-all");
  acMarkDSAllClear = NewAction("acMarkDSAllClear", "Alle Markierungen entfernen", "edit-clear-all");
  acDSLock = NewAction("acDSLock", "Schüler sperren/freigeben", "object-locked");
  acDSLockAll = NewAction("acDSLockAll", "Alle ausgewählten Schüler sperren", "object-locked");
  acDSUnlockAll = NewAction("acDSUnlockAll", "Alle Sperren freigeben", "object-unlocked");
  pmnuAbgaenerAusblenden = NewAction("pmnuAbgaenerAusblenden", kAbgaengerAus, "view-hidden");
  pmnuDBRefresh = NewAction("pmnuDBRefresh", "Anzeige aktualisieren", "view-refresh");
  // The same action also sits in the grid's context menu. Adding it to the window as well is what
  // keeps F5 working while that menu is closed.
  pmnuDBRefresh->setShortcut(QKeySequence(Qt::Key_F5));
  addAction(pmnuDBRefresh);  // F5 works anywhere in the window
  // The keyboard reaches the window's parts from anywhere in it: Ctrl+F the search box, F6 and Shift+F6
  // the ribbon, the search box and the pupil list in turn (without a file: the ribbon and the welcome page).
  auto* suchen = new QAction(this);
  // A lambda is used because SuchfeldFokus takes a focus reason.
  suchen->setObjectName(QStringLiteral("acSuchen"));
  suchen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  connect(suchen, &QAction::triggered, this, [this] { SuchfeldFokus(Qt::ShortcutFocusReason); });
  addAction(suchen);
  // One loop makes both actions: the flag true steps forward through the window's parts and false
  // steps backward, both through BereichWechseln.
  for (const auto& [name, taste, vor] : {std::tuple{"acBereichVor", QKeySequence(Qt::Key_F6), true},
                                         std::tuple{"acBereichZurueck", QKeySequence(Qt::SHIFT | Qt::Key_F6), false}}) {
    auto* a = new QAction(this);
    a->setObjectName(QLatin1String(name));
    a->setShortcut(taste);
    // The binding is copied into the lambda as vor = vor, because C++17 lambdas cannot capture
    // structured bindings by name.
    connect(a, &QAction::triggered, this, [this, vor = vor] { BereichWechseln(vor); });
    addAction(a);
  }

  connect(acDBNew, &QAction::triggered, this, &TfrmMain::acDBNewExecute);
  connect(acDBOpen, &QAction::triggered, this, &TfrmMain::acDBOpenExecute);
  connect(acDBClose, &QAction::triggered, this, &TfrmMain::acDBCloseExecute);
  connect(acDBBackup, &QAction::triggered, this, &TfrmMain::acDBBackupExecute);
  connect(acProgEnd, &QAction::triggered, this, &TfrmMain::acProgEndExecute);
  // An empty area name opens the options window at its default page. The Druckeinstellungen entry
  // passes a page name instead.
  connect(acProgOptions, &QAction::triggered, this, [this] { acProgOptionsExecute(QString()); });
  connect(acDaten, &QAction::triggered, this, &TfrmMain::acDatenExecute);
  connect(acPrint, &QAction::triggered, this, &TfrmMain::acPrintExecute);
  connect(btEingabe, &QAction::triggered, this, &TfrmMain::btEingabeExecute);
  connect(btNotentabelle, &QAction::triggered, this, &TfrmMain::btNotentabelleExecute);
  connect(mnuMainButtons0, &QAction::triggered, this, &TfrmMain::acProgEndExecute);
  connect(acMarkDS, &QAction::triggered, this, &TfrmMain::acMarkDSExecute);
  connect(acMarkDSAll, &QAction::triggered, this, &TfrmMain::acMarkDSAllExecute);
  connect(acMarkDSAllClear, &QAction::triggered, this, &TfrmMain::acMarkDSAllClearExecute);
  connect(acDSLock, &QAction::triggered, this, &TfrmMain::acDSLockExecute);
  connect(acDSLockAll, &QAction::triggered, this, &TfrmMain::acDSLockAllExecute);
  connect(acDSUnlockAll, &QAction::triggered, this, &TfrmMain::acDSUnlockAllExecute);
  connect(pmnuAbgaenerAusblenden, &QAction::triggered, this, &TfrmMain::pmnuAbgaenerAusblendenClick);
  connect(pmnuDBRefresh, &QAction::triggered, this, &TfrmMain::pmnuDBRefreshClick);
}

void TfrmMain::CreateRibbon() {
  ribbon = new ui::Ribbon(this);
  ribbon->setObjectName(QStringLiteral("AdvToolBarPager"));

  // Datei menu.
  mnuMain = new ui::ApplicationMenu(this);
  // The Datei menu collects the file commands that RefreshMainWindow shows or hides according to
  // whether a file is open.
  mnuMain->setObjectName(QStringLiteral("mnuMain"));
  mnuMain->addEntry(acDBNew, QStringLiteral("Eine neue Kladdedatei anlegen"));
  mnuMain->addEntry(acDBOpen, QStringLiteral("Eine vorhandene Datei öffnen"));
  mnuMain->addEntry(acDBClose, QStringLiteral("Die geöffnete Datei schließen"));
  mnuMain->addSeparator();
  mnuMain->addEntry(acDatenaustausch, QStringLiteral("Daten mit anderen austauschen"));
  mnuMain->addEntry(acPrint, QStringLiteral("Zeugnisse und Listen drucken"));
  mnuMain->addEntry(acDBBackup, QStringLiteral("Eine Sicherungskopie anlegen"));
  mnuMain->addSeparator();
  mnuMain->addEntry(acProgEnd);
  mnuMain->addButton(mnuMainButtons0);
  // The menu's letters, each once in it ("Drucken" has its ribbon letter): the letter alone or with Alt
  // chooses the entry.
  const std::pair<QAction*, const char*> menuBuchstaben[] = {
      {acDBNew, "&Neue Kladdedatei"},    {acDBOpen, "Kladdedatei ö&ffnen"}, {acDBClose, "Kladdedatei sch&ließen"},
      {acDatenaustausch, "Daten&austausch"}, {acDBBackup, "Daten&sicherung"}, {acProgEnd, "Programm &beenden"},
      {mnuMainButtons0, "B&eenden"}};
  // Setting the icon text with '&' gives each Datei menu entry its letter. The table's letters are
  // chosen so that none repeats within the menu.
  for (const auto& [a, caption] : menuBuchstaben) a->setIconText(QString::fromUtf8(caption));
  // The side list holds at most the last used file (see UpdateLastFile), so choosing its entry
  // opens that file through pnLastFileClick.
  connect(mnuMain, &ui::ApplicationMenu::sideItemChosen, this, [this] { pnLastFileClick(); });
  ribbon->setApplicationMenu(mnuMain);
  ribbon->applicationButton()->setObjectName(QStringLiteral("btDatei"));

  // Start.
  AdvPageStart = ribbon->addPage(QStringLiteral("AdvPageStart"), QStringLiteral("S&tart"));
  // The Schule group stays visible in both layouts; acDaten itself is hidden by RefreshMainWindow
  // while SchuldatenAUS is set.
  ui::RibbonGroup* schule = AdvPageStart->addGroup(QStringLiteral("Schule"));
  schule->addLargeButton(acProgOptions)->setObjectName(QStringLiteral("btSchuldaten"));
  schule->addLargeButton(acDaten)->setObjectName(QStringLiteral("btDatenblatt"));
  grpZeugnisnoten = AdvPageStart->addGroup(QStringLiteral("Zeugnisnoten"));
  grpZeugnisnoten->addLargeButton(btEingabe);
  grpZeugnisnoten->addLargeButton(btNotentabelle);
  grpAusgabe = AdvPageStart->addGroup(QStringLiteral("Ausgabe"));
  grpAusgabe->addLargeButton(acPrint)->setObjectName(QStringLiteral("btPrint"));
  ui::setHint(acProgOptions, "Schuldaten",
              "Schuldaten und Programmeintellungen eintragen und aktuelles Halbjahr festlegen");
  ui::setHint(acDaten, "Schülerdaten", "Schülerstammdaten eingeben oder ändern");
  ui::setHint(btEingabe, "Eingabe Zeugnisdaten",
              "Hier werden die Zeugnisnoten und Textbeurteilungen für alle ausgewälten Schüler eingegeben.");
  ui::setHint(btNotentabelle, "Zensurenübersicht",
              "Zeigt alle eingegebenen Noten in Tabellenform.\n\nDie Noteneingabe erfolgt im Fenster \"Eingabe\"");

  // The search box at the right end: 80 pixels after the last group, up to 20 pixels before the edge.
  pnFilter = new QWidget;
  // The panel gets no parent here; addWidget at the end of the block places it into the Start
  // page.
  pnFilter->setObjectName(QStringLiteral("pnFilter"));
  QSizePolicy fill(QSizePolicy::Expanding, QSizePolicy::Preferred);
  fill.setHorizontalStretch(1);  // takes the room the page's own spacer would take
  pnFilter->setSizePolicy(fill);
  auto* filterRow = new QHBoxLayout(pnFilter);
  filterRow->setContentsMargins(80, 0, 20, 12);
  filterRow->setSpacing(4);
  eFilter = new QLineEdit(pnFilter);
  eFilter->setObjectName(QStringLiteral("eFilter"));
  eFilter->setPlaceholderText(QStringLiteral("Schüler auswählen..."));
  eFilter->setClearButtonEnabled(true);
  eFilter->setMinimumWidth(180);
  eFilter->setToolTip(QStringLiteral("Auswahlfeld  (Suchbegriff eingeben, Strg+F)"));
  // The border takes the accent colour while the box has the focus.
  eFilter->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 1px solid %1; border-radius: 3px;"
                                        " padding: 2px 6px; }"
                                        "QLineEdit:focus { border-color: %2; }")
                             .arg(kPanelBottom.name(), kAccent.name()));
  // Every keystroke re-filters the table. SetFilterText also relies on this signal firing.
  connect(eFilter, &QLineEdit::textChanged, this, &TfrmMain::eFilterChange);
  // Return after a typed name: the one pupil found opens, of several the list takes the keys.
  connect(eFilter, &QLineEdit::returnPressed, this, [this] {
    // With no rows or a hidden grid, Return does nothing. Otherwise the grid takes the focus and,
    // without a current row, the first row's name cell becomes current. Exactly one row opens that
    // pupil's sheet: typing "Meier" with one match opens it, while three matches leave the keys in
    // the list.
    const int zeilen = dbgDaten->model() ? dbgDaten->model()->rowCount() : 0;
    if (zeilen == 0 || dbgDaten->isHidden()) return;
    dbgDaten->setFocus(Qt::OtherFocusReason);
    if (!dbgDaten->currentIndex().isValid()) dbgDaten->setCurrentIndex(dbgDaten->model()->index(0, colName));
    if (zeilen == 1) dbgDatenDblClick(dbgDaten->currentIndex().siblingAtColumn(colName));
  });
  btFilter = new QToolButton(pnFilter);
  btFilter->setObjectName(QStringLiteral("btFilter"));
  btFilter->setIcon(ui::icon(QStringLiteral("view-filter")));
  btFilter->setIconSize(QSize(22, 22));
  btFilter->setAutoRaise(true);
  btFilter->setCursor(Qt::PointingHandCursor);
  btFilter->setToolTip(QStringLiteral("Schüler auswählen"));
  connect(btFilter, &QToolButton::clicked, this, &TfrmMain::btFilterClick);
  filterRow->addWidget(eFilter, 1);
  filterRow->addWidget(btFilter);
  // The search panel follows the groups on the Start page.
  AdvPageStart->addWidget(pnFilter);

  // Zusatzfunktionen.
  AdvPageZusatz = ribbon->addPage(QStringLiteral("AdvPageZusatz"), QStringLiteral("&Zusatzfunktionen"));
  // The Zusatzfunktionen page is hidden while no file is open, and also while ZusatzAUS is set.
  grpDatenaustausch = AdvPageZusatz->addGroup(QStringLiteral("Datenaustausch"));
  QMenu* pmnuExport = NewMenu("pmnuExport", "Export");
  pmnuExport->addAction(FormularAction("pmnuExportSchueler", "Schülerdaten exportieren...", "user-properties", &TfrmMain::pmnuExportSchuelerClick));
  pmnuExport->addAction(FormularAction("pmnuExportNoten", "Zeugnisdaten exportieren...", "view-form-table", &TfrmMain::pmnuExportNotenClick));
  pmnuExport->addSeparator();
  pmnuExport->addAction(FormularAction("pmnuExportFormulare", "Formularsammlung exportieren...", "x-office-document", &TfrmMain::pmnuExportFormulareClick));
  pmnuExport->addAction(FormularAction("pmnuExportTextbausteine", "Textbausteinsammlung exportieren...", "story-editor", &TfrmMain::pmnuExportTextbausteineClick));
  pmnuExport->addSeparator();
  pmnuExport->addAction(FormularAction("mnuExportKLWKladdedatei", "KLW Kladdedateien exportieren...", "document-export", &TfrmMain::mnuExportKLWKladdedateiClick));
  pmnuExport->addAction(FormularAction("mnuKLWDatenaustauschExport", "KLW Datenaustausch...", "folder-sync", &TfrmMain::mnuKLWDatenaustauschExportClick));
  QAction* btDatenexport = NewAction("btDatenexport", "Export", "document-export");
  grpDatenaustausch->addDropDown(btDatenexport, pmnuExport);
  QMenu* pmnuImport = NewMenu("pmnuImport", "Import");
  pmnuImport->addAction(FormularAction("pmnuImportSchuelerdaten", "Schülerdaten importieren...", "user-properties", &TfrmMain::pmnuImportSchuelerdatenClick));
  pmnuImport->addAction(FormularAction("pmnuImportSchuelerTabelle", "Schülerdaten aus Tabelle einlesen...", "view-list-details", &TfrmMain::pmnuImportSchuelerTabelleClick));
  pmnuImport->addAction(FormularAction("pmnuImportSchuelerFotos", "Schülerfotos importieren...", "im-user",
                                       &TfrmMain::pmnuImportSchuelerFotosClick));
  pmnuImport->addSeparator();
  pmnuImport->addAction(FormularAction("pmnuImportNoten", "Zeugnisdaten importieren...", "view-form-table", &TfrmMain::pmnuImportNotenClick));
  pmnuImport->addAction(FormularAction("pmnuImportNotenTabelle", "Zensuren aus Tabelle einlesen...", "view-list-details", &TfrmMain::pmnuImportNotenTabelleClick));
  pmnuImport->addSeparator();
  pmnuImport->addAction(FormularAction("pmnuImportTextbausteine", "Textbausteinsammlung importieren...", "story-editor", &TfrmMain::pmnuImportTextbausteineClick));
  pmnuImport->addAction(FormularAction("pmnuImportFormulare", "Formularsammlung importieren...", "x-office-document", &TfrmMain::pmnuImportFormulareClick));
  pmnuImport->addSeparator();
  pmnuImport->addAction(FormularAction("pmnuImportKLWKladdedatei", "KLW Kladdedateien importieren...", "document-import", &TfrmMain::pmnuImportKLWKladdedateiClick));
  pmnuImport->addAction(FormularAction("mnuKLWDatenaustauschImport", "KLW Datenaustausch...", "folder-sync", &TfrmMain::mnuKLWDatenaustauschImportClick));
  QAction* btDatenimport = NewAction("btDatenimport", "Import", "document-import");
  grpDatenaustausch->addDropDown(btDatenimport, pmnuImport);
  // The Austausch button shares the Datei menu's slot and so opens without the administrator
  // password. The two "KLW Datenaustausch" menu entries pass true and ask for it.
  QAction* btDatenaustausch = FormularAction("btDatenaustausch", "Austausch", "folder-sync", &TfrmMain::acDatenaustauschExecute);
  grpDatenaustausch->addLargeButton(btDatenaustausch);
  ui::setHint(btDatenexport, "Datenexport",
              "Ausgewählte Daten werden in eine Datendatei gespeichert.\n\n"
              "Ermöglicht Datenaustausch mit anderen Programmen oder Rechnern.");
  ui::setHint(btDatenimport, "Datenimport",
              "Einlesen von Daten aus einer Datendatei.\n\n"
              "Ermöglicht die Datenübernahme aus andere Programmen oder den Austausch mit anderen Rechnern.");
  ui::setHint(btDatenaustausch, "Datenaustausch",
              "Daten mit anderen Anwendern des Programms austauschen oder die Daten auf andere Rechner übertragen.");

  grpBearbeiten = AdvPageZusatz->addGroup(QStringLiteral("Bearbeiten"));
  pmnuFormulare = NewMenu("pmnuFormulare", "Formulare");
  pmnuFormulare->addAction(FormularAction("pmnuFormulareBearbeiten", "Formularsammlung bearbeiten...", "document-edit", &TfrmMain::pmnuFormulareBearbeitenClick));
  pmnuFormulare->addAction(FormularAction("pmnuFormulareZeugniskopf", "Zeugniskopf bearbeiten...", "x-office-document", &TfrmMain::pmnuFormulareZeugniskopfClick));
  pmnuFormulare->addAction(FormularAction("pmnuFormulareBriefkopf", "Briefkopf bearbeiten...", "x-office-document", &TfrmMain::pmnuFormulareBriefkopfClick));
  QAction* pmnuDruckeinstellungen = NewAction("pmnuDruckeinstellungen", "Druckeinstellungen...", "document-print");
  // Opens the options window at its "Druckeinstellungen" page, with the same open-file and
  // password checks as the Schuldaten button.
  connect(pmnuDruckeinstellungen, &QAction::triggered, this,
          [this] { acProgOptionsExecute(QStringLiteral("Druckeinstellungen")); });
  pmnuFormulare->addAction(pmnuDruckeinstellungen);
  pmnuFormulare->addSeparator();
  pmnuFormulare->addAction(FormularAction("pmnuFormulareExport", "Formularsammlung exportieren...", "document-export", &TfrmMain::pmnuExportFormulareClick));
  pmnuFormulare->addAction(FormularAction("pmnuFormulareImport", "Formularsammlung importieren...", "document-import", &TfrmMain::pmnuImportFormulareClick));
  pmnuFormulare->addSeparator();
  // This action is kept as a member because pmnuChangePopup enables it only while pupils are
  // listed.
  pmnuZeugnisformularFestlegen =
      FormularAction("pmnuZeugnisformularFestlegen", "Zeugnisformular für Schüler festlegen...", "user-properties",
                     &TfrmMain::pmnuZeugnisformularFestlegenClick);
  pmnuFormulare->addAction(pmnuZeugnisformularFestlegen);
  // The download entry reuses the Updates button's slot, including its password check.
  pmnuFormulare->addAction(FormularAction("pmnuFormulareDownload", "Download Formulare und Zeugniskopf...",
                                          "system-software-update", &TfrmMain::btUpdatesClick));
  QAction* btFormularEdit = NewAction("btFormularEdit", "Formulare", "x-office-document");
  grpBearbeiten->addDropDown(btFormularEdit, pmnuFormulare);
  QAction* btTextbausteine =
      FormularAction("btTextbausteine", "Textbausteine", "story-editor", &TfrmMain::btTextbausteineClick);
  grpBearbeiten->addLargeButton(btTextbausteine);
  ui::setHint(btFormularEdit, "Formulare bearbeiten", "Listen und Formulare mit dem eingebauten Formulareditor bearbeiten.");

  ui::RibbonGroup* hilfsmittel = AdvPageZusatz->addGroup(QStringLiteral("Hilfsmittel"));
  QAction* btDeleteSchueler =
      FormularAction("btDeleteSchueler", "Löschen", "edit-delete", &TfrmMain::btDeleteSchuelerClick);
  hilfsmittel->addLargeButton(btDeleteSchueler);
  pmnuChange = NewMenu("pmnuChange", "Ändern");
  // This action is kept as a member for pmnuChangePopup's enabled state.
  pmnuChangeSchuelerdaten = FormularAction("pmnuChangeSchuelerdaten", "Schülerstammdaten ändern...", "user-properties",
                                           &TfrmMain::pmnuChangeSchuelerdatenClick);
  pmnuChange->addAction(pmnuChangeSchuelerdaten);
  QAction* pmnuFachUmbenennen = NewAction("pmnuFachUmbenennen", "Fach umbenennen...", "edit-rename");
  connect(pmnuFachUmbenennen, &QAction::triggered, this, [this] {
    // Needs an open file and the administrator password; no refresh follows the rename.
    if (FileOpen() && klProg->CheckPWAdmin()) klNotensammlung->DLGFachUmbenennen();
  });
  pmnuChange->addAction(pmnuFachUmbenennen);
  pmnuChange->addSeparator();
  // The submenu reuses the lock actions of the grid's context menu. pmnuChangePopup disables the
  // whole submenu when no pupil is listed.
  pmnuLock = pmnuChange->addMenu(ui::icon(QStringLiteral("object-locked")), QStringLiteral("Schüler sperren/freigeben"));
  pmnuLock->setObjectName(QStringLiteral("pmnuLock"));
  pmnuLock->addAction(acDSLock);
  pmnuLock->addAction(acDSLockAll);
  pmnuLock->addAction(acDSUnlockAll);
  // Both menus share one handler, so opening either sets the state of all three row-dependent
  // entries from the current pupil table.
  connect(pmnuChange, &QMenu::aboutToShow, this, &TfrmMain::pmnuChangePopup);
  connect(pmnuFormulare, &QMenu::aboutToShow, this, &TfrmMain::pmnuChangePopup);
  QAction* btDataChange = NewAction("btDataChange", "Ändern", "edit-entry");
  hilfsmittel->addDropDown(btDataChange, pmnuChange);
  QAction* btVersetzung = FormularAction("btVersetzung", "Versetzung", "arrow-up-double", &TfrmMain::btVersetzungClick);
  hilfsmittel->addLargeButton(btVersetzung);
  QAction* btStatistik = NewAction("btStatistik", "Statistik", "office-chart-bar");
  connect(btStatistik, &QAction::triggered, this, [this] {
    // The statistics window runs modally, and the main window is refreshed afterwards.
    if (!FileOpen()) return;
    TfrmStatistik(this).execute();
    RefreshMainWindow();
  });
  hilfsmittel->addLargeButton(btStatistik);
  ui::setHint(btDeleteSchueler, "Daten löschen", "Ausgewählte Daten löschen");
  ui::setHint(btDataChange, "Daten ändern", "Vorhandene Formulare oder Daten ändern");
  ui::setHint(btVersetzung, "Versetzung", "Klassenfortschreibung, Versetzung oder Abgang\nzu Beginn eines neuen Schuljahrs");

  // Hilfe.
  AdvPageHilfe = ribbon->addPage(QStringLiteral("AdvPageHilfe"), QStringLiteral("&Hilfe"));
  // The Hilfe page is the one page left visible while no file is open.
  ui::RibbonGroup* hilfen = AdvPageHilfe->addGroup(QStringLiteral("Hilfen zum Programm"));
  QAction* btHelp = NewAction("btHelp", "Info", "help-about");
  connect(btHelp, &QAction::triggered, this, &TfrmMain::acHelpInfoExecute);
  hilfen->addLargeButton(btHelp);
  QMenu* pmnuHilfe = NewMenu("pmnuHilfe", "Im Internet");
  // Each entry appends its path to TKLProg::MakerURL(), so only the paths are stored here.
  const QList<QPair<QString, QString>> links{
      {QStringLiteral("Homepage"), QStringLiteral("/")},
      {QStringLiteral("Hilfe und häufige Fragen"), QStringLiteral("/hilfe")},
      {QStringLiteral("Handbuch herunterladen (PDF)"), QStringLiteral("/download/handbuch.pdf")}};
  for (const auto& [caption, path] : links)
    connect(pmnuHilfe->addAction(ui::icon(QStringLiteral("internet-services")), caption), &QAction::triggered, this,
            [p = path] { klProg->StartURL(TKLProg::MakerURL() + p); });
  hilfen->addDropDown(NewAction("btInternet", "Im Internet", "internet-services"), pmnuHilfe);
  QAction* btFernwartung = NewAction("btFernwartung", "Fernwartung", "preferences-desktop-remote-desktop");
  connect(btFernwartung, &QAction::triggered, this, &TfrmMain::btFernwartungClick);
  hilfen->addLargeButton(btFernwartung);
  ui::setHint(btFernwartung, "Fernwartung",
              "Öffnet ein Fenster mit der Programmversion und den Kontaktdaten Ihres Betreuers. Dort können "
              "Sie eine Übersicht der Auswahldaten und Programmeinstellungen für den Support drucken.");
  // The group is kept as a member so that RefreshMainWindow can hide it while ZusatzAUS is set.
  AdvTBInstallation = AdvPageHilfe->addGroup(QStringLiteral("Installation"));
  AdvTBInstallation->setObjectName(QStringLiteral("AdvTBInstallation"));
  QAction* btUpdates = FormularAction("btUpdates", "Updates", "system-software-update", &TfrmMain::btUpdatesClick);
  AdvTBInstallation->addLargeButton(btUpdates);
  btUpdates->setToolTip(QStringLiteral("Softwareupdates installieren"));
  QAction* btDesktopsymbol = NewAction("btDesktopsymbol", "Desktopsymbol", "user-desktop");
  connect(btDesktopsymbol, &QAction::triggered, this, &TfrmMain::btDesktopsymbolClick);
  AdvTBInstallation->addLargeButton(btDesktopsymbol);
  ui::setHint(btDesktopsymbol, "Desktopsymbol anlegen",
              "Programmsymbol zum schnellen Starten des Programms auf Desktop anlegen");

  // The corner button switches to the Hilfe page before it shows the program info.
  QAction* btRibbonHelp = NewAction("btRibbonHelp", "Info", "help-about");
  connect(btRibbonHelp, &QAction::triggered, this, &TfrmMain::AdvToolBarPagerHelpClick);
  ribbon->addCornerAction(btRibbonHelp);

  // Alt with a button's underlined letter presses it on the page shown (a drop-down opens its menu);
  // Alt with a tab's letter shows its page. No letter stands twice on one page, among the tabs, or
  // beside "Datei" (Alt+D).
  const std::pair<const char*, const char*> buchstaben[] = {
      {"acProgOptions", "Sch&uldaten"}, {"acDaten", "&Schülerdaten"},   {"btEingabe", "&Eingabe"},
      {"btNotentabelle", "Ü&bersicht"}, {"acPrint", "D&rucken"},        {"btDatenexport", "&Export"},
      {"btDatenimport", "&Import"},     {"btDatenaustausch", "&Austausch"}, {"btFormularEdit", "&Formulare"},
      {"btTextbausteine", "Te&xtbausteine"}, {"btDeleteSchueler", "&Löschen"}, {"btDataChange", "Ä&ndern"},
      {"btVersetzung", "&Versetzung"},  {"btStatistik", "&Statistik"},   {"btHelp", "&Info"},
      {"btInternet", "Im I&nternet"},   {"btFernwartung", "&Fernwartung"}, {"btUpdates", "&Updates"},
      {"btDesktopsymbol", "Des&ktopsymbol"}};
  // The search covers direct children only. That is enough because NewAction parents every action
  // to the window, the inline btInternet action included. A name that is not found is skipped
  // without notice.
  for (const auto& [name, caption] : buchstaben)
    if (auto* a = findChild<QAction*>(QLatin1String(name), Qt::FindDirectChildrenOnly))
      a->setIconText(QString::fromUtf8(caption));
}

QWidget* TfrmMain::NewPage(const QString& AName) {
  // autoFillBackground is what makes the white Window colour actually paint behind the page.
  auto* page = new QWidget(pgc);
  page->setObjectName(AName);
  page->setAutoFillBackground(true);
  QPalette back = page->palette();
  back.setColor(QPalette::Window, Qt::white);
  page->setPalette(back);
  pgc->addWidget(page);
  return page;
}

void TfrmMain::CreateStartPage() {
  tbsStart = NewPage(QStringLiteral("tbsStart"));
  imStart = new TStartPicture(tbsStart);
  imStart->setObjectName(QStringLiteral("imStart"));
  // Routes clicks and keys on the picture to TfrmMain::eventFilter, which opens the Datei menu.
  imStart->installEventFilter(this);

  pnLastFile = new QFrame(tbsStart);
  pnLastFile->setObjectName(QStringLiteral("pnLastFile"));
  pnLastFile->setCursor(Qt::PointingHandCursor);
  pnLastFile->setFixedWidth(460);
  pnLastFile->setToolTip(QStringLiteral("Zuletzt verwendete Datei öffnen"));
  // WA_Hover makes the style sheet's :hover rule take effect on the frame.
  pnLastFile->setAttribute(Qt::WA_Hover);
  pnLastFile->setStyleSheet(QStringLiteral("QFrame#pnLastFile { background: white; border: 1px solid %1;"
                                           " border-radius: 4px; }"
                                           "QFrame#pnLastFile:hover, QFrame#pnLastFile:focus { background: %2;"
                                           " border-color: #d8b83a; }")
                                .arg(kPanelBorder.name(), kLastFileHover.name()));
  auto* symbol = new QLabel(pnLastFile);
  symbol->setObjectName(QStringLiteral("imLastFile"));
  symbol->setPixmap(ui::icon(QStringLiteral("document-open")).pixmap(QSize(32, 32), devicePixelRatioF()));
  auto* caption = new QLabel(QStringLiteral("Zuletzt verwendete Datei öffnen"), pnLastFile);
  caption->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(kCaption.name()));
  lbLastFileName = new QLabel(pnLastFile);
  lbLastFileName->setObjectName(QStringLiteral("lbLastFileName"));
  lbLastFileName->setToolTip(QStringLiteral("Zuletzt verwendete Datei öffnen"));
  lbLastFileName->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: bold; }").arg(kAccent.name()));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(caption);
  texts->addWidget(lbLastFileName);
  auto* row = new QHBoxLayout(pnLastFile);
  row->setContentsMargins(12, 8, 12, 8);
  row->setSpacing(12);
  row->addWidget(symbol);
  row->addLayout(texts, 1);
  // A left-button release, Return, Enter or Space on the panel reaches eventFilter and opens the
  // offered file.
  pnLastFile->installEventFilter(this);
  // Tab reaches the panel, and Return or Space opens the file, as a click does.
  pnLastFile->setFocusPolicy(Qt::StrongFocus);

  // The picture takes all spare height, and the panel keeps its fixed 460-pixel width, centred
  // below it.
  auto* page = new QVBoxLayout(tbsStart);
  page->setContentsMargins(20, 20, 20, 24);
  page->addWidget(imStart, 1);
  page->addWidget(pnLastFile, 0, Qt::AlignHCenter);
}

void TfrmMain::CreateGrid() {
  tbsDaten = NewPage(QStringLiteral("tbsDaten"));
  dbgDaten = new QTableView(tbsDaten);
  dbgDaten->setObjectName(QStringLiteral("dbgDaten"));
  // The grid shows the fields the data module loads with the rows (TdmData's eager columns).
  using Col = db::TableModel::Column;
  using Kind = db::TableModel::Kind;
  // The model sits on dmData->tbSchueler, so the data module must exist before the main window.
  // The columns come in GridColumn order. "Name" and "Schulform" are computed by nameVorname and
  // schulformStufe from two fields each.
  FModel = new db::TableModel(&dmData->tbSchueler,
                              {Col("M", QString(), Kind::Check), Col("Name", "Name, Vorname", Kind::Text, nameVorname),
                               Col("SNR", "SNR"), Col("Geschlecht", "G"), Col("Geburtsdatum", "Geb.", Kind::Date),
                               Col("Schulform", "SF/Stufe", Kind::Text, schulformStufe), Col("Klasse", "Klasse"),
                               Col("Abschluss", "AB"), Col("NV", QString(), Kind::Check),
                               Col("MIK", "IK", Kind::Check), Col("MLock", "MLock", Kind::Check)},
                              this);
  dbgDaten->setModel(FModel);
  FModel->followSelection(dbgDaten->selectionModel());
  // The pupil count follows the table whoever changes it (a delete of all pupils from another window).
  const auto zaehlen = [this] {
    // Both pointers are tested because the table's signals can arrive before CreateStatusBar has
    // run or before lbKeineSchueler exists further down.
    if (StatusBar && lbKeineSchueler) UpdatePupilState();
  };
  connect(&dmData->tbSchueler, &db::Dataset::rowsReset, this, zaehlen);
  connect(&dmData->tbSchueler, &db::Dataset::rowInserted, this, zaehlen);
  connect(&dmData->tbSchueler, &db::Dataset::rowRemoved, this, zaehlen);

  dbgDaten->setSelectionBehavior(QAbstractItemView::SelectRows);
  dbgDaten->setSelectionMode(QAbstractItemView::SingleSelection);
  dbgDaten->setEditTriggers(QAbstractItemView::NoEditTriggers);
  dbgDaten->setAlternatingRowColors(true);
  dbgDaten->setShowGrid(false);
  dbgDaten->setWordWrap(false);
  dbgDaten->setFrameShape(QFrame::NoFrame);
  dbgDaten->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  dbgDaten->setStyleSheet(
      QStringLiteral("QTableView { background: white; alternate-background-color: #f4f7fb;"
                     " selection-background-color: #cfe0f5; selection-color: %1; }"
                     "QHeaderView::section { background: %2; color: %3; border: none;"
                     " border-right: 1px solid %4; border-bottom: 1px solid %5; padding: 0px 6px; font-weight: bold; }")
          .arg(kText.name(), kPanel.name(), kCaption.name(), kSeparator.name(), kPanelBottom.name()) +
      ui::gridScrollBarStyle());
  QHeaderView* header = dbgDaten->horizontalHeader();
  header->setFixedHeight(25);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setHighlightSections(false);
  header->setSectionsClickable(false);
  header->setMinimumSectionSize(24);
  // The widths are indexed by column from colM to colAB, eight entries. colName's 0 has no effect
  // because that column stretches, and colM is then fixed at 34 pixels.
  const int widths[] = {34, 0, 80, 40, 100, 110, 110, 70};
  for (int c = colM; c <= colAB; ++c) {
    header->setSectionResizeMode(c, QHeaderView::Interactive);
    dbgDaten->setColumnWidth(c, widths[c]);
  }
  header->setSectionResizeMode(colM, QHeaderView::Fixed);
  header->setSectionResizeMode(colName, QHeaderView::Stretch);
  // The hidden columns still carry data for the delegates: the SNR lock delegate reads colMLock,
  // and the Klasse symbols read colNV and colMIK.
  for (int c : {colNV, colMIK, colMLock}) dbgDaten->setColumnHidden(c, true);
  QHeaderView* rows = dbgDaten->verticalHeader();
  rows->hide();
  rows->setSectionResizeMode(QHeaderView::Fixed);
  // Row heights are fixed at 30 pixels, so the rows stay one size whatever the font.
  rows->setDefaultSectionSize(30);

  dbgDaten->setItemDelegateForColumn(colM, new TMarkDelegate(dbgDaten));
  // The SNR cell shows the lock state taken from the hidden MLock column.
  dbgDaten->setItemDelegateForColumn(colSNR, ui::newLockDelegate(colMLock, dbgDaten));
  auto* klasse = new ui::SymbolDelegate(dbgDaten);
  klasse->addSymbol(ui::icon(QStringLiteral("emblem-important")), colNV, Qt::AlignRight);
  klasse->addSymbol(ui::icon(QStringLiteral("preferences-desktop-accessibility")), colMIK, Qt::AlignLeft);
  // The Klasse cell shows a symbol at the right for NV and one at the left for MIK.
  dbgDaten->setItemDelegateForColumn(colKlasse, klasse);
  connect(dbgDaten, &QTableView::doubleClicked, this, &TfrmMain::dbgDatenDblClick);
  // Tab leaves the list for the window's other parts; Return opens the pupil as a double click does.
  dbgDaten->setTabKeyNavigation(false);
  // The filter turns Return and Enter in the list into a double click on the current row's name
  // cell.
  dbgDaten->installEventFilter(this);

  lbKeineSchueler = new QLabel(tbsDaten);
  lbKeineSchueler->setObjectName(QStringLiteral("lbKeineSchueler"));
  lbKeineSchueler->setAlignment(Qt::AlignCenter);
  // The label takes the grid's place. UpdatePupilState shows at most one of the two, and neither
  // while no file is open.
  lbKeineSchueler->setWordWrap(true);  // a list that could not be read says why
  lbKeineSchueler->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 13pt; }").arg(kCaption.name()));
  lbKeineSchueler->hide();

  auto* page = new QVBoxLayout(tbsDaten);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  page->addWidget(dbgDaten, 1);
  page->addWidget(lbKeineSchueler, 1);
}

void TfrmMain::CreateContextMenu() {
  pmnuMarkData = NewMenu("pmnuMarkData", QString());
  pmnuMarkData->addAction(acMarkDS);
  pmnuMarkData->addAction(acMarkDSAll);
  pmnuMarkData->addAction(acMarkDSAllClear);
  pmnuMarkData->addSeparator();
  pmnuMarkData->addAction(acDSLock);
  pmnuMarkData->addAction(acDSLockAll);
  pmnuMarkData->addAction(acDSUnlockAll);
  pmnuMarkData->addSeparator();
  pmnuMarkData->addAction(pmnuAbgaenerAusblenden);
  pmnuMarkData->addSeparator();
  pmnuSort = pmnuMarkData->addMenu(ui::icon(QStringLiteral("view-sort-ascending")), QStringLiteral("Schüler sortiert nach"));
  pmnuSort->setObjectName(QStringLiteral("pmnuSort"));
  // Each entry passes a field list separated by semicolons to pmnuSortNameClick. For example,
  // "Geschlecht;Name;Vorname" sorts by sex, then name, and RefreshMainWindow shows it as
  // "Geschlecht, Name, Vorname".
  const QList<QPair<QString, QString>> orders{{QStringLiteral("Name"), QStringLiteral("Name;Vorname")},
                                              {QStringLiteral("Geschlecht"), QStringLiteral("Geschlecht;Name;Vorname")},
                                              {QStringLiteral("Schüler-ID (SID)"), QStringLiteral("ID")},
                                              {QStringLiteral("Schüler-Nr (SNR)"), QStringLiteral("SNR")}};
  // These object names pair with the orders by index, so both lists must keep the same order.
  const QStringList names{"pmnuSortName", "pmnuSortGeschlecht", "pmnuSortSID", "pmnuSortSNR"};
  for (int i = 0; i < orders.size(); ++i) {
    QAction* entry = pmnuSort->addAction(orders[i].first);
    entry->setObjectName(names[i]);
    connect(entry, &QAction::triggered, this, [this, fields = orders[i].second] { pmnuSortNameClick(fields); });
  }
  pmnuMarkData->addAction(pmnuDBRefresh);
  connect(pmnuMarkData, &QMenu::aboutToShow, this, &TfrmMain::pmnuMarkDataPopup);
  dbgDaten->setContextMenuPolicy(Qt::CustomContextMenu);
  // The position is mapped from the viewport, because the request comes in viewport coordinates.
  connect(dbgDaten, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { pmnuMarkData->popup(dbgDaten->viewport()->mapToGlobal(at)); });
}

void TfrmMain::CreateStatusBar() {
  StatusBar = new ui::StatusBar(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  // Panels are added in the order of the Panel enum; spDatum to spDatei index them, so the order
  // must not change.
  StatusBar->addPanel(110);        // date
  StatusBar->addPanel(130);        // pupil count
  StatusBar->addPanel(120);        // filter
  StatusBar->addPanel(300, true);  // sort order
  StatusBar->addPanel(34);         // the open file
  StatusBar->setPanelHint(spSortierung, ui::hintText(QStringLiteral("Schüler sortiert nach..."),
                                                     QStringLiteral("Anklicken, um Schülerreihenfolge zu ändern")));
  // Clicks on the filter and sort panels are handled in StatusBarPanelClick.
  connect(StatusBar, &ui::StatusBar::panelClicked, this, &TfrmMain::StatusBarPanelClick);
  setStatusBar(StatusBar);
}

// ---- state

// A read of the pupil list that failed while the file's disk was away (a pulled stick) closed the list,
// not the file: the file's page stays, with the list read again at the next refresh.
bool TfrmMain::FileOpen() const { return klProg->DBOpen && dmData->DBConnection.isOpen(); }

void TfrmMain::SetAvailable(QAction* AAction, bool AEnabled) {
  // An action listed in FPending stays disabled whatever AEnabled says.
  AAction->setEnabled(AEnabled && !FPending.contains(AAction));
}

void TfrmMain::SetFilterText(const QString& AText) {
  // setText emits no change for the same text, so eFilterChange is called directly. That reapplies
  // the filter, for example after the leaver switch changed, even when the text stayed the same.
  if (eFilter->text() != AText)
    eFilter->setText(AText);  // runs the change handler
  else
    eFilterChange();
}

namespace {

// The pupil list that could not be read (its stick pulled) is read again, once the file is back at its
// place: while its disk is out, each try would say so anew.
void ListeWiederLesen() {
  // All conditions must hold: a data module, a file open in both klProg and the connection, a
  // table left inactive by a failed read, and the file present again at its path.
  if (dmData && klProg->DBOpen && dmData->DBConnection.isOpen() && !dmData->tbSchueler.isActive() &&
      QFileInfo::exists(dmData->DBConnection.fileName())) {
    // Said by the list's own text while it cannot be read; only a file another program took away is the
    // data module's to say (it closes the file).
    const db::LostFileToHandler still(dmData->DBConnection);
    // On the handle that lost the stick nothing reads: the file back as left is taken up first.
    dmData->DBConnection.reopenIfBack();
    // Re-reading the table makes it active again. A further failure leaves it inactive for
    // UpdatePupilState to report.
    dmData->tbSchueler.open();
  }
}

}  // namespace

// Builds one of two layouts from FileOpen(): without a file only the Hilfe page and the welcome
// page show; with one, the file's pages, the grid, the search and the status panels show. Commands
// call it after each change, so every step here must be safe to repeat.
void TfrmMain::RefreshMainWindow() {
  // A data file another program took away was told once; it closes when the command is over, not
  // under a window that is still open on it (that window may still be asking what to do).
  if (dmData && dmData->DateiVerloren() && !QApplication::activeModalWidget()) dmData->DBClose();
  // The list is re-read before FileOpen() is tested, so that a returned stick shows its pupils in
  // this same pass.
  ListeWiederLesen();
  const QString pname = klProg->PName;
  // The date panel shows day.month.year without leading zeros, after one blank.
  StatusBar->setPanelText(spDatum, QLatin1Char(' ') + sys::today().toString(QStringLiteral("d.M.yyyy")));
  if (!FileOpen()) {
    // This is taken before the switch below: true only when the file's page was showing, that is
    // when a file has just closed.
    const bool geschlossen = pgc->currentWidget() != tbsStart;  // the file's page was shown until now
    setWindowTitle(pname);
    ribbon->setPageVisible(AdvPageStart, false);
    ribbon->setPageVisible(AdvPageZusatz, false);
    ribbon->setCurrentPage(AdvPageHilfe);
    pgc->setCurrentWidget(tbsStart);
    pnTitle->hide();
    dbgDaten->hide();
    // The file-only entries of the Datei menu are hidden while no file is open.
    for (QAction* a : {acDBClose, acDatenaustausch, acPrint, acDBBackup}) a->setVisible(false);
    // Clearing the box also clears dmData->ADBFilterStr through eFilterChange, so the closed
    // file's search is not kept.
    SetFilterText(QString());
    UpdateLastFile();
    // The keys start on the welcome page, where Return opens the offered file (or the Datei menu), not
    // on a part of the closed file's page or a button the ribbon showed in its place.
    if (geschlossen || !focusWidget() || !focusWidget()->isVisibleTo(this) || focusWidget() == this)
      (pnLastFile->isHidden() ? static_cast<QWidget*>(imStart) : pnLastFile)->setFocus(Qt::OtherFocusReason);
    // Every panel but the date panel is emptied, text and symbol alike.
    for (int i : {spAnzahl, spFilter, spSortierung, spDatei}) {
      StatusBar->setPanelText(i, QString());
      StatusBar->setPanelSymbol(i, QIcon());
    }
    StatusBar->setPanelHint(spDatei, QString());
    return;
  }

  // For example, "<PName> - [k.kld]", with "  (schreibgeschützt)" appended when the file is
  // read-only.
  setWindowTitle(pname + QStringLiteral(" - [") + QFileInfo(klProg->AFileName).fileName() + QLatin1Char(']') +
                 (klProg->ReadOnly ? QStringLiteral("  (schreibgeschützt)") : QString()));
  ribbon->setPageVisible(AdvPageStart, true);
  ribbon->setPageVisible(AdvPageZusatz, true);
  // The page is shown first and hidden again when ZusatzAUS is set, so the setting always wins.
  if (ZusatzAUS) ribbon->setPageVisible(AdvPageZusatz, false);
  pgc->setCurrentWidget(tbsDaten);
  pnTitle->show();
  for (QWidget* w : {static_cast<QWidget*>(grpZeugnisnoten), static_cast<QWidget*>(grpAusgabe),
                     static_cast<QWidget*>(grpDatenaustausch), static_cast<QWidget*>(grpBearbeiten), pnFilter})
    w->show();
  acDaten->setVisible(!SchuldatenAUS);
  if (ZusatzAUS) AdvTBInstallation->hide();
  for (QAction* a : {acDBClose, acDatenaustausch, acPrint}) a->setVisible(true);
  // Backups are made from the options window, so the entry stays hidden even with a file open.
  acDBBackup->setVisible(false);  // backups are made from the options window
  acMarkDS->setEnabled(!klProg->ReadOnly);
  // While a file is open, the Datei menu's side list offers no last file.
  mnuMain->setSideList(QString(), {});
  // The search text of the file (or the box's own) applies again, with the leaver switch.
  if (!dmData->ADBFilterStr.isEmpty())
    SetFilterText(dmData->ADBFilterStr);
  else
    eFilterChange();

  // Without an order of its own the grid stands in the table's key order.
  QString order = dmData->tbSchueler.indexFieldNames().replace(QLatin1Char(';'), QLatin1String(", "));
  // For example, "Name;Vorname" turns into "Name, Vorname"; an empty index falls back to the
  // table's key field.
  if (order.trimmed().isEmpty()) order = dmData->tbSchueler.keyField();
  // In the read-only state the sort panel shows "Schreibschutz" instead of the order.
  StatusBar->setPanelText(spSortierung, klProg->ReadOnly ? QStringLiteral("Schreibschutz")
                                                         : QStringLiteral("sortiert nach: ") + order +
                                                               (AbgaengerAUS ? QStringLiteral("  (Abgänger ausgeblendet)")
                                                                             : QString()));
  StatusBar->setPanelSymbol(spSortierung, ui::icon(QStringLiteral("view-sort-ascending")));
  StatusBar->setPanelText(spDatei, QString());
  // The padlock says the file is encrypted; a file without a password shows none.
  StatusBar->setPanelSymbol(spDatei, dmData->DBConnection.isEncrypted() ? ui::icon(QStringLiteral("document-encrypted"))
                                                                         : QIcon());
  StatusBar->setPanelHint(spDatei, klProg->AFileName);
}

void TfrmMain::eFilterChange() {
  const QString text = eFilter->text();
  // The placeholder stands in for an empty text; the font shrinks for long search texts.
  QFont font = eFilter->font();
  // The font is 18 points up to 20 characters and 12 points from 21 on, so long search texts still
  // fit the box.
  font.setPointSize(text.size() <= 20 ? 18 : 12);
  eFilter->setFont(font);
  db::Dataset& tb = dmData->tbSchueler;
  ListeWiederLesen();
  if (!text.isEmpty()) {
    dmData->ADBFilterStr = text;
    // The typed text is kept in the data module, so RefreshMainWindow can reapply it later.
    tb.setFilterSql(SuchtextToSQL(text, QString()));
    StatusBar->setPanelText(spFilter, QStringLiteral("Filter EIN"));
    StatusBar->setPanelSymbol(spFilter, ui::icon(QStringLiteral("view-filter")));
  } else {
    dmData->ADBFilterStr.clear();
    // Only the leavers, when they are hidden; a pupil without a class is no leaver.
    tb.setFilterSql(SuchtextToSQL(QString(), QString()));
    StatusBar->setPanelText(spFilter, QString());
    StatusBar->setPanelSymbol(spFilter, QIcon());
  }
  UpdatePupilState();
  QPalette palette = eFilter->palette();
  // The colour follows the table's filter SQL, not the text. With an empty box but hidden leavers,
  // the placeholder turns red as well.
  const QColor color = tb.filterSql().isEmpty() ? kFilterGrey : kFilterRed;
  palette.setColor(QPalette::Text, color);
  palette.setColor(QPalette::PlaceholderText, color);
  eFilter->setPalette(palette);
}

// A closed file counts as zero pupils: both the grid and the label are hidden. An open file with 0
// records shows the label instead of the grid.
void TfrmMain::UpdatePupilState() {
  const bool open = FileOpen();
  const int n = open ? dmData->tbSchueler.recordCount() : 0;
  dbgDaten->setVisible(n > 0);
  lbKeineSchueler->setVisible(open && n == 0);
  // A list whose read failed is not an empty one: why it is empty stands there until it is read again,
  // and no count is given for it.
  const bool ungelesen = open && !dmData->tbSchueler.isActive();
  // The label has three texts: the read error for an unread list, "no matches" while a search is
  // set, and "no pupils yet" otherwise.
  if (ungelesen)
    lbKeineSchueler->setText(QStringLiteral("Die Schülerliste konnte nicht gelesen werden. ") +
                             DatenbankFehlerText(dmData->DBConnection));
  else
    lbKeineSchueler->setText(dmData->ADBFilterStr.isEmpty() ? QStringLiteral("Es sind noch keine Schüler eingetragen.")
                                                            : QStringLiteral("Keine passenden Schüler gefunden."));
  // Eingabe, Übersicht and Drucken are enabled only while at least one pupil is listed, and never
  // while they are in FPending.
  for (QAction* a : {btEingabe, btNotentabelle, acPrint}) SetAvailable(a, n > 0);
  // The count panel stays empty while the file is closed or its list could not be read, so no
  // misleading zero is shown.
  StatusBar->setPanelText(spAnzahl, open && !ungelesen ? QLatin1Char(' ') + CountText(n, QStringLiteral("Schüler"), QStringLiteral("Schüler"))
                                         : QString());
}

void TfrmMain::UpdateLastFile() {
  const QString file = klProg->AFileName;
  // A file is offered only when the path is non-empty and names an existing regular file.
  // Otherwise the panel is hidden.
  const bool offered = !file.isEmpty() && QFileInfo(file).isFile();
  lbLastFileName->setText(offered ? QFileInfo(file).fileName() : QString());
  pnLastFile->setVisible(offered);
  // The side list is filled only while no file is open, matching RefreshMainWindow, which empties
  // it while a file is open.
  if (!FileOpen())
    mnuMain->setSideList(QStringLiteral("Zuletzt verwendete Datei"),
                         offered ? QStringList{QFileInfo(file).fileName()} : QStringList{});
}

void TfrmMain::acDatenExecute() {
  // Nothing happens while SchuldatenAUS is set or no file is open.
  if (SchuldatenAUS || !FileOpen()) return;
  {
    TfrmDatenblatt frm(this);
    // The data sheet reopens at its last geometry within this session. The first time it opens 50
    // pixels right of and below the main window.
    if (FDatenblattRect.isValid()) frm.setGeometry(FDatenblattRect);
    else frm.move(pos() + QPoint(50, 50));
    frm.execute();
    // The geometry is read before the block ends, while the dialog still exists.
    FDatenblattRect = frm.geometry();
  }
  RefreshMainWindow();
}

void TfrmMain::btEingabeExecute() {
  // Nothing happens for an empty list, and the notice may still cancel the entry.
  if (!FileOpen() || dmData->tbSchueler.isEmpty()) return;
  if (!HinweisSchuelerauswahl(true)) return;
  {
    // The block ends the dialog's life before the main window refreshes.
    TfrmNoteneingabe frm(this);
    frm.execute();
  }
  RefreshMainWindow();
}

void TfrmMain::btNotentabelleExecute() {
  if (!FileOpen() || dmData->tbSchueler.isEmpty()) return;
  // With AMitAuswahl false the notice only informs and cannot cancel.
  HinweisSchuelerauswahl(false);
  TfrmNotentabelle frm(this);
  // The overview opens over the main window's own geometry.
  frm.setGeometry(geometry());
  frm.Execute();
}

bool TfrmMain::HinweisSchuelerauswahl(bool AMitAuswahl) {
  const int n = dmData->tbSchueler.recordCount();
  // The notice appears only from 50 pupils on, and once per window: 49 pupils return true at once,
  // and 50 show it.
  if (n < 50 || FMHinweisSchuelerauswahl) return true;
  ui::prompter().beep();
  // The flag is set before the dialog, so a cancelled notice is not asked again later.
  FMHinweisSchuelerauswahl = true;
  ui::TaskDialog d;
  d.title = klProg->PName;
  d.icon = ui::Icon::Information;
  d.instruction = QStringLiteral("Hinweis Schülerauswahl");
  d.content = QStringLiteral("<B>Sie haben %1 Schüler ausgewählt. </B><br><br>Bei großen Schülerzahlen kann die "
                             "Zensureneingabe und die Berechnung der Zensurenübersicht länger dauern.<br><br>"
                             "Über das Schülerauswahlfeld oben rechts können Sie die Schülerzahl eingrenzen.")
                  .arg(n);
  if (!AMitAuswahl) {
    d.commonButtons = ui::btnOk;
    ui::taskDialog(d);
    return true;
  }
  // With a choice to make, only the two custom buttons show, and Abbrechen is the default. Only
  // the first button returns true.
  d.commonButtons = 0;
  d.customButtons = {QStringLiteral("Weiter zur Zensureneingabe"), QStringLiteral("Abbrechen")};
  d.defaultButton = ui::mrCustom2;
  return ui::taskDialog(d) == ui::mrCustom1;
}

void TfrmMain::RefreshPupils() {
  // The table is re-read and the grid repainted before the usual refresh.
  dmData->tbSchueler.refresh();
  dbgDaten->viewport()->update();
  RefreshMainWindow();
}

bool TfrmMain::Confirm(const QString& AText) {
  return ui::confirmDestructive(AText, klProg->PName);
}

// ---- Datei menu

void TfrmMain::acDBNewExecute() {
  // When DBNew returns false, the window stays as it was.
  if (!dmData->DBNew()) return;
  SetFilterText(QString());
  ribbon->setCurrentPage(AdvPageStart);
  RefreshMainWindow();
  // With a new file open, a typed name goes straight into the search box.
  SuchfeldFokus(Qt::OtherFocusReason);
}

void TfrmMain::acDBOpenExecute() {
  // The old search and layout are cleared before the file choice, so the previous file's search
  // text is not applied to the next file.
  SetFilterText(QString());
  RefreshMainWindow();
  dmData->DBSelect();
  // The Start page is chosen only after a successful open. The refresh before had switched to
  // Hilfe while no file was open.
  if (FileOpen()) ribbon->setCurrentPage(AdvPageStart);
  RefreshMainWindow();
  // A name typed next lands in the search box.
  if (FileOpen()) SuchfeldFokus(Qt::OtherFocusReason);
}

void TfrmMain::acDBCloseExecute() {
  dmData->DBClose();
  // The closed file stays offered as the last one, on the welcome page and in the Datei menu, and the
  // end stores it; only its password goes.
  klProg->Password.clear();
  // Back to the closed layout, with the closed file offered again.
  RefreshMainWindow();
}

void TfrmMain::acDBBackupExecute() {
  // Asks for the administrator password before anything else.
  if (!klProg->CheckPWAdmin()) return;
  klProg->CheckDataDir(false);
  dmData->DBBackup();
  RefreshMainWindow();
}

void TfrmMain::acProgEndExecute() { close(); }

// ---- options

void TfrmMain::acProgOptionsExecute(const QString& ABereich) {
  // Needs an open file and the administrator password.
  if (!FileOpen() || !klProg->CheckPWAdmin()) return;
  {
    TfrmOptions frm(this);
    frm.execute(ABereich);
  }
  // The window may have changed the switches of the file, or closed the file (new file password).
  RefreshMainWindow();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  // When ProgCloseQuery fails, the event is ignored and the window stays open with the error
  // shown.
  if (ProgCloseQuery(this))
    event->accept();
  else
    event->ignore();
}

// ---- Start page

void TfrmMain::btFilterClick() {
  // When the dialog is accepted, its filter text goes into the search box and is applied there.
  TfrmDBFilter dlg(this);
  dlg.lbTitel->setText(QStringLiteral("Schüler auswählen"));
  if (!dlg.execute()) return;
  SetFilterText(dlg.Filter);
  RefreshMainWindow();
}

// ---- marks and locks

void TfrmMain::acMarkDSExecute() {
  // Marking is refused in the read-only state, as in the mark column's delegate.
  if (!FileOpen() || klProg->ReadOnly) return;
  dmData->DSMark();
  RefreshMainWindow();
}

void TfrmMain::acMarkDSAllExecute() {
  if (!FileOpen()) return;
  // Per the question's own text, only the rows left by the current filter are marked.
  if (!Confirm(QStringLiteral("Möchten Sie alle Einträge in der aktuellen Liste markieren?\n\n"
                              "(falls der Datenfilter gesetzt ist, werden nur die gefilterten Einträge markiert)")))
    return;
  dmData->DSMarkAll(true);
  RefreshMainWindow();
}

void TfrmMain::acMarkDSAllClearExecute() {
  if (!FileOpen()) return;
  // A beep draws attention before the question about clearing all marks.
  ui::prompter().beep();
  if (!Confirm(QStringLiteral("Möchten Sie alle Markierungen entfernen?"))) return;
  dmData->DSMarkAll(false);
  RefreshMainWindow();
}

void TfrmMain::acDSLockExecute() {
  // Without a pupil there is nothing to lock, so no password is asked for.
  if (!FileOpen() || dmData->tbSchueler.isEmpty() || !klProg->CheckPWAdmin()) return;
  dmData->DSLock();
  RefreshMainWindow();
}

void TfrmMain::acDSLockAllExecute() { DSLockAllConfirmed(true); }

void TfrmMain::acDSUnlockAllExecute() { DSLockAllConfirmed(false); }

// Locking and unlocking share the password check and the question; only the verb and the value
// passed to DSLockAll differ.
void TfrmMain::DSLockAllConfirmed(bool ALock) {
  if (!FileOpen() || !klProg->CheckPWAdmin()) return;
  const QString question = ALock ? QStringLiteral("Möchten Sie alle ausgewählten Schüler sperren?")
                                 : QStringLiteral("Möchten Sie alle ausgewählten Schüler entsperren?");
  if (!Confirm(question + QStringLiteral("\n\n(Bei gesperrten Schülern sind keine Datenänderungen möglich)"))) return;
  dmData->DSLockAll(ALock);
  RefreshMainWindow();
}

// ---- grid

void TfrmMain::pmnuMarkDataPopup() { pmnuAbgaenerAusblenden->setText(AbgaengerAUS ? kAbgaengerEin : kAbgaengerAus); }

void TfrmMain::pmnuAbgaenerAusblendenClick() {
  // After the switch flips, eFilterChange reapplies the filter with the new state, and the refresh
  // updates the sort panel's "(Abgänger ausgeblendet)".
  AbgaengerAUS = !AbgaengerAUS;
  eFilterChange();
  RefreshMainWindow();
}

void TfrmMain::pmnuSortNameClick(const QString& AIndexFieldNames) {
  // Painting is paused while the order changes, so the grid does not flicker.
  dbgDaten->setUpdatesEnabled(false);
  db::Dataset& tb = dmData->tbSchueler;
  tb.setIndexFieldNames(AIndexFieldNames);
  // first() is called only on an active table, since a list whose read failed has no rows.
  if (tb.isActive()) tb.first();
  dbgDaten->setUpdatesEnabled(true);
  RefreshMainWindow();
  // The beep confirms the new order.
  ui::prompter().beep();
}

void TfrmMain::pmnuDBRefreshClick() {
  if (!FileOpen()) return;
  // Only the table and the pupil state are renewed here, not the whole layout.
  dmData->tbSchueler.refresh();
  UpdatePupilState();
}

void TfrmMain::pmnuChangePopup() {
  // The three entries depend on there being listed pupils. The lock submenu is switched directly,
  // since it is not an action in FPending.
  const bool rows = FileOpen() && !dmData->tbSchueler.isEmpty();
  SetAvailable(pmnuChangeSchuelerdaten, rows);
  pmnuLock->menuAction()->setEnabled(rows);
  SetAvailable(pmnuZeugnisformularFestlegen, rows);
}

// The mark column is left out because its delegate already toggles the mark on the click, and a
// double click there should not open the sheet as well.
void TfrmMain::dbgDatenDblClick(const QModelIndex& AIndex) {
  // A double click on the mark toggles the mark; anywhere else it opens the pupil's data sheet.
  if (!AIndex.isValid() || AIndex.column() == colM || SchuldatenAUS) return;
  // Triggering acDaten runs the data sheet with the same checks as its ribbon button.
  if (acDaten->isEnabled()) acDaten->trigger();
}

void TfrmMain::StatusBarPanelClick(int APanelIndex) {
  // Panel clicks do nothing while the grid is hidden, with no file open or no pupils listed.
  if (dbgDaten->isHidden()) return;
  if (APanelIndex == spFilter) {
    SetFilterText(QString());
    RefreshMainWindow();
  } else if (APanelIndex == spSortierung) {
    // The menu opens 25 pixels in and 200 pixels above the status bar's top-left corner, so it
    // stands over the grid.
    pmnuMarkData->popup(StatusBar->mapToGlobal(QPoint(25, -200)));
  }
}

// ---- start page

void TfrmMain::pnLastFileClick() {
  // Nothing happens with a file already open, or when the offered path no longer names an existing
  // file.
  if (FileOpen() || klProg->AFileName.isEmpty() || !QFileInfo(klProg->AFileName).isFile()) return;
  ribbon->setCurrentPage(AdvPageStart);
  RefreshMainWindow();
  dmData->DBOpen();
  // The Start page is chosen again after a successful open, because the refresh before the open,
  // with no file yet, had switched to Hilfe.
  if (FileOpen()) ribbon->setCurrentPage(AdvPageStart);
  RefreshMainWindow();
  if (FileOpen()) SuchfeldFokus(Qt::OtherFocusReason);
}

// A click on the picture opens the Datei menu.
void TfrmMain::imStartClick() { ribbon->showApplicationMenu(); }

void TfrmMain::SuchfeldFokus(Qt::FocusReason AGrund) {
  // The box stands on the start page: from another page of the ribbon the keys turn to it first, so
  // a name typed after Ctrl+F lands in the box.
  if (!eFilter->isVisible() && !pnFilter->isHidden() && ribbon->isPageVisible(AdvPageStart) &&
      ribbon->currentPage() != AdvPageStart)
    ribbon->setCurrentPage(AdvPageStart);
  // The box takes the focus only when it can be seen, for example not while no file is open.
  // selectAll lets the next typed text replace the old search.
  if (!eFilter->isVisible()) return;
  eFilter->setFocus(AGrund);
  eFilter->selectAll();
}

// The visible parts are taken in the order ribbon, search box, grid, welcome page. With a file
// open and a grid: [ribbon, eFilter, dbgDaten]. Focus in the grid (2) goes forward to (2+1)%3 = 0,
// the ribbon, and backward to (2+2)%3 = 1, the box.
void TfrmMain::BereichWechseln(bool AVor) {
  QList<QWidget*> bereiche;
  for (QWidget* w : {static_cast<QWidget*>(ribbon), static_cast<QWidget*>(eFilter), static_cast<QWidget*>(dbgDaten),
                     static_cast<QWidget*>(tbsStart)})
    if (w->isVisible()) bereiche << w;
  if (bereiche.isEmpty()) return;
  int jetzt = -1;
  QWidget* fokus = QApplication::focusWidget();
  // The loop keeps the last match. A focus in the search box, which also lies inside the ribbon,
  // therefore counts as the box (1), not the ribbon (0).
  for (int i = 0; i < bereiche.size(); ++i)
    if (fokus && (fokus == bereiche[i] || bereiche[i]->isAncestorOf(fokus))) jetzt = i;
  const int n = int(bereiche.size());
  // With no part holding the focus, the first visible part is taken.
  QWidget* ziel = bereiche[jetzt < 0 ? 0 : (jetzt + (AVor ? 1 : n - 1)) % n];
  if (ziel == eFilter) {
    SuchfeldFokus(Qt::ShortcutFocusReason);
  } else if (ziel == tbsStart) {
    // The welcome page's first choice: the offered last file, else "Klicken Sie hier" (the Datei menu).
    (pnLastFile->isVisible() ? static_cast<QWidget*>(pnLastFile) : imStart)->setFocus(Qt::ShortcutFocusReason);
  } else if (ziel == ribbon) {
    // The ribbon's first control that takes the keyboard (its application button, a tab, a button),
    // the search box apart.
    QWidget* w = ribbon;
    // The walk is capped at 10000 steps and ends when the focus chain comes back to the ribbon, so
    // it cannot run forever.
    for (int i = 0; i < 10000; ++i) {
      w = w->nextInFocusChain();
      if (!w || w == ribbon) break;
      if (ribbon->isAncestorOf(w) && !pnFilter->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) &&
          w->isVisible() && w->isEnabled()) {
        w->setFocus(Qt::ShortcutFocusReason);
        return;
      }
    }
    // When no control in the ribbon takes the keyboard, the ribbon itself gets the focus.
    ribbon->setFocus(Qt::ShortcutFocusReason);
  } else {
    ziel->setFocus(Qt::ShortcutFocusReason);
  }
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  // A click counts on the left button's release. Returning true consumes the event, so the widget
  // never sees it.
  const bool release =
      event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
  if (release && watched == pnLastFile) {
    pnLastFileClick();
    return true;
  }
  if (watched == pnLastFile && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
      pnLastFileClick();
      return true;
    }
  }
  if (release && watched == imStart) {
    imStartClick();
    return true;
  }
  if (watched == imStart && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
      imStartClick();
      return true;
    }
  }
  // Repaints the picture for its focus frame.
  if (watched == imStart && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) imStart->update();
  if (watched == dbgDaten && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // The name column is used because dbgDatenDblClick ignores the mark column.
      dbgDatenDblClick(dbgDaten->currentIndex().siblingAtColumn(colName));
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---- Hilfe page

void TfrmMain::AdvToolBarPagerHelpClick() {
  // Shows the Hilfe page, then the program info.
  ribbon->setCurrentPage(AdvPageHilfe);
  acHelpInfoExecute();
}

// An empty string is passed to ShowProgInfo.
void TfrmMain::acHelpInfoExecute() { klProg->ShowProgInfo(QString()); }

void TfrmMain::btFernwartungClick() {
  TfrmHilfeFernwartung frm(this);
  frm.execute();
}

void TfrmMain::btDesktopsymbolClick() { klProg->CreateDesktopIcon(); }

// ---- Formulare

void TfrmMain::pmnuFormulareBearbeitenClick() {
  // Needs an open file and the administrator password.
  if (!FileOpen() || !klProg->CheckPWAdmin()) return;
  const int id = klFormularsammlung->DLGFormularAuswahl(QString(), -1, true);
  // -1 means the selection was cancelled. With 0 nothing is loaded by ID, so the type below is
  // whatever AFormular holds after the selection dialog, and the word-processor editor gets -1.
  if (id == -1) return;
  if (id != 0) klFormularsammlung->GetAFormularDatenFromID(id);
  const QString typ = klFormularsammlung->AFormular.Typ;
  // An "FR3" form opens in the preview editor, "VXZ", "STV" and "STT" forms in the word-processor
  // editor, and any other type only shows a message.
  if (typ == QLatin1String("FR3")) {
    TfrmPreviewFR frm(this);
    frm.executeEdit(id);
  } else if (QStringList{"VXZ", "STV", "STT"}.contains(typ)) {
    TfrmKLWPFormularEdit frm(this);
    frm.execute(id == 0 ? -1 : id);
  } else {
    ShowUngueltigerFormulartyp(QStringLiteral("Die Bearbeitung"), typ);
  }
  RefreshMainWindow();
}

// The Zeugniskopf and Briefkopf entries share this routine and differ only in the identifier
// passed in.
void TfrmMain::KopfBearbeiten(const QString& AKopfKZ) {
  if (!FileOpen() || !klProg->CheckPWAdmin()) return;
  TfrmWPTextBriefkopf frm(this);
  frm.execute(AKopfKZ);
  RefreshMainWindow();
}

void TfrmMain::pmnuFormulareZeugniskopfClick() { KopfBearbeiten(QStringLiteral("ZEUGNISKOPF-WPT")); }

void TfrmMain::pmnuFormulareBriefkopfClick() { KopfBearbeiten(QStringLiteral("BRIEFKOPF-WPT")); }

void TfrmMain::pmnuImportSchuelerFotosClick() {
  if (!FileOpen()) return;
  TfrmImportFotosSchueler frm(this);
  frm.execute(QStringLiteral("Schueler"));
  RefreshMainWindow();
}

// Updates need no open file, only the administrator password.
void TfrmMain::btUpdatesClick() {
  if (!klProg->CheckPWAdmin()) return;
  TfrmUpdates frm(this);
  frm.execute(QString());
  RefreshMainWindow();
}

void TfrmMain::pmnuImportFormulareClick() {
  if (!FileOpen() || !klProg->CheckPWAdmin()) return;
  // The window refreshes only when the import reports success; FFormulareDir is passed along on
  // every call.
  if (klFormularsammlung->ImportFileDLG(FFormulareDir)) RefreshMainWindow();
}

void TfrmMain::pmnuExportFormulareClick() {
  if (!FileOpen()) return;
  klFormularsammlung->ExportFile();
  RefreshMainWindow();
}

// ---- Schülerdaten

void TfrmMain::pmnuImportSchuelerdatenClick() {
  // The import window asks for the administrator password and checks the read-only state itself.
  if (!FileOpen()) return;
  // Afterwards the search is cleared so that newly imported pupils are listed, and the table is
  // re-read.
  DLGSchuelerImport(QString(), this);
  SetFilterText(QString());
  RefreshPupils();
}

void TfrmMain::pmnuImportSchuelerTabelleClick() {
  if (!FileOpen() || !klProg->CheckPWAdmin()) return;
  // The table import asks for the password here, unlike the file import above.
  DLGSchuelerImportTabelle(this);
  SetFilterText(QString());
  RefreshPupils();
}

// ---- Textbausteine

void TfrmMain::pmnuImportTextbausteineClick() {
  // CheckReadOnly(true) returning true stops the import, as do a closed file and a refused
  // password.
  if (!FileOpen() || !klProg->CheckPWAdmin() || klProg->CheckReadOnly(true)) return;
  ui::FileDialog dlg;
  dlg.title = QStringLiteral("Textbausteindatei importieren");
  dlg.directory = FTextbausteineDir;
  dlg.filter = TBImportFilter();
  const QString file = ui::prompter().openFileName(dlg);
  if (file.isEmpty()) return;
  // The next import dialog opens in the folder of this file.
  FTextbausteineDir = QFileInfo(file).absolutePath();
  klTextbausteine->ImportFile(file);
}

void TfrmMain::btTextbausteineClick() {
  if (!FileOpen()) return;
  // The window refreshes after the building-block table closes.
  klTextbausteine->ShowTBTable(this);
  RefreshMainWindow();
}

void TfrmMain::pmnuExportSchuelerClick() {
  if (!FileOpen() || !klProg->CheckPWAdmin()) return;
  {
    TfrmSchuelerExport frm(this);
    frm.Execute();
  }
  RefreshMainWindow();
}

void TfrmMain::pmnuExportTextbausteineClick() {
  if (!FileOpen()) return;
  klTextbausteine->ExportFile(this);
}

void TfrmMain::pmnuZeugnisformularFestlegenClick() {
  // Needs an open file with pupils; in the read-only state only a message is shown.
  if (!FileOpen() || dmData->tbSchueler.isEmpty()) return;
  if (klProg->ReadOnly) {
    ui::showMessage(SchreibschutzText());
    return;
  }
  {
    TfrmZeugnisformularFestlegen frm(this);
    frm.Execute();
  }
  // The table is re-read, since the chosen forms belong to the pupil rows.
  RefreshPupils();
}

// ---- Drucken

void TfrmMain::acPrintExecute() {
  if (!FileOpen()) return;
  // The print choice opens in the "Notensammlung" category until another category has been chosen.
  if (AuswahlFormularKategorie.isEmpty()) AuswahlFormularKategorie = QStringLiteral("Notensammlung");
  const int result = TfrmPrint::FormularAuswaehlen(this);
  // Nothing is printed when the choice was cancelled. A result of -100 or below selects a built-in
  // list; anything else is a form ID.
  if (result == TfrmPrint::Abgebrochen) return;
  klFormularsammlung->GetAFormularDatenFromID(result);
  const int sj = klNotensammlung->ASJ;
  const int hj = klNotensammlung->AHJ;
  // The current pupil's ID is taken only from an active table, and is -1 otherwise.
  const int pid = dmData->tbSchueler.isActive() ? dmData->tbSchueler.value(QStringLiteral("ID")).toInt() : -1;
  // The Auswahl values follow the school's current year and half-year. klZeugnis instead takes the
  // year and half-year of the grade collection.
  AuswahlSchuljahr = klSchule->Schuljahr;
  AuswahlSJ = SchuljahrToJahr(klSchule->Schuljahr);
  AuswahlHJ = klSchule->Halbjahr;
  klZeugnis->Schuljahr = JahrToSchuljahr(sj);
  klZeugnis->Halbjahr = hj;
  // Report-card printing applies when the category is "Zeugnis" or the form's type is "VXZ".
  const bool zeugnis = AuswahlFormularKategorie == QLatin1String("Zeugnis") ||
                       klFormularsammlung->AFormular.Typ == QLatin1String("VXZ");
  const QString ns = QStringLiteral("NOTENSAMMLUNG");
  // The four print switches are read from the file's options only for report cards and are false
  // for every other print.
  EntwertungLeerfelder = zeugnis && klOptions->ReadDBBool(ns, QStringLiteral("EntwertungLeerfelder"), true);
  TextendeMarkieren = zeugnis && klOptions->ReadDBBool(ns, QStringLiteral("TextendeMarkieren"), false);
  DruckNotenAlsText = zeugnis && klOptions->ReadDBBool(ns, QStringLiteral("NotenAlsText"), false);
  DruckDNotenAlsText = zeugnis && klOptions->ReadDBBool(ns, QStringLiteral("DNotenAlsText"), false);
  // Colons are removed from the search text before it is stored as AuswahlFilter.
  AuswahlFilter = eFilter->text().remove(QLatin1Char(':'));
  // Report cards show the class and level kept for their half-year, also after a promotion within it.
  std::optional<TZeugnisHalbjahr> halbjahr;
  // The half-year object lives until the function returns, so it spans the print call below.
  if (zeugnis) halbjahr.emplace(sj, hj);
  // -100 prints the grade collection for all pupils, -110 the grade sheet for all, and -111 only
  // the current pupil (pid). -200 prints by subject and -300 the full list.
  switch (result) {
    case -100:
      PrintNotensammlungSchueler(sj, hj, -1, QString(), QStringLiteral("FR3_NotensammlungSchueler"));
      break;
    case -110:
      PrintNotensammlungSchueler(sj, hj, -1, QString(), QStringLiteral("FR3_NotenblattSchueler"));
      break;
    case -111:
      PrintNotensammlungSchueler(sj, hj, pid, QString(), QStringLiteral("FR3_NotenblattSchueler"));
      break;
    case -200:
      PrintNotensammlungFaecher(sj, hj, QString(), QString(), QStringLiteral("FR3_NotensammlungFaecher"));
      break;
    case -300:
      PrintNotensammlungGesamtliste(sj, hj, QString(), QString(), QStringLiteral("FR3_NotensammlungGesamtliste"));
      break;
    // Any other result is a form ID, printed for the pupils of the current selection.
    default:
      // A query that opens without rows still shows the form's preview.
      FormularDrucken(QString(), result, SchuelerAuswahlSQL(), QStringLiteral("Keine passenden Schüler vorhanden."),
                      true);
  }
  RefreshMainWindow();
}

// ---- year-end work on many pupils

void TfrmMain::btDeleteSchuelerClick() {
  if (!FileOpen()) return;
  {
    TfrmDatenLoeschen frm(this);
    // The delete window opens on its "Schueler" data.
    frm.Execute(QStringLiteral("Schueler"), QString(), 0, QString());
  }
  RefreshPupils();
}

void TfrmMain::pmnuChangeSchuelerdatenClick() {
  if (!FileOpen() || dmData->tbSchueler.isEmpty()) return;
  {
    TfrmSchuelerdatenUpdate frm(this);
    frm.Execute(QString(), QString());
  }
  // The table is re-read, since the changed pupil data shows in the grid.
  RefreshPupils();
}

// ---- exchange files

void TfrmMain::Datenaustausch(QWidget* (TfrmDatenaustausch::*APage), bool AAdmin) {
  // A null page keeps the exchange window's own default page, and AAdmin true asks for the
  // administrator password first.
  if (!FileOpen() || (AAdmin && !klProg->CheckPWAdmin())) return;
  {
    TfrmDatenaustausch frm(this);
    // The member pointer selects which of the exchange window's pages shows first.
    if (APage) frm.pgc->setCurrentWidget(frm.*APage);
    frm.execute();
  }
  RefreshPupils();
}

// The Datei menu and the Austausch button open without the password and on the default page.
void TfrmMain::acDatenaustauschExecute() { Datenaustausch(nullptr, false); }
void TfrmMain::mnuKLWDatenaustauschExportClick() { Datenaustausch(&TfrmDatenaustausch::tbsExport, true); }
void TfrmMain::mnuKLWDatenaustauschImportClick() { Datenaustausch(&TfrmDatenaustausch::tbsImport, true); }

void TfrmMain::pmnuImportKLWKladdedateiClick() {
  if (!FileOpen() || !klProg->CheckPWAdmin()) return;
  // 2 runs the grade import and 1 the pupil import, both with the ".KLWKD" format preselected; any
  // other value does nothing.
  const int auswahl = TfrmImportKLWKladdedatei(this).Execute();
  // The pupil and the grade import run with their own checks, the data-file format preselected.
  if (auswahl == 2) {
    NotenImport(QStringLiteral(".KLWKD"));
  } else if (auswahl == 1) {
    DLGSchuelerImport(QStringLiteral(".KLWKD"), this);
    SetFilterText(QString());
    RefreshPupils();
  }
}

void TfrmMain::btVersetzungClick() {
  if (!FileOpen() || !klProg->CheckPWAdmin()) return;
  // In the read-only state only the message is shown, after the password was already given.
  if (klProg->ReadOnly) {
    ui::showMessage(SchreibschutzText());
    return;
  }
  {
    TfrmVSVersetzung frm(this);
    frm.execute();
  }
  RefreshPupils();
}

// ---- grade files

void TfrmMain::pmnuImportNotenClick() { NotenImport(QString()); }

// AHint is handed to the import window, for example ".KLWKD" from the Kladdedatei import.
void TfrmMain::NotenImport(const QString& AHint) {
  if (!FileOpen() || !klProg->CheckPWAdmin() || klProg->CheckReadOnly(true)) return;
  {
    TfrmNotensammlungImport frm(this);
    frm.execute(AHint);
  }
  // The search is cleared so that every pupil touched by the import shows.
  SetFilterText(QString());
  RefreshPupils();
}

void TfrmMain::pmnuImportNotenTabelleClick() {
  // After this table import nothing is refreshed.
  if (!FileOpen() || !klProg->CheckPWAdmin() || klProg->CheckReadOnly(true)) return;
  TfrmNotensammlungImportTabelle frm(this);
  frm.Execute();
}

void TfrmMain::pmnuExportNotenClick() {
  // Needs an open file and the administrator password.
  if (!FileOpen() || !klProg->CheckPWAdmin()) return;
  {
    TfrmNotensammlungExport frm(this);
    frm.Execute();
  }
  RefreshMainWindow();
}

void TfrmMain::mnuExportKLWKladdedateiClick() {
  // Needs an open file and the administrator password.
  if (!FileOpen() || !klProg->CheckPWAdmin()) return;
  {
    TfrmExportKLWKladdedatei frm(this);
    frm.Execute();
  }
  RefreshMainWindow();
}
