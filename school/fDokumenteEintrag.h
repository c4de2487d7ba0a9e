#pragma once
// The properties of a document before it is stored or changed: name, date, remark, category and the
// author ("Bearbeitet von"). The caller fills the controls and Datum, runs execute and reads them back.

#include <QDate>
#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TfrmDokumenteEintrag : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmDokumenteEintrag(QWidget* parent = nullptr);

  // True when closed with "Speichern"; on cancel the name is emptied.
  bool execute();

  QLabel* lbTitel;
  QLabel* lbDocType;
  QLineEdit* edBezeichnung;
  QPlainTextEdit* mmBemerkung;
  QComboBox* cbKategorie;
  QComboBox* cbErsteller;
  // The document's date; no date shows today. Read back after "Speichern".
  QDate Datum;

 private:
  void btHilfeClick();

  QDateEdit* dtDatum;
  QPushButton* btSpeichern;
  QPushButton* btAbbrechen;
  QPushButton* btHilfe;
};
