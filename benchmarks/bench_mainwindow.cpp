// The main window over a data file of 5,000 pupils (every tenth with a 20 KB photo): opening the file
// until the grid is painted (DBOpen, RefreshMainWindow, a paint of the window), and re-filtering the
// grid on a keystroke in the search box until it is painted again. Targets: open under 0.5 s, a
// keystroke under 30 ms (median of the repetitions). Runs offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTableView>
#include <QTemporaryDir>

#include "benchmarks/BenchPupils.h"
#include "core/Data.h"
#include "core/KLDB.h"
#include "app/KLInstances.h"
#include "core/KLProg.h"
#include "app/fMain.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/sys/Locale.h"

namespace {

constexpr int kPupils = 5000;
const QString kPassword = QStringLiteral("Bench-Kennwort");

// The single instances, a data module, the file and the main window, made once for the whole run.
struct BenchWindow {
  QTemporaryDir dir;
  QString file;
  TfrmMain* window = nullptr;
  QLineEdit* filter = nullptr;

  BenchWindow() {
    qputenv("XDG_CONFIG_HOME", QDir(dir.path()).filePath("config").toUtf8());
    CreateSingleInstances(QDir(dir.path()).filePath("Programm/klw"));
    dmData = new TdmData;
    file = QDir(dir.path()).filePath("Schule.klwkd");
    fill();
    window = new TfrmMain;
    window->resize(1280, 800);
    window->show();
    klProg->AFileName = file;
    dmData->DBOpen(kPassword);  // the first open also fills the default lists
    dmData->tbSchueler.setIndexFieldNames(QStringLiteral("Name;Vorname"));
    window->RefreshMainWindow();
    filter = window->findChild<QLineEdit*>(QStringLiteral("eFilter"));
  }

  ~BenchWindow() {
    window->close();
    delete window;
    delete dmData;
    dmData = nullptr;
    FreeSingleInstances();
  }

  void fill() {
    db::Connection c;
    c.open(file, kPassword, true);
    ExecSQLResourceConn(QStringLiteral("SQL_SQLite_KD_CreateTables"), c);
    ExecSQLResourceConn(QStringLiteral("SQL_SQLite_CreateTables_Einstellungen"), c);
    c.begin();
    db::Query pupil(&c, QStringLiteral("INSERT INTO Schueler (%1, Schulform, M, MLock, NV, MIK, Bild, Bemerkung) "
                                       "VALUES (%2, 'GS', :M, :L, 0, 0, :Bild, :Bem)")
                            .arg(bench::kPupilColumns, bench::kPupilParams));
    QByteArray photo(20 * 1024, Qt::Uninitialized);
    for (char& b : photo) b = char(QRandomGenerator::global()->bounded(256));
    for (int i = 0; i < kPupils; ++i) {
      bench::bindPupil(pupil, i);
      if (i % 50 == 0) pupil.setParam("Klasse", "<AB>");  // a few leavers
      pupil.setParam("M", i % 7 == 0);
      pupil.setParam("L", i % 11 == 0);
      pupil.setParam("Bild", i % 10 == 0 ? QVariant(photo) : QVariant());
      pupil.setParam("Bem", QString("Bemerkung zu Schüler %1").arg(i));
      pupil.execute();
    }
    c.commit();
  }

  // What the user waits for: the window painted.
  void paint() {
    QApplication::processEvents();
    benchmark::DoNotOptimize(window->grab());
  }
};

// Freed by main while the application object still exists.
BenchWindow* gBench = nullptr;

BenchWindow& bench() {
  if (!gBench) gBench = new BenchWindow;
  return *gBench;
}

void BM_OpenToPaintedGrid(benchmark::State& state) {
  BenchWindow& b = bench();
  for (auto _ : state) {
    state.PauseTiming();
    dmData->DBClose();
    b.window->RefreshMainWindow();
    QApplication::processEvents();
    state.ResumeTiming();
    dmData->DBOpen(kPassword);
    b.window->RefreshMainWindow();
    b.paint();
  }
  const int rows = b.window->findChild<QTableView*>(QStringLiteral("dbgDaten"))->model()->rowCount();
  if (!klProg->DBOpen || rows != kPupils) state.SkipWithError("Datei nicht geöffnet");
  state.counters["pupils"] = rows;
}

// One keystroke: the search box's change handler re-reads the pupils, the grid is painted. Argument:
// the keystroke, 0 to 3 narrow the list letter by letter, 4 (Backspace on a single letter) brings back
// every pupil.
void BM_FilterKeystroke(benchmark::State& state) {
  BenchWindow& b = bench();
  if (!klProg->DBOpen) dmData->DBOpen(kPassword);
  b.window->RefreshMainWindow();
  struct Stroke {
    QString before;
    int key;
    QString text;
  };
  const Stroke strokes[] = {{"", 0, "M"},
                            {"M", 0, "ü"},
                            {"Mü", 0, "l"},
                            {"Mül", 0, "l"},
                            {"M", Qt::Key_Backspace, ""}};
  const Stroke& s = strokes[state.range(0)];
  int rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    b.filter->setText(s.before);
    b.paint();
    state.ResumeTiming();
    QKeyEvent key(QEvent::KeyPress, s.key, Qt::NoModifier, s.text);
    QApplication::sendEvent(b.filter, &key);
    b.paint();
    rows = dmData->tbSchueler.recordCount();
  }
  state.counters["rows_last"] = rows;
}

BENCHMARK(BM_OpenToPaintedGrid)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_FilterKeystroke)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(7)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  sys::initLocale();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete gBench;
  return 0;
}
