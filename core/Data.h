#pragma once
// The data module: the one connection to the open data file, the general queries and the pupil table
// every window shares; choosing, creating, opening (with schema migration and default lists), backing
// up and closing the data file; marks and locks of pupils; and the program-wide switches read from the
// file and the print-selection values. Created by the start-up after the splash window.

#include <QDate>
#include <QString>
#include <functional>

#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Query.h"
#include "platform/sys/UseLock.h"

// The answers of the new-file wizard that the creation of a data file uses.
struct TKLDateiNeu {
  QString Bundesland;
  QString Name;
  QString PLZ;
  QString Ort;
  QString Passwort;
  bool Musterformulare = false;
  bool Mustertextbausteine = false;
  bool Musterdaten = false;
};

class TdmData {
 public:
  TdmData();
  ~TdmData();
  TdmData(const TdmData&) = delete;
  TdmData& operator=(const TdmData&) = delete;

  // The one connection to the open data file; every store binds its own queries to it.
  db::Connection DBConnection;
  // General query: scripts, PRAGMAs, marks and locks, distinct values.
  db::Query QY;
  // Pupil query of the print paths.
  db::Query QYPrint;
  // Selection query of other windows.
  db::Query QYAuswahl;
  // Table "Schueler" behind the main window's grid and most pupil windows.
  db::Dataset tbSchueler;

  // The table of the pupil grid.
  QString FMainTableName;
  // The current pupil search text of the main window; kept with the machine-level settings.
  QString ADBFilterStr;
  // The wizard's answers for the file being created; cleared at every open.
  TKLDateiNeu KLDateiNeu;

  // ---- the data file (klProg->AFileName, klProg->Password, klProg->DBOpen)

  // Open dialog, then the chosen file opens (asking for its password) in place of the open one. False
  // when cancelled; the open file then stays open.
  bool DBSelect();
  // Save dialog for a new file, then it opens in place of the open one: a missing file through the
  // new-file wizard, an existing one as it is. False when cancelled.
  bool DBNew();
  // Opens klProg->AFileName: the wizard when it does not exist, else the given password, or the
  // password prompt (until the key is right or the user cancels) when APassword is empty and the file is
  // encrypted. A file open before stays open until the new one has opened with its key and passed the
  // checks; a cancel or a refusal leaves it open. True when the new file is open. Every failure is
  // shown; afterwards the new file is either completely set up or closed.
  bool DBOpen(const QString& APassword = QString());
  // Writes the file's session settings back and disconnects; nothing when no file is connected. A
  // failed write of the settings is shown; the file is closed all the same.
  void DBClose();
  // Brings the open file to the current schema: adds the columns older files lack, creates missing
  // tables and indexes, sets PRAGMA user_version 1. False when a statement failed.
  bool DBCreateTables();
  // The name of the checked copy of a backup while it waits to replace AFileName; an interrupted
  // restore leaves it behind, and the next open of AFileName removes it.
  static QString RestoreCopyName(const QString& AFileName);

  // ---- marks and locks

  // Inverts M (DSMark) or MLock (DSLock) of the current record of ADataSet (nullptr: tbSchueler);
  // nothing on an empty dataset.
  void DSMark(db::Dataset* ADataSet = nullptr);
  void DSLock(db::Dataset* ADataSet = nullptr);
  // Sets M of the pupils of the current list (all rows when AMark is false or the list is unfiltered),
  // or MLock of the pupils of the current list (all rows when it is unfiltered). The list is the
  // condition of tbSchueler. ATableName empty: "Schueler". False when the table is unknown or the
  // statement failed.
  bool DSMarkAll(bool AMark, const QString& ATableName = QString());
  bool DSLockAll(bool AMark, const QString& ATableName = QString());

  // Backup copy of the data file with a save dialog; the file is closed meanwhile and opened again.
  // True when the copy was made.
  bool DBBackup();

  // Another program took the open file away (deleted, renamed or cut it): the user was told once, and
  // the main window closes the file when the command ends.
  bool DateiVerloren() const { return FDateiVerloren; }
  // A routine that said a failure of the file's disk itself notes it here, so closing does not say it
  // again.
  void ProblemGesagt(const QString& AProblem) { FGesagtesProblem = AProblem; }

