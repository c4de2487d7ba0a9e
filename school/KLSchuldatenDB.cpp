/*
 * Finds, creates, loads, checks, tidies and deletes pupil rows of table Schueler. Most helpers
 * share one module query, QYSchuldatenDB: each closes it, sets new SQL, and closes it again on
 * leaving, so SchuelerDBInit must first bind it to the data connection. Loading copies a row into
 * klSchueler, lets TZeugnisHalbjahr replace the class and level with those kept for the active
 * half-year, and then mirrors the pupil into klZeugnis. TSchuelerNormalisierung looks up column
 * positions once and tidies each row before it is saved; among other things, it turns a reached
 * leaving date into the leaver class "<AB>". AllesOderNichts wraps multi-statement work, such as
 * deleting a pupil together with his dependent rows, in a savepoint.
 */
#include "school/KLSchuldatenDB.h"

#include <QTime>
#include <cmath>
#include <initializer_list>

#include "core/Data.h"
#include "core/KLEingabe.h"
#include "core/KLKlassen.h"
#include "core/KLProg.h"
#include "core/KLSchuelerSperre.h"
#include "core/KLSystem.h"
#include "platform/db/Dataset.h"
#include "platform/db/Query.h"
#include "platform/db/Record.h"
#include "platform/db/TableWriter.h"
#include "platform/db/SqlText.h"
#include "platform/sys/Clock.h"
#include "platform/ui/Prompt.h"
#include "school/KLSchuelerHalbjahr.h"
#include "school/KLSchuldatenDBIntern.h"
#include "school/klSchule.h"

// Null until it is set from outside. While it is null, bereit returns nullptr and the routines
// that use it do nothing.
db::Query* QYSchuldatenDB = nullptr;

namespace schuldaten {

// All four must hold before any statement is sent: the program object exists, it considers the
// file open, the data module exists, and its connection is open.
bool DateiOffen() { return klProg && klProg->DBOpen && dmData && dmData->DBConnection.isOpen(); }

// Counts days from 30 December 1899. That day gives 0 and the next gives 1; an invalid date also
// gives 0. Callers treat a number at or below 1 as "no date".
int Tagesnummer(const QDate& ADate) { return ADate.isValid() ? int(QDate(1899, 12, 30).daysTo(ADate)) : 0; }

// AName is pasted into the SQL unquoted, so it must be a plain identifier. A call made inside a
// caller's transaction becomes a nested savepoint, so only its own work is undone.
bool AllesOderNichts(const QString& AName, const std::function<bool()>& AWork) {
  if (!DateiOffen()) return false;
  db::Connection& c = dmData->DBConnection;
  // Outside a caller's transaction the savepoint is the transaction, and its RELEASE the commit.
  const bool eigene = !c.inTransaction();
  // eigene is taken before the SAVEPOINT, because the SAVEPOINT itself opens a transaction when
  // none is open.
  if (!c.exec(QStringLiteral("SAVEPOINT ") + AName)) return false;
  const bool ok = AWork();
  // A full disk may have rolled back the whole transaction, savepoint and all: nothing is left to undo.
  if (!c.inTransaction()) return false;
  if (ok && c.exec(QStringLiteral("RELEASE ") + AName)) return true;
  // The work failed, or its commit was refused at the end (a deferred constraint, the disk, the file
  // gone): nothing of it stays, and no transaction stays open.
  if (eigene)
    c.rollback();
  else if (c.inTransaction())
    c.exec(QStringLiteral("ROLLBACK TO ") + AName + QStringLiteral("; RELEASE ") + AName);
  return false;
}

}  // namespace schuldaten

using schuldaten::DateiOffen;
using schuldaten::Tagesnummer;

