// Module files: the legacy stream (.tbs), SQLite module files (.kltbs, .db, also data files), dBase
// tables; exports to those and to workbooks and CSV.

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QLineEdit>

#include "core/Data.h"
#include "core/KLDB.h"
#include "core/KLFile.h"
#include "core/KLProg.h"
#include "core/KLSystem.h"
#include "platform/files/Codepages.h"
#include "platform/files/Csv.h"
#include "platform/files/Dbf.h"
#include "platform/files/Workbook.h"
#include "platform/sys/FileReplace.h"
#include "platform/ui/Prompt.h"
#include "texts/KLTextbau.h"
#include "texts/KLTextbauStream.h"
#include "texts/fDLGTBExport.h"
#include "texts/fDLGTBImport.h"

namespace {

// ImportTBS compares the first string read from a stream with this text and refuses any file whose
// first string differs. TBS_SaveToFile writes it first.
const QString kHeader = QStringLiteral("Textbausteine - V1");
// TBS_SaveToFile writes this after the end-of-list tag. ImportTBS reads a trailing string but does
// not compare it, so only its presence is required.
const QString kTrailer = QStringLiteral("ENDE");
// A module file larger than this is not a module file.
constexpr qint64 kMaxTBSFileSize = 256 * 1024 * 1024;

// The columns an import takes, each only when the source has it.
const QStringList kImportColumns = {QStringLiteral("SammlungID"), QStringLiteral("GruppeID"),
                                    QStringLiteral("Fachbereich"), QStringLiteral("KZ"),
                                    QStringLiteral("Text"),        QStringLiteral("Format"),
                                    QStringLiteral("Wertung")};

// This is the reason shown when a file's type is not read. ImportFile uses it for workbook
// suffixes, and ImportSQLite uses it when a file is neither plain SQLite nor possibly encrypted.
const QString kUngelesenerTyp = QStringLiteral(
    "Dateien dieser Art liest das Programm nicht als Textbausteine ein. Es liest KLW-Textbausteindateien "
    "(*.kltbs), Textbausteindateien (*.tbs), dBase-Dateien (*.dbf) und CSV-Dateien (*.csv, *.txt).");

// Only the name part of the path is quoted, without its folder: "C:/x/a.tbs" becomes "a.tbs" in
// double quotes.
QString quoted(const QString& AFile) { return QStringLiteral("\"%1\"").arg(QFileInfo(AFile).fileName()); }

// The wait box and busy cursor are removed first, so the message is not left behind them. Import
// failures before and during storing report through here.
void nichtsGeaendert(const QString& AFile, const QString& AReason) {
  klProg->HideWaitInfo();
  ui::prompter().setBusyCursor(false);
  ui::showMessage(QStringLiteral("Die Textbausteine aus der Datei %1 wurden nicht übernommen.\n\n%2\n\n"
                                 "Die eigene Bausteinsammlung wurde nicht verändert.")
                      .arg(quoted(AFile), AReason));
}

// Only the wait box is hidden here. The busy cursor stays until ImportFile resets it after the
// import returns.
void keineBausteine(const QString& AFile) {
  klProg->HideWaitInfo();
  ui::showMessage(QStringLiteral("Die Datei %1 enthält keine verwendbaren Textbausteine.").arg(quoted(AFile)));
}

// A CSV field that reads back as it was: quoted when it holds the separator, a quote or a line break,
// or when a spreadsheet would read it as a number (code "01").
QString csvField(const QString& AValue) {
  // A value that needs no quoting is returned unchanged: Gut stays Gut, while 01 becomes "01" so a
  // spreadsheet keeps the leading zero.
  if (!files::csvReadsAsNumber(AValue) && !AValue.contains(QLatin1Char(';')) && !AValue.contains(QLatin1Char('"')) &&
      !AValue.contains(QLatin1Char('\n')) && !AValue.contains(QLatin1Char('\r')))
    return AValue;
  QString v = AValue;
  // Quotes inside the value are doubled before wrapping: a;"b becomes "a;""b".
  v.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + v + QLatin1Char('"');
}

// Codes for a message: the first few, then how many more.
QString codeList(const QStringList& ACodes) {
  // At most twelve codes are named, so a long list cannot make the message unreadable.
  constexpr int kShown = 12;
  QStringList shown;
  // An empty code cannot be shown in quotes, so it is named by a placeholder instead.
  for (const QString& c : ACodes.mid(0, kShown))
    shown << (c.isEmpty() ? QStringLiteral("(ohne Kürzel)") : QStringLiteral("\"%1\"").arg(c));
  QString text = shown.join(QStringLiteral(", "));
  // With 15 codes, twelve are listed and " und 3 weitere" is appended. With twelve or fewer,
  // nothing is appended.
  if (ACodes.size() > kShown) text += QStringLiteral(" und %1 weitere").arg(ACodes.size() - kShown);
  return text;
}

// The collection an imported row goes to: the forced one, else its own, else 1 (a module without a
// collection would be found by no lookup).
qint64 importCollection(const QVariantMap& ARow, int aSammlungID) {
  // A forced collection wins over the row's own. Zero or a negative number means none is forced.
  if (aSammlungID > 0) return aSammlungID;
  const QVariant own = ARow.value(QStringLiteral("SammlungID"));
  // A null, zero or negative own collection falls back to 1. A non-numeric value converts to 0 and
  // so also gives 1: "abc" becomes 1.
  return own.isNull() || own.toLongLong() <= 0 ? 1 : own.toLongLong();
}

// Rows of one file that land on one module (same collection, same code as lookups compare it) would
// overwrite each other: the user decides, before anything is written, whether to go on.
bool confirmCodeCollisions(const QString& AFile, const QList<QPair<qint64, QString>>& ATargets) {
  // The key is the collection plus the code upper-cased by UpperAZ, so "ab" and "AB" in one
  // collection count as one target. The value keeps the count and the first spelling for the
  // message.
  QHash<QPair<qint64, QString>, QPair<int, QString>> seen;  // times and the code as first read
  QStringList twice;
  for (const auto& t : ATargets) {
    // operator[] inserts a zero count for a new key, so the first row of a key passes the test
    // below with times 0.
    auto& [times, first] = seen[{t.first, UpperAZ(t.second)}];
    if (times++ == 0) first = t.second;
    // A colliding code is added once, at its second occurrence. Three rows with one code still
    // name it only once.
    if (times == 2) twice << first;
  }
  // Without collisions there is no question and the import goes on.
  if (twice.isEmpty()) return true;
  // The wait box and busy cursor would otherwise stay over the question.
  klProg->HideWaitInfo();
  ui::prompter().setBusyCursor(false);
  // The user's answer is returned. False cancels the import before RunImport opens a transaction,
  // so nothing is deleted or written.
  return ui::confirmDestructive(
      QStringLiteral("Die Datei %1 enthält mehrere Textbausteine mit demselben Kürzel in derselben "
                     "Bausteinsammlung: %2.\n\nBeim Einlesen bleibt von ihnen jeweils nur der zuletzt gelesene "
                     "erhalten, die anderen gehen verloren.\n\nTrotzdem einlesen?")
          .arg(quoted(AFile), codeList(twice)),
      QStringLiteral("Textbausteine importieren"));
}

// How many modules rows of one file leave in the collections: rows landing on one module (same
// collection and code as lookups compare it, or without a code the same text) count once.
int storedCount(const QList<std::pair<qint64, QString>>& AKeys) {
  // Duplicates fall together in the set: the keys (1,"A"), (1,"A") and (2,"A") give 2.
  QSet<std::pair<qint64, QString>> seen;
  for (const auto& k : AKeys) seen.insert(k);
  return int(seen.size());
}

// "1 Textbaustein wurde", "3 Textbausteine wurden": the start of an outcome's sentence.
QString AnzahlWurden(int ACount) {
  // " wurde" is used only for exactly one; zero and every other count take " wurden".
  return CountText(ACount, QStringLiteral("Textbaustein"), QStringLiteral("Textbausteine")) +
         (ACount == 1 ? QStringLiteral(" wurde") : QStringLiteral(" wurden"));
}

// Unlike codeList, every failed code is listed and empty codes are not replaced by a placeholder.
QString failedRowsText(const QStringList& ACodes) {
  return QStringLiteral("%1 Textbaustein(e) konnten nicht exportiert werden (Kürzel: %2).")
      .arg(ACodes.size())
      .arg(ACodes.join(QStringLiteral(", ")));
}

}  // namespace

