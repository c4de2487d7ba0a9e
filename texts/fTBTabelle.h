#pragma once
// The table editor of the text modules: one collection, narrowed by subject area and rating, with the
// actions to add, copy, edit, mark, move, delete, import, export and print modules.

#include <QDialog>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QTableWidget;

class TfrmTBTabelle : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmTBTabelle(QWidget* parent = nullptr);

  // Prepares the window and runs it until "Beenden"; always false.
  bool execute();

  enum Column { colKuerzel = 0, colText = 1, colBereich = 2, colMark = 3 };

  // The actions; the changing ones do nothing (and say nothing) when the program is read-only or the
  // administrator password is refused.
  void Neu();
  void Kopieren();
  void Bearbeiten();
  // AOhneFrage: deletes at once (the delete button pressed with Ctrl).
  void Loeschen();  // asks first, however it is started
  void Markieren();
  void ImportDatei();
  void ImportMuster();
  void Schnelleingabe();
  void Exportieren();
  void BereichUmbenennen();
  void MarkierteVerschieben();
  void SammlungLoeschen();
  void BereichLoeschen();
  void MarkierteLoeschen();
  void Drucken();

  void FillGrid();
  void SetBoxes();

  int FTBID = -1;
  QString FMusterbausteindatei;

  QMenuBar* MainMenu;
  QMenu* mnuImport;
  QMenu* mnuLoeschen;
  QMenu* mnuBearbeiten;
  QAction* acNeu;
  QAction* acKopieren;
  QAction* acBearbeiten;
  QAction* acLoeschen;
  QAction* acMarkieren;
  QAction* acImportDatei;
  QAction* acImportMuster;
  QAction* acSchnelleingabe;
  QAction* acExport;
  QAction* acDrucken;
  QAction* acUmbenennen;
  QAction* acVerschieben;
  QAction* acSammlungLoeschen;
  QAction* acBereichLoeschen;
  QAction* acMarkierteLoeschen;
  QAction* acHilfe;
  QComboBox* cbSammlung;
  QLabel* lbBereich;
  QLabel* lbWertung;
  QComboBox* cbBereich;
  QComboBox* cbTBWertung;
  QTableWidget* Grid;
  QPushButton* btnNeu;
  QPushButton* btnKopieren;
  QPushButton* btnBearbeiten;
  QPushButton* btnLoeschen;
  QPushButton* btnMarkieren;
  QPushButton* btnDrucken;
  QPushButton* btnHilfe;
  QPushButton* btnBeenden;
  QLabel* lbStatus;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // True when changes are allowed: not read-only and the administrator password given.
  bool Darf();
  void TakeRow();
  bool AfterEdit(bool ASaved, bool ANeu);
  QString FLetzterOrdner;
};