namespace {

// kFindDateLine is appended to this statement when the birth date should also match.
const QString kFindSql = QStringLiteral("SELECT ID FROM Schueler WHERE Name = :Name AND Vorname = :Vorname");
const QString kFindDateLine = QStringLiteral("\r\nAND Geburtsdatum = :Geburtsdatum");

// Closes the module's query when a routine leaves, whichever way.
struct QueryClose {
  db::Query& q;
  ~QueryClose() { q.close(); }
};

// The module's query, closed and ready for a new statement; nullptr without an open data file.
db::Query* bereit(const QString& ASql) {
  // The query is closed before new SQL is set, so that a result set left open by an earlier
  // routine does not stay active.
  if (!QYSchuldatenDB || !DateiOffen()) return nullptr;
  QYSchuldatenDB->close();
  QYSchuldatenDB->setSql(ASql);
  QYSchuldatenDB->clearParams();
  return QYSchuldatenDB;
}

// IDs of the pupils with this name, first name and (when AMitDatum) birth date: the ID of one, -1 for
// none or a failed search, -99 for several.
int finde(const QString& AName, const QString& AVorname, const QDate& AGeburtsdatum, bool AMitDatum) {
  // The search uses the birth date only when AMitDatum is set; otherwise, pupils with the same
  // name and first name but different birth dates all match.
  db::Query* q = bereit(AMitDatum ? kFindSql + kFindDateLine : kFindSql);
  if (!q) return -1;
  QueryClose closer{*q};
  q->setParam(QStringLiteral("Name"), AName);
  q->setParam(QStringLiteral("Vorname"), AVorname);
  if (AMitDatum) q->setParam(QStringLiteral("Geburtsdatum"), AGeburtsdatum);
  // A failed open and an empty result both give -1, so a caller cannot tell them apart.
  if (!q->open() || q->eof()) return -1;
  const int id = int(q->asInteger(QStringLiteral("ID")));
  // A second row means the name is ambiguous: -99, whatever IDs the rows carry.
  return q->next() ? -99 : id;
}

// A time of day as stored: "hh:mm[:ss]" or a fraction of a day.
QTime zeitVon(const db::RecordReader& r, const QString& AColumn) {
  const QVariant v = r.value(AColumn);
  if (!v.isValid()) return {};
  const QString text = db::textOf(v).trimmed();
  // The formats are tried in this order, so "7:05" is read by "h:mm" and "07:05:30" by "hh:mm:ss".
  for (const char* format : {"hh:mm:ss", "h:mm:ss", "hh:mm", "h:mm"}) {
    const QTime t = QTime::fromString(text, QLatin1String(format));
    if (t.isValid()) return t;
  }
  bool ok = false;
  // For example, 0.5 gives 12:00, and 45000.75 gives 18:00, because the whole-day part is dropped.
  const double fraction = text.toDouble(&ok);
  if (!ok) return {};
  const double dayPart = fraction - std::floor(fraction);
  // The modulo turns a fraction that rounds up to a full day, such as 0.9999999999, into 00:00
  // rather than an invalid time.
  return QTime(0, 0).addMSecs(int(std::lround(dayPart * 86400000.0)) % 86400000);
}

// The pupil number: NULL, empty or non-numeric text count as none (-1).
int pupilNumber(const db::RecordReader& r) {
  // For example, " 12 " gives 12, while "12a" or an empty text gives -1.
  const QVariant v = r.value(QStringLiteral("SNR"));
  if (!v.isValid()) return -1;
  bool ok = false;
  const int n = db::textOf(v).trimmed().toInt(&ok);
  return ok ? n : -1;
}

// Text columns and the fields they fill.
struct TextSpalte {
  const char* column;
  // A pointer to a member lets one loop fill every text field. Each column name must exist in
  // table Schueler to be copied at all.
  QString TKLSchuelerDaten::*field;
};
constexpr TextSpalte kTextSpalten[] = {
    {"GUID", &TKLSchuelerDaten::GUID},
    {"PIDCode", &TKLSchuelerDaten::PIDCode},
    {"Geschlecht", &TKLSchuelerDaten::Geschlecht},
    {"Name", &TKLSchuelerDaten::Name},
    {"Vorname", &TKLSchuelerDaten::Vorname},
    {"Geburtsort", &TKLSchuelerDaten::Geburtsort},
    {"Herkunftsland", &TKLSchuelerDaten::Herkunftsland},
    {"Staat", &TKLSchuelerDaten::Staat},
    {"Staat2", &TKLSchuelerDaten::Staat2},
    {"Religion", &TKLSchuelerDaten::Religion},
    {"Strasse", &TKLSchuelerDaten::Strasse},
    {"PLZ", &TKLSchuelerDaten::PLZ},
    {"Ort", &TKLSchuelerDaten::Ort},
    {"Ortsteil", &TKLSchuelerDaten::Ortsteil},
    {"Telefon", &TKLSchuelerDaten::Telefon},
    {"Telefon2", &TKLSchuelerDaten::Telefon2},
    {"Telefon3", &TKLSchuelerDaten::Telefon3},
    {"Fax", &TKLSchuelerDaten::Fax},
    {"EMail", &TKLSchuelerDaten::EMail},
    {"Haltestelle", &TKLSchuelerDaten::Haltestelle},
    {"EB1Name", &TKLSchuelerDaten::EB1Name},
    {"EB1Vorname", &TKLSchuelerDaten::EB1Vorname},
    {"EB1Anrede", &TKLSchuelerDaten::EB1Anrede},
    {"EB1Kategorie", &TKLSchuelerDaten::EB1Kategorie},
    {"EB1Strasse", &TKLSchuelerDaten::EB1Strasse},
    {"EB1Ort", &TKLSchuelerDaten::EB1Ort},
    {"EB1Telefon", &TKLSchuelerDaten::EB1Telefon},
    {"EB1Fax", &TKLSchuelerDaten::EB1Fax},
    {"EB1EMail", &TKLSchuelerDaten::EB1EMail},
    {"EB2Name", &TKLSchuelerDaten::EB2Name},
    {"EB2Vorname", &TKLSchuelerDaten::EB2Vorname},
    {"EB2Anrede", &TKLSchuelerDaten::EB2Anrede},
    {"EB2Kategorie", &TKLSchuelerDaten::EB2Kategorie},
    {"EB2Strasse", &TKLSchuelerDaten::EB2Strasse},
    {"EB2Ort", &TKLSchuelerDaten::EB2Ort},
    {"EB2Telefon", &TKLSchuelerDaten::EB2Telefon},
    {"EB2Fax", &TKLSchuelerDaten::EB2Fax},
    {"EB2EMail", &TKLSchuelerDaten::EB2EMail},
    {"Einschulschule", &TKLSchuelerDaten::Einschulschule},
    {"Zugangschule", &TKLSchuelerDaten::Zugangschule},
    {"Abgangschule", &TKLSchuelerDaten::Abgangschule},
    {"Wiederholungen", &TKLSchuelerDaten::Wiederholungen},
    {"Abschluss", &TKLSchuelerDaten::Abschluss},
    {"Ausbildungsberuf", &TKLSchuelerDaten::AusbildungsberufKZ},
    {"Ausbildungsbetrieb", &TKLSchuelerDaten::Ausbildungsbetrieb},
    {"Ganztagsangebote", &TKLSchuelerDaten::Ganztagsangebote},
    {"Schulempfehlung", &TKLSchuelerDaten::Schulempfehlung},
    {"SchulempfehlungTR", &TKLSchuelerDaten::SchulempfehlungTR},
    {"SchulempfehlungEW", &TKLSchuelerDaten::SchulempfehlungEW},
    {"SchulempfehlungSW", &TKLSchuelerDaten::SchulempfehlungSW},
    {"SchulempfehlungAM", &TKLSchuelerDaten::SchulempfehlungAM},
    {"SchulempfehlungRM", &TKLSchuelerDaten::SchulempfehlungKM},
    {"Muttersprache", &TKLSchuelerDaten::Muttersprache},
    {"Fremdsprachen", &TKLSchuelerDaten::Fremdsprachen},
    {"Religionsunterricht", &TKLSchuelerDaten::Relikurs},
    {"WPF", &TKLSchuelerDaten::WPF},
    {"WF", &TKLSchuelerDaten::WF},
    {"Versetzungsvermerk", &TKLSchuelerDaten::Versetzungsvermerk},
    {"KursDE", &TKLSchuelerDaten::KursDE},
    {"KursMA", &TKLSchuelerDaten::KursMA},
    {"KursFS1", &TKLSchuelerDaten::KursFS1},
    {"KursFS2", &TKLSchuelerDaten::KursFS2},
    {"KursNW", &TKLSchuelerDaten::KursNW},
    {"Schulform", &TKLSchuelerDaten::Schulform},
    {"Klasse", &TKLSchuelerDaten::Klasse},
    {"Gruppe", &TKLSchuelerDaten::Gruppe},
    {"Profil", &TKLSchuelerDaten::Profil},
    {"Klassenlehrer", &TKLSchuelerDaten::Klassenlehrer},
    {"Betreuer", &TKLSchuelerDaten::Betreuer},
    {"Bemerkung", &TKLSchuelerDaten::Bemerkung},
};

// Copies the pupil columns of the current row into klSchueler; only the columns the row has.
void kopiereSchueler(const db::RecordReader& r, bool AAusDataSet) {
  // klSchueler must not be null. SchuelerLoad and SchuelerLoadFromDataSet check this before
  // calling.
  TKLSchueler& s = *klSchueler;
  const auto has = [&r](const char* c) { return r.hasField(QLatin1String(c)); };
  const auto text = [&](QString& field, const char* c) {
    if (has(c)) field = r.asString(QLatin1String(c));
  };
  const auto number = [&](int& field, const char* c) {
    if (has(c)) field = int(r.asInteger(QLatin1String(c)));
  };
  const auto date = [&](QDate& field, const char* c) {
    if (has(c)) field = r.asDate(QLatin1String(c));
  };
  const auto flag = [&](bool& field, const char* c) {
    if (has(c)) field = r.asBool(QLatin1String(c));
  };

  number(s.ID, "ID");
  // A dataset row may carry both the pupil's ID and SID. When SID is present, it overwrites ID,
  // because it is read second.
  if (AAusDataSet) number(s.ID, "SID");
  flag(s.MLocked, "MLock");
  if (has("SNR")) s.SNR = pupilNumber(r);
  for (const TextSpalte& t : kTextSpalten) text(s.*(t.field), t.column);
  date(s.Geburtsdatum, "Geburtsdatum");
  date(s.Einschuldatum, "Einschuldatum");
  date(s.Zugangdatum, "Zugangdatum");
  date(s.Abgangdatum, "Abgangdatum");
  number(s.Einschuljahr, "Einschuljahr");
  number(s.Zugangstufe, "Zugangstufe");
  number(s.Abgangstufe, "Abgangstufe");
  number(s.Stufe, "Stufe");
  number(s.ProfilNr, "ProfilNr");
  flag(s.Fahrschueler, "MFahrschueler");
  flag(s.NV, "NV");
  flag(s.Inklusion, "MIK");
  flag(s.Hochbegabt, "MHBG");
  flag(s.Fotoerlaubnis, "MFotoerlaubnis");
  flag(s.Impfnachweis, "MImpfnachweis");
  flag(s.Mittagessen, "MMittagessen");
  text(s.Linie, "OEPNV");
  // Read after OEPNV, so a row with both columns keeps Linie.
  text(s.Linie, "Linie");  // wins over OEPNV
  // AGS is read only when the row has no AG column.
  text(s.AG, has("AG") ? "AG" : "AGS");
  // The remedial lessons come as FU or FOE; which one wins depends on the source.
  if (AAusDataSet)
    text(s.FU, has("FU") ? "FU" : "FOE");
  else
    text(s.FU, has("FOE") ? "FOE" : "FU");
  if (has("Monatsbeitrag")) s.Beitrag = r.asFloat(QStringLiteral("Monatsbeitrag"));
  if (has("Ankommzeit")) s.Ankommzeit = zeitVon(r, QStringLiteral("Ankommzeit"));
  if (has("Abholzeit")) s.Abholzeit = zeitVon(r, QStringLiteral("Abholzeit"));

  // Lower Saxony teaches English from year 3: young pupils without a recorded language get it.
  const int stufe = has("Stufe") ? int(r.asInteger(QStringLiteral("Stufe"))) : 0;
  // The level is taken from the row itself, not from klSchueler, and the rule applies only when
  // the school's state is "NI".
  if (s.Fremdsprachen.isEmpty() && stufe <= 4 && klSchule && klSchule->bundesland == QLatin1String("NI"))
    s.Fremdsprachen = QStringLiteral("EN");
}

// A pupil loaded for a report card brings its own data into the report-card context, so that the
// report-card fields ("Klasse", "VS_BE_Z2" and their kin) print this pupil; the report-card ID and
// the absences come with rows of the grade collection and are 0 otherwise.
void kopiereInZeugnis(const db::RecordReader& r) {
  // Without a report-card context, loading fills only klSchueler.
  if (!klZeugnis) return;
  TKLZeugnis& z = *klZeugnis;
  const TKLSchueler& s = *klSchueler;
  z.SID = s.ID;
  z.SNR = s.SNR;
  // s.Klasse already holds the half-year's class, because both load routines call
  // TZeugnisHalbjahr::Anwenden before this function.
  z.Klasse = KlasseFuerDruck(s.Klasse);
  z.Stufe = s.Stufe;
  z.Schulform = s.Schulform;
  z.Name = s.Name;
  z.Vorname = s.Vorname;
  z.Geburtsdatum = s.Geburtsdatum;
  z.Geburtsort = s.Geburtsort;
  z.Einschuljahr = s.Einschuljahr;
  z.Zugangdatum = s.Zugangdatum;
  z.Abgangdatum = s.Abgangdatum;
  z.Abschluss = s.Abschluss;
  // A column missing from the row gives 0, so a plain pupil row leaves ZID and the absence counts
  // at 0.
  const auto number = [&r](const char* c) { return r.hasField(QLatin1String(c)) ? int(r.asInteger(QLatin1String(c))) : 0; };
  z.ZID = number("ZID");
  z.FTGE = number("FTGE");
  z.FTGUE = number("FTGUE");
  z.FSTE = number("FSTE");
  z.FSTUE = number("FSTUE");
  z.VSP = number("VSP");
  z.VSPUE = number("VSPUE");
}

}  // namespace

