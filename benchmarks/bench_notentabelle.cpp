// The report-card overview's group page: every cell of a class read from the data file (600 pupils,
// two school years of grades in 15 subjects), with the averages row; once for a class of 30 and once
// for all 600 pupils, the case the main window warns about.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableWidget>

#include "benchmarks/BenchGrades.h"
#include "benchmarks/BenchProgram.h"
#include "core/Data.h"
#include "core/KLProg.h"
#include "grades/fNotentabelle.h"

namespace {

constexpr int kPupils = 600;
const QString kPassword = QStringLiteral("Bench-Kennwort");

struct BenchFile : bench::Program {
  BenchFile() {
    bench::fillGradeFile(file, kPassword, kPupils, true);
    klProg->AFileName = file;
    dmData->DBOpen(kPassword);
  }
};

BenchFile& bench() {
  static BenchFile f;
  return f;
}

void BM_Gruppenseite(benchmark::State& state) {
  bench();
  // Class 1a has 30 of the pupils.
  dmData->ADBFilterStr = state.range(0) == 1 ? QStringLiteral("klasse: 1a") : QString();
  TfrmNotentabelle frm;
  int rows = 0;
  for (auto _ : state) {
    frm.FillGruppe(bench::kGradeSJ, 1);
    rows = frm.Gruppe()->rowCount();
  }
  dmData->ADBFilterStr.clear();
  state.counters["rows"] = rows;
}

BENCHMARK(BM_Gruppenseite)->ArgName("Klasse")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return bench::runAndFree(argc, argv);
}