// ---- import

QString TBImportFilter() {
  // The first entry offers every suffix ImportFile reads as modules. Workbook suffixes are absent
  // because ImportFile refuses them.
  return QStringLiteral(
      "Textbausteine (*.kltbs *.tbs *.db *.dbf *.csv *.txt);;KLW Textbausteindatei (*.kltbs);;Textbausteindatei (*.tbs);;"
      "DBF-Datei (*.dbf);;SQLite-Datei (*.db);;CSV-Datei (*.csv *.txt);;Alle Dateien (*)");
}

// The optional deletion and all writes run in one transaction on the program's connection. AWrite
// returns false to abort, and then nothing of the import stays.
bool TKLTextbausteine::RunImport(const QString& AFile, const std::function<bool()>& AWrite) {
  db::Connection& conn = dmData->DBConnection;
  bool ok = conn.begin();
  // The deletion runs inside the same transaction, so a write that fails later also brings the
  // deleted modules back.
  if (ok && FImportDeleteFirst)
    ok = ExecCount(QStringLiteral("DELETE FROM Textbausteine WHERE SammlungID=:SammlungID"),
                   {{QStringLiteral("SammlungID"), FImportDeleteSammlung}}) >= 0;
  // Short-circuiting means AWrite is not called when begin or the deletion failed. Commit runs
  // only after every write has succeeded.
  ok = ok && AWrite() && conn.commit();
  if (!ok) {
    // A rollback is attempted only while a transaction is still open, for example after a failed
    // write or commit.
    if (conn.inTransaction()) conn.rollback();
    // Every failure in this method gets the same reason, and false tells the caller that nothing
    // was stored.
    nichtsGeaendert(AFile, QStringLiteral("Beim Speichern ist ein Fehler aufgetreten."));
    return false;
  }
  return true;
}

// The stream carries code, text, subject area and rating, but no collection. Collection and group
// come from the arguments.
bool TKLTextbausteine::ImportTBS(const QString& aFilename, int aSammlungID, int aGruppeID,
                                 const QString& aFachbereich) {
  QFile file(aFilename);
  if (!file.exists()) {
    nichtsGeaendert(aFilename, QStringLiteral("Die Datei wurde nicht gefunden."));
    return false;
  }
  // The size is checked before readAll, so an oversized file is never loaded into memory.
  if (file.size() > kMaxTBSFileSize) {
    nichtsGeaendert(aFilename, QStringLiteral("Die Datei ist zu groß für eine Textbausteindatei."));
    return false;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    nichtsGeaendert(aFilename, QStringLiteral("Die Datei kann nicht gelesen werden."));
    return false;
  }
  // TBSStream parses the bytes in memory, so the file is closed right after reading.
  TBSStream in(file.readAll());
  file.close();

  // The whole file is read before anything is stored, so a broken file changes nothing.
  QString header;
  // This message does not go through nichtsGeaendert, so the busy cursor stays until ImportFile
  // resets it.
  if (!in.readString(header) || header != kHeader) {
    klProg->HideWaitInfo();
    ui::showMessage(QStringLiteral("Ungültiges Format der Textbausteindatei"));
    return false;
  }
  QList<TKLTextbaustein> items;
  quint8 tag = 0;
  // The first tag must open the list. Otherwise the loop is skipped and the fixed reason is
  // reported.
  bool ok = in.readTag(tag) && tag == TBSStream::tagBeginList;
  QString reason = ok ? QString() : QStringLiteral("Der Anfang der Bausteinliste fehlt.");
  // Each pass peeks at the next tag without consuming it. This leaves the end-of-list tag for the
  // readTag after the loop.
  while (ok) {
    if (!in.peekTag(tag)) {
      ok = false;
      reason = QStringLiteral("Die Datei endet vor dem Ende der Bausteinliste.");
      break;
    }
    if (tag == TBSStream::tagEndOfList) break;
    TKLTextbaustein b;
    // When TBS_Load fails, the loop ends with ok false and an empty reason, so the message takes
    // the stream's own error text.
    ok = b.TBS_Load(in);
    if (ok) items << b;
  }
  QString trailer;
  // This consumes the end-of-list tag and reads the trailer string. Either read failing marks the
  // file as damaged.
  ok = ok && in.readTag(tag) && in.readString(trailer);
  if (!ok) {
    nichtsGeaendert(aFilename, QStringLiteral("Die Datei ist beschädigt: ") +
                                   (reason.isEmpty() ? in.error() : reason));
    return false;
  }

  // Modules without a code are placed by their text, so only codes can collide.
  QList<QPair<qint64, QString>> targets;
  // Items without text are left out here and in the count below. The collection is computed
  // exactly as it is stored further down.
  for (const TKLTextbaustein& b : items)
    if (!b.Text.isEmpty() && !b.Code.isEmpty()) targets.append({aSammlungID > 0 ? aSammlungID : 1, b.Code});
  if (!confirmCodeCollisions(aFilename, targets)) return false;
  // ownWait records whether this call showed the wait box, so EndImportWait hides only a box it
  // showed.
  const bool ownWait = BeginImportWait();
  // ABaustein is one member reused for every item, so it is cleared before each item's fields are
  // set.
  const bool stored = RunImport(aFilename, [&] {
    for (const TKLTextbaustein& b : items) {
      ABaustein.Clear();
      ABaustein.Code = b.Code;
      ABaustein.Text = b.Text;
      ABaustein.Bereich = b.Bereich;
      ABaustein.Wertung = b.Wertung;
      // The stream has no collection: collection 1 unless one is forced.
      ABaustein.SammlungID = aSammlungID > 0 ? aSammlungID : 1;
      // A group is set only when one is forced.
      if (aGruppeID > 0) ABaustein.GruppeID = aGruppeID;
      // A forced subject area replaces the one taken from the stream two lines above.
      if (!aFachbereich.isEmpty()) ABaustein.Bereich = aFachbereich;
      ImportWaitText(b.Code);
      // A negative result stops the loop. RunImport then rolls back every item written so far.
      if (AddTBABaustein() < 0) return false;
    }
    return true;
  });
  // This runs after success and after failure alike, so the wait state never outlives the import.
  EndImportWait(ownWait);
  // Modules with a code are keyed by collection and upper-cased code, as lookups compare them.
  // Modules without a code are keyed by their text with a leading line break, which keeps them
  // apart from codes.
  QList<std::pair<qint64, QString>> keys;
  for (const TKLTextbaustein& b : items)
    if (!b.Text.isEmpty())
      keys.append({aSammlungID > 0 ? aSammlungID : 1,
                   b.Code.isEmpty() ? QStringLiteral("\n") + b.Text : UpperAZ(b.Code)});
  // FImportiert changes only on success; ImportFile reset it to 0 before dispatching.
  if (stored) FImportiert = storedCount(keys);
  return stored;
}

