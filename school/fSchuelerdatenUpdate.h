#pragma once
// Writes one value into one master-data field of every pupil the main window shows. Asks for the
// administrator password and refuses in the read-only state itself.

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TfrmSchuelerdatenUpdate : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmSchuelerdatenUpdate(QWidget* parent = nullptr);

  // AKlasse is shown beside the school's group word; a non-empty AFeld preselects that field. False
  // when the password or the read-only state refused; the window closes with cancel otherwise.
  bool Execute(const QString& AKlasse, const QString& AFeld);

  QLabel* lbTitelSchueler;
  QLabel* lbBeschreibung;
  QLabel* lbKlasse;
  QComboBox* cbFeldname;
  QLineEdit* eData;
  QPushButton* btExecute;
  QPushButton* btClose;
  QPushButton* btDatensicherung;

 private:
  void cbFeldnameChange();
  void btExecuteClick();

  QString FKlasse;
};