void SchuelerDBInit() {
  // Binds the module query to the data connection. Routines that go through bereit need this done
  // before they run.
  if (QYSchuldatenDB && dmData) QYSchuldatenDB->setConnection(&dmData->DBConnection);
}

int SchuelerFindOrInsert(const QString& AName, const QString& AVorname, const QString& AGeschlecht,
                         const QDate& AGeburtsdatum, const QString& AGeburtsort, bool AInsert) {
  // A heading line of a source file read as data.
  if (AName.toUpper() == QLatin1String("NAME") || AVorname.toUpper() == QLatin1String("VORNAME")) return -1;
  const QString geschlecht = AGeschlecht.toUpper();
  // A birth date counts only when its day number is above 1. Otherwise the search and the new row
  // both ignore it.
  const bool mitDatum = Tagesnummer(AGeburtsdatum) > 1;
  int id = finde(AName, AVorname, AGeburtsdatum, mitDatum);
  // An existing pupil's ID, or -99 for several, is returned as it is. A new row is made only when
  // none matched and both names are present.
  if (id != -1 || !AInsert || AName.isEmpty() || AVorname.isEmpty()) return id;

  // A new pupil starts from the same defaults as one added on the data sheet.
  db::Connection& c = dmData->DBConnection;
  const QString tabelle = c.resolveTableName(QStringLiteral("Schueler"));
  db::Record neu(c.columns(tabelle));
  // The defaults are set first, so the values given here override Geschlecht and any other default
  // they share.
  SchuelerSetDefaults(neu);
  neu.setValue(QStringLiteral("Name"), AName);
  neu.setValue(QStringLiteral("Vorname"), AVorname);
  if (!geschlecht.isEmpty()) neu.setValue(QStringLiteral("Geschlecht"), geschlecht);
  if (mitDatum) neu.setValue(QStringLiteral("Geburtsdatum"), AGeburtsdatum);
  neu.setValue(QStringLiteral("Geburtsort"), AGeburtsort);
  db::TableWriter schreiben(&c);
  schreiben.setTable(tabelle, neu.fieldNames(), neu.fieldIndex(QStringLiteral("ID")));
  // insert() is given the assigned mask, so only the columns set above are written.
  if (!schreiben.insert(neu.values(), neu.assigned())) return -1;
  // The new ID is read back with the same search. If that now finds several pupils, the -99 is
  // reported as -1.
  id = finde(AName, AVorname, AGeburtsdatum, mitDatum);
  return id < 0 ? -1 : id;
}

