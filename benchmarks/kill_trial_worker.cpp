// The worker of scripts/kill-trial: repeats a change of the file password, a removal of it, a restore
// from a backup, an exchange-file export or a pupil export in one of its formats until it is killed,
// and afterwards checks what survived. Not a benchmark and not a test: the script kills it with SIGKILL
// at random moments.
//
//   kill_trial_worker prepare DIR   data files, backups and a first exported file for every trial
//   kill_trial_worker rekey DIR     changes the key in a cycle (A, B, none) until killed
//   kill_trial_worker unkey DIR     removes the key and sets it again (A, none) until killed
//   kill_trial_worker restore DIR   restores the two backups in turn until killed
//   kill_trial_worker export DIR    writes the exchange file again and again until killed
//   kill_trial_worker pupils-FORMAT DIR   writes the pupil export (sqlite, dbf, xml, csv, xlsx,
//                                   exchange) again and again until killed
//   kill_trial_worker check-KIND DIR   one line: what the files look like now, before and after a start
//   kill_trial_worker backup DIR    backs the restore trial's file up into DIR/backup again and again
//                                   until killed, printing every failure (for tries by two users)
//   kill_trial_worker restore-told DIR   the restore loop, printing what the program says
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <cstdio>
#include <functional>

#include "benchmarks/BenchPupils.h"
#include "core/Data.h"
#include "core/KLDB.h"
#include "app/KLInstances.h"
#include "core/KLProg.h"
#include "app/fOptions.h"
#include "exchange/KLDatenaustausch.h"
#include "exchange/KLSchuelerExport.h"
#include "platform/files/Dbf.h"
#include "platform/db/Connection.h"
#include "platform/db/FileKeyChange.h"
#include "platform/db/Query.h"
#include "platform/ui/Prompt.h"

