#pragma once
// The export dialog of the form collection: which forms (collection number, category, type, Land,
// Schulform) go into which collection file. "<Alle>" filters nothing, also for the collection number.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class TfrmDLGFormularsammlungExport : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmDLGFormularsammlungExport(QWidget* parent = nullptr);

  // True when a file was chosen; the result fields then hold the choice.
  bool execute();

  // ---- result
  int SammlungID = 0;  // 0: every collection
  QString Kategorie;
  QString Formulartyp;
  QString GruppeA;
  QString GruppeB;
  QString ExportFile;
  bool NurMarkierte = false;

  QComboBox* cbKategorie;
  QComboBox* cbSammlung;
  QComboBox* cbGruppeA;
  QComboBox* cbGruppeB;
  QComboBox* cbFormularTyp;
  QCheckBox* cbNurMarkierte;
  QLabel* lbGruppeA;
  QLabel* lbGruppeB;
  QPushButton* btSpeichern;
  QPushButton* btAbbrechen;

 private:
  void Speichern();
};
