#pragma once
// The report-card overview: the grades of the filtered pupils for one half-year, one row per pupil and
// one column per subject, with average columns, the averages row of the group and grade-jump marks; a
// pupil page with one row per half-year of one pupil, where the promotion decision, the school-form
// recommendation and the qualification are written back; and a preview page with a short report of
// the pupil (also shown full-screen on a projector). The grids print, go to a workbook or the clipboard.

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "platform/report/Report.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QTableWidget;
class QTabWidget;
class QToolButton;

namespace report {
class PreviewWidget;
}

class TfrmNotentabelle : public QDialog {
  Q_OBJECT

 public:
  // Cell marks kept in a cell's Qt::UserRole.
  enum { kmAktuell = 1, kmSprung = 2, kmGesperrt = 99 };
  // Fixed columns of the group grid before the subjects.
  enum { colSID = 0, colSchueler, colName, colVorname, colGeschlecht, colGeburtsdatum, colKlasse, colSJ, colHJ,
         colErstesFach };
  // Fixed columns of the pupil grid before the subjects.
  enum { scolSJ = 0, scolHJ, scolSchuljahr, scolHalbjahr, scolErstesFach };
  // Zoom of the preview page.
  enum { vzGanzeSeite = 0, vzSeitenbreite = 1, vz100 = 100 };

  explicit TfrmNotentabelle(QWidget* parent = nullptr);
  ~TfrmNotentabelle() override;

  // Shows the overview of the school's current half-year modally; true when closed with "Schließen".
  bool Execute();
  // Builds the group page for school year ASJ (start year) and half-year AHJ.
  void FillGruppe(int ASJ, int AHJ);
  void FillHalbjahre();
  void FillSchuelerListe();
  // Builds the pupil page (and the preview) for pupil AID; -1 shows none.
  void FillSchueler(int AID);

  // Opens the entry of one cell (row 0 is the first data row). Refuses computed columns, the averages
  // row and locked pupils; afterwards the cell, the row's averages and the averages row's value of that
  // subject are computed again. True when the entry dialog ran.
  bool EditGruppeEintrag(int ACol, int ARow);
  bool EditSchuelerEintrag(int ACol, int ARow);
  // The entry dialog of a cell, given school year, half-year, pupil and subject key; the entry is read
  // into the grade collection's work entry first. By default the grade collection's dialog.
  std::function<void(int ASJ, int AHJ, int ASID, const QString& AFachKZ)> OnNoteEdit;

  // Writes NV, recommendation and qualification of the pupil page into the pupil record. Refused in the
  // read-only state, for read-only pupil data and for a locked pupil, and without the administrator
  // password; the controls then show the stored values again. True when written.
  bool SaveSchuelerDaten();

  // Steps through the pupil box (ADelta -1 or +1) and rebuilds the pupil page.
  void SchuelerSchritt(int ADelta);

  // Grid of the active page (nullptr on the preview page) and its exports.
  QTableWidget* AktivesGitter() const;
  bool ExportXLS();
  void CopyToClipboard();
  // The active grid's lines as the clipboard and the workbook get them: tab-separated, columns 0 and 1
  // left out.
  QList<QStringList> ExportZeilen(const QTableWidget* AGrid) const;
  // Prints the active grid through the print dialog; the prepared pages stay in GitterDruck().
  bool PrintGitter();
  const report::PreparedReport& GitterDruck() const { return FGitterDruck.prepared(); }
  // "Zeugnis" (false) and "Notenblatt" (true) for the selected row.
  void btPrintZeugnisClick(bool ANotenblatt);
  void pmnuPrintEinzelfachClick();

  // The preview page.
  void ShowVorschau();
  void SetVorschauZoom(int AZoom);
  int VorschauZoom() const { return FVorschauZoom; }
  bool Vollbild() const { return FVollbild; }
  void SetVollbild(bool AOn);
  bool VorschauDrucken();
  const report::Report& Vorschau() const { return frxReport1; }
  // The value of a report variable of the preview; nothing leaves the engine's value.
  std::optional<QString> frxReport1GetValue(const QString& AVarName, const QString& AValue);

