#pragma once
// The chooser for reading another data file: pupil master data or report-card data. It opens no file
// itself; the caller opens the pupil or the grade import by its result.

#include <QDialog>

class QPushButton;

class TfrmImportKLWKladdedatei : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmImportKLWKladdedatei(QWidget* parent = nullptr);

  // 1 pupil master data, 2 report-card data, -1 closed without a choice.
  int Execute();

  QPushButton* btSchuelerdaten;
  QPushButton* btZeugnisdaten;
  QPushButton* btCloud;
  QPushButton* btClose;

 private:
  int FResult = -1;
};
