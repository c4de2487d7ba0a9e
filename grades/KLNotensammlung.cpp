/*
 * Keeps the grade collection of the open data file (entries under the key school year, half-year,
 * pupil and subject) together with the subject table. Setup binds the queries to the data module's
 * connection, migrates an old text column, runs the table script, and merges doubled keys once
 * before it creates a unique index. Single entries go through ANote: ReadANote fills it from the
 * key's first row by id, and AddANote inserts or updates it, deleting an updated row that became
 * empty. A read-ahead store, active while a TKLNotenVorrat exists, caches a half-year's rows and
 * is dropped whenever the connection's write count changes. Most members share the query QY and
 * close it before giving it new SQL.
 */
#include "grades/KLNotensammlung.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <optional>

#include "core/Data.h"
#include "core/KLDB.h"
#include "core/KLDBFehler.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "core/KLSystem.h"
#include "grades/fFachUmbenennen.h"
#include "platform/db/Reading.h"
#include "platform/db/SqlText.h"
#include "platform/db/Values.h"
#include "platform/sys/Resources.h"
#include "platform/ui/Prompt.h"
#include "school/KLSchuelerHalbjahr.h"

// The one instance, created by CreateGradesInstances and reset to null by FreeGradesInstances.
TKLNotensammlung* klNotensammlung = nullptr;
// Set from outside. While it is empty, DLGANoteEdit returns false; AText asks for the text form of
// the dialog.
std::function<bool(QWidget* AParent, bool AText)> NotensammlungEintragDialog;

namespace {

// The settings section that ReadSettings reads from.
const QString kNoten = QStringLiteral("NOTENSAMMLUNG");
// The resource with the table script. Setup runs it, and so does MigrateTextColumn after renaming
// the old table.
const QString kScript = QStringLiteral("SQL_SQLite_CreateTables_Notensammlung");
// One entry per school year, half-year, pupil and subject key, kept by the file itself.
const QString kEindeutigIndex = QStringLiteral("uxNotenSchluessel");
constexpr int kFachKZLaenge = 25;  // Faecher.Name and Notensammlung.FachKZ

// Texts are bound as text, never as NULL: an empty column must stay empty text, so that the
// delete-when-empty of AddANote still recognises the entry.
QString Txt(const QString& AText) { return AText.isNull() ? QStringLiteral("") : AText; }

// The grade read as a decimal number ("2", "2,5", "2.5"); 0 when it is none ("2+", "NE").
double NoteAlsZahl(const QString& ANote) {
  QString s = ANote.trimmed();
  s.replace(QLatin1Char(','), QLatin1Char('.'));
  bool ok = false;
  const double v = s.toDouble(&ok);
  return ok ? v : 0.0;
}

// The connection's own transaction unless the caller has one open already.
class Transaktion {
 public:
  // FOwn is true only when no transaction is open. Inside a caller's transaction, this object
  // neither begins, commits nor rolls back; the caller's outcome decides.
  explicit Transaktion(db::Connection& AConnection)
      : FConnection(AConnection), FOwn(!AConnection.inTransaction()) {
    // When joining a caller's transaction, started() is true without a begin.
    FOk = !FOwn || FConnection.begin();
  }
  ~Transaktion() {
    // An own transaction still open here is rolled back. Every early return or failed step before
    // commit() therefore undoes all the work done under this object.
    if (FOwn && FConnection.inTransaction()) FConnection.rollback();
  }
  bool started() const { return FOk; }
  // For a joined transaction this returns true, and the commit is left to the outer owner.
  bool commit() { return !FOwn || FConnection.commit(); }

 private:
  db::Connection& FConnection;
  bool FOwn;
  bool FOk;
};

}  // namespace

// Resets every field to its default-constructed value.
void TKLFach::Clear() { *this = TKLFach(); }

void TKLNote::Clear() { *this = TKLNote(); }

TKLNotensammlung::TKLNotensammlung() : TKLStore(OrderNotensammlung, QStringLiteral("Die Notensammlung")) {}

TKLNotensammlung::~TKLNotensammlung() = default;

// ---- the data file's open and close

bool TKLNotensammlung::Setup() {
  // Without a data module nothing is bound, and Setup fails.
  if (!dmData) return false;
  QY.setConnection(&dmData->DBConnection);
  QYAuswahl.setConnection(&dmData->DBConnection);
  FQYDurchschnitt.setConnection(&dmData->DBConnection);
  FQYVorrat.setConnection(&dmData->DBConnection);
  // Cached rows belong to the previous file, so they are dropped before anything is read.
  VorratLeeren();
  // The migration runs before the script. On a new file the table has no columns yet, so the
  // migration does nothing and the script creates the table.
  if (!MigrateTextColumn() || !ExecSQLResource(kScript)) return false;
  // Once the doubled keys of older files are merged, a unique index keeps new ones from arising, so
  // the sweep over every entry runs once per file instead of at every open. A merge that fails leaves
  // the file as it was (and without the index); AddANote then refuses the doubled keys.
  db::Connection& conn = dmData->DBConnection;
  db::Query index(&conn, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name=:Name"));
  index.setParam(QStringLiteral("Name"), kEindeutigIndex);
  // The index counts as present only when sqlite_master holds an index of that name. A failed
  // query counts as absent, so the merge is tried again.
  const bool eindeutig = index.open() && !index.eof() && index.valueAt(0).toLongLong() > 0;
  index.close();
  if (!eindeutig && DoppelteEintraegeZusammenfuehren())
    conn.exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1 ON Notensammlung (\"SJ\", \"HJ\", \"SID\", \"FachKZ\")")
                  .arg(kEindeutigIndex));
  return true;
}

