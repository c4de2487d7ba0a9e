#pragma once
// The pick dialog: the entries of one selection list with a check box each; returns the codes of the
// checked entries. One or several entries may be checked; the preset codes start checked.

#include <QDialog>

class QAction;
class QMenu;
class QPushButton;
class QTableWidget;

class TfrmDLGAuswahldatenDBSelect : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmDLGAuswahldatenDBSelect(QWidget* parent = nullptr);

  // On OK the codes of the checked entries, top to bottom, joined by ","; with AMehrfachauswahl false
  // only the first of them. Empty when nothing is checked, "{EMPTY}" when the list has no entries at
  // all. AVorgabeKZ (comma list) when the dialog is cancelled.
  QString execute(const QString& AKategorie, const QString& AVorgabeKZ, bool AMehrfachauswahl);

 private:
  // Reads the list into the grid and checks the preset codes.
  void FillGrid();
  bool IsChecked(int ARow) const;
  void SetChecked(int ARow, bool AChecked);
  void SetAll(bool AChecked);
  void CheckClicked(int ARow, int AColumn);
  void RowDoubleClicked(int ARow);
  void EditList();
  void PrintList();
  QString CheckedCodes() const;
  // Horizontally centred over the active window, a little below its top edge.
  void PlaceOverActiveWindow();

  QString FKategorie;
  QString FVorgabeKZ;
  int FAnzahl = 0;
  bool FMehrfachauswahl = false;

  QTableWidget* sg;
  QPushButton* btnAlle;
  QPushButton* btnKein;
  QPushButton* btnOK;
  QMenu* pmListe;
  QAction* miEdit;
  QAction* miPrint;
};
