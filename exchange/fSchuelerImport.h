#pragma once
// The pupil import window: a start page to choose the source (and to sort out leavers first), and a
// preview page with the staged rows, four filters, marks and the transfer into the pupil table.

#include <QDialog>

#include "exchange/KLSchuelerImportStaging.h"

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTableView;

namespace db {
class TableModel;
}

class TfrmSchuelerImport : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmSchuelerImport(QWidget* parent = nullptr);
  ~TfrmSchuelerImport() override;

  // AImportFile: empty, an existing file to preset, or ".KLWKD" to preselect the data-file source.
  // Checks the open file, the administrator password and the read-only state first. 1 when the window
  // was closed with its close button (then the source and folder are remembered), else 0.
  int execute(const QString& AImportFile);

  // Sources of cbDatenformat, by index.
  enum { fmtKLWDAT, fmtXML, fmtCSV, fmtDBF, fmtSQLite, fmtKLWKD, fmtDaNiS };

  QStackedWidget* pcMain;
  QWidget* tsStart;
  QWidget* tsVorschau;
  QComboBox* cbDatenformat;
  QLabel* lbHinweis;
  QLabel* lbZeichensatz;
  QComboBox* cbZeichensatzDBF;
  QPushButton* btImportFileSelect;
  QPushButton* btAbgang;
  QLabel* lbZaehler;
  QLabel* lbWarnung;
  QLabel* lbDateiname;
  QTableView* dbgDaten;
  QLabel* lbRecordCount;
  QLabel* lbHinweisZeile;  // the current row's note in full
  QComboBox* cbGeschlecht;
  QComboBox* cbSchulform;
  QComboBox* cbStufe;
  QComboBox* cbKlasse;
  QPushButton* btMarkAll;
  QPushButton* btMarkNone;
  QPushButton* btImportAlle;
  QPushButton* btImportEinzel;
  QLabel* lbImportAnzahl;
  QPushButton* btClose;

  TSchuelerImportStaging Staging;
  QString FImportFile;
  bool FMStop = false;
  int FAnzahlImportOK = 0;
  int FAnzahlImportFehler = 0;
  int FZaehler = 0;

  void btImportFileSelectClick();
  void btAbgangClick();
  void btMarkAllClick(bool AMark);
  void cbKlasseChange();
  void ImportMarked(bool AEinzel);
  void ShowStatus();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void btCloseClick();
  void StepZaehler(int AZaehler);
  void FillFilterBox(QComboBox* ABox, const QString& AFieldName);
  void SetRunning(bool ARunning);
  bool StopRequested();
  void ShowPreview();
  void NamenZeigen();
  // The current row's note, in full under the grid.
  void ShowHinweis();

  db::TableModel* FModel = nullptr;
  QString FOrdner;
  bool FRunning = false;
  bool FCloseAfterRun = false;
  bool FClosedByButton = false;
};

// The launchers of the main window: the pupil import (AImportFile as for execute) and the quick-entry
// grid on table Schueler.
void DLGSchuelerImport(const QString& AImportFile, QWidget* AParent = nullptr);
void DLGSchuelerImportTabelle(QWidget* AParent = nullptr);
