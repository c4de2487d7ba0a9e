#pragma once
// Locked pupils (Schueler.MLock) keep their data. Every path that changes pupils or their grades leaves
// them out and says how many it skipped; only the mark M and the lock itself still change on them.
// NULL counts as not locked.

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace db {
class Dataset;
}

// The condition on a row of table Schueler: the pupil is not locked.
QString SchuelerFreiSQL();
// The condition on a row of another table whose column ASpalte holds a pupil's ID: that pupil is not
// locked (rows without a pupil count as free).
QString SchuelerFreiSQL(const QString& ASpalte);

// The IDs of the locked pupils of the open data file that match the condition ABedingung on table
// Schueler (empty: all), with AWerte bound to its parameters; empty when none or no file is open.
// SchuelerGesperrtAnzahl counts them.
QSet<int> SchuelerGesperrtIDs(const QString& ABedingung = {}, const QList<QPair<QString, QVariant>>& AWerte = {});
int SchuelerGesperrtAnzahl(const QString& ABedingung = {}, const QList<QPair<QString, QVariant>>& AWerte = {});
// "Name, Vorname (Klasse)" of the pupils AIDs in German order of name and first name, so that a note
// about skipped pupils can say which ones.
QStringList SchuelerNamen(const QSet<int>& AIDs);
// Takes the locked pupils out of AIDs and returns how many it took out.
int SchuelerGesperrtAussortieren(QList<int>& AIDs);

// For a dataset on table Schueler: the record being edited is stored as locked; the pending change
// touches nothing but the mark M and the lock MLock.
bool SchuelerGesperrtGespeichert(const db::Dataset& ADataSet);
bool SchuelerNurMarkeGeaendert(const db::Dataset& ADataSet);

// The message of a change refused for one locked pupil.
extern const QString kSchuelerGesperrt;
// The note after a change that skipped AAnzahl locked pupils; empty for 0. SchuelerGesperrtMelden shows it.
QString SchuelerGesperrtHinweis(int AAnzahl);
void SchuelerGesperrtMelden(int AAnzahl);
