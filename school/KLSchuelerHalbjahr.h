#pragma once
// The class and year level each pupil had in a half-year (table SchuelerHalbjahre). They are kept when
// grades or texts of the half-year are stored and before a promotion or a leaving changes them, so a
// report card printed later shows the class of its own half-year. Files of earlier versions keep none.

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

#include "platform/db/Query.h"

struct TKLSchuelerDaten;
namespace db {
class Dataset;
}

struct TSchuelerHalbjahr {
  QString Klasse;
  int Stufe = 0;  // 0: none
};

// What is kept for the pupil and half-year; nothing when none is kept (or the file has no such table).
std::optional<TSchuelerHalbjahr> SchuelerHalbjahrLesen(int ASID, int ASJ, int AHJ);
// Keeps the pupils' present class and level for the half-year where nothing is kept for it yet;
// leavers and pupils without a class are passed over. False when it could not be written.
bool SchuelerHalbjahrMerken(const QList<int>& ASIDs, int ASJ, int AHJ);

// The same for a run that stores many entries, its statements prepared once. A row already kept stays
// as it is; a school year or half-year out of range keeps nothing. False when it could not be written.
class TSchuelerHalbjahrMerker {
 public:
  explicit TSchuelerHalbjahrMerker(db::Connection& AConn);
  // The pupil's present class and level.
  bool Merken(int ASID, int ASJ, int AHJ);
  // The same for an entry just stored: only in the school year the school data stand in, where the
  // present class is that of the half-year (an entry of an earlier year keeps nothing).
  bool EintragMerken(int ASID, int ASJ, int AHJ);
  // The class and level another file kept for the pupil's half-year (a class file made from this one).
  bool Uebernehmen(int ASID, int ASJ, int AHJ, const QString& AKlasse, int AStufe);

 private:
  db::Query FJetzt, FAusDatei;
};
// The same for one pupil's entry just stored (see TSchuelerHalbjahrMerker::EintragMerken).
bool SchuelerHalbjahrEintragMerken(int ASID, int ASJ, int AHJ);

// A correction of the class or level of the pupils matching ABedingung (a condition on table Schueler,
// its parameters in AWerte), about to be written: the row kept for the half-year the school data stand
// in takes the new class (AKlasse; null: unchanged) and level (AStufe, when AMitStufe). Only a row that
// holds the class and level the pupil has now follows (after a promotion it holds the one he had before
// and stays), and that of a leaver given a class again. A new class that is empty or "<AB>" changes no
// row. Runs before the pupils' rows are written, while the file still holds their present class.
bool SchuelerHalbjahrBerichtigen(const QString& ABedingung, const QList<QPair<QString, QVariant>>& AWerte,
                                 const QVariant& AKlasse, const QVariant& AStufe, bool AMitStufe);
// The same for one pupil, who gets class and level.
bool SchuelerHalbjahrBerichtigen(int ASID, const QVariant& AKlasse, const QVariant& AStufe);
// The same for a class or level that another program's pupil list (the pupil import) gives a pupil.
// Such a list names no school year: in the second half-year it may already hold next year's class,
// which is no correction of the half-year's, so its row stays; once the school data stand in the first
// half-year, the list's class is this year's and the row follows as above.
bool SchuelerHalbjahrListeBerichtigen(int ASID, const QVariant& AKlasse, const QVariant& AStufe);
// The pupils matching ABedingung (as above) are about to become leavers: the half-year the school data
// stand in keeps their present class and level first, where nothing is kept for it yet.
bool SchuelerHalbjahrAbgangMerken(const QString& ABedingung, const QList<QPair<QString, QVariant>>& AWerte);
// A pupil's row about to be written through a dataset, in one transaction with it (the file still holds
// his present values): a class or level changed moves the current half-year's row along, and a pupil
// who becomes a leaver keeps his class for it first. False when it could not be written.
bool SchuelerHalbjahrMitschreiben(db::Dataset& ADataSet);
// The year-end promotion ran while the school data stood in the second half-year of school year ASJ:
// that half-year is closed, and a class given later (a correction, a leaver's return) is the next one's.
bool SchuelerHalbjahrAbschliessen(int ASJ);

// While one lives, every pupil loaded (SchuelerLoad, SchuelerLoadFromDataSet) carries the class and
// level kept for that half-year; a leaver without any keeps his level at leaving. Report-card prints
// hold one for their half-year.
class TZeugnisHalbjahr {
 public:
  TZeugnisHalbjahr(int ASJ, int AHJ);
  ~TZeugnisHalbjahr();
  TZeugnisHalbjahr(const TZeugnisHalbjahr&) = delete;
  TZeugnisHalbjahr& operator=(const TZeugnisHalbjahr&) = delete;

  // Applies the active half-year (if any) to a pupil just loaded.
  static void Anwenden(TKLSchuelerDaten& ASchueler);
  // The class a row of pupil ASID with class AKlasse (the file's, today's) prints under: that kept for
  // the active half-year, else AKlasse; a leaver's "<AB>" as no class (KlasseFuerDruck).
  static QString Klasse(int ASID, const QString& AKlasse);

 private:
  int FSJ, FHJ;
  TZeugnisHalbjahr* FVorher;
};
