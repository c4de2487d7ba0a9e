#pragma once
// Year-end promotion without widgets: the proposal of one row per class, and carrying out the ticked
// rows. Every pupil's move is worked out before anything is written, and all moves are written in one
// transaction, so chains such as 4a -> 5a and 5a -> 6a move each pupil exactly once. Pupils flagged as
// not promoted (NV) stay where they are; an empty NV counts as not flagged. Locked pupils stay too, and
// how many were skipped is shown.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// The row of the marked pupils.
inline const QString kVersetzungMarkiert = QStringLiteral("<M>");

struct TVersetzungZeile {
  QString AltKlasse;     // as stored in Klasse; kVersetzungMarkiert for the marked pupils
  QString NeuKlasse;     // empty: the row is not promoted
  QString NeuStufe;      // a year level 1 to 13 (EingabeStufe); empty stores no year level
  QString NeuSchulform;  // empty: each pupil keeps the school form he has
  bool VS = false;  // promote or move
  bool AB = false;  // make leavers
  // The class lies above the school's last year level: nothing is proposed for it.
  bool UeberLetzterStufe = false;
};

// The class name for the next year level: a level at the start of the name (AStufe, as KlasseToStufe
// reads it) is replaced by AStufe + 1; anything else stays as it is ("1a R11" -> "2a R11", "Igel").
QString VersetzungNeueKlasse(const QString& AKlasse, int AStufe);
// The proposal: one row per class of AKlassen with next class, year level and ASchulform, sorted by the
// new year level, then the row of the marked pupils. A class at the school's last level AStufeBis (at
// most 13) gets no next class: its row is proposed as leavers ([AB] ticked). A class above that level
// does not fit the school data; it is proposed for nothing and marked UeberLetzterStufe.
QList<TVersetzungZeile> VersetzungVorschlag(const QStringList& AKlassen, const QString& ASchulform, int AStufeBis = 13);
// Sorts by the new year level, rows without one first; the order among equal levels is kept.
void VersetzungSortieren(QList<TVersetzungZeile>& AZeilen);

// Whether ADatum lies in the weeks around the change of school year (June to September), when a
// promotion is due; at any other time the window asks first.
bool VersetzungZeitraum(const QDate& ADatum);

// The new school forms of the promoted rows that ASchulformen (the selection list) does not hold, each
// once, as "Form (Klasse)".
QStringList VersetzungFremdeSchulformen(const QList<TVersetzungZeile>& AZeilen, const QStringList& ASchulformen);

// The lines reporting what the ticked rows do: leavers first, then moves, each from the last row up.
QStringList VersetzungErgebnis(const QList<TVersetzungZeile>& AZeilen, const QDate& AAbgang);

// Carries out the ticked rows with the leaving date AAbgang: [AB] makes the row's pupils leavers,
// [VS] with a new class moves them; a row ticked both makes leavers. The year levels are checked first:
// a level that is no whole number from 0 to 13 refuses the whole run with a German message. False,
// with nothing changed, on a refusal or failure (both shown). AGesperrt gets the locked pupils the run
// left where they were ("Name, Vorname (Klasse)").
bool VersetzungAusfuehren(const QList<TVersetzungZeile>& AZeilen, const QDate& AAbgang, QStringList* AGesperrt = nullptr);

// The ticked rows whose pupils were moved by the last run in the current school year: the classes that
// run moved pupils into (and kVersetzungMarkiert when it moved the marked pupils).
QStringList VersetzungBereitsVersetzt(const QList<TVersetzungZeile>& AZeilen);
