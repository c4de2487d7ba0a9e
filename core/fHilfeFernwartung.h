#pragma once
// The help window of the main window's "Fernwartung" button: product and version, the contact data of
// the user's support person (settings of category HILFE in the open data file) and the print of all
// selection lists and settings. The remote-support tool is not offered: this program starts none.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmHilfeFernwartung : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmHilfeFernwartung(QWidget* parent = nullptr);

  // Runs the window. The contact data is stored only when it is closed with "Schliessen" while a data
  // file is open; the close box discards the edits. The returned text is always empty.
  QString execute();

 private slots:
  void btPrintEinstellungenClick();

 private:
  // The four fields in the order of their HILFE setting names.
  QLineEdit* contactEdit(int i) const;
  // Writes the four fields in one transaction; false when a write failed (it was shown).
  bool saveContact();

  QLabel* imHilfe;
  QLabel* lbPName;
  QLabel* lbVersion;
  QLineEdit* edBetreuer;
  QLineEdit* edTelefon;
  QLineEdit* edEMail;
  QLineEdit* edServiceNr;
  QPushButton* btPrintEinstellungen;
  QPushButton* btnSchliessen;
};
