#include "core/KLDB.h"

#include <sys/stat.h>

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "core/Data.h"
#include "core/KLDBFehler.h"
#include "core/KLProg.h"
#include "core/fKLPasswordGetSQLite.h"
#include "platform/db/Dataset.h"
#include "platform/db/Query.h"
#include "platform/db/ScriptRunner.h"
#include "platform/db/SqlText.h"
#include "platform/ui/Prompt.h"

bool DBClosing = false;

namespace {

bool ExecScriptOn(db::Query& AQuery, const QString& AResName) {
  AQuery.close();
  QString sql;
  db::ScriptRunner runner;
  if (!runner.load(AResName, sql)) return false;
  AQuery.setSql(sql);
  AQuery.setAllowScript(true);
  const bool ok = AQuery.execute();
  AQuery.setAllowScript(false);
  AQuery.close();
  return ok;
}

const QString kKeinLeerstring = QStringLiteral("<kein Leerstring>");

// Day zero of the date numbering older data files used for "no date".
const QDateTime kDayZero(QDate(1899, 12, 30), QTime(0, 0));

// A date for a date column in its stored form, or NULL when there is none worth keeping.
QVariant DateOrNull(const QVariant& AValue, db::FieldType AType) {
  const QDateTime dt = db::dateTimeOf(AValue);
  if (!dt.isValid() || dt == kDayZero) return {};
  return db::storageValue(dt, AType);
}

// The source value as a column or parameter of type AType takes it.
QVariant ValueFor(db::FieldType AType, const QVariant& AValue) {
  switch (AType) {
    case db::FieldType::Memo:
      return AValue.isValid() ? QVariant(db::textOf(AValue)) : QVariant(QStringLiteral(""));  // NULL as ""
    case db::FieldType::Date:
    case db::FieldType::DateTime:
      return DateOrNull(AValue, AType);
    default:
      return AValue;
  }
}

// The column's true name when the table has it (compared without regard to case), else empty.
QString ResolveColumn(const db::Connection& AConnection, const QString& ATable, const QString& AField) {
  for (const db::ColumnInfo& c : AConnection.columns(ATable))
    if (c.name.compare(AField, Qt::CaseInsensitive) == 0) return c.name;
  return {};
}

}  // namespace

bool ExecSQLResource(const QString& AResName) {
  if (!dmData) return false;
  return ExecScriptOn(dmData->QY, AResName);
}

bool ExecSQLResourceConn(const QString& AResName, db::Connection& AConnection) {
  db::Query query(&AConnection);
  return ExecScriptOn(query, AResName);
}

namespace {

// True when no key is needed or none can help: an empty file (opening it would write a header into it),
// a file that opens without a key, and a plain one that reads as damaged (an encrypted one reads as no
// database), whose open finds the damage and says so. The probe shows nothing.
bool OhneKennwortZuOeffnen(const QString& AFileName) {
  const QFileInfo info(AFileName);
  if (info.isFile() && info.size() == 0) return true;
  db::Connection DBConnectionTest;  // no error handler
  if (DBConnectionTest.open(AFileName, {}, false)) return true;
  return DBConnectionTest.lastErrorCode() == 11;
}

}  // namespace

bool KannVerschluesseltSein(const QString& AFileName) {
  QFile f(AFileName);
  if (!f.open(QIODevice::ReadOnly) || f.size() < 512 || f.size() % 512 != 0) return false;
  return !f.read(16).startsWith("SQLite format 3");
}

std::optional<QString> GetSQLiteFilePassword(const QString& AFileName) {
  if (OhneKennwortZuOeffnen(AFileName)) return QStringLiteral("");
  TfrmKLPasswordGetSQLite frm;
  return frm.execute(KLProgName(), AFileName);
}

namespace {

SQLiteKeyProbe TryKey(const QString& AFileName, const QString& AKey, db::Connection* AOpened) {
  db::Connection probe;  // no error handler: the caller says what a failure means
  if (AOpened) probe.requireFolder(AOpened->requiredFolder());
  if (probe.open(AFileName, AKey, false)) {
    if (AOpened) AOpened->takeOver(probe);
    return SQLiteKeyProbe::Opened;
  }
  // Another failure (busy, no access) is not the key's: the caller's open says what it is.
  return probe.lastErrorCode() == 26 ? SQLiteKeyProbe::WrongKey : SQLiteKeyProbe::OtherFailure;
}

}  // namespace

SQLiteKeyProbe ProbeSQLiteFileKey(const QString& AFileName, const QString& AKey, db::Connection* AOpened) {
  if (OhneKennwortZuOeffnen(AFileName) || !KannVerschluesseltSein(AFileName)) return SQLiteKeyProbe::NoKey;
  return TryKey(AFileName, AKey, AOpened);
}

void ShowWrongFileKey(const QString& AFileName) {
  ui::prompter().messageBox(QStringLiteral("Das Dateikennwort für \"%1\" ist falsch.\n\nBitte geben Sie das "
                                           "Kennwort noch einmal ein.")
                                .arg(QFileInfo(AFileName).fileName()),
                            KLProgName(), ui::Icon::Warning, ui::btnOk);
}

