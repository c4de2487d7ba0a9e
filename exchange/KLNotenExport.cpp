/*
 * Writes the grade entries of a selection from the open data file as an SQLite table, a dBase
 * table, a workbook or a semicolon-separated text file, and writes password-protected class files.
 * Each grade export checks bereit, opens the entries through eintraegeOeffnen and writes them in
 * the query's order, returning a message in AFehler on failure. The SQLite and class-file exports
 * build their file beside the target through sys::PendingFile and put it in place only after
 * everything went in. ExportKladdedatei creates the new file, attaches it to the data file's
 * connection as kd and copies every part in one transaction. It then writes the class file's
 * origin through DateiKennung and KladdeHerkunftSchreiben.
 */
#include "exchange/KLNotenExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <functional>

#include "core/Data.h"
#include "core/KLDB.h"
#include "core/KLProg.h"
#include "core/KLSystem.h"
#include "core/Kldate.h"
#include "exchange/KLKladdeHerkunft.h"
#include "exchange/KLSchuelerExport.h"
#include "platform/db/Query.h"
#include "platform/db/SqlText.h"
#include "platform/files/Codepages.h"
#include "platform/files/Csv.h"
#include "platform/files/Dbf.h"
#include "platform/files/Workbook.h"
#include "platform/sys/FileReplace.h"

namespace {

const QString kNichtVerbunden = QStringLiteral("Es ist keine Datendatei geöffnet.");

// The grade entries of the selection with their pupils' identity, in one of two orders.
bool eintraegeOeffnen(db::Query& q, const TNotenAuswahl& a, bool ANachFach) {
  // The join on Notensammlung.SID=Schueler.ID returns only entries whose pupil exists. The pupil
  // columns are renamed to the S-prefixed names of the exchange layout. Each part ends with "\r\n"
  // so that every appended condition starts a line of its own.
  QString sql = QStringLiteral(
      "SELECT Schueler.SNR AS SNR, Schueler.Name AS SNAME, Schueler.Vorname AS SVORNAME, "
      "Schueler.Geschlecht AS SGESCHLECHT, Schueler.Geburtsdatum AS SGEBDATUM, Schueler.Geburtsort AS SGEBORT, "
      "Schueler.Schulform AS SSCHULFORM, Schueler.Stufe AS SSTUFE, Schueler.Klasse AS SKLASSE, "
      "Notensammlung.Nummer, Notensammlung.SJ, Notensammlung.HJ, Notensammlung.FachKZ, Notensammlung.FachName, "
      "Notensammlung.Note, Notensammlung.Kurs, Notensammlung.Anmerkung, Notensammlung.Text, Notensammlung.Art, "
      "Notensammlung.Lehrer, Notensammlung.Gruppe, Notensammlung.Block, Notensammlung.Wertung, Notensammlung.Datum\r\n"
      "FROM Schueler, Notensammlung\r\nWHERE Notensammlung.SID=Schueler.ID\r\n");
  // Zero or less for SJ or HJ, or an empty FachKZ, leaves that column unrestricted. Each condition
  // added here has a setParam below under the same test, so a change to one test must be made to
  // both.
  if (a.SJ > 0) sql += QStringLiteral("AND Notensammlung.SJ=:SJ\r\n");
  if (a.HJ > 0) sql += QStringLiteral("AND Notensammlung.HJ=:HJ\r\n");
  if (!a.FachKZ.isEmpty()) sql += QStringLiteral("AND Notensammlung.FachKZ=:FachKZ\r\n");
  // The search text is turned into SQL by SuchtextToSQL and appended as it comes back; no
  // parameter is bound for it here.
  if (!a.Suchtext.isEmpty()) sql += SuchtextToSQL(a.Suchtext, QStringLiteral("AND"));
  // The SQLite export asks for subject before pupil. The dBase, workbook and CSV exports ask for
  // pupil, then subject group, then subject.
  sql += ANachFach ? QStringLiteral("ORDER BY Notensammlung.SJ, Notensammlung.HJ, Notensammlung.FachKZ, Schueler.Name, "
                                    "Schueler.Vorname")
                   : QStringLiteral("ORDER BY Notensammlung.SJ, Notensammlung.HJ, Schueler.Name, Schueler.Vorname, "
                                    "Notensammlung.Gruppe, Notensammlung.FachKZ");
  // dmData is used without a test; every caller checks bereit first.
  q.setConnection(&dmData->DBConnection);
  q.setSql(sql);
  if (a.SJ > 0) q.setParam(QStringLiteral("SJ"), a.SJ);
  if (a.HJ > 0) q.setParam(QStringLiteral("HJ"), a.HJ);
  if (!a.FachKZ.isEmpty()) q.setParam(QStringLiteral("FachKZ"), a.FachKZ);
  return q.open();
}

bool bereit(QString& AFehler) {
  if (dmData && dmData->DBConnection.isOpen()) return true;
  AFehler = kNichtVerbunden;
  return false;
}

QString datumText(const QDate& ADate) { return DateToText(QString(), ADate); }

}  // namespace

