#pragma once
// The quick-entry grid: new pupils typed in, pasted from a spreadsheet or saved as a workbook, then
// written into the pupil table.

#include <QDialog>
#include <QStringList>

class QMenu;
class QPushButton;
class QTableWidget;
class QToolButton;

class TfrmSchuelerImportTabelle : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmSchuelerImportTabelle(QWidget* parent = nullptr);

  // Always 0. ATableName must be "Schueler"; another table leaves the transfer without effect.
  int Execute(const QString& ATableName);

  QTableWidget* sg;
  QPushButton* btnImport;
  QPushButton* btnClose;
  QPushButton* btImportClipboard;
  QPushButton* btHelp;
  QToolButton* btTools;
  QMenu* pmnu;

  void btnImportClick();
  void btImportClipboardClick();
  void pmnuExportClipBoardClick();
  void pmnuExportXLSClick();
  void pmnuImportXLSClick();
  // Replaces the grid's cells by the workbook's sheet "Schüler" (else its first sheet), each column of
  // the sheet under the grid column of the same heading; the grid keeps its own headings. Asks first
  // when the grid holds entries; names the sheet's columns the grid has no place for.
  bool ImportXLS(const QString& AFileName);
  // The grid's heading of a column, and the column a heading names (-1 for none).
  static QString KopfText(int AColumn);
  static int SpalteZuKopf(const QString& AKopf);
  void Bereichfralleeintragen1Click();
  void btHelpClick();
  // Pastes a text table (cells separated by tabs, rows by line breaks) from the current cell on and
  // tidies gender and birth-date cells.
  void PasteText(const QString& AText);
  // The entry rows as cell texts.
  QList<QStringList> Zeilen() const;
  // The cell after the current one: the next column, else the first of the next row, appended when
  // the current row is the last one (Enter moves there).
  void NaechsteZelle();

  // "Schließen", Escape and the close box: rows typed or pasted since the last take-over or workbook
  // are asked about first.
  void done(int r) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void sgCellValidate(int ARow, int AColumn);
  void TidyRow(int ARow);
  void TidyCell(int ARow, int AColumn);
  void SetCell(int ARow, int AColumn, const QString& AText);
  // Some entry row holds text.
  bool HatEintraege() const;
  QString Cell(int ARow, int AColumn) const;

  QString FTableName;
  QString NewSchulform, NewStufe, NewKlasse;
  bool FValidating = false;
  bool FGeaendert = false;  // typed or pasted since the last take-over or workbook
  bool FEnterWeiter = false;  // Enter closed the cell editor: the next cell follows its closing
  QStringList FNichtUebernommen;  // rows the last take-over refused or left out
};
