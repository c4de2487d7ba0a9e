/*
 * Keeps every setting, selection list and log entry in table Einstellungen through the single
 * query QY, which Setup binds to the data module's connection. Each operation loads a statement
 * with SetQY, opens or executes it and closes it again before returning, so no rows stay open
 * between calls. Typed writers go through WriteValue: it looks the pair up with LookupID, skips
 * the write when WieHinterlassen allows it and the row already holds the value, and otherwise
 * updates or inserts. A Schreibrunde holds WieHinterlassen's answer until the outermost round
 * ends. Readers go through ReadValue, and selection lists are rebuilt by ReplaceList from resource
 * text or "code=text" lines.
 */
#include "core/KLEinstellungen.h"

#include <QApplication>
#include <QFile>

#include "core/Data.h"
#include "core/KLDB.h"
#include "core/KLProg.h"
#include "core/KLSystem.h"
#include "core/fDLGAuswahldatenDBEdit.h"
#include "core/fDLGAuswahldatenDBSelect.h"
#include "core/fKLAuswahldatenDBPrint.h"
#include "platform/db/AfterTransaction.h"
#include "platform/db/FileStateReadOnce.h"
#include "platform/db/Values.h"
#include "platform/sys/Resources.h"
#include "platform/ui/Prompt.h"

TKLOptions* klOptions = nullptr;

namespace {

// Category under which WriteProtokoll stores its entries, one row per entry.
const QString kProtokoll = QStringLiteral("PROTOKOLL");
// Sentinel category that makes CountEinstellungenKategorie and DeleteEinstellungenKategorie work
// on every row instead of one category.
const QString KAlle = QStringLiteral("<ALLE>");
// Sentinel for ALeerString telling AuswahldatenSetStringsKZ to put no extra line on top.
const QString KKeinLeerstring = QStringLiteral("<Kein Leerstring>");
// Codes and texts of a list in list order (entries without a position first).
const QString KListTexts =
    QStringLiteral(R"(SELECT "Pos", Name, VS FROM Einstellungen WHERE Kategorie =:Kategorie ORDER BY "Pos",Name)");

// Type number, value column and message prefix of each typed writer.
struct ValueType {
  // Number stored in column TYP.
  int typ;
  // Name of the value column; it is spliced into the SQL text and used as the parameter name, so
  // it must stay one of the fixed column names.
  const char* column;
  // Starts the warning that WriteValue shows when a write changed no row.
  const char* prefix;
};
// The type numbers of the header's table; these writers use no type 5.
constexpr ValueType TString{0, "VS", "S"};
constexpr ValueType TInteger{1, "VI", "I"};
constexpr ValueType TBool{2, "VB", "B"};
constexpr ValueType TFloat{3, "VF", "F"};
constexpr ValueType TDateTime{4, "VDT", "DT"};
constexpr ValueType TTxt{6, "VTXT", "TXT"};
constexpr ValueType TBlb{7, "VBLB", "BLB"};

// Turns the Latin-1 column name into the QString that WriteValue and ReadValue splice into their
// SQL.
QString col(const ValueType& t) { return QString::fromLatin1(t.column); }

// The lines of a text; a final line ending does not start another line.
QStringList TextLines(const QString& AText) {
  // Example: "a\r\nb\r\n" splits into "a\r", "b\r" and ""; the final empty piece is dropped and
  // each "\r" is chopped, giving "a" and "b". Only one trailing piece is dropped, so "a\n\n" gives
  // "a" and "".
  QStringList lines = AText.split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  for (QString& line : lines)
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  return lines;
}

// Example: "ABCDE" with AMaxLength 3 gives "ABC"; a limit of 0 or below keeps the code whole.
QString CutCode(const QString& ACode, int AMaxLength) { return AMaxLength > 0 ? ACode.left(AMaxLength) : ACode; }

}  // namespace

