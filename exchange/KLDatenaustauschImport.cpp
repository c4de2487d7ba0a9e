/*
 * Reads an exchange file into the open data file, one chosen part after another in a fixed order.
 * Einlesen first checks the file's integrity, then hands each part to Teil, which runs it in a
 * transaction of the data file and records its failure line. Grade and document rows find their
 * pupil through an index of upper-cased name, first name and birth date built from the data file;
 * locked pupils are skipped, and missing ones may be created. Settings and subjects are replaced
 * whole, while pupils, grades, documents and forms are updated or inserted by a per-table key. A
 * stop request from the log ends the row loops and leaves later parts out.
 */
#include "exchange/KLDatenaustauschImport.h"

#include <QFileInfo>

#include "core/Data.h"
#include "core/KLSchuelerSperre.h"
#include "core/KLDB.h"
#include "core/KLProg.h"
#include "core/KLSystem.h"
#include "core/Kldate.h"
#include "exchange/KLDatenaustauschTabellen.h"
#include "exchange/KLNotenImport.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Query.h"
#include "platform/db/SqlText.h"
#include "platform/db/Values.h"
#include "platform/ui/Prompt.h"
#include "school/KLDokumente.h"
#include "school/KLSchuelerHalbjahr.h"
#include "school/KLSchuldatenDB.h"
#include "texts/KLTextbau.h"

using namespace austausch;

namespace {

using Werte = QList<QPair<QString, QVariant>>;

// The form types the collection knows; a form of any other type is not taken over.
const QStringList kFormulartypen{QStringLiteral("FR3"), QStringLiteral("VXZ"), QStringLiteral("STV"),
                                 QStringLiteral("STT"), QStringLiteral("TXT"), QStringLiteral("KLWDOC")};

// Pupil columns that only mean something in the file they come from.
const QStringList kSchuelerLokal{QStringLiteral("ID"), QStringLiteral("M"),  QStringLiteral("MLock"),
                                 QStringLiteral("Status"), QStringLiteral("SJ"), QStringLiteral("HJ"),
                                 QStringLiteral("FaecherlisteID")};

// Matching key of a pupil, case-insensitive through toUpper: "Meier", "Anna" gives "MEIER|ANNA".
QString Schluessel(const QString& AName, const QString& AVorname) {
  return AName.toUpper() + QLatin1Char('|') + AVorname.toUpper();
}

// A birth date counts only after 31.12.1899.
bool MitDatum(const QDate& ADatum) { return ADatum.isValid() && ADatum > QDate(1899, 12, 31); }

// Text of a date for the log lines; an invalid date gives an empty text.
QString Datum(const QDate& ADate) { return ADate.isValid() ? ADate.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }

// The value of a file column in the storage form of the data file's column of type AType: dates keep
// only a real date, a long text goes as text.
QVariant Wert(const db::RecordReader& AZeile, const QString& AColumn) {
  // An invalid variant (no such column in the file) yields an empty value, so a missing column
  // writes NULL on insert and is skipped on update.
  const QVariant v = AZeile.value(AColumn);
  if (!v.isValid()) return {};
  // The type is that of the file row's column, not of the data file's column.
  switch (AZeile.fieldType(AColumn)) {
    case db::FieldType::Date:
    case db::FieldType::DateTime: {
      const QDateTime dt = AZeile.asDateTime(AColumn);
      // A date on or before 30.12.1899 counts as no date and is stored as NULL, while 31.12.1899
      // is kept here even though MitDatum rejects it.
      if (!dt.isValid() || dt.date() <= QDate(1899, 12, 30)) return {};
      return AZeile.fieldType(AColumn) == db::FieldType::Date ? QVariant(dt.date()) : QVariant(dt);
    }
    case db::FieldType::Memo:
    case db::FieldType::String: return AZeile.asString(AColumn);
    default: return v;
  }
}

}  // namespace

// Accepts the file only when SQLite's quick_check answers exactly one row "ok". Any list of
// problems, an empty answer or a read that fails while stepping past that row makes the file
// unreadable.
bool AustauschDateiLesbar(db::Connection& ADatei) {
  db::Query q(&ADatei, QStringLiteral("PRAGMA quick_check"));
  return q.open() && !q.eof() && q.valueAt(0).toString() == QLatin1String("ok") && !q.next() && q.isOpen();
}

TKLAustauschLeser::TKLAustauschLeser(db::Connection& ADatei, TAustauschLog& ALog, const TAustauschImport& AOptionen)
    : FDatei(ADatei), FLog(ALog), FOptionen(AOptionen) {}