 private:
  // Connection and pupil-table events.
  void DBConnectionAfterConnect();
  void DBConnectionBeforeDisconnect();
  void DBConnectionAfterDisconnect();
  void DBConnectionError(int ACode, const QString& AMessage);
  // The message by SQLite code for a failure that is none of the file or its disk.
  void ShowCodeMessage(int ACode);
  bool tbSchuelerNewRecord(db::Dataset& ADataSet);
  bool tbSchuelerBeforePost(db::Dataset& ADataSet);
  bool tbSchuelerBeforeDelete(db::Dataset& ADataSet);
  bool tbSchuelerError(db::Dataset& ADataSet);

  // Opening steps after the connection stands; false (with the failure shown) ends the open.
  bool DBSetup(bool ANeueDatei);
  // Shows why the file could not be set up and closes it; a file this open created is removed.
  void DBOpenFailed(const QString& AReason, bool ANeueDatei);
  // Takes the mark of use of AFileName into ALock, or asks the user what to do when another program
  // works in the file: false when the user cancels; AReadOnly receives why the file opens for reading
  // only when the user chose that.
  bool TakeUseLock(const QString& AFileName, sys::UseLock& ALock, QString& AReadOnly);
  // Before a write: why nothing goes into the file any more, because another program took its mark over
  // (the program then reads only); empty while the mark is this program's.
  QString UseLockLost();
  // The settings of the open file's session that its handle carries; false when the file takes none.
  bool SitzungEinstellen();
  // True, after a message, when AFileName (not found, AErrno) cannot be taken for a new file: its
  // folder is out of reach, or the folder of the file this program had open lies on another disk now
  // (a mount point left behind).
  bool NichtErreichbar(const QString& AFileName, int AErrno);
  // The messages of a file that did not connect (SQLite code ACode) or was refused (AProblem).
  void ShowOpenRefused(const QString& AFileName, int ACode, const QString& AProblem);
  void ReadSettings();
  bool WriteSettings();
  void FillDefaultLists();
  void SetSchuelerIndex(const QString& AIndexFieldNames);
  bool AddMissingColumns(const QString& ATable, const QList<QPair<QString, QString>>& AColumns);

  // Starting folders of the open and save dialogs: the data folder at first, then the folder of the file
  // chosen last in that dialog; kept for the run.
  QString FOpenDir;
  QString FSaveDir;
  // The session settings were read from the open file, so closing may write them back.
  bool FSettingsRead = false;
  // While a file opens, the connection's failures are only recorded: the open shows one message.
  bool FOpening = false;
  int FOpeningError = 0;
  QString FOpeningProblem;  // the first failure's sentence when it lay with the file or its disk
  bool FDateiVerloren = false;
  QString FGesagtesProblem;  // the last sentence about the file's disk the user read
  sys::UseLock FSperre;      // the open file's mark of use, while it is open for writing
  sys::ReaderMark FLeser;    // the open file's reader mark, while it is open only to read
  // The file is opened again for reading only without asking, while another program still holds it:
  // the user chose that before the program closed it for a moment (a backup).
  bool FNurLesenBleibt = false;
  // The file the wizard's open set up, while it is set up: made by it (angelegt) or found empty.
  struct {
    quint64 device = 0;
    quint64 inode = 0;
    bool angelegt = false;
  } FNeueDatei;
  // The file opened last and the disk of its folder.
  QString FLetzteDatei;
  quint64 FLetzterOrdner = 0;
};

extern TdmData* dmData;

// What the pupil table asks of the pupil routines above the core; the school data fill it in when they
// are created. Without them a new pupil gets no defaults, no duplicate check and cannot be deleted.
struct TSchuelerTabelle {
  std::function<void(db::Dataset&)> SetDefaults;  // a new row
  std::function<bool(const QString& AName, const QString& AVorname, const QDate& AGeburtsdatum)> Exists;
  std::function<void(db::Dataset&)> Normalize;  // before a post; cancels a row without a name
  // What is written with a saved row, in its transaction, just before it (false: a failure; the row is
  // not saved either).
  std::function<bool(db::Dataset&)> Mitschreiben;
  std::function<bool(int AID)> Delete;          // the pupil with grades and documents, in one transaction
};
extern TSchuelerTabelle SchuelerTabelle;