namespace {

constexpr int kPupils = 3000;  // a file of some megabytes, so a change takes long enough to be hit
constexpr int kRemoved = 1000;
const QStringList kKeys{QStringLiteral("Kennwort-A"), QStringLiteral("Kennwort-B"), QString()};
const QString kExchangeKey = QStringLiteral("Austausch-K");
const char* const kTrials[] = {"rekey", "unkey", "restore", "export", "pupils-sqlite", "pupils-dbf",
                               "pupils-xml", "pupils-csv", "pupils-xlsx", "pupils-exchange"};

QString path(const QString& ADir, const QString& AName) { return QDir(ADir).filePath(AName); }
QString dataFile(const QString& ADir, const char* ATrial) { return path(ADir, QString::fromLatin1(ATrial) + "/Schule.klwkd"); }
QString exchangeFile(const QString& ADir) { return path(ADir, "export/Austausch.klwdat"); }

QByteArray bytesOf(const QString& AFile) {
  QFile f(AFile);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

qint64 scalar(db::Connection& AConnection, const QString& ASql) {
  db::Query q(&AConnection, ASql);
  return q.open() && !q.eof() ? q.valueAt(0).toLongLong() : -1;
}

// The pupil export's formats: the writer, the target's name and whether a file is whole (every pupil).
struct PupilFormat {
  const char* trial;
  const char* file;
  bool (TKLSchuelerExport::*write)();
  std::function<bool(const QString&)> whole;
  bool plain;  // the file holds the pupils unencrypted
};

bool wholeSqlite(const QString& AFile, const QString& AKey) {
  db::Connection c;
  if (!c.open(AFile, AKey, false)) return false;
  db::Query integrity(&c, "PRAGMA integrity_check");
  return integrity.open() && integrity.valueAt(0).toString() == QLatin1String("ok") &&
         scalar(c, "SELECT count(*) FROM Schueler") == kPupils;
}

const QList<PupilFormat>& pupilFormats() {
  static const QList<PupilFormat> formats{
      {"pupils-sqlite", "Schueler.sqlite", &TKLSchuelerExport::ExportSQLite,
       [](const QString& f) { return wholeSqlite(f, QString()); }, true},
      {"pupils-dbf", "Schueler.dbf", &TKLSchuelerExport::ExportDBF,
       [](const QString& f) {
         files::DbfReader r;
         return r.open(f) && r.recordCount() == kPupils;
       },
       true},
      {"pupils-xml", "Schueler.xml", &TKLSchuelerExport::ExportXML,
       [](const QString& f) {
         const QByteArray b = bytesOf(f);
         return b.count("<Schuelerdaten ") == kPupils && b.trimmed().endsWith("</KLW-Schule>");
       },
       true},
      {"pupils-csv", "Schueler.csv", &TKLSchuelerExport::ExportCSV,
       [](const QString& f) { return bytesOf(f).count('\n') == kPupils + 1; }, true},
      {"pupils-xlsx", "Schueler.xlsx", &TKLSchuelerExport::ExportXLS,
       [](const QString& f) {
         const QByteArray b = bytesOf(f);  // a ZIP archive ends with its directory's end record
         return b.size() > 22 && b.right(22).startsWith("PK\x05\x06");
       },
       true},
      {"pupils-exchange", "Schueler.klwdat", nullptr, [](const QString& f) { return wholeSqlite(f, kExchangeKey); }, false},
  };
  return formats;
}

const PupilFormat* pupilFormat(const char* ATrial) {
  for (const PupilFormat& f : pupilFormats())
    if (qstrcmp(f.trial, ATrial) == 0) return &f;
  return nullptr;
}

QString pupilFile(const QString& ADir, const PupilFormat& AFormat) {
  return path(ADir, QString::fromLatin1(AFormat.trial) + "/" + QString::fromLatin1(AFormat.file));
}

// One pupil export of the open data file: every pupil.
bool exportPupils(const QString& ADir, const PupilFormat& AFormat) {
  TKLSchuelerExport e(QStringLiteral("SELECT * FROM Schueler ORDER BY ID"));
  e.FFileName = pupilFile(ADir, AFormat);
  return AFormat.write ? (e.*AFormat.write)() : e.ExportAustausch(kExchangeKey);
}

// The key the file opens with now, or nullptr when none of the trial's keys opens it.
const QString* currentKey(const QString& AFile) {
  for (const QString& key : kKeys) {
    db::Connection c;
    if (c.open(AFile, key, false)) return &key;
  }
  return nullptr;
}

bool makeDataFile(const QString& AFile) {
  QDir().mkpath(QFileInfo(AFile).absolutePath());
  db::Connection c;
  if (!c.open(AFile, kKeys.first(), true) || !ExecSQLResourceConn("SQL_SQLite_KD_CreateTables", c) ||
      !ExecSQLResourceConn("SQL_SQLite_CreateTables_Einstellungen", c) || !c.begin())
    return false;
  db::Query pupil(&c, QStringLiteral("INSERT INTO Schueler (%1, M, MLock, Bemerkung) VALUES (%2, 0, 0, :Bem)")
                          .arg(bench::kPupilColumns, bench::kPupilParams));
  for (int i = 0; i < kPupils; ++i) {
    bench::bindPupil(pupil, i);
    pupil.setParam("Bem", QString("Bemerkung zu Schüler %1. ").arg(i).repeated(20));
    if (!pupil.execute()) return false;
  }
  return c.commit();
}

// One exchange export of the open data file: every pupil, with the school data every second time, so
// that files of two sizes follow each other.
bool exportOnce(const QString& ADir, int ARun) {
  TAustauschExport e;
  e.Datei = exchangeFile(ADir);
  e.Passwort = kExchangeKey;
  e.Teile = ARun % 2 ? atSchueler : atSchueler | atSchuldaten;
  TAustauschLog log;
  return ExportAustauschdatei(e, log, {}).ok();
}

bool prepare(const QString& ADir) {
  for (const char* trial : kTrials) {
    // The pupil exports' trials start from copies of one file.
    const bool copy = pupilFormat(trial);
    if (copy ? !QDir().mkpath(QFileInfo(dataFile(ADir, trial)).absolutePath()) ||
                   !QFile::copy(dataFile(ADir, "export"), dataFile(ADir, trial))
             : !makeDataFile(dataFile(ADir, trial)))
      return false;
  }
  // Two backups that differ in their pupil count; the data file starts as the first.
  const QString restore = dataFile(ADir, "restore");
  if (!QFile::copy(restore, path(ADir, "restore/Sicherung1.klwkd")) ||
      !QFile::copy(restore, path(ADir, "restore/Sicherung2.klwkd")))
    return false;
  {
    db::Connection second;
    if (!second.open(path(ADir, "restore/Sicherung2.klwkd"), kKeys.first()) ||
        !second.exec(QStringLiteral("DELETE FROM Schueler WHERE ID <= %1").arg(kRemoved)))
      return false;
  }
  // A complete exchange file and pupil export is there before the first kill.
  klProg->AFileName = dataFile(ADir, "export");
  dmData->DBOpen(kKeys.first());
  bool exported = klProg->DBOpen && exportOnce(ADir, 0);
  for (const PupilFormat& f : pupilFormats()) exported = exported && exportPupils(ADir, f);
  dmData->DBClose();
  return exported;
}

void progress() {
  std::fputc('.', stdout);
  std::fflush(stdout);
}

// Changes the key of a trial's file in the cycle AKeys until killed.
int keyLoop(const QString& ADir, const char* ATrial, const QStringList& AKeys) {
  const QString file = dataFile(ADir, ATrial);
  klProg->AFileName = file;
  for (;;) {
    const QString* key = currentKey(file);
    if (!key) return 2;
    dmData->DBOpen(*key);
    if (!klProg->DBOpen) return 2;
    const QString next = AKeys[(AKeys.indexOf(*key) + 1) % AKeys.size()];
    if (ChangeSQLiteFilePassword(dmData->DBConnection, next)) klProg->Password = next;
    dmData->DBClose();
    progress();
  }
}

int exportLoop(const QString& ADir) {
  klProg->AFileName = dataFile(ADir, "export");
  dmData->DBOpen(kKeys.first());
  if (!klProg->DBOpen) return 2;
  for (int n = 1;; ++n) {
    if (!exportOnce(ADir, n)) return 2;
    progress();
  }
}

int pupilLoop(const QString& ADir, const PupilFormat& AFormat) {
  klProg->AFileName = dataFile(ADir, AFormat.trial);
  dmData->DBOpen(kKeys.first());
  if (!klProg->DBOpen) return 2;
  for (;;) {
    if (!exportPupils(ADir, AFormat)) return 2;
    progress();
  }
}

int restoreLoop(const QString& ADir) {
  klProg->AFileName = dataFile(ADir, "restore");
  for (int n = 0;; ++n) {
    if (!klProg->DBOpen) dmData->DBOpen(kKeys.first());
    if (!klProg->DBOpen) return 2;
    DatenWiederherstellen(path(ADir, QStringLiteral("restore/Sicherung%1.klwkd").arg(1 + n % 2)), false);
    progress();
  }
}

// Files and the private folders files are built in.
constexpr auto kEntries = QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;

// What the program says, one line each, for a person watching a try.
class TellingPrompter final : public ui::AnsweringPrompter {
 protected:
  void noted(const QString& AText) override {
    QTextStream(stdout) << "\n" << QString(AText).replace(QLatin1Char('\n'), QLatin1Char(' ')) << Qt::endl;
  }
};

int backupLoop(const QString& ADir) {
  const QString target = path(ADir, "backup/Sicherung.klwkd");
  for (;;) {
    QString failure;
    if (db::copyDatabaseFile(dataFile(ADir, "restore"), kKeys.first(), target, &failure)) progress();
    else QTextStream(stdout) << "\n" << failure << Qt::endl;
  }
}

QStringList leftovers(const QString& AFile) {
  const QFileInfo info(AFile);
  return info.absoluteDir().entryList({"." + info.fileName() + ".*", info.fileName() + ".wiederherstellen*",
                                       info.fileName() + "-journal"},
                                      kEntries);
}

bool isPlainSqlite(const QString& AFile) {
  QFile f(AFile);
  return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3\0", 16);
}

// What a killed run left in a trial's folder: the files that are neither the data file (with the journal
// SQLite rolls back from and its mark of use, which the next open takes over), its backups and kept old
// copies, nor the exchange file; and how many of them
// are unencrypted and readable by others.
struct Strays {
  int count = 0;
  int plainShared = 0;
  QStringList names;
};

Strays strays(const QString& ADir, const char* ATrial) {
  Strays s;
  const QDir folder(QFileInfo(dataFile(ADir, ATrial)).absolutePath());
  static const QRegularExpression kWanted(QStringLiteral(
      "^(\\.Schule\\.klwkd\\.benutzt|Schule( vor Wiederherstellung .*)?\\.klwkd(-journal)?|Sicherung\\d\\.klwkd|Austausch\\.klwdat|Schueler\\.(sqlite|dbf|dbt|xml|csv|xlsx|klwdat))$"));
  const PupilFormat* format = pupilFormat(ATrial);
  for (const QString& name : folder.entryList(kEntries)) {
    if (kWanted.match(name).hasMatch()) continue;
    ++s.count;
    s.names << name;
    const QString file = folder.filePath(name);
    const QFile::Permissions others = QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther;
    if ((isPlainSqlite(file) || (format && format->plain)) && (QFile::permissions(file) & others)) ++s.plainShared;
  }
  return s;
}

// Opens the exchange file and tells what it holds: "pupils=N integrity=ok", or why it does not open.
QString exchangeState(const QString& AFile, bool& AWhole) {
  AWhole = false;
  if (!QFileInfo::exists(AFile)) return QStringLiteral("file=missing");
  db::Connection c;
  if (!c.open(AFile, kExchangeKey, false)) return QStringLiteral("file=does-not-open");
  const qint64 pupils = scalar(c, "SELECT count(*) FROM Schueler");
  db::Query integrity(&c, "PRAGMA integrity_check");
  const QString state = integrity.open() ? integrity.valueAt(0).toString() : QStringLiteral("failed");
  AWhole = state == QLatin1String("ok") && pupils == kPupils;
  return QStringLiteral("integrity=%1 pupils=%2").arg(state).arg(pupils);
}

// One line: the key that opens the data file (or the state of the exchange file), SQLite's integrity
// check, the pupil count, what the killed run left (and how much of that was an unencrypted copy that
// others could read), what was left after the next start and after the program opened the file.
int check(const QString& ADir, const char* ATrial, const Strays& AKilled) {
  const QString file = dataFile(ADir, ATrial);
  const bool exchange = qstrcmp(ATrial, "export") == 0;
  const PupilFormat* format = pupilFormat(ATrial);
  const QString* key = currentKey(file);
  QString line = QStringLiteral("%1 ").arg(QString::fromLatin1(ATrial));
  const Strays started = strays(ADir, ATrial);
  const int afterStart = started.count;
  bool whole = false;
  if (exchange) {
    line += exchangeState(exchangeFile(ADir), whole);
    whole = whole && key;
  } else if (format) {
    whole = key && format->whole(pupilFile(ADir, *format));
    line += QStringLiteral("export=%1").arg(whole ? "whole" : "broken");
  } else if (!key) {
    line += QStringLiteral("key=none");
  } else {
    db::Connection c;
    c.open(file, *key);
    const qint64 pupils = scalar(c, "SELECT count(*) FROM Schueler");
    db::Query integrity(&c, "PRAGMA integrity_check");
    const QString state = integrity.open() ? integrity.valueAt(0).toString() : QStringLiteral("failed");
    whole = state == QLatin1String("ok") && (pupils == kPupils || pupils == kPupils - kRemoved);
    line += QStringLiteral("key=%1 integrity=%2 pupils=%3").arg(key->isEmpty() ? "none-set" : *key, state).arg(pupils);
  }
  klProg->AFileName = file;
  if (key) dmData->DBOpen(*key);
  const bool opened = klProg->DBOpen;
  dmData->DBClose();
  const int after = int(leftovers(file).size() + leftovers(exchangeFile(ADir)).size() +
                       (format ? leftovers(pupilFile(ADir, *format)).size() : 0)) +
                   strays(ADir, ATrial).count;
  // The old files a restore keeps are wanted; they go here so the folder does not fill up.
  const QStringList kept = QFileInfo(file).absoluteDir().entryList({QFileInfo(file).completeBaseName() + " vor Wiederherstellung *"});
  for (const QString& name : kept) QFile::remove(path(QFileInfo(file).absolutePath(), name));
  // The copy a restore was checking goes when the file opens; everything else already at the start.
  const bool restore = qstrcmp(ATrial, "restore") == 0;
  const bool intact = whole && opened && (restore || afterStart == 0) && after == 0 && AKilled.plainShared == 0;
  line += QStringLiteral(" opened=%1 killed_left=%2 plain_readable_by_others=%3 left_after_start=%4 left_after_open=%5 "
                         "kept_old=%6 result=%7")
              .arg(opened ? "yes" : "no")
              .arg(AKilled.count)
              .arg(AKilled.plainShared)
              .arg(afterStart)
              .arg(after)
              .arg(kept.size())
              .arg(intact ? "INTACT" : "DAMAGED");
  if (afterStart > 0) line += QStringLiteral(" still_there=") + started.names.join(QLatin1Char(','));
  QTextStream(stdout) << line << Qt::endl;
  return intact ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 3) {
    QTextStream(stderr) << "usage: kill_trial_worker prepare|rekey|unkey|restore|export|pupils-FORMAT|check-KIND DIR"
                        << Qt::endl;
    return 64;
  }
  const QString mode = args[1];
  const QString dir = QDir(args[2]).absolutePath();
  // What the killed run left is looked at before this run starts (and removes what it noted).
  const char* checked = nullptr;
  for (const char* trial : kTrials)
    if (mode == QStringLiteral("check-") + QLatin1String(trial)) checked = trial;
  const Strays killed = checked ? strays(dir, checked) : Strays();
  CreateSingleInstances(path(dir, "Programm/klw"));
  dmData = new TdmData;
  int rc = 64;
  if (mode == "prepare") rc = prepare(dir) ? 0 : 1;
  if (mode == "rekey") rc = keyLoop(dir, "rekey", kKeys);
  if (mode == "unkey") rc = keyLoop(dir, "unkey", {kKeys.first(), QString()});
  if (mode == "restore") rc = restoreLoop(dir);
  if (mode == "backup") rc = backupLoop(dir);
  TellingPrompter telling;
  if (mode == "restore-told") {
    ui::setPrompter(&telling);
    rc = restoreLoop(dir);
  }
  if (mode == "export") rc = exportLoop(dir);
  if (const PupilFormat* format = pupilFormat(mode.toLatin1().constData())) rc = pupilLoop(dir, *format);
  if (checked) rc = check(dir, checked, killed);
  delete dmData;
  dmData = nullptr;
  FreeSingleInstances();
  return rc;
}
