#pragma once
// The form collection: report templates (type FR3) and word-processor forms (VXZ, STV, STT, KLWDOC,
// TXT) kept in table Formulare of the open data file, one row per form with the bytes of the form file
// in column Formular. Everything that finds, loads, stores, imports, exports or deletes a form goes
// through the one instance klFormularsammlung. The collection only stores bytes: what a form means is
// up to the report engine or the word processor that opens it, and nothing in a form is ever run.
//
// Collection files (".db") are SQLite files with one table Formulare; the program writes them
// unencrypted and reads them also when another installation encrypted them.

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "core/KLStores.h"
#include "platform/db/Query.h"

class QWidget;

// One form's properties: the collection's work record.
class TKLFormular {
 public:
  bool M = false;
  int ID = 0;
  QString Typ = QStringLiteral("FR3");
  int SammlungID = 0;
  QString FormularData;  // never filled from the table; the content travels as bytes
  QString Kategorie;
  QString Name;
  QString Bemerkung;
  QString Ersteller;
  QDate DatumE;  // created
  QDate DatumB;  // content last replaced
  QString GruppeA;  // "Land"
  QString GruppeB;  // "Schulform"

  // Empties every field except M and ID.
  void Clear();
};

// Which forms a collection export writes; empty texts and a collection number of 0 filter nothing.
struct TFormularExportAuswahl {
  int SammlungID = 0;
  QString Kategorie;
  QString Typ;
  QString GruppeA;
  QString GruppeB;
  bool NurMarkierte = false;
};

// What the trees of the browser and the print dialog list. "<Alle>" (or empty) in GruppeA or GruppeB
// filters nothing; forms without a Land or Schulform pass every filter.
struct TFormularBaumFilter {
  QString GruppeA;
  QString GruppeB;
  // "" every type, "WPT" word-processor forms, "WPDBTEXT" the forms the word processor loads as
  // templates, "FR3" report templates
  QString FormularArt;
  QString NurKategorie;  // not empty: only this category
};

// One form of a tree.
struct TFormularEintrag {
  int ID = 0;
  QString Name;
  QString Typ;
};

// The outcome of a collection import.
struct TFormularImport {
  bool ok = false;  // the file was read and the transaction committed
  QStringList neuNamen, ersetztNamen;
  QStringList uebersprungenNamen;  // same name and not to be replaced, or a row that failed
  QStringList abgelehnt;  // with the content check: per refused form a German sentence naming it and why

  int neu() const { return int(neuNamen.size()); }
  int ersetzt() const { return int(ersetztNamen.size()); }
  int uebersprungen() const { return int(uebersprungenNamen.size()); }
};

// The outcome of storing one form file.
struct TFormularDateiImport {
  enum Art { Neu, Ersetzt, Behalten, Abgebrochen, Abgelehnt, Fehler };
  Art art = Fehler;
  QString name;  // the form's name (the file name without extension)
  QString grund;  // Abgelehnt, Fehler: a German sentence why
  bool gespeichert() const { return art == Neu || art == Ersetzt; }
};

class TKLFormularsammlung : public TKLStore {
 public:
  TKLFormularsammlung();
  ~TKLFormularsammlung() override;

  // The store's query on the data file; every operation closes it again.
  db::Query QY;
  int ASammlungID = 0;  // only the suggested export file name uses it
  QString AKategorie;
  int AFormularID = 0;  // the ID found by name during a single-file import
  TKLFormular AFormular;
  const QString BezeichnungGruppeA = QStringLiteral("Land");
  const QString BezeichnungGruppeB = QStringLiteral("Schulform");

  // The column names the distinct-value lists may ask for.
  static const QStringList& Datenfelder();

  // ---- the data file's open and close
  // Binds QY and makes sure table Formulare exists. A failure shows "Fehler beim Erstellen der
  // Formularsammlung"; the file still opens, without a usable collection.
  bool Setup() override;
  bool SetupOK() const { return FSetupOK; }
  void ReadSettings() override;
  bool WriteSettings() override;
  // The wizard's sample forms: "Musterformulare.db" beside the program, else "Musterdaten.db" there,
  // else the collection built into the program (MusterformulareSchreiben).
  bool NewFile(const TKLDateiNeu& ADateiNeu) override;
  void Closed() override;

  // ---- lookups
  // ID of the first form of exactly that name; -1 when none.
  int GetIDFromName(const QString& aFormularName);
  QString GetNameFromID(int aFormularID);
  // Loads the form's properties into AFormular; its ID, or -1 with an empty work record.
  int GetAFormularDatenFromID(int AFormularID);
  // Writes AFormular's properties to that form (the dates as they were read).
  bool UpdateAFormularDatenFromID(int AFormularID);
  // The properties dialog on AFormular (after loading form AFormularID when it is 0 or more). True when saved.
  bool DLGFormularSaveDB(int AFormularID);

  // ---- deleting; the number of forms deleted, -1 when the statement failed
  int DeleteFormularID(int AFormularID);
  int DeleteFormularKategorie(const QString& AKategorie);
  int DeleteFormularAlle();

  // The distinct non-empty values of one column (one of Datenfelder()), ALeerString on top when it is
  // not empty. False for any other column or a failing query.
  bool ListDatenfeldToStrings(QStringList& AStrings, const QString& ADatenfeld, const QString& ALeerString);