// Inserts a row or updates the module with the same collection and code. It returns false only
// when a query fails, and that aborts the surrounding import.
bool TKLTextbausteine::UpsertImportRow(const QVariantMap& ARow, bool AWithFormat, int aSammlungID, int aGruppeID,
                                       const QString& aFachbereich) {
  const QString text = ARow.value(QStringLiteral("Text")).toString();
  // A row without text is skipped and counts as success, so it neither aborts nor stores anything.
  if (text.isEmpty()) return true;
  const QVariant sammlung = importCollection(ARow, aSammlungID);
  // A forced group wins. Otherwise the row's own value is used, which is an empty QVariant when
  // the source has no group column.
  const QVariant gruppe = aGruppeID > 0 ? QVariant(aGruppeID) : ARow.value(QStringLiteral("GruppeID"));
  const QVariant fach = !aFachbereich.isEmpty() ? QVariant(aFachbereich) : ARow.value(QStringLiteral("Fachbereich"));
  const QVariant kz = ARow.value(QStringLiteral("KZ"));

  QY.close();
  // Both sides are compared upper-cased, so "ab" finds "AB". When several modules match, ORDER BY
  // ID picks the lowest ID.
  QY.setSql(QStringLiteral("SELECT ID FROM Textbausteine WHERE (SammlungID=:SammlungID) AND (UPPER(KZ)=:KZ) ORDER BY ID"));
  QY.setParam(QStringLiteral("SammlungID"), sammlung);
  QY.setParam(QStringLiteral("KZ"), UpperAZ(kz.toString()));
  // The query is closed again so the next row starts from a clean state.
  if (!QY.open()) {
    QY.close();
    return false;
  }
  // An empty result gives -1, which selects the INSERT below.
  const int target = QY.eof() ? -1 : int(QY.asInteger(QStringLiteral("ID")));
  QY.close();

  // Without AWithFormat, the UPDATE leaves a module's Format as it was, and the INSERT leaves the
  // column to its default. This is how CSV and dBase rows are stored.
  const QString format = AWithFormat ? QStringLiteral(", Format=:Format") : QString();
  if (target < 0)
    QY.setSql(QStringLiteral("INSERT INTO Textbausteine (SammlungID, GruppeID, Fachbereich, KZ, Text%1, Wertung) "
                             "VALUES (:SammlungID, :GruppeID, :Fachbereich, :KZ, :Text%2, :Wertung)")
                  .arg(AWithFormat ? QStringLiteral(", Format") : QString(),
                       AWithFormat ? QStringLiteral(", :Format") : QString()));
  else
    QY.setSql(QStringLiteral("UPDATE Textbausteine SET SammlungID=:SammlungID, GruppeID=:GruppeID, "
                             "Fachbereich=:Fachbereich, KZ=:KZ, Text=:Text%1, Wertung=:Wertung WHERE ID=:ID")
                  .arg(format));
  QY.setParam(QStringLiteral("SammlungID"), sammlung);
  QY.setParam(QStringLiteral("GruppeID"), gruppe);
  QY.setParam(QStringLiteral("Fachbereich"), fach);
  // The code is stored as it was read, not upper-cased. Only the lookup compares upper-cased.
  QY.setParam(QStringLiteral("KZ"), kz);
  QY.setParam(QStringLiteral("Text"), text);
  if (AWithFormat) QY.setParam(QStringLiteral("Format"), ARow.value(QStringLiteral("Format")));
  QY.setParam(QStringLiteral("Wertung"), ARow.value(QStringLiteral("Wertung")));
  // ID is bound only for the UPDATE, since the INSERT has no such parameter.
  if (target >= 0) QY.setParam(QStringLiteral("ID"), target);
  // This shows the code only when this import owns the wait box.
  ImportWaitText(kz.toString());
  const bool ok = QY.execute();
  QY.close();
  return ok;
}

// SQLite, CSV, dBase and the sample resource all store through this method, which checks
// collisions, writes inside RunImport and counts the modules.
bool TKLTextbausteine::ImportRows(const QString& AFile, const QList<QVariantMap>& ARows, bool AWithFormat,
                                  int aSammlungID, int aGruppeID, const QString& aFachbereich) {
  QList<QPair<qint64, QString>> targets;
  // Unlike ImportTBS, rows without a code are included. Two codeless rows in one collection would
  // match the same module in UpsertImportRow, so they are reported as a collision.
  for (const QVariantMap& row : ARows)
    if (!row.value(QStringLiteral("Text")).toString().isEmpty())
      targets.append({importCollection(row, aSammlungID), row.value(QStringLiteral("KZ")).toString()});
  if (!confirmCodeCollisions(AFile, targets)) return false;
  const bool ownWait = BeginImportWait();
  const bool ok = RunImport(AFile, [&] {
    for (const QVariantMap& row : ARows)
      if (!UpsertImportRow(row, AWithFormat, aSammlungID, aGruppeID, aFachbereich)) return false;
    return true;
  });
  EndImportWait(ownWait);
  QList<std::pair<qint64, QString>> keys;
  // Keys are built from the same targets as the collision check, so the count agrees with what the
  // user was warned about.
  for (const auto& t : targets) keys.append({t.first, UpperAZ(t.second)});
  if (ok) FImportiert = storedCount(keys);
  return ok;
}

// Returns whether this call showed the wait box. The caller hands this value to EndImportWait.
bool TKLTextbausteine::BeginImportWait() {
  // A wait box that someone else shows (the opening of a new file) keeps its text.
  FImportWaitTexts = !ui::prompter().waitShown();
  if (FImportWaitTexts) {
    ui::prompter().setBusyCursor(true);
    klProg->ShowWaitInfo(QStringLiteral("Textbausteine werden übernommen..."));
  }
  return FImportWaitTexts;
}

