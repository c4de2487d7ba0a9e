#pragma once
// The class and year level each pupil had in a half-year (table SchuelerHalbjahre). They are kept when
// grades or texts of the half-year are stored and before a promotion or a leaving changes them, so a
// report card printed later shows the class of its own half-year. Files of earlier versions keep none.

#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "platform/db/Query.h"

struct TKLSchuelerDaten;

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
// The same for the half-year the school data stand in.
bool SchuelerHalbjahrMerkenAktuell(const QList<int>& ASIDs);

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

 private:
  int FSJ, FHJ;
  TZeugnisHalbjahr* FVorher;
};