std::optional<QString> GetSQLiteFileKey(const QString& AFileName, db::Connection* AOpened) {
  if (OhneKennwortZuOeffnen(AFileName) || !KannVerschluesseltSein(AFileName)) return QStringLiteral("");
  for (;;) {
    TfrmKLPasswordGetSQLite frm;
    const std::optional<QString> key = frm.execute(KLProgName(), AFileName);
    if (!key) return std::nullopt;
    if (TryKey(AFileName, *key, AOpened) != SQLiteKeyProbe::WrongKey) return key;
    ShowWrongFileKey(AFileName);
  }
}

QString DamagedFileText(const QString& AFileName) {
  return QStringLiteral("Die Datei \"%1\" ist beschädigt und wird nicht geöffnet; in die Datei wurde nichts "
                        "geschrieben.\n\nBitte stellen Sie die Daten aus einer Sicherungskopie wieder her "
                        "(Schuldaten und Programmeinstellungen, Seite \"Datei\", \"Wiederherstellen\").")
      .arg(QFileInfo(AFileName).fileName());
}

QString DataFileProblem(db::Connection& AConnection, const QString& AFileName, bool AEveryPage) {
  const QString name = QFileInfo(AFileName).fileName();
  // One row, so a read that fails half-way cannot pass for a short list.
  db::Query master(&AConnection, QStringLiteral(
                                     "SELECT total(type = 'table' AND lower(name) = 'schueler'), "
                                     "total(type = 'table' AND lower(name) = 'einstellungen'), "
                                     "total(type IN ('view', 'trigger')) FROM sqlite_master"));
  if (!master.open() || master.eof()) return DamagedFileText(AFileName);
  const bool tables = master.valueAt(0).toDouble() > 0 && master.valueAt(1).toDouble() > 0;
  const bool foreign = master.valueAt(2).toDouble() > 0;
  master.close();
  if (!tables) return QStringLiteral("Die Datei \"%1\" ist keine KLW-Datendatei und wird nicht geöffnet.").arg(name);
  if (foreign)
    return QStringLiteral("Die Datei \"%1\" enthält Sichten oder Trigger, die das Programm nicht anlegt, und wird "
                          "nicht geöffnet.")
        .arg(name);
  // A file cut inside a page (an interrupted copy) reads as the whole pages before the cut and would be
  // written to: its size must be a whole number of pages.
  {
    db::Query pageSize(&AConnection, QStringLiteral("PRAGMA page_size"));
    const qint64 size = QFileInfo(AFileName).size();
    const qint64 page = pageSize.open() && !pageSize.eof() ? pageSize.valueAt(0).toLongLong() : 0;
    if (page <= 0 || size % page != 0) return DamagedFileText(AFileName);
  }
  // Every page costs about a second on a large file, too slow for each open: then the pages of the two
  // tables the open reads and writes are walked (not their pictures and long texts).
  const QStringList checks = AEveryPage ? QStringList{QStringLiteral("PRAGMA quick_check")}
                                        : QStringList{QStringLiteral("SELECT count(*) FROM Einstellungen NOT INDEXED"),
                                                      QStringLiteral("SELECT count(*) FROM Schueler NOT INDEXED")};
  for (const QString& sql : checks) {
    db::Query check(&AConnection, sql);
    if (!check.open() || check.eof() || (AEveryPage && check.valueAt(0).toString() != QLatin1String("ok")))
      return DamagedFileText(AFileName);
  }
  return {};
}

bool TableExists(const db::Connection& AConnection, const QString& ATableName) {
  return !ATableName.isEmpty() && !AConnection.resolveTableName(ATableName).isEmpty();
}

