// The grade entry for a class of 30 pupils with 15 graded subjects (two school years of grades):
// opening the window on a subject, and switching from one subject to the next with a grade changed.
// Target: under 100 ms each (median).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QTableWidget>

#include "benchmarks/BenchProgram.h"
#include "benchmarks/BenchGrades.h"
#include "core/Data.h"
#include "core/KLDB.h"
#include "core/KLProg.h"
#include "grades/KLNotensammlung.h"
#include "windows/grades/fNoteneingabe.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "school/klSchuleSchule.h"

namespace {

constexpr int kClass = 30;
constexpr int kSJ = 2020;
const QString kPassword = QStringLiteral("Bench-Kennwort");

const auto& kFaecher = bench::kGradeFaecher;
const auto& kNoten = bench::kGradeNoten;

struct BenchFile : bench::Program {
  BenchFile() {
    fill();
    klProg->AFileName = file;
    dmData->DBOpen(kPassword);  // also imports the default subject list
    klSchule->Schuljahr = QStringLiteral("2020/2021");
    klSchule->Halbjahr = 1;
    Auswahlfach = QStringLiteral("DE = Deutsch [PF]");
  }

  void fill() { bench::fillGradeFile(file, kPassword, kClass, false); }
};

BenchFile& bench() {
  static BenchFile f;
  return f;
}

// The silent prompter of the program answers the modal run at once, so execute measures the set-up.
void BM_NoteneingabeOeffnen(benchmark::State& state) {
  bench();
  int rows = 0;
  for (auto _ : state) {
    TfrmNoteneingabe frm;
    frm.execute();
    rows = frm.findChild<QTableWidget*>(QStringLiteral("sgNoten"))->rowCount();
  }
  if (rows != kClass) state.SkipWithError("Schüler fehlen");
}

void BM_NoteneingabeFachWechseln(benchmark::State& state) {
  bench();
  TfrmNoteneingabe frm;
  frm.execute();
  QTableWidget* grid = frm.findChild<QTableWidget*>(QStringLiteral("sgNoten"));
  QComboBox* cb = frm.cbFachauswahl;
  QStringList keys;
  for (const char* f : kFaecher) keys << QString::fromLatin1(f);
  int i = 0;
  for (auto _ : state) {
    grid->item(i % kClass, TfrmNoteneingabe::colNote)->setText(kNoten[i % 11]);
    const int index = cb->findText(keys[i % 15] + QStringLiteral(" = "), Qt::MatchStartsWith);
    cb->setCurrentIndex(index);
    emit cb->activated(index);
    ++i;
  }
  if (grid->rowCount() != kClass) state.SkipWithError("Schüler fehlen");
}

BENCHMARK(BM_NoteneingabeOeffnen)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_NoteneingabeFachWechseln)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return bench::runAndFree(argc, argv);
}
