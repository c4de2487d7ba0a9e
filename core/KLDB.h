#pragma once
// Database routines that every store and every import or export uses: SQL scripts kept as resources,
// the file password of an SQLite file, table tests, distinct column values and copying single values
// between datasets and queries.

#include <QString>
#include <QStringList>
#include <optional>

class QComboBox;

namespace db {
class Connection;
class Dataset;
class Query;
class RecordReader;
}  // namespace db

// Set by TdmData::DBClose while it closes the data file; the connection's error handler stays silent.
extern bool DBClosing;


// Runs the script resource AResName once on dmData->QY. False when the resource is missing or a
// statement fails (the connection's error handler has seen the failure); the caller decides what to show.
bool ExecSQLResource(const QString& AResName);
// The same on a query of its own bound to AConnection (a file other than the data file).
bool ExecSQLResourceConn(const QString& AResName, db::Connection& AConnection);

// The file password of an existing SQLite file: empty when the file opens without a key; otherwise
// whatever the user types into the file-password prompt (possibly empty, not tested here), or nothing
// when the prompt was cancelled. The probe shows no error and leaves the file as it is.
std::optional<QString> GetSQLiteFilePassword(const QString& AFileName);
// The key of an existing SQLite file, tested: empty when it opens without one or when no key can open
// it (then the caller's open says why); otherwise the prompt asks until the typed password reads the
// file, saying each time that a wrong one is wrong; nothing when the user cancels. AOpened, when given,
// takes over the connection that tested a typed password, so the caller need not derive the key again.
std::optional<QString> GetSQLiteFileKey(const QString& AFileName, db::Connection* AOpened = nullptr);
// What a key does to an existing SQLite file, without asking or showing anything (also on a worker
// thread): NoKey when the file opens without one or none can help (as GetSQLiteFileKey finds it),
// WrongKey when the key does not read it, OtherFailure when the open fails otherwise (the caller's own
// open says why). Opened: AOpened, when given, takes over the connection.
enum class SQLiteKeyProbe { NoKey, Opened, WrongKey, OtherFailure };
SQLiteKeyProbe ProbeSQLiteFileKey(const QString& AFileName, const QString& AKey, db::Connection* AOpened = nullptr);
// "Das Dateikennwort für … ist falsch." as the file-password prompt says it.
void ShowWrongFileKey(const QString& AFileName);
// False when the file cannot be an encrypted SQLite file (an encrypted one is whole pages of at least
// 512 bytes each and lacks SQLite's plain header): then no key can open it.
bool KannVerschluesseltSein(const QString& AFileName);

// True when the connection's file has a table of that name (compared without regard to case).
bool TableExists(const db::Connection& AConnection, const QString& ATableName);

// Why the connected file cannot be opened as a data file, as one German message that names AFileName;
// empty when it can. A data file has the tables Schueler and Einstellungen, no views and no triggers
// (the program creates neither, and a trigger of a file from elsewhere would run on every write), and
// its pages read without damage: with AEveryPage every page passes SQLite's quick check (a backup
// before it replaces the data file), else the pages of those two tables. Reads only; shows nothing.
QString DataFileProblem(db::Connection& AConnection, const QString& AFileName, bool AEveryPage = false);
// The message for a file that reported damage: it names the file and points to restoring a backup.
QString DamagedFileText(const QString& AFileName);

// Re-encrypts the connected file with APassword (empty removes the encryption) and opens it again with
// it. True only when the file reopened with the new key; a failure is shown here (after the
// connection's error handler has seen it), and the file then keeps its old key where it could reopen.
bool ChangeSQLiteFilePassword(db::Connection& AConnection, const QString& APassword);

// Adds the combo box's text to its items when it is not empty and not there yet (any case).
void ComboAddText(QComboBox* ACombo);

// The distinct values of column AField of table ATable in dmData->QY, in the column's sort order,
// compared without regard to case; empty values (and NULL) only with AWithEmpty. ALeerString goes on
// top unless it is "<kein Leerstring>" or already listed. Both names must be a table of the open data
// file and one of its columns (any case): anything else runs no SQL and gives false, as does a failing
// query (the connection's error handler has seen it). The caller shows its own message.
bool FieldValuesToStrings(const QString& ATable, const QString& AField, QStringList& AStrings, bool AWithEmpty,
                          const QString& ALeerString);

// A value that fills nothing when many rows are written at once (imports, exchange): NULL, or a text
// that is empty or only blanks. Such a value leaves a stored one as it is.
bool WertLeer(const QVariant& AWert);

// Copies the value of AFieldName in ASource's current record (a query or a dataset) into column
// ADestFieldName (empty: the same name) of the record ADest is editing or inserting. A long-text (memo)
// column takes the source as text; a date column takes NULL for an empty, unreadable or day-zero
// (1899-12-30) date. False, and ADest unchanged, when a column is missing or ADest is in neither state.
bool CopyFieldValue(const db::RecordReader& ASource, db::Dataset& ADest, const QString& AFieldName,
                    const QString& ADestFieldName = {});
// The same into parameter AParamName (empty: AFieldName) of ADest. A parameter has no type of its own,
// so the source column's type decides: long text goes as text, dates follow the date rule above,
// anything else goes as it is stored. False when the column or the parameter is missing.
bool CopyFieldToParam(const db::RecordReader& ASource, db::Query& ADest, const QString& AFieldName,
                      const QString& AParamName = {});
