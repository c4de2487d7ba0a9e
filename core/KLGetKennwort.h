#pragma once
// The password prompt of the program object: title, explanation and a masked entry, confirmed by OK.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmKLGetKennwort : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmKLGetKennwort(QWidget* parent = nullptr);

  // The typed text after OK; empty when the window is closed otherwise. aText replaces the standard
  // explanation when not empty.
  QString execute(const QString& aTitel, const QString& aText);

 private:
  QLabel* lbText;
  QLabel* lbTitel;
  QLineEdit* ePW;
  QPushButton* btnOK;
};
