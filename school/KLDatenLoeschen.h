#pragma once
// The deletions of the data deletion window, without widgets: pupils with their grades and documents,
// grade entries by half-year, subject and pupil, the document collection, the not-promoted marks and
// everything at once. Each runs in one transaction together with its log line and gives false, with
// nothing deleted and the reason shown, when any part fails. Locked pupils keep their records, grades
// and documents; how many were skipped is shown after the deletion.

#include <QList>
#include <QString>
#include <QStringList>

// The IDs of all leavers (class "<AB>").
QList<int> AbgaengerIDListe();

// What goes with these pupils, for the question before: "Mit gelöscht werden 3 Dokumente, 1 Foto und
// 27 Noteneinträge."; empty when no file is open or there are no pupils.
QString SchuelerLoeschUmfang(const QList<int>& AIDs);

// Deletes the pupils with all their grade entries and documents.
bool LoescheSchueler(const QList<int>& AIDs, const QString& AProtokoll);

// Deletes grade entries. ASJ above 0 limits them to that school year, AHJ above 0 (with a school year)
// to that half-year, a non-empty AFachKZ to that subject. ASIDs limits them to those pupils; with
// AAlleSchueler every pupil's entries go, and ASIDs is not used.
bool LoescheNoten(int ASJ, int AHJ, const QString& AFachKZ, const QList<int>& ASIDs, bool AAlleSchueler,
                  const QString& AProtokoll);

// Every document and note of every pupil.
bool LoescheDokumente(const QString& AProtokoll);
// The not-promoted mark of every pupil.
bool LoescheNVMarkierungen(const QString& AProtokoll);
// Every pupil, grade entry and document; settings, lists, subjects, text modules and forms stay.
bool LoescheAlleDaten(const QString& AProtokoll);

// The subject keys with grade entries in that school year and half-year, sorted.
QStringList NotenFaecherHJ(int ASJ, int AHJ);