bool SchuelerExists(const QString& AName, const QString& AVorname, const QDate& AGeburtsdatum) {
  // An empty birth date binds NULL, which equals nothing: a pupil without one is never a duplicate.
  return finde(AName, AVorname, Tagesnummer(AGeburtsdatum) > 0 ? AGeburtsdatum : QDate(), true) != -1;
}

bool SchuelerLoad(int AID) {
  if (!DateiOffen() || !QYSchuldatenDB || !klSchueler) return false;
  // Cleared first, so a missing or unreadable pupil leaves klSchueler empty rather than holding
  // the previous pupil.
  klSchueler->Clear();
  db::Query* q = bereit(QStringLiteral("SELECT * FROM Schueler WHERE ID=:SID"));
  QueryClose closer{*q};
  q->setParam(QStringLiteral("SID"), AID);
  if (!q->open()) {
    ui::showWarning(QStringLiteral("Fehler beim Setzen der Schülerdaten ") + QString::number(AID));
    klSchueler->Clear();
    return false;
  }
  if (q->eof()) return false;
  kopiereSchueler(*q, false);
  // The order matters: the half-year class must replace the present one before kopiereInZeugnis
  // copies it into the report card.
  TZeugnisHalbjahr::Anwenden(*klSchueler);
  kopiereInZeugnis(*q);
  return true;
}

