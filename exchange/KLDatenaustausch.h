#pragma once
// Exchange files: one SQLite file (encrypted with the file password, plain without one) that carries
// pupils, grade entries of one term, documents, text modules, forms and the school data with the
// subject list from one installation to another. This is the file's layout and its writer; the reader
// is KLDatenaustauschImport.h. Both work on a connection of their own, never on the data file's.
//
// A file holds any subset of the tables; readers find the parts by the table names and copy columns
// by name, so a column one side lacks is skipped.

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

namespace db {
class Connection;
}

// The parts of an exchange file (combinable flags), in the order they are written and read.
enum TAustauschTeil : int {
  atSchueler = 1,        // table Schueler
  atNotensammlung = 2,   // table Notensammlung: the entries of one term with the identity of their pupil
  atDokumente = 4,       // table Dokumente, likewise
  atSchuldaten = 8,      // the settings rows of table Einstellungen, and table Faecher
  atFormulare = 16,      // table Formulare
  atTextbausteine = 32,  // table TB
};

// The file's table of a part ("Einstellungen" for the school data).
QString AustauschTabelle(TAustauschTeil ATeil);
// The parts whose tables the file has (the subject list is no part of its own).
int AustauschTeileDerDatei(const db::Connection& ADatei);

// What to write.
struct TAustauschExport {
  QString Datei;     // the exchange file; an existing file of that name is replaced
  QString Passwort;  // the file password, as typed; empty writes a plain SQLite file
  int Teile = atSchueler;
  // The information record (table Einstellungen with the file's name, creator, date and contents).
  // Files written for the pupil import alone go without it.
  bool Dateiinfo = true;
  QString Ersteller;  // creator name typed by the user
  int SJ = 0;         // term of the grade part: school year (start year) and half-year
  int HJ = 0;
  QString Schuljahr;  // school-year text of the information text, e.g. "2023/2024"
  // The main window's search text: only the pupils it selects (and their grades and documents) are
  // written; empty writes all pupils.
  QString Suchtext;
};

// The outcome of a write or read.
struct TAustauschErgebnis {
  bool verbunden = false;  // the file could be opened (or created)
  QStringList fehler;      // the failure line of every part that failed
  // What happened to the file or its disk (full, write-protected, gone), once; also the last line of
  // fehler. The connection's error handler does not see these failures.
  QString Dateiproblem;
  bool ok() const { return verbunden && fehler.isEmpty(); }
};

// The log of a write or read; every line is also handed to AZeile when set (the window's memo).
class TAustauschLog {
 public:
  std::function<void(const QString&)> AZeile;
  // Asked after every row (the window lets its messages run there); true stops after that row, and
  // the parts not yet begun are left out.
  std::function<bool()> Abbruch;
  QStringList Zeilen;
  void add(const QString& ALine) {
    Zeilen << ALine;
    if (AZeile) AZeile(ALine);
  }
  bool Gestoppt() {
    if (!FGestoppt && Abbruch && Abbruch()) {
      FGestoppt = true;
      add(kAbgebrochen);
    }
    return FGestoppt;
  }
  inline static const QString kAbgebrochen = QStringLiteral("* Vorgang abgebrochen");

 private:
  bool FGestoppt = false;
};

// Writes the chosen parts of the open data file (dmData->DBConnection) into a new exchange file.
// AOnError receives the exchange connection's failures (SQLite code and message) except those of the
// file or its disk, which end in Dateiproblem; nothing is shown here. Every part is written in its own
// transaction of the exchange file; a failing part is logged and the next one runs. The file takes
// the target's name only when every part was written: otherwise an earlier file stays as it was. The
// pupil export calls this with Teile = atSchueler and Dateiinfo = false.
TAustauschErgebnis ExportAustauschdatei(const TAustauschExport& AExport, TAustauschLog& ALog,
                                        const std::function<void(int, const QString&)>& AOnError = {});

// "KDDaten_<SJ>-<HJ>[_<first six characters of the creator>].klwdat" with "\", "/" and ":" made "_"
// and "<" and ">" removed.
QString AustauschDateiname(int ASJ, int AHJ, const QString& AErsteller);

// The information text of Part "Dateiinfo": lines ended by CR LF, without "<" and ">".
QString AustauschDateiinfo(const QString& AAustauschDatei, const QString& ADatenbank, const QString& AErsteller,
                           const QDate& ADatum, const QString& AProgramm, const QString& AVersion,
                           const QString& ASchuljahr, int AHalbjahr, int ATeile);

// The information record of a file, each value empty when its row is missing.
struct TAustauschInfo {
  QString Dateiinfo;
  QString Bemerkungen;
  QString Programm;
  QString Version;
};
// False when the file has no table Einstellungen or it cannot be read.
bool AustauschInfoLesen(db::Connection& ADatei, TAustauschInfo& AInfo);

// The German message for a failure of an exchange connection, by SQLite code.
QString AustauschFehlertext(int ACode);
