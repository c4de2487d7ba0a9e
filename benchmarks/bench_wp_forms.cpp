// A word-processor form with a grade table of 40 rows: loaded from our format, merged for one pupil,
// and the same form read from RTF, as serial printing does for every pupil of a class.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTextCursor>
#include <QTextTable>

#include "platform/wp/Document.h"
#include "platform/wp/Format.h"

namespace {

// Each row holds two subject/grade pairs across four columns, so 40 rows give 80 pairs, numbered 0
// to 79.
constexpr int kRows = 40;

QByteArray nativeForm() {
  wp::Document doc;
  QTextCursor c(doc.body());
  c.insertText(QStringLiteral("Zeugnis für "));
  doc.insertField(c, wp::FieldKind::Merge, QStringLiteral("Schueler.Vorname"), QString());
  c.insertBlock();
  QTextTable* table = doc.insertTable(c, kRows, {60, 25, 60, 25});
  for (int r = 0; r < kRows; ++r)
    for (int k = 0; k < 4; ++k) {
      QTextCursor cell = table->cellAt(r, k).firstCursorPosition();
      // Even columns get the subject text and odd columns a merge field. Both take the index r*2 +
      // k/2, so row 3 gives "Fach 6"/"Note_6" and "Fach 7"/"Note_7".
      if (k % 2 == 0)
        cell.insertText(QStringLiteral("Fach %1").arg(r * 2 + k / 2));
      else
        doc.insertField(cell, wp::FieldKind::Merge, QStringLiteral("Note_%1").arg(r * 2 + k / 2), QString());
    }
  return wp::saveNative(doc);
}

void BM_LoadForm(benchmark::State& state) {
  // The form is built and saved once, outside the timed loop, so only loading is measured.
  const QByteArray data = nativeForm();
  for (auto _ : state) {
    wp::Document doc;
    benchmark::DoNotOptimize(wp::loadNative(doc, data));
  }
}
BENCHMARK(BM_LoadForm)->Unit(benchmark::kMillisecond);

void BM_LoadAndMergeForm(benchmark::State& state) {
  const QByteArray data = nativeForm();
  for (auto _ : state) {
    wp::Document doc;
    wp::loadNative(doc, data);
    // Fields named "Note…" become "2"; every other field, such as Schueler.Vorname, is filled with
    // its own name.
    doc.merge([](const QString& name, const QString&) { return name.startsWith(QLatin1String("Note")) ? QStringLiteral("2") : name; });
    benchmark::DoNotOptimize(doc.pageCount());
  }
}
BENCHMARK(BM_LoadAndMergeForm)->Unit(benchmark::kMillisecond);

void BM_ReadRtfForm(benchmark::State& state) {
  wp::Document source;
  // The RTF comes from a form reloaded from the native format and is made once, before timing
  // starts.
  wp::loadNative(source, nativeForm());
  const QByteArray rtf = wp::toRtf(source);
  for (auto _ : state) {
    wp::Document doc;
    benchmark::DoNotOptimize(wp::fromRtf(doc, rtf));
  }
}
BENCHMARK(BM_ReadRtfForm)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform lets QGuiApplication start without a display; a platform already set in
  // the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