bool SchuelerLoadFromDataSet(const db::RecordReader& ADataSet) {
  if (!klSchueler) return false;
  if (!ADataSet.hasField(QStringLiteral("Name")) || !ADataSet.hasField(QStringLiteral("Vorname"))) return false;
  klSchueler->Clear();
  // A reader that is neither a query nor a dataset skips the empty-row check and is copied as it
  // stands.
  const auto* query = dynamic_cast<const db::Query*>(&ADataSet);
  const auto* dataset = dynamic_cast<const db::Dataset*>(&ADataSet);
  // A dataset at record number 0 is treated as having no current record.
  if ((query && query->eof()) || (dataset && dataset->recNo() == 0)) {
    ui::showWarning(QStringLiteral("Fehler beim Lesen der Schülerdaten aus Datenbank (1001) 0 kein Datensatz"));
    return false;
  }
  kopiereSchueler(ADataSet, true);
  TZeugnisHalbjahr::Anwenden(*klSchueler);
  kopiereInZeugnis(ADataSet);
  return true;
}

void SchuelerSetDefaults(db::RecordEditor& ADataSet) {
  // Every boolean column starts out false. The text defaults below are set only where the record
  // has that column.
  for (int i = 0; i < ADataSet.fieldCount(); ++i)
    if (ADataSet.fieldTypeAt(i) == db::FieldType::Boolean) ADataSet.setValue(ADataSet.fieldNameAt(i), false);
  const auto set = [&ADataSet](const QString& column, const QString& value) {
    if (ADataSet.hasField(column)) ADataSet.setValue(column, value);
  };
  set(QStringLiteral("Geschlecht"), QStringLiteral("M"));
  set(QStringLiteral("Staat"), QStringLiteral("DE"));
  set(QStringLiteral("Schulform"), GetToken(klSchule ? klSchule->schulformen : QString(), QLatin1Char(','), 1));
}