  // The trees' categories and the forms of one category, by name.
  QStringList Kategorien(const TFormularBaumFilter& AFilter);
  QList<TFormularEintrag> FormulareDerKategorie(const QString& AKategorie, const TFormularBaumFilter& AFilter);

  // ---- content
  // Loads the properties into AFormular and returns the content; AFormular.ID is -1 when there is no form.
  QByteArray FormularToStream(int AFormularID);
  // Stores content: AFormularID 1 or more replaces that form's content; else the properties dialog
  // names a new form of type AFormularTyp (nothing stored when it is cancelled). Shows the outcome when
  // AMelden.
  // The ID of the form stored, -1 when nothing was stored.
  int StreamToFormularsammlung(int AFormularID, const QString& AFormularTyp, const QByteArray& AStream,
                               bool AMelden = true);

  // The browser: -1 cancelled, 0 a new form (AFormular holds its category and type), else a form's ID.
  int DLGFormularAuswahl(const QString& AKategorie, int AFormularID, bool AShowButtons);

  // ---- files
  // The export dialog, then the chosen forms into a new collection file.
  void ExportFile();
  // Writes the chosen forms (by category and name) to a new unencrypted collection file, replacing a
  // file of that name only when every chosen form is in it. The number of forms written, -1 when the
  // file could not be written; AGrund then receives why (the guard's refusal, a full disk).
  int ExportSQLite(const QString& AExportFile, const TFormularExportAuswahl& AAuswahl = {}, QString* AGrund = nullptr);
  // One form's content as a file; nothing for an empty name or an empty form.
  bool ExportFormularFile(int AFormularID, const QString& AFileName);
  // ImportSQLite with the busy cursor and a beep afterwards.
  TFormularImport ImportFile(const QString& AFile);
  // The open dialog for a collection file (starting in AStartDir, which becomes the chosen file's
  // folder), then ImportFile. False when no file was chosen.
  bool ImportFileDLG(QString& AStartDir);
  // Merges a collection file into the data file in one transaction: forms of a new name are added;
  // before forms of an existing name are replaced (in every column, their category included) the user
  // is asked (with AMelden), else they are replaced. A cancelled password prompt imports nothing. With
  // AMelden the outcome is shown. With AInhaltPruefen (collections from outside) a form whose content is
  // not a form of its type is left out and named in abgelehnt; the others are stored.
  TFormularImport ImportSQLite(const QString& aFilename, bool AMelden = true, bool AInhaltPruefen = false);
  // Stores one form file: a form of the same name gets the new content when the user agrees to replace
  // it ("Nein", the default, keeps it); a new one is classified by its name (unless the arguments say
  // otherwise) and named in the properties dialog. A file whose content is not a form of the type its
  // extension names is refused; that and what was stored are said when AMelden (a caller that imports
  // several files says it once for all).
  TFormularDateiImport ImportFormularFile(const QString& AFile, const QString& AKategorie, const QString& AGruppeA,
                                          const QString& AGruppeB, bool AMelden = true);

 private:
  // Executes QY's statement and closes it: the rows it changed, -1 when it failed.
  int ExecQY();
  // The work record's editable properties as QY's parameters of the same names.
  void SetPropertyParams();
  // One column (a name written here, never from outside) of form AID; NULL when there is none.
  QVariant ValueByID(const QString& AColumn, int AID);

  bool FSetupOK = false;
  bool FAbgebrochen = false;  // the last StreamToFormularsammlung's properties dialog was cancelled
};

extern TKLFormularsammlung* klFormularsammlung;

// Runs the download window (forms, letterheads, program updates) over AParent. The exchange layer
// sets it; the form windows and the letterhead editor call it.
extern std::function<void(QWidget* AParent)> DownloadFenster;

// The Land and Schulform filters last chosen in the browser or the print dialog; kept in the file's
// settings PROGRAMM/FormulareLand and PROGRAMM/FormulareSchulform.
extern QString FormulareLand;
extern QString FormulareSchulform;

// Empty when AInhalt is a form of type ATyp (FR3 a report template, VXZ/STV/STT/KLWDOC a document of the
// word processor in its own format or RTF, TXT text); else the German reason, naming AName.
QString FormularInhaltFehler(const QString& ATyp, const QByteArray& AInhalt, const QString& AName);
// The same check for a form of a collection named AName: empty when it fits its type, else why it was left out.
QString FormularZeileFehler(const QString& ATyp, const QByteArray& AInhalt, const QString& AName);

// Classifies a form by words in its name (case-sensitive); only the empty arguments are filled.
void FormularKlassifizieren(const QString& AName, QString& AKategorie, QString& AGruppeA, QString& AGruppeB);

// Writes the sample collection built into the program (listed in the resource FORMULARE/Musterformulare.txt)
// as a new collection file. False when it could not be written.
bool MusterformulareSchreiben(const QString& AFileName);

// The task dialog "Ungültiger Formulartyp" for a form this program cannot print or edit; AVorgang is
// "Der Druck" or "Die Bearbeitung".
void ShowUngueltigerFormulartyp(const QString& AVorgang, const QString& ATyp);