// Runs the parts chosen in FOptionen.Teile in the order of the TAustauschTeil flags. Parts the
// file has no table for succeed without doing anything, and a part that fails does not stop the
// later ones.
TAustauschErgebnis TKLAustauschLeser::Einlesen(const QString& AFileName) {
  TAustauschErgebnis r;
  FLog.add(QStringLiteral("--- EINLESEN: ") + QFileInfo(AFileName).fileName() + QStringLiteral(" ---"));
  // Nothing is read when the data file is closed or the exchange file fails its integrity check;
  // verbunden stays false, so ok() is false.
  if (!dmData || !dmData->DBConnection.isOpen() || !FDatei.isOpen() || !AustauschDateiLesbar(FDatei)) {
    FLog.add(QStringLiteral("* Die Datei ist beschädigt oder unvollständig; es wurde nichts eingelesen."));
    r.fehler << FLog.Zeilen.last();
    return r;
  }
  r.verbunden = true;
  const int t = FOptionen.Teile;
  if (t & atSchueler)
    Teil([this] { return ImportSchueler(FOptionen.SchuelerUpdateArt); },
         QStringLiteral("* Fehler beim Import der Schülerstammdaten"), r);
  if (t & atNotensammlung)
    Teil([this] { return ImportNotensammlung(); }, QStringLiteral("* Fehler beim Import der Notensammlung"), r);
  if (t & atDokumente)
    Teil([this] { return ImportDokumente(); }, QStringLiteral("* Fehler beim Import der Dokumentensammlung"), r);
  if (t & atSchuldaten) {
    // Settings and subjects share one transaction, and && skips the subjects when the settings
    // fail.
    Teil([this] { return ImportEinstellungen() && ImportFaecher(); },
         QStringLiteral("* Fehler beim Import der Schuldaten und Einstellungen"), r);
    SchuldatenLoadDB();  // also after a rollback
  }
  if (t & atFormulare)
    Teil([this] { return ImportFormulare(); }, QStringLiteral("* Fehler beim Import der Formularsammlung"), r);
  if (t & atTextbausteine)
    Teil([this] { return ImportTextbausteine(); }, QStringLiteral("* Fehler beim Import der Textbausteinsammlung"), r);
  // Locked pupils are collected across all parts, so the hint names each skipped pupil once.
  if (!FUebersprungen.isEmpty()) FLog.add(SchuelerGesperrtHinweis(int(FUebersprungen.size())));
  // A stop counts as a failure of the whole read even when every part that ran succeeded.
  if (FLog.Gestoppt()) r.fehler << TAustauschLog::kAbgebrochen;
  FLog.add(QStringLiteral("--- E N D E ---"));
  FLog.add(QString());
  return r;
}

// Wraps one part in a transaction of the data file. A part returning false, or a failing commit,
// rolls the part back. Row errors set FZeilenFehler but keep the rows that worked, so the part is
// logged as failed and still committed. Once the log is stopped, no further part begins.
void TKLAustauschLeser::Teil(const std::function<bool()>& APart, const QString& AFehler, TAustauschErgebnis& AErgebnis) {
  if (FLog.Gestoppt()) return;
  db::Connection& daten = dmData->DBConnection;
  // Reset for each part, so a row error of one part does not mark the next.
  FZeilenFehler = false;
  // If no transaction can be begun, the part is not run and counts as failed.
  bool ok = daten.begin();
  if (ok) {
    ok = APart();
    if (ok && !daten.commit()) ok = false;
    if (!ok && daten.inTransaction()) daten.rollback();
  }
  if (!ok || FZeilenFehler) {
    FLog.add(AFehler);
    AErgebnis.fehler << AFehler;
  }
}

// ---- pupils

void TKLAustauschLeser::SchuelerIndexLesen() {
  // Rebuilt from the data file at the start of every pupil-bound part, so pupils created by an
  // earlier part are found. The rebuild also clears what SchuelerIndexAdd added before.
  FMitDatum.clear();
  FOhneDatum.clear();
  FGesperrt.clear();
  db::Query q(&dmData->DBConnection, QStringLiteral("SELECT ID, Name, Vorname, Geburtsdatum, MLock FROM Schueler"));
  if (q.open())
    for (bool row = !q.eof(); row; row = q.next()) {
      const int id = int(q.asInteger(QStringLiteral("ID")));
      SchuelerIndexAdd(id, q.asString(QStringLiteral("Name")), q.asString(QStringLiteral("Vorname")),
                       q.asDate(QStringLiteral("Geburtsdatum")));
      if (q.asBool(QStringLiteral("MLock"))) FGesperrt.insert(id);
    }
}