void TKLTextbausteine::ImportWaitText(const QString& ACode) {
  // A foreign wait box keeps its own text, because only an owned box gets the module codes.
  if (FImportWaitTexts) klProg->WaitInfoSetText(QStringLiteral("Textbaustein ") + ACode);
}

void TKLTextbausteine::EndImportWait(bool AOwnWait) {
  // The flag is cleared in either case; only a box this import showed is hidden.
  FImportWaitTexts = false;
  if (!AOwnWait) return;
  klProg->HideWaitInfo();
  ui::prompter().setBusyCursor(false);
}

// This is the fallback for every suffix ImportFile does not handle itself. A file that is not
// SQLite is refused before any password is asked for.
bool TKLTextbausteine::ImportSQLite(const QString& aFilename, int aSammlungID, int aGruppeID,
                                    const QString& aFachbereich) {
  if (!QFileInfo(aFilename).isFile()) {
    nichtsGeaendert(aFilename, QStringLiteral("Die Datei wurde nicht gefunden."));
    return false;
  }
  // Neither a plain nor (by its size) an encrypted SQLite file: no password can open it.
  QFile probe(aFilename);
  // Plain SQLite files begin with the text "SQLite format 3", so 16 bytes are enough to recognise
  // one.
  const bool plain = probe.open(QIODevice::ReadOnly) && probe.read(16).startsWith("SQLite format 3");
  probe.close();
  if (!plain && !KannVerschluesseltSein(aFilename)) {
    nichtsGeaendert(aFilename, kUngelesenerTyp);
    return false;
  }
  // Without a key, the method returns false and shows no message of its own.
  const std::optional<QString> key = GetSQLiteFilePassword(aFilename);
  if (!key) return false;
  QList<QVariantMap> rows;
  {
    db::Connection source;  // no error handler: failures are reported below, once
    if (!source.open(aFilename, *key, false)) {
      nichtsGeaendert(aFilename, QStringLiteral("Die Datei kann nicht geöffnet werden. Ist das Kennwort richtig?"));
      return false;
    }
    const QString table = source.resolveTableName(QStringLiteral("Textbausteine"));
    QStringList present;
    // present takes the spelling from kImportColumns, not the source's. The row keys then match
    // what UpsertImportRow reads, whatever case the source uses.
    if (!table.isEmpty())
      for (const db::ColumnInfo& c : source.columns(table))
        for (const QString& wanted : kImportColumns)
          if (c.name.compare(wanted, Qt::CaseInsensitive) == 0) present << wanted;
    // Without a code, a text, or (when none is forced) a collection the rows cannot be placed.
    if (table.isEmpty() || !present.contains(QStringLiteral("KZ")) || !present.contains(QStringLiteral("Text")) ||
        (aSammlungID <= 0 && !present.contains(QStringLiteral("SammlungID")))) {
      keineBausteine(aFilename);
      return false;
    }
    // Doubling quotes in the table name keeps it a single quoted identifier inside the SELECT.
    QString quotedTable = table;
    quotedTable.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    db::Query q(&source, QStringLiteral("SELECT * FROM \"%1\"").arg(quotedTable));
    if (!q.open()) {
      nichtsGeaendert(aFilename, QStringLiteral("Die Tabelle der Textbausteine kann nicht gelesen werden."));
      return false;
    }
    // Every row is read into memory first, so the source file is no longer in use while storing.
    for (; !q.eof(); q.next()) {
      QVariantMap row;
      for (const QString& c : present) row.insert(c, q.value(c));
      rows << row;
    }
  }
  // AWithFormat is true here because a module file can carry a Format column.
  return ImportRows(aFilename, rows, true, aSammlungID, aGruppeID, aFachbereich);
}

bool TKLTextbausteine::ImportCSV(const QString& aFilename, int aSammlungID, int aGruppeID,
                                 const QString& aFachbereich) {
  QList<QStringList> records;
  QString error;
  // The reader splits on ";" and supplies its own error text, which is shown unchanged.
  if (!files::readCsvFile(aFilename, records, &error, QStringLiteral(";"))) {
    nichtsGeaendert(aFilename, error);
    return false;
  }
  // The header names the columns, as the program's own export writes them ("Kürzel;Text;Gruppe;Wertung")
  // or by the table's column names.
  const QHash<QString, QString> spalten = {
      {QStringLiteral("KÜRZEL"), QStringLiteral("KZ")},          {QStringLiteral("KZ"), QStringLiteral("KZ")},
      {QStringLiteral("TEXT"), QStringLiteral("Text")},          {QStringLiteral("GRUPPE"), QStringLiteral("Fachbereich")},
      {QStringLiteral("FACHBEREICH"), QStringLiteral("Fachbereich")}, {QStringLiteral("WERTUNG"), QStringLiteral("Wertung")}};
  QHash<QString, int> index;
  const QStringList kopf = records.isEmpty() ? QStringList() : records.first();
  for (int i = 0; i < kopf.size(); ++i) {
    // Header names are trimmed and upper-cased before lookup: " kürzel " becomes "KÜRZEL", which
    // maps to KZ.
    const QString name = spalten.value(kopf.at(i).trimmed().toUpper());
    // The leftmost column for a name wins. "Gruppe" and "Fachbereich" both map to Fachbereich, and
    // only the first of them is read.
    if (!name.isEmpty() && !index.contains(name)) index.insert(name, i);
  }
  // An empty file has no header, so it also ends here.
  if (!index.contains(QStringLiteral("KZ")) || !index.contains(QStringLiteral("Text"))) {
    nichtsGeaendert(aFilename, QStringLiteral("Die erste Zeile nennt keine Spalten \"Kürzel\" und \"Text\"."));
    return false;
  }
  QList<QVariantMap> rows;
  // Data starts at the second record, because the first is the header.
  for (int r = 1; r < records.size(); ++r) {
    const QStringList& f = records.at(r);
    // A line whose fields are all blank is skipped, whatever its number of separators.
    if (f.join(QString()).trimmed().isEmpty()) continue;  // an empty line
    QVariantMap row;
    // f.value gives an empty string when a line has fewer fields than the header.
    for (auto it = index.cbegin(); it != index.cend(); ++it) row.insert(it.key(), f.value(it.value()));
    const QString wertung = row.value(QStringLiteral("Wertung")).toString().trimmed();
    bool zahl = true;
    // A missing or empty rating becomes 0, and " 3 " becomes 3. Without a Wertung column, the
    // value read is empty and so also 0.
    row.insert(QStringLiteral("Wertung"), wertung.isEmpty() ? 0 : wertung.toInt(&zahl));
    if (!zahl) {
      nichtsGeaendert(aFilename, QStringLiteral("In Zeile %1 ist die Wertung \"%2\" keine Zahl.").arg(r + 1).arg(wertung));
      return false;
    }
    rows << row;
  }
  // AWithFormat is false because CSV has no Format column.
  return ImportRows(aFilename, rows, false, aSammlungID, aGruppeID, aFachbereich);
}

