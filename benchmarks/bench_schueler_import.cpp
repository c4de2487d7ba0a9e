// The pupil import from a CSV file of 2,000 and of 8,000 rows into a data file of 1,000 pupils (the
// first 200 rows are pupils the file has): reading the file into the staging table, and the transfer
// into the pupil table. Beside them, the same rows inserted by a minimal program (one prepared INSERT
// in one transaction), the floor to compare the transfer with. Goals: 8,000 rows at most 5 times the
// time of 2,000; 2,000 within 2 times the minimal program (BM_UebernehmenGegenMinimal gives that ratio
// from paired runs).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <vector>

#include "benchmarks/BenchProgram.h"
#include "benchmarks/BenchPupils.h"
#include "core/KLDB.h"
#include "core/KLProg.h"
#include "exchange/KLSchuelerImportReader.h"
#include "exchange/KLSchuelerImportStaging.h"
#include "exchange/KLSchuelerImportUebernahme.h"
#include "platform/db/Query.h"

namespace {

constexpr int kVorhanden = 1000;
constexpr int kGleiche = 200;  // rows that name a pupil of the file
const QString kPassword = QStringLiteral("Bench-Kennwort");

struct BenchFile : bench::Program {
  BenchFile() {
    db::Connection c;
    c.open(file, kPassword, true);
    bench::writePupils(c, kVorhanden);
    c.close();
    klProg->AFileName = file;
    dmData->DBOpen(kPassword);
  }

  // The CSV file of n rows (made once per size).
  QString csv(int n) {
    const QString path = QDir(dir.path()).filePath(QStringLiteral("Schueler%1.csv").arg(n));
    if (QFile::exists(path)) return path;
    // The values bindPupil gives, read back from a statement that never runs.
    db::Query q(nullptr, QStringLiteral("SELECT %1").arg(bench::kPupilParams));
    QByteArray text = "Name;Vorname;Geburtsdatum;Geschlecht;Strasse;PLZ;Ort;Telefon;Klasse;Stufe;Religion\r\n";
    for (int i = 0; i < n; ++i) {
      // Rows past the first ones are new pupils: a first name the file does not have.
      bench::bindPupil(q, i < kGleiche ? i : kVorhanden + i);
      QStringList f;
      for (const char* p : {"Name", "Vorname", "Geb", "G", "Str", "PLZ", "Ort", "Tel", "Klasse", "Stufe", "Rel"}) {
        const QVariant v = q.param(QLatin1String(p));
        f << (QLatin1String(p) == QLatin1String("Geb") ? QDate::fromString(v.toString(), Qt::ISODate).toString("dd.MM.yyyy")
                                                       : v.toString());
      }
      text += f.join(QLatin1Char(';')).toUtf8() + "\r\n";
    }
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(text);
    return path;
  }

  // Removes what a run added, so that every run finds the same file.
  void zuruecksetzen() { dmData->DBConnection.exec(QStringLiteral("DELETE FROM Schueler WHERE ID > %1").arg(kVorhanden)); }
};

BenchFile& bench() {
  static BenchFile f;
  return f;
}

void einlesen(TSchuelerImportStaging& AStaging, const QString& ADatei) {
  AStaging.Create();
  TSchuelerImportQuelle q;
  q.Datei = ADatei;
  q.Art = SchuelerImportArt(ADatei);
  AStaging.Einlesen(SchuelerImportReaderFuer(q.Art), q);
}

QList<qint64> gestagteIDs(TSchuelerImportStaging& AStaging) {
  QList<qint64> ids;
  db::Query q(&AStaging.Connection(), QStringLiteral("SELECT ID FROM KLW_Import_Schuelerdaten ORDER BY ID"));
  if (q.open())
    for (; !q.eof(); q.next()) ids << q.asInteger(QStringLiteral("ID"));
  return ids;
}

void BM_Einlesen(benchmark::State& state) {
  const QString datei = bench().csv(int(state.range(0)));
  int rows = 0;
  for (auto _ : state) {
    TSchuelerImportStaging staging;
    einlesen(staging, datei);
    rows = staging.StagedCount();
    state.PauseTiming();
    staging.Remove();
    state.ResumeTiming();
  }
  state.counters["rows"] = rows;
}

void BM_Uebernehmen(benchmark::State& state) {
  const QString datei = bench().csv(int(state.range(0)));
  int neu = 0, aktualisiert = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TSchuelerImportStaging staging;
    einlesen(staging, datei);
    const QList<qint64> ids = gestagteIDs(staging);
    state.ResumeTiming();
    const TSchuelerImportErgebnis e = SchuelerImportUebernehmen(staging, ids);
    state.PauseTiming();
    neu = e.Eingefuegt;
    aktualisiert = e.Aktualisiert;
    staging.Remove();
    bench().zuruecksetzen();
    state.ResumeTiming();
  }
  state.counters["neu"] = neu;
  state.counters["aktualisiert"] = aktualisiert;
}

// The rows inserted by a minimal program: one prepared INSERT in one transaction.
void minimalEinfuegen(int n) {
  db::Connection& c = dmData->DBConnection;
  c.begin();
  db::Query pupil(&c, QStringLiteral("INSERT INTO Schueler (%1, M, MLock) VALUES (%2, 0, 0)").arg(bench::kPupilColumns, bench::kPupilParams));
  for (int i = 0; i < n; ++i) {
    bench::bindPupil(pupil, i < kGleiche ? i : kVorhanden + i);
    pupil.execute();
  }
  c.commit();
}

void BM_MinimalesEinfuegen(benchmark::State& state) {
  bench();
  const int n = int(state.range(0));
  for (auto _ : state) {
    minimalEinfuegen(n);
    state.PauseTiming();
    bench().zuruecksetzen();
    state.ResumeTiming();
  }
}

// The goal's ratio from pairs: every iteration times the minimal program and the transfer one after
// the other, so that both meet the same load; the counter is the median of the pairs' ratios.
void BM_UebernehmenGegenMinimal(benchmark::State& state) {
  const QString datei = bench().csv(int(state.range(0)));
  std::vector<double> verhaeltnisse;
  for (auto _ : state) {
    QElapsedTimer uhr;
    uhr.start();
    minimalEinfuegen(int(state.range(0)));
    const qint64 minimal = uhr.nsecsElapsed();
    bench().zuruecksetzen();
    TSchuelerImportStaging staging;
    einlesen(staging, datei);
    const QList<qint64> ids = gestagteIDs(staging);
    uhr.restart();
    SchuelerImportUebernehmen(staging, ids);
    const qint64 transfer = uhr.nsecsElapsed();
    staging.Remove();
    bench().zuruecksetzen();
    verhaeltnisse.push_back(double(transfer) / double(minimal));
    state.SetIterationTime(double(transfer) / 1e9);
  }
  std::sort(verhaeltnisse.begin(), verhaeltnisse.end());
  state.counters["Verhaeltnis"] = verhaeltnisse.empty() ? 0.0 : verhaeltnisse[verhaeltnisse.size() / 2];
}

BENCHMARK(BM_Einlesen)->ArgName("Zeilen")->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Uebernehmen)->ArgName("Zeilen")->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_UebernehmenGegenMinimal)->ArgName("Zeilen")->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_MinimalesEinfuegen)->ArgName("Zeilen")->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return bench::runAndFree(argc, argv);
}
