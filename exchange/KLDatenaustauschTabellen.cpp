/*
 * Describes the tables of an exchange file as column lists and builds the SQL that creates and
 * fills them. Each Spalten… function returns a static list that is built on its first call and
 * then returned by reference every time. CreateTable turns such a list into the table's
 * definition. SpaltenNamen and Gemeinsam narrow a wanted list down to the columns a given file's
 * table really has. InsertSql and WertKopieren then build and bind one named parameter per
 * remaining column, row by row.
 */
#include "exchange/KLDatenaustauschTabellen.h"

#include "core/KLDB.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/RecordReader.h"
#include "platform/db/SqlText.h"

namespace austausch {

const QList<Spalte>& SpaltenEinstellungen() {
  // A setting row has a value column for each declared type (VS text, VI big integer, VB boolean,
  // VF float, VD date, VT time, VDT timestamp, VC money, VTXT text, VBLB blob) beside its key
  // columns Kategorie and Name; the list order is the column order CreateTable writes.
  static const QList<Spalte> s{
      {"ID", "INTEGER PRIMARY KEY"}, {"ParentID", "INTEGER"}, {"Nr", "INTEGER"},        {"Kategorie", "VARCHAR(40)"},
      {"Name", "VARCHAR(150)"},      {"Typ", "INTEGER"},      {"POS", "INTEGER"},       {"Statistik", "INTEGER"},
      {"Aktiv", "BOOLEAN"},          {"Standard", "BOOLEAN"}, {"Feldname", "VARCHAR(60)"}, {"VS", "VARCHAR(250)"},
      {"VI", "BIGINT"},              {"VB", "BOOLEAN"},       {"VF", "FLOAT"},          {"VD", "DATE"},
      {"VT", "TIME"},                {"VDT", "TIMESTAMP"},    {"VC", "MONEY"},          {"VTXT", "TEXT"},
      {"VBLB", "BLOB"}};
  // The list is a function-local static, so the returned reference stays valid to the end of the
  // program and every caller sees the same list.
  return s;
}

// The pupil table carries Rufname and Herkunftsland as well, so that a round trip keeps every pupil
// column of the data file except the local ones (mark, lock, status, subject-list number).
const QList<Spalte>& SpaltenSchueler() {
  // The type texts go into CREATE TABLE unchanged, so SQLite's own rules for type names decide
  // each column's affinity (BOOLEAN and DATE, for instance, get numeric affinity).
  static const QList<Spalte> s{
      {"ID", "INTEGER PRIMARY KEY"},
      {"GUID", "VARCHAR(80)"},
      {"SIDCode", "VARCHAR(80)"},
      {"SNR", "INTEGER"},
      {"Status", "INT"},
      {"M", "BOOLEAN"},
      {"Name", "VARCHAR(60)"},
      {"Vorname", "VARCHAR(60)"},
      {"Rufname", "VARCHAR(60)"},
      {"Geschlecht", "VARCHAR(1)"},
      {"Geburtsdatum", "DATE"},
      {"Geburtsort", "VARCHAR(80)"},
      {"Religion", "VARCHAR(6)"},
      {"Staat", "VARCHAR(5)"},
      {"Staat2", "VARCHAR(5)"},
      {"Herkunftsland", "VARCHAR(20)"},
      {"Strasse", "VARCHAR(80)"},
      {"PLZ", "VARCHAR(10)"},
      {"Ort", "VARCHAR(80)"},
      {"Ortsteil", "VARCHAR(80)"},
      {"Telefon", "VARCHAR(40)"},
      {"Telefon2", "VARCHAR(40)"},
      {"Telefon3", "VARCHAR(40)"},
      {"Fax", "VARCHAR(40)"},
      {"EMail", "VARCHAR(80)"},
      {"OEPNV", "VARCHAR(40)"},
      {"EB1Kategorie", "VARCHAR(20)"},
      {"EB1Anrede", "VARCHAR(8)"},
      {"EB1Name", "VARCHAR(40)"},
      {"EB1Vorname", "VARCHAR(60)"},
      {"EB1Geschlecht", "VARCHAR(1)"},
      {"EB1Geburtsdatum", "DATE"},
      {"EB1Strasse", "VARCHAR(80)"},
      {"EB1Ort", "VARCHAR(80)"},
      {"EB1Telefon", "VARCHAR(20)"},
      {"EB1Telefon2", "VARCHAR(20)"},
      {"EB1Fax", "VARCHAR(20)"},
      {"EB1EMail", "VARCHAR(40)"},
      {"EB2Kategorie", "VARCHAR(20)"},
      {"EB2Anrede", "VARCHAR(8)"},
      {"EB2Name", "VARCHAR(60)"},
      {"EB2Vorname", "VARCHAR(60)"},
      {"EB2Geschlecht", "VARCHAR(1)"},
      {"EB2Geburtsdatum", "DATE"},
      {"EB2Strasse", "VARCHAR(80)"},
      {"EB2Ort", "VARCHAR(80)"},
      {"EB2Telefon", "VARCHAR(20)"},
      {"EB2Telefon2", "VARCHAR(20)"},
      {"EB2Fax", "VARCHAR(20)"},
      {"EB2EMail", "VARCHAR(40)"},
      {"Einschuljahr", "INT"},
      {"Einschuldatum", "DATE"},
      {"Einschulschule", "VARCHAR(40)"},
      {"Zugangdatum", "DATE"},
      {"Zugangstufe", "INT"},
      {"Zugangschule", "VARCHAR(40)"},
      {"Abgangdatum", "DATE"},
      {"Abgangstufe", "INT"},
      {"Abgangschule", "VARCHAR(40)"},
      {"Wiederholungen", "VARCHAR(25)"},
      {"Abschluss", "VARCHAR(6)"},
      {"Schulempfehlung", "VARCHAR(8)"},
      {"SchulempfehlungSchule", "VARCHAR(40)"},
      {"SchulempfehlungDatum", "DATE"},
      {"SchulempfehlungSJ", "VARCHAR(10)"},
      {"SchulempfehlungText", "TEXT"},
      {"Schulform", "VARCHAR(16)"},
      {"Profil", "VARCHAR(16)"},
      {"ProfilNr", "INT"},
      {"Stufe", "INT"},
      {"Klasse", "VARCHAR(25)"},
      {"Gruppe", "VARCHAR(25)"},
      {"Klassenlehrer", "VARCHAR(40)"},
      {"Betreuer", "VARCHAR(40)"},
      {"NV", "BOOLEAN"},
      {"MIK", "BOOLEAN"},
      {"MHBG", "BOOLEAN"},
      {"MKiga", "BOOLEAN"},
      {"MVorklasse", "BOOLEAN"},
      {"MRueckstellung", "BOOLEAN"},
      {"MFahrschueler", "BOOLEAN"},
      {"Ausbildungsberuf", "VARCHAR(60)"},
      {"Ausbildungsbetrieb", "VARCHAR(60)"},
      {"FaecherlisteID", "INTEGER"},
      {"Religionsunterricht", "VARCHAR(4)"},
      {"Muttersprache", "VARCHAR(6)"},
      {"Fremdsprachen", "VARCHAR(20)"},
      {"WPF", "VARCHAR(25)"},
      {"WF", "VARCHAR(25)"},
      {"AG", "VARCHAR(25)"},
      {"FU", "VARCHAR(25)"},
      {"Ganztagsangebote", "VARCHAR(60)"},
      {"KursDE", "VARCHAR(6)"},
      {"KursMA", "VARCHAR(6)"},
      {"KursFS1", "VARCHAR(6)"},
      {"KursFS2", "VARCHAR(6)"},
      {"KursNW", "VARCHAR(6)"},
      {"Bemerkung", "TEXT"},
      {"Bild", "BLOB"},
      {"Zusatzdaten", "TEXT"},
      {"Zeugnisformular", "VARCHAR(200)"}};
  return s;
}

const QList<Spalte>& SpaltenNotensammlung() {
  // Beside the grade itself each row carries its pupil's number, name, first name, gender, birth
  // date, birth place, school form, level and class under S-prefixed names, so a reader can find
  // the pupil without the writer's IDs; the mixed spelling "Integer" is the same type to SQLite.
  static const QList<Spalte> s{
      {"ID", "INTEGER PRIMARY KEY"}, {"SID", "INTEGER"},          {"ZID", "INTEGER"},         {"FID", "INTEGER"},
      {"SNR", "Integer"},            {"SNAME", "VARCHAR(60)"},    {"SVORNAME", "VARCHAR(60)"}, {"SGESCHLECHT", "VARCHAR(1)"},
      {"SGEBDATUM", "DATE"},         {"SGEBORT", "VARCHAR(60)"},  {"SSCHULFORM", "VARCHAR(16)"}, {"SSTUFE", "INTEGER"},
      {"SKLASSE", "VARCHAR(60)"},    {"Nummer", "INTEGER"},       {"SJ", "INTEGER"},          {"HJ", "INTEGER"},
      {"FachKZ", "VARCHAR(25)"},     {"FachName", "VARCHAR(150)"}, {"Note", "VARCHAR(40)"},   {"Note_I", "INTEGER"},
      {"Kurs", "VARCHAR(4)"},        {"Anmerkung", "VARCHAR(4)"}, {"Text", "TEXT"},           {"Bemerkung", "TEXT"},
      {"Art", "INTEGER"},            {"Lehrer", "VARCHAR(6)"},    {"Gruppe", "VARCHAR(16)"},  {"Block", "INTEGER"},
      {"Wertung", "INTEGER"},        {"Dauer", "NUMERIC"},        {"Wochenstunden", "NUMERIC"}, {"Datum", "DATE"}};
  return s;
}

const QList<Spalte>& SpaltenDokumente() {
  // Unlike the other tables, the document ID is AUTOINCREMENT, so SQLite does not hand out again
  // the ID of a deleted last row.
  static const QList<Spalte> s{
      {"ID", "INTEGER PRIMARY KEY AUTOINCREMENT"},
      {"PID", "INTEGER"},
      {"SID", "INTEGER"},
      {"SNR", "INTEGER"},
      {"SNAME", "VARCHAR(60)"},
      {"SVORNAME", "VARCHAR(60)"},
      {"SGESCHLECHT", "VARCHAR(1)"},
      {"SGEBDATUM", "DATE"},
      {"SGEBORT", "VARCHAR(60)"},
      {"Nr", "INTEGER"},
      {"GUID", "VARCHAR(80)"},
      {"Kategorie", "VARCHAR(100)"},
      {"Typ", "VARCHAR(10)"},
      {"Bezeichnung", "VARCHAR(150)"},
      {"Daten", "BLOB"},
      {"Bemerkung", "TEXT"},
      {"Ersteller", "VARCHAR(100)"},
      {"Bearbeiter", "VARCHAR(10)"},
      {"M", "BOOLEAN"},
      {"MI", "INTEGER"},
      {"Status", "INTEGER"},
      {"DatumE", "DATE"},
      {"DatumB", "DATE"},
      {"DatumV", "DATE"}};
  return s;
}

const QList<Spalte>& SpaltenTB() {
  static const QList<Spalte> s{{"ID", "INTEGER PRIMARY KEY"}, {"SammlungID", "INTEGER"},    {"GruppeID", "INTEGER"},
                               {"Nummer", "INTEGER"},         {"KZ", "VARCHAR(100)"},       {"CODE", "VARCHAR(100)"},
                               {"Fachbereich", "VARCHAR(100)"}, {"Wertung", "INTEGER"},     {"Text", "TEXT"}};
  return s;
}

const QList<Spalte>& SpaltenFormulare() {
  static const QList<Spalte> s{
      {"ID", "INTEGER PRIMARY KEY"}, {"FormularNr", "INTEGER"},   {"FormularCode", "VARCHAR(100)"},
      {"SammlungID", "INTEGER"},     {"Kategorie", "VARCHAR(100)"}, {"Gruppe", "VARCHAR(100)"},
      {"GruppeID", "INTEGER"},       {"ParentID", "INTEGER"},     {"Name", "VARCHAR(100)"},
      {"TYP", "VARCHAR(10)"},        {"Formular", "BLOB"},        {"Bemerkung", "TEXT"},
      {"Vorschrift", "VARCHAR(100)"}, {"Aktiv", "BOOLEAN"},       {"Standard", "BOOLEAN"},
      {"POS", "INTEGER"},            {"M", "Boolean"},            {"DatumE", "DATETIME"},
      {"DatumB", "DATETIME"},        {"Ersteller", "VARCHAR(100)"}, {"GruppeA", "VARCHAR(25)"},
      {"GruppeB", "VARCHAR(25)"}};
  return s;
}

const QList<Spalte>& SpaltenFaecher() {
  static const QList<Spalte> s{
      {"ID", "INTEGER PRIMARY KEY"}, {"Nummer", "INTEGER"},       {"Name", "VARCHAR(45)"},
      {"Bezeichnung", "VARCHAR(150)"}, {"Bemerkung", "TEXT"},     {"Auswahldaten", "TEXT"},
      {"Gruppe", "VARCHAR(16)"},     {"Feldart", "INTEGER"},      {"MTextfeld", "Boolean"},
      {"MNotenfeld", "Boolean"},     {"MAnkreuzfeld", "Boolean"}, {"MEpochalfach", "Boolean"},
      {"MKurse", "Boolean"},         {"Kursbezeichnungen", "VARCHAR(40)"}, {"Wertung", "Integer"},
      {"W1", "Integer"},             {"W2", "Integer"},           {"W3", "Integer"},
      {"Dauer", "NUMERIC"},          {"Wochenstunden", "NUMERIC"}, {"Block", "Integer"},
      {"Art", "INTEGER"},            {"SJ", "INTEGER"},           {"HJ", "INTEGER"},
      {"Bundesland", "VARCHAR(16)"}, {"Schulform", "VARCHAR(16)"}, {"Stufen", "Integer"},
      {"StufeV", "Integer"},         {"StufeB", "Integer"},       {"Datenfeld", "VARCHAR(150)"},
      {"Textbausteinkategorie", "VARCHAR(150)"}, {"Aktiv", "Boolean"}, {"Pos", "INTEGER"}};
  return s;
}

// Each column becomes its quoted name, a blank and its type text; the table name is quoted too. IF
// NOT EXISTS leaves an existing table of that name as it is, even with other columns. An empty
// list gives "()", which SQLite refuses.
QString CreateTable(const QString& ATabelle, const QList<Spalte>& ASpalten) {
  QStringList defs;
  for (const Spalte& s : ASpalten)
    defs << db::quoteIdentifier(QLatin1String(s.name)) + QLatin1Char(' ') + QLatin1String(s.typ);
  return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(db::quoteIdentifier(ATabelle), defs.join(QStringLiteral(", ")));
}

QStringList SpaltenNamen(const db::Connection& AConnection, const QString& ATabelle) {
  QStringList names;
  // The names come in the table's column order and in the spelling the connection reports.
  for (const db::ColumnInfo& c : AConnection.columns(ATabelle)) names << c.name;
  return names;
}

// Keeps AWanted's order and spelling, and a name listed twice there stays twice. Example: AWanted
// {"ID", "Name", "Bild"}, AHave {"name", "id"}, AOhne {"ID"} gives {"Name"}: "Bild" is not in the
// file, and "ID" is left out.
QStringList Gemeinsam(const QStringList& AWanted, const QStringList& AHave, const QStringList& AOhne) {
  QStringList out;
  for (const QString& name : AWanted)
    if (db::indexOfName(AHave, name) >= 0 && db::indexOfName(AOhne, name) < 0) out << name;
  return out;
}

void WertKopieren(const db::RecordReader& AQuelle, db::Query& AZiel, const QString& ASpalte) {
  // The NULL test comes before CopyFieldToParam, so a missing value is bound as an empty QVariant
  // (SQL NULL) and not as whatever the copy would make of it.
  if (AQuelle.isNull(ASpalte))
    AZiel.setParam(ASpalte, QVariant());
  else
    CopyFieldToParam(AQuelle, AZiel, ASpalte);
}

// Columns are quoted, but each parameter is ":" plus the raw name, the same name WertKopieren
// binds. Example: ("Faecher", {"ID", "Name"}) gives INSERT INTO quoted Faecher (quoted ID, quoted
// Name) VALUES (:ID, :Name).
QString InsertSql(const QString& ATabelle, const QStringList& ASpalten) {
  QStringList cols, params;
  for (const QString& s : ASpalten) {
    cols << db::quoteIdentifier(s);
    params << QLatin1Char(':') + s;
  }
  return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
      .arg(db::quoteIdentifier(ATabelle), cols.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
}

}  // namespace austausch