// Fails when no data file is open, when the entries cannot be read, or when a single row, the
// commit or the move into place fails; in each case no new file replaces the target.
bool ExportNotenSQLite(const QString& AFileName, const TNotenAuswahl& AAuswahl, QString& AFehler) {
  if (!bereit(AFehler)) return false;
  db::Query q;
  if (!eintraegeOeffnen(q, AAuswahl, true)) {
    AFehler = QStringLiteral("Die Zeugnisdaten konnten nicht gelesen werden.");
    return false;
  }
  // Built beside the target (refused when that is the open data file) and put in place when complete.
  sys::PendingFile neu(AFileName);
  if (!neu.ok()) {
    AFehler = neu.error();
    return false;
  }
  // The rows go into the pending file's own path and not into AFileName, so the target is only
  // ever replaced by a complete file.
  const QString temp = neu.path();
  // Counts rows that failed to insert, plus one for a refused commit; any count above zero
  // discards the whole file.
  int fehlend = 0;
  QString problem;  // a full or write-protected disk
  {
    db::Connection ziel;
    // The exchange layout of the grade table plus a BZ column. ID gets its value from SQLite, and
    // SID, ZID, FID, Bemerkung, Dauer and Wochenstunden are never bound, so they stay NULL.
    const QString create = QStringLiteral(
        "CREATE TABLE IF NOT EXISTS \"Notensammlung\" (ID INTEGER PRIMARY KEY, SID INTEGER, ZID INTEGER, FID INTEGER, "
        "BZ VARCHAR(60), SNR Integer, SNAME VARCHAR(60), SVORNAME VARCHAR(60), SGESCHLECHT VARCHAR(1), SGEBDATUM DATE, "
        "SGEBORT VARCHAR(60), SSCHULFORM VARCHAR(16), SSTUFE INTEGER, SKLASSE VARCHAR(60), Nummer INTEGER, "
        "SJ INTEGER, HJ INTEGER, FachKZ VARCHAR(25), FachName VARCHAR(150), Note VARCHAR(40), Note_I INTEGER, "
        "Kurs VARCHAR(4), Anmerkung VARCHAR(4), Text TEXT, Bemerkung TEXT, Art INTEGER, Lehrer VARCHAR(6), "
        "Gruppe VARCHAR(16), Block INTEGER, Wertung INTEGER, Dauer NUMERIC, Wochenstunden NUMERIC, Datum DATE)");
    // On any failure the connection is closed and the pending file failed. The message is the
    // first non-empty one of: the connection's file problem, the pending file's error, or the
    // fixed text.
    if (!ziel.open(temp, QString(), true) || !ziel.exec(create) || !ziel.begin()) {
      problem = ziel.fileProblem();
      ziel.close();
      neu.fail();
      AFehler = !problem.isEmpty()       ? problem
                : !neu.error().isEmpty() ? neu.error()
                                         : QStringLiteral("Die Datei kann nicht angelegt werden.");
      return false;
    }
    db::Query ins(&ziel, QStringLiteral(
                             "INSERT INTO Notensammlung (BZ, SNR, SNAME, SVORNAME, SGESCHLECHT, SGEBDATUM, SGEBORT, "
                             "SSCHULFORM, SSTUFE, SKLASSE, Nummer, SJ, HJ, FachKZ, FachName, Note, Note_I, Kurs, Anmerkung, "
                             "Text, Art, Lehrer, Gruppe, Block, Wertung, Datum) VALUES (:BZ, :SNR, :SNAME, :SVORNAME, "
                             ":SGESCHLECHT, :SGEBDATUM, :SGEBORT, :SSCHULFORM, :SSTUFE, :SKLASSE, :Nummer, :SJ, :HJ, "
                             ":FachKZ, :FachName, :Note, :Note_I, :Kurs, :Anmerkung, :Text, :Art, :Lehrer, :Gruppe, "
                             ":Block, :Wertung, :Datum)"));
    // A failed row does not stop the loop: the remaining rows are still tried, and the first file
    // problem is kept for the message.
    for (; !q.eof(); q.next()) {
      ins.setParam(QStringLiteral("BZ"), QStringLiteral("Zeugnis"));
      // A pupil without a number or year level stays without one, as in the dBase table.
      for (const char* feld : {"SNR", "SSTUFE"})
        ins.setParam(QLatin1String(feld), q.isNull(QLatin1String(feld)) ? QVariant() : QVariant(q.asInteger(QLatin1String(feld))));
      for (const char* feld : {"SNAME", "SVORNAME", "SGESCHLECHT", "SGEBORT", "SSCHULFORM", "SKLASSE", "FachKZ",
                               "FachName", "Note", "Kurs", "Anmerkung", "Text", "Lehrer", "Gruppe"})
        ins.setParam(QLatin1String(feld), q.asString(QLatin1String(feld)));
      const QDate geb = q.asDate(QStringLiteral("SGEBDATUM"));
      ins.setParam(QStringLiteral("SGEBDATUM"), IstDatum(geb) ? QVariant(geb) : QVariant());
      // These integers are written as asInteger returns them, so a NULL number, year or half-year
      // arrives as whatever asInteger makes of NULL.
      for (const char* feld : {"Nummer", "SJ", "HJ", "Art", "Block", "Wertung"})
        ins.setParam(QLatin1String(feld), q.asInteger(QLatin1String(feld)));
      const QDate datum = q.asDate(QStringLiteral("Datum"));
      // An entry without a valid date gets NULL rather than an invalid date value.
      ins.setParam(QStringLiteral("Datum"), datum.isValid() ? QVariant(datum) : QVariant());
      if (!ins.execute()) {
        if (problem.isEmpty()) problem = ziel.fileProblem();
        ++fehlend;
      }
    }
    // The insert statement is closed before the commit and before the connection is closed.
    ins.close();
    // With even one failed row nothing is committed: the rollback leaves no partial table, and the
    // counter then forces the file to be failed below.
    if (fehlend > 0 || !ziel.commit()) {
      if (problem.isEmpty()) problem = ziel.fileProblem();
      ziel.rollback();
      ++fehlend;
    }
    // The connection is closed inside the block, before the pending file is committed or failed,
    // so the file is no longer held open then.
    ziel.close();
  }
  if (fehlend > 0) neu.fail();
  // When rows failed, the pending file has already been failed and its commit is skipped by the
  // ||; otherwise a failed move into place also ends here with the pending file's error.
  if (fehlend > 0 || !neu.commit()) {
    if (problem.isEmpty()) problem = neu.error();
    AFehler = QStringLiteral("Die Zeugnisdaten konnten nicht vollständig in die Datei geschrieben werden. ") + problem;
    return false;
  }
  return true;
}

