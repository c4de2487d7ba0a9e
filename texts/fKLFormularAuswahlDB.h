#pragma once
// The form-collection browser: the forms in a tree by category, filtered by Land and Schulform, with
// a menu for new forms, deleting, importing, exporting and the properties of a form.

#include "texts/FormularBaum.h"

class QAction;
class QMenu;
class QToolButton;

class TfrmKLFormularAuswahlDB : public TFormularAuswahlFenster {
  Q_OBJECT

 public:
  explicit TfrmKLFormularAuswahlDB(QWidget* parent = nullptr);

  // -1 when cancelled; 0 for "Neues Formular erstellen" (the collection's work record then holds the
  // new form's category and type); else the chosen form's ID.
  int Execute(const QString& aKategorie, int aFormularID);

  QToolButton* btMenu;
  QMenu* pmFormulare;
  QAction* miNeuFR3;
  QAction* miNeuSTV;
  QAction* miNeuVXZ;
  QAction* miLoeschen;
  QAction* miGruppeLoeschen;
  QAction* miAllesLoeschen;
  QAction* miImport;
  QAction* miExport;
  QAction* miSammlungImport;
  QAction* miSammlungExport;
  QAction* miDownload;
  QAction* miEigenschaften;

 protected:
  void BaumNeu() override;
  void KnotenGewaehlt(QTreeWidgetItem* AItem) override;

 private:
  void MenueAktualisieren();
  void NeuesFormular(const QString& ATyp);
  void FormularLoeschen();
  void GruppeLoeschen();
  void AllesLoeschen();
  void FormularImportieren();
  void FormularExportieren();
  void SammlungImportieren();
  void FormulareDownload();
  void Eigenschaften();

  QString FImportDir;
  QString FExportDir;
};
