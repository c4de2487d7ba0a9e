#pragma once
// The two-step dialog between opening an exchange file and reading it: first the file's information
// text, then the parts to read, the treatment of known pupils, the subjects of the grade part and
// previews of the file's pupils, grades and documents. It reads only the exchange file.
//
// Every subject item starts ticked; unticking all of them reads no grades (the grade part then
// counts as not chosen).

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace db {
class Connection;
}

class TfrmDatenaustauschDLGImport : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmDatenaustauschDLGImport(QWidget* parent = nullptr);

  db::Connection* ADBConnection = nullptr;
  QString AImportFile;
  // Ticked subject items joined by ","; empty when every item is ticked.
  QString NotenFilter;

  // True when the dialog ended with "Daten einlesen".
  bool execute();
  // The grade part is ticked and at least one subject item with it.
  bool NotenGewaehlt() const;

  QLabel* lbTitle;
  QLabel* lbImportDB;
  QStackedWidget* pgc;
  QPlainTextEdit* eText;
  QCheckBox* cbImportSchuelerdaten;
  QComboBox* cbSchuelerUpdateArt;
  QLabel* lbHinweisSchuelerdaten;
  QCheckBox* cbImportDokumente;
  QCheckBox* cbImportNotensammlung;
  QListWidget* clImportFelder;
  QLabel* lbEinzelfaecherAnkreuzen;
  QCheckBox* cbNurNotenEigenerSchueler;
  QCheckBox* cbImportTextInsertAfter;
  QCheckBox* cbImportSchuldaten;
  QCheckBox* cbImportFormulare;
  QCheckBox* cbImportTextbausteine;
  QPushButton* btVorschauSchuelerdaten;
  QPushButton* btVorschauDokumente;
  QPushButton* btVorschauNotensammlung;
  QPushButton* btnOK;
  QPushButton* btnCancel;

  void btnOKClick();
  void UpdateControls();
  // Grows the window to what its shown controls need.
  void Anpassen();
  void cbSchuelerUpdateArtChange();
  void VorschauSchueler();
  void VorschauNotensammlung();
  void VorschauDokumente();

 private:
  void LoadDateiinfo();
  void LoadFachliste();
  void Vorschau(const QString& ATitel, const QString& ASql, const QString& AResName, const QString& AFehler);

  QString FImportProgramm;
  QString FImportProgrammversion;
};
