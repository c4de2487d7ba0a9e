#pragma once
// The settings of the automatic average grades: decimals and rounding or cutting off, with a legend
// of the average names report cards can use.

#include <QDialog>

class QComboBox;

class TfrmZeugnisnotenDX : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmZeugnisnotenDX(QWidget* parent = nullptr);

  // True when closed with "Schließen" after storing the two settings.
  bool execute();

  QComboBox* cbDNotenFormat;
  QComboBox* cbDNotenBerechnungsmethode;
};