// With ASchluessel null, every doubled key in the file is merged; otherwise only the rows of that
// one key are.
bool TKLNotensammlung::DoppelteEintraegeZusammenfuehren(const TKLNote* ASchluessel) {
  db::Connection& conn = dmData->DBConnection;
  // Older versions and imports left several rows under one key. Readers show the first of them while
  // a save went to a further row nobody sees; so the rows become one: the first row's id, and per
  // column the value of the newest row that has one (by Datum, then by id).
  QY.close();
  // Only keys whose four parts are all non-NULL and that occur more than once are read. Ordering
  // by key and then ID puts each key's rows together, lowest id first.
  QY.setSql(QStringLiteral(
                "SELECT n.* FROM Notensammlung n, (SELECT SJ, HJ, SID, FachKZ FROM Notensammlung\r\n"
                "WHERE SJ IS NOT NULL AND HJ IS NOT NULL AND SID IS NOT NULL AND FachKZ IS NOT NULL%1\r\n"
                "GROUP BY SJ, HJ, SID, FachKZ HAVING COUNT(*) > 1) d\r\n"
                "WHERE n.SJ=d.SJ AND n.HJ=d.HJ AND n.SID=d.SID AND n.FachKZ=d.FachKZ\r\n"
                "ORDER BY n.SJ, n.HJ, n.SID, n.FachKZ, n.ID")
                .arg(ASchluessel ? QStringLiteral("\r\nAND SJ=:SJ AND HJ=:HJ AND SID=:SID AND FachKZ=:FachKZ") : QString()));
  // The parameters are bound only when the key filter was added to the SQL.
  if (ASchluessel) {
    QY.setParam(QStringLiteral("SJ"), ASchluessel->SJ);
    QY.setParam(QStringLiteral("HJ"), ASchluessel->HJ);
    QY.setParam(QStringLiteral("SID"), ASchluessel->Schueler_ID);
    QY.setParam(QStringLiteral("FachKZ"), Txt(ASchluessel->FachKZ));
  }
  // A failed read returns false, so Setup creates no index and tries again at the next open.
  if (!QY.open()) {
    QY.close();
    return false;
  }
  struct Zeile {
    qint64 ID = 0;
    QDateTime Datum;  // invalid: older than any dated row
    QVariantList Werte;
  };
  QStringList spalten;
  for (int i = 0; i < QY.fieldCount(); ++i) spalten << QY.fieldNameAt(i);
  // A column that is not present gives a negative index. The Datum and Note checks below skip such
  // columns, and value() reads a missing ID as an empty value.
  const int idSpalte = db::indexOfName(spalten, QStringLiteral("ID"));
  const int datumSpalte = db::indexOfName(spalten, QStringLiteral("Datum"));
  const int noteSpalte = db::indexOfName(spalten, QStringLiteral("Note"));
  const int noteNSpalte = db::indexOfName(spalten, QStringLiteral("Note_N"));
  QList<int> schluessel;
  for (const char* s : {"SJ", "HJ", "SID", "FachKZ"}) schluessel << db::indexOfName(spalten, QString::fromLatin1(s));
  QList<QList<Zeile>> gruppen;
  QStringList letzterSchluessel;
  for (; !QY.eof(); QY.next()) {
    Zeile z;
    for (int i = 0; i < spalten.size(); ++i) z.Werte << QY.valueAt(i);
    z.ID = db::integerOf(z.Werte.value(idSpalte));
    if (datumSpalte >= 0) z.Datum = db::dateTimeOf(z.Werte[datumSpalte]);
    QStringList key;
    for (const int k : schluessel) key << db::textOf(z.Werte.value(k));
    // A new group starts whenever the key text differs from the previous row's. This works because
    // the query orders by key: rows 3 and 9 under one key form one group.
    if (gruppen.isEmpty() || key != letzterSchluessel) gruppen.append(QList<Zeile>());
    letzterSchluessel = key;
    gruppen.last().append(z);
  }
  QY.close();
  // No doubled key: nothing is written, and the result is true.
  if (gruppen.isEmpty()) return true;

  // NULL and whitespace-only text both count as empty.
  const auto leer = [](const QVariant& v) { return v.isNull() || db::textOf(v).trimmed().isEmpty(); };
  QStringList zuweisungen;
  // The UPDATE sets every column except ID from parameter W<i>, where i is the column's index. The
  // key columns are written back with the group's own values.
  for (int i = 0; i < spalten.size(); ++i)
    if (i != idSpalte) zuweisungen << db::quoteIdentifier(spalten[i]) + QStringLiteral("=:W%1").arg(i);
  db::Query aendern(&conn, QStringLiteral("UPDATE Notensammlung SET %1 WHERE ID=:ID").arg(zuweisungen.join(QStringLiteral(", "))));
  db::Query loeschen(&conn, QStringLiteral("DELETE FROM Notensammlung WHERE ID=:ID"));
  // All groups are merged in one transaction. If any UPDATE, DELETE or the protocol entry fails,
  // the destructor rolls the whole merge back.
  Transaktion t(conn);
  bool ok = t.started();
  int entfernt = 0;
  for (int g = 0; ok && g < gruppen.size(); ++g) {
    QList<Zeile> zeilen = gruppen[g];
    const qint64 bleibt = zeilen.first().ID;  // the row the readers showed
    // Dated rows come before undated ones, newer dates first, and then the higher id. Two undated
    // rows 3 and 9 sort as 9, 3; a dated row 7 comes before an undated row 9.
    std::stable_sort(zeilen.begin(), zeilen.end(), [](const Zeile& a, const Zeile& b) {
      if (a.Datum.isValid() != b.Datum.isValid()) return a.Datum.isValid();
      if (a.Datum != b.Datum) return a.Datum > b.Datum;
      return a.ID > b.ID;
    });
    for (int i = 0; i < spalten.size(); ++i) {
      if (i == idSpalte) continue;
      // The newest value that says something; else the newest text (an empty text, not NULL).
      int quelle = -1;
      // The first pass takes the newest row with a non-empty value. The second pass, reached only
      // when all values are empty, takes the newest non-NULL one, so empty text wins over NULL.
      for (int r = 0; quelle < 0 && r < zeilen.size(); ++r)
        if (!leer(zeilen[r].Werte[i])) quelle = r;
      for (int r = 0; quelle < 0 && r < zeilen.size(); ++r)
        if (!zeilen[r].Werte[i].isNull()) quelle = r;
      QVariant wert = quelle < 0 ? QVariant() : zeilen[quelle].Werte[i];
      // The numeric value of the grade comes with the grade it belongs to.
      if (i == noteNSpalte && noteSpalte >= 0)
        for (const Zeile& z : zeilen)
          if (!leer(z.Werte[noteSpalte])) {
            wert = z.Werte[i];
            break;
          }
      aendern.setParam(QStringLiteral("W%1").arg(i), wert);
    }
    // The kept row is the lowest id, so readers that take the first row by ID show the merged
    // entry afterwards.
    aendern.setParam(QStringLiteral("ID"), bleibt);
    ok = aendern.execute();
    for (int r = 0; ok && r < zeilen.size(); ++r) {
      if (zeilen[r].ID == bleibt) continue;
      loeschen.setParam(QStringLiteral("ID"), zeilen[r].ID);
      ok = loeschen.execute();
      ++entfernt;
    }
  }
  aendern.close();
  loeschen.close();
  // Without options, or if the protocol entry cannot be written, the merge counts as failed and is
  // rolled back.
  ok = ok && klOptions &&
       klOptions->WriteProtokoll(QStringLiteral("Notensammlung: doppelte Einträge zusammengeführt (Schlüssel: %1, "
                                                "entfernte Zeilen: %2)")
                                     .arg(gruppen.size())
                                     .arg(entfernt));
  return ok && t.commit();
}

// Cached rows must not outlive the file they were read from.
void TKLNotensammlung::Closed() { VorratLeeren(); }

bool TKLNotensammlung::MigrateTextColumn() {
  db::Connection& conn = dmData->DBConnection;
  const QList<db::ColumnInfo> columns = conn.columns(QStringLiteral("Notensammlung"));
  QStringList names;
  bool textAlt = false;
  for (const db::ColumnInfo& c : columns) {
    names << c.name;
    // Rebuilding is needed only when a column named Text (in any case) is declared with a type
    // other than TEXT.
    if (c.name.compare(QLatin1String("Text"), Qt::CaseInsensitive) == 0)
      textAlt = c.declaredType.compare(QLatin1String("TEXT"), Qt::CaseInsensitive) != 0;
  }
  if (!textAlt) return true;
  // Older files declared the text column so that SQLite read "007" or "1e3" as numbers. SQLite cannot
  // change a column's type, so the table is built anew and its rows copied, all in one transaction.
  Transaktion t(conn);
  if (!t.started()) return false;
  // The old index ixNoten is dropped so that the script can create an index of that name again on
  // the new table.
  bool ok = conn.exec(QStringLiteral("ALTER TABLE Notensammlung RENAME TO Notensammlung_alt")) &&
            conn.exec(QStringLiteral("DROP INDEX IF EXISTS ixNoten")) && ExecSQLResource(kScript);
  if (ok) {
    // Only columns present in both the old and the new table are copied; columns new to the script
    // keep their defaults.
    QStringList common;
    for (const db::ColumnInfo& c : conn.columns(QStringLiteral("Notensammlung")))
      if (db::indexOfName(names, c.name) >= 0) common << db::quoteIdentifier(c.name);
    const QString list = common.join(QStringLiteral(", "));
    ok = conn.exec(QStringLiteral("INSERT INTO Notensammlung (%1) SELECT %1 FROM Notensammlung_alt").arg(list)) &&
         conn.exec(QStringLiteral("DROP TABLE Notensammlung_alt"));
  }
  if (ok) {
    QY.close();
    // The rebuild is committed only when the integrity check returns exactly "ok"; otherwise the
    // destructor rolls it back.
    QY.setSql(QStringLiteral("PRAGMA integrity_check"));
    ok = QY.open() && !QY.eof() && QY.valueAt(0).toString() == QLatin1String("ok");
    QY.close();
  }
  return ok && t.commit();
}

