#pragma once
// Quick entry of modules: typed or pasted as a table (code, subject area, text, rating) and taken over
// into the current collection in one go.

#include <QDialog>

class QMenu;
class QPushButton;
namespace ui {
class EditGrid;
}

class TfrmTBImportTabelle : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmTBImportTabelle(QWidget* parent = nullptr);

  // Runs the window until "Fertig".
  void Execute();

  // The known "[...]" names of other programs' modules turned into placeholders; every other bracket
  // stays as typed.
  static QString ConvertText(const QString& AText);
  // The rows of a copied table: tab-separated cells, one row per line; a cell in double quotes may hold
  // line breaks, tabs and doubled quotes.
  static QList<QStringList> ParseTable(const QString& AText);

  // Pastes ATable at the current cell (the grid grows as needed) and converts every text cell.
  void PasteTable(const QString& ATable);
  void PasteFromClipboard();
  void BereichFuerAlle();
  // Stores the rows in the current collection (collection 1 when none is chosen): a heading row is
  // passed over, rows that cannot be stored are named, several rows of one code and codes the
  // collection has already need a yes first. The rows stored leave the grid, the others stay; true
  // when none is left. AFragen false: the user said yes to taking them over already.
  bool Uebernehmen(bool AFragen = true);
  // True while a row holds something not taken over.
  bool HatEintraege() const;
  // True for the heading row of a copied table (code "Kürzel", text "Text").
  static bool IstUeberschrift(const QString& AKuerzel, const QString& AText);
  void ShowHelp();

  // The logical column headed AHeading (the columns can be moved); -1 when none.
  int FindColumn(const QString& AHeading) const;
  // The logical column shown at data position APosition (0 = first data column).
  int ColumnAt(int APosition) const;

  QString NewCode;
  ui::EditGrid* Grid;
  QMenu* pmGrid;
  QPushButton* btnEinfuegen;
  QPushButton* btnHilfe;
  QPushButton* btnUebernehmen;
  QPushButton* btnFertig;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // "Fertig", Escape and the close box: rows not taken over go only when the user says so.
  void done(int r) override;

 private:
  void CellConfirmed(int ARow, int AColumn);
  bool ZeileLeer(int ARow) const;
  bool FFilling = false;
};
