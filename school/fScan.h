#pragma once
// The scanner dialog of the scan window: the scanner and its settings; " Seite scannen" starts the
// scan window's page list anew, " Seite anfügen" adds a page to it.

#include <QDialog>

#include "platform/image/Scanner.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class TfrmDokumentScan;

class TfrmScan : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmScan(TfrmDokumentScan& AOwner);

  // True when the dialog was closed with "Fertig".
  bool execute();

  // The ranges and values of the chosen scanner into the sliders.
  void ReadSettings();
  // Scans one page; AAppend adds it to the pages, otherwise it replaces them. True when a page came.
  bool ScanPage(bool AAppend);
  // "Auflösung (DPI)" as a number; 150 when the text is no whole number.
  int Aufloesung() const;

  QComboBox* cbScanner;
  QComboBox* cbBildtyp;
  QComboBox* cbAufloesung;
  QGroupBox* gbSchwarzWeiss;
  QGroupBox* gbFarbe;
  QSlider* tbSchwellenwert;
  QSlider* tbHelligkeit;
  QSlider* tbKontrast;
  QLabel* lbSchwellenwert;
  QLabel* lbHelligkeit;
  QLabel* lbKontrast;
  QPushButton* btSeiteScannen;
  QPushButton* btSeiteAnfuegen;
  QPushButton* btFertig;
  QProgressBar* pbScan;

  image::Scanner FScanner;
  image::ScanOptions FOptions;

 private:
  void UpdateKorrektur();
  void SetBusy(bool ABusy);

  TfrmDokumentScan& FOwner;
};