void TKLNotensammlung::ReadSettings() {
  TKLOptions& o = *klOptions;
  // Every setting defaults to 1, or to false, when it is absent.
  Notenformat = o.ReadDBInteger(kNoten, QStringLiteral("NotenFormat"), 1);
  DNotenFormat = o.ReadDBInteger(kNoten, QStringLiteral("DNotenFormat"), 1);
  DNotenBerechnungsmethode = o.ReadDBInteger(kNoten, QStringLiteral("DNotenBerechnung"), 1);
  NotenAlsText = o.ReadDBBool(kNoten, QStringLiteral("NotenAlsText"), false);
  DNotenAlsText = o.ReadDBBool(kNoten, QStringLiteral("DNotenAlsText"), false);
}

void TKLNotensammlung::FillDefaults() {
  // The default subjects are imported only into a file with no subject at all. If the import
  // fails, the wait notice is hidden.
  if (FaecherAnzahl(QString()) > 0) return;
  if (!FaecherImportFromResTXT(QStringLiteral("TXT_VorgabeFAECHER")) && klProg) klProg->HideWaitInfo();
}

void TKLNotensammlung::SchoolYearSet(int AJahr, int AHalbjahr) {
  ASJ = AJahr;
  AHJ = AHalbjahr;
}

// ---- entries

void TKLNotensammlung::Clear() {
  AKategorie.clear();
  ANoteID = 0;
  ANote.Clear();
}

// FachKZ goes through Txt, so a null key is bound as empty text and matches rows stored with an
// empty key.
void TKLNotensammlung::SetKey(db::Query& AQuery, const QString& ASql, int AJahr, int AHalbjahr, int ASchueler,
                              const QString& AFachKZ) {
  AQuery.close();
  AQuery.setSql(ASql);
  AQuery.setParam(QStringLiteral("SID"), ASchueler);
  AQuery.setParam(QStringLiteral("SJ"), AJahr);
  AQuery.setParam(QStringLiteral("HJ"), AHalbjahr);
  AQuery.setParam(QStringLiteral("FachKZ"), Txt(AFachKZ));
}

// LIMIT 2 is enough to tell no row, one row and several rows apart, so the result is 0, 1 or 2.
// AID receives the lowest id, or -1 when there is none.
int TKLNotensammlung::EintraegeDesSchluessels(int AJahr, int AHalbjahr, int ASchueler_ID, const QString& AFachKZ,
                                              int& AID) {
  SetKey(QY,
         QStringLiteral("SELECT ID FROM Notensammlung WHERE SID=:SID\r\nAND SJ=:SJ\r\nAND HJ=:HJ\r\nAND FachKZ=:FachKZ\r\n"
                        "ORDER BY ID LIMIT 2"),
         AJahr, AHalbjahr, ASchueler_ID, AFachKZ);
  AID = -1;
  int anzahl = 0;
  if (QY.open())
    for (; !QY.eof(); QY.next()) {
      if (anzahl++ == 0) AID = int(QY.asInteger(QStringLiteral("ID")));
    }
  QY.close();
  return anzahl;
}

int TKLNotensammlung::GetNoteID(int AJahr, int AHalbjahr, int ASchueler_ID, const QString& AFachKZ) {
  int id = -1;
  // Two entries under one key: none of them is "the" entry.
  return EintraegeDesSchluessels(AJahr, AHalbjahr, ASchueler_ID, AFachKZ, id) == 1 ? id : -1;
}

// The key is set before the query, so a key without an entry leaves a blank ANote under that key.
// Only the lowest-id row is read, the same row the other readers show. The result is that row's
// id, or -1.
int TKLNotensammlung::ReadANote(int AJahr, int AHalbjahr, int ASchueler, const QString& AFachKZ) {
  ANote.Clear();
  ANote.SJ = AJahr;
  ANote.HJ = AHalbjahr;
  ANote.FachKZ = AFachKZ;
  ANote.Schueler_ID = ASchueler;
  SetKey(QY, QStringLiteral("SELECT * FROM Notensammlung WHERE SID=:SID AND SJ=:SJ AND HJ=:HJ AND FachKZ=:FachKZ ORDER BY ID"),
         AJahr, AHalbjahr, ASchueler, AFachKZ);
  int id = -1;
  if (QY.open() && !QY.eof()) {
    ANote.Note = QY.asString(QStringLiteral("Note"));
    ANote.Text = QY.asString(QStringLiteral("Text"));
    ANote.Kurs = QY.asString(QStringLiteral("Kurs"));
    ANote.FachName = QY.asString(QStringLiteral("Fachname"));
    ANote.Anmerkung = QY.asString(QStringLiteral("Anmerkung"));
    ANote.Bemerkung = QY.asString(QStringLiteral("Bemerkung"));
    ANote.Lehrer = QY.asString(QStringLiteral("Lehrer"));
    ANote.Wertung = int(QY.asInteger(QStringLiteral("Wertung")));
    ANote.Block = int(QY.asInteger(QStringLiteral("Block")));
    // What AddANote writes back besides: a read-modify-write must not reset them.
    ANote.Gruppe = QY.asString(QStringLiteral("Gruppe"));
    ANote.Art = int(QY.asInteger(QStringLiteral("Art")));
    // NULL ids are read as -1.
    ANote.Zeugnis_ID = QY.isNull(QStringLiteral("ZID")) ? -1 : int(QY.asInteger(QStringLiteral("ZID")));
    ANote.Fach_ID = QY.isNull(QStringLiteral("FID")) ? -1 : int(QY.asInteger(QStringLiteral("FID")));
    ANote.Datum = QY.asDate(QStringLiteral("Datum"));
    id = int(QY.asInteger(QStringLiteral("ID")));
  }
  QY.close();
  return id;
}