// True for a pupil whose MLock is set. Each such ID is also remembered for the final hint, once
// however often it is met.
bool TKLAustauschLeser::Gesperrt(int AID) {
  if (!FGesperrt.contains(AID)) return false;
  FUebersprungen.insert(AID);
  return true;
}

// The name key always gets the ID. The date key gets it only for a valid date, e.g.
// "MEIER|ANNA|2010-05-03".
void TKLAustauschLeser::SchuelerIndexAdd(int AID, const QString& AName, const QString& AVorname,
                                         const QDate& AGeburtsdatum) {
  const QString key = Schluessel(AName, AVorname);
  FOhneDatum[key] << AID;
  if (AGeburtsdatum.isValid()) FMitDatum[key + QLatin1Char('|') + AGeburtsdatum.toString(Qt::ISODate)] << AID;
}

int TKLAustauschLeser::SchuelerSuchen(const QString& AName, const QString& AVorname, const QDate& AGeburtsdatum) const {
  const QString key = Schluessel(AName, AVorname);
  // With a usable birth date only pupils with that same date match. Otherwise name and first name
  // alone decide, across all dates.
  const QList<int> ids = MitDatum(AGeburtsdatum) ? FMitDatum.value(key + QLatin1Char('|') + AGeburtsdatum.toString(Qt::ISODate))
                                                 : FOhneDatum.value(key);
  if (ids.isEmpty()) return -1;
  // -1 means no pupil and -99 means more than one. For example, two pupils "MEIER|ANNA" found
  // without a date give -99.
  return ids.size() > 1 ? -99 : ids.first();
}

// Finds the data file's pupil for a grade or document row from its SNAME, SVORNAME and SGEBDATUM
// columns; -1 means the row is to be skipped.
int TKLAustauschLeser::SchuelerDerZeile(const db::RecordReader& AZeile) {
  const QString name = AZeile.asString(QStringLiteral("SNAME"));
  const QString vorname = AZeile.asString(QStringLiteral("SVORNAME"));
  const QDate geburtsdatum = AZeile.asDate(QStringLiteral("SGEBDATUM"));
  const int id = SchuelerSuchen(name, vorname, geburtsdatum);
  // Ambiguous (-99) and locked pupils skip the row; they never take a new pupil.
  if (id != -1) return id < 0 || Gesperrt(id) ? -1 : id;
  // A new pupil is created only when the options allow it and both names are given.
  if (FOptionen.NurNotenEigenerSchueler || name.isEmpty() || vorname.isEmpty()) return -1;
  const int neu = SchuelerFindOrInsert(name, vorname, AZeile.asString(QStringLiteral("SGESCHLECHT")),
                                       MitDatum(geburtsdatum) ? geburtsdatum : QDate(),
                                       AZeile.asString(QStringLiteral("SGEBORT")), true);
  if (neu < 0) return -1;
  // Added to the index at once, so the pupil's further rows in this part find the new ID instead
  // of creating it again.
  SchuelerIndexAdd(neu, name, vorname, MitDatum(geburtsdatum) ? geburtsdatum : QDate());
  return neu;
}

