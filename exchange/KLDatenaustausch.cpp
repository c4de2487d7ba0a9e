/*
 * Writes and reads exchange files. ExportAustauschdatei opens a new password-protected connection
 * at a pending path and writes the file-info rows. It then copies each selected part with
 * TeilKopieren, which is driven by a TTeilKopie that names the target table, its columns, the
 * source SELECT, a per-row adjustment and the log texts. The pending file replaces the target only
 * when the run was neither stopped nor hit any failure. The other public functions derive the file
 * name and the info text, detect which parts a file holds, read its info back, and word database
 * error codes.
 */
#include "exchange/KLDatenaustausch.h"

#include <QFile>
#include <QFileInfo>

#include "core/Data.h"
#include "core/KLDB.h"
#include "core/KLProg.h"
#include "exchange/KLDatenaustauschTabellen.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/Values.h"
#include "platform/sys/Clock.h"
#include "platform/sys/FileReplace.h"
#include "platform/sys/TempFolder.h"

using namespace austausch;

namespace {

const QString kCRLF = QStringLiteral("\r\n");

// Keeps the definition's column order and drops only the names listed in AOhne. Excluded names do
// not appear in the INSERT at all.
QStringList Namen(const QList<Spalte>& ASpalten, const QStringList& AOhne = {}) {
  QStringList out;
  for (const Spalte& s : ASpalten) {
    const QString name = QLatin1String(s.name);
    if (db::indexOfName(AOhne, name) < 0) out << name;
  }
  return out;
}

// One table of the exchange file filled from a SELECT on the data file.
struct TTeilKopie {
  QString Tabelle;
  // Points at the column definition used to create the table, and must stay valid while the part
  // runs.
  const QList<Spalte>* Definition = nullptr;
  QStringList Spalten;  // the target columns to fill (those the source lacks stay NULL)
  // When true, rows already in the target table are deleted before copying.
  bool Leeren = true;
  QString Sql;          // the source SELECT on the data file
  std::function<QString(const db::Query&)> Zeile;  // the row line
  // The row text is built for every row in either case, because failure lines use it as well.
  bool ZeilenLoggen = false;
  // Adjusts the parameters after the columns were copied.
  std::function<void(const db::Query&, db::Query&)> Anpassen;
  QString Ende;    // followed by the count and ")"
  QString Fehler;  // the failure line of the part
  // When true, the final count line is logged only if at least one row was written.
  bool EndeNurMitZeilen = false;
};

// Runs one part: table created and emptied, rows inserted in one transaction. False when the part
// failed or a row could not be written.
bool TeilKopieren(db::Connection& AZiel, const TTeilKopie& T, TAustauschLog& ALog) {
  // A closed target or a missing data module returns false without writing a log line.
  if (!AZiel.isOpen() || !dmData) return false;
  if (!AZiel.begin()) {
    ALog.add(T.Fehler);
    return false;
  }
  // A failed create or delete is only logged. The part goes on and tries to insert anyway.
  if (!AZiel.exec(CreateTable(T.Tabelle, *T.Definition)) ||
      (T.Leeren && !AZiel.exec(QStringLiteral("DELETE FROM ") + T.Tabelle)))
    ALog.add(QStringLiteral("Fehler beim Anlegen der Tabelle \"%1\"").arg(T.Tabelle));
  ALog.add(QLatin1Char('[') + T.Tabelle + QLatin1Char(']'));

  db::Query quelle(&dmData->DBConnection, T.Sql);
  if (!quelle.open()) {
    AZiel.rollback();
    ALog.add(T.Fehler);
    return false;
  }
  // Only columns that both the target list and the source have are copied. The INSERT still names
  // every target column, and because the parameters are cleared for each row, the rest stay NULL
  // instead of keeping the previous row's values.
  const QStringList spalten = Gemeinsam(T.Spalten, quelle.fieldNames());
  db::Query einfuegen(&AZiel, InsertSql(T.Tabelle, T.Spalten));
  int anzahl = 0;
  bool zeilenOk = true;
  // The loop is entered only if the source has rows. After each row it continues only while the
  // log is not stopped and the source can advance. A stop leaves the loop, and the rows read so
  // far are still committed below.
  for (bool zeile = !quelle.eof(); zeile; zeile = !ALog.Gestoppt() && quelle.next()) {
    einfuegen.clearParams();
    for (const QString& s : spalten) WertKopieren(quelle, einfuegen, s);
    // Runs after the plain copy, so its values override the copied ones.
    if (T.Anpassen) T.Anpassen(quelle, einfuegen);
    const QString text = T.Zeile ? T.Zeile(quelle) : QString();
    // A row that cannot be inserted does not stop the part. It is logged, the transaction is still
    // committed, and the part returns false.
    if (einfuegen.execute()) {
      ++anzahl;
      if (T.ZeilenLoggen) ALog.add(text);
    } else {
      zeilenOk = false;
      ALog.add(QStringLiteral("Fehler ") + text);
    }
  }
  // This must be checked before the query is closed. A failed read or a failed commit rolls back
  // the whole part.
  const bool gelesen = quelle.isOpen();  // a read that failed half-way closes the query
  einfuegen.close();
  quelle.close();
  if (!gelesen || !AZiel.commit()) {
    AZiel.rollback();
    ALog.add(T.Fehler);
    return false;
  }
  // For example, 12 written rows log the Ende text followed by "12)".
  if (!T.EndeNurMitZeilen || anzahl > 0) ALog.add(T.Ende + QString::number(anzahl) + QLatin1Char(')'));
  return zeilenOk;
}

// Empty search text adds nothing, so the SELECT runs straight on to its ORDER BY.
QString PupilFilter(const QString& ASuchtext) {
  return ASuchtext.isEmpty() ? QString() : SuchtextToSQL(ASuchtext, QStringLiteral("AND"));
}

QString Datum(const QDate& ADate) { return ADate.isValid() ? ADate.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }

// Empties the target's settings table and writes six info rows. Each row stores its value in the
// column that fits it: VS for text, VDT for the timestamp and VTXT for the long info text.
bool ExportDateiinfo(db::Connection& AZiel, const TAustauschExport& E, TAustauschLog& ALog) {
  if (!AZiel.isOpen()) return false;
  if (!AZiel.exec(CreateTable(QStringLiteral("Einstellungen"), SpaltenEinstellungen())) ||
      !AZiel.exec(QStringLiteral("DELETE FROM Einstellungen")))
    ALog.add(QStringLiteral("Fehler beim Anlegen der Tabelle \"Einstellungen\""));
  const QString programm = klProg ? klProg->PName : KLProgName();
  const QString version = klProg ? klProg->PVersion : QString();
  // The data file by its name only: no local path leaves the machine.
  const QString datenbank = klProg ? QFileInfo(klProg->AFileName).fileName() : QString();
  const QDateTime jetzt = sys::now();
  const QString info = AustauschDateiinfo(E.Datei, datenbank, E.Ersteller, jetzt.date(), programm, version,
                                          E.Schuljahr, E.HJ, E.Teile);
  struct Zeile {
    const char* kategorie;
    const char* name;
    const char* spalte;
    QVariant wert;
  };
  const QList<Zeile> zeilen{{"PROGRAMM", "Programm", "VS", programm},
                            {"PROGRAMM", "Version", "VS", version},
                            {"PROGRAMM", "Datum", "VDT", jetzt},
                            {"DATEI", "Datenbank", "VS", datenbank},
                            {"DATEI", "Erstellername", "VS", E.Ersteller},
                            {"DATEI", "Dateiinfo", "VTXT", info}};
  bool ok = true;
  for (const Zeile& z : zeilen) {
    db::Query q(&AZiel, QStringLiteral("INSERT INTO Einstellungen (Kategorie, Name, %1) VALUES (:K, :N, :W)")
                            .arg(QLatin1String(z.spalte)));
    q.setParam(QStringLiteral("K"), QLatin1String(z.kategorie));
    q.setParam(QStringLiteral("N"), QLatin1String(z.name));
    q.setParam(QStringLiteral("W"), z.wert);
    // execute comes first in the expression, so every row is tried even after one has failed.
    ok = q.execute() && ok;
  }
  if (ok) ALog.add(QStringLiteral("Dateiinfo gespeichert"));
  return ok;
}

TTeilKopie TeilEinstellungen() {
  TTeilKopie t;
  t.Tabelle = QStringLiteral("Einstellungen");
  t.Definition = &SpaltenEinstellungen();
  t.Spalten = Namen(SpaltenEinstellungen(), {QStringLiteral("ID")});
  // The SELECT below skips the DATEI, PROGRAMM and PROTOKOLL categories, so the info rows written
  // by ExportDateiinfo are kept and not duplicated from the data file.
  t.Leeren = false;  // the information record stays
  t.Sql = QStringLiteral(
      "SELECT * FROM Einstellungen\r\nWHERE UPPER(Kategorie) NOT IN ('DATEI', 'PROGRAMM', 'PROTOKOLL')\r\nORDER BY Kategorie");
  t.Zeile = [](const db::Query& q) { return QStringLiteral("Einstellung: ") + q.asString(QStringLiteral("Name")); };
  t.Ende = QStringLiteral("Einstellungen und Schuldaten gespeichert (");
  t.Fehler = QStringLiteral("Fehler beim Speichern von Einstellungen und Schuldaten");
  return t;
}

TTeilKopie TeilFaecher() {
  TTeilKopie t;
  t.Tabelle = QStringLiteral("Faecher");
  t.Definition = &SpaltenFaecher();
  t.Spalten = Namen(SpaltenFaecher(), {QStringLiteral("ID")});
  t.Sql = QStringLiteral("SELECT * FROM Faecher ORDER BY Gruppe");
  t.Zeile = [](const db::Query& q) { return QStringLiteral("Fach: ") + q.asString(QStringLiteral("Name")); };
  t.Ende = QStringLiteral("Fächerliste gespeichert (");
  t.Fehler = QStringLiteral("Fehler beim Speichern der Fächerliste");
  return t;
}

TTeilKopie TeilSchueler(const QString& ASuchtext) {
  TTeilKopie t;
  t.Tabelle = QStringLiteral("Schueler");
  t.Definition = &SpaltenSchueler();
  // Mark, status and the subject-list number only mean something in the data file they come from.
  t.Spalten = Namen(SpaltenSchueler(), {QStringLiteral("M"), QStringLiteral("Status"), QStringLiteral("FaecherlisteID")});
  // The always-true condition gives the filter's "AND" clause a WHERE to attach to.
  t.Sql = QStringLiteral("SELECT * FROM Schueler WHERE ID IS NOT NULL\r\n") + PupilFilter(ASuchtext) +
          QStringLiteral("ORDER BY Name, Vorname");
  t.Zeile = [](const db::Query& q) {
    return QStringLiteral("Schülerdaten: ") + q.asString(QStringLiteral("Name")) + QStringLiteral(", ") +
           q.asString(QStringLiteral("Vorname")) + QLatin1Char(' ') + Datum(q.asDate(QStringLiteral("Geburtsdatum")));
  };
  t.ZeilenLoggen = true;
  t.Ende = QStringLiteral("Schülerdaten gespeichert (");
  t.Fehler = QStringLiteral("Fehler beim Speichern der Schülerdaten");
  t.EndeNurMitZeilen = true;
  return t;
}

TTeilKopie TeilNotensammlung(int ASJ, int AHJ, const QString& ASuchtext) {
  TTeilKopie t;
  t.Tabelle = QStringLiteral("Notensammlung");
  t.Definition = &SpaltenNotensammlung();
  // The names follow the aliases of the SELECT below, so the student fields line up by name.
  t.Spalten = QStringList{"SID",    "SNR",       "SNAME",  "SVORNAME", "SGESCHLECHT", "SGEBDATUM", "SGEBORT",
                          "SSCHULFORM", "SSTUFE", "SKLASSE", "Nummer", "SJ",        "HJ",        "FachKZ",
                          "FachName", "Note",    "Kurs",   "Anmerkung", "Text",     "Art",       "Lehrer",
                          "Gruppe", "Block",     "Wertung", "Datum"};
  t.Sql = QStringLiteral(
              "SELECT Schueler.ID AS SID, Schueler.SNR AS SNR, Schueler.Name AS SNAME, Schueler.Vorname AS SVORNAME,\r\n"
              "Schueler.Geschlecht AS SGESCHLECHT, Schueler.Geburtsdatum AS SGEBDATUM, Schueler.Geburtsort AS SGEBORT,\r\n"
              "Schueler.Schulform AS SSCHULFORM, Schueler.Stufe AS SSTUFE, Schueler.Klasse AS SKLASSE,\r\n"
              "Notensammlung.Nummer, Notensammlung.SJ, Notensammlung.HJ, Notensammlung.FachKZ, Notensammlung.FachName,\r\n"
              "Notensammlung.Note, Notensammlung.Kurs, Notensammlung.Anmerkung, Notensammlung.Text, Notensammlung.Art,\r\n"
              "Notensammlung.Lehrer, Notensammlung.Gruppe, Notensammlung.Block, Notensammlung.Wertung, Notensammlung.Datum\r\n"
              "FROM Schueler, Notensammlung\r\nWHERE Notensammlung.SID=Schueler.ID\r\n"
              "AND Notensammlung.SJ=%1 AND Notensammlung.HJ=%2\r\n")
              .arg(ASJ)
              .arg(AHJ) +
          PupilFilter(ASuchtext) + QStringLiteral("ORDER BY Schueler.Name, Schueler.Vorname");
  // Empty numbers go as 0 and a missing birth date as day 0, as readers of such files expect.
  t.Anpassen = [](const db::Query& q, db::Query& p) {
    for (const char* zahl : {"SNR", "SSTUFE", "Nummer", "SJ", "HJ", "Art", "Block", "Wertung"})
      p.setParam(QLatin1String(zahl), q.asInteger(QLatin1String(zahl)));
    if (!q.asDate(QStringLiteral("SGEBDATUM")).isValid())
      p.setParam(QStringLiteral("SGEBDATUM"), QDate(1899, 12, 30));
  };
  t.Zeile = [](const db::Query& q) {
    return QStringLiteral("Note: %1, %2 %3-%4 (%5)")
        .arg(q.asString(QStringLiteral("SNAME")), q.asString(QStringLiteral("SVORNAME")), q.asString(QStringLiteral("SJ")),
             q.asString(QStringLiteral("HJ")), q.asString(QStringLiteral("FachKZ")));
  };
  t.ZeilenLoggen = true;
  t.Ende = QStringLiteral("Notensammlung gespeichert (");
  t.Fehler = QStringLiteral("Fehler beim Speichern der Notensammlung");
  return t;
}

TTeilKopie TeilDokumente(const QString& ASuchtext) {
  TTeilKopie t;
  t.Tabelle = QStringLiteral("Dokumente");
  t.Definition = &SpaltenDokumente();
  t.Spalten = Namen(SpaltenDokumente(), {QStringLiteral("ID")});
  // The document's own columns come through Dokumente.*, and PID is repeated as SID next to the
  // joined student fields.
  t.Sql = QStringLiteral(
              "SELECT Dokumente.*, Dokumente.PID AS SID, Schueler.SNR AS SNR, Schueler.Name AS SNAME,\r\n"
              "Schueler.Vorname AS SVORNAME, Schueler.Geschlecht AS SGESCHLECHT, Schueler.Geburtsdatum AS SGEBDATUM,\r\n"
              "Schueler.Geburtsort AS SGEBORT\r\nFROM Dokumente, Schueler\r\nWHERE Dokumente.PID=Schueler.ID\r\n") +
          PupilFilter(ASuchtext) + QStringLiteral("ORDER BY SNAME, SVORNAME");
  t.Anpassen = [](const db::Query& q, db::Query& p) {
    // In contrast to Notensammlung, values below 1, including 0, are written as NULL.
    for (const char* zahl : {"SNR", "Nr"})
      if (q.asInteger(QLatin1String(zahl)) < 1) p.setParam(QLatin1String(zahl), QVariant());
  };
  t.Zeile = [](const db::Query& q) {
    return QStringLiteral("Dokument: %1, %2 (%3)")
        .arg(q.asString(QStringLiteral("SNAME")), q.asString(QStringLiteral("SVORNAME")),
             q.asString(QStringLiteral("Bezeichnung")));
  };
  t.ZeilenLoggen = true;
  t.Ende = QStringLiteral("Dokumentensammlung gespeichert (");
  t.Fehler = QStringLiteral("Fehler beim Speichern der Dokumentensammlung");
  return t;
}

TTeilKopie TeilTextbausteine() {
  TTeilKopie t;
  t.Tabelle = QStringLiteral("TB");
  t.Definition = &SpaltenTB();
  t.Spalten = QStringList{"SammlungID", "GruppeID", "Nummer", "KZ", "CODE", "Text", "Fachbereich", "Wertung"};
  // Text blocks without KZ are not exported. KZ is also written into CODE by the adjustment below.
  t.Sql = QStringLiteral("SELECT * FROM Textbausteine WHERE KZ IS NOT NULL\r\nORDER BY SammlungID, Fachbereich, KZ, POS");
  t.Anpassen = [](const db::Query& q, db::Query& p) { p.setParam(QStringLiteral("CODE"), q.value(QStringLiteral("KZ"))); };
  t.Zeile = [](const db::Query& q) { return QStringLiteral("Textbaustein: ") + q.asString(QStringLiteral("KZ")); };
  t.Ende = QStringLiteral("Textbausteinsammlung gespeichert (");
  t.Fehler = QStringLiteral("Fehler bei Speichern der Textbausteinsammlung");
  return t;
}

TTeilKopie TeilFormulare() {
  TTeilKopie t;
  t.Tabelle = QStringLiteral("Formulare");
  t.Definition = &SpaltenFormulare();
  t.Spalten = Namen(SpaltenFormulare(), {QStringLiteral("ID")});
  t.Sql = QStringLiteral("SELECT * FROM Formulare ORDER BY Kategorie");
  t.Zeile = [](const db::Query& q) { return QStringLiteral("Formular: ") + q.asString(QStringLiteral("Name")); };
  t.Ende = QStringLiteral("Formularsammlung gespeichert (");
  t.Fehler = QStringLiteral("Fehler beim Speichern der Formularsammlung");
  return t;
}

}  // namespace

