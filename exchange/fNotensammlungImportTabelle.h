#pragma once
// The single-grade grid: grades kept in another program are pasted in through the clipboard or read
// from a workbook, looked over, saved as a workbook again, and confirmed for take-over.

#include <QDialog>

class QMenu;
class QPushButton;
class QTableWidget;
class QToolButton;

class TfrmNotensammlungImportTabelle : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmNotensammlungImportTabelle(QWidget* parent = nullptr);

  void Execute();

  // Row 0 is the header row; data rows follow.
  static constexpr int kSpalten = 10;
  static constexpr int kZeilen = 1100;

  QString Zelle(int ARow, int AColumn) const;
  void SetZelle(int ARow, int AColumn, const QString& AText);

  // The menu's steps; each asks first where the window does.
  void Einfuegen();
  void SJHJFuerAlle();
  void Kopieren();
  void ZeileEinfuegen();
  void ZeileLoeschen();
  void ExcelSpeichern();
  void ExcelLesen();
  void Hilfe();
  // Takes the rows over into the grade collection for pupils of this file (as the grade import does
  // with "nur vorhandene Schüler") and names every row refused with its reason.
  void Uebernehmen();

  // "Schließen", Escape and the close box: rows typed or pasted since the grid was last read from or
  // saved to a workbook, or refused by the last take-over, are asked about first.
  void done(int r) override;

  QTableWidget* Grid;
  QMenu* pmTools;
  QToolButton* btnTools;
  QPushButton* btnEinfuegen;
  QPushButton* btnHilfe;
  QPushButton* btnUebernehmen;
  QPushButton* btnSchliessen;

 protected:
  bool eventFilter(QObject* AObject, QEvent* AEvent) override;

 private:
  // Pastes tab-separated text at the current cell (a data row) and tidies the birth dates.
  void TextEinfuegen(const QString& AText);
  void DatenLeeren();
  // True when nothing unsaved would go, or the user chose AAktion to let it go.
  bool EintraegeVerwerfen(const QString& AAktion);

  QString FOrdner;
  bool FGeaendert = false;  // typed or pasted since the last workbook
  bool FLaden = false;      // the grid is filled from a workbook
};