// AMode 0 only appends pupils the data file lacks; any other mode also updates matched pupils.
bool TKLAustauschLeser::ImportSchueler(int AMode) {
  if (!FDatei.isOpen() || !TableExists(FDatei, QStringLiteral("Schueler"))) return true;
  db::Query quelle(&FDatei, QStringLiteral("SELECT * FROM Schueler"));
  if (!quelle.open()) {
    FLog.add(QStringLiteral("Fehler bei Auswahl der Schülerdaten"));
    return false;
  }
  db::Dataset ziel(&dmData->DBConnection);
  ziel.setTable(QStringLiteral("Schueler"));
  if (!ziel.open()) return false;
  SchuelerIndexLesen();
  // The columns to copy come from Gemeinsam over both tables' names, with kSchuelerLokal handed in
  // for the sender's IDs, locks and term columns.
  const QStringList spalten = Gemeinsam(ziel.fieldNames(), quelle.fieldNames(), kSchuelerLokal);
  int anzahl = 0;
  // After each row the log is asked whether to stop; a stop ends the loop, and TeilEnde still
  // reports success, so the rows so far are committed.
  for (bool row = !quelle.eof(); row; row = !FLog.Gestoppt() && quelle.next()) {
    const QString name = quelle.asString(QStringLiteral("Name"));
    const QString vorname = quelle.asString(QStringLiteral("Vorname"));
    const QDate geburtsdatum = quelle.asDate(QStringLiteral("Geburtsdatum"));
    // A row without name, first name or birth date is no pupil that could be matched again.
    if (name.isEmpty() || vorname.isEmpty() || !MitDatum(geburtsdatum)) continue;
    const int id = SchuelerSuchen(name, vorname, geburtsdatum);
    // Skipped are ambiguous matches, existing pupils in mode 0 and locked pupils.
    if (id == -99 || (id >= 0 && (AMode == 0 || Gesperrt(id)))) continue;
    const QString zeile = QStringLiteral("Schülerdaten: %1, %2 %3").arg(name, vorname, Datum(geburtsdatum));
    bool ok;
    if (id >= 0) {
      ok = ziel.locate(QStringLiteral("ID"), id) && ziel.edit();
    } else {
      ok = ziel.append();
      // Defaults come before the copy, so every value the file does carry overrides them.
      if (ok) SchuelerSetDefaults(ziel);
    }
    if (ok) {
      // A NULL or empty value of the file keeps what the data file has: it cannot tell an emptied
      // value from one the sender never had.
      for (const QString& s : spalten)
        if (!WertLeer(quelle.value(s))) CopyFieldValue(quelle, ziel, s);
      SchuelerNormalize(ziel);
      // Posting needs the dataset still in edit or insert state, since a copy or normalization
      // that left it browsing is a failed row.
      ok = ziel.state() != db::Dataset::State::Browse && ziel.post();
    }
    if (ok) {
      ++anzahl;
      FLog.add(zeile);
      // A row appended this way is indexed, so a second row for the same pupil later in the file
      // updates it (or, in mode 0, is skipped).
      if (id < 0) SchuelerIndexAdd(int(ziel.asInteger(QStringLiteral("ID"))), name, vorname, geburtsdatum);
    } else {
      // Cancel puts the dataset back into browse state, so the next row can edit or append.
      ziel.cancel();
      FZeilenFehler = true;
      FLog.add(QStringLiteral("Fehler ") + zeile);
    }
  }
  return TeilEnde(quelle, QStringLiteral("Schülerdaten eingelesen (%1)"), anzahl);
}

// ---- rows written by statement

void TKLAustauschLeser::ZeileSchreiben(const QString& ATabelle, int AID, const Werte& AWerte, const QString& AZeile,
                                       int& AAnzahl) {
  // Counts and logs a written row. A failed row is logged with "Fehler " in front and marks the
  // part as failed without ending it.
  if (Schreiben(ATabelle, AID, AWerte) >= 0) {
    ++AAnzahl;
    FLog.add(AZeile);
  } else {
    FZeilenFehler = true;
    FLog.add(QStringLiteral("Fehler ") + AZeile);
  }
}

bool TKLAustauschLeser::TeilEnde(const db::Query& AQuelle, const QString& AEnde, int AAnzahl) {
  if (!AQuelle.isOpen()) return false;  // the file could not be read to its end
  FLog.add(AEnde.arg(AAnzahl));
  return true;
}

// Writes one row by statement and returns its ID, or -1 when the statement fails. A non-negative
// AID updates that row; otherwise a row is inserted and its new ID comes from lastInsertId.
int TKLAustauschLeser::Schreiben(const QString& ATabelle, int AID, const Werte& AWerte) {
  QStringList spalten, params;
  db::Query q(&dmData->DBConnection);
  Werte gebunden;
  for (const auto& [name, wert] : AWerte) {
    // Inserts bind every value, empty ones included. For example, updating row 12 with SID 5, Note
    // "2" and Text "" sets only SID and Note.
    if (AID >= 0 && WertLeer(wert)) continue;  // an existing row keeps what the file leaves empty
    spalten << db::quoteIdentifier(name);
    params << QLatin1Char(':') + name;
    gebunden.append({name, wert});
  }
  if (AID >= 0) {
    // An update with nothing left to set does not touch the row and still counts as written.
    if (spalten.isEmpty()) return AID;
    QStringList sets;
    for (int i = 0; i < spalten.size(); ++i) sets << spalten[i] + QLatin1Char('=') + params[i];
    q.setSql(QStringLiteral("UPDATE %1 SET %2 WHERE ID=:ZielID").arg(db::quoteIdentifier(ATabelle), sets.join(QStringLiteral(", "))));
    q.setParam(QStringLiteral("ZielID"), AID);
  } else {
    q.setSql(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                 .arg(db::quoteIdentifier(ATabelle), spalten.join(QStringLiteral(", ")), params.join(QStringLiteral(", "))));
  }
  // Each value is bound under its column name, and the row to update under ZielID.
  for (const auto& [name, wert] : gebunden) q.setParam(name, wert);
  if (!q.execute()) return -1;
  return AID >= 0 ? AID : int(q.lastInsertId());
}