// atSchuldaten maps only to Einstellungen, although that part also writes Faecher. A value outside
// the six flags gives an empty name.
QString AustauschTabelle(TAustauschTeil ATeil) {
  switch (ATeil) {
    case atSchueler: return QStringLiteral("Schueler");
    case atNotensammlung: return QStringLiteral("Notensammlung");
    case atDokumente: return QStringLiteral("Dokumente");
    case atSchuldaten: return QStringLiteral("Einstellungen");
    case atFormulare: return QStringLiteral("Formulare");
    case atTextbausteine: return QStringLiteral("TB");
  }
  return {};
}

// The part flags are combined bit by bit. For example, a file holding only Schueler and TB gives
// atSchueler | atTextbausteine.
int AustauschTeileDerDatei(const db::Connection& ADatei) {
  int teile = 0;
  for (TAustauschTeil t : {atSchueler, atNotensammlung, atDokumente, atSchuldaten, atFormulare, atTextbausteine})
    if (TableExists(ADatei, AustauschTabelle(t))) teile |= t;
  return teile;
}

QString AustauschDateiname(int ASJ, int AHJ, const QString& AErsteller) {
  // For example, school year 23, half-year 2 and creator "ABCDEFGH" give
  // "KDDaten_23-2_ABCDEF.klwdat". The creator is cut to six characters before the cleanup, so
  // "A/B" becomes "A_B".
  QString name = QStringLiteral("KDDaten_%1-%2").arg(ASJ).arg(AHJ);
  if (!AErsteller.isEmpty()) name += QLatin1Char('_') + AErsteller.left(6);
  name += QStringLiteral(".klwdat");
  for (const char c : {'\\', '/', ':'}) name.replace(QLatin1Char(c), QLatin1Char('_'));
  name.remove(QLatin1Char('<'));
  name.remove(QLatin1Char('>'));
  return name;
}

