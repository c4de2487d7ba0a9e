#pragma once
// The exchange-file reader: takes the chosen parts of an open exchange file into the open data file.
// Pupils are matched by name, first name and birth date (without regard to case); grades and
// documents find (or create) their pupil the same way; settings and the subject list replace the
// data file's own; forms are matched by name; text modules go into the current collection by code.
//
// Every part runs in one transaction of the data file: a part whose table cannot be read (a damaged
// or truncated file) is rolled back and changes nothing. A row that cannot be written is logged and
// skipped; its part then counts as failed. Nothing in the file is trusted because the file names this
// program as its writer: document types are reduced to the store's type codes, so the document store
// opens only the types on its own list, and forms are stored only with a known form type.

#include <QHash>
#include <QSet>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <functional>

#include "exchange/KLDatenaustausch.h"

namespace db {
class Connection;
class Query;
class RecordReader;
}  // namespace db

struct TAustauschImport {
  int Teile = 0;  // TAustauschTeil flags
  // 0: pupils that exist stay as they are; 1: they are updated from the file.
  int SchuelerUpdateArt = 1;
  // Grade and document rows of pupils that are not in the data file are skipped (else such a pupil is
  // created with name, first name, gender, birth date and birth place).
  bool NurNotenEigenerSchueler = true;
  // An incoming grade text is appended to the stored one after a blank (else it replaces it).
  bool TextAnfuegen = false;
  // Comma-separated items "<SJ>-<HJ> <FachKZ>" (e.g. "2023-1 DE"); empty reads every grade entry.
  QString NotenFilter;
};

class TKLAustauschLeser {
 public:
  TKLAustauschLeser(db::Connection& ADatei, TAustauschLog& ALog, const TAustauschImport& AOptionen);

  // Checks the file and reads the chosen parts in the fixed order, each in its own transaction; the
  // school record is read again after the settings. The log gets the start and end lines.
  TAustauschErgebnis Einlesen(const QString& AFileName);

  // The parts; false when the part failed (its changes were rolled back where the failure was not a
  // single row). Each expects an open transaction of the data file.
  bool ImportSchueler(int AMode);
  bool ImportNotensammlung();
  bool ImportDokumente();
  bool ImportEinstellungen();
  bool ImportFaecher();
  bool ImportFormulare();
  bool ImportTextbausteine();

  // The condition of the grade filter (at most the first 100 items; an item without a subject key is
  // skipped) with its parameters; empty when nothing restricts.
  static QString NotenFilterBedingung(const QString& AFilter, QList<QPair<QString, QVariant>>& AParams);

 private:
  // The pupil of a grade or document row: its ID, or -1 (none, several, locked, or not to be created).
  int SchuelerDerZeile(const db::RecordReader& AZeile);
  // A locked pupil keeps his data: remembered as skipped, and true.
  bool Gesperrt(int AID);
  // The pupils of the data file by name, first name and birth date; read once per part.
  void SchuelerIndexLesen();
  void SchuelerIndexAdd(int AID, const QString& AName, const QString& AVorname, const QDate& AGeburtsdatum);
  int SchuelerSuchen(const QString& AName, const QString& AVorname, const QDate& AGeburtsdatum) const;
  // Runs one part in a transaction of the data file.
  void Teil(const std::function<bool()>& APart, const QString& AFehler, TAustauschErgebnis& AErgebnis);
  // Updates row AID of ATabelle (or inserts a row when AID < 0) with the values; on an update a NULL
  // value keeps what is stored. The row's ID, -1 when the statement failed.
  int Schreiben(const QString& ATabelle, int AID, const QList<QPair<QString, QVariant>>& AWerte);
  // Schreiben with the row's log line; a failed row is logged and marks the part.
  void ZeileSchreiben(const QString& ATabelle, int AID, const QList<QPair<QString, QVariant>>& AWerte,
                      const QString& AZeile, int& AAnzahl);
  // The part's end line with the count; false when the file's table was not read to its end.
  bool TeilEnde(const db::Query& AQuelle, const QString& AEnde, int AAnzahl);

  db::Connection& FDatei;
  TAustauschLog& FLog;
  TAustauschImport FOptionen;
  bool FZeilenFehler = false;
  int FSchuelerMode = 1;
  QHash<QString, QList<int>> FMitDatum;  // "NAME|VORNAME|yyyy-MM-dd"
  QHash<QString, QList<int>> FOhneDatum;  // "NAME|VORNAME"
  QSet<int> FGesperrt;                    // locked pupils of the data file
  QSet<int> FUebersprungen;               // those a row of the file was meant for
};

// True when every page of the exchange file reads (SQLite's quick check); a damaged or truncated file
// is refused before anything is read from it.
bool AustauschDateiLesbar(db::Connection& ADatei);
