#pragma once
// The grade import window: a start page to choose the format and read a file into the staging table,
// and a preview page to filter, mark and take the staged rows over into the grade collection.

#include <QDialog>

#include "exchange/KLNotenImport.h"
#include "platform/db/Dataset.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableView;
namespace db {
class TableModel;
}

class TfrmNotensammlungImport : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmNotensammlungImport(QWidget* parent = nullptr);
  ~TfrmNotensammlungImport() override;

  // 1 when closed by "Schließen", 0 otherwise. AImportFile: a file to read, empty, or ".KLWKD" to
  // preselect the data-file format.
  int execute(const QString& AImportFile);

  // Counters of the last take-over run: rows that changed or added an entry, rows that held what was
  // stored, rows refused.
  int Uebernommen() const { return FUebernommen; }
  int Unveraendert() const { return FUnveraendert; }
  int NichtUebernommen() const { return FNichtUebernommen; }
  // The staging file of this opening; empty before the first read.
  QString StagingFile() const { return FStaging.fileName(); }

  QStackedWidget* pgc;
  QWidget* tsStart;
  QWidget* tsVorschau;
  QComboBox* cbFormat;
  QLabel* lbZeichensatz;
  QComboBox* cbZeichensatz;
  QPushButton* btnDatei;
  QPushButton* btnSicherung;
  QLabel* lbDatei;
  QComboBox* cbHalbjahr;
  QComboBox* cbKlasse;
  QComboBox* cbFach;
  QLabel* lbAnzahl;
  QLabel* lbUebernommen;
  QTableView* Grid;
  QPushButton* btnAlle;
  QPushButton* btnKein;
  QPushButton* btnAlleUebernehmen;
  QPushButton* btnEinzel;
  QCheckBox* cbAnfuegen;
  QCheckBox* cbNurVorhandene;
  QPlainTextEdit* mmAbgelehnt;
  QPushButton* btnSchliessen;
  QPushButton* btnSchliessen2;

 protected:
  void reject() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void DateiAuswaehlen();
  // Reads the files one after the other into the staging file.
  void DateiLesen(const QStringList& ADateien);
  // While files are read: the start page's controls, except "Abbrechen".
  void StartSeiteSperren(bool ASperren);
  void FilterListenFuellen();
  void FilterAendern();
  void Markieren(bool AMark);
  void AlleUebernehmen();
  void EinzelUebernehmen();
  bool ZeileUebernehmen(TNotenUebernahme& AUebernahme);
  // Locks the preview page's controls while rows are taken over; the close button then cancels.
  void LaufBeginnen(bool ALaeuft);
  // "Übernahme: n von N" beside the buttons.
  void Fortschritt(int AFertig, int AAlle);
  // Before a take-over that may create pupils: names them (and those deleted here since the class file
  // was made) and asks; false leaves everything as it is. AZeilen: rows of the preview.
  bool NeueSchuelerFragen(TNotenUebernahme& AUebernahme, const QList<int>& AZeilen);
  // After it: what the user should know goes to the list, the pupils created are named.
  void HinweiseMelden(const TNotenUebernahme& AUebernahme);
  void Protokoll(const QStringList& AZeilen);
  void Aktualisieren();
  void NamenEinpassen();
  void Schliessen();

  QString FImportFile;
  QStringList FGelesen;  // the files whose rows are staged
  int FLeseNr = 0;       // the file being read of FLeseAnzahl
  int FLeseAnzahl = 0;
  bool FStop = false;
  bool FLaeuft = false;
  int FGestaged = 0;
  int FUebernommen = 0;
  int FUnveraendert = 0;  // rows taken over that held what was stored
  int FNichtUebernommen = 0;
  int FSJ = -1;
  int FHJ = -1;
  QString FKlasse;
  QString FFach;
  TNotenStaging FStaging;
  db::Dataset FVorschau;
  db::TableModel* FModel = nullptr;
};
