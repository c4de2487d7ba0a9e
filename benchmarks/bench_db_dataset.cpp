// Opening and refiltering a pupil table of 5,000 rows with about 110 columns and a 30 KB photo in each
// row, on an encrypted file: the photos, and the columns stored behind them, are read per record.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <memory>

#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Query.h"

namespace {

constexpr int kPupils = 5000;
constexpr int kExtraColumns = 100;

// The temporary folder is declared before the connection, so it is created first and removed only
// after the connection has been destroyed.
struct PupilFile {
  QTemporaryDir dir;
  db::Connection conn;

  PupilFile() {
    conn.open(QDir(dir.path()).filePath("schueler.klwkd"), "geheim", true);
    // Laid out like the data file's pupil table: many short columns, the photo, two texts behind it.
    QString create =
        "CREATE TABLE Schueler (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(60), "
        "Vorname VARCHAR(60), Geburtsdatum DATE, Klasse VARCHAR(25), M BOOLEAN";
    QString columns = "Name, Vorname, Geburtsdatum, Klasse, M, Bild, Zusatzdaten, Zeugnisformular";
    QString values = ":Name, :Vorname, :Geburtsdatum, :Klasse, :M, :Bild, :Zusatzdaten, :Zeugnisformular";
    // The three strings grow in step, so the n-th column in the INSERT list always matches the
    // n-th parameter.
    for (int c = 1; c <= kExtraColumns; ++c) {
      create += QString(", F%1 VARCHAR(40)").arg(c);
      columns += QString(", F%1").arg(c);
      values += QString(", :F%1").arg(c);
    }
    // Bild, Zusatzdaten and Zeugnisformular are added after F1 to F100, so they sit behind the
    // short columns: ID, five short columns, 100 extra columns and these three make 109 columns.
    conn.exec(create + ", Bild BLOB, Zusatzdaten TEXT, Zeugnisformular VARCHAR(200))");
    db::Query ins(&conn, QString("INSERT INTO Schueler (%1) VALUES (%2)").arg(columns, values));
    QByteArray photo(30 * 1024, Qt::Uninitialized);
    conn.begin();
    for (int i = 0; i < kPupils; ++i) {
      // The one buffer is refilled with fresh random bytes for each row, so the rows do not all
      // carry the same photo.
      for (char& b : photo) b = char(QRandomGenerator::global()->bounded(256));
      ins.setParam("Name", QString("Name %1").arg(i));
      ins.setParam("Vorname", QString("Vorname %1").arg(i % 50));
      ins.setParam("Geburtsdatum", QDate(2010, 1, 1).addDays(i % 2000));
      ins.setParam("Klasse", QString("%1%2").arg(1 + i % 10).arg(QChar('a' + i % 3)));
      ins.setParam("M", i % 2 == 0);
      ins.setParam("Bild", photo);
      ins.setParam("Zusatzdaten", QString("Zusatz %1").arg(i));
      ins.setParam("Zeugnisformular", QString("Zeugnis Klasse %1").arg(1 + i % 10));
      for (int c = 1; c <= kExtraColumns; ++c)
        ins.setParam(QString("F%1").arg(c), c % 2 ? QVariant(QString("Wert %1").arg(c)) : QVariant());
      ins.execute();
    }
    conn.commit();
  }
};

// The static builds the 5,000-row file on the first call and shares it with all four benchmarks;
// each benchmark calls this before its timed loop, so building the file is never timed.
PupilFile& pupils() {
  static PupilFile f;
  return f;
}

void BM_OpenPupilTable(benchmark::State& state) {
  db::Dataset ds(&pupils().conn);
  ds.setTable("Schueler");
  // This variant sets "Name;Vorname" as index field names; the grid variant sets none and instead
  // limits the columns.
  ds.setIndexFieldNames("Name;Vorname");
  for (auto _ : state) {
    ds.open();
    benchmark::DoNotOptimize(ds.recordCount());
  }
  // Taken after the loop, so it reports the row count of the last open.
  state.counters["rows"] = ds.recordCount();
}

// Only the columns a grid shows.
void BM_OpenPupilTableGridColumns(benchmark::State& state) {
  db::Dataset ds(&pupils().conn);
  ds.setTable("Schueler");
  ds.setColumns({"Name", "Vorname", "Geburtsdatum", "Klasse", "M"});
  for (auto _ : state) {
    ds.open();
    benchmark::DoNotOptimize(ds.recordCount());
  }
}

void BM_RefilterPupilTable(benchmark::State& state) {
  db::Dataset ds(&pupils().conn);
  ds.setTable("Schueler");
  ds.open();
  bool narrow = false;
  for (auto _ : state) {
    narrow = !narrow;
    // Klasse is 1 + i % 10 followed by a letter, so '4%' keeps only classes 4a to 4c, 500 of the
    // 5,000 rows; no class equals '<AB>', so the other filter keeps all 5,000.
    ds.setFilterSql(narrow ? "Schueler.Klasse LIKE '4%'" : "Schueler.Klasse <> '<AB>'");
    benchmark::DoNotOptimize(ds.recordCount());
  }
}

void BM_WalkPupilsReadingPhotos(benchmark::State& state) {
  db::Dataset ds(&pupils().conn);
  ds.setTable("Schueler");
  ds.open();
  for (auto _ : state) {
    qint64 bytes = 0;
    // One pass reads every photo: 5,000 × 30,720 bytes = 153,600,000 bytes.
    for (ds.first(); !ds.eof(); ds.next()) bytes += ds.asBlob("Bild").size();
    benchmark::DoNotOptimize(bytes);
  }
}

BENCHMARK(BM_OpenPupilTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPupilTableGridColumns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefilterPupilTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkPupilsReadingPhotos)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main, which runs the benchmarks named on the command line.
BENCHMARK_MAIN();
