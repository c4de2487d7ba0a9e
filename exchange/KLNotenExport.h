#pragma once
// Grade export and per-class data files without windows: the writers of the grade file formats and
// of a new encrypted data file holding one class or the main window's selection.
//
// A writer reports success only when every row reached the file; a target that could not be written
// completely is removed (a data file is built under another name and renamed over the target only
// when all of it was written, so an earlier file of that name survives a failure).

#include <QString>
#include <QStringList>

// Which entries the grade export takes.
struct TNotenAuswahl {
  int SJ = -1;         // -1: all school years
  int HJ = -1;         // -1: both half-years
  QString FachKZ;      // empty: all subjects
  QString Suchtext;    // the main window's pupil search; empty: every pupil
};

// Each returns true when the file holds every entry of the selection; else false with the German
// reason in AFehler and no file left behind.
bool ExportNotenSQLite(const QString& AFileName, const TNotenAuswahl& AAuswahl, QString& AFehler);
// AHinweis, when given, gets what the table could not keep as it stands (characters code page 850 lacks,
// values cut to their field).
bool ExportNotenDBF(const QString& AFileName, const TNotenAuswahl& AAuswahl, QString& AFehler,
                    QString* AHinweis = nullptr);
bool ExportNotenXLSX(const QString& AFileName, const TNotenAuswahl& AAuswahl, QString& AFehler);
// Text format A of the grade import: UTF-8 with byte-order mark, a header line of column names, one
// entry per line separated by ";", fields with separators, quotes or line breaks in double quotes.
bool ExportNotenCSV(const QString& AFileName, const TNotenAuswahl& AAuswahl, QString& AFehler);

// Writes a new data file encrypted with APassword: the pupils of class AKlasse (or, when it is empty,
// those of ASuchtext, or all), their documents and grade entries, the whole subject list, form and
// text-module collections, and the settings except categories PROGRAMM, DATEI and PROTOKOLL. False
// when anything failed; AFehler lists what (one line per failed part). The password must not be empty.
bool ExportKladdedatei(const QString& AFileName, const QString& APassword, const QString& AKlasse,
                       const QString& ASuchtext, QStringList& AFehler);

// The file names of the per-class data files, one per class in the order given: "Zeugnisnoten <SJ>-<HJ>
// Klasse <class>.klwkd" where the class keeps letters, digits, blanks, "-" and "_" and every other
// character becomes "-" (no leading dots or blanks); a name that an earlier class already has (any
// case) gets " (2)", " (3)" ... so no two classes share a file.
QStringList KladdeDateinamen(const QStringList& AKlassen, int ASJ, int AHJ);
