#pragma once
// The main window, the hub of the program: the ribbon with its three pages and the Datei menu, the
// start page until a data file is open, then the pupil grid over dmData->tbSchueler with the search
// box, the grid's context menu (marks, locks, leavers, sort order) and the status bar. Everything
// visible follows the program state through RefreshMainWindow, which every command runs afterwards.
//
// The grid's condition (search text and leaver switch) decides which pupils the commands on "the
// selected pupils" work on: printing, marking all and locking all take exactly the pupils it shows.

#include <QMainWindow>
#include <QRect>
#include <QSet>
#include <QStringList>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QStackedWidget;
class QTableView;
class QToolButton;
class TfrmDatenaustausch;

namespace db {
class TableModel;
}
namespace ui {
class ApplicationMenu;
class Ribbon;
class RibbonGroup;
class RibbonPage;
class StatusBar;
}  // namespace ui

class TfrmMain : public QMainWindow {
  Q_OBJECT

 public:
  // AParams: the command-line parameters after the program's name. Joined by single blanks they may
  // name a data file, which is then offered as the last file (not opened).
  explicit TfrmMain(const QStringList& AParams = {}, QWidget* parent = nullptr);
  ~TfrmMain() override;

  // Brings caption, ribbon, pages, grid, buttons and status bar in line with the program state; the
  // data module asks for it (queued) when another program took the open file away.
  Q_INVOKABLE void RefreshMainWindow();

  // The search box's change handler: applies its text (and the leaver switch) to the pupil grid.
  void eFilterChange();

  // The hint about large pupil selections was shown in this run.
  bool FMHinweisSchuelerauswahl = false;

  // Object names of the commands whose windows the program does not have yet: they stay disabled.
  static const QStringList& PendingCommands();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // ---- building
  void CreateActions();
  void CreateRibbon();
  void CreateStartPage();
  void CreateGrid();
  void CreateContextMenu();
  void CreateStatusBar();
  QAction* NewAction(const QString& AName, const QString& AText, const QString& AIcon);
  // Ctrl+F: the search box takes the keyboard with its text selected.
  void SuchfeldFokus(Qt::FocusReason AGrund);
  // F6 (AVor) and Shift+F6: the ribbon, the search box and the pupil list in turn.
  void BereichWechseln(bool AVor);
  QAction* NewPending(const QString& AName, const QString& AText, const QString& AIcon);
  // An action whose trigger runs AClick.
  QAction* FormularAction(const QString& AName, const QString& AText, const QString& AIcon, void (TfrmMain::*AClick)());
  QMenu* NewMenu(const QString& AName, const QString& ATitle);
  // A white page of pgc.
  QWidget* NewPage(const QString& AName);

  // ---- state
  bool FileOpen() const;
  // Enables an action unless its window does not exist yet.
  void SetAvailable(QAction* AAction, bool AEnabled);
  // Puts the text into the search box; the change handler runs also when the text stays the same.
  void SetFilterText(const QString& AText);
  // Grid, buttons that need pupils and the pupil count, after the rows changed.
  void UpdatePupilState();
  void UpdateLastFile();
  // After commands that changed pupils: the table re-read, then the refresh.
  void RefreshPupils();
  bool Confirm(const QString& AText);

