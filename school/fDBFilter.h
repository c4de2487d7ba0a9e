#pragma once
// The pupil filter dialog: picks one group of pupils (a class, year level, school form or class
// teacher, or the marked, not promoted, gifted or inclusion pupils) and turns it into a text of the
// pupil search syntax, which the caller puts into its search box. It also carries the switch that
// hides the leavers (AbgaengerAUS).

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class TfrmDBFilter : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmDBFilter(QWidget* parent = nullptr);

  // Fills the lists from the pupil table, shows the active filter (the data module's search text),
  // runs the dialog and sets AbgaengerAUS from it, whichever button closed it. True, with Filter
  // built, when it closed with OK (also by "Filter entfernen").
  bool execute();

  // The caller sets the title before execute.
  QLabel* lbTitel;
  // The filter text: parts such as "Klasse: 5a" or "[NV]", joined by " + "; empty for all pupils.
  QString Filter;

 private slots:
  // One criterion at a time: the changed list or clicked box keeps its choice, every other list goes
  // back to "<Alle>" and every other box, the hide-leavers box included, is cleared; a note under the
  // boxes says which choice the new one replaced.
  void cbKlasseChange();
  void btFilterDeleteClick();

 private:
  QComboBox* newList(const QString& objectName);
  QCheckBox* newBox(const QString& text, const QString& objectName);
  // The distinct values of a pupil column under "<Alle>"; AWithEmpty keeps the empty value.
  void fillList(QComboBox* AList, const QString& AField, bool AWithEmpty);
  // Shows the active filter text (parts as buildFilter writes them) in the lists and boxes.
  void ZeigeFilter(const QString& AFilter);
  void resetExcept(const QObject* AKeep);
  QString buildFilter() const;
  // The choices made, each with its control, as the window names them ("Klasse: 5a").
  QList<QPair<const QObject*, QString>> Auswahl() const;

  QPlainTextEdit* Memo1;
  QComboBox* cbKlasse;
  QComboBox* cbStufe;
  QComboBox* cbSchulform;
  QComboBox* cbKlassenlehrer;
  QCheckBox* cbMark;
  QCheckBox* cbNV;
  QCheckBox* cbInklusion;
  QCheckBox* cbHochbegabt;
  QCheckBox* cbAbgaengerAusblenden;
  QLabel* lbErsetzt;  // which choice the last one replaced
  QPushButton* btnOK;
  QPushButton* btnCancel;
  QPushButton* btFilterDelete;
  // Set while the dialog itself changes its controls, so that does not count as a choice.
  bool FUpdating = false;
};
