#pragma once
// The per-class data-file window: one new encrypted data file with the main window's pupil
// selection, or one for every class in a folder on the desktop.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmExportKLWKladdedatei : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmExportKLWKladdedatei(QWidget* parent = nullptr);

  // 1 when closed with "Schließen" or after a saved file, else 0.
  int Execute();

  // The folder of the files for all classes.
  static QString KlassenOrdner();

  QLineEdit* ePasswort;
  QLineEdit* ePasswort2;
  QLabel* lbHinweis;
  QLabel* lbAnzahl;
  QPushButton* btnSpeichern;
  QPushButton* btnAlleKlassen;
  QPushButton* btnCloud;
  QPushButton* btnSchliessen;

 private:
  void PasswortAendern();
  bool PasswortPruefen();
  void EinzelSpeichern();
  void AlleKlassen();

  int FSJ = 0;
  int FHJ = 0;
  QString FOrdner;
};