// Turns the grade filter into an SQL condition with its parameters. The filter holds
// comma-separated items of a four-digit year, one separator character, the half-year and, after a
// space, the subject code.
QString TKLAustauschLeser::NotenFilterBedingung(const QString& AFilter, Werte& AParams) {
  QStringList bedingungen;
  const QStringList items = AFilter.split(QLatin1Char(','));
  // At most the first 100 items are used.
  for (int i = 0; i < items.size() && i < 100; ++i) {
    const QString item = items[i].trimmed();
    // The second space-separated word is the subject; an item without one adds no condition.
    const QString fach = item.section(QLatin1Char(' '), 1, 1, QString::SectionSkipEmpty).trimmed();
    if (fach.isEmpty()) continue;
    bool ok = false;
    // "2023/1 M" gives SJ 2023 from the first four characters and HJ 1 from the sixth. A part that
    // is no number is bound as -1.
    int sj = item.left(4).toInt(&ok);
    if (!ok) sj = -1;
    int hj = item.mid(5, 1).toInt(&ok);
    if (!ok) hj = -1;
    const QString n = QString::number(i);
    bedingungen << QStringLiteral("(SJ=:SJ%1 AND HJ=:HJ%1 AND FachKZ=:FK%1)").arg(n);
    AParams.append({QStringLiteral("SJ") + n, sj});
    AParams.append({QStringLiteral("HJ") + n, hj});
    AParams.append({QStringLiteral("FK") + n, fach});
  }
  // Two items give "(SJ=:SJ0 AND HJ=:HJ0 AND FachKZ=:FK0) OR (SJ=:SJ1 ...)". An empty result means
  // no WHERE clause, so all entries are read.
  return bedingungen.join(QStringLiteral(" OR "));
}

bool TKLAustauschLeser::ImportNotensammlung() {
  if (!FDatei.isOpen() || !TableExists(FDatei, QStringLiteral("Notensammlung"))) return true;
  Werte params;
  // The filter applies to the file's rows only; the data file's entries outside it stay untouched.
  const QString bedingung = NotenFilterBedingung(FOptionen.NotenFilter, params);
  db::Query quelle(&FDatei, QStringLiteral("SELECT * FROM Notensammlung") +
                                (bedingung.isEmpty() ? QString() : QStringLiteral(" WHERE ") + bedingung));
  for (const auto& [name, wert] : params) quelle.setParam(name, wert);
  if (!quelle.open()) {
    FLog.add(QStringLiteral("Fehler bei Auswahl der Notensammlung"));
    return false;
  }
  // The pupil index is read after the source query is open; a failed selection leaves it as it
  // was.
  SchuelerIndexLesen();
  const QStringList spalten = Gemeinsam({"Nummer", "SJ", "HJ", "FachKZ", "FachName", "Note", "Kurs", "Anmerkung", "Text",
                                         "Art", "Lehrer", "Gruppe", "Block", "Wertung", "Datum"},
                                        quelle.fieldNames());
  // An entry is the same when pupil, term and subject code match, the code compared
  // case-insensitively. Of several matches the lowest ID is updated.
  db::Query eintrag(&dmData->DBConnection,
                    QStringLiteral("SELECT ID, Text FROM Notensammlung WHERE SID=:SID AND SJ=:SJ AND HJ=:HJ "
                                   "AND UPPER(FachKZ)=UPPER(:FachKZ) ORDER BY ID"));
  // The card of each half-year stored prints the pupil's class now, unless one is kept for it already.
  TSchuelerHalbjahrMerker halbjahre(dmData->DBConnection);
  int anzahl = 0;
  for (bool row = !quelle.eof(); row; row = !FLog.Gestoppt() && quelle.next()) {
    const int sid = SchuelerDerZeile(quelle);
    if (sid < 0) continue;
    eintrag.setParam(QStringLiteral("SID"), sid);
    eintrag.setParam(QStringLiteral("SJ"), quelle.asInteger(QStringLiteral("SJ")));
    eintrag.setParam(QStringLiteral("HJ"), quelle.asInteger(QStringLiteral("HJ")));
    eintrag.setParam(QStringLiteral("FachKZ"), quelle.asString(QStringLiteral("FachKZ")));
    // An entry found makes the row an update, so values the file leaves empty keep the stored
    // ones.
    const bool gefunden = eintrag.open() && !eintrag.eof();
    const int id = gefunden ? int(eintrag.asInteger(QStringLiteral("ID"))) : -1;
    const QString alterText = gefunden ? eintrag.asString(QStringLiteral("Text")) : QString();
    // Closed before the next row, so the next open runs with the new parameters.
    eintrag.close();
    Werte werte{{QStringLiteral("SID"), sid}};
    for (const QString& s : spalten) {
      QVariant w = Wert(quelle, s);
      // With TextAnfuegen, an existing text is joined with the file's text by NotenTextAnfuegen
      // instead of being replaced.
      if (s == QLatin1String("Text") && FOptionen.TextAnfuegen && !alterText.isEmpty())
        w = NotenTextAnfuegen(alterText, db::textOf(w));
      werte.append({s, w});
    }
    const QString zeile = QStringLiteral("Note: %1, %2 %3-%4 (%5)")
                              .arg(quelle.asString(QStringLiteral("SNAME")), quelle.asString(QStringLiteral("SVORNAME")),
                                   quelle.asString(QStringLiteral("SJ")), quelle.asString(QStringLiteral("HJ")),
                                   quelle.asString(QStringLiteral("FachKZ")));
    const int vorher = anzahl;
    ZeileSchreiben(QStringLiteral("Notensammlung"), id, werte, zeile, anzahl);
    // Only a row actually written records its half-year; a failure there marks the part as failed.
    if (anzahl > vorher && !halbjahre.EintragMerken(sid, int(quelle.asInteger(QStringLiteral("SJ"))),
                                             int(quelle.asInteger(QStringLiteral("HJ")))))
      FZeilenFehler = true;
  }
  return TeilEnde(quelle, QStringLiteral("Notensammlung eingelesen (%1)"), anzahl);
}