bool TKLOptions::Setup() {
  if (!dmData) return false;
  // Closes whatever statement the previous file left on QY before it is rebound to the connection.
  QY.close();
  QY.setConnection(&dmData->DBConnection);
  // Creates the table from the named SQL resource when it is missing; if the script fails, Setup
  // ends with false and QY stays bound.
  if (!ExecSQLResource(QStringLiteral("SQL_SQLite_CreateTables_Einstellungen"))) return false;
  // A table of that name from elsewhere that lacks the store's columns would fail on every read and
  // write; bare names, because SQLite reads an unknown name in double quotes as a text.
  SetQY(QStringLiteral("SELECT ID, Kategorie, Name, TYP, VS, VI, VB, VF, VDT, VTXT, VBLB FROM Einstellungen LIMIT 0"), {});
  // LIMIT 0 returns no rows, so the open succeeds only when every listed column exists; that
  // result is what Setup reports.
  const bool ok = QY.open();
  QY.close();
  return ok;
}

// Parameters are bound by name. WriteValue binds its value parameter afterwards because that
// parameter's name depends on the column.
void TKLOptions::SetQY(const QString& ASql, std::initializer_list<std::pair<const char*, QVariant>> AParams) {
  QY.close();
  QY.setSql(ASql);
  for (const auto& [name, value] : AParams) QY.setParam(QString::fromLatin1(name), value);
}

bool TKLOptions::ExecQY() {
  // QY is closed whether or not the statement succeeded.
  const bool ok = QY.execute();
  QY.close();
  return ok;
}

// Before Setup, QY has no connection, so every operation that checks this does nothing.
bool TKLOptions::FileOpen() const { return klProg && klProg->DBOpen && QY.connection(); }

// ---- typed settings

bool TKLOptions::WriteValue(const QString& AKategorie, const QString& AName, int ATyp, const QString& AColumn,
                            const QString& APrefix, const QVariant& AValue) {
  if (!FileOpen()) return false;
  // -1 stands for "no row yet" and selects the INSERT below.
  qint64 id = -1;
  // While the file closes, the close shows one message for all its writes; a full disk or a file
  // taken away the connection's handler has said.
  // Said once the caller's transaction has let go of the file, not while a colleague waits for it.
  const auto warnen = [this](const QString& AText) {
    // The warning is queued with afterTransaction instead of being shown at once.
    db::afterTransaction(*QY.connection(), [AText] { ui::showWarning(AText); });
  };
  const auto sagen = [this, &warnen] {
    // Shows the connection's last error, except while the file closes or when the connection
    // reports a file problem, since the existing comment above says those are reported elsewhere.
    if (!DBClosing && QY.connection()->fileProblem().isEmpty()) warnen(QY.connection()->lastErrorMessage());
  };
  if (!LookupID(AKategorie, AName, id)) {  // no use trying to write what cannot even be looked up
    sagen();
    return false;
  }
  // A setting that holds the value already is not written again, so that closing a file whose settings
  // stayed as they were writes nothing (no journal, no syncs). Only while the file is as this program
  // left it and open for writing: a write into a file that is out of reach, was changed or taken over
  // by another program, or is open for reading goes on and fails or is refused with its reason as ever.
  if (id >= 0 && WieHinterlassen()) {
    // IS instead of = makes NULL equal NULL, so a stored NULL matches a null AValue. Typ must
    // match as well, so a value stored under another type is always rewritten. For VI the
    // statement reads "... AND VI IS :VI".
    SetQY(QStringLiteral("SELECT 1 FROM Einstellungen WHERE ID=:ID AND Typ IS :Typ AND %1 IS :%1").arg(AColumn),
          {{"ID", id}, {"Typ", ATyp}});
    QY.setParam(AColumn, AValue);
    // Any row found means the row already holds this type and value.
    const bool gespeichert = QY.open() && !QY.eof();
    QY.close();
    if (gespeichert) return true;
  }
  // The UPDATE rewrites Kategorie, Name, Typ and this one value column; the row's other value
  // columns keep what they held.
  const QString sql =
      id < 0
          ? QStringLiteral("INSERT INTO Einstellungen (Kategorie, Name, Typ, %1) VALUES (:Kategorie, :Name, :Typ, :%1)")
          : QStringLiteral("UPDATE Einstellungen SET Kategorie=:Kategorie, Name=:Name, Typ=:Typ, %1=:%1 WHERE ID=:ID");
  SetQY(sql.arg(AColumn), {{"Kategorie", AKategorie}, {"Name", AName}, {"Typ", ATyp}, {"ID", id}});
  QY.setParam(AColumn, AValue);
  const bool ok = QY.execute();
  // Read before close, which ends the statement.
  const qint64 changed = QY.rowsAffected();
  QY.close();
  if (!ok) {
    sagen();
    return false;
  }
  // A statement that ran but changed no row (a trigger ignored it, the row vanished) stored nothing.
  if (changed < 1) {
    // Example: an integer write to category K, name N gives "I: Daten konnten nicht gespeichert
    // werden (K : N)".
    warnen(APrefix + QStringLiteral(": Daten konnten nicht gespeichert werden (") + AKategorie + QStringLiteral(" : ") +
           AName + QLatin1Char(')'));
    return false;
  }
  return true;
}

