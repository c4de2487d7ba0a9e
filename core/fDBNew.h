#pragma once
// The new-data-file wizard: the school's federal state, name and place and the sample content on the
// first page, the file password (typed twice, masked) on the second. The caller creates it, runs
// execute, reads Dateikennwort and the controls, and frees it.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QWidget;

class TfrmDBNew : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmDBNew(QWidget* parent = nullptr);

  // True when finished with "Weiter" on the password page; false when cancelled.
  bool execute();
  // The sample pupils on offer: the box names their number; without any it cannot be ticked.
  void SetMusterschuelerAnzahl(int AAnzahl);

  // After execute: the password typed on the second page, or KLPasswordCancel.
  QString Dateikennwort;

  QComboBox* cbBundesland;
  QLineEdit* edName;
  QLineEdit* edPLZ;
  QLineEdit* edOrt;
  QCheckBox* cbMusterformulare;
  QCheckBox* cbMusterTextbausteine;
  QCheckBox* cbMusterdaten;
  QLineEdit* edPWDatabase;
  QLineEdit* edPWDatabaseWDH;

 private:
  void cbBundeslandChange();
  void edPWDatabaseChange();
  void btnWeiterClick();

  QLabel* lbTitle;
  QLabel* lbLand;
  QStackedWidget* pcMain;
  QWidget* tbsStart;
  QWidget* tbsPasswort;
  QPushButton* btnWeiter;
  QPushButton* btnAbbrechen;
};
