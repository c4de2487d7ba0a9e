// Report cards of a class of 30 from one band template, appended into one prepared report and written
// to one PDF file: every card has a title part, a grade part and a long text part that splits onto a
// second page with a head that counts the card's own pages, and a closing part moved below the text.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include "platform/report/Output.h"
#include "platform/report/Report.h"

namespace {

constexpr int kPupils = 30;

// Title band on the first page only; the page header (firstPage="false") starts from a card's
// second page with its page number; the split text band lets Bemerkungen grow, and its shift items
// move down below the grown text.
const char* const kTemplate = R"(<report name="Zeugnis">
  <page size="A4" left="20" top="15" right="15" bottom="15">
    <band type="title" name="Kopfteil" height="62">
      <text name="Schule" x="0" y="0" width="175" height="8" size="14" bold="true" align="center">[Schule.Name]</text>
      <text x="0" y="9" width="175" height="5" size="8" align="center">Name und amtliche Bezeichnung der Schule</text>
      <text x="0" y="18" width="175" height="12" size="24" bold="true" align="center">Zeugnis</text>
      <text x="0" y="32" width="175" height="7" size="12" align="center">für <b>[Schueler.Vorname] [Schueler.Name]</b></text>
      <text x="0" y="40" width="175" height="6" align="center">geboren am [Schueler.Geburtsdatum]</text>
      <text x="0" y="48" width="175" height="6" align="center">Klasse [Schueler.Klasse]     Schuljahr 2026/27     1. Halbjahr</text>
      <line x="0" y="58" width="175" height="0" lineWidth="1"/>
    </band>
    <band type="pageHeader" name="Zeugniskopf" height="10" firstPage="false">
      <text x="0" y="0" width="130" height="6" size="9">Zeugnis für [Schueler.Vorname] [Schueler.Name]</text>
      <text x="130" y="0" width="45" height="6" size="9" align="right">Seite [REPORTPAGE#]</text>
      <line x="0" y="7" width="175" height="0"/>
    </band>
    <band type="masterData" name="Noten" height="8" rows="12">
      <text x="0" y="1" width="120" height="6" frame="bottom">[Fach]</text>
      <text x="125" y="1" width="50" height="6" align="center" frame="all" fill="#eeeeee">[Note]</text>
    </band>
    <band type="summary" name="Texte" height="60" split="true">
      <text name="Bemerkungen" x="0" y="4" width="175" height="10" stretch="grow" align="justify">[Schueler.Bemerkungen]</text>
      <text x="0" y="20" width="80" height="6" shift="true">Ort, den 30.01.2027</text>
      <line x="0" y="40" width="70" height="0" shift="true"/>
      <line x="105" y="40" width="70" height="0" shift="true"/>
      <text x="0" y="41" width="70" height="5" size="8" align="center" shift="true">Klassenleitung</text>
      <text x="105" y="41" width="70" height="5" size="8" align="center" shift="true">Schulleitung</text>
      <checkbox tag="1" x="0" y="50" width="4" height="4" checked="[Versetzt]" shift="true"/>
      <text x="6" y="50" width="60" height="5" shift="true">versetzt</text>
    </band>
    <band type="pageFooter" name="Fuss" height="6">
      <text x="0" y="0" width="175" height="5" size="7">Allgemeines Zeugnisformular</text>
    </band>
  </page>
</report>)";

// Twelve subjects to match the twelve rows of the Noten band.
const QStringList kSubjects{"Deutsch", "Mathematik", "Englisch", "Französisch", "Biologie", "Chemie",
                            "Physik",  "Geschichte", "Erdkunde", "Kunst",       "Musik",    "Sport"};

void BM_ReportCardsToPdf(benchmark::State& state) {
  // Parsed once before the timed loop, so the timing covers only filling, appending and PDF
  // export.
  report::Template layout;
  QString error;
  if (!report::Template::fromXml(kTemplate, layout, &error)) {
    state.SkipWithError(error.toStdString().c_str());
    return;
  }
  QTemporaryDir dir;
  const QString pdf = dir.filePath("Zeugnisse.pdf");
  // Forty copies of the two sentences make the text long enough to split the Texte band onto a
  // second page.
  const QString remarks = QStringLiteral(
                              "Sie arbeitet im Unterricht aufmerksam mit, bringt eigene Ideen ein und hilft anderen "
                              "gern. Ihre schriftlichen Arbeiten sind sorgfältig und vollständig. ")
                              .repeated(40);
  int pages = 0;
  for (auto _ : state) {
    // A new report in each iteration, so pages never pile up across iterations and the page
    // counter is one run's count of all 30 cards.
    report::Report r;
    r.setTemplate(layout);
    int pupil = 0, row = 0;
    // Captures pupil and row by reference, so each lookup answers for the card being prepared; it
    // must be set before the prepare loop. Unknown fields give nullopt.
    r.setTextValue([&](const QString& group, const QString& name, const report::Scope&) -> std::optional<QString> {
      if (group == QLatin1String("Schule")) return QStringLiteral("Gesamtschule am Stadtpark");
      if (group == QLatin1String("Schueler")) {
        if (name == QLatin1String("Vorname")) return QStringLiteral("Vorname %1").arg(pupil);
        if (name == QLatin1String("Name")) return QStringLiteral("Nachname");
        if (name == QLatin1String("Geburtsdatum")) return QStringLiteral("01.02.2012");
        if (name == QLatin1String("Klasse")) return QStringLiteral("8b");
        if (name == QLatin1String("Bemerkungen")) return remarks;
      }
      // row counts the Fach lookups of the current card and wraps every 12: lookups 0 to 11 give
      // Deutsch to Sport.
      if (name == QLatin1String("Fach")) return kSubjects[row++ % kSubjects.size()];
      // Grades stay in 1 to 6 and shift per pupil; e.g. row 3, pupil 4 gives 1 + 7 % 6 = 2.
      if (name == QLatin1String("Note")) return QString::number(1 + (row + pupil) % 6);
      if (name == QLatin1String("Versetzt")) return QStringLiteral("ja");
      return std::nullopt;
    });
    for (pupil = 0; pupil < kPupils; ++pupil) {
      // Reset per card so every card's subject list starts again at Deutsch.
      row = 0;
      // The flag is false only for pupil 0 and true for the other 29, matching the one prepared
      // report the cards are appended into.
      if (!r.prepare(pupil > 0)) state.SkipWithError(r.errorText().toStdString().c_str());
    }
    if (!report::exportPdf(r.prepared(), pdf, {}, &error)) state.SkipWithError(error.toStdString().c_str());
    // Read after the export, from the prepared report that was written out.
    pages = r.prepared().pageCount();
  }
  state.counters["pages"] = pages;
}
// Three iterations, each preparing 30 cards and writing one PDF.
BENCHMARK(BM_ReportCardsToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // Offscreen is set only when no platform is given, so an explicit QT_QPA_PLATFORM is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // A GUI application without widgets: the report renders and exports to PDF on its own.
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