// Rounds may nest; the counter tracks the depth.
TKLOptions::Schreibrunde::Schreibrunde(TKLOptions& AOptions) : FOptions(AOptions) { ++FOptions.FSchreibrunden; }

TKLOptions::Schreibrunde::~Schreibrunde() {
  // Only the end of the outermost round clears the cached answer, so the next round checks the
  // file afresh.
  if (--FOptions.FSchreibrunden == 0) FOptions.FWieHinterlassen.reset();
}

bool TKLOptions::WieHinterlassen() {
  // Inside a round the first answer stands for the whole round, even if the file's state changes
  // during it.
  if (FSchreibrunden > 0 && FWieHinterlassen) return *FWieHinterlassen;
  const db::Connection& c = *QY.connection();
  const db::FileStateReadOnce einmal(c);  // the file's state and its mark's check below read it once
  // Requires that the program is not read-only, the connection gives no read-only reason and
  // reports the file as left, and a beforeCommit hook, if set, returns an empty text.
  const bool wie = !klProg->ReadOnly && c.readOnlyReason().isEmpty() && c.asLeft() &&
                   (!c.events.beforeCommit || c.events.beforeCommit().isEmpty());
  // Outside a round nothing is cached, so each write asks again.
  if (FSchreibrunden > 0) FWieHinterlassen = wie;
  return wie;
}

// Each typed writer passes its type's number, column and message prefix to WriteValue; the readers
// below use the same column.
bool TKLOptions::WriteDBString(const QString& AKategorie, const QString& AName, const QString& AValue) {
  return WriteValue(AKategorie, AName, TString.typ, col(TString), TString.prefix, AValue);
}

bool TKLOptions::WriteDBInteger(const QString& AKategorie, const QString& AName, qint32 AValue) {
  return WriteValue(AKategorie, AName, TInteger.typ, col(TInteger), TInteger.prefix, AValue);
}

bool TKLOptions::WriteDBFloat(const QString& AKategorie, const QString& AName, double AValue) {
  return WriteValue(AKategorie, AName, TFloat.typ, col(TFloat), TFloat.prefix, AValue);
}

bool TKLOptions::WriteDBBool(const QString& AKategorie, const QString& AName, bool AValue) {
  return WriteValue(AKategorie, AName, TBool.typ, col(TBool), TBool.prefix, AValue);
}

bool TKLOptions::WriteDBDateTime(const QString& AKategorie, const QString& AName, const QDateTime& AValue) {
  return WriteValue(AKategorie, AName, TDateTime.typ, col(TDateTime), TDateTime.prefix, AValue);
}

bool TKLOptions::WriteDBTXT(const QString& AKategorie, const QString& AName, const QString& AValue) {
  return WriteValue(AKategorie, AName, TTxt.typ, col(TTxt), TTxt.prefix, AValue);
}

bool TKLOptions::WriteDBBLB(const QString& AKategorie, const QString& AName, const QString& AValue) {
  // The BLOB holds the UTF-8 bytes of the text; ReadDBBLB turns the stored value back into text
  // with textOf.
  return WriteValue(AKategorie, AName, TBlb.typ, col(TBlb), TBlb.prefix, AValue.toUtf8());
}

bool TKLOptions::WriteProtokoll(const QString& AText, const QDateTime& AWhen) {
  if (!FileOpen()) return false;
  const QString minute = AWhen.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
  const QString second = AWhen.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  QString name = minute;
  qint64 id = -1;
  // Tries the minute name, then the seconds name, then the seconds name with "-002", "-003" and so
  // on; n == 1 selects the plain seconds name, so the counter starts at 002. A failed lookup also
  // ends the loop, and the entry is written under the name reached.
  for (int n = 1; LookupID(kProtokoll, name, id) && id >= 0; ++n)
    name = n == 1 ? second : second + QStringLiteral("-%1").arg(n, 3, 10, QLatin1Char('0'));
  return WriteDBString(kProtokoll, name, AText);
}