bool TKLAustauschLeser::ImportDokumente() {
  if (!FDatei.isOpen() || !TableExists(FDatei, QStringLiteral("Dokumente"))) return true;
  db::Query quelle(&FDatei, QStringLiteral("SELECT * FROM Dokumente"));
  if (!quelle.open()) {
    FLog.add(QStringLiteral("Fehler bei Auswahl Dokumente"));
    return false;
  }
  SchuelerIndexLesen();
  const QStringList spalten = Gemeinsam({"Nr", "Kategorie", "Bezeichnung", "Bemerkung", "Daten", "Ersteller", "Bearbeiter",
                                         "Status", "M", "MI", "DatumE", "DatumB", "DatumV"},
                                        quelle.fieldNames());
  // A document is the same when its GUID is; one without GUID when type, title and date are.
  db::Query mitGuid(&dmData->DBConnection,
                    QStringLiteral("SELECT ID FROM Dokumente WHERE PID=:PID AND GUID=:GUID ORDER BY ID"));
  // IS compares NULL as equal to NULL, so documents with a missing title or date still match each
  // other.
  db::Query ohneGuid(&dmData->DBConnection,
                     QStringLiteral("SELECT ID FROM Dokumente WHERE PID=:PID AND (GUID IS NULL OR GUID='') AND "
                                    "TYP IS :TYP AND Bezeichnung IS :Bezeichnung AND DatumE IS :DatumE ORDER BY ID"));
  int anzahl = 0;
  for (bool row = !quelle.eof(); row; row = !FLog.Gestoppt() && quelle.next()) {
    const int pid = SchuelerDerZeile(quelle);
    if (pid < 0) continue;
    const QString guid = quelle.asString(QStringLiteral("GUID"));
    // The type as the store keeps type codes: letters and digits only; the store's own list decides
    // what may ever be handed to the desktop.
    const QString typ = DokTypClean(quelle.asString(QStringLiteral("Typ")));
    // A document with a GUID is matched by pupil and GUID; one without is matched by pupil, type,
    // title and creation date. The lowest ID wins.
    db::Query& suche = guid.isEmpty() ? ohneGuid : mitGuid;
    suche.setParam(QStringLiteral("PID"), pid);
    if (guid.isEmpty()) {
      suche.setParam(QStringLiteral("TYP"), typ);
      suche.setParam(QStringLiteral("Bezeichnung"), Wert(quelle, QStringLiteral("Bezeichnung")));
      suche.setParam(QStringLiteral("DatumE"), Wert(quelle, QStringLiteral("DatumE")));
    } else {
      suche.setParam(QStringLiteral("GUID"), guid);
    }
    const int id = suche.open() && !suche.eof() ? int(suche.asInteger(QStringLiteral("ID"))) : -1;
    suche.close();
    // An empty GUID is stored as NULL, matching the "GUID IS NULL OR GUID=''" test of later reads.
    // PID, GUID and TYP are set here, since they are not in the copied column list.
    Werte werte{{QStringLiteral("PID"), pid},
                {QStringLiteral("GUID"), guid.isEmpty() ? QVariant() : QVariant(guid)},
                {QStringLiteral("TYP"), typ}};
    for (const QString& s : spalten) werte.append({s, Wert(quelle, s)});
    const QString zeile = QStringLiteral("Dokument: %1, %2 (%3)")
                              .arg(quelle.asString(QStringLiteral("SNAME")), quelle.asString(QStringLiteral("SVORNAME")),
                                   quelle.asString(QStringLiteral("Bezeichnung")));
    ZeileSchreiben(QStringLiteral("Dokumente"), id, werte, zeile, anzahl);
  }
  return TeilEnde(quelle, QStringLiteral("Dokumentensammlung eingelesen (%1)"), anzahl);
}

