// Inserting 100,000 rows into an encrypted file in one transaction: raw prepared sqlite3 statements
// against the query layer and the dataset. Prints the ratios to raw at the end.
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Query.h"

namespace {

// The same 100,000 rows go into a fresh, empty table in each timed run.
constexpr int kRows = 100000;
const char* const kSchema =
    "CREATE TABLE Schueler (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(60), Vorname VARCHAR(60), "
    "Geburtsdatum DATE, M BOOLEAN, SNR INTEGER)";

// The same input for every variant, made outside the timed part.
struct Rows {
  std::vector<QString> name;
  std::vector<QString> vorname;
  std::vector<QDate> geburtsdatum;
  std::vector<bool> m;
  std::vector<int> snr;

  // Vorname repeats every 100 rows and the birth date every 3,000 days from 2010-01-01; for
  // example, row 3,045 gets day 45, 2010-02-15.
  Rows() {
    for (int i = 0; i < kRows; ++i) {
      name.push_back(QStringLiteral("Name %1").arg(i));
      vorname.push_back(QStringLiteral("Vorname %1").arg(i % 100));
      geburtsdatum.push_back(QDate(2010, 1, 1).addDays(i % 3000));
      m.push_back(i % 2 == 0);
      snr.push_back(i);
    }
  }
};

// Built once on first use; main calls this before any benchmark runs, so building the input stays
// outside every timed region.
const Rows& rows() {
  static const Rows r;
  return r;
}

// Seconds per insert run of each variant, for the ratios.
std::map<std::string, std::vector<double>>& timings() {
  // One entry per variant, keyed "raw", "query" or "dataset", holding one duration per successful
  // run.
  static std::map<std::string, std::vector<double>> t;
  return t;
}

// Runs body(connection) on a new encrypted file per iteration and times only body and the commit.
template <typename Body>
void timed(benchmark::State& state, const char* name, Body body) {
  for (auto _ : state) {
    // A new folder and connection per iteration; the connection is declared after the folder, so
    // it is destroyed before the folder is removed.
    QTemporaryDir dir;
    db::Connection conn;
    if (!conn.open(QDir(dir.path()).filePath("bench.klwkd"), "geheim", true) || !conn.exec(kSchema)) {
      state.SkipWithError("cannot create the file");
      return;
    }
    // The clock starts after open and schema creation, so deriving the key and creating the table
    // are not counted.
    const auto start = std::chrono::steady_clock::now();
    conn.begin();
    const bool ok = body(conn);
    conn.commit();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A failed run is stopped before its time is stored, so best and mean only see successful
    // runs.
    if (!ok) {
      state.SkipWithError("insert failed");
      return;
    }
    // With UseManualTime this duration, not the wall time of the whole loop body, is what the
    // benchmark reports.
    state.SetIterationTime(seconds);
    timings()[name].push_back(seconds);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_RawSqlite(benchmark::State& state) {
  const Rows& r = rows();
  timed(state, "raw", [&](db::Connection& conn) {
    sqlite3_stmt* st = nullptr;
    const char* sql =
        "INSERT INTO Schueler (Name, Vorname, Geburtsdatum, M, SNR) VALUES (?1, ?2, ?3, ?4, ?5)";
    // The statement is prepared once per run, inside the timed body, and reused for all rows.
    if (sqlite3_prepare_v2(conn.handle(), sql, -1, &st, nullptr) != SQLITE_OK) return false;
    bool ok = true;
    for (int i = 0; i < kRows && ok; ++i) {
      const QByteArray name = r.name[i].toUtf8();
      const QByteArray vorname = r.vorname[i].toUtf8();
      // Sixteen bytes hold the ten characters of YYYY-MM-DD and the terminating NUL.
      char datum[16];
      const QDate& d = r.geburtsdatum[i];
      const int n = std::snprintf(datum, sizeof datum, "%04d-%02d-%02d", d.year(), d.month(), d.day());
      // SQLITE_STATIC means SQLite does not copy the bytes, so name, vorname and datum must
      // outlive sqlite3_step; they live until the end of this loop pass.
      sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_STATIC);
      sqlite3_bind_text(st, 2, vorname.constData(), int(vorname.size()), SQLITE_STATIC);
      sqlite3_bind_text(st, 3, datum, n, SQLITE_STATIC);
      sqlite3_bind_int(st, 4, r.m[i] ? 1 : 0);
      sqlite3_bind_int(st, 5, r.snr[i]);
      ok = sqlite3_step(st) == SQLITE_DONE;
      // Reset lets the next row step the same statement; the first failed step ends the loop
      // through ok.
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    return ok;
  });
}

void BM_Query(benchmark::State& state) {
  const Rows& r = rows();
  timed(state, "query", [&](db::Connection& conn) {
    db::Query q(&conn,
                "INSERT INTO Schueler (Name, Vorname, Geburtsdatum, M, SNR) "
                "VALUES (:Name, :Vorname, :Geburtsdatum, :M, :SNR)");
    bool ok = true;
    for (int i = 0; i < kRows && ok; ++i) {
      q.setParam("Name", r.name[i]);
      q.setParam("Vorname", r.vorname[i]);
      q.setParam("Geburtsdatum", r.geburtsdatum[i]);
      // r.m is a std::vector<bool>, so its element is converted to a plain bool first.
      q.setParam("M", bool(r.m[i]));
      q.setParam("SNR", r.snr[i]);
      ok = q.execute();
    }
    return ok;
  });
}

void BM_Dataset(benchmark::State& state) {
  const Rows& r = rows();
  timed(state, "dataset", [&](db::Connection& conn) {
    db::Dataset ds(&conn);
    ds.setTable("Schueler");
    bool ok = ds.open();
    for (int i = 0; i < kRows && ok; ++i) {
      // The && chain stops at the first call that fails and leaves ok false, which ends the loop.
      ok = ds.append() && ds.setValue("Name", r.name[i]) && ds.setValue("Vorname", r.vorname[i]) &&
           ds.setValue("Geburtsdatum", r.geburtsdatum[i]) && ds.setValue("M", bool(r.m[i])) &&
           ds.setValue("SNR", r.snr[i]) && ds.post();
    }
    return ok;
  });
}

// Five runs per variant, so best and mean are taken over at most five values.
BENCHMARK(BM_RawSqlite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Query)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Dataset)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// An empty timing list gives 0, which main takes to mean the variant did not run.
double best(const std::string& name) {
  const auto& t = timings()[name];
  return t.empty() ? 0 : *std::min_element(t.begin(), t.end());
}

double mean(const std::string& name) {
  const auto& t = timings()[name];
  return t.empty() ? 0 : std::accumulate(t.begin(), t.end(), 0.0) / double(t.size());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Builds the shared input before any benchmark, so no variant pays for it.
  rows();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Without a raw time there is nothing to divide by, so no ratios are printed.
  if (best("raw") <= 0) return 0;
  std::printf("\n%d rows in one transaction on an encrypted file (best / mean of the runs):\n", kRows);
  std::printf("  raw sqlite3 %6.1f / %6.1f ms\n", best("raw") * 1000, mean("raw") * 1000);
  // Allowed ratios to raw: the query layer at most 1.3 times, the dataset at most 2.0 times.
  const std::pair<const char*, double> layers[] = {{"query", 1.3}, {"dataset", 2.0}};
  for (const auto& [name, target] : layers) {
    if (best(name) <= 0) continue;
    // For example, a raw best of 0.200 s and a query best of 0.240 s print 200.0 and 240.0 ms and
    // a best ratio of 1.20.
    std::printf("  %-11s %6.1f / %6.1f ms  ratio to raw %.2f / %.2f (target <= %.1f)\n", name,
                best(name) * 1000, mean(name) * 1000, best(name) / best("raw"), mean(name) / mean("raw"),
                target);
  }
  return 0;
}
