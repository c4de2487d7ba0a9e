// The averages of a class as a grade sheet shows them: for each of 30 pupils with 15 graded subjects
// the overall average and the average lists of both school forms, every value read from the data
// file (600 pupils, four half-years of grades). Target: under 20 ms for the class (median).
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "benchmarks/BenchProgram.h"
#include "benchmarks/BenchPupils.h"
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

const char* const kFaecher[] = {"DE", "MA", "EN", "SU", "KU", "MU", "SP", "RE",
                                "GE", "EK", "BI", "PH", "CH", "FR", "WPF1"};
const char* const kNoten[] = {"1", "2+", "2", "3-", "3", "4", "5", "2-", "NE", "4+", "1-"};

struct BenchFile : bench::Program {
  BenchFile() {
    fill();
    klProg->AFileName = file;
    dmData->DBOpen(kPassword);  // also imports the default subject list
  }

  void fill() {
    db::Connection c;
    c.open(file, kPassword, true);
    ExecSQLResourceConn(QStringLiteral("SQL_SQLite_KD_CreateTables"), c);
    c.begin();
    db::Query pupil(&c, QStringLiteral("INSERT INTO Schueler (%1, M, MLock) VALUES (%2, 0, 0)")
                            .arg(bench::kPupilColumns, bench::kPupilParams));
    for (int i = 0; i < kPupils; ++i) {
      bench::bindPupil(pupil, i);
      pupil.execute();
    }
    db::Query grade(&c,
                    "INSERT INTO Notensammlung (SID, SJ, HJ, FachKZ, Note, Kurs, Art, Text) "
                    "VALUES (:SID, :SJ, :HJ, :Fach, :Note, :Kurs, 10, '')");
    for (int sid = 1; sid <= kPupils; ++sid)
      for (int sj = kSJ - 1; sj <= kSJ; ++sj)
        for (int hj = 1; hj <= 2; ++hj)
          for (int f = 0; f < 15; ++f) {
            grade.setParam("SID", sid);
            grade.setParam("SJ", sj);
            grade.setParam("HJ", hj);
            grade.setParam("Fach", kFaecher[f]);
            grade.setParam("Note", kNoten[(sid + f + hj) % 11]);
            grade.setParam("Kurs", f < 3 && sid % 2 ? "E" : "");
            grade.execute();
          }
    c.commit();
  }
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
