#pragma once
// Class names: their year level and the one order in which every list of classes shows them.

#include <QString>
#include <QStringList>

// Year level of a class name: its first two characters as a number, else the first; above 13 is 0.
int KlasseToStufe(const QString& AKlasse);

// The order of classes: by year level, then by the rest of the name in German alphabetical order
// ("5a, 5b, 7b, 10a"); an empty name first, names without a level after those with one, the leavers
// "<AB>" last. Below 0 when AKlasse1 comes first.
int KlassenVergleich(const QString& AKlasse1, const QString& AKlasse2);
// Sorts AKlassen by KlassenVergleich.
void KlassenSortieren(QStringList& AKlassen);