std::optional<QVariant> TKLOptions::ReadValue(const QString& AKategorie, const QString& AName, const QString& AColumn) {
  // Nothing is returned when no file is open, the query fails or no row matches. A matching row
  // whose column is NULL still yields a value.
  if (!FileOpen()) return std::nullopt;
  SetQY(QStringLiteral("SELECT %1 FROM Einstellungen WHERE Kategorie=:Kategorie AND Name=:Name").arg(AColumn),
        {{"Kategorie", AKategorie}, {"Name", AName}});
  std::optional<QVariant> value;
  if (QY.open() && !QY.eof()) value = QY.valueAt(0);
  QY.close();
  return value;
}

QString TKLOptions::ReadDBString(const QString& AKategorie, const QString& AName, const QString& ADefaultValue) {
  const auto v = ReadValue(AKategorie, AName, col(TString));
  // Only an absent row gives the default; a NULL column goes through textOf. The other readers
  // behave the same way.
  return v ? db::textOf(*v) : ADefaultValue;
}

qint32 TKLOptions::ReadDBInteger(const QString& AKategorie, const QString& AName, qint32 ADefaultValue) {
  const auto v = ReadValue(AKategorie, AName, col(TInteger));
  // The stored integer is narrowed to 32 bits by the cast.
  return v ? qint32(db::integerOf(*v)) : ADefaultValue;
}

double TKLOptions::ReadDBFloat(const QString& AKategorie, const QString& AName, double ADefaultValue) {
  const auto v = ReadValue(AKategorie, AName, col(TFloat));
  return v ? db::floatOf(*v) : ADefaultValue;
}

bool TKLOptions::ReadDBBool(const QString& AKategorie, const QString& AName, bool ADefaultValue) {
  const auto v = ReadValue(AKategorie, AName, col(TBool));
  return v ? db::boolOf(*v) : ADefaultValue;
}

QDateTime TKLOptions::ReadDBDateTime(const QString& AKategorie, const QString& AName, const QDateTime& ADefaultValue) {
  const auto v = ReadValue(AKategorie, AName, col(TDateTime));
  return v ? db::dateTimeOf(*v) : ADefaultValue;
}

QString TKLOptions::ReadDBTXT(const QString& AKategorie, const QString& AName, const QString& ADefaultValue) {
  const auto v = ReadValue(AKategorie, AName, col(TTxt));
  return v ? db::textOf(*v) : ADefaultValue;
}

QString TKLOptions::ReadDBBLB(const QString& AKategorie, const QString& AName, const QString& ADefaultValue) {
  const auto v = ReadValue(AKategorie, AName, col(TBlb));
  return v ? db::textOf(*v) : ADefaultValue;
}

TKLOptions::Kategorie TKLOptions::ReadDBKategorie(const QString& AKategorie) {
  Kategorie k;
  if (!FileOpen()) return k;
  // ORDER BY ID together with the contains check keeps the lowest-ID row of each name. VF, VTXT
  // and VBLB are not read, so Kategorie offers no reader for them.
  SetQY(QStringLiteral("SELECT Name, VS, VI, VB, VDT FROM Einstellungen WHERE Kategorie=:Kategorie ORDER BY ID"),
        {{"Kategorie", AKategorie}});
  if (QY.open())
    for (; !QY.eof(); QY.next()) {
      const QString name = db::textOf(QY.valueAt(0));
      if (!k.m_werte.contains(name)) k.m_werte.insert(name, {QY.valueAt(1), QY.valueAt(2), QY.valueAt(3), QY.valueAt(4)});
    }
  QY.close();
  return k;
}

const TKLOptions::Kategorie::Werte* TKLOptions::Kategorie::find(const QString& AName) const {
  const auto it = m_werte.constFind(AName);
  // The pointer points into m_werte and stays valid only as long as this Kategorie and its hash
  // are alive and unchanged.
  return it == m_werte.cend() ? nullptr : &*it;
}

QString TKLOptions::Kategorie::String(const QString& AName, const QString& ADefaultValue) const {
  const Werte* w = find(AName);
  return w ? db::textOf(w->vs) : ADefaultValue;
}