bool ExportNotenDBF(const QString& AFileName, const TNotenAuswahl& AAuswahl, QString& AFehler, QString* AHinweis) {
  if (!bereit(AFehler)) return false;
  db::Query q;
  if (!eintraegeOeffnen(q, AAuswahl, false)) {
    AFehler = QStringLiteral("Die Zeugnisdaten konnten nicht gelesen werden.");
    return false;
  }
  // The order of these fields must match the order of the values built per row below: the check
  // for shortened values pairs felder.at(i) with werte.at(i). SNR is a text field, so a pupil
  // number is written as text; TEXT is a memo field.
  const QList<files::DbfField> felder{
      {"BZ", 'C', 60, 0},      {"SNR", 'C', 10, 0},       {"NAME", 'C', 60, 0},   {"VORNAME", 'C', 60, 0},
      {"GESCHLECHT", 'C', 1, 0}, {"GEBDATUM", 'D', 8, 0}, {"GEBORT", 'C', 60, 0}, {"SJ", 'N', 6, 0},
      {"HJ", 'N', 6, 0},       {"SCHULFORM", 'C', 16, 0}, {"STUFE", 'N', 6, 0},   {"KLASSE", 'C', 25, 0},
      {"ART", 'C', 20, 0},     {"Fachgruppe", 'C', 40, 0}, {"FACHKZ", 'C', 40, 0}, {"FACHNAME", 'C', 60, 0},
      {"NOTE", 'C', 20, 0},    {"KURS", 'C', 6, 0},       {"ANMERKUNG", 'C', 10, 0}, {"TEXT", 'M', 10, 0}};
  // The writer builds both files beside their targets: a failure leaves an older export as it was.
  files::DbfWriter dbf;
  // Every text is converted to code page 850 on writing; characters that code page lacks are
  // reported per pupil below.
  dbf.encode = files::toCp850;
  if (!dbf.create(AFileName, felder, 0x10)) {
    AFehler = QStringLiteral("Fehler beim Anlegen der DBF-Datei. ") + dbf.error();
    return false;
  }
  QStringList ersetzt;   // pupils with a character code page 850 lacks
  QStringList gekuerzt;  // values longer than their field, named
  // Rows are written in the query's order of pupil, subject group and subject; BZ and ART both get
  // the fixed text "ZEUGNIS".
  for (; !q.eof(); q.next()) {
    const QDate geb = q.asDate(QStringLiteral("SGEBDATUM"));
    const QVariantList werte{QStringLiteral("ZEUGNIS"),
                             q.isNull(QStringLiteral("SNR")) ? QString() : q.asString(QStringLiteral("SNR")),
                             q.asString(QStringLiteral("SNAME")),
                             q.asString(QStringLiteral("SVORNAME")),
                             q.asString(QStringLiteral("SGESCHLECHT")),
                             IstDatum(geb) ? QVariant(geb) : QVariant(),
                             q.asString(QStringLiteral("SGEBORT")),
                             q.asInteger(QStringLiteral("SJ")),
                             q.asInteger(QStringLiteral("HJ")),
                             q.asString(QStringLiteral("SSCHULFORM")),
                             q.isNull(QStringLiteral("SSTUFE")) ? QVariant() : QVariant(q.asInteger(QStringLiteral("SSTUFE"))),
                             q.asString(QStringLiteral("SKLASSE")),
                             QStringLiteral("ZEUGNIS"),
                             q.asString(QStringLiteral("Gruppe")),
                             q.asString(QStringLiteral("FachKZ")),
                             q.asString(QStringLiteral("FachName")),
                             q.asString(QStringLiteral("Note")),
                             q.asString(QStringLiteral("Kurs")),
                             q.asString(QStringLiteral("Anmerkung")),
                             q.asString(QStringLiteral("Text"))};
    const QString schueler = q.asString(QStringLiteral("SNAME")) + QStringLiteral(", ") + q.asString(QStringLiteral("SVORNAME"));
    // Only text values are checked (dates, numbers and NULLs are skipped). The first text that
    // does not fit lists the pupil once and ends the check for that row, so each pupil appears at
    // most once.
    for (const QVariant& w : werte) {
      if (w.typeId() != QMetaType::QString || files::fitsCp850(w.toString())) continue;
      if (!ersetzt.contains(schueler)) ersetzt << schueler;
      break;
    }
    // The writer cuts a text to its field (memos excepted): each value cut is named with its entry.
    const QString eintrag = QStringLiteral("%1 (%2 %3/%4)")
                                .arg(schueler, q.asString(QStringLiteral("FachKZ")))
                                .arg(q.asInteger(QStringLiteral("SJ")))
                                .arg(q.asInteger(QStringLiteral("HJ")));
    // Only values bound for 'C' fields are measured against their field length; memo and date
    // values are never shortened.
    for (int i = 0; i < felder.size(); ++i)
      if (felder.at(i).type == 'C' && werte.at(i).typeId() == QMetaType::QString)
        DbaseGekuerzt(gekuerzt, eintrag, felder.at(i).name, felder.at(i).length, werte.at(i).toString());
    // A failed row discards the half-built files at once, so an older export at the target stays
    // as it was.
    if (!dbf.append(werte)) {
      dbf.discard();
      AFehler = QStringLiteral("Die Zeugnisdaten konnten nicht vollständig in die DBF-Datei geschrieben werden. ") + dbf.error();
      return false;
    }
  }
  if (!dbf.close()) {
    AFehler = QStringLiteral("Die DBF-Datei konnte nicht geschrieben werden. ") + dbf.error();
    return false;
  }
  // The hint is optional. It joins the notes on replaced characters and on shortened values with a
  // blank line, and is set only on success.
  if (AHinweis)
    *AHinweis = AddStrSep(DbaseErsetztText(ersetzt, QStringLiteral("Einträgen")), DbaseGekuerztText(gekuerzt),
                          QStringLiteral("\n\n"));
  return true;
}