  // ---- commands
  void acDBNewExecute();
  void acDBOpenExecute();
  void acDBCloseExecute();
  void acDBBackupExecute();
  void acProgEndExecute();
  // The pupil data sheet on the current row, where it stood the last time in this run.
  void acDatenExecute();
  // The print dialog, then the chosen built-in list or form over the grid's pupils.
  void acPrintExecute();
  void btEingabeExecute();
  void btNotentabelleExecute();
  // Once per run, before grade entry or the overview of 50 pupils or more: the hint that large
  // selections are slow. With AMitAuswahl the user may go on or cancel; false when cancelled.
  bool HinweisSchuelerauswahl(bool AMitAuswahl);
  // Adm, the options window on page ABereich, then the refresh.
  void acProgOptionsExecute(const QString& ABereich);
  void btFilterClick();
  void acMarkDSExecute();
  void acMarkDSAllExecute();
  void acMarkDSAllClearExecute();
  void acDSLockExecute();
  void acDSLockAllExecute();
  void acDSUnlockAllExecute();
  // Adm, the confirmation, then the shown pupils locked or unlocked.
  void DSLockAllConfirmed(bool ALock);
  void pmnuMarkDataPopup();
  void pmnuAbgaenerAusblendenClick();
  void pmnuSortNameClick(const QString& AIndexFieldNames);
  void pmnuDBRefreshClick();
  void pmnuChangePopup();
  void dbgDatenDblClick(const QModelIndex& AIndex);
  void StatusBarPanelClick(int APanelIndex);
  void pnLastFileClick();
  void imStartClick();
  void AdvToolBarPagerHelpClick();
  void acHelpInfoExecute();
  void btFernwartungClick();
  void btDesktopsymbolClick();
  // Formulare: the browser, collection import and export, the report-card form of the shown pupils.
  void pmnuFormulareBearbeitenClick();
  void pmnuFormulareZeugniskopfClick();
  void pmnuFormulareBriefkopfClick();
  void KopfBearbeiten(const QString& AKopfKZ);  // the head editor after the administrator password
  void pmnuImportFormulareClick();
  void btUpdatesClick();  // the updates window after the administrator password
  void pmnuImportSchuelerFotosClick();
  void pmnuExportFormulareClick();
  void pmnuImportTextbausteineClick();
  void pmnuImportSchuelerdatenClick();
  void pmnuImportSchuelerTabelleClick();
  void pmnuExportTextbausteineClick();
  void pmnuExportSchuelerClick();
  void btTextbausteineClick();
  void pmnuZeugnisformularFestlegenClick();
  // Hilfsmittel: deleting, one field of the shown pupils, year-end promotion.
  void btDeleteSchuelerClick();
  void pmnuChangeSchuelerdatenClick();
  void btVersetzungClick();
  // The exchange window on a page (nullptr: as it opens); AAdmin asks for the administrator first.
  void Datenaustausch(QWidget* (TfrmDatenaustausch::*APage), bool AAdmin);
  void acDatenaustauschExecute();
  void mnuKLWDatenaustauschExportClick();
  void mnuKLWDatenaustauschImportClick();
  void pmnuImportKLWKladdedateiClick();
  // Grade files: import, export, per-class data files and the single-grade grid.
  void pmnuImportNotenClick();
  // The grade import; AHint ".KLWKD" preselects the data-file format.
  void NotenImport(const QString& AHint);
  void pmnuImportNotenTabelleClick();
  void pmnuExportNotenClick();
  void mnuExportKLWKladdedateiClick();

  // ---- ribbon and menus
  ui::Ribbon* ribbon = nullptr;
  ui::ApplicationMenu* mnuMain = nullptr;
  ui::RibbonPage* AdvPageStart = nullptr;
  ui::RibbonPage* AdvPageZusatz = nullptr;
  ui::RibbonPage* AdvPageHilfe = nullptr;
  ui::RibbonGroup* grpZeugnisnoten = nullptr;
  ui::RibbonGroup* grpAusgabe = nullptr;
  ui::RibbonGroup* grpDatenaustausch = nullptr;
  ui::RibbonGroup* grpBearbeiten = nullptr;
  ui::RibbonGroup* AdvTBInstallation = nullptr;
  QWidget* pnFilter = nullptr;
  QLineEdit* eFilter = nullptr;
  QToolButton* btFilter = nullptr;
  QMenu* pmnuMarkData = nullptr;
  QMenu* pmnuSort = nullptr;
  QMenu* pmnuChange = nullptr;
  QMenu* pmnuLock = nullptr;
  QMenu* pmnuFormulare = nullptr;

  // ---- window body
  QFrame* pnTitle = nullptr;
  QLabel* lbProgName = nullptr;
  QStackedWidget* pgc = nullptr;
  QWidget* tbsStart = nullptr;
  QWidget* tbsDaten = nullptr;
  QWidget* imStart = nullptr;
  QFrame* pnLastFile = nullptr;
  QLabel* lbLastFileName = nullptr;
  QTableView* dbgDaten = nullptr;
  QLabel* lbKeineSchueler = nullptr;  // stands in for the hidden grid
  db::TableModel* FModel = nullptr;
  ui::StatusBar* StatusBar = nullptr;

  // ---- actions (the ribbon's buttons and the menus' entries follow them)
  QAction* acDBNew = nullptr;
  QAction* acDBOpen = nullptr;
  QAction* acDBClose = nullptr;
  QAction* acDBBackup = nullptr;
  QAction* acDatenaustausch = nullptr;
  QAction* acPrint = nullptr;
  QAction* acProgEnd = nullptr;
  QAction* mnuMainButtons0 = nullptr;
  QAction* acProgOptions = nullptr;
  QAction* acDaten = nullptr;
  QAction* btEingabe = nullptr;
  QAction* btNotentabelle = nullptr;
  QAction* acMarkDS = nullptr;
  QAction* acMarkDSAll = nullptr;
  QAction* acMarkDSAllClear = nullptr;
  QAction* acDSLock = nullptr;
  QAction* acDSLockAll = nullptr;
  QAction* acDSUnlockAll = nullptr;
  QAction* pmnuAbgaenerAusblenden = nullptr;
  QAction* pmnuDBRefresh = nullptr;
  QAction* pmnuChangeSchuelerdaten = nullptr;
  QAction* pmnuZeugnisformularFestlegen = nullptr;

  QSet<QAction*> FPending;
  QRect FDatenblattRect;
  // Start folder of the collection import, the folder of the file chosen last.
  QString FFormulareDir;
  QString FTextbausteineDir;  // folder of the module file imported last in this run
};

extern TfrmMain* frmMain;