QString AustauschDateiinfo(const QString& AAustauschDatei, const QString& ADatenbank, const QString& AErsteller,
                           const QDate& ADatum, const QString& AProgramm, const QString& AVersion,
                           const QString& ASchuljahr, int AHalbjahr, int ATeile) {
  QStringList z;
  // Paths are reduced to file names. Every line, including the last, ends with CRLF, and content
  // lines appear only for the bits set in ATeile, in this fixed order.
  z << QFileInfo(AAustauschDatei).fileName() << QString();
  z << QStringLiteral("Datenbank: ") + QFileInfo(ADatenbank).fileName();
  z << QStringLiteral("Ersteller: ") + AErsteller;
  z << QStringLiteral("Erstellungsdatum: ") + Datum(ADatum);
  z << QStringLiteral("Programm: %1 [%2]").arg(AProgramm, AVersion);
  z << QStringLiteral("Schuljahr: %1 %2. Halbjahr").arg(ASchuljahr).arg(AHalbjahr);
  z << QString() << QStringLiteral("Inhalt:");
  const QList<std::pair<int, const char*>> inhalt{{atSchueler, "- Schülerstammdaten"},
                                                  {atNotensammlung, "- Notensammlung"},
                                                  {atDokumente, "- Dokumentensammlung"},
                                                  {atSchuldaten, "- Schuldaten, Fächer, Einstellungen"},
                                                  {atFormulare, "- Formularsammlung"},
                                                  {atTextbausteine, "- Textbausteinsammlung"}};
  for (const auto& [teil, text] : inhalt)
    if (ATeile & teil) z << QString::fromUtf8(text);
  QString text;
  for (const QString& line : z) text += line + kCRLF;
  text.remove(QLatin1Char('<'));
  text.remove(QLatin1Char('>'));
  return text;
}