// Returns 1 on success. On failure it returns 0 and leaves the reason in Fehlertext.
int TKLNotensammlung::AddANote() {
  Fehlertext.clear();
  // All four key parts are required; no SQL runs without them.
  if (ANote.SJ <= 0 || ANote.HJ <= 0 || ANote.Schueler_ID <= 0 || ANote.FachKZ.isEmpty()) {
    Fehlertext = QStringLiteral("Der Eintrag wurde nicht gespeichert: Schuljahr, Halbjahr, Schüler oder Fach fehlt.");
    return 0;
  }
  // This sets ANote.ID from the file to the row's id, or to -1 when the key has no row. That
  // choice, not the id the caller held, decides between INSERT and UPDATE.
  if (EintraegeDesSchluessels(ANote.SJ, ANote.HJ, ANote.Schueler_ID, ANote.FachKZ, ANote.ID) > 1) {
    // A further row would be one that no reader shows, and the one shown would keep its old value. The
    // caller read one of the rows only, so this save is refused; the rows become one for the next try,
    // which reads and writes the merged entry.
    ANote.ID = -1;
    const TKLNote schluessel = ANote;
    Fehlertext = QStringLiteral("Der Eintrag (%1) wurde nicht gespeichert: Für diesen Schüler standen in diesem "
                                "Halbjahr mehrere Einträge des Fachs in der Datei.\n\n")
                     .arg(ANote.FachKZ) +
                 (DoppelteEintraegeZusammenfuehren(&schluessel)
                      ? QStringLiteral("Sie wurden jetzt zu einem Eintrag zusammengeführt. Bitte prüfen Sie ihn und "
                                       "speichern Sie erneut.")
                      : QStringLiteral("Sie konnten nicht zusammengeführt werden. Bitte schließen und öffnen Sie die "
                                       "Datei erneut; doppelte Einträge werden dabei zusammengeführt."));
    return 0;
  }
  // Note_N is derived from Note at every save: "2,5" gives 2.5, and "2+" or "NE" give 0.
  ANote.Note_N = NoteAlsZahl(ANote.Note);
  QY.close();
  if (ANote.ID < 0) {
    QY.setSql(QStringLiteral("INSERT INTO Notensammlung (\r\n"
                             "  SJ, HJ, SID, FachKZ\r\n"
                             ", FachName, Note, Note_N, Text, Kurs, Anmerkung, Bemerkung\r\n"
                             ", ZID, FID\r\n"
                             ", Art, Wertung, Gruppe, Block, Lehrer, Datum\r\n"
                             ") VALUES (\r\n"
                             "  :SJ, :HJ, :SID, :FachKZ\r\n"
                             ", :FachName, :Note, :Note_N, :Text, :Kurs, :Anmerkung, :Bemerkung\r\n"
                             ", :ZID, :FID\r\n"
                             ", :Art, :Wertung, :Gruppe, :Block, :Lehrer, :Datum\r\n"
                             ")"));
  } else {
    QY.setSql(QStringLiteral("UPDATE Notensammlung SET\r\nSJ=:SJ\r\n, HJ=:HJ\r\n, SID=:SID\r\n, FachKZ=:FachKZ\r\n"
                             ", FachName=:FachName\r\n, Note=:Note\r\n, Note_N=:Note_N\r\n, Text=:Text\r\n"
                             ", Kurs=:Kurs\r\n, Anmerkung=:Anmerkung\r\n, Bemerkung=:Bemerkung\r\n, ZID=:ZID\r\n"
                             ", FID=:FID\r\n, Art=:Art\r\n, Wertung=:Wertung\r\n, Gruppe=:Gruppe\r\n, Block=:Block\r\n"
                             ", Lehrer=:Lehrer\r\n, Datum=:Datum\r\nWHERE ID=:ID"));
    QY.setParam(QStringLiteral("ID"), ANote.ID);
  }
  const TKLNote& n = ANote;
  QY.setParam(QStringLiteral("SJ"), n.SJ);
  QY.setParam(QStringLiteral("HJ"), n.HJ);
  QY.setParam(QStringLiteral("SID"), n.Schueler_ID);
  QY.setParam(QStringLiteral("ZID"), n.Zeugnis_ID);
  QY.setParam(QStringLiteral("FID"), n.Fach_ID);
  QY.setParam(QStringLiteral("Art"), n.Art);
  QY.setParam(QStringLiteral("Wertung"), n.Wertung);
  QY.setParam(QStringLiteral("Block"), n.Block);
  QY.setParam(QStringLiteral("FachKZ"), Txt(n.FachKZ));
  QY.setParam(QStringLiteral("FachName"), Txt(n.FachName));
  QY.setParam(QStringLiteral("Note"), Txt(n.Note));
  QY.setParam(QStringLiteral("Text"), Txt(n.Text));
  QY.setParam(QStringLiteral("Kurs"), Txt(n.Kurs));
  QY.setParam(QStringLiteral("Anmerkung"), Txt(n.Anmerkung));
  QY.setParam(QStringLiteral("Bemerkung"), Txt(n.Bemerkung));
  QY.setParam(QStringLiteral("Gruppe"), Txt(n.Gruppe));
  QY.setParam(QStringLiteral("Lehrer"), Txt(n.Lehrer));
  QY.setParam(QStringLiteral("Note_N"), n.Note_N);
  QY.setParam(QStringLiteral("Datum"), n.Datum);
  bool ok = false;
  {
    // A full disk is said once, by the window with this text, not by the connection at every entry.
    std::optional<db::ErrorsToCaller> still;
    // Only with a data module. The object lives in this block alone, so it covers just this
    // execute.
    if (dmData) still.emplace(dmData->DBConnection, true);
    ok = QY.execute();
  }
  QY.close();
  if (!ok) {
    // A lost file the data module has said already; anything else is said here, in words.
    const bool gesagt = dmData && dmData->DBConnection.fileLost() && dmData->DateiVerloren();
    Fehlertext = QStringLiteral("Der Eintrag konnte nicht gespeichert werden.") +
                 (dmData && !gesagt ? QStringLiteral("\n\n") + DatenbankFehlerText(dmData->DBConnection) : QString());
    return 0;
  }
  // Only an update can delete. The DELETE itself requires Note, Text, Kurs and Bemerkung to be
  // empty text; Anmerkung and the other columns are not checked.
  if (n.ID >= 0 && n.Note.isEmpty() && n.Kurs.isEmpty() && n.Text.isEmpty() && n.Bemerkung.isEmpty())
    DeleteEintragID(n.ID, true);
  else
    SchuelerHalbjahrEintragMerken(n.Schueler_ID, n.SJ, n.HJ);  // the card of this half-year prints this class
  return 1;
}

bool TKLNotensammlung::DLGANoteEdit(QWidget* AParent) {
  // When the group is not known yet, it is looked up by subject key. The text form is chosen for
  // group TEXT or for an entry that already has text.
  if (ANote.Gruppe.isEmpty()) ANote.Gruppe = GetFachGruppe(ANote.FachKZ);
  QWidget* parent = AParent ? AParent : frmMainWidget;
  const bool text = ANote.Gruppe == QLatin1String("TEXT") || !ANote.Text.isEmpty();
  return NotensammlungEintragDialog && NotensammlungEintragDialog(parent, text);
}

int TKLNotensammlung::DeleteEintragID(qint64 AEintragID, bool AIFEmpty) {
  QString sql = QStringLiteral("DELETE FROM Notensammlung WHERE ID =:ID");
  // The check matches '' only, not NULL, which is why the writers bind empty text through Txt. The
  // result is the number of rows deleted, or 0 when the statement fails.
  if (AIFEmpty) sql += QStringLiteral("\r\nAND Note=''\r\nAND Text=''\r\nAND Kurs=''\r\nAND Bemerkung=''");
  QY.close();
  QY.setSql(sql);
  QY.setParam(QStringLiteral("ID"), AEintragID);
  const int n = QY.execute() ? int(QY.rowsAffected()) : 0;
  QY.close();
  return n;
}

int TKLNotensammlung::DeleteNoten(int AJahr, int AHalbjahr, int ASchueler, const QString& AFachKZ) {
  // The always-true ID condition lets each filter start with AND. Each filter is added only when
  // its value is positive or nonempty, so all zero and an empty key delete every entry.
  QString sql = QStringLiteral("DELETE FROM Notensammlung WHERE ID IS NOT NULL");
  if (AJahr > 0) sql += QStringLiteral("\r\nAND SJ=:SJ");
  if (AHalbjahr > 0) sql += QStringLiteral("\r\nAND HJ=:HJ");
  if (ASchueler > 0) sql += QStringLiteral("\r\nAND SID=:SID");
  if (!AFachKZ.isEmpty()) sql += QStringLiteral("\r\nAND FachKZ=:FachKZ");
  QY.close();
  QY.setSql(sql);
  if (QY.hasParam(QStringLiteral("SJ"))) QY.setParam(QStringLiteral("SJ"), AJahr);
  if (QY.hasParam(QStringLiteral("HJ"))) QY.setParam(QStringLiteral("HJ"), AHalbjahr);
  if (QY.hasParam(QStringLiteral("SID"))) QY.setParam(QStringLiteral("SID"), ASchueler);
  if (QY.hasParam(QStringLiteral("FachKZ"))) QY.setParam(QStringLiteral("FachKZ"), AFachKZ);
  const int n = QY.execute() ? int(QY.rowsAffected()) : 0;
  QY.close();
  return n;
}

int TKLNotensammlung::DeleteAll() {
  QY.close();
  QY.setSql(QStringLiteral("DELETE FROM Notensammlung"));
  const int n = QY.execute() ? int(QY.rowsAffected()) : 0;
  QY.close();
  return n;
}

