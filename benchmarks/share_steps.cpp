// The steps a teacher takes with a school's data file, timed in the folder given: open, the grade entry
// opened at a subject (every pupil's row), saving 25 grades in one commit, the overview of a class, a
// backup into the same folder (the file closed, copied, checked and opened again) and the close.
// benchmarks/share_steps.sh runs it on the local disk and on a share with added latency and prints the
// ratio per step.
//   share_steps FOLDER [REPEATS [keep]]   prints "step seconds round-trips bytes" per line, the median
//   of REPEATS runs (default 3); with "keep" the school stays in FOLDER as Schule-Messung.klwkd (password
//   "Bench-Kennwort"). The round trips and bytes over the network come from the file that
//   KLW_SHARE_COUNT names (scripts/slow-share's proxy.count); without it they are 0.
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTableWidget>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

#include "benchmarks/BenchGrades.h"
#include "benchmarks/BenchProgram.h"
#include "core/Data.h"
#include "core/KLProg.h"
#include "grades/KLNotensammlung.h"
#include "school/klSchuleSchule.h"
#include "windows/grades/fNoteneingabe.h"
#include "windows/grades/fNotentabelle.h"
#include "platform/db/FileKeyChange.h"

namespace {

// A school of 600 pupils in classes of 30 (1a, 1b, ...).
constexpr int kPupils = 600;
const QString kPassword = QStringLiteral("Bench-Kennwort");

// The proxy's round trips and bytes so far; zeros without it.
struct Netz {
  qint64 turns = 0, bytes = 0;
};
Netz netzJetzt() {
  Netz n;
  const QByteArray path = qgetenv("KLW_SHARE_COUNT");
  if (path.isEmpty()) return n;
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return n;
  qint64 werte[2] = {0, 0};
  if (::pread(fd, werte, sizeof werte, 0) == sizeof werte) n = {werte[0], werte[1]};
  ::close(fd);
  return n;
}

struct Messung {
  double seconds;
  Netz netz;
};

Messung measure(const std::function<void()>& AStep) {
  const Netz vorher = netzJetzt();
  QElapsedTimer t;
  t.start();
  AStep();
  const double s = double(t.nsecsElapsed()) / 1e9;
  // The proxy counts a packet when it arrives, before its delay: what the step sent is counted.
  const Netz nachher = netzJetzt();
  return {s, {nachher.turns - vorher.turns, nachher.bytes - vorher.bytes}};
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "share_steps FOLDER [REPEATS]\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const int repeats = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
  const bool keep = argc > 3 && QByteArray(argv[3]) == "keep";
  bench::Program program;
  // The school is made on the local disk and copied into the folder, as it would lie on the share.
  bench::fillGradeFile(program.file, kPassword, kPupils, true);
  const QString file = QDir(folder).filePath(QStringLiteral("Schule-Messung.klwkd"));
  const QString backup = QDir(folder).filePath(QStringLiteral("Schule-Messung-Sicherung.klwkd"));
  QFile::remove(file);
  QFile::remove(backup);
  if (!QFile::copy(program.file, file)) {
    std::fprintf(stderr, "cannot copy the school into %s\n", argv[1]);
    return 1;
  }
  klProg->AFileName = file;
  dmData->DBOpen(kPassword);  // the first open fills the default lists and subjects
  dmData->DBClose();

  std::map<std::string, std::vector<Messung>> times;
  const std::vector<std::string> order{"open", "grade-entry", "grade-save", "overview", "backup", "close"};
  for (int run = 0; run < repeats; ++run) {
    times["open"].push_back(measure([&] { dmData->DBOpen(kPassword); }));
    if (!klProg->DBOpen) {
      std::fprintf(stderr, "the file did not open\n");
      return 1;
    }
    klSchule->Schuljahr = QStringLiteral("%1/%2").arg(bench::kGradeSJ).arg(bench::kGradeSJ + 1);
    klSchule->Halbjahr = 2;
    Auswahlfach = QStringLiteral("DE = Deutsch [PF]");
    times["grade-entry"].push_back(measure([&] {
      // The program's silent prompter ends the modal run at once: the window opened at the subject.
      TfrmNoteneingabe frm;
      frm.execute();
    }));
    times["grade-save"].push_back(measure([&] {
      // 25 grades of class 1a typed in the grade entry and saved with one commit.
      dmData->DBConnection.begin();
      for (int sid = 1; sid <= 25; ++sid) {
        TKLNotensammlung& ns = *klNotensammlung;
        ns.ReadANote(bench::kGradeSJ, 2, sid, QStringLiteral("DE"));
        ns.ANote.Note = QString::number(1 + (sid + run) % 6);
        ns.AddANote();
      }
      dmData->DBConnection.commit();
    }));
    times["overview"].push_back(measure([&] {
      dmData->ADBFilterStr = QStringLiteral("klasse: 1a");
      TfrmNotentabelle frm;
      frm.resize(1280, 800);
      frm.show();
      frm.FillGruppe(bench::kGradeSJ, 1);
      frm.grab();
      dmData->ADBFilterStr.clear();
    }));
    times["backup"].push_back(measure([&] {
      // As the backup command does it: checked open, closed, copied and checked, opened again.
      db::readsBroken(dmData->DBConnection);
      dmData->DBClose();
      db::copyDatabaseFile(file, kPassword, backup);
      dmData->DBOpen(kPassword);
    }));
    times["close"].push_back(measure([&] { dmData->DBClose(); }));
  }
  for (const std::string& step : order) {
    std::vector<Messung>& t = times[step];
    std::sort(t.begin(), t.end(), [](const Messung& a, const Messung& b) { return a.seconds < b.seconds; });
    const Messung& m = t[t.size() / 2];
    std::printf("%s %.3f %lld %lld\n", step.c_str(), m.seconds, static_cast<long long>(m.netz.turns),
                static_cast<long long>(m.netz.bytes));
  }
  if (!keep) QFile::remove(file);
  QFile::remove(backup);
  delete dmData;
  dmData = nullptr;
  FreeSingleInstances();
  return 0;
}
