#pragma once
// The texts a pupil has in one subject in other half-years, newest first, to take one over. The
// text of the school's current half-year is never offered.

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

class TfrmVornoteText : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmVornoteText(QWidget* parent = nullptr);

  // True when a text was chosen; it is then in AuswahlText.
  bool Execute(int ASID, const QString& AFachKZ);
  void LoadTexte(int ASID, const QString& AFachKZ);

  QString AuswahlText;
  QLabel* lbTitel;
  QTableWidget* sgTexte;
  QPushButton* btOK;

 protected:
  void done(int r) override;
};
