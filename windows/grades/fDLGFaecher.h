#pragma once
// The subject list editor: the whole table Faecher in one grid, edited in place and written back when
// the window closes. Rows keep their subject's id, so a save updates the subjects in place (the
// columns the grid does not show stay as they are), adds the new ones and removes the deleted ones.

#include <QDialog>
#include <QStringList>

class QAction;
class QMenu;
class QPushButton;
class QToolButton;

namespace ui {
class EditGrid;
}

class TfrmDLGFaecher : public QDialog {
  Q_OBJECT

 public:
  // Grid columns.
  enum Spalte { colKuerzel = 1, colBezeichnung, colGruppe, colNote, colText, colGW, colBlock, colKurse, colDatenfeld };

  explicit TfrmDLGFaecher(QWidget* parent = nullptr);

  // Edits the subject list; saves when anything changed, however the window was closed. True when
  // closed with "Schließen" or Escape.
  bool execute();

  void LoadFaecher();
  // Writes the grid in one transaction. False, with a message, the table unchanged and the edits kept,
  // when a key is used twice or the write failed.
  bool SaveFaecher();
  // Adds a subject for every field name "Note_<key>" or "Text_<key>" (the part before an "@") whose key
  // the grid does not hold yet.
  void FaecherAusFeldnamen(const QStringList& AFeldnamen);
  // The print dialog, then the subjects of the chosen word-processor report card (type VXZ).
  void FaecherAusFormular();
  bool modified() const { return FModified; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void done(int r) override;

 private:
  void ResetGrid();
  int AppendRow();
  void SetStern(int ARow, bool AStern);
  bool Stern(int ARow) const;
  void CutCell(int ARow, int AColumn);
  void AddRow();
  void DeleteRow();
  void ToggleStern();
  void AlleSterneEntfernen();
  void Musterliste();
  void ClearList();
  void FachUmbenennen();
  void EllipsisClick();
  void Modified() { FModified = true; }

  bool FModified = false;
  bool FSaveFailed = false;
  bool FListeGeleert = false;  // "Komplette Liste löschen" since the last save
  QString FKategorie;

  ui::EditGrid* sgDaten;
  QPushButton* btnAdd;
  QPushButton* btnDelete;
  QToolButton* btnTools;
  QPushButton* btnStern;
  QPushButton* btnEllipsis;
  QPushButton* btnClose;
  QMenu* pmnuTools;
  QAction* miMuster;
  QAction* miFormular;
  QAction* miFachgruppen;
  QAction* miUmbenennen;
  QAction* miSortKuerzel;
  QAction* miSortBezeichnung;
  QAction* miSterneEntfernen;
  QAction* miClear;
  QAction* miPrint;
};