// ---- settings, subjects, forms and text modules

namespace {

// Replaces the rows of a data-file table by the file's rows (the caller's transaction holds it together).
bool Ersetzen(db::Connection& ADatei, TAustauschLog& ALog, const QString& ATabelle, const QString& ABedingung,
              const QList<Spalte>& ASpalten, const QString& AZeile, const QString& AAuswahlFehler,
              const QString& AEnde, const QString& AFehler, bool& AZeilenFehler) {
  // ABedingung is appended to both the SELECT and the DELETE, so exactly the rows read from the
  // file are those replaced in the data file.
  db::Query quelle(&ADatei, QStringLiteral("SELECT * FROM ") + ATabelle + ABedingung);
  if (!quelle.open()) {
    ALog.add(AAuswahlFehler);
    return false;
  }
  db::Connection& daten = dmData->DBConnection;
  // The old rows go before any insert. If the part fails, Teil's rollback restores them.
  if (!daten.exec(QStringLiteral("DELETE FROM ") + ATabelle + ABedingung)) {
    ALog.add(AFehler);
    return false;
  }
  QStringList gewuenscht;
  for (const Spalte& s : ASpalten)
    if (QLatin1String(s.name) != QLatin1String("ID")) gewuenscht << QLatin1String(s.name);
  // Only the table layout's columns that both the data file and the exchange file have are copied.
  // ID is left out, so the data file assigns new IDs.
  const QStringList spalten = Gemeinsam(Gemeinsam(gewuenscht, SpaltenNamen(daten, ATabelle)), quelle.fieldNames());
  // One prepared insert is reused for every row, with its parameters cleared before each.
  db::Query einfuegen(&daten, InsertSql(ATabelle, spalten));
  int anzahl = 0;
  for (bool row = !quelle.eof(); row; row = quelle.next()) {  // replaced whole or not at all
    einfuegen.clearParams();
    for (const QString& s : spalten) WertKopieren(quelle, einfuegen, s);
    if (einfuegen.execute()) {
      ++anzahl;
    } else {
      AZeilenFehler = true;
      ALog.add(QStringLiteral("Fehler ") + AZeile + quelle.asString(QStringLiteral("Name")));
    }
  }
  // A read that broke off fails the part, so the deletion is rolled back instead of leaving the
  // table half filled.
  if (!quelle.isOpen()) {
    ALog.add(AFehler);
    return false;
  }
  ALog.add(AEnde + QString::number(anzahl) + QLatin1Char(')'));
  return true;
}

}  // namespace

bool TKLAustauschLeser::ImportEinstellungen() {
  if (!FDatei.isOpen() || !TableExists(FDatei, QStringLiteral("Einstellungen"))) return true;
  // Rows of the categories DATEI, PROGRAMM and PROTOKOLL, in any case, are neither read from the
  // file nor deleted in the data file.
  return Ersetzen(FDatei, FLog, QStringLiteral("Einstellungen"),
                  QStringLiteral(" WHERE NOT UPPER(Kategorie) IN ('DATEI', 'PROGRAMM', 'PROTOKOLL')"),
                  SpaltenEinstellungen(), QStringLiteral("Einstellung: "),
                  QStringLiteral("Fehler bei Auswahl Einstellungen"),
                  QStringLiteral("Einstellungen und Schuldaten eingelesen ("),
                  QStringLiteral("Fehler beim Einlesen der Einstellungen und Schuldaten"), FZeilenFehler);
}

// The whole subject list of the data file is replaced by the file's.
bool TKLAustauschLeser::ImportFaecher() {
  if (!FDatei.isOpen() || !TableExists(FDatei, QStringLiteral("Faecher"))) return true;
  return Ersetzen(FDatei, FLog, QStringLiteral("Faecher"), QString(), SpaltenFaecher(), QStringLiteral("Fach: "),
                  QStringLiteral("Fehler bei Auswahl Faecher"), QStringLiteral("Fächerliste eingelesen ("),
                  QStringLiteral("Fehler beim Einlesen der Fächerliste"), FZeilenFehler);
}

