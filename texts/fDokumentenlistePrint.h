#pragma once
// The filter of the document list: category, author and type of the documents, and whether the
// current pupil's or all selected pupils' documents and notes are printed.

#include <QDialog>

class QComboBox;
class QPushButton;
class QRadioButton;

class TfrmDokumentenlistePrint : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmDokumentenlistePrint(QWidget* parent = nullptr);

  // True when "Weiter" was pressed.
  bool execute();

  QComboBox* eKategorie;
  QComboBox* eErsteller;
  QComboBox* eTyp;
  QRadioButton* rbEinzel;
  QRadioButton* rbAlle;
  QPushButton* btWeiter;
  QPushButton* btAbbrechen;
};