bool TKLTextbausteine::ImportDBF(const QString& aFilename, int aSammlungID, int aGruppeID,
                                 const QString& aFachbereich) {
  files::DbfReader dbf;
  if (!QFileInfo(aFilename).isFile()) {
    nichtsGeaendert(aFilename, QStringLiteral("Die Datei wurde nicht gefunden."));
    return false;
  }
  // The reader's own error text explains why the table cannot be opened.
  if (!dbf.open(aFilename)) {
    nichtsGeaendert(aFilename, dbf.error());
    return false;
  }
  // dBase names have at most ten characters: "Fachbereich" arrives as "Fachbereic".
  QHash<QString, int> index;
  for (const QString& c : kImportColumns) {
    // No Format is read from dBase tables. With AWithFormat false below, updated modules keep
    // their Format.
    if (c == QLatin1String("Format")) continue;
    // Names are looked up by their first ten characters. "SammlungID" and "GruppeID" fit
    // unchanged.
    const int i = dbf.fieldIndex(c.left(10));
    if (i >= 0) index.insert(c, i);
  }
  if (!index.contains(QStringLiteral("KZ")) || !index.contains(QStringLiteral("Text"))) {
    keineBausteine(aFilename);
    return false;
  }
  QList<QVariantMap> rows;
  QVariantList values;
  for (int r = 0; r < dbf.recordCount(); ++r) {
    bool deleted = false;
    // A record that cannot be read rejects the whole table before anything is stored.
    if (!dbf.read(r, values, &deleted)) {
      nichtsGeaendert(aFilename, dbf.error());
      return false;
    }
    // Records marked as deleted in the table are skipped.
    if (deleted) continue;
    QVariantMap row;
    for (auto it = index.cbegin(); it != index.cend(); ++it) row.insert(it.key(), values.at(it.value()));
    rows << row;
  }
  // The table is closed before storing, so it is no longer in use while the rows are written.
  dbf.close();
  return ImportRows(aFilename, rows, false, aSammlungID, aGruppeID, aFachbereich);
}

// Loads the sample modules bundled with the program. Each line holds five tab-separated fields:
// collection, subject area, rating, code and text.
bool TKLTextbausteine::ImportMusterResource() {
  QFile file(QStringLiteral(":/TEXTE/Mustertextbausteine.txt"));
  // Unlike the file imports, a failure here shows no message.
  if (!file.open(QIODevice::ReadOnly)) return false;
  QList<QVariantMap> rows;
  // Blank lines and lines starting with '#' in the first column are skipped.
  for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
    if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const QStringList f = line.split(QLatin1Char('\t'));
    // One malformed line rejects the whole sample set before anything is written.
    if (f.size() != 5) return false;
    // Numbers that do not parse become 0, and a collection of 0 becomes 1 in importCollection. The
    // text is the last field, so trimming it also drops the carriage return of CR LF lines.
    rows << QVariantMap{{QStringLiteral("SammlungID"), f.at(0).toInt()},
                        {QStringLiteral("GruppeID"), 0},
                        {QStringLiteral("Fachbereich"), f.at(1)},
                        {QStringLiteral("Wertung"), f.at(2).toInt()},
                        {QStringLiteral("KZ"), f.at(3)},
                        {QStringLiteral("Text"), f.at(4).trimmed()},
                        {QStringLiteral("Format"), QString()}};
  }
  // -1, 0 and an empty subject area force nothing, so every sample row keeps its own collection
  // and subject area.
  return ImportRows(file.fileName(), rows, true, -1, 0, QString());
}

bool TKLTextbausteine::ImportFile(const QString& AFile, QWidget* ASender) {
  TfrmDLGTBImport dlg(ASender);
  // A cancelled dialog returns before any member changes.
  if (!dlg.execute(AFile)) return false;  // the current collection stays as it was
  bool numberOk = false;
  // An entry that is not a number, or is negative, becomes 0, meaning no collection is forced.
  int sammlung = dlg.eBausteinsammlungID->text().trimmed().toInt(&numberOk);
  if (!numberOk || sammlung < 0) sammlung = 0;
  QString bereich = dlg.cbFachbereich->currentText().trimmed();
  // A subject area containing '<' is treated as none, so such an entry never forces a subject
  // area.
  if (bereich.contains(QLatin1Char('<'))) bereich.clear();
  const bool loeschen = dlg.cbDeleteEigeneBausteine->isChecked();
  // Deleting needs a definite collection. Without one, nothing is deleted or read.
  if (loeschen && sammlung <= 0) {
    ui::showMessage(QStringLiteral("Bitte geben Sie die Nummer der Bausteinsammlung an, deren Bausteine vor dem "
                                   "Einlesen gelöscht werden sollen.\n\nEs wurde nichts gelöscht und nichts "
                                   "eingelesen."));
    return false;
  }
  // RunImport reads these members during the import, so they are set before dispatching.
  FImportDeleteFirst = loeschen;
  FImportDeleteSammlung = sammlung;
  FImportiert = 0;
  ui::prompter().setBusyCursor(true);
  // The suffix is compared upper-cased. Every suffix not listed, including .kltbs and .db, goes to
  // ImportSQLite, which refuses files that are not SQLite.
  const QString ext = QFileInfo(AFile).suffix().toUpper();
  bool ok = false;
  if (ext == QLatin1String("TBS"))
    ok = ImportTBS(AFile, sammlung, AGruppeID, bereich);
  else if (ext == QLatin1String("DBF"))
    ok = ImportDBF(AFile, sammlung, AGruppeID, bereich);
  else if (ext == QLatin1String("CSV") || ext == QLatin1String("TXT"))
    ok = ImportCSV(AFile, sammlung, AGruppeID, bereich);
  else if (ext == QLatin1String("XLSX") || ext == QLatin1String("XLS"))
    nichtsGeaendert(AFile, kUngelesenerTyp);
  else
    ok = ImportSQLite(AFile, sammlung, AGruppeID, bereich);
  // Reset at once, so a later import that runs without the dialog never deletes.
  FImportDeleteFirst = false;
  // The cleanup below runs after every outcome. It also covers failure paths whose messages left
  // the busy cursor on.
  ui::prompter().beep();
  klProg->HideWaitInfo();
  ui::prompter().setBusyCursor(false);
  // Collections and subject areas are reloaded even after a failure.
  SetSammlungen();
  // Lookups by code need a real collection: the one imported into, else the current one, else the
  // first of the table.
  if (sammlung > 0)
    ASammlungID = sammlung;
  else if (ASammlungID <= 0)
    ASammlungID = Sammlungen.isEmpty() ? 1 : qMax(1, Sammlungen.first().toInt());
  SetFachbereiche();
  ABereich.clear();
  // Subject area and rating filters are reset, so every module of the collection is visible after
  // an import.
  AWertung = 0;
  // FImportiert counts modules, not rows: rows that landed on one module count once.
  if (ok)
    ui::showMessage(QStringLiteral("%1 aus der Datei \"%2\" eingelesen.")
                        .arg(AnzahlWurden(FImportiert), QFileInfo(AFile).fileName()));
  return ok;
}