namespace {
// A leaving date that has come makes the pupil a leaver when his row is saved.
bool AbgangErreicht(const QDate& AAbgang) { return Tagesnummer(AAbgang) > 1 && sys::today() >= AAbgang; }
}  // namespace

// Looks up the column positions and applies them once. When tidying many rows of the same shape,
// construct one TSchuelerNormalisierung and reuse it.
void SchuelerNormalize(db::RecordEditor& ADataSet) { TSchuelerNormalisierung(ADataSet).Anwenden(ADataSet); }

TSchuelerNormalisierung::TSchuelerNormalisierung(const db::RecordReader& AFelder) {
  const auto feld = [&AFelder](const char16_t* AName) { return AFelder.fieldIndex(QString::fromUtf16(AName)); };
  FSNR = feld(u"SNR");
  FKlasse = feld(u"Klasse");
  FStufe = feld(u"Stufe");
  FAbschluss = feld(u"Abschluss");
  FGeburtsdatum = feld(u"Geburtsdatum");
  FEinschuljahr = feld(u"Einschuljahr");
  FEinschuldatum = feld(u"Einschuldatum");
  FZugangdatum = feld(u"Zugangdatum");
  FAbgangdatum = feld(u"Abgangdatum");
  FAbgangstufe = feld(u"Abgangstufe");
  FMAB = feld(u"MAB");
  FLMAAnmeldung = feld(u"LMA_Anmeldung");
  FLMABezahlt = feld(u"LMA_Bezahlt");
  FLernmittelpaket = feld(u"Lernmittelpaket");
  FName = feld(u"Name");
  FVorname = feld(u"Vorname");
  int i = 0;
  // FFlags is filled in the order of this list, with -1 for each flag column the row lacks.
  for (const char16_t* flag : {u"M", u"NV", u"MIK", u"MHBG", u"MKiga", u"MVorklasse", u"MRueckstellung", u"MFahrschueler"})
    FFlags[i++] = feld(flag);
}

