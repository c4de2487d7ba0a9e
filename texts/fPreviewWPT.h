#pragma once
// The report-card form preview: loads a word-processor form from the collection, merges it for the
// pupil of the current row of the pupil dataset, pages through the pupils, lets the user tick check
// boxes and retype text, and prints or writes PDF for the pupil on screen or for all of them.

#include <QDialog>
#include <QString>
#include <functional>
#include <map>
#include <memory>

#include "platform/wp/Document.h"
#include "platform/wp/Output.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QPainter;
class QPrinter;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class QWidget;
namespace db {
class Dataset;
}
namespace wp {
class PageView;
class Ruler;
}

// The busy cursor for the length of a block, also when it ends early.
struct WPTSanduhr {
  WPTSanduhr();
  ~WPTSanduhr();
};

// Wires the " PDF" button of a print options dialog: asks for the file, closes the dialog without OK
// and then runs AWrite (both buttons disabled meanwhile).
// AName proposes the file's name (empty: none).
void WPTPdfKnopf(QDialog& ADialog, QPushButton* ADrucken, QPushButton* APDF, std::function<void(const QString&)> AWrite,
                 std::function<QString()> AName = {});
// The PDF name of a print over the rows of ATable: AWas (the form's name, "Zeugnisse" ...) with the class
// the rows share, or for a single pupil (ASerie false) his or her name; AZusatz (e.g. "2026-1") last.
QString WPTPdfName(const QString& AWas, const db::Dataset* ATable, bool ASerie, const QString& AZusatz = {});
// A print job is named like its PDF, without the extension ("Zeugnisse 4b 2026-1").
QString WPTAuftragsname(const QString& APdfName);
// What both print options dialogs show: the title "Drucken", " Aktuelles Dokument" (chosen), the serial
// print ASerie with the note on the pupil choice, the rows a dialog adds (Zeile), the one-job check box
// and the buttons " Drucken" (OK), " PDF" (OnPDF with the chosen file; see WPTPdfKnopf) and " Abbrechen".
class TWPTDruckOptionen : public QDialog {
  Q_OBJECT
 public:
  TWPTDruckOptionen(const QString& ASerie, QWidget* parent);
  bool execute();  // true when " Drucken" was pressed

  QRadioButton* rbAktuell;
  QRadioButton* rbSeriendruck;
  QCheckBox* cbEinAuftrag;
  // The printer of a print without the print dialog (for all pupils, a document collection): the
  // print system's printers, its default chosen.
  QWidget* Druckerzeile;
  QComboBox* cbDrucker;
  QString Drucker() const;
  // Shows the printer with the options of a print without the print dialog.
  void DruckerZeigen(bool AZeigen);
  QPushButton* btDrucken;
  QPushButton* btPDF;
  QPushButton* btAbbrechen;
  // Called by " PDF" with the chosen file; the dialog then closes without OK.
  std::function<void(const QString& AFile, bool ASeriendruck)> OnPDF;
  // The file name " PDF" proposes for the serial print or the current document.
  std::function<QString(bool ASeriendruck)> PdfName;

 protected:
  // Adds a row below the serial print's note (and below the rows added before).
  void Zeile(QWidget* AZeile);

 private:
  QVBoxLayout* FLayout;
  int FZeile;
};

// Merges the document for ATable's current row and returns it.
using WPTZeile = std::function<const wp::Document&()>;
// A serial print: for every row of ATable, the document AZeile merged for the row is printed (in one
// job when AEinAuftrag, else each in a job named AAuftragsname() after its row was merged). Returns the
// pages printed; a job that cannot start or finish stops the series and says so, naming the printer
// and, for one job per pupil, which pupils' jobs went out and which did not.
int WPTSerieDrucken(db::Dataset& ATable, QPrinter& APrinter, bool AEinAuftrag, const WPTZeile& AZeile,
                    const std::function<QString()>& AAuftragsname = {});
// The pupil of ATable's current row, "Vorname Name".
QString WPTSchuelerName(const db::Dataset& ATable);
// What a serial print of one job per pupil says when a job fails: that job's sentence, the pupils whose
// jobs went out, the one whose job may still print, and those not printed (so that a reprint prints
// only them).
QString WPTSerieAbgebrochenText(const QString& AFehler, const QStringList& AGedruckt, const QString& AUngewiss,
                                const QStringList& ANichtGedruckt);
// The same into one PDF file; false with the reason in AError when it could not be written.
bool WPTSeriePdf(db::Dataset& ATable, const QString& AFile, const wp::PdfInfo& AInfo, const WPTZeile& AZeile,
                 QString* AError);
// Says when a job just handed on waits in a stopped queue.
void WPTDruckWartetMelden(const QPrinter& APrinter);
// Opens a written PDF with its program, or says why it could not be written.
void WPTPdfFertig(bool AOk, const QString& AFile, const QString& AError);