// ---- export

bool TKLTextbausteine::RefuseOpenDataFile(const QString& AFile) { return ::RefuseOpenDataFile(AFile); }

bool TKLTextbausteine::ExportFile(QWidget* ASender) {
  TfrmDLGTBExport dlg(ASender);
  // ABereich preselects the subject area in the dialog.
  if (!dlg.execute(ABereich)) return false;
  QString file = dlg.ExportFile;
  // Workbooks are written in the newer format only: a typed ".xls" name becomes ".xlsx", which the
  // save dialog did not ask about, and the user is told the name written.
  const bool umbenannt = QFileInfo(file).suffix().compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0;
  if (umbenannt) {
    // chop(3) removes only the suffix letters and keeps the dot: "a.XLS" becomes "a.xlsx".
    file.chop(3);
    file += QStringLiteral("xlsx");
    // Only the changed name needs this question, since the dialog already asked about the name
    // that was typed.
    if (QFileInfo::exists(file) &&
        !ui::confirmDestructive(QStringLiteral("Die Datei \"%1\" ist bereits vorhanden.\nSoll sie ersetzt werden?")
                                    .arg(QFileInfo(file).fileName()),
                                KLProgName()))
      return false;
  }
  if (RefuseOpenDataFile(file)) return false;
  // "<alle>" selects every collection for this export only; lookups keep the current collection.
  if (dlg.SammlungID > 0) ASammlungID = dlg.SammlungID;
  QString bereich = dlg.Fachbereich;
  if (bereich.compare(QStringLiteral("<alle>"), Qt::CaseInsensitive) == 0) bereich.clear();

  QY.close();
  // The always-true condition lets every filter below start with AND.
  QString where = QStringLiteral(" FROM Textbausteine WHERE ID IS NOT NULL");
  if (dlg.SammlungID > 0) where += QStringLiteral(" AND SammlungID = :SammlungID");
  if (!bereich.isEmpty()) where += QStringLiteral(" AND Fachbereich = :Fachbereich");
  if (dlg.Wertungsstufe > 0) where += QStringLiteral(" AND Wertung = :Wertung");
  // The mark filter is bound to true, so it selects only marked modules.
  if (dlg.NurMarkierte) where += QStringLiteral(" AND M =:Mark");
  // binden binds the same parameters to all three queries built from this one condition, so count,
  // collection check and rows cannot disagree.
  const auto binden = [&](db::Query& AQuery) {
    if (dlg.SammlungID > 0) AQuery.setParam(QStringLiteral("SammlungID"), dlg.SammlungID);
    if (!bereich.isEmpty()) AQuery.setParam(QStringLiteral("Fachbereich"), bereich);
    if (dlg.Wertungsstufe > 0) AQuery.setParam(QStringLiteral("Wertung"), dlg.Wertungsstufe);
    if (dlg.NurMarkierte) AQuery.setParam(QStringLiteral("Mark"), true);
  };
  // How many the file receives, told when it is written.
  db::Query anzahl(&dmData->DBConnection, QStringLiteral("SELECT COUNT(*)") + where);
  binden(anzahl);
  // A failing count query counts as 0.
  const int exportiert = anzahl.open() && !anzahl.eof() ? anzahl.valueAt(0).toInt() : 0;
  anzahl.close();
  db::Query sammlungen(&dmData->DBConnection, QStringLiteral("SELECT COUNT(DISTINCT SammlungID)") + where);
  binden(sammlungen);
  // More than one distinct collection among the selected rows triggers the hint set after writing.
  const bool mehrereSammlungen = sammlungen.open() && !sammlungen.eof() && sammlungen.valueAt(0).toInt() > 1;
  sammlungen.close();
  // QY is left open for the writer chosen below. Each writer reads it from its current row to the
  // end.
  QY.setSql(QStringLiteral("SELECT *") + where + QStringLiteral(" ORDER BY Fachbereich,KZ,\"Pos\""));
  binden(QY);
  // Nothing has been written at this point, so a failure only needs the message.
  if (!QY.open()) {
    QY.close();
    ui::showMessage(QStringLiteral("Fehler beim Exportieren der Textbausteinsammlung"));
    return false;
  }

  ui::prompter().setBusyCursor(true);
  // Cleared before dispatching, because ExportDBF may set its own hint.
  FExportHinweis.clear();
  const QString ext = QFileInfo(file).suffix().toUpper();
  bool ok = false;
  // Every suffix not listed, including .kltbs and .db, is written as an SQLite module file.
  if (ext == QLatin1String("TBS"))
    ok = ExportTBS(file);
  else if (ext == QLatin1String("XLS") || ext == QLatin1String("XLSX"))
    ok = ExportXLS(file);
  else if (ext == QLatin1String("TXT") || ext == QLatin1String("CSV"))
    ok = ExportCSV(file);
  else if (ext == QLatin1String("DBF"))
    ok = ExportDBF(file);
  else
    ok = ExportSQLite(file);
  ui::prompter().beep();
  // QY is closed only after the writer has consumed it.
  QY.close();
  ui::prompter().setBusyCursor(false);
  // Modules of several collections in a format without collection numbers come back into one.
  if (mehrereSammlungen && (ext == QLatin1String("TBS") || ext == QLatin1String("TXT") || ext == QLatin1String("CSV") ||
                            ext == QLatin1String("XLS") || ext == QLatin1String("XLSX")))
    FExportHinweis = QStringLiteral("Die Datei enthält Textbausteine aus mehreren Bausteinsammlungen, ihr Format speichert "
                                    "aber keine Sammlungsnummern: Beim Einlesen kommen alle in eine Sammlung, und "
                                    "Bausteine mit gleichem Kürzel ersetzen einander. Die Sammlungsnummern bleiben in "
                                    "einer KLW-Textbausteindatei (*.kltbs) erhalten.");
  // Only ExportTBS writes no file for an empty selection. The other formats write a file with just
  // the header or table layout, and then the saved message below reports 0.
  if (ok && exportiert == 0 && !QFileInfo::exists(file))
    ui::showMessage(QStringLiteral("Die Auswahl enthält keine Textbausteine; es wurde keine Datei gespeichert."));
  else if (ok && QFileInfo::exists(file)) {
    const QString text = (umbenannt ? QStringLiteral("Excel-Arbeitsmappen werden im Format \".xlsx\" gespeichert.\n\n")
                                    : QString()) +
                         QStringLiteral("%1 in die Datei \"%2\" gespeichert.").arg(AnzahlWurden(exportiert), QFileInfo(file).fileName());
    // A hint turns the confirmation into a warning carrying it.
    if (FExportHinweis.isEmpty())
      ui::showMessage(text);
    else
      ui::showWarning(text + QStringLiteral("\n\n") + FExportHinweis);
  }
  return ok;
}

