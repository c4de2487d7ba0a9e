// A school's grade take-over as the office makes it: 24 per-class data files (25 pupils each, 8,700
// grade entries in all) come back from the teachers and are read one after the other in the grade
// import window, all rows marked and taken over into the school's data file of 600 pupils. Timed as a
// whole (reading and take-over of the 24 files) and by its two parts. Goal: the whole under 3 s.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

#include "benchmarks/BenchProgram.h"
#include "benchmarks/BenchPupils.h"
#include "core/KLProg.h"
#include "core/fKLPasswordGetSQLite.h"
#include "exchange/KLNotenExport.h"
#include "exchange/fNotensammlungImport.h"
#include "platform/db/Query.h"
#include "platform/ui/Prompt.h"

namespace {

constexpr int kSchueler = 600;
constexpr int kKlassen = 24;
constexpr int kSJ = 2026;
const QString kPassword = QStringLiteral("Bench-Kennwort");
const QString kKlassenKennwort = QStringLiteral("Klassen-Kennwort");
const char* const kFaecher[] = {"DE", "MA", "EN", "SU", "RE", "KU", "MU", "SP", "TE", "HW", "BI", "AV", "SV", "FTG"};

// Answers the window's file dialog and password prompt and runs the window through AModal.
class BenchPrompter : public ui::AnsweringPrompter {
 public:
  QStringList Dateien;
  std::function<int(QDialog&)> Modal;
  QStringList openFileNames(const ui::FileDialog&) override { return Dateien; }
  int runModal(QDialog& d) override {
    if (auto* kennwort = qobject_cast<TfrmKLPasswordGetSQLite*>(&d)) {
      kennwort->findChild<QLineEdit*>()->setText(kKlassenKennwort);
      return ui::mrOk;
    }
    return Modal ? Modal(d) : ui::mrCancel;
  }
};

struct BenchSchule : bench::Program {
  QStringList Klassendateien;
  int Eintraege = 0;

  BenchSchule() {
    db::Connection c;
    c.open(file, kPassword, true);
    bench::writePupils(c, kSchueler);
    // Six levels of four classes each.
    c.exec(QStringLiteral("UPDATE Schueler SET Stufe=1+(ID-1)%6, Klasse=(1+(ID-1)%6) || char(97+((ID-1)/6)%4)"));
    c.close();
    klProg->AFileName = file;
    dmData->DBOpen(kPassword);
    // The grades the teachers entered, written into their class files, and gone from the school's file.
    db::Connection& s = dmData->DBConnection;
    s.begin();
    db::Query q(&s, QStringLiteral("INSERT INTO Notensammlung (SID, SJ, HJ, FachKZ, Note, Text, Art) "
                                   "VALUES (:SID, :SJ, 1, :Fach, :Note, :Text, 10)"));
    for (int sid = 1; sid <= kSchueler; ++sid) {
      int f = 0;
      for (const char* fach : kFaecher) {
        q.setParam("SID", sid);
        q.setParam("SJ", kSJ);
        q.setParam("Fach", QString::fromLatin1(fach));
        q.setParam("Note", QString::number(1 + (sid + f++) % 5));
        q.setParam("Text", QVariant());
        q.execute();
      }
      if (sid % 2 == 0) {
        q.setParam("Fach", QStringLiteral("Bemerkungen"));
        q.setParam("Note", QVariant());
        q.setParam("Text", QStringLiteral("Arbeitet aufmerksam mit und hilft anderen gern."));
        q.execute();
      }
    }
    s.commit();
    QStringList klassen;
    for (int k = 0; k < kKlassen; ++k) klassen << QStringLiteral("%1%2").arg(1 + k % 6).arg(QChar('a' + k / 6));
    const QStringList namen = KladdeDateinamen(klassen, kSJ, 1);
    for (int k = 0; k < kKlassen; ++k) {
      const QString ziel = QDir(dir.path()).filePath(namen[k]);
      QStringList fehler;
      if (!ExportKladdedatei(ziel, kKlassenKennwort, klassen[k], QString(), fehler))
        qFatal("Klassendatei nicht geschrieben: %s", qPrintable(fehler.join(QLatin1Char('\n'))));
      Klassendateien << ziel;
    }
    db::Query n(&s, QStringLiteral("SELECT COUNT(*) FROM Notensammlung"));
    n.open();
    Eintraege = int(n.valueAt(0).toLongLong());
    zuruecksetzen();
  }

