#pragma once
// The report-card overview: the grades of the filtered pupils for one half-year, one row per pupil and
// one column per subject, with average columns, the averages row of the group and grade-jump marks.

#include <QDialog>
#include <QString>
#include <functional>

class QComboBox;
class QLabel;
class QTableWidget;
class QTabWidget;

class TfrmNotentabelle : public QDialog {
  Q_OBJECT

 public:
  // Cell marks kept in a cell's Qt::UserRole.
  enum { kmSprung = 2, kmGesperrt = 99 };
  // Fixed columns of the group grid before the subjects.
  enum { colSID = 0, colSchueler, colName, colVorname, colGeschlecht, colGeburtsdatum, colKlasse, colSJ, colHJ,
         colErstesFach };

  explicit TfrmNotentabelle(QWidget* parent = nullptr);

  // Shows the overview of the school's current half-year modally; true when closed with "Schließen".
  bool Execute();
  // Builds the group page for school year ASJ (start year) and half-year AHJ.
  void FillGruppe(int ASJ, int AHJ);
  void FillHalbjahre();

  // Opens the entry of one cell of the group page (row 0 is the first pupil). Refuses computed columns,
  // the averages row and locked pupils; afterwards the cell, the row's averages and the group's
  // average of that subject are computed again. True when the entry dialog ran.
  bool EditGruppeEintrag(int ACol, int ARow);
  // The entry dialog of a cell, given school year, half-year, pupil and subject key.
  std::function<void(int ASJ, int AHJ, int ASID, const QString& AFachKZ)> OnNoteEdit;

  QTableWidget* Gruppe() const { return sgGruppe; }
  int SJ() const { return FSJ; }
  int HJ() const { return FHJ; }
  QString GruppeName() const { return FGruppeName; }
  // The header of a grid column.
  static QString Kopf(const QTableWidget* AGrid, int ACol);
  // "-D-", "-D1-", ... and "-AV-"/"-SV-": computed columns, never a subject.
  static bool IstDurchschnitt(const QString& AKopf) { return AKopf.startsWith(QLatin1Char('-')); }

 private:
  void cbHalbjahrChange();
  void UpdateTitel();
  // The text (and jump mark) of one cell of the row for that pupil and half-year.
  void FillZelle(QTableWidget* AGrid, int ARow, int ACol, int ASID, int ASJ, int AHJ);

  int FSJ = 0;
  int FHJ = 1;
  int FSID_Gruppe = -1;
  QString FGruppeName;
  bool FShowTextfelder = true;

  QLabel* lbTitel;
  QComboBox* cbHalbjahr;
  QTabWidget* pgc;
  QWidget* tbsGruppe;
  QTableWidget* sgGruppe;
};
