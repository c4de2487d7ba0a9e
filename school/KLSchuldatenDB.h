#pragma once
// The pupil table outside the main window's grid: loading a pupil into klSchueler, finding and
// inserting pupils, defaults and normalisation of pupil rows, the class list, deleting a pupil and
// clearing the not-promoted marks; the school data and term dates in the settings store; and the
// sample-pupil reader of a new data file. Every statement binds its values as parameters.
//
// The routines that change rows work on any dataset with pupil columns (the data module's pupil
// table, import staging tables) and touch a column only when the dataset has it.

#include <QDate>
#include <QString>
#include <QStringList>

namespace db {
class Query;
class RecordEditor;
class RecordReader;
}  // namespace db

// The module's query: created at program start without a connection, bound by SchuelerDBInit.
extern db::Query* QYSchuldatenDB;

// At every data-file open, before any other routine of this module: binds the query to
// dmData->DBConnection.
void SchuelerDBInit();

// The pupil's ID; -1 when there is none (or the search failed), -99 when there are several. A heading
// line read as data (Name "NAME" or Vorname "VORNAME", any case) gives -1. With AInsert a missing pupil
// with name and first name is inserted (Geschlecht in capitals, the Boolean columns 0) and its new ID
// returned. Name and first name compare exactly; the birth date only when there is one.
int SchuelerFindOrInsert(const QString& AName, const QString& AVorname, const QString& AGeschlecht,
                         const QDate& AGeburtsdatum, const QString& AGeburtsort, bool AInsert);
// Whether a pupil of that name, first name and birth date exists; a pupil without birth date is never
// a duplicate.
bool SchuelerExists(const QString& AName, const QString& AVorname, const QDate& AGeburtsdatum);

// Clears klSchueler and loads the pupil with this ID into it. False when no data file is open (the
// current pupil stays as it was), when there is no such pupil, or on a read failure (shown; the pupil
// stays empty).
bool SchuelerLoad(int AID);
// The same from the current row of any dataset or query with pupil columns; a column SID overrides
// the ID. False without the columns Name and Vorname.
bool SchuelerLoadFromDataSet(const db::RecordReader& ADataSet);

// Defaults of a new row: Boolean columns false, Geschlecht "M", Staat "DE", Schulform the school's
// first school form.
void SchuelerSetDefaults(db::RecordEditor& ADataSet);
// Tidies a row in insert or edit state before it is posted: empty dates and numbers below 1 become
// NULL, "AB" classes and past leaving dates make a leaver ("<AB>", no year level), the school-entry
// year and date complete each other. A row without a name is cancelled (with a beep).
void SchuelerNormalize(db::RecordEditor& ADataSet);
// The leaving date of a row about to be saved, checked against the pupil's entry (Zugangdatum,
// Einschuldatum, Einschuljahr) and birth date: the German reason when it lies before one of them,
// empty when it fits or is empty.
QString SchuelerAbgangFehler(const db::RecordReader& ARow);
// Whether saving the row would make a pupil in a class a leaver: its leaving date has come.
bool SchuelerWirdAbgaenger(const db::RecordReader& ARow);
// A leaver given a class again in the row about to be saved (his stored class is "<AB>") returns: his
// leaving date and level at leaving go, unless a new leaving date was typed with the class. Runs before
// the normalisation, which would otherwise make him a leaver again. True when the row was changed.
bool SchuelerRueckkehr(db::RecordEditor& ADataSet);
// The same for many rows with the same fields: they are looked up once, not for every row.
class TSchuelerNormalisierung {
 public:
  explicit TSchuelerNormalisierung(const db::RecordReader& AFelder);
  void Anwenden(db::RecordEditor& ADataSet) const;

 private:
  int FSNR, FKlasse, FStufe, FAbschluss, FGeburtsdatum, FEinschuljahr, FEinschuldatum, FZugangdatum, FAbgangdatum,
      FAbgangstufe, FMAB, FLMAAnmeldung, FLMABezahlt, FLernmittelpaket, FName, FVorname;
  int FFlags[8];
};

// AStrings := the classes of all pupils except leavers, once each, in the database's text order;
// pupils without class give an empty entry. False when they cannot be read.
bool KlassenToStrings(QStringList& AStrings);
// Deletes the pupil with its grades (Notensammlung) and documents (Dokumente), all or nothing.
// False, with nothing deleted, when any part fails.
bool SchuelerDelete(int AID);
// Clears the not-promoted mark of every pupil that is not locked.
bool SchuelerResetNV();
// The report-card form stored for the pupil; empty when none.
QString GetSchuelerZeugnisformular(int AID);

// ---- School data and term dates (settings store categories "Schule", "SLE", "Zeugnis" and one per
// school year and half-year such as "2023-2024-1")

// Fills klSchule and klZeugnisnoten from the open data file. A file without any school data takes
// them over once from the legacy school file "schule.ini" in the data folder, when there is one.
// False when the school objects or the settings store are missing, or that take-over could not be
// written.
bool SchuldatenLoadDB();
// Writes klSchule's school data, recommendation data, the term dates of its current half-year and the
// average settings, in one transaction. False (nothing written) when no file is open or a write failed.
bool SchuldatenSaveDB();
// Fills the six term-date fields of klSchule for that half-year; an issue date that was never stored
// becomes the proposal of GetStandardZeugnisausgabe (with the stored last school day), else today.
void TermineLoadDB(const QString& ASchuljahr, int AHalbjahr);
// Stores the report-card issue date of that half-year (nothing for an invalid date). False when it
// could not be written.
bool ZeugnisausgabeSpeichern(const QString& ASchuljahr, int AHalbjahr, const QDate& ADatum);
// The report-card issue date stored for that half-year; invalid when none was stored (no proposal).
QDate GespeicherteZeugnisausgabe(const QString& ASchuljahr, int AHalbjahr);
// A proposed report-card issue date "dd.mm.yyyy" for state, school year and half-year; may be empty.
// A year the built-in table does not list falls back to AHalbjahrEnde (the stored last school day of
// that half-year) when it is a date, else to 1 January (half-year 1) or 31 July (half-year 2), so the
// proposal never lies before the half-year begins.
QString GetStandardZeugnisausgabe(const QString& ABundesland, const QString& ASchuljahr, int AHalbjahr,
                                  const QDate& AHalbjahrEnde = QDate());

// ---- Sample pupils

// Reads a pupil XML file (root "KLW-Schule") straight into table Schueler of the open data file:
// pupils found by name, first name and birth date (any case) are updated, others appended. Does
// nothing when no file is open or AFileName does not exist.
void SchuelerImportXML(const QString& AFileName);
// Value forms of the pupil XML: a date-time or date ("2014-03-05T00:00:00"; invalid when unreadable),
// "true"/"false" (also "1"), a whole number (0 when it is none).
QDate SchuelerXMLDatum(const QString& AText);
bool SchuelerXMLBool(const QString& AText);
int SchuelerXMLZahl(const QString& AText);
// The message for an XML file whose root is of no known pupil format.
void SchuelerXMLKeineDaten();
// The sample-pupil file of a new data file: "Musterschueler.xml" beside the program when there is
// one, else the one built into the program.
QString MusterschuelerDatei();
// The number of pupils a pupil XML file holds (0 when it cannot be read), so that the new-file
// wizard can say how many sample pupils it installs.
int MusterschuelerAnzahl(const QString& AFileName);
