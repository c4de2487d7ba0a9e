#pragma once
// "Hilfsmittel - Tabelle mit Zensurenfeldern erstellen": builds at the caret the grade part of a
// report-card form, a table with a subject name and a grade field per row, in one or two column pairs
// with spacer rows between the subjects.

#include <QDialog>
#include <QFont>
#include <QTextCursor>

class QCheckBox;
class QDoubleSpinBox;
class QSpinBox;
class QTableWidget;
class QTextTable;
namespace wp {
class Document;
}

class TfrmKLWPTNotentabelleInsert : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmKLWPTNotentabelleInsert(QWidget* parent = nullptr);

  // Builds into ADoc at ACursor when "Einfügen" is pressed; true then.
  bool execute(wp::Document& ADoc, QTextCursor& ACursor);
  void LayoutGrid();
  // The table at the caret; the table built (null when there is no document).
  QTextTable* BuildTable();

  QSpinBox* eAnzahlSpalten;
  QSpinBox* eAnzahlFaecher;
  QDoubleSpinBox* eWidthFach;
  QDoubleSpinBox* eWidthNoten;
  QDoubleSpinBox* eWidthMittelabstand;
  QDoubleSpinBox* eHeightZeile;
  QDoubleSpinBox* eHeightAbstand;
  QSpinBox* eShadingNotenfelder;
  QCheckBox* eRahmenNoten;
  QCheckBox* eRahmenFach;
  QCheckBox* eFachFillTab;
  QTableWidget* sgDaten;
  QFont FFontFach{QStringLiteral("Arial"), 9};
  QFont FFontNoten{QStringLiteral("Arial"), 12};

 private:
  void FillCell(QTextTable* ATable, int ARow, int ACol);
  QString zelle(int ARow, int ACol) const;

  wp::Document* FWPT = nullptr;
  QTextCursor FCursor;
  int iRowFach = 0;
  float FTableWidth = 0, FSpaltenbreiteFach = 0, FSpaltenbreiteNote = 0, FSpaltenbreiteMitte = 0, FZeilenhoehe = 0,
        FZeilenhoeheAbstand = 0;
};
