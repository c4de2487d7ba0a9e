#pragma once
// The program as a benchmark needs it: the single instances and a data module, with the settings and
// the data file in a temporary folder that lives for the whole run.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include "core/Data.h"
#include "app/KLInstances.h"

namespace bench {

struct Program {
  QTemporaryDir dir;
  QString file;  // <dir>/Schule.klwkd, not created here

  Program() {
    qputenv("XDG_CONFIG_HOME", QDir(dir.path()).filePath("config").toUtf8());
    CreateSingleInstances(QDir(dir.path()).filePath("Programm/klw"));
    dmData = new TdmData;
    file = QDir(dir.path()).filePath("Schule.klwkd");
  }
};

// Runs the benchmarks named on the command line, then closes the file and frees the single instances.
inline int runAndFree(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (dmData) dmData->DBClose();
  delete dmData;
  dmData = nullptr;
  FreeSingleInstances();
  return 0;
}

}  // namespace bench