bool ChangeSQLiteFilePassword(db::Connection& AConnection, const QString& APassword) {
  const QString failed = QStringLiteral("Fehler beim Ändern des Dateikennworts");
  if (!AConnection.isOpen()) {
    ui::showWarning(failed);
    return false;
  }
  QString problem;
  // The file as it was: a change that went through put another file under its name.
  const QString datei = AConnection.fileName();
  struct stat vorher {};
  const bool vorherGesehen = ::stat(QFile::encodeName(datei).constData(), &vorher) == 0;
  {
    // One message below says what went wrong, not the connection's code before it.
    const db::ErrorsToCaller still(AConnection);
    if (AConnection.changeKey(APassword)) return true;
    problem = AConnection.fileProblem();
    if (problem.isEmpty() && AConnection.lastErrorCode() == 5)
      problem = QStringLiteral("Die Datei wird gerade von einem anderen Programm benutzt.");
    else if (problem.isEmpty() && AConnection.lastErrorCode() == 11)
      problem = DatenbankFehlerText(11);
  }
  if (dmData && &AConnection == &dmData->DBConnection) dmData->ProblemGesagt(problem);
  // A file emptied, cut or taken away: its own sentence says what to do.
  if (AConnection.fileLost()) {
    ui::showWarning(problem);
    return false;
  }
  // Open again means: the change did not happen and the old key opened the file. Closed, the user
  // learns which password opens it once it can be opened again.
  const QString grund = problem.isEmpty() ? QString() : problem + QStringLiteral("\n\n");
  if (AConnection.isOpen()) {
    ui::showWarning(failed + QStringLiteral("\n\n") + grund +
                    QStringLiteral("Die Datei ist unverändert, das bisherige Dateikennwort gilt weiter."));
    return false;
  }
  struct stat jetzt {};
  const bool gesehen = ::stat(QFile::encodeName(datei).constData(), &jetzt) == 0;
  // Out of reach now: the reason says which password opens the file once it is back.
  if (!gesehen && !problem.isEmpty()) {
    ui::showWarning(failed + QStringLiteral("\n\n") + problem);
    return false;
  }
  if (vorherGesehen && gesehen && (jetzt.st_dev != vorher.st_dev || jetzt.st_ino != vorher.st_ino))
    ui::showWarning(QStringLiteral("Das Dateikennwort wurde geändert, aber die Datei konnte danach nicht wieder "
                                   "geöffnet werden.\n\n") +
                    grund + QStringLiteral("Sie öffnet jetzt mit dem neuen Dateikennwort."));
  else
    ui::showWarning(failed + QStringLiteral("\n\n") + grund +
                    QStringLiteral("Die Datei konnte danach nicht wieder geöffnet werden. ") +
                    (gesehen ? QStringLiteral("Ihr Kennwort wurde nicht geändert: Sie öffnet weiterhin mit dem "
                                              "bisherigen Dateikennwort.")
                             : QStringLiteral("Sie öffnet, sobald sie wieder erreichbar ist, mit dem bisherigen "
                                              "Dateikennwort (nur wenn die Verbindung genau beim Abschluss der "
                                              "Änderung abbrach, mit dem neuen).")));
  return false;
}

void ComboAddText(QComboBox* ACombo) {
  if (!ACombo) return;
  const QString text = ACombo->currentText();
  if (text.isEmpty()) return;
  if (ACombo->findText(text, Qt::MatchFixedString) < 0) ACombo->addItem(text);  // fixed string: any case
}

bool FieldValuesToStrings(const QString& ATable, const QString& AField, QStringList& AStrings, bool AWithEmpty,
                          const QString& ALeerString) {
  AStrings.clear();
  if (!dmData) return false;
  db::Query& QY = dmData->QY;
  QY.close();
  // The names come from callers and settings: only a known table and column reach the SQL text.
  const QString table = dmData->DBConnection.resolveTableName(ATable);
  if (table.isEmpty()) return false;
  const QString field = ResolveColumn(dmData->DBConnection, table, AField);
  if (field.isEmpty()) return false;

  const QString column = db::quoteIdentifier(field);
  QY.setSql(QStringLiteral("SELECT %1 FROM %2 GROUP BY %1 ORDER BY %3")
                .arg(column, db::quoteIdentifier(table), db::germanOrder(column)));
  if (!QY.open()) {
    QY.close();
    return false;
  }
  QSet<QString> seen;
  for (; !QY.eof(); QY.next()) {
    const QString value = db::textOf(QY.valueAt(0));
    if (value.isEmpty() && !AWithEmpty) continue;
    const QString folded = value.toCaseFolded();
    if (seen.contains(folded)) continue;
    seen.insert(folded);
    AStrings << value;
  }
  QY.close();
  if (ALeerString != kKeinLeerstring && !seen.contains(ALeerString.toCaseFolded())) AStrings.prepend(ALeerString);
  return true;
}

bool WertLeer(const QVariant& AWert) {
  if (!AWert.isValid() || AWert.isNull()) return true;
  if (AWert.typeId() == QMetaType::QString) return static_cast<const QString*>(AWert.constData())->trimmed().isEmpty();
  if (AWert.typeId() == QMetaType::QByteArray) return static_cast<const QByteArray*>(AWert.constData())->isEmpty();
  return false;
}

bool CopyFieldValue(const db::RecordReader& ASource, db::Dataset& ADest, const QString& AFieldName,
                    const QString& ADestFieldName) {
  const int source = ASource.fieldIndex(AFieldName);
  const int dest = ADest.fieldIndex(ADestFieldName.isEmpty() ? AFieldName : ADestFieldName);
  if (source < 0 || dest < 0) return false;
  if (ADest.state() != db::Dataset::State::Edit && ADest.state() != db::Dataset::State::Insert) return false;
  return ADest.setValue(ADest.fieldNameAt(dest), ValueFor(ADest.fieldTypeAt(dest), ASource.valueAt(source)));
}

bool CopyFieldToParam(const db::RecordReader& ASource, db::Query& ADest, const QString& AFieldName,
                      const QString& AParamName) {
  const QString param = AParamName.isEmpty() ? AFieldName : AParamName;
  const int source = ASource.fieldIndex(AFieldName);
  if (source < 0 || !ADest.hasParam(param)) return false;
  const db::FieldType type = db::fieldTypeFromDeclared(ASource.declaredTypeAt(source));
  return ADest.setParam(param, ValueFor(type, ASource.valueAt(source)));
}
