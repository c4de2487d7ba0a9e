#pragma once
// One value into one master-data field of every pupil the main window shows: the fields offered, the
// check of the value and the update itself, without widgets.

#include <QString>
#include <QStringList>
#include <QVariant>

// The field names of the list, in the order the dialog offers them.
QStringList SchuelerdatenFeldnamen();

// The value to store for the field: text as typed, a year or year level as a whole number, a date as
// "yyyy-mm-dd". Empty, with AWert set, when the value fits; otherwise the German message why not (an
// unknown field, an empty value, no whole number, a level outside 1 to 13, no readable date).
QString SchuelerdatenWert(const QString& AFeld, const QString& AText, QVariant& AWert);

// Writes the value into the field of every pupil the grid shows, in one transaction with its log line;
// locked pupils keep theirs, and AGesperrt receives the ones skipped ("Name, Vorname (Klasse)"). The
// number of pupils changed, or -1 when nothing was written (the reason has been shown).
int SchuelerdatenUpdate(const QString& AFeld, const QString& AText, QStringList* AGesperrt = nullptr);
