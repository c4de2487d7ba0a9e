/*
 * Writes the pupils that a source SQL statement selects to a file: an exchange file through
 * ExportAustauschdatei, or a SQLite, dBase, pupil XML, semicolon CSV or workbook file. Each export
 * clears Fehler, opens the source with openQuelle and walks its rows once. Most hand a writer for
 * a pending file name to schreiben (sys::writeReplacing), while the dBase and workbook writers put
 * their file in place themselves. Failure texts reach Fehler through fail. The dBase export also
 * reports replaced characters and cut values in Hinweis and HinweisGanz. The file-scope tables fix
 * the columns and element order of each format.
 */
#include "exchange/KLSchuelerExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QXmlStreamWriter>
#include <functional>

#include "core/Data.h"
#include "core/KLProg.h"
#include "core/KLSystem.h"
#include "core/Kldate.h"
#include "exchange/KLDatenaustausch.h"
#include "exchange/KLSchuelerImportReader.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/files/Codepages.h"
#include "platform/files/Csv.h"
#include "platform/files/Dbf.h"
#include "platform/files/Workbook.h"
#include "platform/sys/FileReplace.h"

namespace {

// Table Schueler of an exported SQLite file.
const char* const kCreateSchueler =
    "CREATE TABLE Schueler (\"ID\" INTEGER PRIMARY KEY, \"GUID\" VARCHAR(80), \"SIDCode\" VARCHAR(80), "
    "\"SNR\" INTEGER, \"Status\" INT, \"M\" BOOLEAN, "
    "\"Name\" VARCHAR(60), \"Vorname\" VARCHAR(60), \"Rufname\" VARCHAR(60), \"Geschlecht\" VARCHAR(1), "
    "\"Geburtsdatum\" DATE, \"Geburtsort\" VARCHAR(80), \"Religion\" VARCHAR(6), \"Staat\" VARCHAR(5), "
    "\"Staat2\" VARCHAR(5), "
    "\"Strasse\" VARCHAR(80), \"PLZ\" VARCHAR(10), \"Ort\" VARCHAR(80), \"Ortsteil\" VARCHAR(80), "
    "\"Telefon\" VARCHAR(40), \"Telefon2\" VARCHAR(40), \"Telefon3\" VARCHAR(40), \"Fax\" VARCHAR(40), "
    "\"EMail\" VARCHAR(80), "
    "\"EB1Kategorie\" VARCHAR(20), \"EB1Anrede\" VARCHAR(8), \"EB1Name\" VARCHAR(40), \"EB1Vorname\" VARCHAR(60), "
    "\"EB1Geschlecht\" VARCHAR(1), \"EB1Geburtsdatum\" DATE, \"EB1Strasse\" VARCHAR(80), \"EB1Ort\" VARCHAR(80), "
    "\"EB1Telefon\" VARCHAR(20), \"EB1Telefon2\" VARCHAR(20), \"EB1Fax\" VARCHAR(20), \"EB1EMail\" VARCHAR(40), "
    "\"EB2Kategorie\" VARCHAR(20), \"EB2Anrede\" VARCHAR(8), \"EB2Name\" VARCHAR(60), \"EB2Vorname\" VARCHAR(60), "
    "\"EB2Geschlecht\" VARCHAR(1), \"EB2Geburtsdatum\" DATE, \"EB2Strasse\" VARCHAR(80), \"EB2Ort\" VARCHAR(80), "
    "\"EB2Telefon\" VARCHAR(20), \"EB2Telefon2\" VARCHAR(20), \"EB2Fax\" VARCHAR(20), \"EB2EMail\" VARCHAR(40), "
    "\"Einschuljahr\" INT, \"Einschuldatum\" Date, \"Einschulschule\" VARCHAR(40), \"Zugangdatum\" DATE, "
    "\"Zugangstufe\" INT, \"Zugangschule\" VARCHAR(40), \"Abgangdatum\" DATE, \"Abgangstufe\" INT, "
    "\"Abgangschule\" VARCHAR(40), \"Wiederholungen\" VARCHAR(25), \"Abschluss\" VARCHAR(6), "
    "\"Schulempfehlung\" VARCHAR(8), \"SchulempfehlungSchule\" VARCHAR(40), \"SchulempfehlungDatum\" DATE, "
    "\"SchulempfehlungSJ\" VARCHAR(10), \"SchulempfehlungText\" TEXT, "
    "\"Schulform\" VARCHAR(16), \"Profil\" VARCHAR(16), \"ProfilNr\" INT, \"Stufe\" INT, \"Klasse\" VARCHAR(25), "
    "\"Gruppe\" VARCHAR(25), \"Klassenlehrer\" VARCHAR(40), \"Betreuer\" VARCHAR(40), "
    "\"NV\" BOOLEAN, \"MIK\" BOOLEAN, \"MHBG\" BOOLEAN, \"MKiga\" BOOLEAN, \"MVorklasse\" BOOLEAN, "
    "\"MRueckstellung\" BOOLEAN, \"MFahrschueler\" BOOLEAN, "
    "\"OEPNV\" VARCHAR(40), \"Linie\" VARCHAR(100), \"Haltestelle\" VARCHAR(100), \"Ausbildungsberuf\" VARCHAR(60), "
    "\"Ausbildungsbetrieb\" VARCHAR(60), \"FaecherlisteID\" INTEGER, "
    "\"Religionsunterricht\" VARCHAR(4), \"Muttersprache\" VARCHAR(6), \"Fremdsprachen\" VARCHAR(20), "
    "\"WPF\" VARCHAR(25), \"WF\" VARCHAR(25), \"AG\" VARCHAR(25), \"FU\" VARCHAR(25), "
    "\"Ganztagsangebote\" VARCHAR(60), \"KursDE\" VARCHAR(6), \"KursMA\" VARCHAR(6), \"KursFS1\" VARCHAR(6), "
    "\"KursFS2\" VARCHAR(6), \"KursNW\" VARCHAR(6), "
    "\"Lernmittelpaket\" INTEGER, \"LMA_Zahlbetrag\" INTEGER, \"LMA_Entgelt\" MONEY, \"LMA_Anmeldung\" BOOLEAN, "
    "\"LMA_Bezahlt\" BOOLEAN, "
    "\"Kontoinhaber\" VARCHAR(80), \"Bank\" VARCHAR(60), \"IBAN\" VARCHAR(30), \"BIC\" VARCHAR(15), "
    "\"Bemerkung\" TEXT, \"Bild\" BLOB, \"Zusatzdaten\" TEXT, \"Zeugnisformular\" VARCHAR(200))";

// Columns copied from the pupil row into the SQLite file, where the pupil table has them: these and
// every column the pupil import takes from such a file, so that a round trip loses nothing.
const QStringList& sqliteSpalten() {
  // Built once at the first call; its order is the column order of the INSERT.
  static const QStringList list = [] {
    QStringList l = {"GUID", "SIDCode", "SNR", "Name", "Vorname", "Rufname", "Geschlecht", "Geburtsdatum",
                     "Geburtsort", "Religion", "Staat", "Staat2", "Strasse", "PLZ", "Ort", "Ortsteil", "Telefon",
                     "Telefon2", "Telefon3", "Fax", "EMail", "OEPNV", "Linie", "Haltestelle"};
    // For each of EB1 and EB2 the nine contact fields, from "EB1Kategorie" to "EB2EMail".
    for (const char* eb : {"EB1", "EB2"})
      for (const char* f : {"Kategorie", "Anrede", "Vorname", "Name", "Strasse", "Ort", "Telefon", "Fax", "EMail"})
        l << QLatin1String(eb) + QLatin1String(f);
    l << QStringList{"Einschuljahr", "Einschuldatum", "Einschulschule", "Zugangdatum", "Zugangschule",
                     "Zugangstufe", "Abgangdatum", "Abgangschule", "Abgangstufe", "Schulform", "Stufe", "Klasse",
                     "Gruppe", "Klassenlehrer", "Betreuer", "ProfilNr", "Abschluss", "Ausbildungsberuf",
                     "Ausbildungsbetrieb", "Muttersprache", "Fremdsprachen", "Religionsunterricht", "WPF", "WF",
                     "AG", "FU", "Ganztagsangebote", "KursDE", "KursMA", "KursFS1", "KursFS2", "KursNW",
                     "Schulempfehlung", "SchulempfehlungSchule", "SchulempfehlungDatum", "NV", "MIK", "MHBG",
                     "Lernmittelpaket", "LMA_Zahlbetrag", "LMA_Entgelt", "LMA_Anmeldung", "LMA_Bezahlt",
                     "Kontoinhaber", "Bank", "IBAN", "BIC", "Bemerkung", "Bild"};
    // Columns the pupil import copies are appended only when not already listed, so no column
    // appears twice in the INSERT.
    for (const QString& s : SchuelerImportKopierliste())
      if (!l.contains(s)) l << s;
    return l;
  }();
  return list;
}

// The value of a column as the exported file stores it: a date column without a real date is NULL.
QVariant exportWert(const db::Query& q, const QString& AColumn) {
  // Only Date and DateTime columns are checked; any other value, blobs included, is passed on as
  // the query gives it.
  const db::FieldType t = q.fieldType(AColumn);
  if (t == db::FieldType::Date || t == db::FieldType::DateTime) {
    const QDate d = q.asDate(AColumn);
    // A date IstDatum rejects becomes a NULL variant, so the exported file holds NULL rather than
    // that date.
    return IstDatum(d) ? QVariant(d) : QVariant();
  }
  return q.value(AColumn);
}

// The German day.month.year text of a date column, or an empty text when IstDatum rejects the
// date.
QString datumText(const db::Query& q, const QString& AColumn) {
  const QDate d = q.asDate(AColumn);
  return IstDatum(d) ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// ---- dBase

struct DbfSpalte {
  // Name, type letter, length and decimals of the dBase field, as in {"Gebdatum", 'D', 8, 0}.
  files::DbfField field;
  // The pupil column the field is filled from; nullptr means the field name is the column name as
  // well.
  const char* column;
};

const QList<DbfSpalte>& dbfSpalten() {
  // Built once; the order of this list is the field order of every record.
  static const QList<DbfSpalte> list = [] {
    QList<DbfSpalte> l = {
        {{"SNR", 'C', 6, 0}, "SNR"},          {{"Name", 'C', 40, 0}, "Name"},
        {{"Vorname", 'C', 40, 0}, "Vorname"}, {{"Geschlecht", 'C', 1, 0}, "Geschlecht"},
        {{"Gebdatum", 'D', 8, 0}, "Geburtsdatum"}, {{"Gebort", 'C', 40, 0}, "Geburtsort"},
        {{"Staat", 'C', 4, 0}, "Staat"},      {{"Staat2", 'C', 4, 0}, "Staat2"},
        {{"Religion", 'C', 4, 0}, "Religion"}, {{"Schulform", 'C', 6, 0}, "Schulform"},
        {{"Stufe", 'N', 4, 0}, "Stufe"},      {{"Klasse", 'C', 16, 0}, "Klasse"},
        {{"Gruppe", 'C', 20, 0}, "Gruppe"},   {{"KLehrer", 'C', 20, 0}, "Klassenlehrer"},
        {{"Einschul_J", 'N', 4, 0}, "Einschuljahr"}, {{"Zugangdat", 'D', 8, 0}, "Zugangdatum"},
        {{"Strasse", 'C', 40, 0}, "Strasse"}, {{"PLZ", 'C', 8, 0}, "PLZ"},
        {{"Ort", 'C', 40, 0}, "Ort"},         {{"Ortsteil", 'C', 40, 0}, "Ortsteil"},
        {{"Telefon", 'C', 40, 0}, "Telefon"}, {{"Telefon2", 'C', 40, 0}, "Telefon2"},
        {{"Telefon3", 'C', 40, 0}, "Telefon3"}, {{"Fax", 'C', 40, 0}, "Fax"},
        {{"EMail", 'C', 40, 0}, "EMail"}};
    for (const char* eb : {"EB1", "EB2"}) {
      const QString p = QLatin1String(eb);
      // These entries have no column, so each reads the column named like its field, e.g.
      // EB1Anrede.
      l << DbfSpalte{{p + "Anrede", 'C', 8, 0}, nullptr} << DbfSpalte{{p + "Name", 'C', 40, 0}, nullptr}
        << DbfSpalte{{p + "Vorname", 'C', 40, 0}, nullptr} << DbfSpalte{{p + "Strasse", 'C', 60, 0}, nullptr}
        << DbfSpalte{{p + "Ort", 'C', 60, 0}, nullptr} << DbfSpalte{{p + "Telefon", 'C', 40, 0}, nullptr}
        << DbfSpalte{{p + "EMail", 'C', 60, 0}, nullptr};
    }
    return l;
  }();
  return list;
}

// ---- XML

enum class XmlArt { Text, Zahl, Bool, Datum, Dezimal };

struct XmlElement {
  QString element;
  QString column;
  // Decides in xmlWert how the column's value is turned into element text.
  XmlArt art;
};

// Child elements of a pupil in the order written, each only for a column the source has. Besides the
// elements of the pupil XML writer, the ones the readers take for the same columns ("Nichtversetzt",
// "Kindergarten", ...) are written too, so a file read back gives the pupils as they were.
const QList<XmlElement>& xmlElemente() {
  // Built once at the first call.
  static const QList<XmlElement> list = [] {
    QList<XmlElement> l = {{"Name", "Name", XmlArt::Text},
                           {"Vorname", "Vorname", XmlArt::Text},
                           {"Rufname", "Rufname", XmlArt::Text},
                           {"Geschlecht", "Geschlecht", XmlArt::Text},
                           {"Geburtsdatum", "Geburtsdatum", XmlArt::Datum}};
    for (const char* t : {"Geburtsort", "Staat", "Staat2", "Religion", "PLZ", "Ort", "Ortsteil", "Strasse", "Telefon",
                          "Telefon2", "Telefon3", "Fax", "EMail", "OEPNV", "Linie", "Haltestelle", "Schulform"})
      l << XmlElement{t, t, XmlArt::Text};
    l << XmlElement{"Stufe", "Stufe", XmlArt::Zahl};
    for (const char* t : {"Klasse", "Gruppe", "Ausbildungsberuf", "Ausbildungsbetrieb"})
      l << XmlElement{t, t, XmlArt::Text};
    l << XmlElement{"ProfilNr", "ProfilNr", XmlArt::Zahl} << XmlElement{"Einschuldatum", "Einschuldatum", XmlArt::Datum}
      << XmlElement{"Einschulschule", "Einschulschule", XmlArt::Text}
      << XmlElement{"Zugangdatum", "Zugangdatum", XmlArt::Datum}
      << XmlElement{"Zugangschule", "Zugangschule", XmlArt::Text}
      << XmlElement{"Zugangstufe", "Zugangstufe", XmlArt::Zahl}
      << XmlElement{"Abgangdatum", "Abgangdatum", XmlArt::Datum}
      << XmlElement{"Abgangstufe", "Abgangstufe", XmlArt::Zahl};
    for (const char* t : {"Abgangschule", "Abschluss", "Schulempfehlung", "Wiederholungen", "Religionsunterricht",
                          "Muttersprache", "Fremdsprachen", "AG", "WPF", "WF"})
      l << XmlElement{t, t, XmlArt::Text};
    // Two elements of the same name: Foerderunterricht from its own column and again from FU. Each
    // is written only when the source has its column.
    l << XmlElement{"Foerderunterricht", "Foerderunterricht", XmlArt::Text}
      << XmlElement{"Foerderunterricht", "FU", XmlArt::Text};
    for (const char* t : {"KursDE", "KursMA", "KursFS1", "KursFS2", "KursNW", "Ganztagsangebote", "Klassenlehrer",
                          "Betreuer"})
      l << XmlElement{t, t, XmlArt::Text};
    for (const char* eb : {"EB1", "EB2"})
      for (const char* f : {"Kategorie", "Anrede", "Name", "Vorname", "Strasse", "Ort", "Telefon", "Fax", "EMail"})
        l << XmlElement{QLatin1String(eb) + f, QLatin1String(eb) + f, XmlArt::Text};
    // Several columns are written under two names, e.g. NV as NV and as Nichtversetzt. A file read
    // back therefore carries the value under the element name each reader takes.
    l << XmlElement{"MAB", "MAB", XmlArt::Bool} << XmlElement{"NV", "NV", XmlArt::Bool}
      << XmlElement{"Nichtversetzt", "NV", XmlArt::Bool} << XmlElement{"MIK", "MIK", XmlArt::Bool}
      << XmlElement{"MHBG", "MHBG", XmlArt::Bool} << XmlElement{"Kindergarten", "MKiga", XmlArt::Bool}
      << XmlElement{"Vorklasse", "MVorklasse", XmlArt::Bool}
      << XmlElement{"Rueckstellung", "MRueckstellung", XmlArt::Bool}
      << XmlElement{"MFahrschueler", "MFahrschueler", XmlArt::Bool};
    for (const char* t : {"Kontoinhaber", "Bank", "IBAN", "BIC"}) l << XmlElement{t, t, XmlArt::Text};
    l << XmlElement{"Lernmittelpaket", "Lernmittelpaket", XmlArt::Zahl}
      << XmlElement{"LMA_Zahlbetrag", "LMA_Zahlbetrag", XmlArt::Zahl}
      << XmlElement{"LMA_Entgelt", "LMA_Entgelt", XmlArt::Dezimal}
      << XmlElement{"LMA_Anmeldung", "LMA_Anmeldung", XmlArt::Bool}
      << XmlElement{"LMA_Bezahlt", "LMA_Bezahlt", XmlArt::Bool} << XmlElement{"Bemerkung", "Bemerkung", XmlArt::Text};
    return l;
  }();
  return list;
}

QString xmlWert(const db::Query& q, const XmlElement& e) {
  const QString& column = e.column;
  // An empty number stays empty: as 0 it would read back as a value nobody gave.
  if ((e.art == XmlArt::Zahl || e.art == XmlArt::Dezimal) && q.isNull(column)) return {};
  // Every kind but Text returns from the switch; Text falls through to the plain string below.
  switch (e.art) {
    case XmlArt::Zahl:
      // A Zahl column that is not NULL, written as a decimal integer, e.g. Stufe 7 as "7".
      return QString::number(q.asInteger(column));
    case XmlArt::Bool:
      return q.asBool(column) ? QStringLiteral("true") : QStringLiteral("false");
    case XmlArt::Datum: {
      const QDate d = q.asDate(column);
      // A date IstDatum rejects is written as the fixed date 1899-12-30. Every date gets a
      // midnight time, e.g. "2012-04-03T00:00:00".
      return (IstDatum(d) ? d : QDate(1899, 12, 30)).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("T00:00:00");
    }
    case XmlArt::Dezimal:
      // Always two decimals with a point, e.g. 12.5 as "12.50".
      return QString::number(q.asFloat(column), 'f', 2);
    case XmlArt::Text:
      break;
  }
  return q.asString(column);
}

// A text element whose carriage returns survive reading (a parser turns a literal CR LF into LF);
// characters XML cannot carry at all are left out.
void writeTextElement(QXmlStreamWriter& AXml, const QString& AName, const QString& AText) {
  AXml.writeStartElement(AName);
  QString part;
  // Text is gathered into runs between carriage returns, so each CR can be written as a character
  // reference.
  for (const QChar c : AText) {
    if (c == QLatin1Char('\r')) {
      AXml.writeCharacters(part);
      part.clear();
      // Each CR becomes the reference &#13;, which a parser keeps: "a\r\nb" is written as "a",
      // &#13;, then "\nb".
      AXml.writeEntityReference(QStringLiteral("#13"));
    } else if (c.unicode() >= 0x20 || c == QLatin1Char('\n') || c == QLatin1Char('\t')) {
      part += c;
    }
  }
  AXml.writeCharacters(part);
  AXml.writeEndElement();
}

// Base64 in lines of 76 characters joined by LF, e.g. 100 bytes give 136 characters in lines of 76
// and 60.
QString base64Zeilen(const QByteArray& ABytes) {
  const QByteArray b64 = ABytes.toBase64();
  QStringList lines;
  for (qsizetype at = 0; at < b64.size(); at += 76) lines << QString::fromLatin1(b64.mid(at, 76));
  return lines.join(QLatin1Char('\n'));
}

// ---- text table and workbook

const QStringList kCsvSpalten = {
    "SNR",        "Name",          "Vorname",       "Geschlecht",   "Geburtsdatum", "Geburtsort",  "Staat",
    "Staat2",     "Religion",      "Strasse",       "PLZ",          "Ort",          "Ortsteil",    "Telefon",
    "Telefon2",   "Telefon3",      "Fax",           "EMail",        "Schulform",    "Stufe",       "Klasse",
    "Einschuljahr", "Zugangdatum", "Abgangdatum",   "Abschluss",    "Muttersprache", "Fremdsprachen",
    "Religionsunterricht", "AG",   "WPF",           "WF",           "EB1Anrede",    "EB1Name",     "EB1Vorname",
    "EB2Anrede",  "EB2Name",       "EB2Vorname"};

// The workbook headings. kXlsSpalten names the column for each heading at the same index, e.g.
// "Einschulung" at index 20 reads Einschuldatum; both lists have 29 entries.
const QStringList kXlsKopf = {"Name",      "Vorname",     "Geschlecht", "Geburtsdatum",    "Staat",     "Staat 2",
                              "Religion",  "Schulform",   "Stufe",      "Klasse",          "NV",        "Strasse",
                              "PLZ",       "Ort",         "Ortsteil",   "Telefon",         "Telefon 2", "Telefon 3",
                              "Fax",       "E-Mail",      "Einschulung", "Zugangdatum",    "Zugangschule",
                              "Abgangdatum", "Abgangschule", "Schulempfehlung", "Abschluss", "Ausbildungsberuf",
                              "Klassenlehrer"};
const QStringList kXlsSpalten = {"Name",      "Vorname",       "Geschlecht",   "Geburtsdatum", "Staat",
                                 "Staat2",    "Religion",      "Schulform",    "Stufe",        "Klasse",
                                 "NV",        "Strasse",       "PLZ",          "Ort",          "Ortsteil",
                                 "Telefon",   "Telefon2",      "Telefon3",     "Fax",          "EMail",
                                 "Einschuldatum", "Zugangdatum", "Zugangschule", "Abgangdatum", "Abgangschule",
                                 "Schulempfehlung", "Abschluss", "Ausbildungsberuf", "Klassenlehrer"};

// Values as the text table shows them: dates German, numbers without the zero of an empty number.
QString zellText(const db::Query& q, const QString& AColumn) {
  // NULL is empty whatever the column type, so an empty Stufe is not shown as 0.
  if (q.isNull(AColumn)) return QString();
  const db::FieldType t = q.fieldType(AColumn);
  // Dates go through datumText, so an invalid date is empty too.
  if (t == db::FieldType::Date || t == db::FieldType::DateTime) return datumText(q, AColumn);
  return q.asString(AColumn);
}

}  // namespace

// Every query of this object, including the counts, uses this statement, nested as a subquery
// where needed.
TKLSchuelerExport::TKLSchuelerExport(const QString& AQuelleSQL) : FQuelleSQL(AQuelleSQL) {}

// Opens the source on the data file's connection. On failure Fehler is set and false returned, so
// a caller can return the result directly.
bool TKLSchuelerExport::openQuelle(db::Query& AQuery) {
  AQuery.setConnection(&dmData->DBConnection);
  AQuery.setSql(FQuelleSQL);
  if (AQuery.open()) return true;
  return fail(QStringLiteral("Die Schülerdaten können nicht gelesen werden."));
}

QString TKLSchuelerExport::NichtEnthalten() const {
  // Counts the rows of a table whose column points at a pupil of the source. The source must
  // therefore select an ID column, and a failed count counts as 0.
  const auto anzahl = [this](const char* ATabelle, const char* ASpalte) -> qint64 {
    db::Query q(&dmData->DBConnection, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 IN (SELECT ID FROM (%3))")
                                           .arg(QLatin1String(ATabelle), QLatin1String(ASpalte), FQuelleSQL));
    return q.open() && !q.eof() ? q.valueAt(0).toLongLong() : 0;
  };
  const qint64 dokumente = anzahl("Dokumente", "PID");
  const qint64 noten = anzahl("Notensammlung", "SID");
  // Both counts 0 means there is nothing to say, and the text is empty.
  if (dokumente == 0 && noten == 0) return {};
  QStringList teile;
  // Singular or plural by count, e.g. "1 Dokument und 3 Noteneinträge".
  if (dokumente > 0) teile << QStringLiteral("%1 %2").arg(dokumente).arg(dokumente == 1 ? "Dokument" : "Dokumente");
  if (noten > 0) teile << QStringLiteral("%1 %2").arg(noten).arg(noten == 1 ? "Noteneintrag" : "Noteneinträge");
  return QStringLiteral("Nicht in der Datei: %1 dieser Schüler. Eine Schülerdatei enthält nur die Stammdaten (je nach "
                        "Format mit Foto); Noten gehen mit \"Datenexport Zeugnisdaten\", Noten und Dokumente "
                        "zusammen mit einer KLW Kladdedatei mit.")
      .arg(teile.join(QStringLiteral(" und ")));
}

int TKLSchuelerExport::Anzahl() const {
  db::Query q(&dmData->DBConnection, QStringLiteral("SELECT COUNT(*) FROM (") + FQuelleSQL + QStringLiteral(")"));
  // -1 when the count fails, so the caller can tell it from a source with no pupils.
  if (!q.open() || q.eof()) return -1;
  return int(q.valueAt(0).toLongLong());
}

// Always returns false, so an export can end with return fail(...).
bool TKLSchuelerExport::fail(const QString& AText) {
  Fehler = AText;
  return false;
}

bool TKLSchuelerExport::schreiben(const std::function<bool(const QString&)>& AWrite) {
  QString error;
  if (sys::writeReplacing(FFileName, AWrite, &error)) return true;
  // A reason the writer already put into Fehler stays; only without one is the general text with
  // writeReplacing's reason used.
  if (Fehler.isEmpty()) Fehler = QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden. %2").arg(FFileName, error);
  return false;
}

bool TKLSchuelerExport::ExportAustausch(const QString& APassword) {
  Fehler.clear();
  if (FFileName.isEmpty()) return false;
  TAustauschExport exp;
  exp.Datei = FFileName;
  exp.Passwort = APassword;
  // Only the pupil part, without the file information, restricted by the data file's current
  // search filter.
  exp.Teile = atSchueler;
  exp.Dateiinfo = false;
  exp.Suchtext = dmData->ADBFilterStr;
  TAustauschLog log;
  QString sqliteFehler;
  // Of the SQLite errors reported during the export, only the first is kept, as its
  // AustauschFehlertext.
  const TAustauschErgebnis ergebnis = ExportAustauschdatei(exp, log, [&sqliteFehler](int ACode, const QString&) {
    if (sqliteFehler.isEmpty()) sqliteFehler = AustauschFehlertext(ACode);
  });
  if (!ergebnis.ok()) {
    // A file problem, when there is one, is shown alone instead of the list of errors, followed by
    // the first SQLite error.
    QStringList zeilen = ergebnis.Dateiproblem.isEmpty() ? ergebnis.fehler : QStringList{ergebnis.Dateiproblem};
    if (!sqliteFehler.isEmpty()) zeilen << sqliteFehler;
    return fail(QStringLiteral("Die Datenaustauschdatei konnte nicht geschrieben werden.\n") + zeilen.join('\n'));
  }
  return true;
}

bool TKLSchuelerExport::ExportSQLite() {
  Fehler.clear();
  if (FFileName.isEmpty()) return false;
  db::Query quelle;
  if (!openQuelle(quelle)) return false;
  return schreiben([&](const QString& temp) {
    QStringList spalten;
    db::Connection conn;
    // Keeps the first error message of the new connection in Fehler. The final failure text can
    // then name it.
    conn.events.onError = [this](int, const QString& message) {
      if (Fehler.isEmpty()) Fehler = message;
    };
    // When the pending file cannot be opened, the connection's file problem is preferred to the
    // general text.
    if (!conn.open(temp, QString(), true))
      return fail(conn.fileProblem().isEmpty() ? QStringLiteral("Die Datei \"%1\" kann nicht angelegt werden.").arg(FFileName)
                                               : conn.fileProblem());
    // A full or write-protected disk is said as such, not as the step it stopped.
    const auto failed = [this, &conn](const QString& AText) {
      return fail(conn.fileProblem().isEmpty() ? AText : conn.fileProblem());
    };
    if (!conn.exec(QLatin1String(kCreateSchueler))) return failed(QStringLiteral("Fehler beim Erzeugen der Tabelle Export Schueler"));
    QSet<QString> ziel;
    for (const db::ColumnInfo& c : conn.columns(QStringLiteral("Schueler"))) ziel << c.name;
    // Only columns that both the source and the created table have are copied. A column the source
    // lacks stays NULL in the file.
    for (const QString& s : sqliteSpalten())
      if (quelle.hasField(s) && ziel.contains(s)) spalten << s;
    QStringList names, params;
    for (const QString& s : spalten) {
      names << QLatin1Char('"') + s + QLatin1Char('"');
      params << QLatin1Char(':') + s;
    }
    // Parameters carry the column names, e.g. "Name" binds :Name.
    db::Query ins(&conn, QStringLiteral("INSERT INTO Schueler (%1) VALUES (%2)").arg(names.join(','), params.join(',')));
    // All rows are inserted in one transaction; the loop stops at the first failed insert.
    bool ok = conn.begin();
    for (; ok && !quelle.eof(); quelle.next()) {
      for (const QString& s : spalten) ins.setParam(s, exportWert(quelle, s));
      ok = ins.execute();
    }
    ins.close();
    ok = ok && conn.commit();
    if (!ok) {
      // Rolled back only while the transaction is still open.
      if (conn.inTransaction()) conn.rollback();
      const QString problem = conn.fileProblem();
      conn.close();
      // A file problem is preferred; otherwise the text names the first error the connection
      // reported.
      return fail(!problem.isEmpty() ? problem : QStringLiteral("Die Schülerdaten konnten nicht vollständig geschrieben werden: ") + Fehler);
    }
    conn.close();
    return true;
  });
}

bool TKLSchuelerExport::ExportDBF() {
  Fehler.clear();
  Hinweis.clear();
  if (FFileName.isEmpty()) return false;
  // Pupils with a letter the table's code page lacks ("Ł", "ễ"): it is written as "?", and said.
  QStringList ersetzt;
  QStringList gekuerzt;  // "Name, Vorname: Feld (40 von 52 Zeichen)"
  db::Query quelle;
  if (!openQuelle(quelle)) return false;
  // The writer builds the table beside its target and puts it in place in close().
  QList<files::DbfField> fields;
  // The field list comes from the same table the values are taken from below, so record and layout
  // agree.
  for (const DbfSpalte& s : dbfSpalten()) fields << s.field;
  files::DbfWriter w;
  if (!w.create(FFileName, fields))
    return fail(QStringLiteral("Die dBase-Datei \"%1\" kann nicht angelegt werden. ").arg(FFileName) + w.error());
  for (; !quelle.eof(); quelle.next()) {
    QVariantList values;
    QString schueler;  // "Name, Vorname", once a value of the pupil needs naming
    // The pupil's "Name, Vorname" is built at most once per row, and only when a value needs
    // naming.
    const auto genannt = [&]() -> const QString& {
      if (schueler.isEmpty())
        schueler = quelle.asString(QStringLiteral("Name")) + QStringLiteral(", ") + quelle.asString(QStringLiteral("Vorname"));
      return schueler;
    };
    for (const DbfSpalte& s : dbfSpalten()) {
      // An entry without a column reads the column named like its field.
      const QString column = s.column ? QLatin1String(s.column) : s.field.name;
      // A missing column or a NULL value gives an empty field of any type.
      if (!quelle.hasField(column) || quelle.isNull(column)) {
        values << QVariant();
      } else if (s.field.type == 'D') {
        const QDate d = quelle.asDate(column);
        // A date IstDatum rejects is written empty.
        values << (IstDatum(d) ? QVariant(d) : QVariant());
      } else if (s.field.type == 'N') {
        // Number fields take the integer value.
        values << quelle.asInteger(column);
      } else {
        const QString text = quelle.asString(column);
        // A pupil is listed once, however many of his texts hold letters code page 850 lacks.
        if (!files::fitsCp850(text) && !ersetzt.contains(genannt())) ersetzt << genannt();
        // The writer cuts a text to its field: every value cut is named.
        DbaseGekuerzt(gekuerzt, genannt(), s.field.name, s.field.length, text);
        values << text;
      }
    }
    // On a failed append the table being built is discarded and the failure is reported with the
    // writer's error.
    if (!w.append(values)) {
      w.discard();
      return fail(QStringLiteral("Die Schülerdaten konnten nicht vollständig in die dBase-Datei \"%1\" geschrieben "
                                 "werden: ")
                      .arg(FFileName) +
                  w.error());
    }
  }
  if (!w.close())
    return fail(QStringLiteral("Die dBase-Datei \"%1\" kann nicht gespeichert werden. ").arg(FFileName) + w.error());
  // Hinweis shortens the lists (five pupils, thirty cut values) while HinweisGanz holds all of
  // them; each joins its two texts with a blank line.
  Hinweis = AddStrSep(DbaseErsetztText(ersetzt, QStringLiteral("Daten")), DbaseGekuerztText(gekuerzt),
                      QStringLiteral("\n\n"));
  HinweisGanz = AddStrSep(DbaseErsetztText(ersetzt, QStringLiteral("Daten"), true), DbaseGekuerztText(gekuerzt, true),
                          QStringLiteral("\n\n"));
  return true;
}

void DbaseGekuerzt(QStringList& AGekuerzt, const QString& AWer, const QString& AFeld, int ALength, const QString& AText) {
  // Measured in code page 850 bytes, which is what the field length counts, but the report gives
  // the text's characters. A 52-character name in a 40-character field gives "Name, Vorname: Name
  // (40 von 52 Zeichen)".
  if (files::toCp850(AText).size() <= ALength) return;
  AGekuerzt << QStringLiteral("%1: %2 (%3 von %4 Zeichen)").arg(AWer, AFeld).arg(ALength).arg(AText.size());
}

QString DbaseGekuerztText(QStringList AGekuerzt, bool AAlle) {
  const qsizetype anzahl = AGekuerzt.size();
  if (anzahl == 0) return {};
  constexpr qsizetype kGenannt = 30;  // a longer list would leave the screen
  // E.g. 45 values keep the first 30 and "… und 15 weitere", while the count in the text stays 45.
  if (anzahl > kGenannt && !AAlle) AGekuerzt = AGekuerzt.mid(0, kGenannt) << QStringLiteral("… und %1 weitere").arg(anzahl - kGenannt);
  return QStringLiteral("Die Felder einer dBase-Datei haben eine feste Länge: %1 %2 deshalb gekürzt gespeichert:\n%3\n"
                        "Als CSV-, XML- oder Excel-Datei bleiben sie vollständig.")
      .arg(anzahl)
      .arg(anzahl == 1 ? QStringLiteral("Wert wurde") : QStringLiteral("Werte wurden"))
      .arg(AGekuerzt.join(QLatin1Char('\n')));
}

QString DbaseErsetztText(QStringList ASchueler, const QString& AWo, bool AAlle) {
  if (ASchueler.isEmpty()) return {};
  const qsizetype n = ASchueler.size();
  // n is counted before the list is shortened to five names and "…". The "n" suffix makes
  // "Schülern" for more than one pupil, e.g. "von 1 Schüler" but "von 3 Schülern".
  if (n > 5 && !AAlle) ASchueler = ASchueler.mid(0, 5) << QStringLiteral("…");
  return QStringLiteral("Eine dBase-Datei kennt nur die Zeichen der Codepage 850: In den %1 von %2 Schüler%3 stehen "
                        "deshalb „?“ statt einzelner Zeichen (%4). Als CSV-, XML- oder Excel-Datei bleiben alle "
                        "Zeichen erhalten.")
      .arg(AWo)
      .arg(n)
      .arg(n == 1 ? QString() : QStringLiteral("n"))
      .arg(ASchueler.join(QStringLiteral("; ")));
}

bool TKLSchuelerExport::ExportXML() {
  Fehler.clear();
  if (FFileName.isEmpty()) return false;
  db::Query quelle;
  if (!openQuelle(quelle)) return false;
  return schreiben([&](const QString& APending) {
  QFile file(APending);
  // A pending file that cannot be opened gives false, and schreiben then explains it.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  QXmlStreamWriter xml(&file);
  xml.setAutoFormatting(true);
  xml.setAutoFormattingIndent(-1);  // one tab per level
  xml.writeStartDocument();
  xml.writeStartElement(QStringLiteral("KLW-Schule"));
  xml.writeTextElement(QStringLiteral("Programm"), KLProgName());
  xml.writeTextElement(QStringLiteral("Programmversion"), klProg ? klProg->PVersion : QString());
  // An empty Schule element stands between the program details and the pupils.
  xml.writeEmptyElement(QStringLiteral("Schule"));
  xml.writeStartElement(QStringLiteral("Schueler"));
  for (; !quelle.eof(); quelle.next()) {
    // The wait information shows the current pupil's name and is hidden after the last pupil.
    if (klProg) klProg->ShowWaitInfo(quelle.asString(QStringLiteral("Name")));
    xml.writeStartElement(QStringLiteral("Schuelerdaten"));
    // ID is always written; SNR only when the source has that column.
    xml.writeAttribute(QStringLiteral("ID"), quelle.asString(QStringLiteral("ID")));
    if (quelle.hasField(QStringLiteral("SNR"))) xml.writeAttribute(QStringLiteral("SNR"), quelle.asString(QStringLiteral("SNR")));
    // Elements follow the order of xmlElemente, and only for columns the source has. The pairs
    // sharing an element name therefore give two elements.
    for (const XmlElement& e : xmlElemente())
      if (quelle.hasField(e.column)) writeTextElement(xml, e.element, xmlWert(quelle, e));
    const QByteArray bild = quelle.asBlob(QStringLiteral("Bild"));
    // A pupil without a photo gets no Bild element.
    if (!bild.isEmpty()) xml.writeTextElement(QStringLiteral("Bild"), base64Zeilen(bild));
    xml.writeEndElement();
  }
  xml.writeEndDocument();
  if (klProg) klProg->HideWaitInfo();
  // schreiben() says why, with the disk's reason when it is full.
  return !xml.hasError() && file.flush();
  });
}

QString CsvFormatText(files::TextEncoding AEncoding) {
  // Only Cp1252 is described as ANSI; every other encoding is described as UTF-8 with a byte-order
  // mark.
  const QString zeichensatz = AEncoding == files::TextEncoding::Cp1252
                                  ? QStringLiteral("Windows-1252 (ANSI)")
                                  : QStringLiteral("UTF-8 mit Byte-Order-Mark (BOM)");
  return QStringLiteral("Zeichensatz: %1, Trennzeichen: Semikolon (;). Werte mit Semikolon, Anführungszeichen oder "
                        "Zeilenumbruch und Texte, die eine Tabellenkalkulation als Zahl oder Datum lesen würde "
                        "(Postleitzahlen mit führender Null, Telefonnummern), stehen in Anführungszeichen: Lassen Sie "
                        "beim Öffnen Felder in Anführungszeichen als Text einlesen, dann bleiben sie, wie sie sind.")
      .arg(zeichensatz);
}

bool TKLSchuelerExport::ExportCSV() {
  Fehler.clear();
  Format.clear();
  if (FFileName.isEmpty()) return false;
  // The same pupils as every other format: those of the source.
  db::Query q;
  if (!openQuelle(q)) return false;
  // The header line uses the column names of kCsvSpalten, which are also the columns read from
  // each row.
  QString text = files::csvLine(kCsvSpalten);
  // Texts a spreadsheet would read as numbers or dates (postcodes with their leading zero, telephone
  // numbers, "12.5.") are quoted: a spreadsheet told to take quoted fields as text keeps them. The
  // number and date columns stay unquoted, to be read as such.
  const auto feld = [](const QString& ASpalte, const QString& AWert) {
    // These columns go through csvField, all others through csvTextField.
    static const QStringList kZahlen = {"SNR", "Geburtsdatum", "Stufe", "Einschuljahr", "Zugangdatum", "Abgangdatum"};
    return kZahlen.contains(ASpalte) ? files::csvField(AWert) : files::csvTextField(AWert);
  };
  for (; !q.eof(); q.next()) {
    QStringList values;
    for (const QString& s : kCsvSpalten) values << feld(s, zellText(q, s));
    // Records end with CR LF, and the whole file is built in memory before it is written.
    text += values.join(QLatin1Char(';')) + QStringLiteral("\r\n");
  }
  // UTF-8 with a byte-order mark, which spreadsheets and current programs read without asking: a
  // Windows-1252 file that a UTF-8 desktop opens as UTF-8 and saves loses every umlaut.
  const QByteArray daten = QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
  // Set before the write, so Format is filled even when writing then fails.
  Format = CsvFormatText(files::TextEncoding::Utf8Bom);
  return schreiben([&daten](const QString& APending) {
    QFile file(APending);
    // A short write counts as failure, as does a failed open or flush.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(daten) == daten.size() && file.flush();
  });
}

bool TKLSchuelerExport::ExportXLS() {
  Fehler.clear();
  if (FFileName.isEmpty()) return false;
  db::Query quelle;
  if (!openQuelle(quelle)) return false;
  files::WorkbookSheet sheet;
  sheet.name = QStringLiteral("Schülerdaten");
  sheet.firstRowHeightPx = 35;
  // Thirty widths of 80 px for 29 columns. Name and Vorname get 100 px; Strasse, Ort, Ortsteil,
  // Zugangschule and Abgangschule get 200 px; Telefon gets 150 px.
  for (int c = 0; c < 30; ++c) sheet.columnWidthsPx << 80;
  sheet.columnWidthsPx[0] = sheet.columnWidthsPx[1] = 100;
  for (int c : {11, 13, 14, 22, 24}) sheet.columnWidthsPx[c] = 200;
  sheet.columnWidthsPx[15] = 150;
  sheet.rows << kXlsKopf;
  // Birth date, Einschulung, Zugangdatum, Abgangdatum sort as dates and Stufe as a number; postcodes
  // and telephone numbers stay text with their leading zeros.
  sheet.dateColumns = {3, 20, 21, 23};
  sheet.numberColumns = {8};
  for (; !quelle.eof(); quelle.next()) {
    QStringList row;
    for (const QString& s : kXlsSpalten) {
      // NV is shown as "X" when set and empty otherwise.
      if (s == QLatin1String("NV"))
        row << (quelle.asBool(s) ? QStringLiteral("X") : QString());
      else
        row << zellText(quelle, s);
    }
    sheet.rows << row;
  }
  QString error;
  // writeWorkbook writes the target itself rather than through schreiben, and its error text
  // becomes Fehler.
  return files::writeWorkbook(FFileName, sheet, &error) || fail(error);
}