// ---- program-wide switches of the data file (category PROGRAMM), read at every open

extern QString Auswahlfach;  // last subject chosen in grade entry
extern int TextfeldZoom;     // zoom of the grade-entry text field, 120
extern bool ZusatzAUS;       // hides the extras page and subject-list editing
extern bool SchuldatenAUS;   // hides the pupil data sheet
extern bool SchuelerRO;      // pupil master data read-only in the data sheet
extern bool VornotenAUS;     // no previous grades in grade entry
extern bool DokumenteAUS;    // no documents page in the data sheet
extern bool DruckenAdmin;    // printing and PDF need the administrator password

// Hide pupils who have left school; a machine-level setting, not one of the data file.
extern bool AbgaengerAUS;

// ---- print switches and print-selection values, set by the print paths and read by the report
// variables (group "Auswahl") and merge fields. Texts start empty, numbers 0.

extern bool DruckNotenAlsText;      // grades in words in the current print job
extern bool DruckDNotenAlsText;     // averages in words in the current print job
extern bool FormularkopfEinfuegen;  // insert the own head into word-processor forms
extern QString AuswahlSchuljahr;    // "Schuljahr", e.g. 2020/2021
extern int AuswahlSJ;               // start year of that school year
extern int AuswahlHJ;               // "Halbjahr": 1, 2, or 3 for both
extern QString AuswahlKlasse;
extern QString AuswahlDatenfeld;
extern QString AuswahlTitel;
extern QString AuswahlFilter;
extern QString AuswahlSchulform;  // always empty
extern int AuswahlStufe;          // always 0
extern QString AuswahlKategorie;  // always empty
extern int AuswahlJahr;           // always 0
extern int AuswahlMonat;          // always 0
extern int AuswahlFormularID;          // the form or list chosen last in the print dialog
extern QString AuswahlFormularKategorie;  // its category

// ---- report-card defaults

// The report-card context's values that follow the school data.
struct TZeugnisDefaults {
  int ASJ = 0;  // the grade collection's school year: the first four characters of Schuljahr
  int AHJ = 0;
  QString UnterschriftKL;
  QString UnterschriftSL;
  QString Schuljahr;
  int Halbjahr = 0;
  QString Ausstellungsort;
  QDate Konferenzdatum;
  QString Unterrichtsbeginn;  // free text, as the school keeps it
  QString Elternsprechtag;
  QDate Ausstellungsdatum;  // the school's issue date, today when it has none
};

// The defaults from the school's values.
TZeugnisDefaults ZeugnisDefaults(const QString& ASchuljahr, int AHalbjahr, const QString& AOrt,
                                 const QDate& ADatZeugniskonferenz, const QString& AUnterrichtsbeginn,
                                 const QString& AElternsprechtag, const QDate& ADatZeugnisausgabe);
// Turns the pupil search text of the main window into SQL condition lines over table Schueler, each
// ending with CR LF. APrefix "" starts with the always-true ID line (the pupil table's filter), "WHERE"
// starts with that line after WHERE, anything else (callers pass "AND") adds no first line. Every value
// of the search text becomes a quoted literal or a checked number, so the text can never change what a
// statement does beyond selecting pupils. Hides leavers when AbgaengerAUS is on.
QString SuchtextToSQL(const QString& ASuchtext, const QString& APrefix);

// The order of the grid's pupils as an SQL order list ("Schueler.\"Name\", ..."); empty without one.
QString SchuelerGridReihenfolge();

// The SELECT of the pupils the grid shows, all their columns and the ID once more as SID, in the
// grid's order: the pupils that printing and every command on the selected pupils work on. Leavers
// hidden in the grid stay out also without a search text.
QString SchuelerAuswahlSQL();