  QTableWidget* Gruppe() const { return sgGruppe; }
  QTableWidget* Schueler() const { return sgSchueler; }
  QTabWidget* Seiten() const { return pgc; }
  int SJ() const { return FSJ; }
  int HJ() const { return FHJ; }
  int SchuelerID() const { return FSchueler_ID; }
  QString GruppeName() const { return FGruppeName; }
  QString Titel() const;
  QMenu* ToolsMenu() const { return pmnuTools; }
  QMenu* VorschauMenu() const { return pmnuVorschau; }
  // The header of a grid column.
  static QString Kopf(const QTableWidget* AGrid, int ACol);
  // A whole number in a cell; -1 when the cell is empty or holds none.
  static int Zahl(const QTableWidget* AGrid, int ARow, int ACol);
  // "-D-", "-D1-", ... and "-AV-"/"-SV-": computed columns, never a subject.
  static bool IstDurchschnitt(const QString& AKopf) { return AKopf.startsWith(QLatin1Char('-')); }

 protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

 private:
  void BuildSchuelerSeite();
  void BuildVorschauSeite();
  void cbHalbjahrChange();
  void pgcChange();
  void UpdateTitel();
  void UpdateButtons();
  void pmnuToolsPopup();
  void LoadSchuelerBild(int AID);
  void SchuelerDatenAnzeigen();
  // NV, recommendation and qualification are shown together with the pupil's grid.
  void EntscheidungSichtbar(bool AVisible);
  // The text (and jump mark) of one cell of the row for that pupil and half-year.
  void FillZelle(QTableWidget* AGrid, int ARow, int ACol, int ASID, int ASJ, int AHJ);
  // Opens the cell's entry and computes the cell and the row's averages again.
  bool EintragBearbeiten(QTableWidget* AGrid, int ACol, int ARow, int ASID, int ASJ, int AHJ);
  // Pupil, school year and half-year of a row of the active grid for the print buttons (-1 when none).
  void ZeileDaten(int& ASID, int& ASJ, int& AHJ) const;

  int FSJ = 0;
  int FHJ = 1;
  int FSchueler_ID = -1;
  int FSID_Gruppe = -1;
  QString FGruppeName;
  int FVorschauZoom = vzSeitenbreite;
  bool FShowTextfelder = true;
  bool FVollbild = false;
  QString FExportOrdner;

  QLabel* lbTitel;
  QComboBox* cbHalbjahr;
  QTabWidget* pgc;
  QWidget* tbsGruppe;
  QTableWidget* sgGruppe;
  QLabel* lbGruppeLeer;  // why the group page shows no grid
  QWidget* tbsEinzelschueler;
  QTableWidget* sgSchueler;
  QComboBox* cbSchueler;
  QToolButton* btSchuelerPrior;
  QToolButton* btSchuelerNext;
  QLabel* lbSchuelerDaten1;
  QLabel* lbSchuelerdaten2;
  QLabel* imSchuelerBild;
  QLabel* imLock;
  QCheckBox* cbNV;
  QComboBox* cbSchulempfehlung;
  QComboBox* cbAbschluss;
  QLabel* lbSchulempfehlung;
  QLabel* lbAbschluss;
  QWidget* tbsVorschau;
  report::PreviewWidget* frxPreview1;
  QWidget* pnUnten;
  QPushButton* btPrintZeugnis;
  QPushButton* btPrintNotenblatt;
  QToolButton* btTools;
  QMenu* pmnuTools;
  QAction* pmnuPrint;
  QAction* pmnuExportExcel;
  QAction* pmnuCopyClipboard;
  QAction* pmnuPrintEinzelfach;
  QMenu* pmnuVorschau;
  QAction* pmnuBeamerVollbild;
  report::Report frxReport1;
  std::unique_ptr<report::QueryRowSource> FVorschauZeilen;
  report::Report FGitterDruck;
};