// Every field is -1 when the row has none of that name.
void TSchuelerNormalisierung::Anwenden(db::RecordEditor& ADataSet) const {
  db::RecordEditor& d = ADataSet;
  const QString leaver = QStringLiteral("<AB>");
  const auto text = [&d](int i) { return db::textOf(d.valueAt(i)); };
  const auto zahl = [&d](int i) { return db::integerOf(d.valueAt(i)); };
  const auto datum = [&d](int i) { return db::dateOf(d.valueAt(i)); };
  const auto set = [&d](int i, const QVariant& v) {
    if (i >= 0) d.setValueAt(i, v);
  };
  const auto leer = [&datum](int i) { return Tagesnummer(datum(i)) < 1; };

  // Blanks around a name or a class are typing errors: "4a " would be a class of its own in every list
  // and in the promotion.
  for (const int i : {FName, FVorname, FKlasse}) {
    if (i < 0 || d.valueAt(i).typeId() != QMetaType::QString) continue;
    const QString wert = d.valueAt(i).toString();
    // For example, "4a " becomes "4a". A class or first name of only blanks becomes NULL, but Name
    // becomes "", so that the check at the end cancels the row.
    if (const QString ohne = wert.trimmed(); ohne != wert) set(i, ohne.isEmpty() && i != FName ? QVariant() : QVariant(ohne));
  }
  if (FSNR >= 0) {
    bool ok = false;
    // For example, " 0", "-2" or "x" all end up as NULL; "15" stays as it is.
    int nummer = text(FSNR).trimmed().toInt(&ok);
    if (!ok) nummer = -1;
    if (nummer < 1) set(FSNR, QVariant());
  }
  // Any case of "ab" counts, so "Ab" also becomes "<AB>".
  if (FKlasse >= 0 && text(FKlasse).toUpper() == QLatin1String("AB")) set(FKlasse, leaver);
  // A flag that is not set becomes false; one already stored as false is left as it is.
  for (int flag : FFlags) {
    if (flag < 0) continue;
    const QVariant wert = d.valueAt(flag);
    // NULL or text that reads as false is written as false. An integer 0 already stored is kept,
    // to avoid a needless change.
    if (!db::boolOf(wert) && !(wert.typeId() == QMetaType::LongLong && wert.toLongLong() == 0)) set(flag, false);
  }
  if (FStufe >= 0 && zahl(FStufe) < 1) set(FStufe, QVariant());
  if (FAbschluss >= 0 && text(FAbschluss) == QLatin1String("---")) set(FAbschluss, QVariant());
  if (FGeburtsdatum >= 0 && leer(FGeburtsdatum)) set(FGeburtsdatum, QVariant());
  if (FEinschuljahr >= 0) {
    qint64 jahr = zahl(FEinschuljahr);
    // A missing entry year is taken from the enrolment date: an enrolment in August 2019 gives
    // 2019. A missing enrolment date is then derived from the year as 1 August of that year.
    if (jahr < 1 && FEinschuldatum >= 0 && Tagesnummer(datum(FEinschuldatum)) > 1) {
      jahr = datum(FEinschuldatum).year();
      set(FEinschuljahr, jahr);
    }
    if (jahr < 1) set(FEinschuljahr, QVariant());
  }
  if (FEinschuldatum >= 0 && leer(FEinschuldatum)) {
    const qint64 jahr = FEinschuljahr >= 0 ? zahl(FEinschuljahr) : 0;
    set(FEinschuldatum, jahr > 1 && jahr <= 9999 ? QVariant(QDate(int(jahr), 8, 1)) : QVariant());
  }
  if (FZugangdatum >= 0 && leer(FZugangdatum)) set(FZugangdatum, QVariant());
  // Runs before the leaver block below, so a leaving date that has come turns the pupil into a
  // leaver and clears his level in the same pass.
  if (FAbgangdatum >= 0) {
    const QDate abgang = datum(FAbgangdatum);
    if (Tagesnummer(abgang) < 1)
      set(FAbgangdatum, QVariant());
    else if (AbgangErreicht(abgang))
      set(FKlasse, leaver);
  }
  // Applies both to a class typed as "<AB>" and to one set by a reached leaving date. The level is
  // copied into Abgangstufe only when none is recorded yet, before Stufe is cleared.
  if (FKlasse >= 0 && text(FKlasse) == leaver) {
    // The level at leaving stays with the leaver.
    if (FStufe >= 0 && FAbgangstufe >= 0 && zahl(FStufe) >= 1 && zahl(FAbgangstufe) < 1) set(FAbgangstufe, d.valueAt(FStufe));
    set(FMAB, true);
    set(FStufe, QVariant());
    set(FLMAAnmeldung, false);
    set(FLMABezahlt, false);
    set(FLernmittelpaket, QVariant());
  }
  // A row without a name is discarded. cancel() drops the pending edit of the whole row, and the
  // beep is its only notice.
  if (FName >= 0 && text(FName).isEmpty()) {
    d.cancel();
    ui::prompter().beep();
  }
}

// An empty text means the dates fit. Otherwise, it returns the message of the first start date
// found to lie after the leaving date.
QString SchuelerAbgangFehler(const db::RecordReader& ARow) {
  const auto datum = [&ARow](const char* AFeld) {
    const QString feld = QLatin1String(AFeld);
    return ARow.hasField(feld) ? ARow.asDate(feld) : QDate();
  };
  const QDate abgang = datum("Abgangdatum");
  QDate einschulung = datum("Einschuldatum");
  if (!einschulung.isValid() && ARow.hasField(QStringLiteral("Einschuljahr"))) {
    const qint64 jahr = ARow.asInteger(QStringLiteral("Einschuljahr"));
    // Only the entry year is known, so 1 January of that year stands for the enrolment in the
    // comparison.
    if (jahr > 1 && jahr <= 9999) einschulung = QDate(int(jahr), 1, 1);
  }
  // Every date the pupil's time at school starts from comes before his leaving.
  for (const auto& [von, feld] : {std::pair{datum("Geburtsdatum"), QStringLiteral("Geburtsdatum")},
                                  std::pair{datum("Zugangdatum"), QStringLiteral("Zugangsdatum")},
                                  std::pair{einschulung, QStringLiteral("Einschulung")}})
    if (const TEingabe e = EingabeZeitraum(von, feld, abgang, QStringLiteral("Abgangsdatum")); e.fehler()) return e.meldung;
  return {};
}