// Modules whose subject area is "*DEL*" are not written.
bool TKLTextbausteine::TBS_SaveToFile(const QString& aFileName, const QList<TKLTextbaustein>& AItems) {
  TBSStream out;
  out.writeString(kHeader);
  out.writeTag(TBSStream::tagBeginList);
  for (const TKLTextbaustein& b : AItems)
    if (b.Bereich != QLatin1String("*DEL*")) b.TBS_Save(out);
  out.writeTag(TBSStream::tagEndOfList);
  out.writeString(kTrailer);

  // An empty reason from writeRefusal allows writing. Then the folders are created and the bytes
  // are written, and the first step that fails fills grund.
  QString grund = sys::writeRefusal(aFileName);
  const bool ok = grund.isEmpty() && sys::makeChosenFolders(QFileInfo(aFileName).absolutePath(), &grund) &&
                  sys::writeFile(aFileName, out.data(), &grund);
  if (!ok) {
    ui::prompter().beep();
    // The fixed text is used only when no step gave a reason. Its line breaks are carriage
    // returns.
    ui::showMessage(!grund.isEmpty() ? grund
                                     : QStringLiteral("Die Textbausteindatei konnte nicht gespeichert werden!\r\rVermutlich besitzen "
                                                      "Sie nicht die erforderlichen Zugriffsrechte.\rWenden Sie sich an den "
                                                      "Administrator."));
  }
  return ok;
}

// Reads QY from its current row to the end, so ExportFile must have opened it.
bool TKLTextbausteine::ExportTBS(const QString& AExportFile) {
  if (RefuseOpenDataFile(AExportFile)) return false;
  QList<TKLTextbaustein> items;
  for (; QY.isOpen() && !QY.eof(); QY.next()) {
    TKLTextbaustein b;
    b.Code = QY.asString(QStringLiteral("KZ"));
    b.Text = QY.asString(QStringLiteral("Text"));
    b.Bereich = QY.asString(QStringLiteral("Fachbereich"));
    b.Wertung = int(QY.asInteger(QStringLiteral("Wertung")));
    items << b;
  }
  // No module selected: no file.
  return items.isEmpty() || TBS_SaveToFile(AExportFile, items);
}

bool TKLTextbausteine::ExportCSV(const QString& AExportFile) {
  if (RefuseOpenDataFile(AExportFile)) return false;
  // UTF-8 with a byte-order mark, so spreadsheet programs read the umlauts; CR LF between rows.
  QByteArray out("\xEF\xBB\xBF");
  // These labels are the names ImportCSV maps back to columns.
  out += QStringLiteral("Kürzel;Text;Gruppe;Wertung\r\n").toUtf8();
  for (; QY.isOpen() && !QY.eof(); QY.next()) {
    // The rating is written as a plain number and never quoted. The Gruppe column holds the
    // subject area, which ImportCSV reads back as Fachbereich.
    const QStringList values = {csvField(QY.asString(QStringLiteral("KZ"))),
                                csvField(QY.asString(QStringLiteral("Text"))),
                                csvField(QY.asString(QStringLiteral("Fachbereich"))),
                                QString::number(QY.asInteger(QStringLiteral("Wertung")))};
    out += (values.join(QLatin1Char(';')) + QStringLiteral("\r\n")).toUtf8();
  }
  QString grund;
  // An empty selection still writes a file containing the header line only.
  if (!sys::writeFile(AExportFile, out, &grund)) {
    ui::showMessage(QStringLiteral("Fehler beim Exportieren der Textbausteinsammlung\n\n") + grund);
    return false;
  }
  return true;
}

bool TKLTextbausteine::ExportXLS(const QString& AExportFile) {
  if (RefuseOpenDataFile(AExportFile)) return false;
  files::WorkbookSheet sheet;
  sheet.name = QStringLiteral("Textbausteine");
  // Widths are in pixels, one per column in the order of the header row.
  sheet.columnWidthsPx = {100, 100, 80, 80};
  sheet.firstRowHeightPx = 35;
  // The header uses the table's column names, not the CSV labels.
  sheet.rows << QStringList{QStringLiteral("KZ"), QStringLiteral("Text"), QStringLiteral("Fachbereich"),
                            QStringLiteral("Wertung")};
  for (; QY.isOpen() && !QY.eof(); QY.next())
    sheet.rows << QStringList{QY.asString(QStringLiteral("KZ")), QY.asString(QStringLiteral("Text")),
                              QY.asString(QStringLiteral("Fachbereich")),
                              QString::number(QY.asInteger(QStringLiteral("Wertung")))};
  QString error;
  // The writer's error text is shown after the fixed first line.
  if (!files::writeWorkbook(AExportFile, sheet, &error)) {
    ui::showMessage(QStringLiteral("Fehler beim Exportieren der Textbausteinsammlung\n\n") + error);
    return false;
  }
  return true;
}

