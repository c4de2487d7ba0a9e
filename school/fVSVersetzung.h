#pragma once
// Year-end promotion: one row per class with the proposed new class, year level and school form, and
// a row for the marked pupils; the ticked rows are carried out together on one confirmation ([AB]
// makes leavers, [VS] promotes). Afterwards the window shows what was done instead of the grid.

#include <QDate>
#include <QDialog>
#include <QList>

#include "school/KLVersetzung.h"

class QDateEdit;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QWidget;

class TfrmVSVersetzung : public QDialog {
  Q_OBJECT

 public:
  // Grid columns.
  enum { colKlasse, colNeuKlasse, colNeuStufe, colNeuSchulform, colVS, colAB };

  explicit TfrmVSVersetzung(QWidget* parent = nullptr);

  void execute();
  // Fills the grid with the proposal for the classes of the data file.
  void LoadKlassen();

  QTableWidget* sg;
  QLabel* lbBitte;
  QLabel* lbHinweis;  // why classes above the school's last level have no proposal
  QWidget* pnAbgang;
  QDateEdit* dtAbgangDatum;
  QPushButton* btExecute;
  QPushButton* btDatensicherung;
  QPushButton* btAlteDatenLoeschen;
  QPushButton* btAnleitung;
  QPushButton* btClose;
  QProgressBar* ProgressBar;
  QListWidget* MList;

 private:
  QList<TVersetzungZeile> Zeilen() const;
  // A typed year level is checked as everywhere (EingabeStufe); a refused one is not kept.
  void sgItemChanged(QTableWidgetItem* AItem);
  void btExecuteClick();
  void btAlteDatenLoeschenClick();
  void btAnleitungClick();

  QStringList FSchulformen;
  bool FLaden = false;  // the grid is being filled
};
