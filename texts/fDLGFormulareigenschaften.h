#pragma once
// The properties dialog of one form: category, name, remark, collection number, Land, Schulform and
// type of the form collection's work record. Every list offers the collection's values and takes a
// typed one as well.

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TfrmDLGFormulareigenschaften : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmDLGFormulareigenschaften(QWidget* parent = nullptr);

  // Shows klFormularsammlung->AFormular; true when saved (the work record then holds the entries).
  bool execute();

  QComboBox* cbKategorie;
  QLineEdit* eFormularName;
  QPlainTextEdit* eBemerkung;
  QComboBox* cbSammlungID;
  QComboBox* cbGruppeA;
  QComboBox* cbGruppeB;
  QComboBox* cbFormulartyp;
  QLabel* lbGruppeA;
  QLabel* lbGruppeB;
  QLabel* lbFormularID;
  QPushButton* btSpeichern;
  QPushButton* btAbbrechen;

 private:
  void UpdateButtons();
  void Speichern();
};

// A collection number as typed: 1 when it is no number above 0.
int SammlungIDFromText(const QString& AText);