TAustauschErgebnis ExportAustauschdatei(const TAustauschExport& E, TAustauschLog& ALog,
                                        const std::function<void(int, const QString&)>& AOnError) {
  TAustauschErgebnis r;
  ALog.add(QStringLiteral("--- SPEICHERN: ") + QFileInfo(E.Datei).fileName() + QStringLiteral(" ---"));
  // The file is built under another name beside the target and renamed over it at the end, so the
  // target holds the previous file until then, whatever stops the run; the guard keeps the open data
  // file from being the target.
  sys::PendingFile neu(E.Datei);
  // Errors that come with a file problem on the connection are collected, and only the first is
  // kept. All other errors go to AOnError when one is given.
  db::Connection ziel;
  // A full or write-protected disk is said once, at the end, instead of at every row.
  ziel.events.onError = [&ziel, &r, &AOnError](int ACode, const QString& AMessage) {
    if (!ziel.fileProblem().isEmpty()) {
      if (r.Dateiproblem.isEmpty()) r.Dateiproblem = ziel.fileProblem();
    } else if (AOnError) {
      AOnError(ACode, AMessage);
    }
  };
  // Reports the kept file problem once, both in the log and in the result. Both exits call it.
  const auto dateiproblem = [&r, &ALog] {
    if (r.Dateiproblem.isEmpty()) return;
    ALog.add(r.Dateiproblem);
    r.fehler << r.Dateiproblem;
  };
  if (!dmData || !neu.ok() || !ziel.open(neu.path(), E.Passwort, true)) {
    // The pending file's own error takes precedence over the general "cannot be created" message.
    if (!neu.error().isEmpty()) {
      ALog.add(neu.error());
      r.fehler << neu.error();
    } else if (r.Dateiproblem.isEmpty() && dmData) {
      r.fehler << QStringLiteral("Die Datei \"%1\" kann nicht angelegt werden.").arg(QFileInfo(E.Datei).fileName());
    }
    ALog.add(QStringLiteral("Datenfehler - Vorgang abgebrochen"));
    dateiproblem();
    return r;
  }
  r.verbunden = true;
  // Once the disk is full (or gone), the parts after it are not tried.
  const auto teil = [&](bool AAn, const std::function<bool()>& ASchritt, const char* AFehler) {
    if (!AAn || ALog.Gestoppt() || !r.Dateiproblem.isEmpty() || ASchritt()) return;
    ALog.add(QString::fromUtf8(AFehler));
    r.fehler << QString::fromUtf8(AFehler);
  };
  // The info rows are written before the settings part, because that part does not empty the
  // table.
  teil(E.Dateiinfo, [&] { return ExportDateiinfo(ziel, E, ALog); }, "* Fehler beim Speichern der Dateiinfo");
  // The settings part and the subject list are both controlled by this one flag.
  const bool schuldaten = E.Teile & atSchuldaten;
  teil(schuldaten, [&] { return TeilKopieren(ziel, TeilEinstellungen(), ALog); },
       "* Fehler beim Speichern der Einstellungen und Schuldaten");
  teil(schuldaten, [&] { return TeilKopieren(ziel, TeilFaecher(), ALog); }, "* Fehler beim Speichern der Fächerliste");
  teil(E.Teile & atSchueler, [&] { return TeilKopieren(ziel, TeilSchueler(E.Suchtext), ALog); },
       "* Fehler beim Speichern der Schülerdaten");
  teil(E.Teile & atNotensammlung, [&] { return TeilKopieren(ziel, TeilNotensammlung(E.SJ, E.HJ, E.Suchtext), ALog); },
       "* Fehler beim Speichern der Notensammlung");
  teil(E.Teile & atDokumente, [&] { return TeilKopieren(ziel, TeilDokumente(E.Suchtext), ALog); },
       "* Fehler beim Speichern der Dokumentensammlung");
  teil(E.Teile & atTextbausteine, [&] { return TeilKopieren(ziel, TeilTextbausteine(), ALog); },
       "* Fehler beim Speichern der Textbausteinsammlung");
  teil(E.Teile & atFormulare, [&] { return TeilKopieren(ziel, TeilFormulare(), ALog); },
       "* Fehler beim Speichern der Formularsammlung");
  // The connection is closed before the pending file is committed or discarded.
  ziel.close();
  // A stopped run, or one in which a part failed, leaves the previous file in place.
  if (ALog.Gestoppt()) {
    r.fehler << TAustauschLog::kAbgebrochen;
  } else if (!r.fehler.isEmpty() || !r.Dateiproblem.isEmpty()) {
    neu.fail();
    if (r.Dateiproblem.isEmpty()) r.Dateiproblem = neu.error();
  } else if (!neu.commit()) {
    r.Dateiproblem = neu.error();
    if (r.Dateiproblem.isEmpty()) r.fehler << QStringLiteral("* Die Datei kann nicht geschrieben werden.");
  }
  dateiproblem();
  ALog.add(QStringLiteral("--- E N D E ---"));
  ALog.add(QString());
  return r;
}

