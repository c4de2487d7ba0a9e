#pragma once
// The properties of a document before it is stored or changed: name, date, remark, category and the
// author ("Bearbeitet von"). The caller fills the controls and Datum, runs execute and reads them back.

#include <QDate>
#include <QDialog>
#include <QStringList>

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
  // Escape and the close box ask before typed properties go; "Abbrechen" drops them.
  void reject() override;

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
  // The properties as the window shows them, to tell whether anything was typed.
  QStringList Werte() const;

  QDateEdit* dtDatum;
  QPushButton* btSpeichern;
  QPushButton* btAbbrechen;
  QPushButton* btHilfe;
  QStringList FAnfang;  // Werte() when the window opened
};
