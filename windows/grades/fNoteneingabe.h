#pragma once
// The grade entry: one subject at a time for the pupils the main window shows. Grade subjects are
// typed or clicked into the grade grid, one row per pupil beside the grade of the half-year before;
// everything is written through klNotensammlung. A save that is refused keeps the rows marked and the
// window where it is, so no typed grade is lost.

#include <QByteArray>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QStringList>

class QAction;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTableWidget;
class QTableWidgetItem;
class QTextEdit;
class TfrmTBSelectZeugnis;
class TWPSymbolDlg;

class TfrmNoteneingabe : public QDialog {
  Q_OBJECT

 public:
  // Columns of the grade grid.
  enum Spalte {
    colID, colSID, colBild, colName, colGebdatum, colMW, colKlasse,
    colFachName, colVN, colNote, colKurs, colAnmerkung, colW, colBM, colAnzahl
  };

  explicit TfrmNoteneingabe(QWidget* parent = nullptr);
  ~TfrmNoteneingabe() override;

  // Shows the window modally; true when it was closed with " Schließen".
  bool execute();

  // Saves what was changed since the last load or save. True when nothing was pending or all of it
  // was written; false, with the reason shown (unless AMelden is false) and the rows still marked,
  // otherwise. A typed value that is refused is said where it was typed.
  bool SaveChanges(bool AMelden = true);
  // The read-only sign, the grade buttons and the text fields, once the file is read only.
  void SchreibschutzZeigen();
  bool modified() const { return FNoteModified; }
  // A block copied from a spreadsheet (rows by line breaks, cells by tabs) pasted at the current cell:
  // it fills the cells down and across, each checked as if typed; refused values and locked pupils
  // are named afterwards, the rest is kept. A block that does not fit is not pasted, and that is said.
  // False when the grid takes no block (no current cell, or a text subject).
  bool BlockEinfuegen(const QString& AText);
  bool rowModified(int ARow) const;
  int schuelerID() const { return FSchueler_ID; }

  QComboBox* cbFachauswahl;
  QStackedWidget* pcNoten;
  QTableWidget* sgNoten;
  QTableWidget* sgNotenspiegel;
  QTableWidget* sgVornoten;
  QLabel* lbDurchschnitt;
  QLabel* lbDurchschnittSchueler;
  QLabel* lbAnzahlSchueler;
  QLabel* lbSID;
  QLabel* imSchuelerBild;
  QLabel* lbFachTextfeld;
  QLabel* lbHalbjahr;
  QMenu* pmnuZensurenliste;
  // The text page.
  QComboBox* cbSchueler;
  QTextEdit* eText_WP;
  QLineEdit* eTextNote;
  QLabel* lbTextNote;
  QLabel* imLock;
  QPushButton* btSchuelerPrev;
  QPushButton* btSchuelerNext;
  QPushButton* btTextbau;
  QPushButton* btDeleteText;
  QPushButton* btEintragAlleText;
  QPushButton* btVNText;
  QSlider* TrackBar;
  QLabel* lbTrackbar;
  QLabel* lbTextHinweis;  // stands in for the page's controls while no pupil is chosen
  QMenu* pmnuAnreden;
  QMenu* pmnuPrint;
  QAction* miSymbol;  // the editor's "Symbol / Sonderzeichen einfügen..."
  QAction* miPrintEinzelfach;
  QAction* miPrintSchueler;
  QAction* miPrintNotenblatt;
  QAction* miPrintZeugnis;
  QPushButton* btPrintNotenblatt;
  QPushButton* btPrintZeugnis;

 protected:
  void done(int r) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

