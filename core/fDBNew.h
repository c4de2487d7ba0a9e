#pragma once
// The new-data-file wizard: the school's federal state, name and place and the sample content on the
// first page, the file password (typed twice, masked) on the second. The caller creates it, runs
// execute, reads Dateikennwort and the controls, and frees it.

#include <QDialog>
#include <QString>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QWidget;

// The name of a federal state by its code, shown beside the wizard's box; the school data, which know
// the states, set it when they are created. Unset, the label stays empty.
extern std::function<QString(const QString& ACode)> DBNewBundeslandName;
// How many sample pupils a new file would get; set by the school data like the state names. Unset: none.
extern std::function<int()> DBNewMusterschuelerAnzahl;

class TfrmDBNew : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmDBNew(QWidget* parent = nullptr);

  // True when finished with "Weiter" on the password page; false when cancelled.
  bool execute();
  // The sample pupils on offer: the box names their number; without any it cannot be ticked.
  void SetMusterschuelerAnzahl(int AAnzahl);

  // After execute: the password typed on the second page; empty after a cancel (execute said so).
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
  // Why "Weiter" is greyed on the password page; empty when it may be pressed.
  QLabel* lbPasswortHinweis;

 private:
  void cbBundeslandChange();
  void edPWDatabaseChange();
  void PasswortHinweisZeigen();
  void btnWeiterClick();

  QLabel* lbTitle;
  QLabel* lbLand;
  QStackedWidget* pcMain;
  QWidget* tbsStart;
  QWidget* tbsPasswort;
  QPushButton* btnWeiter;
  QPushButton* btnAbbrechen;
};
