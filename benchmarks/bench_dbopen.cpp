// Opening a data file of 2,000 pupils (each with a 20 KB photo) and 200,000 grade rows until the pupil
// table is usable, beside SQLCipher's own open of the file, and filtering those pupils by a search text
// of the main window. Targets: open under 0.5 s and at most 1.5 times SQLCipher's open, filter under
// 20 ms (median of the repetitions).
#include <benchmark/benchmark.h>

#include <sqlcipher/sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include "benchmarks/BenchProgram.h"
#include "benchmarks/BenchPupils.h"
#include "core/Data.h"
#include "core/KLDB.h"
#include "core/KLProg.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace {

constexpr int kPupils = 2000;
constexpr int kGradesPerPupil = 100;
const QString kPassword = QStringLiteral("Bench-Kennwort");

const char* const kFaecher[] = {"DE", "MA", "EN", "SU", "KU", "MU", "SP", "RE", "WU", "TC"};

// The single instances, a data module and the file, made once for the whole run.
struct BenchFile : bench::Program {
  BenchFile() {
    fill();
    klProg->AFileName = file;
    dmData->DBOpen(kPassword);  // the first open also fills the default lists
  }

  void fill() {
    db::Connection c;
    c.open(file, kPassword, true);
    ExecSQLResourceConn(QStringLiteral("SQL_SQLite_KD_CreateTables"), c);
    ExecSQLResourceConn(QStringLiteral("SQL_SQLite_CreateTables_Einstellungen"), c);
    c.begin();
    db::Query pupil(&c, QStringLiteral("INSERT INTO Schueler (%1, M, MLock, Bild, Bemerkung) VALUES (%2, 0, 0, :Bild, :Bem)")
                            .arg(bench::kPupilColumns, bench::kPupilParams));
    QByteArray photo(20 * 1024, Qt::Uninitialized);
    for (int i = 0; i < kPupils; ++i) {
      for (char& b : photo) b = char(QRandomGenerator::global()->bounded(256));
      bench::bindPupil(pupil, i);
      pupil.setParam("Bild", photo);
      pupil.setParam("Bem", QString("Bemerkung zu Schüler %1").arg(i));
      pupil.execute();
    }
    db::Query grade(&c,
                    "INSERT INTO Notensammlung (SID, SJ, HJ, FachKZ, FachName, Note, Note_N, Art, Text) "
                    "VALUES (:SID, :SJ, :HJ, :Fach, :Name, :Note, :N, 10, :Text)");
    for (int sid = 1; sid <= kPupils; ++sid)
      for (int g = 0; g < kGradesPerPupil; ++g) {
        const int n = 1 + (sid + g) % 6;
        grade.setParam("SID", sid);
        grade.setParam("SJ", 2015 + g / 20);
        grade.setParam("HJ", 1 + g / 10 % 2);
        grade.setParam("Fach", kFaecher[g % 10]);
        grade.setParam("Name", QString::fromUtf8(kFaecher[g % 10]) + " Fach");
        grade.setParam("Note", QString::number(n));
        grade.setParam("N", n);
        grade.setParam("Text", g % 10 == 0 ? QVariant(QString("Arbeitet aufmerksam mit. %1").arg(g)) : QVariant());
        grade.execute();
      }
    c.commit();
  }
};

BenchFile& bench() {
  static BenchFile f;
  return f;
}

// SQLCipher's own open of the same file: the key derived, the first page read, the pupils and the grades
// counted. What the data module's open costs beyond it is what the program adds.
int rawOpenAndCount(const QString& AFile) {
  const QByteArray key = kPassword.toUtf8();
  sqlite3* db = nullptr;
  int counted = 0;
  if (sqlite3_open_v2(QFile::encodeName(AFile).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
      sqlite3_key(db, key.constData(), int(key.size())) == SQLITE_OK)
    for (const char* sql : {"SELECT count(*) FROM Schueler", "SELECT count(*) FROM Notensammlung"}) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        counted += sqlite3_column_int(st, 0);
      sqlite3_finalize(st);
    }
  sqlite3_close_v2(db);
  return counted;
}

// The data module's open until the pupil table is usable, side by side with SQLCipher's own open in the
// same iterations, so that the load of the machine falls on both alike. Target: "ratio" at most 1.5.
void BM_DBOpenToPupilTable(benchmark::State& state) {
  bench();
  qint64 rawNs = 0;
  qint64 openNs = 0;
  int counted = 0;
  QElapsedTimer timer;
  for (auto _ : state) {
    dmData->DBClose();
    timer.start();
    counted = rawOpenAndCount(bench().file);
    rawNs += timer.nsecsElapsed();
    timer.start();
    dmData->DBOpen(kPassword);
    benchmark::DoNotOptimize(dmData->tbSchueler.recordCount());
    const qint64 ns = timer.nsecsElapsed();
    openNs += ns;
    state.SetIterationTime(ns / 1e9);
  }
  if (!klProg->DBOpen || dmData->tbSchueler.recordCount() != kPupils || counted != kPupils * (1 + kGradesPerPupil))
    state.SkipWithError("Datei nicht geöffnet");
  state.counters["pupils"] = dmData->tbSchueler.recordCount();
  state.counters["sqlcipher_ms"] = rawNs / 1e6 / double(state.iterations());
  state.counters["ratio"] = rawNs > 0 ? double(openNs) / double(rawNs) : 0;
}

// The main window's filter: the search text through SuchtextToSQL into the pupil table.
void BM_SuchtextFilter(benchmark::State& state) {
  bench();
  if (!klProg->DBOpen) dmData->DBOpen(kPassword);
  const QString texts[] = {QStringLiteral("klasse: 4"), QStringLiteral("Schmidt"), QStringLiteral("ort: Hann"),
                           QStringLiteral("Mädchen")};
  int i = 0;
  int rows = 0;
  for (auto _ : state) {
    dmData->tbSchueler.setFilterSql(SuchtextToSQL(texts[i++ % 4], QString()));
    rows = dmData->tbSchueler.recordCount();
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows_last"] = rows;
}

BENCHMARK(BM_DBOpenToPupilTable)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_SuchtextFilter)->Unit(benchmark::kMillisecond)->Iterations(40)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return bench::runAndFree(argc, argv);
}