qint32 TKLOptions::Kategorie::Integer(const QString& AName, qint32 ADefaultValue) const {
  const Werte* w = find(AName);
  return w ? qint32(db::integerOf(w->vi)) : ADefaultValue;
}

bool TKLOptions::Kategorie::Bool(const QString& AName, bool ADefaultValue) const {
  const Werte* w = find(AName);
  return w ? db::boolOf(w->vb) : ADefaultValue;
}

QDateTime TKLOptions::Kategorie::DateTime(const QString& AName, const QDateTime& ADefaultValue) const {
  const Werte* w = find(AName);
  return w ? db::dateTimeOf(w->vdt) : ADefaultValue;
}

// ---- lookups

QVariant TKLOptions::FirstValue(const QVariant& AFallback) {
  QVariant value = AFallback;
  // AFallback is returned when the open fails or there is no row; a row whose first column is NULL
  // returns that NULL.
  if (QY.open() && !QY.eof()) value = QY.valueAt(0);
  QY.close();
  return value;
}

bool TKLOptions::LookupID(const QString& AKategorie, const QString& AName, qint64& AID) {
  // Reset first, so AID is -1 after a failed lookup as well; the return value tells a failed
  // lookup from a missing pair.
  AID = -1;
  SetQY(QStringLiteral("SELECT ID FROM Einstellungen WHERE Kategorie = :Kategorie  AND Name = :Name"),
        {{"Kategorie", AKategorie}, {"Name", AName}});
  const bool ok = QY.open();
  if (ok && !QY.eof()) AID = db::integerOf(QY.valueAt(0));
  QY.close();
  return ok;
}

qint64 TKLOptions::GetIDFromName(const QString& AKategorie, const QString& AName) {
  qint64 id = -1;
  // The failure flag is dropped here, so a failed lookup also reads as -1.
  LookupID(AKategorie, AName, id);
  return id;
}

int TKLOptions::CountEinstellungenKategorie(const QString& AKategorie) {
  // UPPER folds A to Z only, which is the comparison wanted.
  SetQY(AKategorie == KAlle
            ? QStringLiteral("SELECT COUNT(*) FROM Einstellungen")
            : QStringLiteral("SELECT COUNT(*) FROM Einstellungen WHERE UPPER(Kategorie) = UPPER(:Kategorie)"),
        {{"Kategorie", AKategorie}});
  // A failed count gives 0, the same as an empty category.
  return int(db::integerOf(FirstValue(0)));
}

QSet<QString> TKLOptions::BelegteKategorien() {
  QSet<QString> kategorien;
  // Folded to upper case to match CountEinstellungenKategorie's comparison; rows with a NULL
  // category are left out.
  SetQY(QStringLiteral("SELECT DISTINCT UPPER(Kategorie) FROM Einstellungen WHERE Kategorie IS NOT NULL"), {});
  if (QY.open())
    for (; !QY.eof(); QY.next()) kategorien.insert(db::textOf(QY.valueAt(0)));
  QY.close();
  return kategorien;
}

QString TKLOptions::GetBezeichnungFromName(const QString& AKategorie, const QString& AName) {
  SetQY(QStringLiteral("SELECT VS FROM Einstellungen WHERE Kategorie = :Kategorie AND Name = :Name"),
        {{"Kategorie", AKategorie}, {"Name", AName}});
  return db::textOf(FirstValue(AName));
}

QString TKLOptions::GetNameFromBezeichnung(const QString& AKategorie, const QString& ABezeichnung) {
  SetQY(QStringLiteral("SELECT Name FROM Einstellungen WHERE Kategorie = :Kategorie AND VS = :VS"),
        {{"Kategorie", AKategorie}, {"VS", ABezeichnung}});
  return db::textOf(FirstValue(ABezeichnung));
}

bool TKLOptions::DeleteEinstellung(const QString& AKategorie, const QString& AName) {
  SetQY(QStringLiteral("DELETE FROM Einstellungen WHERE Kategorie = :Kategorie AND Name = :Name"),
        {{"Kategorie", AKategorie}, {"Name", AName}});
  return ExecQY();
}

int TKLOptions::DeleteEinstellungenKategorie(const QString& AKategorie) {
  // Unlike CountEinstellungenKategorie, this compares the category exactly, with case. The result
  // is 0 or -1, never the number of deleted rows.
  SetQY(AKategorie == KAlle ? QStringLiteral("DELETE FROM Einstellungen")
                            : QStringLiteral("DELETE FROM Einstellungen WHERE Kategorie = :Kategorie"),
        {{"Kategorie", AKategorie}});
  return ExecQY() ? 0 : -1;
}