  void zuruecksetzen() { dmData->DBConnection.exec(QStringLiteral("DELETE FROM Notensammlung")); }
};

BenchSchule& schule() {
  static BenchSchule s;
  return s;
}

struct Zeiten {
  qint64 lesen = 0, markieren = 0, uebernehmen = 0;
  int uebernommen = 0;
};

// Class files through the window: read, all marked, all taken over.
void klassendateien(BenchPrompter& p, const QStringList& ADateien, Zeiten& AZeiten) {
  p.Dateien = ADateien;
  p.Modal = [&AZeiten](QDialog& d) {
    auto& w = static_cast<TfrmNotensammlungImport&>(d);
    QElapsedTimer uhr;
    uhr.start();
    w.btnDatei->click();
    AZeiten.lesen += uhr.nsecsElapsed();
    uhr.restart();
    w.btnAlle->click();
    AZeiten.markieren += uhr.nsecsElapsed();
    uhr.restart();
    w.btnAlleUebernehmen->click();
    AZeiten.uebernehmen += uhr.nsecsElapsed();
    AZeiten.uebernommen += w.Uebernommen();
    w.btnSchliessen2->click();
    return d.result();
  };
  TfrmNotensammlungImport frm;
  frm.execute(QString());
}

// AEinzeln: one window per class file, else all files in one window.
void schuluebernahme(benchmark::State& state, bool AEinzeln) {
  BenchSchule& s = schule();
  BenchPrompter p;
  ui::Prompter* vorher = ui::setPrompter(&p);
  Zeiten z;
  for (auto _ : state) {
    z = {};
    if (AEinzeln)
      for (const QString& datei : s.Klassendateien) klassendateien(p, {datei}, z);
    else
      klassendateien(p, s.Klassendateien, z);
    state.PauseTiming();
    if (z.uebernommen != s.Eintraege) state.SkipWithError("nicht alle Einträge übernommen");
    s.zuruecksetzen();
    state.ResumeTiming();
  }
  ui::setPrompter(vorher);
  state.counters["Dateien"] = double(s.Klassendateien.size());
  state.counters["Eintraege"] = z.uebernommen;
  state.counters["Lesen_ms"] = double(z.lesen) / 1e6;
  state.counters["Markieren_ms"] = double(z.markieren) / 1e6;
  state.counters["Uebernehmen_ms"] = double(z.uebernehmen) / 1e6;
}

void BM_Schuluebernahme(benchmark::State& state) { schuluebernahme(state, false); }
void BM_SchuluebernahmeEinzeln(benchmark::State& state) { schuluebernahme(state, true); }

// Processor time of the whole process: the keys are derived on worker threads.
BENCHMARK(BM_Schuluebernahme)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_SchuluebernahmeEinzeln)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // KLW_BENCH_DATEIEN_NACH=<folder>: only makes the school's file (without the grades) and its class
  // files and copies them there, to try the take-over by hand. Passwords: Bench-Kennwort, Klassen-Kennwort.
  const QString nach = qEnvironmentVariable("KLW_BENCH_DATEIEN_NACH");
  if (!nach.isEmpty()) {
    BenchSchule& s = schule();
    dmData->DBClose();
    QDir().mkpath(nach);
    for (const QString& datei : QStringList{s.file} + s.Klassendateien)
      if (!QFile::copy(datei, QDir(nach).filePath(QFileInfo(datei).fileName()))) qFatal("nicht kopiert: %s", qPrintable(datei));
    delete dmData;
    dmData = nullptr;
    FreeSingleInstances();
    return 0;
  }
  return bench::runAndFree(argc, argv);
}