int TKLNotensammlung::CountNoten(int AJahr, int AHalbjahr, const QString& ASchulform, int AStufe,
                                 const QString& AKlasse) {
  // "<Alle>" stands for no filter on school form or class. The class "<M>" selects pupils whose
  // column M is true.
  const QString alle = QStringLiteral("<Alle>");
  const QString schulform = ASchulform == alle ? QString() : ASchulform;
  const QString klasse = AKlasse == alle ? QString() : AKlasse;
  QString sql = QStringLiteral(
      "SELECT COUNT(Notensammlung.ID) AS Anzahl FROM Notensammlung, Schueler\r\n"
      "WHERE Notensammlung.SJ=:SJ AND Notensammlung.HJ=:HJ\r\n"
      "AND Notensammlung.SID=Schueler.ID");
  if (!schulform.isEmpty()) sql += QStringLiteral("\r\nAND Schueler.Schulform=:Schulform");
  if (AStufe > 0) sql += QStringLiteral("\r\nAND Schueler.Stufe=:Stufe");
  if (klasse == QLatin1String("<M>"))
    sql += QStringLiteral("\r\nAND Schueler.M=:MTrue");
  else if (!klasse.isEmpty())
    sql += QStringLiteral("\r\nAND Schueler.Klasse=:Klasse");
  QY.close();
  QY.setSql(sql);
  QY.setParam(QStringLiteral("SJ"), AJahr);
  QY.setParam(QStringLiteral("HJ"), AHalbjahr);
  if (QY.hasParam(QStringLiteral("Schulform"))) QY.setParam(QStringLiteral("Schulform"), schulform);
  if (QY.hasParam(QStringLiteral("Stufe"))) QY.setParam(QStringLiteral("Stufe"), AStufe);
  if (QY.hasParam(QStringLiteral("MTrue"))) QY.setParam(QStringLiteral("MTrue"), true);
  if (QY.hasParam(QStringLiteral("Klasse"))) QY.setParam(QStringLiteral("Klasse"), klasse);
  const int n = QY.open() && !QY.eof() ? int(QY.asInteger(QStringLiteral("Anzahl"))) : 0;
  QY.close();
  return n;
}

// ---- getters

// ---- reading ahead

TKLNotenVorrat::TKLNotenVorrat() {
  // Each live object deepens the nesting. Nested ones share one cache, which is emptied only when
  // the last of them is destroyed.
  if (klNotensammlung) ++klNotensammlung->FVorratTiefe;
}

TKLNotenVorrat::~TKLNotenVorrat() {
  if (klNotensammlung && --klNotensammlung->FVorratTiefe == 0) klNotensammlung->VorratLeeren();
}

void TKLNotensammlung::VorratLeeren() {
  FVorratHalbjahre.clear();
  FVorratKuerzel.clear();
  FVorratZeilen.clear();
  FVorratGruppen.clear();
  FVorratGruppenGelesen = false;
  FVorratStand = -1;
}

// The cache answers only when it has a recorded write count and the connection's write count still
// equals it. Any write since loading empties the cache.
bool TKLNotensammlung::VorratGilt() {
  if (FVorratStand < 0) return false;
  if (!dmData || db::writeCount(dmData->DBConnection) != FVorratStand) {
    VorratLeeren();
    return false;
  }
  return true;
}

void TKLNotensammlung::VorratGruppenLesen() {
  // The subject groups are read once per cache lifetime; VorratLeeren resets the flag.
  if (FVorratGruppenGelesen) return;
  FVorratGruppenGelesen = true;
  // The subjects that the averages' join takes: a key and a group outside FEHLZEITEN, DATEN and INFO
  // (a NULL group is outside no list in SQL, so it is left out as well).
  FQYVorrat.close();
  FQYVorrat.setSql(QStringLiteral("SELECT Name, Gruppe FROM Faecher WHERE Name IS NOT NULL "
                                  "AND Gruppe NOT IN ('FEHLZEITEN', 'DATEN', 'INFO')"));
  if (FQYVorrat.open())
    for (; !FQYVorrat.eof(); FQYVorrat.next())
      FVorratGruppen[db::textOf(FQYVorrat.valueAt(0))] << db::textOf(FQYVorrat.valueAt(1));
  FQYVorrat.close();
}

void TKLNotensammlung::Vorladen(int AJahr, int AHalbjahr, const QList<int>& ASIDs) {
  // Through the key's index a pupil's entries cost about as much as a pass over 100 pupils' rows.
  constexpr int kEinzeln = 100;
  // Example: 150 pupils give one query for the whole half-year, while 30 pupils give 30 queries by
  // SID.
  if (ASIDs.size() > kEinzeln) {
    Vorladen(AJahr, AHalbjahr, -1);
    return;
  }
  for (int sid : ASIDs) Vorladen(AJahr, AHalbjahr, sid);
}

QStringList TKLNotensammlung::VorgeladeneFaecher(int AJahr, int AHalbjahr, const QList<int>& ASIDs) {
  // An empty list means the cache cannot answer: it is invalid, or a pupil was not loaded while
  // the half-year as a whole was not loaded either.
  if (!VorratGilt()) return {};
  const bool ganzesHalbjahr = FVorratHalbjahre.contains({AJahr, AHalbjahr});
  QStringList faecher;
  QSet<QString> gesehen;
  for (int sid : ASIDs) {
    const auto it = FVorratZeilen.constFind({AJahr, AHalbjahr, sid});
    if (it == FVorratZeilen.constEnd()) {
      if (ganzesHalbjahr) continue;  // a pupil without entries
      return {};
    }
    for (const Roh& r : *it)
      if (!r.OhneFach && (!r.Werte.Note.isEmpty() || !r.Werte.Text.isEmpty()) && !gesehen.contains(r.FachKZ)) {
        gesehen.insert(r.FachKZ);
        faecher << r.FachKZ;
      }
  }
  return faecher;
}

QString TKLNotensammlung::NotenkuerzelText(const QString& AKuerzel) {
  const auto nachschlagen = [&AKuerzel] {
    QString text;
    return NotenkuerzelSuchen(AKuerzel, nullptr, &text) ? text : AKuerzel;
  };
  // Without an active cache, or without a data module, the text is looked up every time. A key
  // that is not found stands for itself.
  if (FVorratTiefe <= 0 || !dmData) return nachschlagen();
  const qint64 stand = db::writeCount(dmData->DBConnection);
  // A write since the last call empties the cache; the current count is then recorded for the
  // texts cached from here on.
  if (stand != FVorratStand) {
    VorratLeeren();
    FVorratStand = stand;
  }
  const auto it = FVorratKuerzel.constFind(AKuerzel);
  if (it != FVorratKuerzel.constEnd()) return *it;
  const QString text = nachschlagen();
  FVorratKuerzel.insert(AKuerzel, text);
  return text;
}

void TKLNotensammlung::Vorladen(int AJahr, int AHalbjahr, int ASchueler) {
  // Does nothing when no TKLNotenVorrat is alive or the connection is closed. It returns early
  // when the whole half-year, or this pupil, is already in the cache.
  if (FVorratTiefe <= 0 || !dmData || !dmData->DBConnection.isOpen()) return;
  const qint64 stand = db::writeCount(dmData->DBConnection);
  // After a write, cached pupils and half-years are dropped before the new rows are read.
  if (stand != FVorratStand) VorratLeeren();
  if (FVorratHalbjahre.contains({AJahr, AHalbjahr})) return;
  if (ASchueler >= 0 && FVorratZeilen.contains({AJahr, AHalbjahr, ASchueler})) return;
  // In the order of the key's index, so the first row of a key is the one a single lookup finds.
  QString sql = QStringLiteral("SELECT SID, FachKZ, Note, Text, Kurs, Anmerkung, Fachname FROM Notensammlung "
                               "WHERE SJ=:SJ AND HJ=:HJ");
  if (ASchueler >= 0) sql += QStringLiteral(" AND SID=:SID");
  sql += QStringLiteral(" ORDER BY SID, FachKZ, ID");
  VorratGruppenLesen();
  FQYVorrat.close();
  FQYVorrat.setSql(sql);
  FQYVorrat.setParam(QStringLiteral("SJ"), AJahr);
  FQYVorrat.setParam(QStringLiteral("HJ"), AHalbjahr);
  if (ASchueler >= 0) FQYVorrat.setParam(QStringLiteral("SID"), ASchueler);
  if (!FQYVorrat.open()) {
    FQYVorrat.close();
    return;
  }
  if (ASchueler >= 0) {
    FVorratZeilen[{AJahr, AHalbjahr, ASchueler}];  // known, also without entries
  } else {
    // Pupils read one by one before are read again with the rest: their rows must not count twice.
    FVorratZeilen.removeIf([&](const auto& it) { return it.key().SJ == AJahr && it.key().HJ == AHalbjahr; });
  }
  // The rows come by pupil: the pupil's list is looked up once, not per row.
  int sid = -1;
  QList<Roh>* zeilen = nullptr;
  for (; !FQYVorrat.eof(); FQYVorrat.next()) {
    const auto text = [this](int i) { return FQYVorrat.textAt(i); };
    const int zeilenSid = int(db::integerOf(FQYVorrat.valueAt(0)));
    if (!zeilen || zeilenSid != sid) {
      sid = zeilenSid;
      zeilen = &FVorratZeilen[{AJahr, AHalbjahr, sid}];
      zeilen->reserve(24);  // a report card's subjects, without growing step by step
    }
    // A NULL FachKZ reads as empty text, so OhneFach keeps such a row apart from a key that really
    // is empty.
    zeilen->append({text(1), {text(2), text(3), text(4), text(5), text(6)}, FQYVorrat.isNullAt(1)});
  }
  FQYVorrat.close();
  // The half-year is marked complete only after the full load, so Vorgeladen answers "no entry"
  // only for pupils of a fully loaded half-year.
  if (ASchueler < 0) FVorratHalbjahre.insert({AJahr, AHalbjahr});
  // The recorded count is the one taken before reading; a write in between would count as newer
  // than the cache.
  FVorratStand = stand;
}

