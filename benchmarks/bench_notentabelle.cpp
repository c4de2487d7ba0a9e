// The report-card overview's group page: every cell of a class read from the data file (600 pupils,
// two school years of grades in 15 subjects), with the averages row, until the window is painted; once
// for a class of 30 and once for all 600 pupils, the case the main window warns about. Beside it, the
// same grade rows (the half-year and the one before) read raw, as the floor to compare with.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableWidget>

#include "benchmarks/BenchGrades.h"
#include "benchmarks/BenchProgram.h"
#include "core/Data.h"
#include "core/KLProg.h"
#include "windows/grades/fNotentabelle.h"
#include "platform/db/Query.h"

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
  frm.resize(1280, 800);
  frm.show();
  int rows = 0;
  for (auto _ : state) {
    frm.FillGruppe(bench::kGradeSJ, 1);
    benchmark::DoNotOptimize(frm.grab());
    rows = frm.Gruppe()->rowCount();
  }
  dmData->ADBFilterStr.clear();
  state.counters["rows"] = rows;
}

void BM_RoheZeilen(benchmark::State& state) {
  bench();
  const QString klasse = state.range(0) == 1 ? QStringLiteral(" AND Schueler.Klasse = '1a'") : QString();
  db::Query q(&dmData->DBConnection,
              "SELECT Notensammlung.SID, FachKZ, Note, Text, Kurs, Anmerkung, Fachname FROM Notensammlung, Schueler "
              "WHERE Notensammlung.SJ = :SJ AND Notensammlung.HJ = :HJ AND Notensammlung.SID = Schueler.ID" + klasse);
  qint64 rows = 0;
  for (auto _ : state) {
    rows = 0;
    for (const auto& [sj, hj] : {std::pair{bench::kGradeSJ, 1}, std::pair{bench::kGradeSJ - 1, 2}}) {
      q.setParam("SJ", sj);
      q.setParam("HJ", hj);
      if (q.open())
        for (; !q.eof(); q.next(), ++rows)
          for (int i = 0; i < q.fieldCount(); ++i) benchmark::DoNotOptimize(q.valueAt(i));
      q.close();
    }
  }
  state.counters["rows"] = double(rows);
}

BENCHMARK(BM_RoheZeilen)->ArgName("Klasse")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_Gruppenseite)->ArgName("Klasse")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(7)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return bench::runAndFree(argc, argv);
}
