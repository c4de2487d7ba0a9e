// The averages of a class as a grade sheet shows them: for each of 30 pupils with 15 graded subjects
// the overall average and the average lists of both school forms, every value read from the data
// file (600 pupils, four half-years of grades). Target: under 20 ms for the class (median).
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "benchmarks/BenchProgram.h"
#include "benchmarks/BenchGrades.h"
#include "core/Data.h"
#include "core/KLDB.h"
#include "core/KLProg.h"
#include "grades/KLNotensammlung.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace {

constexpr int kPupils = 600;
constexpr int kClass = 30;
constexpr int kSJ = 2020;
const QString kPassword = QStringLiteral("Bench-Kennwort");


struct BenchFile : bench::Program {
  BenchFile() {
    fill();
    klProg->AFileName = file;
    dmData->DBOpen(kPassword);  // also imports the default subject list
  }

  void fill() { bench::fillGradeFile(file, kPassword, kPupils, true); }
};

BenchFile& bench() {
  static BenchFile f;
  return f;
}

void BM_KlasseDurchschnitteUndDListen(benchmark::State& state) {
  bench();
  TKLNotensammlung& ns = *klNotensammlung;
  int filled = 0;
  for (auto _ : state) {
    filled = 0;
    for (int sid = 1; sid <= kClass; ++sid) {
      const QString gesamt = ns.GetNotendurschnittStr(kSJ, 1, sid, QString(), false);
      const QString liste = ns.GetDNotenListe(kSJ, 1, sid, QStringLiteral("RS"), true, QStringLiteral("\n"));
      const QString gs = ns.GetDNotenListe(kSJ, 1, sid, QStringLiteral("GS"), false, QStringLiteral("\n"));
      if (!gesamt.isEmpty() && !liste.isEmpty() && !gs.isEmpty()) ++filled;
      benchmark::DoNotOptimize(liste);
    }
  }
  if (filled != kClass) state.SkipWithError("Durchschnitte fehlen");
  state.counters["pupils"] = filled;
}

BENCHMARK(BM_KlasseDurchschnitteUndDListen)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return bench::runAndFree(argc, argv);
}