// True means the cache has answered and AEintrag holds the entry, or is empty when there is none.
// False means the caller must query the file.
bool TKLNotensammlung::Vorgeladen(int AJahr, int AHalbjahr, int ASchueler, const QString& AFachKZ, Eintrag& AEintrag) {
  if (!VorratGilt()) return false;
  AEintrag = {};
  const auto it = FVorratZeilen.constFind({AJahr, AHalbjahr, ASchueler});
  if (it == FVorratZeilen.constEnd()) return FVorratHalbjahre.contains({AJahr, AHalbjahr});
  // The first row of the key, as a single lookup finds it; a NULL key matches no key, as in SQL.
  for (const Roh& r : *it)
    if (!r.OhneFach && r.FachKZ == AFachKZ) {
      AEintrag = r.Werte;
      break;
    }
  return true;
}

QString TKLNotensammlung::FirstText(const QString& AColumn, int AJahr, int AHalbjahr, int ASchueler,
                                    const QString& AFachKZ) {
  Eintrag e;
  // The cache answers for five columns only. Any other column, or a cache that cannot answer,
  // falls through to the query below.
  if (Vorgeladen(AJahr, AHalbjahr, ASchueler, AFachKZ, e)) {
    if (AColumn == QLatin1String("Note")) return e.Note;
    if (AColumn == QLatin1String("Text")) return e.Text;
    if (AColumn == QLatin1String("Kurs")) return e.Kurs;
    if (AColumn == QLatin1String("Anmerkung")) return e.Anmerkung;
    if (AColumn == QLatin1String("Fachname")) return e.Fachname;
  }
  // AColumn is placed into the SQL text itself, and the first row by ID is read, as in ReadANote.
  SetKey(QY,
         QStringLiteral("SELECT %1 FROM Notensammlung WHERE SID=:SID AND SJ=:SJ AND HJ=:HJ AND FachKZ=:FachKZ ORDER BY ID")
             .arg(AColumn),
         AJahr, AHalbjahr, ASchueler, AFachKZ);
  const QString s = QY.open() && !QY.eof() ? QY.asString(AColumn) : QString();
  QY.close();
  return s;
}

QString TKLNotensammlung::GetNoteStr(int AJahr, int AHalbjahr, int ASchueler, const QString& AFachKZ) {
  return FirstText(QStringLiteral("Note"), AJahr, AHalbjahr, ASchueler, AFachKZ);
}

QString TKLNotensammlung::GetNoteText(int AJahr, int AHalbjahr, int ASchueler, const QString& AFachKZ) {
  return FirstText(QStringLiteral("Text"), AJahr, AHalbjahr, ASchueler, AFachKZ);
}

QString TKLNotensammlung::GetNoteFachName(int AJahr, int AHalbjahr, int ASchueler, const QString& AFachKZ) {
  return FirstText(QStringLiteral("Fachname"), AJahr, AHalbjahr, ASchueler, AFachKZ);
}

QString TKLNotensammlung::GetNoteKurs(int AJahr, int AHalbjahr, int ASchueler, const QString& AFachKZ) {
  return FirstText(QStringLiteral("Kurs"), AJahr, AHalbjahr, ASchueler, AFachKZ);
}

QString TKLNotensammlung::GetNoteAnmerkung(int AJahr, int AHalbjahr, int ASchueler, const QString& AFachKZ) {
  return FirstText(QStringLiteral("Anmerkung"), AJahr, AHalbjahr, ASchueler, AFachKZ);
}

int TKLNotensammlung::GetNoteInt(int AJahr, int AHalbjahr, int ASchueler, const QString& AFachKZ) {
  bool ok = false;
  // A grade that is not an integer, such as "2+" or "2,5", gives 0.
  const int n = GetNoteStr(AJahr, AHalbjahr, ASchueler, AFachKZ).toInt(&ok);
  return ok ? n : 0;
}

QString TKLNotensammlung::FehlzeitenWiderspruch(int AJahr, int AHalbjahr, int ASchueler, const QString& AFachKZ) {
  static const QStringList gesamt = {QStringLiteral("FTG"), QStringLiteral("FST"), QStringLiteral("VSP")};
  const QString kz = AFachKZ.toUpper();
  // A key ending in UE is reduced to its total: "FSTUE" becomes "FST". Only FTG, FST and VSP are
  // checked.
  const QString summe = kz.endsWith(QLatin1String("UE")) ? kz.chopped(2) : kz;
  if (!gesamt.contains(summe)) return {};
  bool okSumme = false, okUE = false;
  const QString textSumme = GetNoteStr(AJahr, AHalbjahr, ASchueler, summe).trimmed();
  const QString textUE = GetNoteStr(AJahr, AHalbjahr, ASchueler, summe + QStringLiteral("UE")).trimmed();
  const int n = textSumme.toInt(&okSumme);
  const int ue = textUE.toInt(&okUE);
  // Only both counts can contradict each other: the total may well be typed after its part.
  if (!okSumme || !okUE || ue <= n) return {};
  return QStringLiteral("versäumt %1, davon unentschuldigt %2").arg(textSumme, textUE);
}

// ---- lists

namespace {

void LeerStringOben(QStringList& AStrings, const QString& ALeerString) {
  // The empty-choice label is put on top only if it is nonempty and not already in the list.
  if (!ALeerString.isEmpty() && !AStrings.contains(ALeerString)) AStrings.prepend(ALeerString);
}

}  // namespace

bool TKLNotensammlung::ListSIDHJMitNotenToStrings(QStringList& AStrings, int ASchueler, const QString& ALeerString) {
  AStrings.clear();
  QString sql = QStringLiteral("SELECT SJ, HJ FROM Notensammlung");
  // A negative pupil lists the half-years of every pupil. Each item is SJ, a hyphen and HJ, and
  // the result is always true.
  if (ASchueler >= 0) sql += QStringLiteral("\r\nWHERE SID=:SID");
  sql += QStringLiteral("\r\nGROUP BY SJ, HJ ORDER BY SJ, HJ");
  QYAuswahl.close();
  QYAuswahl.setSql(sql);
  if (ASchueler >= 0) QYAuswahl.setParam(QStringLiteral("SID"), ASchueler);
  if (QYAuswahl.open())
    for (; !QYAuswahl.eof(); QYAuswahl.next())
      AStrings << QYAuswahl.asString(QStringLiteral("SJ")) + QLatin1Char('-') + QYAuswahl.asString(QStringLiteral("HJ"));
  QYAuswahl.close();
  LeerStringOben(AStrings, ALeerString);
  return true;
}

