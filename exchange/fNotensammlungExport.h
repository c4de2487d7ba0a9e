#pragma once
// The grade export window: the grade entries of the pupils selected in the main window, optionally of
// one half-year and one subject, into a data file, dBase table, grade file, text file or workbook.

#include <QDialog>

#include "exchange/KLNotenExport.h"

class QComboBox;
class QLabel;
class QPushButton;

class TfrmNotensammlungExport : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmNotensammlungExport(QWidget* parent = nullptr);

  // True when the window closed after a file was written.
  bool Execute();

  // The proposed file name of the current choices.
  QString Dateiname() const;
  // Writes AFileName by its extension; shows the outcome. True when the whole file was written.
  bool Speichern(const QString& AFileName);

  QComboBox* cbFormat;
  QComboBox* cbHalbjahr;
  QComboBox* cbFach;
  QLabel* lbAnzahl;
  QPushButton* btnSpeichern;
  QPushButton* btnSchliessen;

 private:
  void FormatAendern();
  void DateiSpeichern();

  TNotenAuswahl FAuswahl;
  QString FOrdner;
};

// The password of a new data file, typed twice into masked prompts; empty when cancelled, empty or
// not the same twice (the reason is shown).
QString NeuesDateikennwort();