// A pupil who is already a leaver, or a row without a leaving-date column, gives false. Otherwise,
// the result is true only when a real leaving date has come.
bool SchuelerWirdAbgaenger(const db::RecordReader& ARow) {
  if (!ARow.hasField(QStringLiteral("Abgangdatum")) || ARow.asString(QStringLiteral("Klasse")) == QLatin1String("<AB>"))
    return false;
  return AbgangErreicht(ARow.asDate(QStringLiteral("Abgangdatum")));
}

// Must be called before the row is written, because it compares the row with the stored one. It
// returns true only when it cleared the leaving data.
bool SchuelerRueckkehr(db::RecordEditor& ADataSet) {
  const QString leaver = QStringLiteral("<AB>");
  if (!DateiOffen() || !ADataSet.hasField(QStringLiteral("ID")) || !ADataSet.hasField(QStringLiteral("Abgangdatum")))
    return false;
  const QString klasse = ADataSet.asString(QStringLiteral("Klasse")).trimmed();
  if (klasse.isEmpty() || klasse == leaver || klasse.toUpper() == QLatin1String("AB")) return false;
  db::Query q(&dmData->DBConnection, QStringLiteral("SELECT Klasse, Abgangdatum FROM Schueler WHERE ID=:SID"));
  q.setParam(QStringLiteral("SID"), ADataSet.asInteger(QStringLiteral("ID")));
  // Only a pupil whose stored class is "<AB>" can return.
  if (!q.open() || q.eof() || q.asString(QStringLiteral("Klasse")) != leaver) return false;
  // A leaving date edited in the same save is left as it was typed; only the stored, unchanged
  // date is cleared.
  if (ADataSet.asDate(QStringLiteral("Abgangdatum")) != q.asDate(QStringLiteral("Abgangdatum"))) return false;
  ADataSet.setValue(QStringLiteral("Abgangdatum"), QVariant());
  if (ADataSet.hasField(QStringLiteral("Abgangstufe"))) ADataSet.setValue(QStringLiteral("Abgangstufe"), QVariant());
  return true;
}

bool KlassenToStrings(QStringList& AStrings) {
  AStrings.clear();
  // GROUP BY yields each class once. The contains check also guards against names the grouping
  // keeps apart but that read the same.
  db::Query* q = bereit(QStringLiteral("SELECT Klasse FROM Schueler GROUP BY Klasse ORDER BY ") +
                        db::germanOrder(QStringLiteral("Klasse")));
  if (!q) return false;
  QueryClose closer{*q};
  if (!q->open()) return false;
  for (; !q->eof(); q->next()) {
    const QString klasse = q->asString(QStringLiteral("Klasse"));
    if (klasse != QLatin1String("<AB>") && !AStrings.contains(klasse)) AStrings << klasse;
  }
  // KlassenSortieren decides the final order that callers see, not the SQL collation.
  KlassenSortieren(AStrings);
  return true;
}

bool SchuelerDelete(int AID) {
  if (!DateiOffen() || !QYSchuldatenDB) return false;
  return schuldaten::AllesOderNichts(QStringLiteral("SchuelerLoeschen"), [AID] {
    // The dependent rows go first and the pupil row last. Any failure returns false, and
    // AllesOderNichts then undoes the deletes already done.
    for (const char* sql : {"DELETE FROM Notensammlung WHERE SID=:APID", "DELETE FROM SchuelerHalbjahre WHERE SID=:APID",
                            "DELETE FROM Dokumente WHERE PID=:APID", "DELETE FROM Schueler WHERE ID=:APID"}) {
      db::Query* q = bereit(QLatin1String(sql));
      if (!q) return false;
      QueryClose closer{*q};
      q->setParam(QStringLiteral("APID"), AID);
      if (!q->execute()) return false;
    }
    return true;
  });
}

bool SchuelerResetNV() {
  // Only rows admitted by SchuelerFreiSQL are reset, the same condition the bulk update uses to
  // pass over locked pupils.
  db::Query* q = bereit(QStringLiteral("UPDATE Schueler SET NV=:AMark WHERE ") + SchuelerFreiSQL());
  if (!q) return false;
  QueryClose closer{*q};
  q->setParam(QStringLiteral("AMark"), false);
  return q->execute();
}

QString GetSchuelerZeugnisformular(int AID) {
  db::Query* q = bereit(QStringLiteral("SELECT Zeugnisformular FROM Schueler WHERE ID=:SID"));
  if (!q) return {};
  QueryClose closer{*q};
  q->setParam(QStringLiteral("SID"), AID);
  // An empty text stands for a missing pupil, a failed query, or no stored form.
  if (!q->open() || q->eof()) return {};
  return q->asString(QStringLiteral("Zeugnisformular"));
}
