#pragma once
// A pupil's note (document type "NOTIZ"): written, changed, copied and printed. The note lives in the
// document store's work record while the window is open; it is written when the window closes with
// "Speichern" (or after a question on Esc and the close box) and before it is printed.

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

class TfrmNotiz : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmNotiz(QWidget* parent = nullptr);

  // aDID -1 writes a new note of the pupil aPID. True when the note was written at least once.
  bool execute(int aDID, int aPID, const QString& aTyp);

  int FDID = -1;
  int FPID = -1;
  QString FTyp;
  bool FModified = false;  // the user changed text or category since loading
  bool FSaved = false;     // written at least once while the window was open

 public slots:
  // Esc and the close box: a changed note that is not empty is saved after asking.
  void reject() override;

 protected:
  // Enter that a control leaves alone does not press the default button "Abbrechen": typing a category
  // and pressing Enter would otherwise drop the note.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void NotizLoad();
  // Writes the note when it was changed and is not empty; false when it was not written.
  bool NotizSave();
  void Modified();
  void btSpeichernClick();
  void btAbbrechenClick();
  void btCopyClick();
  void btPrintClick();

  QPlainTextEdit* Memo;
  QComboBox* cbKategorie;
  QLabel* lbDatum;
  QPushButton* btSpeichern;
  QPushButton* btAbbrechen;
  QToolButton* btCopy;
  QToolButton* btPrint;
  bool FLoading = false;  // the window fills its own controls: no edit of the user
};