 private:
  enum class Druck { Einzelfach, Schueler, Notenblatt, Zeugnis };
  // Hides the picker, saves pending changes and prints; a pupil's print needs a chosen pupil.
  void Drucken(Druck AListe);
  void UpdatePrintMenu();
  QWidget* CreateStartPage();
  QWidget* CreateNotenPage();
  void FillFaecher(const QString& AAuswahl);
  // Sets the subject chosen in cbFachauswahl after saving pending changes; false (and the previous
  // choice restored) when the save failed.
  void FachauswahlChanged(int AIndex);
  // Takes the subject the list shows once the list is left (AReturn: by Return, which goes on to the
  // grades or the pupil list); keys typed into the list only searched it.
  void FachNehmen(bool AReturn);
  // The keyboard to where the subject shown is typed: the grid's current cell, the text or the pupils.
  void ZurEingabe();
  bool SetFach();
  void FachNavigieren(int ASchritt);
  void UpdateFachButtons();
  void FaecherBearbeiten();
  void ShowFachPage();
  void LoadNoten();
  bool SaveNoten(QString& AMeldung);
  void ShowSchueler();
  void UpdateDurchschnitt();
  void UpdateNotenspiegel();
  void UpdateFarben(int ARow);
  void UpdateMenu();
  void CellChanged(QTableWidgetItem* AItem);
  // Checks a typed grade or course by the subject's kind: a refused value gives way to the cell's last
  // valid one; a value asked about stays only when confirmed. False when the cell was set back.
  bool ZellePruefen(QTableWidgetItem* AItem);
  void NoteButton(const QString& ANote);
  void NotenKuerzelBearbeiten();
  void VornotenUebernehmen();
  void AlleLoeschen();
  void EintragAlle();
  // Says how many locked pupils a change of every row left out.
  void GesperrteMelden();
  void CopyToClipboard();
  bool Locked(int ARow) const;
  // A key typed where a locked pupil's entry would change: says at once that the pupil is locked and
  // uses the key up, so nothing typed vanishes without a word. False for every other key.
  bool GesperrtGetippt(const QKeyEvent* AEvent);
  // Enter in the last row: says so, and offers the next subject's first pupil.
  void ListenEnde();
  void SetModified(int ARow);
  // Marks the row as changed (a symbol in its name cell) or clears the mark.
  void ShowModified(int ARow, bool AModified);
  void SetCell(int ARow, int ACol, const QString& AText);
  QString Cell(int ARow, int ACol) const;
  // The text page.
  QWidget* CreateTextPage();
  void FillSchueler();
  void SchuelerChanged(int AIndex);
  void SchuelerNehmen(bool AReturn);
  void SchuelerNavigieren(int ASchritt);
  void LoadText();
  bool SaveText(QString& AMeldung);
  // Handles the editor's own keys; true when the key was used up.
  bool TextKey(QKeyEvent* AEvent);
  void InsertText(const QString& AText);
  void TextbausteinAuswahl();
  void HideTBSelect();
  void TextbausteinCode();
  void TextLoeschen();
  void TextVorhalbjahr();
  void TextAusBaustein();
  void SymbolEinfuegen();
  void AnredenFill();
  void TextModified();
  void SetZoom(int AProzent);

  int FSchueler_ID = -1;
  int FSJ = 0;
  int FHJ = 0;
  QString FFachKZ;
  QString FFachArt;
  QString FFachGruppe;
  QStringList FKursliste;
  QString FKursbezeichnungen;  // the subject's courses as the subject list keeps them
  bool FUngeprueft = false;    // the cells being set were checked already
  bool FPruefung = false;      // a refusal or question about a cell is shown
  // Why the last save could not write (the file, its folder or disk); empty when it wrote or a typed
  // value was refused.
  QString FSpeicherFehler;
  // The data module said that the file was taken away (replaced or gone) when a save failed.
  bool FVerlorenGesagt = false;
  bool FAbgelehnt = false;     // a typed cell value was refused (or its question answered "Nein")
  QStringList FFachListeWPF, FFachListeWF, FFachListeFS, FFachListeHS, FFachListeRE, FFachListeFU, FFachListeAG;
  QList<int> FFachIDs;
  bool FMNotenfeld = false;     // the chosen subject has a grade field beside its text
  bool FTextFormatiert = false; // the loaded text is formatted (RTF) and is stored so again
  bool FTextLocked = false;
  int FSchuelerIndex = 0;       // the pupil choice whose text is shown
  TfrmTBSelectZeugnis* FTBSelect = nullptr;  // the picker, created on first use, a child of this window
  TWPSymbolDlg* FSymbolDlg = nullptr;      // the symbol table, created on first use
  bool FNoteModified = false;
  bool FLoading = false;
  int FFachIndex = 0;  // the choice whose subject is shown
  bool FNimmt = false; // a list's entry is being taken (its messages take the focus from it)
  int FGridRow = 0;    // the row to return to after a subject change
  bool FVornoteAnzeigen = true;
  bool FZensurensprungwarnung = true;
  bool FNotenstufenFarbe = false;

  QPushButton* btFachPrev;
  QPushButton* btFachNext;
  QPushButton* btEinstellungen;
  QPushButton* btClose;
  QPushButton* btFillSpalte;
  QPushButton* btVNAlleNoten;
  QList<QPushButton*> FNotenButtons;
  QAction* miEintragAlle;
  QAction* miVornoten;
  QAction* miLoeschen;
  QAction* miCopy;
  QAction* miExcel;

  // What a row change shows of its pupil, read with the grades (LoadNoten): the name, the photo and the
  // subject's grades of every half-year, newest first.
  struct Vornote {
    qint64 ID;
    int SJ, HJ;
    QString Note;
  };
  struct SchuelerZeile {
    QString Name;
    QByteArray Bild;
    QList<Vornote> Vornoten;
  };
  QHash<qint64, SchuelerZeile> FSchuelerZeilen;
  // A saved entry of this half-year (ANote empty: none any more) into what a row change shows.
  void VornotenGespeichert(qint64 ASid, qint64 AId, const QString& ANote);
};