// The workbook has one sheet: a header row and then one row of texts per entry, in the query's
// order.
bool ExportNotenXLSX(const QString& AFileName, const TNotenAuswahl& AAuswahl, QString& AFehler) {
  if (!bereit(AFehler)) return false;
  db::Query q;
  if (!eintraegeOeffnen(q, AAuswahl, false)) {
    AFehler = QStringLiteral("Die Zeugnisdaten konnten nicht gelesen werden.");
    return false;
  }
  files::WorkbookSheet sheet;
  sheet.name = QStringLiteral("Notensammlung");
  sheet.rows << QStringList{"SNR", "Name", "Vorname", "Geschlecht", "Geburtsdatum", "SJ", "HJ", "Fachgruppe",
                            "FachKZ", "FachName", "Note", "Kurs", "Anmerkung", "Text"};
  // There are 14 widths for the 14 header columns, taken in order; the wide ones are the Kurs and
  // Text columns.
  sheet.columnWidthsPx = {100, 100, 80, 80, 80, 80, 80, 80, 80, 80, 80, 200, 80, 200};
  sheet.firstRowHeightPx = 35;
  // The pupil number and school year sort as numbers, the birth date as a date.
  sheet.numberColumns = {0, 5, 6};
  sheet.dateColumns = {4};
  for (; !q.eof(); q.next())
    sheet.rows << QStringList{q.asString(QStringLiteral("SNR")), q.asString(QStringLiteral("SNAME")),
                              q.asString(QStringLiteral("SVORNAME")), q.asString(QStringLiteral("SGESCHLECHT")),
                              datumText(q.asDate(QStringLiteral("SGEBDATUM"))), q.asString(QStringLiteral("SJ")),
                              q.asString(QStringLiteral("HJ")), q.asString(QStringLiteral("Gruppe")),
                              q.asString(QStringLiteral("FachKZ")), q.asString(QStringLiteral("FachName")),
                              q.asString(QStringLiteral("Note")), q.asString(QStringLiteral("Kurs")),
                              q.asString(QStringLiteral("Anmerkung")), q.asString(QStringLiteral("Text"))};
  QString grund;
  if (!files::writeWorkbook(AFileName, sheet, &grund)) {
    AFehler = grund;
    return false;
  }
  return true;
}

