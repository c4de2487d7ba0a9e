#pragma once
// A pupil's word-processor texts (documents of type "STT"), newest first, to choose one for the text
// editor; a text can be deleted here after the administrator password.

#include <QDialog>

class QPushButton;
class QTableWidget;

class TfrmDokumenteListePerson : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmDokumenteListePerson(QWidget* parent = nullptr);

  // The ID of the chosen text; -1 when cancelled or nothing was chosen.
  int execute(int aPID, const QString& aTitel);

  QTableWidget* Grid;
  int FDocID = -1;
  int FPID = -1;

 private:
  void ListeFill();
  int SelectedID() const;
  void btDeleteClick();

  QPushButton* btOeffnen;
  QPushButton* btAbbrechen;
  QPushButton* btDelete;
};
