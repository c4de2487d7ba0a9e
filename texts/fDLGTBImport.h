#pragma once
// The choices before a module file is read: the collection to read into (empty: the file's own
// numbers), a subject area for every module, and whether that collection is emptied first.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TfrmDLGTBImport : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmDLGTBImport(QWidget* parent = nullptr);

  // True for "Weiter".
  bool execute(const QString& AFile);

  QLabel* lbDatei;
  QLineEdit* eBausteinsammlungID;
  QComboBox* cbFachbereich;
  QCheckBox* cbDeleteEigeneBausteine;
  QPushButton* btnWeiter;
  QPushButton* btnAbbrechen;
};