// The whole text is built in memory and written in one call, so a failed read leaves no file
// behind.
bool ExportNotenCSV(const QString& AFileName, const TNotenAuswahl& AAuswahl, QString& AFehler) {
  if (!bereit(AFehler)) return false;
  db::Query q;
  if (!eintraegeOeffnen(q, AAuswahl, false)) {
    AFehler = QStringLiteral("Die Zeugnisdaten konnten nicht gelesen werden.");
    return false;
  }
  static const QStringList kopf{"SNR", "Name", "Vorname", "Geschlecht", "Geburtsdatum", "Geburtsort", "Klasse", "SJ",
                                "HJ", "Fachgruppe", "FachKZ", "FachName", "Note", "Kurs", "Anmerkung", "Lehrer", "Text"};
  // Fields are separated by semicolons and lines end with CR LF; the 17 header names match the 17
  // values of each row in order.
  QString text = kopf.join(QLatin1Char(';')) + QStringLiteral("\r\n");
  for (; !q.eof(); q.next()) {
    const QStringList felder{q.asString(QStringLiteral("SNR")), q.asString(QStringLiteral("SNAME")),
                             q.asString(QStringLiteral("SVORNAME")), q.asString(QStringLiteral("SGESCHLECHT")),
                             datumText(q.asDate(QStringLiteral("SGEBDATUM"))), q.asString(QStringLiteral("SGEBORT")),
                             q.asString(QStringLiteral("SKLASSE")), q.asString(QStringLiteral("SJ")),
                             q.asString(QStringLiteral("HJ")), q.asString(QStringLiteral("Gruppe")),
                             q.asString(QStringLiteral("FachKZ")), q.asString(QStringLiteral("FachName")),
                             q.asString(QStringLiteral("Note")), q.asString(QStringLiteral("Kurs")),
                             q.asString(QStringLiteral("Anmerkung")), q.asString(QStringLiteral("Lehrer")),
                             q.asString(QStringLiteral("Text"))};
    // Pupil number, birth date, school year and half-year are read as numbers and dates; every other
    // column is text, quoted where a spreadsheet would make a number of it ("2-", "1,5", "01").
    QStringList zeile;
    // Indexes 0, 4, 7 and 8 are SNR, Geburtsdatum, SJ and HJ, written as plain fields; every other
    // field goes through csvTextField.
    for (int i = 0; i < felder.size(); ++i)
      zeile << (i == 0 || i == 4 || i == 7 || i == 8 ? files::csvField(felder.at(i)) : files::csvTextField(felder.at(i)));
    text += zeile.join(QLatin1Char(';')) + QStringLiteral("\r\n");
  }
  QString grund;
  // The three bytes are the UTF-8 byte order mark, written ahead of the UTF-8 text.
  if (!sys::writeFile(AFileName, QByteArray("\xEF\xBB\xBF") + text.toUtf8(), &grund)) {
    AFehler = QStringLiteral("Die Datei konnte nicht geschrieben werden. ") + grund;
    return false;
  }
  return true;
}

