#pragma once
// The choices before modules are written to a file: collection, subject area, rating and marked-only,
// then the file (its extension chooses the format).

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class TfrmDLGTBExport : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmDLGTBExport(QWidget* parent = nullptr);

  // True when a file was chosen; the results below are then set.
  bool execute(const QString& AFachbereich);

  QString ExportFile;
  int SammlungID = 0;  // 0: all collections
  QString Fachbereich;  // "<alle>" for all
  int Wertungsstufe = 0;
  bool NurMarkierte = false;

  QComboBox* cbSammlung;
  QComboBox* cbFachbereich;
  QComboBox* cbWertung;
  QCheckBox* cbTBMark;
  QLabel* imgMark;
  QPushButton* btnSpeichern;
  QPushButton* btnAbbrechen;

 private:
  void btnSpeichernClick();
};
