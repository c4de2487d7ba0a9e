#pragma once
// "Hilfsmittel - Tabelle mit Ankreuzfeldern erstellen": a table whose rows hold a text (a competence,
// a behaviour item) followed by one to eight check-box columns with titles. The properties persist in
// the data file's settings (category "HM-TabelleAKF"), the row texts only in the grid. The table is
// built into a live preview; "Einfügen" puts the preview at the caret of the calling document (as
// often as wanted), " Als Textbaustein speichern" hands it to the module editor. A preview changed by
// hand is built again only when the user agrees.

#include <QDialog>
#include <QTextCursor>

#include "core/KLSystem.h"
#include "platform/wp/Document.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class TWPSymbolDlg;
namespace wp {
class PageView;
}

class TfrmKLWPTTabelleAnkreuzfelder : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmKLWPTTabelleAnkreuzfelder(QWidget* parent = nullptr);

  // Runs the tool for ADoc at ACursor (moved past what was inserted); stores the settings. True when
  // closed with "Schließen" or Esc.
  bool execute(wp::Document& ADoc, QTextCursor& ACursor);
  // Builds the table into the preview from the settings and the grid.
  void Build();
  // Inserts the preview at the caret of the calling document.
  void Einfuegen();
  void AlsTextbausteinSpeichern();
  // Loads a module chosen in the module table into the preview (a table saved earlier).
  void TextbausteinBearbeiten();
  // The data menu.
  void ZeileEinfuegen();
  void ZeileLoeschen();
  void InZwischenablage();
  void AusZwischenablage();
  void InDateiSpeichern();
  void AusDateiLaden();
  void SchriftText();
  void SchriftTitel();

  void LeseEinstellungen();
  void SchreibeEinstellungen();

  QTabWidget* pgc;
  QSpinBox* eAnzahlZeilen;
  QSpinBox* eAnzahlSpalten;
  QDoubleSpinBox* eTabellenbreite;
  QDoubleSpinBox* eSpaltenbreiteAKF;
  QDoubleSpinBox* eZeilenhoehe;
  QDoubleSpinBox* eZeilenhoeheTitel;
  QCheckBox* cbFesteZeilenhoehe;
  QCheckBox* cbFesteZeilenhoeheTitel;
  QCheckBox* cbRahmenText;
  QCheckBox* cbRahmenAKF;
  QCheckBox* cbRahmenTitel;
  QCheckBox* cbFillTab;
  QCheckBox* cbTitelRotate;
  QComboBox* cbFormatAKF;
  QSpinBox* eSchriftgroesseAKF;
  QSpinBox* eSchattierung;
  QLabel* lbFontTitel;
  QLabel* lbFontText;
  QLineEdit* eUeberschrift;
  QTableWidget* sgDaten;
  QLineEdit* eZusatztextfeld;
  wp::PageView* wptResult;
  QPushButton* btTextbaustein;
  QPushButton* btText;
  QPushButton* btEinfuegen;
  QPushButton* btSchliessen;
  QMenu* pmnuDaten;
  QMenu* pmnuText;

  wp::Document FVorschau;
  KLFont FFontTitel{QFont(QStringLiteral("Arial"), 8)};
  KLFont FFontText{QFont(QStringLiteral("Arial"), 9)};
  QStringList FRowTitel;

 protected:
  // Esc and the close box close as confirmed, like "Schließen".
  void reject() override;

 private:
  void SeiteGewechselt(int AIndex);
  // Sizes the grid to the properties and puts the column titles into its first row.
  void GridAufbauen();
  // Everything the table is built from, as one text, to tell whether a rebuild would change it.
  QString Eingaben() const;
  // True when a page change keeps the preview: it was changed by hand and the user keeps it.
  bool VorschauBehalten(int AIndex);
  void GridAnpassen();
  void FillCell(QTextTable* ATable, int ARow, int ACol);
  QString Zelle(int ARow, int ACol) const;
  void SetZelle(int ARow, int ACol, const QString& AText);
  void FontLabels();

  TWPSymbolDlg* FSymbole = nullptr;  // the symbol table on the preview, made on first use
  wp::Document* FWPT = nullptr;
  QTextCursor FCursor;
  QString FTitel;
  QString FGebaut;  // Eingaben of the last build
  int FAnzahlZeilen = 8;
  int FAnzahlSpalten = 5;
  double FTableWidth = 17, FSpaltenbreiteNote = 1, FSpaltenbreiteFach = 13, FZeilenhoeheHeader = 1, FZeilenhoehe = 0.8;
  bool FTitelzeileRotate = false;
};

// Runs the tool on ADoc at ACursor and frees it (the launcher of the designer and the word processor).
bool DLGTabelleAnkreuzfelderInsert(wp::Document& ADoc, QTextCursor& ACursor, QWidget* AParent = nullptr);
