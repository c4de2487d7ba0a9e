#pragma once
// Controls bound to columns of the current record of a dataset, the way the pupil windows edit the
// pupil table: a change by the user puts the record into edit and writes the column at once; every
// change of the record (another row, post, cancel, a column written elsewhere) shows the values again.
// Showing a value is no change: a control that shows what the record holds writes nothing, and a list
// box keeps a stored value that its entries lack as an entry of its own (ui::showListValue). A window
// that fills a bound list box does so through ui::setListEntries, which writes nothing either.
// Dates are shown as "dd.mm.yyyy" and written when the entry is left (or by Uebernehmen), so a half
// typed date is never read as one. So is every field with a check of its kind (core/KLEingabe): a
// refused value, or an unusual one not confirmed, stays in its control unwritten, and the focus goes
// back to that control with its text selected.

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

#include "core/KLEingabe.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace db {
class Dataset;
}

class TDatenFelder : public QObject {
  Q_OBJECT

 public:
  enum class Art { Text, Datum, Zahl };

  TDatenFelder(db::Dataset& ADataSet, QObject* parent = nullptr);

  void add(QLineEdit* AEdit, const QString& AFeld, Art AArt = Art::Text);
  void add(QComboBox* ACombo, const QString& AFeld, Art AArt = Art::Text);
  void add(QPlainTextEdit* AMemo, const QString& AFeld);
  void add(QCheckBox* ACheck, const QString& AFeld);
  // The check of AControl's kind of value; a date field without one takes any date.
  using Pruefung = std::function<TEingabe(const QString&)>;
  void pruefen(QWidget* AControl, Pruefung APruefung);

  // Shows the current record's values.
  void Laden();
  // Writes the checked entries whose text changed since they were shown. The first one refused (or
  // not confirmed) is said, stays unwritten and its text goes to AFehler.
  bool Uebernehmen(QString* AFehler = nullptr);
  // The editable combo boxes, whose typed texts are added to their entries once the row is written.
  QList<QComboBox*> Kombis() const;
  // Some checked value is typed but not written yet (and differs from what the record holds).
  bool Offen() const;

 protected:
  // A field entered holds its text selected, so a typed value replaces what the program filled in.
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

 signals:
  // The values of the record are shown.
  void geladen();
  // A change by the user was written into column AFeld.
  void geschrieben(const QString& AFeld);

 private:
  struct Feld {
    QWidget* control = nullptr;
    QString feld;
    Art art = Art::Text;
    bool offen = false;  // a checked value typed but not written yet
    Pruefung pruefung;
  };
  // The user changed the control: edit, then write the column (dates only when AFertig).
  void Geaendert(Feld& AFeld, bool AFertig);
  bool Schreiben(const Feld& AFeld);
  static QString Text(const Feld& AFeld);
  bool Geprueft(const Feld& AFeld) const { return AFeld.art == Art::Datum || bool(AFeld.pruefung); }
  QString Anzeige(const Feld& AFeld) const;
  // The control shows what the record holds.
  bool WieGespeichert(const Feld& AFeld) const;
  Feld* Suchen(QWidget* AControl);
  void Laenge();

  db::Dataset& FDataSet;
  QList<Feld> FFelder;
  bool FLaden = false;     // the controls are being filled
  bool FSchreibt = false;  // a column is being written from a control
  bool FPrueft = false;    // a check is showing its refusal or question
  bool FLaengen = false;   // the entries know their columns' lengths
  quint64 FTasten = 0;      // keys typed into the fields so far
  QSet<QLineEdit*> FGekuerzt;  // entries whose cut text was said since the record was shown
};
