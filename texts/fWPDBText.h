#pragma once
// The word processor: letters, serial letters and reports over the main window's pupil table. The
// document is merged for the pupil under the table's cursor; the user steps through the pupils,
// types, fills in forms, prints, writes PDF and keeps finished texts in files or in the pupil's
// document collection.

#include <QDialog>
#include <QString>
#include <functional>

#include "platform/wp/Document.h"
#include "platform/wp/PageView.h"
#include "texts/fPreviewWPT.h"

class QAction;
class QCheckBox;
class QLabel;
class QPrinter;
class QPushButton;
class QRadioButton;
class QTabBar;
class QToolBar;
class TfrmTBSelectZeugnis;
class TfrmWPAnkreuzfeld;
class TfrmWPDatenfeld;
class TfrmWPFormularfeld;
namespace db {
class Dataset;
}
namespace wp {
class Ruler;
class VerticalRuler;
}

enum TViewMode { vmNormal, vmFormular };

// The options dialog of a print request: the document on screen, a serial print over the pupil
// table, or the pupil's whole document collection.
class TfrmWPDBTextPrint : public TWPTDruckOptionen {
  Q_OBJECT
 public:
  // ASchueler rows in the pupil table; AHatID whether its current row has an ID; AName as " - A. Name -".
  TfrmWPDBTextPrint(int ASchueler, bool AHatID, const QString& AName, QWidget* parent = nullptr);
  void rbSeriendruckClick();

  QRadioButton* rbDokumentensammlung = nullptr;
};

