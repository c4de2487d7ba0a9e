#pragma once
// The new-data-file wizard: the school's federal state, name and place, the first half-year's issue
// date and the sample content on the first page, the file password (typed twice, masked) on the
// second. The caller creates it, runs execute, reads Dateikennwort and the controls, and frees it.

#include <QDate>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QWidget;

// The name of a federal state by its code, shown beside the wizard's box; the school data, which know
// the states, set it when they are created. Unset, the label stays empty.
extern std::function<QString(const QString& ACode)> DBNewBundeslandName;
// The first half-year's report-card issue date proposed for a state in the school year the new file
// starts in; set by the school data like the state names. Unset: none.
extern std::function<QDate(const QString& ACode)> DBNewZeugnisausgabeVorschlag;
// Told that date as the wizard is finished (invalid when it showed none); the school data store it
// in the new file.
extern std::function<void(const QDate&)> DBNewZeugnisausgabeGewaehlt;
// How many sample pupils a new file would get; set by the school data like the state names. Unset: none.
extern std::function<int()> DBNewMusterschuelerAnzahl;
// The school forms on offer and the year levels of one in a state; set by the school data like the
// state names. Unset: only "GS" with levels 1 to 4.
extern std::function<QStringList()> DBNewSchulformen;
extern std::function<bool(const QString& ASchulform, const QString& ABundesland, int& AVon, int& ABis)> DBNewSchulformStufen;
// The school form and year levels the wizard was told last; the school data take them (and clear
// them) when they set up the new file. Empty and 0: those of the school data's default form.
struct TDBNewSchulform {
  QString Schulform;
  int StufeVon = 0;
  int StufeBis = 0;
};
extern TDBNewSchulform DBNewSchulform;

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
  // The school form and its year levels: a new file is not a primary school unless so chosen.
  QComboBox* cbSchulform;
  QSpinBox* seStufeVon;
  QSpinBox* seStufeBis;
  QLineEdit* edName;
  QLineEdit* edPLZ;
  QLineEdit* edOrt;
  // The first half-year's issue date: the proposal for the state until the user changes it.
  QDateEdit* dtZeugnisausgabe;
  // Its date; invalid when there was neither a proposal nor a date typed.
  QDate Zeugnisausgabe() const;
  QCheckBox* cbMusterformulare;
  QCheckBox* cbMusterTextbausteine;
  QCheckBox* cbMusterdaten;
  QLineEdit* edPWDatabase;
  QLineEdit* edPWDatabaseWDH;
  // Why "Weiter" is greyed on the password page; empty when it may be pressed.
  QLabel* lbPasswortHinweis;

 private:
  void cbBundeslandChange();
  void SchulformStufenZeigen();
  void edPWDatabaseChange();
  void PasswortHinweisZeigen();
  void btnWeiterClick();

  QLabel* lbTitle;
  QLabel* lbLand;
  bool FAusgabeGeaendert = false;
  bool FAusgabeGesetzt = false;
  QStackedWidget* pcMain;
  QWidget* tbsStart;
  QWidget* tbsPasswort;
  QPushButton* btnWeiter;
  QPushButton* btnAbbrechen;
};