bool TKLNotensammlung::ListHJFaecherToStrings(QStringList& AStrings, int AJahr, int AHalbjahr,
                                              const QString& ALeerString) {
  AStrings.clear();
  QYAuswahl.close();
  // The distinct subject keys that have entries in the half-year, in alphabetical order.
  QYAuswahl.setSql(
      QStringLiteral("SELECT FachKZ FROM Notensammlung WHERE SJ=:SJ AND HJ=:HJ GROUP BY FachKZ ORDER BY FachKZ"));
  QYAuswahl.setParam(QStringLiteral("SJ"), AJahr);
  QYAuswahl.setParam(QStringLiteral("HJ"), AHalbjahr);
  if (QYAuswahl.open())
    for (; !QYAuswahl.eof(); QYAuswahl.next()) AStrings << QYAuswahl.asString(QStringLiteral("FachKZ"));
  QYAuswahl.close();
  LeerStringOben(AStrings, ALeerString);
  return true;
}

// ---- subjects

void TKLNotensammlung::SetAFach(int AFachID, const QString& AFachKZ) {
  AFach.Clear();
  QY.close();
  // Looked up by key, ignoring case, when a key is given, otherwise by id. Only the first row
  // found is used.
  if (!AFachKZ.isEmpty()) {
    QY.setSql(QStringLiteral("SELECT * FROM Faecher WHERE UPPER(Name)=:FachKZ"));
    QY.setParam(QStringLiteral("FachKZ"), AFachKZ.toUpper());
  } else {
    QY.setSql(QStringLiteral("SELECT * FROM Faecher WHERE ID=:FachID"));
    QY.setParam(QStringLiteral("FachID"), AFachID);
  }
  const bool found = QY.open() && !QY.eof();
  // Without a match the ids read as 0, as from an empty row.
  AFach.ID = found ? int(QY.asInteger(QStringLiteral("ID"))) : 0;
  // Feldart is read only when the table has that column.
  AFach.FeldArt = found && QY.hasField(QStringLiteral("Feldart")) ? int(QY.asInteger(QStringLiteral("Feldart"))) : 0;
  if (found) {
    AFach.Name = QY.asString(QStringLiteral("Name"));
    AFach.Bezeichnung = QY.asString(QStringLiteral("Bezeichnung"));
    AFach.Bemerkung = QY.asString(QStringLiteral("Bemerkung"));
    AFach.Gruppe = QY.asString(QStringLiteral("Gruppe"));
    AFach.MTextfeld = QY.asBool(QStringLiteral("MTextfeld"));
    AFach.MNotenfeld = QY.asBool(QStringLiteral("MNotenfeld"));
    AFach.MAnkreuzfeld = QY.asBool(QStringLiteral("MAnkreuzfeld"));
    AFach.MEpochalfach = QY.asBool(QStringLiteral("MEpochalfach"));
    AFach.Kursbezeichnungen = QY.asString(QStringLiteral("Kursbezeichnungen"));
  }
  QY.close();
}

QString TKLNotensammlung::GetFachBezeichnung(const QString& AFachKZ) {
  SetAFach(-1, AFachKZ);
  // A subject without a description, or one not found, shows its key.
  return AFach.Bezeichnung.isEmpty() ? AFachKZ : AFach.Bezeichnung;
}

QString TKLNotensammlung::GetFachGruppe(const QString& AFachKZ) {
  SetAFach(-1, AFachKZ);
  return AFach.Gruppe;
}

QString TKLNotensammlung::GetFachTBKategorie(const QString& AFachKZ) {
  // A fixed set of keys maps to text-block categories; for example "Mathe" gives "MA". Every other
  // key is its own category.
  static const QList<QPair<QString, QString>> kKategorien{
      {QStringLiteral("Bemerkungen"), QStringLiteral("BM")},       {QStringLiteral("Versetzungsvermerk"), QStringLiteral("VS")},
      {QStringLiteral("Arbeitsverhalten"), QStringLiteral("AV")},  {QStringLiteral("Sozialverhalten"), QStringLiteral("SV")},
      {QStringLiteral("Interessen"), QStringLiteral("IN")},        {QStringLiteral("Schreiben"), QStringLiteral("DE:SR")},
      {QStringLiteral("Lesen"), QStringLiteral("DE:LE")},          {QStringLiteral("Sprechen"), QStringLiteral("DE:SP")},
      {QStringLiteral("Zahlen"), QStringLiteral("MA:ZA")},         {QStringLiteral("Messen"), QStringLiteral("MA:ME")},
      {QStringLiteral("RaumForm"), QStringLiteral("MA:RF")},       {QStringLiteral("Mathe"), QStringLiteral("MA")}};
  for (const auto& [kz, kategorie] : kKategorien)
    if (kz == AFachKZ) return kategorie;
  return AFachKZ;
}

int TKLNotensammlung::FaecherAnzahl(const QString& AGruppe) {
  QY.close();
  // An empty group counts all subjects.
  if (AGruppe.isEmpty()) {
    QY.setSql(QStringLiteral("SELECT COUNT(ID) AS Anzahl FROM Faecher"));
  } else {
    QY.setSql(QStringLiteral("SELECT COUNT (ID) AS Anzahl FROM Faecher WHERE Gruppe = :Gruppe"));
    QY.setParam(QStringLiteral("Gruppe"), AGruppe);
  }
  const int n = QY.open() && !QY.eof() ? int(QY.asInteger(QStringLiteral("Anzahl"))) : 0;
  QY.close();
  return n;
}

bool TKLNotensammlung::FaecherToStrings(QStringList& AStrings, const QString& ALeerString) {
  QList<int> ids;
  // The same list, with the ids thrown away.
  return FaecherToStrings(AStrings, ids, ALeerString);
}

bool TKLNotensammlung::FaecherToStrings(QStringList& AStrings, QList<int>& AIDs, const QString& ALeerString) {
  AStrings.clear();
  AIDs.clear();
  const QString select = QStringLiteral(
      "SELECT ID, Name, Bezeichnung, Gruppe, Block, MNotenfeld, MTextfeld, \"Pos\" FROM Faecher%1 ORDER BY \"Pos\"");
  QYAuswahl.close();
  QYAuswahl.setSql(select.arg(QStringLiteral(" WHERE Aktiv=1")));
  bool ok = QYAuswahl.open();
  // If no subject is marked active, the query is run again without the filter, so all subjects are
  // offered.
  if (ok && QYAuswahl.eof()) {
    // No subject is marked active: all are offered.
    QYAuswahl.close();
    QYAuswahl.setSql(select.arg(QString()));
    ok = QYAuswahl.open();
  }
  if (!ok) {
    QYAuswahl.close();
    ui::showMessage(QStringLiteral("Fehler beim Erstellen der Fächerliste"));
    return false;
  }
  for (; !QYAuswahl.eof(); QYAuswahl.next()) {
    const QString name = QYAuswahl.asString(QStringLiteral("Name"));
    // Rows without a name are skipped. Name "D", description "Deutsch" and group "A" give "D =
    // Deutsch [A]"; group FEHLZEITEN gets no bracket.
    if (name.isEmpty()) continue;
    const QString bezeichnung = QYAuswahl.asString(QStringLiteral("Bezeichnung"));
    const QString gruppe = QYAuswahl.asString(QStringLiteral("Gruppe"));
    QString item = name;
    if (!bezeichnung.isEmpty() && bezeichnung != name) item += QStringLiteral(" = ") + bezeichnung;
    if (gruppe != QLatin1String("FEHLZEITEN")) item += QStringLiteral(" [") + gruppe + QLatin1Char(']');
    AStrings << item;
    AIDs << int(QYAuswahl.asInteger(QStringLiteral("ID")));
  }
  QYAuswahl.close();
  // False when no subject is listed. AIDs runs parallel to AStrings, with -1 for the empty label.
  if (AStrings.isEmpty()) return false;
  // The value KeineLeerzeile means that no empty line is wanted.
  if (ALeerString != KeineLeerzeile && !AStrings.contains(ALeerString)) {
    AStrings.prepend(ALeerString);
    AIDs.prepend(-1);
  }
  return true;
}