// ---- selection lists

bool TKLOptions::ReadList(const QString& AKategorie, const QString& ASql, QStringList& ACodes, QStringList& ASecond) {
  // Cleared first, so both lists are empty when the open fails.
  ACodes.clear();
  ASecond.clear();
  SetQY(ASql, {{"Kategorie", AKategorie}});
  if (!QY.open()) return false;
  // The code column is found by name, while the second column is always taken from index 2, so
  // every ASql must put that column third.
  const int name = QY.fieldIndex(QStringLiteral("Name"));
  // Each row appends one entry to each list, so ACodes and ASecond always have the same length.
  for (bool row = !QY.eof(); row; row = QY.next()) {
    ACodes << db::textOf(QY.valueAt(name));
    ASecond << db::textOf(QY.valueAt(2));
  }
  QY.close();
  return true;
}

bool TKLOptions::AuswahldatenSetStringsKZ(QStringList& AStrings, const QString& AKategorie,
                                          const QString& ALeerString) {
  QStringList unused;
  // Selects Kategorie as the third column only to fill the list that is thrown away.
  const bool ok = ReadList(
      AKategorie,
      QStringLiteral(
          R"(SELECT "Pos", Name, Kategorie FROM Einstellungen WHERE Kategorie = :Kategorie ORDER BY "Pos",Name)"),
      AStrings, unused);
  // An empty ALeerString is prepended too, unless an empty code is already in the list.
  if (ALeerString != KKeinLeerstring && !AStrings.contains(ALeerString)) AStrings.prepend(ALeerString);
  return ok;
}

bool TKLOptions::AuswahldatenRead(const QString& AKategorie, QStringList& ACodes, QStringList& ATexts) {
  return ReadList(AKategorie, KListTexts, ACodes, ATexts);
}

bool TKLOptions::AuswahldatenSetStringsName(QStringList& AStrings, const QString& AKategorie, const QString&) {
  QStringList codes;
  // The codes are read and discarded; AStrings receives the texts.
  return AuswahldatenRead(AKategorie, codes, AStrings);
}

bool TKLOptions::AuswahldatenSetStringsKZName(QStringList& AStrings, const QString& AKategorie) {
  QStringList codes, texts;
  const bool ok = AuswahldatenRead(AKategorie, codes, texts);
  AStrings.clear();
  // Pairs codes and texts by index, which works because ReadList fills both lists row by row.
  // Example: "A" and "Alpha" become "A=Alpha".
  for (int i = 0; i < codes.size(); ++i) AStrings << codes[i] + QLatin1Char('=') + texts[i];
  return ok;
}

bool TKLOptions::AuswahldatenPrint(const QString& AKategorie) {
  QStringList sql{QStringLiteral("SELECT *, VS AS Bezeichnung FROM Einstellungen"),
                  QStringLiteral("WHERE UPPER(Kategorie) <> :KatDatei")};
  // The DATEI exclusion ignores case, while a given category must match exactly.
  if (!AKategorie.isEmpty()) sql << QStringLiteral("AND Kategorie = :Kategorie");
  sql << QStringLiteral(R"(ORDER BY Kategorie, "POS" ,Name)");
  SetQY(sql.join(QLatin1Char('\n')), {{"KatDatei", QStringLiteral("DATEI")}, {"Kategorie", AKategorie}});
  if (!QY.open()) return false;
  // The form reads its rows from the open QY, so no other operation may use QY before execute
  // returns.
  if (!QY.eof()) {
    TfrmKLAuswahldatenDBPrint form;
    form.execute(QY);
  }
  QY.close();
  return true;
}

