#pragma once
// All fields of a pupil's two guardians, on the current row of dmData->tbSchueler (the row the data
// sheet shows), and the take-over of name and address from the pupil's own data.

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class TDatenFelder;

class TfrmDatenErziehungsberechtigte : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmDatenErziehungsberechtigte(QWidget* parent = nullptr);

  // True when closed with "Schliessen".
  bool execute();

  // Heading and the words of both categories.
  void KategorienAnzeigen();
  // Name and address of the pupil into both guardians' data; asks before it overwrites filled ones.
  void btUebernehmenClick();

 private:
  TDatenFelder* FFelder;
  QLabel* lbTitel;
  QComboBox* cbEB1Kategorie;
  QComboBox* cbEB2Kategorie;
  QLabel* lbEB1Kategorie;
  QLabel* lbEB2Kategorie;
  QPushButton* btUebernehmen;
  QPushButton* btSchliessen;
};
