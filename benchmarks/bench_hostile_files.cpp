// Hostile outside files of up to about 2 MB: each must be read or refused in well under two seconds,
// with time linear in its size. The argument is the number of repetitions of the hostile pattern (of a
// grade file: its entries; 20,000 are about 1.2 MB).
#include <benchmark/benchmark.h>

#include <QDomDocument>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <functional>

#include "exchange/KLNotenImport.h"

#include "platform/files/Csv.h"
#include "platform/files/WorkbookReader.h"
#include "platform/files/ZipArchive.h"
#include "platform/sys/XmlFile.h"
#include "platform/wp/Document.h"
#include "platform/wp/Format.h"
#include "tests/support/RawWorkbook.h"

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

// Small .xlsx files of many flat elements (the shapes of scripts/make-hostile-files), read as the
// imports read them. Before the workbook reader had its own XML scanner -> after, on a machine loaded
// by other builds (load 9-12): this benchmark's CPU time per read, then scripts/measure-readers' CPU
// seconds and peak MB of the whole reading program (about 0.2 s and 27 MB of it its start):
//   a million shared strings (42 KB)             1406 -> 205-276 ms;  1.46-2.50 s, 141 MB -> 0.39-0.77 s, 47 MB
//   3 million empty strings (23 KB, refused)      912 -> 157-303 ms;  0.95-1.90 s, 112 MB -> 0.41-0.83 s, 54 MB
//   800,000 hidden-column ranges (83 KB)         1263 -> 166-170 ms;  1.22-2.28 s, 103 MB -> 0.41-0.91 s, 50 MB
//   1.5 million cells in a row (44 KB, refused)   557 -> 135-166 ms;  0.57-1.05 s,  88 MB -> 0.38-0.68 s, 45 MB
//   1.7 million cell styles (75 KB)              1623 -> 176-324 ms;  1.22-2.19 s, 124 MB -> 0.42-1.29 s, 65 MB
// Shared strings in other encodings, converted to UTF-8 first instead of read by QXmlStreamReader
// (load 9-14; the whole program for the same shapes of scripts/make-hostile-files at these counts):
//   900,000 in ISO-8859-1 (38 KB)           1272-1680 -> 226-845 ms;  1.46-1.93 s, 140 MB -> 0.77-1.14 s, 84 MB
//   600,000 in UTF-16 (60 KB)                 603-722 -> 300-619 ms;  1.02-1.49 s, 106 MB -> 0.64-0.93 s, 74 MB
enum class Mappe { GeteilteTexte, LeereTexte, VersteckteSpalten, ZeileOhneBezuege, Zellformate, Latin1, Utf16 };

// The workbook at APath with its part AName as AChange leaves it.
void teilAendern(const QString& APath, const QString& AName, const std::function<void(QByteArray&)>& AChange) {
  files::ZipReader zip;
  zip.open(APath);
  test::ZipEntries entries;
  for (int i = 0; i < zip.count(); ++i) {
    QByteArray data;
    zip.read(i, data, 32 << 20);
    if (zip.name(i) == AName) AChange(data);
    entries.append({zip.name(i), data});
  }
  zip.close();
  test::writeZip(APath, entries);
}

QString mappe(const QTemporaryDir& ADir, Mappe AForm) {
  const QString path = ADir.filePath(QStringLiteral("mappe.xlsx"));
  const QByteArray a1 = "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData>";
  switch (AForm) {
    case Mappe::GeteilteTexte:
      test::writeRawXlsx(path, QStringLiteral("A"), a1, QByteArray("<si><t>a</t></si>").repeated(1000000));
      break;
    case Mappe::LeereTexte:
      test::writeRawXlsx(path, QStringLiteral("A"), a1, QByteArray("<si/>").repeated(3000000));
      break;
    case Mappe::VersteckteSpalten:
      test::writeRawXlsx(path, QStringLiteral("A"),
                         "<cols>" + QByteArray("<col min=\"1\" max=\"256\" hidden=\"1\"/>").repeated(800000) + "</cols>" + a1,
                         "<si><t>x</t></si>");
      break;
    case Mappe::ZeileOhneBezuege:
      test::writeRawXlsx(path, QStringLiteral("A"), "<sheetData><row>" + QByteArray("<c><v>1</v></c>").repeated(1500000) +
                                                        "</row></sheetData>");
      break;
    case Mappe::Zellformate: {
      const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
      test::writeRawXlsx(path, QStringLiteral("A"), a1, "<si><t>x</t></si>");
      // The same workbook with styles of 1.7 million cell formats.
      teilAendern(path, QStringLiteral("xl/styles.xml"), [&](QByteArray& AData) {
        AData = "<styleSheet " + ns + "><cellXfs>" + QByteArray("<xf numFmtId=\"0\"/>").repeated(1700000) +
                "</cellXfs></styleSheet>";
      });
      break;
    }
    // Within the unpacked bound with their UTF-8 beside them.
    case Mappe::Latin1:
      test::writeRawXlsx(path, QStringLiteral("A"), a1, QByteArray("<si><t>\xE4</t></si>").repeated(900000));
      teilAendern(path, QStringLiteral("xl/sharedStrings.xml"),
                  [](QByteArray& AData) { AData.prepend("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"); });
      break;
    case Mappe::Utf16:
      test::writeRawXlsx(path, QStringLiteral("A"), a1, QByteArray("<si><t>ä</t></si>").repeated(600000));
      teilAendern(path, QStringLiteral("xl/sharedStrings.xml"), [](QByteArray& AData) {
        const QString text = QString::fromUtf8(AData);
        AData = QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
      });
      break;
  }
  return path;
}

void BM_WorkbookShapes(benchmark::State& state, Mappe AForm) {
  QTemporaryDir dir;
  const QString path = mappe(dir, AForm);
  for (auto _ : state) {
    QList<files::WorkbookRow> rows;
    files::WorkbookInfo info;
    QString error;
    benchmark::DoNotOptimize(files::readWorkbook(path, QString(), rows, &error, 10002, 256, &info));
  }
}
BENCHMARK_CAPTURE(BM_WorkbookShapes, shared_strings_1m, Mappe::GeteilteTexte)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WorkbookShapes, empty_strings_3m, Mappe::LeereTexte)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WorkbookShapes, hidden_columns_800k, Mappe::VersteckteSpalten)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WorkbookShapes, row_without_references_1_5m, Mappe::ZeileOhneBezuege)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WorkbookShapes, cell_styles_1_7m, Mappe::Zellformate)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WorkbookShapes, latin1_strings_900k, Mappe::Latin1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WorkbookShapes, utf16_strings_600k, Mappe::Utf16)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ::benchmark::Initialize(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  return 0;
}