bool TKLOptions::ReplaceList(const QString& AKategorie, const QList<ListEntry>& AEntries, bool ABeep) {
  int stored = 0;
  // The old entries are deleted before any insert; if the delete fails, the list is left as it
  // was.
  SetQY(QStringLiteral("DELETE FROM Einstellungen WHERE Kategorie = :Kategorie"), {{"Kategorie", AKategorie}});
  if (!ExecQY()) return false;
  // One prepared statement for all entries; a failing entry is left out and the rest goes on.
  SetQY(QStringLiteral("INSERT INTO Einstellungen (Kategorie, Name, VS, Aktiv, Statistik, \"POS\") "
                       "VALUES (:Kategorie, :Name, :VS, :Aktiv, :Statistik, :Pos)"),
        {{"Kategorie", AKategorie}, {"Aktiv", true}});
  for (const ListEntry& e : AEntries) {
    QY.setParam(QStringLiteral("Name"), e.code);
    QY.setParam(QStringLiteral("VS"), e.text);
    QY.setParam(QStringLiteral("Statistik"), e.number);
    QY.setParam(QStringLiteral("Pos"), e.pos);
    if (QY.execute()) ++stored;
  }
  QY.close();
  // Returns true even when every insert failed; in that case only the beep is skipped.
  if (stored > 0 && ABeep) ui::prompter().beep();
  return true;
}

bool TKLOptions::AuswahldatenImportFromResTXT(const QString& AResName, const QString& AKategorie, int AMaxLengthKZ,
                                              bool ASignal) {
  QFile res(sys::resourcePath(QStringLiteral("DBDATA"), AResName));
  // An empty path means there is no such resource. This return comes before the busy cursor is
  // set.
  if (res.fileName().isEmpty() || !res.open(QIODevice::ReadOnly)) return false;
  ui::prompter().setBusyCursor(true);
  const QStringList lines = TextLines(QString::fromUtf8(res.readAll()));
  QList<ListEntry> entries;
  for (int i = 0; i < lines.size(); ++i) {
    // Example: "A;Alpha;3" stores code A, text Alpha, number 3. "B;B" is skipped because its text
    // equals its code, and "C;Gamma;x" stores number 0. The comparison is made after cutting the
    // code: with limit 2, "ABC;AB" is skipped.
    const QString code = CutCode(GetToken(lines[i], QLatin1Char(';'), 1), AMaxLengthKZ);
    QString text = GetToken(lines[i], QLatin1Char(';'), 2);
    if (text == code) text.clear();
    if (code.isEmpty() || text.isEmpty()) continue;
    bool ok = false;
    const int number = GetToken(lines[i], QLatin1Char(';'), 3).toInt(&ok, 10);
    // The position is the line index, so skipped lines still use up their positions.
    entries.append({code, text, ok ? number : 0, i});
  }
  const bool done = ReplaceList(AKategorie, entries, ASignal);
  // The busy cursor is turned off whether or not ReplaceList succeeded.
  ui::prompter().setBusyCursor(false);
  return done;
}

bool TKLOptions::AuswahldatenImportFromStringList(const QStringList& AStrings, const QString& AKategorie,
                                                  int AMaxLengthKZ) {
  klProg->ShowWaitInfo(QStringLiteral("Auswahldaten einfügen ") + AKategorie);
  QList<ListEntry> entries;
  for (int i = 0; i < AStrings.size(); ++i) {
    // Splits at the first "=", so the text may contain more "=": "X=Y=Z" gives code X and text
    // "Y=Z".
    const qsizetype sep = AStrings[i].indexOf(QLatin1Char('='));
    if (sep < 0) continue;  // no code
    const QString code = CutCode(AStrings[i].left(sep), AMaxLengthKZ);
    QString text = AStrings[i].mid(sep + 1);
    if (code.isEmpty()) continue;
    // Unlike the resource import, the entry is kept with an empty text: "A=A" stores code A with
    // no text.
    if (text == code) text.clear();
    entries.append({code, text, 0, i});
  }
  // No signal sounds for this import.
  const bool done = ReplaceList(AKategorie, entries, false);
  klProg->HideWaitInfo();
  return done;
}

// ---- selection-list windows

void TKLOptions::DLGAuswahldatenEdit(const QString& AKategorie, const QString& ABezeichung) {
  // The dialog is parented to whichever window is active when it is called.
  TfrmDLGAuswahldatenDBEdit frm(QApplication::activeWindow());
  frm.execute(AKategorie, ABezeichung);
}

QString TKLOptions::DLGAuswahldatenToString(const QString& AKategorie, const QString& AVorgabeKZ, bool AEinzelauswahl) {
  TfrmDLGAuswahldatenDBSelect frm(QApplication::activeWindow());
  return frm.execute(AKategorie, AVorgabeKZ, AEinzelauswahl);
}
