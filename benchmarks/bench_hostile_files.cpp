// Hostile outside files of up to about 2 MB: each must be read or refused in well under two seconds,
// with time linear in its size. The argument is the number of repetitions of the hostile pattern (of a
// grade file: its entries; 20,000 are about 1.2 MB).
#include <benchmark/benchmark.h>

#include <QDomDocument>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "exchange/KLNotenImport.h"

#include "platform/files/Csv.h"
#include "platform/sys/XmlFile.h"
#include "platform/wp/Document.h"
#include "platform/wp/Format.h"

namespace {

// Long text in a table cell, broken up by control words.
QByteArray cellText(int n) {
  return "{\\rtf1\\ansi \\trowd\\cellx3000\\intbl A1\\cell B1" + QByteArray("\\cellx6000\\intbl Aellx3000").repeated(n) +
         "\\cell\\row}";
}

// Paragraph marks only.
QByteArray paragraphs(int n) { return "{\\rtf1 " + QByteArray("\\par").repeated(n) + "}"; }

QByteArray nested(int n) { return QByteArray("<a>").repeated(n) + QByteArray("</a>").repeated(n); }

void BM_RtfCellText(benchmark::State& state) {
  const QByteArray rtf = cellText(int(state.range(0)));
  for (auto _ : state) {
    wp::Document doc;
    benchmark::DoNotOptimize(wp::fromRtf(doc, rtf));
  }
  state.SetBytesProcessed(state.iterations() * rtf.size());
}
BENCHMARK(BM_RtfCellText)->Arg(5000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_RtfParagraphs(benchmark::State& state) {
  const QByteArray rtf = paragraphs(int(state.range(0)));
  for (auto _ : state) {
    wp::Document doc;
    benchmark::DoNotOptimize(wp::fromRtf(doc, rtf));
  }
  state.SetBytesProcessed(state.iterations() * rtf.size());
}
BENCHMARK(BM_RtfParagraphs)->Arg(50000)->Arg(200000)->Arg(500000)->Unit(benchmark::kMillisecond);

void BM_XmlNesting(benchmark::State& state) {
  const QByteArray xml = nested(int(state.range(0)));
  for (auto _ : state) {
    QDomDocument doc;
    QString error;
    benchmark::DoNotOptimize(sys::parseXml(xml, doc, error));
  }
}
BENCHMARK(BM_XmlNesting)->Arg(200)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_WpNativeNesting(benchmark::State& state) {
  const QByteArray xml = "<wpdoc>" + nested(int(state.range(0))) + "</wpdoc>";
  for (auto _ : state) {
    wp::Document doc;
    benchmark::DoNotOptimize(wp::loadNative(doc, xml));
  }
}
BENCHMARK(BM_WpNativeNesting)->Arg(49000)->Unit(benchmark::kMillisecond);

void BM_CsvEmptyLines(benchmark::State& state) {
  const QString text = QStringLiteral("Name;Vorname\n") + QString(int(state.range(0)), QLatin1Char('\n'));
  for (auto _ : state) {
    int records = 0;
    files::forEachCsvRecord(text, QStringLiteral(";"), [&records](const QStringList&) { return ++records > 0; });
    benchmark::DoNotOptimize(records);
  }
}
BENCHMARK(BM_CsvEmptyLines)->Arg(1 << 20)->Arg(48 << 20)->Unit(benchmark::kMillisecond);

// A grade file of text format A with that many entries, read into the staging file.
void BM_GradeFileRows(benchmark::State& state) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("noten.csv"));
  QFile f(file);
  f.open(QIODevice::WriteOnly);
  f.write("SNR;Name;Vorname;Geschlecht;Geburtsdatum;Klasse;SJ;HJ;FachKZ;FachName;Note;Text\r\n");
  for (int i = 0; i < state.range(0); ++i)
    f.write(QStringLiteral("%1;Şahin;Łucja;W;04.03.2012;7a;2023;1;DE;Deutsch;2;Liest gern.\r\n").arg(i).toUtf8());
  f.close();
  TNotenStaging staging;
  staging.create();
  for (auto _ : state) {
    staging.connection().exec(QStringLiteral("DELETE FROM KLW_Import_Notensammlung"));
    TNotenLeser leser;
    leser.Staging = &staging;
    benchmark::DoNotOptimize(NotenImportDatei(leser, file));
  }
  state.SetBytesProcessed(state.iterations() * QFileInfo(file).size());
}
BENCHMARK(BM_GradeFileRows)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ::benchmark::Initialize(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  return 0;
}
