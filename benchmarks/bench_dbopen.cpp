// Opening a data file of 2,000 pupils (each with a 20 KB photo) and 200,000 grade rows until the pupil
// table is usable, and filtering those pupils by a search text of the main window. Targets: open under
// 0.5 s, filter under 20 ms (median of the repetitions).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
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

void BM_DBOpenToPupilTable(benchmark::State& state) {
  bench();
  for (auto _ : state) {
    state.PauseTiming();
    dmData->DBClose();
    state.ResumeTiming();
    dmData->DBOpen(kPassword);
    benchmark::DoNotOptimize(dmData->tbSchueler.recordCount());
  }
  if (!klProg->DBOpen || dmData->tbSchueler.recordCount() != kPupils) state.SkipWithError("Datei nicht geöffnet");
  state.counters["pupils"] = dmData->tbSchueler.recordCount();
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

BENCHMARK(BM_DBOpenToPupilTable)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_SuchtextFilter)->Unit(benchmark::kMillisecond)->Iterations(40)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return bench::runAndFree(argc, argv);
}
