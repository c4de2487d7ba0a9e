#pragma once
// The writers of the pupil export: the pupils the main window lists go into a plain SQLite file, a
// dBase table, the program's own pupil XML, a CSV/TXT text table or a workbook (.xlsx). Every writer
// builds the file under a temporary name beside the target and puts it in place only when every row
// was written, so a failed export leaves an existing file as it was and nothing half-written behind.

#include <QString>
#include <QStringList>
#include <functional>

namespace db {
class Query;
}

// The note after a dBase export in which the pupils named (by "Name, Vorname") had characters code
// page 850 lacks, written as "?"; empty for none. AWo: "Daten" or "Einträge". The first ones only, for a
// message, unless AAlle.
QString DbaseErsetztText(QStringList ASchueler, const QString& AWo, bool AAlle = false);
// The note after a dBase export whose fixed-length fields cut values, each named as "<whose>: Feld (n
// von m Zeichen)" (DbaseGekuerzt); empty for none. The first 30 only, for a message, unless AAlle.
QString DbaseGekuerztText(QStringList AGekuerzt, bool AAlle = false);
// Appends to AGekuerzt the entry for AText when the dBase field AFeld of ALength bytes cuts it.
void DbaseGekuerzt(QStringList& AGekuerzt, const QString& AWer, const QString& AFeld, int ALength, const QString& AText);

namespace files {
enum class TextEncoding;
}
// The sentence after a CSV/TXT export that names the encoding used and the separator.
QString CsvFormatText(files::TextEncoding AEncoding);

class TKLSchuelerExport {
 public:
  // The pupils of the main window's grid in the grid's order (all columns of Schueler).
  explicit TKLSchuelerExport(const QString& AQuelleSQL);

  QString FFileName;  // the file to write
  QString Fehler;     // why the last writer failed
  QString Hinweis;    // what the last writer could not keep as it stands, for the message after it
  QString HinweisGanz;  // the same naming every value and pupil, where the message names the first ones
  QString Format;     // how the last text table was encoded and separated, for the message after it

  // The pupils of the main window's search as an exchange file for the pupil import of another
  // installation (no information record), encrypted with APassword when it is not empty.
  bool ExportAustausch(const QString& APassword);
  // Table Schueler in a new, plain SQLite file.
  bool ExportSQLite();
  // A dBase IV table (code page 850) of the main columns.
  bool ExportDBF();
  // The program's own pupil XML, photos included.
  bool ExportXML();
  // A text table of fixed columns over its own selection: every pupil whose search text the main window
  // holds (ADBFilterStr), else every pupil of the file, in name order.
  bool ExportCSV();
  // A workbook of one sheet "Schülerdaten".
  bool ExportXLS();

  // Number of pupils the source lists; -1 when it cannot be read.
  int Anzahl() const;
  // What the pupils have that no pupil file carries (their documents and grade entries), said after
  // the export; empty when they have none.
  QString NichtEnthalten() const;

 private:
  bool openQuelle(db::Query& AQuery);
  // Builds FFileName through AWrite under its pending name (sys::writeReplacing); Fehler says why not.
  bool schreiben(const std::function<bool(const QString& APending)>& AWrite);
  bool fail(const QString& AText);

  QString FQuelleSQL;
};