// Sets up a document shown in a page view: brackets hidden, computed objects, the page marks of its
// variables (AExtra paints on top of them).
void WPTAnsichtEinrichten(wp::Document& ADoc, std::function<void(QPainter&, const wp::PageInfo&)> AExtra = {});
// Puts the stored head of ABriefkopfKategorie into the first-page header; returns the head's text.
QString WPTBriefkopfEinsetzen(wp::Document& ADoc, const QString& ABriefkopfKategorie);
// The command "Briefkopf...": the stored head into the first-page header (its text into ABriefkopf);
// without one it says so, and the document keeps its header (false).
bool WPTBriefkopfBefehl(wp::Document& ADoc, const QString& ABriefkopfKategorie, QString* ABriefkopf = nullptr);

// The options dialog of a print or PDF request.
class TfrmPreviewWPTPrint : public TWPTDruckOptionen {
  Q_OBJECT
 public:
  explicit TfrmPreviewWPTPrint(int ASchueler, QWidget* parent = nullptr);
};

class TfrmPreviewWPT : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmPreviewWPT(QWidget* parent = nullptr);
  ~TfrmPreviewWPT() override;

  // Shows the preview of form aFormularID for the rows of ADataSet (may be null or closed). Always false.
  bool execute(int aFormularID, db::Dataset* ADataSet);
  // Prepares the window as execute does, without running it (for callers that drive it themselves).
  void Vorbereiten(int aFormularID, db::Dataset* ADataSet);

  void LoadFormular(int id);
  // Merges the table's current row into the page, loading the row's form first for ALaden.
  void MergeSchueler(bool ALaden = false);
  void ShowStatus();
  // One pupil back or forward; asks before dropping changes made on screen. False when nothing moved.
  bool SchuelerWechseln(bool AVor);
  // The " Drucken" and " PDF" buttons: the options dialog, with " PDF" as its default button for APdf.
  void Drucken(bool APdf = false);
  // Escape, " Schließen" and the close box ask before changes made on screen are dropped.
  void reject() override;
  // On the printer the user chose (empty: the default printer), never on another.
  void PrintSeriendruck(bool AEinAuftrag, const QString& ADrucker = {});
  // The PDF's name of the current pupil's or the series' print.
  QString DruckName(bool ASerie) const;
  void PDFDokument(const QString& AFile);
  void PDFSeriendruck(const QString& AFile);
  // The serial PDF for every row into AFile, without opening it; false with the reason in AError.
  bool SeriePdfSchreiben(const QString& AFile, QString* AError);

  wp::Document& Dokument() { return FDoc; }
  wp::PageView* Ansicht() const { return wpt1; }
  int SeitenGedruckt() const { return FSeitenGedruckt; }

  // How the current printer is set up for a print without a dialog (tests send it to a file).
  static std::function<void(QPrinter&)> DruckerVorbereiten;

  QLabel* Status[4];
  QWidget* Werkzeugleiste;  // character and paragraph buttons; shown for templates (STV) only
  wp::Ruler* Lineal;        // shown with the toolbar
  QPushButton* btZurueck;
  QPushButton* btVor;
  QPushButton* btDrucken;
  QPushButton* btPDF;
  QPushButton* btSchliessen;

 private:
  void zeigeErsten();
  // True when nothing was changed on screen or the user drops the changes (AWobei: "beim Schließen").
  bool AenderungenVerwerfen(const QString& AWobei);
  void MergeZeile();  // the form merged for the table's current row
  void AnfangZeigen();  // the caret in the page's first fill-in field, the status line
  bool darfDrucken();
  // The form for the table's current row: the pupil's own report-card form of type VXZ, else id.
  int FormularDerZeile(int id);
  // Loads form id into ADoc (with the stored head when asked for); false, with a message, when it
  // cannot be shown.
  bool FormularLaden(int id, wp::Document& ADoc);
  // Form id as read from the collection, before any merge; nullptr, with a message, when it cannot be
  // shown. A form is read and parsed once per window and then only copied.
  struct TVorlage {
    wp::Document Doc;
    QList<QTextDocumentFragment> Texte;  // Doc's fragments, for copying it
    QString Typ;
    QString Name;
    void KopierenNach(wp::Document& ADoc) const { ADoc.copyFrom(Doc, Texte); }
  };
  const TVorlage* Vorlage(int id);
  // Merges the table's current row into ADoc, set up for the pupil.
  void MergeDokument(wp::Document& ADoc);
  // A serial print's pages are made in a document of their own, never shown: each form is loaded
  // once and copied for every pupil.
  class Serie;

  db::Dataset* FTable = nullptr;
  int FFormularID = -1;
  QString FFormularKategorie;
  QString FFormularTyp;
  QString FFormularName;
  QString FBriefkopf;
  std::map<int, std::unique_ptr<TVorlage>> FVorlagen;
  wp::Document FDoc;
  int FGemischt = -1;  // the table row whose merge FDoc shows unchanged since, else -1
  int FSeiteVon = -1;  // the table row whose page FDoc shows, typed on or not, else -1
  wp::PageView* wpt1 = nullptr;
  int FSeitenGedruckt = 0;
};