// ---- per-class data files

QStringList KladdeDateinamen(const QStringList& AKlassen, int ASJ, int AHJ) {
  // Returns one name per class, in the order of AKlassen, each different from the others
  // regardless of case.
  QStringList namen;
  QSet<QString> vergeben;
  for (const QString& klasse : AKlassen) {
    QString teil;
    // Every character other than a letter, digit, blank, '-' or '_' becomes '-'; "5/b" gives
    // "5-b".
    for (const QChar c : klasse)
      teil += c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('-') || c == QLatin1Char('_') ? c
                                                                                                            : QLatin1Char('-');
    // simplified() trims and collapses blanks, and a class made only of blanks becomes "-".
    teil = teil.simplified();
    if (teil.isEmpty()) teil = QStringLiteral("-");
    const QString basis = QStringLiteral("Zeugnisnoten %1-%2 Klasse %3").arg(ASJ).arg(AHJ).arg(teil);
    QString name = basis + QStringLiteral(".klwkd");
    // A name already given is compared case-folded and numbered from 2 on. Example: classes {"5a",
    // "5A"} with SJ 2023 and HJ 1 give "Zeugnisnoten 2023-1 Klasse 5a.klwkd" and "Zeugnisnoten
    // 2023-1 Klasse 5a" turned into "… Klasse 5A (2).klwkd".
    for (int n = 2; vergeben.contains(name.toCaseFolded()); ++n)
      name = basis + QStringLiteral(" (%1).klwkd").arg(n);
    vergeben.insert(name.toCaseFolded());
    namen << name;
  }
  return namen;
}

namespace {

// Columns of a table in the attached file that the data file's table also has.
QStringList gemeinsameSpalten(db::Connection& c, const QString& ATabelle) {
  QStringList quelle;
  // The connection's column names are folded once, so the test below ignores case.
  for (const db::ColumnInfo& col : c.columns(ATabelle)) quelle << col.name.toCaseFolded();
  QStringList spalten;
  db::Query q(&c, QStringLiteral("PRAGMA kd.table_info(") + db::quoteIdentifier(ATabelle) + QLatin1Char(')'));
  if (!q.open()) return {};
  for (; !q.eof(); q.next()) {
    const QString name = q.asString(QStringLiteral("name"));
    if (quelle.contains(name.toCaseFolded())) spalten << db::quoteIdentifier(name);
  }
  return spalten;
}

}  // namespace

