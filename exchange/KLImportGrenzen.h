#pragma once
// How many records an imported file may hold: a file with far more pupils or grade entries than any
// school has is refused as a whole with one message, before reading it costs minutes and gigabytes.
// Every pupil reader (text table, dBase, SQLite, XML, the pupils of a grade archive) keeps the pupil
// bound, every grade reader the grade bound.

#include <QString>

// Pupil records of one file, refused ones included.
inline constexpr int kMaxSchuelerSaetze = 10000;
// Grade entries of one file, refused ones included: a large school's grades of several years.
inline constexpr int kMaxNotenSaetze = 200000;
// Values of one report card in a grade archive.
inline constexpr int kMaxZeugnisWerte = 1000;

// "Die Datei "x" enthält mehr als 10000 Schülerdatensätze …".
QString ZuVieleSchuelerText(const QString& AFileName);
QString ZuVieleNotenText(const QString& AFileName);
QString ZuVieleZeugnisWerteText(const QString& AFileName);
// A file read to its end without one record (only empty lines, a heading alone, a sheet without cells):
// said in one sentence instead of ending with an empty list and no word.
QString KeineSchuelerText(const QString& AFileName);
QString KeineNotenText(const QString& AFileName);