// Forms are matched by name, case-insensitively, and updated or inserted; the ID column is never
// copied.
bool TKLAustauschLeser::ImportFormulare() {
  if (!FDatei.isOpen() || !TableExists(FDatei, QStringLiteral("Formulare"))) return true;
  db::Query quelle(&FDatei, QStringLiteral("SELECT * FROM Formulare"));
  if (!quelle.open()) {
    FLog.add(QStringLiteral("Fehler bei Auswahl Formulare"));
    return false;
  }
  QStringList gewuenscht;
  for (const Spalte& s : SpaltenFormulare())
    if (QLatin1String(s.name) != QLatin1String("ID")) gewuenscht << QLatin1String(s.name);
  const QStringList spalten =
      Gemeinsam(Gemeinsam(gewuenscht, SpaltenNamen(dmData->DBConnection, QStringLiteral("Formulare"))), quelle.fieldNames());
  // Reopened for every row, so a form inserted by an earlier row with the same name is found and
  // updated rather than added twice.
  db::Query suche(&dmData->DBConnection, QStringLiteral("SELECT ID, Name FROM Formulare ORDER BY ID"));
  int anzahl = 0;
  for (bool row = !quelle.eof(); row; row = !FLog.Gestoppt() && quelle.next()) {
    const QString name = quelle.asString(QStringLiteral("Name"));
    // The type is compared and stored trimmed and upper-cased: " fr3" is taken as "FR3".
    const QString typ = quelle.asString(QStringLiteral("TYP")).trimmed().toUpper();
    const QString zeile = QStringLiteral("Formular: ") + name;
    // A form without a name or with an unknown type is logged and skipped. It does not count as a
    // row error, so the part can still succeed.
    if (name.isEmpty() || !kFormulartypen.contains(typ)) {
      FLog.add(zeile + QStringLiteral(" - kein gültiger Formulartyp, nicht übernommen"));
      continue;
    }
    int id = -1;
    // Scans all forms in ID order and stops at the first whose name matches.
    if (suche.open())
      for (bool f = !suche.eof(); f && id < 0; f = suche.next())
        if (suche.asString(QStringLiteral("Name")).compare(name, Qt::CaseInsensitive) == 0)
          id = int(suche.asInteger(QStringLiteral("ID")));
    suche.close();
    Werte werte;
    // The TYP column receives the normalized type and not the file's spelling.
    for (const QString& s : spalten) werte.append({s, s.compare(QLatin1String("TYP"), Qt::CaseInsensitive) == 0 ? QVariant(typ) : Wert(quelle, s)});
    ZeileSchreiben(QStringLiteral("Formulare"), id, werte, zeile, anzahl);
  }
  return TeilEnde(quelle, QStringLiteral("Formularsammlung eingelesen (%1)"), anzahl);
}

bool TKLAustauschLeser::ImportTextbausteine() {
  // Without a text-module collection loaded, the part succeeds without reading anything.
  if (!FDatei.isOpen() || !TableExists(FDatei, QStringLiteral("TB")) || !klTextbausteine) return true;
  klProg->ShowWaitInfo(QStringLiteral("Textbausteine einlesen"));
  db::Query quelle(&FDatei, QStringLiteral("SELECT * FROM TB"));
  bool ok = quelle.open();
  int anzahl = 0;
  for (bool row = ok && !quelle.eof(); row; row = !FLog.Gestoppt() && quelle.next()) {
    // Each module is filled into the collection's shared ABaustein buffer and stored into its
    // current collection and group.
    TKLTextbaustein& b = klTextbausteine->ABaustein;
    b.Clear();
    b.SammlungID = klTextbausteine->ASammlungID;
    b.GruppeID = klTextbausteine->AGruppeID;
    b.Code = quelle.asString(QStringLiteral("KZ"));
    b.Text = quelle.asString(QStringLiteral("Text"));
    b.Bereich = quelle.asString(QStringLiteral("Fachbereich"));
    b.Wertung = int(quelle.asInteger(QStringLiteral("Wertung")));
    klProg->WaitInfoSetText(QStringLiteral("Einlesen: Textbaustein ") + b.Code);
    // AddTBABaustein returns how many modules it stored. A negative result ends the loop and fails
    // the part, so Teil rolls back the modules already stored.
    const int stored = klTextbausteine->AddTBABaustein();
    if (stored < 0) {
      ok = false;
      break;
    }
    anzahl += stored;
  }
  // A source that could not be opened or read to its end fails the part; no selection failure line
  // is logged for it, only Teil's failure line.
  ok = ok && quelle.isOpen();
  quelle.close();
  klProg->HideWaitInfo();
  if (ok) FLog.add(QStringLiteral("Textbausteine eingelesen (%1)").arg(anzahl));
  return ok;
}
