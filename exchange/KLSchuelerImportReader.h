#pragma once
// The readers of the pupil import and how the import window chooses one: by the upper-case extension
// of the source file (".XML"), or ".DANIS" for the school-administration server.

#include <QString>
#include <optional>

#include "exchange/KLSchuelerImportStaging.h"

// The reader of that kind; nullptr when no reader handles it.
TSchuelerImportReader SchuelerImportReaderFuer(const QString& AArt);
// The kind of a source file: its extension in capitals with the dot (".KLWDAT"); empty without one.
QString SchuelerImportArt(const QString& AFileName);

// The pupil columns the readers copy from a source column of the same name, in the order they are copied.
QStringList SchuelerImportKopierliste();

// Table Schueler of an SQLite file: exchange files, data files of this program, plain SQLite files.
void ImportSQLite(const TSchuelerImportQuelle& AQuelle, TSchuelerImportStaging& AStaging);
// The program's own pupil XML (root "KLW-Schule") and the school-administration export (root "danis").
void ImportXML(const TSchuelerImportQuelle& AQuelle, TSchuelerImportStaging& AStaging);
// Text tables with a header line of column names (".csv", ".txt").
void ImportCSV(const TSchuelerImportQuelle& AQuelle, TSchuelerImportStaging& AStaging);
// Workbooks (".xlsx", ".xls") with a heading row, read as text tables: the pupil export's own.
void ImportXLSX(const TSchuelerImportQuelle& AQuelle, TSchuelerImportStaging& AStaging);
// dBase tables of school-administration programs (".dbf").
void ImportDBF(const TSchuelerImportQuelle& AQuelle, TSchuelerImportStaging& AStaging);
// The code page a dBase table names for its texts (its language byte, or UTF-8 text under a byte that
// names none); nothing when it names none.
std::optional<TDbfZeichensatz> DbfZeichensatzDerDatei(const QString& ADatei);
// How the list "Zeichensatz" names a code page for the user.
QString DbfZeichensatzName(TDbfZeichensatz AZeichensatz);
// The warning before the take-over when the table was read with another code page than it names;
// empty when it names none or the same.
QString DbfZeichensatzWarnung(const QString& ADatei, TDbfZeichensatz AGewaehlt);
// The pupils of the current school year from the school-administration program's database server.
void ImportDaNiSMySQL(const TSchuelerImportQuelle& AQuelle, TSchuelerImportStaging& AStaging);
