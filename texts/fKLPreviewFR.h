#pragma once
// The report-template preview: everything printed from a report template passes through it. It loads
// a template from the form collection, a file or the program's resources, binds the template's data
// band to the caller's dataset, prepares the report (once, or once per pupil, each pupil's pages
// after the previous ones), shows the pages for retouching, printing and PDF, and hosts the designer
// for the collection's report templates. Every value comes from the report variables
// (KLReportVariablen.h) over the dataset's current row.

#include <memory>

#include "platform/report/PreviewWindow.h"
#include "platform/report/Report.h"
#include "platform/report/RowSource.h"

namespace db {
class Query;
}

// The kind of a prepared report, decided by the name of its data band.
enum TFormularArt {
  faFormular = 0,       // no known data band: one report per pupil, or one for the first row
  faDatenliste = 1,     // "Datenliste"
  faSchuelerliste = 2,  // not used
  faDokumente = 3,      // "Dokument": rows are documents; the pupil is not reloaded per row
  faKlassenliste = 4,   // "Schueler"
  faZensurenliste = 5,  // "Zeugnisse", "Zeugnisliste"
  faGebkalender = 6,    // "Kalender"
  faFehlzeiten = 7,     // "Fehlzeiten"
  faNotenliste = 8,     // "Notenliste", "Faecherliste"
};

// The kind for a template's data bands: the first band name found in the order "Datenliste",
// "Zeugnisse", "Schueler", "Fehlzeiten", "Dokument", "Zeugnisliste", "Notenliste", "Faecherliste",
// "Kalender"; ABand receives the band (empty for faFormular).
TFormularArt FormularArtVonBaendern(const QStringList& ADatenbaender, QString& ABand);

class TfrmPreviewFR : public report::PreviewWindow {
  Q_OBJECT

 public:
  explicit TfrmPreviewFR(QWidget* parent = nullptr);
  ~TfrmPreviewFR() override;

  // Form AFormularID of the collection over the pupils of ADataSet (columns of Schueler and SID).
  int executeDB(const QString& ATitel, int AFormularID, db::Query& ADataSet);
  // A template file, or else resource AResName of the program (":/REPORTS/<name>.fr3"), over ADataSet.
  int executeFileRes(const QString& Title, const QString& aFileName, db::Query& ADataSet, const QString& AResName);
  // The designer on form aFormularID (0: a new form of the collection's work record's category).
  int executeEdit(int aFormularID);

  QString FFormular;
  int FFormularID = -1;
  QString FFormularKategorie;
  TFormularArt FormularArt = faFormular;
  QString FFormularName;
  db::Query* FTable = nullptr;
  report::Report frxReport1;

  // The designer's save: stores the template into the collection. True when it was stored.
  bool DesignerSpeichern(const report::Template& ALayout, bool ASaveAs, const QString& ADateiname);

 private:
  void FormularLaden(int AFormularID);
  void BandBinden(const QString& ABand);
  bool Vorbereiten(bool AAnhaengen);
  int Zeigen();
  void UpdateStatusBar();

  // Reads the file ahead away from the window (its wait box when a share hangs).
  void VorLesen();
  std::unique_ptr<report::QueryRowSource> FRows;
  QString FQuelle;  // the row source of the bound data band
};
