#pragma once
// The report-card text-module picker: a window beside the text editor that puts text modules,
// recently used ones, the pupil's notes, grade abbreviations, forms of address and special characters
// into it. The target editor is held by a guarded pointer, so an editor that is gone is never written to.

#include <QDialog>
#include <QPointer>

class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTextCursor;
class QTextEdit;

class TfrmTBSelectZeugnis : public QDialog {
  Q_OBJECT

 public:
  // The pages of pgc.
  enum Seite { tbsBausteinsammlung, tbsLetzteBausteine, tbsNotizen, tbsNoten };

  explicit TfrmTBSelectZeugnis(QWidget* parent = nullptr);
  ~TfrmTBSelectZeugnis() override;

  // Receives the insertions: a text editor (QTextEdit) or the word processor's page view.
  QPointer<QWidget> AWPT;
  QPointer<QWidget> AMainForm;    // gets the focus back after an insertion

  // Points the picker at AEditor and AMainForm, refills it on page "Textbausteine" and shows it.
  void Zeigen(QWidget* AEditor, QWidget* AMainForm);
  void TBTableFill();
  void LetzteBausteineFill();
  // The notes (documents of type "NOTIZ") of the pupil in klSchueler, newest first.
  void TBTableNotizenFill();
  void TBTableNotenfelderFill();
  void UpdateDaten();
  // Inserts the choice of the current page; false when there was nothing to insert.
  bool Uebernehmen();
  // Hides the page "Notenfelder" (callers without a grade field).
  void NotenfelderAusblenden();
  // The context menu of the grids and the side-by-side arrangement.
  void TBSammlungBearbeiten();
  void NotenkuerzelBearbeiten();
  void TBListeDrucken();
  void LetzteBausteineLoeschen();
  void Ausrichten();
  void Hilfe();
  // The forms of address for the current pupil, as the salutation menu offers them.
  void AnredenFill();

  QTabWidget* pgc;
  QTableWidget* sgTB;
  QListWidget* sgLetzteBausteine;
  QTableWidget* sgNotizen;
  QComboBox* eKategorie;
  QTableWidget* sgNotenfelder;
  QComboBox* cbBereich;
  QComboBox* cbTBWertung;
  QComboBox* cbSammlung;
  QLabel* lbBereich;
  QPushButton* btSchuelername;
  QPushButton* btCloseAfterInsert;
  QPushButton* btAusrichten;
  QPushButton* btTBEdit;
  QPushButton* btHelp;
  QPushButton* btOK;
  QMenu* pmnuAnreden;
  QMenu* pmnuGrids;

 signals:
  // After every insertion into AWPT; AFormatiert for a formatted text.
  void inserted(bool AFormatiert);

 protected:
  void keyReleaseEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool event(QEvent* event) override;
  // Return or Enter on a row of a list takes it over, as a double click does.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Insert(const QString& AText);
  void Filter();
};

// Puts AText in place of the cursor's selection: a formatted text (RTF or a document of the word
// processor) with its formatting, any other as typed text. True when the text was formatted.
bool TBInsertText(QTextCursor& ACursor, const QString& AText);
bool TBInsertText(QTextEdit& AEditor, const QString& AText);
// Inserts AText into a text editor (QTextEdit) or the word processor's page view at its caret and marks
// it modified; false when there is no target, it is read-only, or the text is empty.
bool TBInsertInto(QWidget* ATarget, const QString& AText, bool* AFormatiert = nullptr);
