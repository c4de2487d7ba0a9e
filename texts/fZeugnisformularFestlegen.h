#pragma once
// Sets the report-card form (column Zeugnisformular) of every pupil the main window's grid shows at
// once: its search text and, when leavers are hidden, without the leavers.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmZeugnisformularFestlegen : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmZeugnisformularFestlegen(QWidget* parent = nullptr);

  // Asks for the administrator password first; true when the assignment was carried out.
  bool Execute();

  QLabel* lbBeschreibung;
  QLineEdit* eFormular;
  QPushButton* btFormularauswahl;
  QPushButton* btAusfuehren;
  QPushButton* btSchliessen;

 private:
  void Formularauswahl();
  void Ausfuehren();
};