bool AustauschInfoLesen(db::Connection& ADatei, TAustauschInfo& AInfo) {
  // AInfo is reset first, so entries that are missing stay empty. A file without any info rows
  // still returns true.
  AInfo = {};
  if (!TableExists(ADatei, QStringLiteral("Einstellungen"))) return false;
  db::Query q(&ADatei, QStringLiteral("SELECT Kategorie, Name, VS, VTXT FROM Einstellungen "
                                      "WHERE UPPER(Kategorie) IN ('DATEI', 'PROGRAMM') ORDER BY ID"));
  if (!q.open()) return false;
  const auto ist = [&q](const char* k, const char* n) {
    return q.asString(QStringLiteral("Kategorie")).compare(QLatin1String(k), Qt::CaseInsensitive) == 0 &&
           q.asString(QStringLiteral("Name")).compare(QLatin1String(n), Qt::CaseInsensitive) == 0;
  };
  // The first row of each pair counts.
  bool di = false, be = false, pr = false, ve = false;
  // Rows are read in ID order, and category and name are compared case-insensitively.
  for (bool row = !q.eof(); row; row = q.next()) {
    if (!di && ist("DATEI", "Dateiinfo")) AInfo.Dateiinfo = q.asString(QStringLiteral("VTXT")), di = true;
    else if (!be && ist("DATEI", "Bemerkungen")) AInfo.Bemerkungen = q.asString(QStringLiteral("VTXT")), be = true;
    else if (!pr && ist("PROGRAMM", "Programm")) AInfo.Programm = q.asString(QStringLiteral("VS")), pr = true;
    else if (!ve && ist("PROGRAMM", "Version")) AInfo.Version = q.asString(QStringLiteral("VS")), ve = true;
  }
  // A read that fails part-way closes the query, so the result turns false.
  return q.isOpen();
}

QString AustauschFehlertext(int ACode) {
  const QString nr = QStringLiteral("Datenbankfehler %1").arg(ACode);
  // Only these four codes get an explanation. Code 5 gives a text without the number, and any
  // other code, such as 1, gives just "Datenbankfehler 1".
  switch (ACode) {
    case 11: return nr + QStringLiteral(": Dateikennwort ungültig oder Datei defekt.");
    case 5: return QStringLiteral("Die Datenbank wird gerade von einem anderen Benutzer bearbeitet. Versuchen Sie es später erneut.");
    case 8: return nr + QStringLiteral(": Sie haben keine Zugriffsrechte auf die Datei.");
    case 26: return nr + QStringLiteral(": Keine gültige Datenbankdatei");
    default: return nr;
  }
}
