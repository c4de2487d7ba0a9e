// The worker of scripts/kill-trial: repeats a change of the file password or a restore from a backup
// until it is killed, and afterwards checks what survived. Not a benchmark and not a test: the script
// kills it with SIGKILL at random moments.
//
//   kill_trial_worker prepare DIR   data files and backups for both trials
//   kill_trial_worker rekey DIR     changes the key in a cycle (A, B, none) until killed
//   kill_trial_worker restore DIR   restores the two backups in turn until killed
//   kill_trial_worker check-rekey DIR | check-restore DIR   one line: what the file looks like now
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <cstdio>

#include "benchmarks/BenchPupils.h"
#include "core/Data.h"
#include "core/KLDB.h"
#include "app/KLInstances.h"
#include "core/KLProg.h"
#include "app/fOptions.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace {

constexpr int kPupils = 3000;  // a file of some megabytes, so a change takes long enough to be hit
constexpr int kRemoved = 1000;
const QStringList kKeys{QStringLiteral("Kennwort-A"), QStringLiteral("Kennwort-B"), QString()};

QString path(const QString& ADir, const QString& AName) { return QDir(ADir).filePath(AName); }
QString dataFile(const QString& ADir, const char* ATrial) { return path(ADir, QString::fromLatin1(ATrial) + "/Schule.klwkd"); }

qint64 scalar(db::Connection& AConnection, const QString& ASql) {
  db::Query q(&AConnection, ASql);
  return q.open() && !q.eof() ? q.valueAt(0).toLongLong() : -1;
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

bool prepare(const QString& ADir) {
  const QString rekey = dataFile(ADir, "rekey");
  const QString restore = dataFile(ADir, "restore");
  if (!makeDataFile(rekey) || !makeDataFile(restore)) return false;
  // Two backups that differ in their pupil count; the data file starts as the first.
  if (!QFile::copy(restore, path(ADir, "restore/Sicherung1.klwkd")) ||
      !QFile::copy(restore, path(ADir, "restore/Sicherung2.klwkd")))
    return false;
  db::Connection second;
  return second.open(path(ADir, "restore/Sicherung2.klwkd"), kKeys.first()) &&
         second.exec(QStringLiteral("DELETE FROM Schueler WHERE ID <= %1").arg(kRemoved));
}

void progress() {
  std::fputc('.', stdout);
  std::fflush(stdout);
}

int rekeyLoop(const QString& ADir) {
  const QString file = dataFile(ADir, "rekey");
  klProg->AFileName = file;
  for (;;) {
    const QString* key = currentKey(file);
    if (!key) return 2;
    dmData->DBOpen(*key);
    if (!klProg->DBOpen) return 2;
    const QString next = kKeys[(kKeys.indexOf(*key) + 1) % kKeys.size()];
    if (ChangeSQLiteFilePassword(dmData->DBConnection, next)) klProg->Password = next;
    dmData->DBClose();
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

QStringList leftovers(const QString& AFile) {
  const QFileInfo info(AFile);
  return info.absoluteDir().entryList({"." + info.fileName() + ".*", info.fileName() + ".wiederherstellen*"},
                                      QDir::Files | QDir::Hidden | QDir::System);
}

// One line: the key that opens the file, SQLite's integrity check, the pupil count, what lay beside the
// file before the program opened it, and what is left after.
int check(const QString& ADir, const char* ATrial) {
  const QString file = dataFile(ADir, ATrial);
  const QString* key = currentKey(file);
  QString line = QStringLiteral("%1 ").arg(QString::fromLatin1(ATrial));
  const int before = int(leftovers(file).size());
  bool whole = false;
  if (!key) {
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
  const int after = int(leftovers(file).size());
  // The old files a restore keeps are wanted; they go here so the folder does not fill up.
  const QStringList kept = QFileInfo(file).absoluteDir().entryList({QFileInfo(file).fileName() + "_Alt_*"});
  for (const QString& name : kept) QFile::remove(path(QFileInfo(file).absolutePath(), name));
  line += QStringLiteral(" opened=%1 leftovers_before=%2 leftovers_after=%3 kept_old=%4 result=%5")
              .arg(opened ? "yes" : "no")
              .arg(before)
              .arg(after)
              .arg(kept.size())
              .arg(whole && opened && after == 0 ? "INTACT" : "DAMAGED");
  QTextStream(stdout) << line << Qt::endl;
  return whole && opened && after == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 3) {
    QTextStream(stderr) << "usage: kill_trial_worker prepare|rekey|restore|check-rekey|check-restore DIR" << Qt::endl;
    return 64;
  }
  const QString mode = args[1];
  const QString dir = QDir(args[2]).absolutePath();
  CreateSingleInstances(path(dir, "Programm/klw"));
  dmData = new TdmData;
  int rc = 64;
  if (mode == "prepare") rc = prepare(dir) ? 0 : 1;
  if (mode == "rekey") rc = rekeyLoop(dir);
  if (mode == "restore") rc = restoreLoop(dir);
  if (mode == "check-rekey") rc = check(dir, "rekey");
  if (mode == "check-restore") rc = check(dir, "restore");
  delete dmData;
  dmData = nullptr;
  FreeSingleInstances();
  return rc;
}