class TfrmWPDBText : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmWPDBText(QWidget* parent = nullptr);
  ~TfrmWPDBText() override;

  // Opens the window over the pupil table with a program resource or a file. Always false.
  bool execute(const QString& aTemplateDir, const QString& aFileName, const QString& aFileRes);
  // Opens the window with a stored document of the collection, shown as stored. Always false.
  bool executeDocStr(const QString& aDocStr, int aDocID);
  // What execute and executeDocStr do before the window runs (tests drive the window themselves).
  void Vorbereiten(db::Dataset* ATable, const QString& aFileName, const QString& aFileRes);
  void VorbereitenDocStr(db::Dataset* ATable, const QString& aDocStr, int aDocID);

  void ShowPupil();
  void SchuelerWechseln(bool AVor);
  void LoadFormular(int id);
  void LoadDocumentResource(const QString& AName);
  void LoadDocumentFile(const QString& AFile);
  void NeuAusVorlage();
  void SchnellNeu();
  void UpdateWindowState();
  void UpdateStatusBar();
  TViewMode View() const { return FView; }
  void SetView(TViewMode AView);
  void GotoFirstField();
  void ChoiceItemClick(int APosition, const QString& AText);
  static QStringList ChoiceItems(const QString& ATarget);

  // Typing aids: straight quotes become German ones, "#" expands the word before the caret, the
  // control codes 2, 9 and 21 switch bold, italic and underline. True when the character was taken.
  bool ZeichenGetippt(QChar AZeichen);
  // What a word before "#" stands for: the pupil's names, a text module, a subject's name, or itself.
  void TextbausteinEinfuegen();  // F12: the code prompt, its text at the caret
  // F11: the floating report-card module picker on this editor (created once, freed with the window).
  void TextbausteinAuswahl();
  // The floating field windows on this editor; HideToolWindows hides them and the module picker.
  void Datenfelder();
  void Formularfelder();
  void Ankreuzfelder();
  void HideToolWindows();
  // On closing: they are made again when next needed.
  void FreeToolWindows();
  TfrmTBSelectZeugnis* TBSelect() const { return FTBSelect; }
  // The selection as a new text module, plain or formatted (administrator password first).
  void AuswahlAlsBaustein(bool AFormatiert);

  // Files and the document collection.
  bool AskSaveChanges();
  void TextOeffnen();
  void TextSpeichern();
  void TextSpeichernUnter();
  void AlsPDFSpeichern();
  void DateiEinfuegen();
  void InDokumentensammlungSpeichern();
  // The text's name: its file's name before the first dot, the template file's, or the form's.
  QString Bezeichnung() const;
  void AusDokumentensammlungOeffnen();
  void FillDocumentTabs(int pid);
  void DokumentTabGewaehlt(int AIndex);
  // Closing (menu "&Beenden", Esc): asks about unsaved changes; "Abbrechen" keeps the window open.
  void reject() override;

  // Merge, printing and PDF.
  void MergeCurrentPupil();
  void Drucken();
  // On the printer the user chose (empty: the default printer), never on another.
  void PrintSerial(bool AEinAuftrag, const QString& ADrucker = {});
  void PrintDocumentCollection(int pid, bool AEinAuftrag, const QString& ADrucker = {});
  void PDFDokument(const QString& AFile);
  void PDFSeriendruck(const QString& AFile);

  wp::Document& Dokument() { return FDoc; }
  wp::PageView* Editor() const { return wpt1; }
  int DocID() const { return FDocID; }
  int PID() const { return FPID; }
  // Pages sent to the printer without a dialog since the window was made (tests).
  int SeitenGedruckt() const { return FSeitenGedruckt; }

  // How the current printer is set up for a print without a dialog (tests send it to a file).
  static std::function<void(QPrinter&)> DruckerVorbereiten;

  QLabel* lbName;
  QLabel* lbFormular;
  QLabel* Status[6];
  QTabBar* tcDokumente;
  QPushButton* btZurueck;
  QPushButton* btVor;
  QPushButton* btVorlagen;
  QPushButton* btSammlungOeffnen;
  QPushButton* btSammlungSpeichern;
  QPushButton* btDrucken;
  QPushButton* btTextbausteine;
  QPushButton* btFormularmodus;
  QPushButton* btEinfuegepunkte;
  QAction* mnuAllesMarkieren;
  QAction* mnuKopfFuss;
  QAction* mnuLineale;
  QAction* mnuNormal;  // the body text alone, or
  QAction* mnuLayout;  // whole pages
  wp::Ruler* Lineal;
  wp::VerticalRuler* LinealSenkrecht;
  QAction* mnuWerkzeugleiste;
  QToolBar* Werkzeugleiste;  // formatting buttons; not in form mode
  QMenu* mnuEinfuegen;

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  QMenu* BaueMenues();
  void geaendert();  // after a command changed the text: modified, reformatted, status refreshed
  void neuerText();  // after a new document from a template: merged, not modified, page layout
  void seitenansicht(wp::PageView::ViewMode AMode);  // with its menu item checked
  bool tabelleOffen() const;
  void ladeDokumentText(const QString& AText);
  bool schreibeDatei(const QString& AFile);
  void zeigeErsten();
  void DokumentBehalten(const QString& ADatei, bool AGeaendert);
  // The current printer; the job is named after the letter's file, or as its PDF would be.
  // False, told, when the printer chosen is not there any more.
  bool druckerEinrichten(QPrinter& APrinter, bool ASerie, const QString& ADrucker = {});
  QString Auftragsname(bool ASerie) const;
  bool darfDrucken();
  QString briefkopfKategorie() const;
  void ersterTab();
  bool leerMelden();  // true (and said so) when the document is empty

  TViewMode FView = vmNormal;
  db::Dataset* FTable = nullptr;
  int FPID = -1;
  int FDocID = -1;
  int FBild = -1;  // the page picture clicked last
  int FNachErsatz = -1;  // the caret's place after a "#" expansion that ended in a blank
  int FFormularID = 0;
  QString FFormularFile;
  QString FFormularKategorie;
  QString FBriefkopf;
  QString FOeffnenOrdner;
  QString FSpeichernOrdner;
  bool FSchliessenErlaubt = false;
  bool FTabsFuellen = false;
  int FTabIndex = 0;
  int FSeitenGedruckt = 0;
  wp::Document FDoc;
  wp::PageView* wpt1 = nullptr;
  TfrmTBSelectZeugnis* FTBSelect = nullptr;
  TfrmWPDatenfeld* frmDatenfeld = nullptr;
  TfrmWPFormularfeld* frmFormularfeld = nullptr;
  TfrmWPAnkreuzfeld* frmAnkreuzfeld = nullptr;
};

// The word processor while it is open (the print options write PDF through it).
extern TfrmWPDBText* frmWPDBText;