// Replaces all subjects with the resource's lines: name;description;kinds;group;courses. A line
// without a name or description is skipped. The kinds letters N, T and A set the grade, text and
// check fields. Pos is the line number, and every imported subject starts inactive.
bool TKLNotensammlung::FaecherImportFromResTXT(const QString& AResName) {
  if (!klProg || !klProg->DBOpen || !dmData) return false;
  QFile res(sys::resourcePath(QStringLiteral("DBDATA"), AResName));
  if (res.fileName().isEmpty() || !res.open(QIODevice::ReadOnly)) return false;
  QString text = QString::fromUtf8(res.readAll());
  // Line endings are unified so that CRLF and LF files split alike.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  const QStringList lines = text.split(QLatin1Char('\n'));

  ui::prompter().setBusyCursor(true);
  db::Connection& conn = dmData->DBConnection;
  // The delete and the inserts share one transaction. If beginning or deleting fails, the old
  // subjects remain.
  Transaktion t(conn);
  bool ok = t.started();
  if (ok) {
    QY.close();
    QY.setSql(QStringLiteral("DELETE FROM Faecher"));
    ok = QY.execute();
  }
  if (ok) {
    QY.setSql(QStringLiteral("INSERT INTO Faecher (\r\n"
                             "Name, Bezeichnung, Gruppe, MNotenfeld, MTextfeld, MAnkreuzfeld, MKurse,\r\n"
                             "Kursbezeichnungen, Wertung, Datenfeld, Textbausteinkategorie, Aktiv, \"Pos\"\r\n"
                             ") VALUES (\r\n"
                             ":Name, :Bezeichnung, :Gruppe, :MNotenfeld, :MTextfeld, :MAnkreuzfeld, :MKurse,\r\n"
                             ":Kursbezeichnungen, :Wertung, :Datenfeld, :Textbausteinkategorie, :Aktiv, :Pos\r\n"
                             ")"));
    for (int i = 0; i < lines.size(); ++i) {
      const QString name = GetToken(lines[i], QLatin1Char(';'), 1);
      const QString bezeichnung = GetToken(lines[i], QLatin1Char(';'), 2);
      if (name.isEmpty() || bezeichnung.isEmpty()) continue;
      const QString arten = GetToken(lines[i], QLatin1Char(';'), 3);
      const QString kurse = GetToken(lines[i], QLatin1Char(';'), 5);
      QY.setParam(QStringLiteral("Name"), name);
      QY.setParam(QStringLiteral("Bezeichnung"), bezeichnung);
      QY.setParam(QStringLiteral("Gruppe"), Txt(GetToken(lines[i], QLatin1Char(';'), 4)));
      QY.setParam(QStringLiteral("MNotenfeld"), arten.contains(QLatin1Char('N')));
      QY.setParam(QStringLiteral("MTextfeld"), arten.contains(QLatin1Char('T')));
      QY.setParam(QStringLiteral("MAnkreuzfeld"), arten.contains(QLatin1Char('A')));
      QY.setParam(QStringLiteral("MKurse"), !kurse.isEmpty());
      QY.setParam(QStringLiteral("Kursbezeichnungen"), Txt(kurse));
      QY.setParam(QStringLiteral("Wertung"), 1);
      QY.setParam(QStringLiteral("Datenfeld"), QStringLiteral(""));
      QY.setParam(QStringLiteral("Textbausteinkategorie"), QStringLiteral(""));
      QY.setParam(QStringLiteral("Aktiv"), false);
      QY.setParam(QStringLiteral("Pos"), i + 1);
      QY.execute();  // a row the database refuses is left out
    }
  }
  QY.close();
  ok = ok && t.commit();
  ui::prompter().setBusyCursor(false);
  return ok;
}

// Returns empty when the rename may go ahead, otherwise the German reason.
QString TKLNotensammlung::FachUmbenennenFehler(const QString& AFachKZAlt, const QString& AFachKZNeu) {
  if (!dmData || !dmData->DBConnection.isOpen()) return QStringLiteral("Es ist keine Datei geöffnet.");
  if (AFachKZAlt.isEmpty() || AFachKZNeu.trimmed().isEmpty()) return QStringLiteral("Bitte geben Sie ein neues Kürzel ein.");
  // The length is checked untrimmed against the column width of 25.
  if (AFachKZNeu.size() > kFachKZLaenge)
    return QStringLiteral("Das Kürzel \"%1\" ist zu lang: höchstens %2 Zeichen sind möglich.").arg(AFachKZNeu).arg(kFachKZLaenge);
  // Another subject under the new key, or entries already filed under it, would merge two subjects'
  // grades under one key, where the readers show only one of them.
  db::Query q(&dmData->DBConnection,
              QStringLiteral("SELECT (SELECT COUNT(*) FROM Faecher WHERE UPPER(Name)=UPPER(:Neu) AND Name<>:Alt) AS F,\r\n"
                             "(SELECT COUNT(*) FROM Notensammlung WHERE FachKZ=:Neu AND :Neu<>:Alt) AS N"));
  q.setParam(QStringLiteral("Neu"), AFachKZNeu);
  q.setParam(QStringLiteral("Alt"), AFachKZAlt);
  if (!q.open() || q.eof()) return QStringLiteral("Das Fach konnte nicht umbenannt werden.");
  if (q.asInteger(QStringLiteral("F")) > 0)
    return QStringLiteral("Das Kürzel \"%1\" gehört schon zu einem anderen Fach.").arg(AFachKZNeu);
  if (q.asInteger(QStringLiteral("N")) > 0)
    return QStringLiteral("Unter dem Kürzel \"%1\" sind schon Einträge in der Notensammlung vorhanden.").arg(AFachKZNeu);
  return {};
}

int TKLNotensammlung::FachUmbenennen(const QString& AFachKZAlt, const QString& AFachKZNeu) {
  // A refusal returns -1 and leaves the reason in Fehlertext; nothing is written.
  Fehlertext = FachUmbenennenFehler(AFachKZAlt, AFachKZNeu);
  if (!Fehlertext.isEmpty()) return -1;

  db::Connection& conn = dmData->DBConnection;
  Transaktion t(conn);
  bool ok = t.started();
  int geaendert = 0;
  if (ok) {
    // The entries are renamed first and then the subject. Both updates and the protocol entry
    // share one transaction, so any failure leaves both tables as they were.
    QY.setSql(QStringLiteral("UPDATE Notensammlung SET FachKZ=:FachKZNeu WHERE FachKZ=:FachKZAlt"));
    QY.setParam(QStringLiteral("FachKZNeu"), AFachKZNeu);
    QY.setParam(QStringLiteral("FachKZAlt"), AFachKZAlt);
    ok = QY.execute();
    geaendert = int(QY.rowsAffected());
  }
  if (ok) {
    QY.setSql(QStringLiteral("UPDATE Faecher SET Name=:FachKZNeu WHERE Name=:FachKZAlt"));
    QY.setParam(QStringLiteral("FachKZNeu"), AFachKZNeu);
    QY.setParam(QStringLiteral("FachKZAlt"), AFachKZAlt);
    ok = QY.execute();
  }
  QY.close();
  // The connection's message is taken before the protocol is written, so it describes the failed
  // update.
  QString fehler = conn.lastErrorMessage();
  if (ok) {
    ok = klOptions && klOptions->WriteProtokoll(
                          QStringLiteral("Fach umbenannt: %1 -> %2 (%3 Einträge)").arg(AFachKZAlt, AFachKZNeu).arg(geaendert));
    if (!ok) fehler = QStringLiteral("Der Eintrag im Protokoll konnte nicht geschrieben werden.");
  }
  // Returns the number of entries renamed, which can be 0 for a subject with no entries.
  if (!(ok && t.commit())) {
    Fehlertext = QStringLiteral("Das Fach konnte nicht umbenannt werden; nichts wurde geändert.\n\n") + fehler;
    return -1;
  }
  return geaendert;
}

void TKLNotensammlung::DLGFachUmbenennen() {
  // The rename dialog opens over the active window.
  TfrmFachUmbenennen frm(QApplication::activeWindow());
  frm.Execute(QString());
}

int TKLNotensammlung::FaecherDeleteAll() {
  QY.close();
  // Deletes every subject; the entries in the collection stay.
  QY.setSql(QStringLiteral("DELETE FROM Faecher"));
  const int n = QY.execute() ? int(QY.rowsAffected()) : 0;
  QY.close();
  return n;
}
