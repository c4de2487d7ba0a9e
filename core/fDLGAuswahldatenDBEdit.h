#pragma once
// The list editor: codes and texts of one selection list (one category of table Einstellungen) in a
// grid edited in place. The list is read when the window opens and written back, in grid order, after
// it closes by whatever way, when anything was changed. A row loses its code only by "-": an emptied or
// doubled code is refused and the window stays open with what was typed.

#include <QDialog>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace ui {
class EditGrid;
}

class TfrmDLGAuswahldatenDBEdit : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmDLGAuswahldatenDBEdit(QWidget* parent = nullptr);

  // Edits list AKategorie under the title ABezeichung. True when the window was closed with
  // "Schließen" or Escape; the changes are saved either way.
  bool execute(const QString& AKategorie, const QString& ABezeichung);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void done(int r) override;

 private:
  void LoadData();
  // Rewrites the list from the grid in one transaction: position = grid row from 1, empty rows are
  // left out but keep their number. False, with a message and the list as it was, when a code is
  // missing or doubled or the list could not be rewritten.
  bool SaveData();
  void AddRow();
  void DeleteRow();
  void SortRows(int AColumn);
  void ClearList();
  void PrintList();
  // The grid with one empty row and its headers.
  void ResetGrid();

  QString FKategorie;
  bool FModified = false;
  bool FSaveFailed = false;  // closing found the grid unsavable and said why

  QFrame* pnTop;
  QLabel* lbBezeichnung;
  QLabel* lbKategorie;
  ui::EditGrid* sgDaten;
  QPushButton* btnAdd;
  QPushButton* btnDelete;
  QToolButton* btnTools;
  QPushButton* btnClose;
  QMenu* pmTools;
  QAction* miSortKuerzel;
  QAction* miSortBezeichnung;
  QAction* miClear;
  QAction* miPrint;
  QAction* miVorgabe;
};