bool ExportKladdedatei(const QString& AFileName, const QString& APassword, const QString& AKlasse,
                       const QString& ASuchtext, QStringList& AFehler) {
  AFehler.clear();
  // An empty password is refused before anything is created.
  if (APassword.isEmpty()) {
    AFehler << QStringLiteral("Dateikennwort fehlt");
    return false;
  }
  if (!dmData || !dmData->DBConnection.isOpen()) {
    AFehler << kNichtVerbunden;
    return false;
  }
  const QString anlegen = QStringLiteral("Fehler beim Anlegen der Datei \"%1\"").arg(AFileName);
  sys::PendingFile datei(AFileName);
  if (!datei.ok()) {
    AFehler << datei.error();
    return false;
  }
  const QString temp = datei.path();
  // A full or write-protected disk is said once, as the last line, not by the connection as well.
  QString dateiproblem;
  // Keeps only the first file problem of any connection; gescheitert then adds it as the last
  // line.
  const auto problem = [&dateiproblem](const db::Connection& AConnection) {
    if (dateiproblem.isEmpty()) dateiproblem = AConnection.fileProblem();
  };
  // Marks the pending file failed so the target stays as it was, adds the file problem (or the
  // pending file's error) when there is one, and returns false for the caller's return.
  const auto gescheitert = [&] {
    datei.fail();
    if (dateiproblem.isEmpty()) dateiproblem = datei.error();
    if (!dateiproblem.isEmpty()) AFehler << dateiproblem;
    return false;
  };
  {
    db::Connection neu;
    // Every table a data file of the program has, so the file opens as one.
    bool ok = neu.open(temp, APassword, true);
    for (const char* script : {"SQL_SQLite_KD_CreateTables", "SQL_SQLite_CreateTables_Einstellungen",
                               "SQL_SQLite_CreateTables_Notensammlung", "SQL_SQLite_CreateTables_Textbau",
                               "SQL_SQLite_CreateTables_Dokumente"})
      ok = ok && ExecSQLResourceConn(QLatin1String(script), neu);
    if (!ok || !neu.exec(QStringLiteral("PRAGMA user_version=1"))) {
      problem(neu);
      neu.close();
      AFehler << anlegen;
      return gescheitert();
    }
  }
  // Made before the copy: the class file names the data file its pupils come from.
  DateiKennung(true);
  db::Connection& c = dmData->DBConnection;
  const db::ErrorsToCaller stumm(c, true);
  // Also while another program works in the data file and it is open here for reading only: the copy
  // writes into the new file alone.
  const db::WritesToAttached kopieren(c);
  {
    // The new file is attached under the alias kd with the password it was created with; every
    // copy statement below writes through that alias.
    db::Query attach(&c, QStringLiteral("ATTACH DATABASE :Datei AS kd KEY :Kennwort"));
    attach.setParam(QStringLiteral("Datei"), temp);
    attach.setParam(QStringLiteral("Kennwort"), APassword);
    if (!attach.execute()) {
      problem(c);
      AFehler << anlegen;
      return gescheitert();
    }
  }
  QString bedingung;
  // A class name takes precedence over the search text; with both empty, every pupil is copied.
  // The condition is added only to parts that join Schueler.
  if (!AKlasse.isEmpty()) bedingung = QStringLiteral("\r\nWHERE Schueler.Klasse = :Klasse");
  else if (!ASuchtext.isEmpty()) bedingung = QStringLiteral("\r\n") + SuchtextToSQL(ASuchtext, QStringLiteral("WHERE"));
  struct Teil {
    const char* tabelle;
    QString von;
    bool schueler;  // the pupil condition applies
    const char* meldung;
  };
  // Einstellungen skips the categories PROGRAMM, DATEI and PROTOKOLL, so the data file's identity
  // is not copied; KladdeHerkunftSchreiben writes the class file's own DATEI rows afterwards.
  const QList<Teil> teile{
      {"Schueler", QStringLiteral("FROM main.Schueler AS Schueler"), true, "Fehler beim Export der Schülerdaten"},
      {"Dokumente", QStringLiteral("FROM main.Dokumente AS Dokumente JOIN main.Schueler AS Schueler ON Dokumente.PID=Schueler.ID"),
       true, "Fehler beim Export der Dokumentensammlung"},
      {"Notensammlung",
       QStringLiteral("FROM main.Notensammlung AS Notensammlung JOIN main.Schueler AS Schueler ON Notensammlung.SID=Schueler.ID"),
       true, "Fehler beim Export der Notensammlung"},
      {"SchuelerHalbjahre",
       QStringLiteral("FROM main.SchuelerHalbjahre AS SchuelerHalbjahre JOIN main.Schueler AS Schueler ON "
                      "SchuelerHalbjahre.SID=Schueler.ID"),
       true, "Fehler beim Export der Schülerdaten"},
      {"Faecher", QStringLiteral("FROM main.Faecher AS Faecher"), false, "Fehler beim Export der Fächerliste"},
      {"Formulare", QStringLiteral("FROM main.Formulare AS Formulare"), false, "Fehler beim Export der Formularsammlung"},
      {"Textbausteine", QStringLiteral("FROM main.Textbausteine AS Textbausteine"), false,
       "Fehler beim Export der Textbausteinsammlung"},
      {"Textbausteinsammlungen", QStringLiteral("FROM main.Textbausteinsammlungen AS Textbausteinsammlungen"), false,
       "Fehler beim Export der Textbausteinsammlung"},
      {"Textbausteingruppen", QStringLiteral("FROM main.Textbausteingruppen AS Textbausteingruppen"), false,
       "Fehler beim Export der Textbausteinsammlung"},
      {"Einstellungen",
       QStringLiteral("FROM main.Einstellungen AS Einstellungen\r\nWHERE Kategorie NOT IN ('PROGRAMM', 'DATEI', 'PROTOKOLL')"),
       false, "Fehler beim Export der Einstellungen"}};
  // All parts run in one transaction of the data file's connection; when begin fails, ok stays
  // false and the loop copies nothing.
  bool ok = c.begin();
  if (!ok) {
    problem(c);
    AFehler << anlegen;
  }
  for (const Teil& t : teile) {
    if (!ok) break;
    const QString tabelle = QLatin1String(t.tabelle);
    // A table the data file lacks is skipped without a message.
    if (!TableExists(c, tabelle)) continue;  // a table older files lack has nothing to copy
    const QStringList spalten = gemeinsameSpalten(c, tabelle);
    bool teilOk = !spalten.isEmpty();
    if (teilOk) {
      QStringList quelle;
      for (const QString& s : spalten) quelle << tabelle + QLatin1Char('.') + s;
      // Each source column is qualified by the table name, which every FROM clause gives as its
      // alias. Example for Faecher: INSERT INTO kd.Faecher (cols) SELECT Faecher.col, … FROM
      // main.Faecher AS Faecher.
      db::Query copy(&c, QStringLiteral("INSERT INTO kd.") + db::quoteIdentifier(tabelle) + QStringLiteral(" (") +
                             spalten.join(QStringLiteral(", ")) + QStringLiteral(")\r\nSELECT ") +
                             quelle.join(QStringLiteral(", ")) + QStringLiteral("\r\n") + t.von +
                             (t.schueler ? bedingung : QString()));
      if (t.schueler && !AKlasse.isEmpty()) copy.setParam(QStringLiteral("Klasse"), AKlasse);
      teilOk = copy.execute();
      if (!teilOk) problem(c);
    }
    const QString meldung = QString::fromUtf8(t.meldung);
    // Several parts share a message (the three text-module tables, for example), and each message
    // is listed only once.
    if (!teilOk && !AFehler.contains(meldung)) AFehler << meldung;
  }
  // The origin is written only when every part copied, and inside the same transaction, so it is
  // committed or rolled back together with the copy.
  if (ok && AFehler.isEmpty() && !KladdeHerkunftSchreiben(c, QStringLiteral("kd"))) {
    problem(c);
    AFehler << QStringLiteral("Fehler beim Export der Einstellungen");
  }
  // The commit is only tried with no error listed. Any listed error rolls back everything copied
  // into kd, and the file is then failed below.
  if (ok && AFehler.isEmpty()) {
    ok = c.commit();
    if (!ok) problem(c);
    // A commit refused at its end leaves the transaction open: nothing of it stays, and the class
    // file can be detached.
    if (!ok) c.rollback();
  } else if (ok) {
    c.rollback();
  }
  // The detach runs on every path after a successful attach, whatever the result; its own result
  // is not checked.
  c.exec(QStringLiteral("DETACH DATABASE kd"));
  // A failure that left no message of its own (a refused begin is already reported) still gets the
  // fixed line.
  if (!ok && AFehler.isEmpty()) AFehler << anlegen;
  if (!AFehler.isEmpty()) return gescheitert();
  // Only now does the complete file replace the target; a failed move reports the pending file's
  // error, or the fixed line when it has none.
  if (!datei.commit()) {
    AFehler << (datei.error().isEmpty() ? anlegen : datei.error());
    return false;
  }
  return true;
}