bool TKLTextbausteine::ExportDBF(const QString& AExportFile) {
  if (RefuseOpenDataFile(AExportFile)) return false;
  // values holds one entry per dBase field, in field order. code is kept for the messages.
  struct Row {
    QVariantList values;
    QString code;
  };
  QList<Row> rows;
  for (; QY.isOpen() && !QY.eof(); QY.next())
    rows << Row{{QY.asBool(QStringLiteral("M")), QY.value(QStringLiteral("SammlungID")),
                 QY.value(QStringLiteral("GruppeID")), QY.value(QStringLiteral("Nummer")),
                 QY.asString(QStringLiteral("Fachbereich")), QY.asString(QStringLiteral("KZ")),
                 QY.value(QStringLiteral("Wertung")), QString(), QY.asString(QStringLiteral("Text"))},
                QY.asString(QStringLiteral("KZ"))};

  // The code field is as wide as the longest code, so codes that share their beginning stay apart; a
  // code that the table cannot hold as it is (too long, or characters outside code page 850) would
  // come back as another module's code, so nothing is written.
  constexpr int kKZWidth = 20, kMaxWidth = 254;
  // The field is at least 20 wide. A 30-byte code widens it to 30.
  int width = kKZWidth;
  QStringList unchanged;
  for (const Row& r : rows) {
    const QByteArray bytes = files::toCp850(r.code);
    const QString back = files::fromCp850(bytes);
    // A code is rejected when it is over 254 bytes, when its round trip through code page 850
    // changes it, or when it ends in a space, which dBase padding would lose.
    if (bytes.size() > kMaxWidth || back != r.code || (!r.code.isEmpty() && r.code.back() == QLatin1Char(' ')))
      unchanged << r.code;
    else
      width = qMax(width, int(bytes.size()));
  }
  if (!unchanged.isEmpty()) {
    // A code that several rows share is named once.
    unchanged.removeDuplicates();
    ui::showWarning(QStringLiteral("Die dBase-Datei %1 wurde nicht geschrieben: diese Kürzel lassen sich darin "
                                   "nicht unverändert speichern (länger als %2 Zeichen, Leerzeichen am Ende "
                                   "oder Zeichen, die dBase nicht kennt):\n\n%3\n\nBitte wählen Sie ein "
                                   "anderes Dateiformat, z. B. die KLW Textbausteindatei (*.kltbs).")
                        .arg(quoted(AExportFile))
                        .arg(kMaxWidth)
                        .arg(codeList(unchanged)));
    // No file is created when any code is rejected.
    return false;
  }

  files::DbfWriter dbf;
  const QList<files::DbfField> fields = {
      {QStringLiteral("M"), 'L', 1, 0},          {QStringLiteral("Sammlung"), 'N', 11, 0},
      {QStringLiteral("Gruppe"), 'N', 11, 0},    {QStringLiteral("Nummer"), 'N', 11, 0},
      {QStringLiteral("Fachbereich"), 'C', 100, 0}, {QStringLiteral("KZ"), 'C', width, 0},
      {QStringLiteral("Wertung"), 'N', 11, 0},   {QStringLiteral("Titel"), 'C', 200, 0},
      {QStringLiteral("Text"), 'M', 10, 0}};
  if (!dbf.create(AExportFile, fields, 16)) {
    ui::showMessage(QStringLiteral("Fehler beim Anlegen der DBF-Datei\n\n") + dbf.error());
    return false;
  }
  QStringList failed, ersetzt;
  for (const Row& r : rows) {
    // A row that cannot be appended is skipped and remembered, and writing goes on with the next
    // row.
    if (!dbf.append(r.values)) {
      failed << r.code;
      continue;
    }
    // Text and subject area are written with "?" for what code page 850 lacks ("€", "„", "–").
    for (const QVariant& v : r.values)
      if (v.typeId() == QMetaType::QString && !files::fitsCp850(v.toString())) {
        ersetzt << r.code;
        break;
      }
  }
  if (!dbf.close()) {
    ui::showMessage(QStringLiteral("Fehler beim Exportieren der Textbausteinsammlung\n\n") + dbf.error());
    return false;
  }
  // The table is kept with the rows that were written. The message names the rows that are
  // missing.
  if (!failed.isEmpty()) ui::showMessage(failedRowsText(failed));
  if (!ersetzt.isEmpty())
    FExportHinweis = QStringLiteral("Eine dBase-Datei kennt nur die Zeichen der Codepage 850: In %1 stehen deshalb "
                                    "„?“ statt einzelner Zeichen (%2). Als KLW Textbausteindatei (*.kltbs), CSV- "
                                    "oder Excel-Datei bleiben alle Zeichen erhalten.")
                         .arg(ersetzt.size() == 1 ? QStringLiteral("einem Textbaustein")
                                                  : QStringLiteral("%1 Textbausteinen").arg(ersetzt.size()),
                              codeList(ersetzt));
  // A missing row makes the export report failure, so ExportFile shows no saved message.
  return failed.isEmpty();
}

bool TKLTextbausteine::ExportSQLite(const QString& AExportFile) {
  if (RefuseOpenDataFile(AExportFile)) return false;
  // Written beside the target and renamed at the end, so a failed export leaves an older file whole.
  QStringList failed;
  QString problem;  // a full or write-protected disk
  QString grund;
  // The callback writes to the pending path it is given. Returning false leaves an existing target
  // as it was.
  const bool ok = sys::writeReplacing(AExportFile, [&](const QString& APending) {
    db::Connection target;
    // Only the first file problem is kept, because later errors usually follow from it.
    target.events.onError = [&target, &problem](int, const QString&) {
      if (problem.isEmpty()) problem = target.fileProblem();
    };
    bool written = target.open(APending, QString(), true) && target.begin();
    // ID is an INTEGER PRIMARY KEY, so the target numbers its rows itself. M is not inserted, so
    // marks are not carried into the file.
    written = written && target.exec(QStringLiteral(
                   "CREATE TABLE IF NOT EXISTS \"Textbausteine\" (\"ID\" INTEGER PRIMARY KEY, \"M\" BOOLEAN, "
                   "\"SammlungID\" INTEGER, \"GruppeID\" INTEGER, \"Nummer\" INTEGER, \"Fachbereich\" VARCHAR(100), "
                   "\"Text\" TEXT, \"KZ\" VARCHAR(40), \"Format\" VARCHAR(8), \"Wertung\" INTEGER)"));
    db::Query insert(&target,
                     QStringLiteral("INSERT INTO Textbausteine (SammlungID, GruppeID, Nummer, KZ, Text, Format, "
                                    "Fachbereich, Wertung) VALUES (:SammlungID, :GruppeID, :Nummer, :KZ, :Text, "
                                    ":Format, :Fachbereich, :Wertung)"));
    // A failed insert does not stop the loop, so every failing code is collected for the message.
    for (; written && QY.isOpen() && !QY.eof(); QY.next()) {
      const QString code = QY.asString(QStringLiteral("KZ"));
      klProg->WaitInfoSetText(QStringLiteral("Textbaustein ") + code);
      insert.setParam(QStringLiteral("SammlungID"), QY.asInteger(QStringLiteral("SammlungID")));
      insert.setParam(QStringLiteral("GruppeID"), QY.asInteger(QStringLiteral("GruppeID")));
      insert.setParam(QStringLiteral("Nummer"), QY.asInteger(QStringLiteral("Nummer")));
      insert.setParam(QStringLiteral("KZ"), code);
      insert.setParam(QStringLiteral("Text"), QY.value(QStringLiteral("Text")));
      insert.setParam(QStringLiteral("Format"), QY.value(QStringLiteral("Format")));
      insert.setParam(QStringLiteral("Fachbereich"), QY.value(QStringLiteral("Fachbereich")));
      insert.setParam(QStringLiteral("Wertung"), QY.value(QStringLiteral("Wertung")));
      // Failed codes are only collected here. Any failure rolls back the whole file below.
      if (!insert.execute()) failed << code;
    }
    insert.close();
    // The file takes the target's name only with every module in it.
    written = written && failed.isEmpty() && target.commit();
    // Rolling back leaves the pending file without modules, and the failed callback keeps it from
    // taking the target's name.
    if (!written && target.inTransaction()) target.rollback();
    target.close();
    return written;
  }, &grund);
  klProg->HideWaitInfo();
  if (!ok) {
    // A disk problem is reported first, then failed rows, and otherwise the reason from
    // writeReplacing.
    ui::showMessage(!problem.isEmpty()  ? QStringLiteral("Fehler beim Exportieren der Textbausteinsammlung\n\n") + problem
                    : !failed.isEmpty() ? failedRowsText(failed) + QStringLiteral(" Die Datei wurde nicht gespeichert.")
                                        : QStringLiteral("Fehler beim Exportieren der Textbausteinsammlung\n\n") + grund);
    ui::prompter().beep();
    return false;
  }
  return true;
}
