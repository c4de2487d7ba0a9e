// The print preview of selection lists and settings, run through the settings store on a real data file.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QPushButton>
#include <QRegularExpression>

#include "core/Data.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "core/fKLAuswahldatenDBPrint.h"
#include "platform/report/PreviewWidget.h"
#include "tests/support/FakeOpener.h"
#include "tests/support/OpenFileFixture.h"
#include "tests/support/PdfTools.h"
#include "tests/support/ScriptedPrompter.h"

namespace {

// Fixture on an open data file from OpenFileFixture, which supplies dir and klOptions. The
// prompter scripts the modal preview and the file question, so no test waits for a user.
class AuswahldatenPrint : public test::OpenFileFixture {
 protected:
  // A default list and settings of several types, as a data file has them.
  void fill() {
    // Fills the categories STAAT, Schule, 2024-2025-1 and PROTOKOLL, whose rows the later checks
    // look for.
    ASSERT_TRUE(klOptions->AuswahldatenImportFromResTXT("TXT_VorgabeSTAAT", "STAAT", 0));
    ASSERT_TRUE(klOptions->WriteDBInteger("Schule", "Klassenzahl", 12));
    ASSERT_TRUE(klOptions->WriteDBBool("Schule", "Ganztagsschule", true));
    ASSERT_TRUE(klOptions->WriteDBBool("Schule", "Hort", false));
    // One date-time at midnight and one at 12:30, so the checks below can show that the time is
    // printed only when it is not midnight.
    ASSERT_TRUE(klOptions->WriteDBDateTime("2024-2025-1", "Beginn", QDateTime(QDate(2024, 8, 1), QTime(0, 0))));
    ASSERT_TRUE(
        klOptions->WriteDBDateTime("2024-2025-1", "Notenschluss", QDateTime(QDate(2025, 1, 17), QTime(12, 30))));
    ASSERT_TRUE(klOptions->WriteDBString("PROTOKOLL", "2024-09-02 08:15", "Datensicherung"));
    // The DATEI category holds the file's own entries, which every test here expects to be left
    // out of the print.
    ASSERT_TRUE(klOptions->WriteDBString("DATEI", "Kennung", "nur-in-der-Datei"));
  }

  // Rows of a category printed, as "code=text", from the preview's prepared pages.
  static QStringList printedRows(const report::PreviewWindow& w) {
    // Pairs the i-th object named Name with the i-th object named Bezeichnung on the same page, so
    // code and text of one row stay together.
    const report::PreparedReport& r = *w.report();
    QStringList rows;
    // Walks every prepared page, so rows that continue onto later pages are collected too, in page
    // order.
    for (int p = 0; p < r.pageCount(); ++p) {
      const QList<int> names = r.objectsNamed(p, "Name"), texts = r.objectsNamed(p, "Bezeichnung");
      for (int i = 0; i < names.size(); ++i)
        rows << r.page(p).objects[names[i]].text() + "=" + r.page(p).objects[texts.value(i)].text();
    }
    return rows;
  }
  // Category headers in page order, repetitions included.
  static QStringList printedCategories(const report::PreviewWindow& w) {
    const report::PreparedReport& r = *w.report();
    QStringList out;
    for (int p = 0; p < r.pageCount(); ++p)
      for (int i : r.objectsNamed(p, "Kategorie")) out << r.page(p).objects[i].text();
    return out;
  }

  test::ScriptedPrompter prompter;
};

// Prints all categories, saves them to a PDF and checks the preview window, the grouping by
// category, how each kind of value is formatted, the footer and the PDF's metadata.
TEST_F(AuswahldatenPrint, EverySettingButTheFilesOwnPrintsToEinstellungenPdfGroupedByCategory) {
  fill();
  test::FakeOpener opener;
  const QString pdf = dir.file("Ausgabe/Einstellungen.pdf");
  QDir().mkpath(dir.file("Ausgabe"));
  int pages = 0;
  QStringList rows, categories;
  QString footer;
  // The modal hook runs while the preview is open, so everything the test needs from the window is
  // copied into locals here before the PDF button is clicked.
  prompter.modal([&](QDialog& d) {
    auto& w = dynamic_cast<TfrmKLAuswahldatenDBPrint&>(d);
    footer = w.report()->page(0).objects.value(w.report()->objectsNamed(0, "Programm").value(0)).text();
    EXPECT_EQ(w.windowTitle(), "Druckvorschau");
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
    // The status must count exactly one entry fewer than the store holds in all categories, which
    // is the single DATEI entry that fill writes.
    EXPECT_EQ(w.statusText(), QString::number(klOptions->CountEinstellungenKategorie("<ALLE>") - 1) + " Einträge");
    pages = w.preview()->pageCount();
    EXPECT_EQ(w.preview()->activeFrameColor(), QColor(Qt::red));
    rows = printedRows(w);
    categories = printedCategories(w);
    w.findChild<QPushButton*>("btPdf")->click();
    EXPECT_NE(w.result(), QDialog::Accepted);  // a written PDF leaves the preview open for printing
    return w.result();
  });
  // Scripts the answer to the save-file question; the Ausgabe folder is created beforehand, so the
  // PDF can be written there.
  prompter.file(pdf);
  ASSERT_TRUE(klOptions->AuswahldatenPrint(""));

  EXPECT_TRUE(prompter.last().content.endsWith("|Einstellungen.pdf"));
  EXPECT_FALSE(prompter.waitShown());
  ASSERT_GT(pages, 1);
  // The written PDF must have as many pages as the preview showed, and the opener must be asked to
  // open exactly that file, once.
  EXPECT_EQ(test::pdfPages(pdf), pages);
  EXPECT_EQ(opener.opened(), QStringList{pdf});

  // Categories in order, each header repeated on the pages its rows continue on; DATEI left out.
  categories.removeDuplicates();
  // The expected order follows a case-sensitive character comparison: digits come before capitals,
  // and "STAAT" comes before "Schule" because 'T' sorts before 'c'.
  EXPECT_EQ(categories, (QStringList{"2024-2025-1", "PROTOKOLL", "STAAT", "Schule"}));
  // A true boolean prints as X and a false one as empty text, an integer as its digits, and a date
  // as dd.MM.yyyy with hh:mm:ss added only when the time is not midnight.
  EXPECT_TRUE(rows.contains("Ganztagsschule=X"));
  EXPECT_TRUE(rows.contains("Hort="));
  EXPECT_TRUE(rows.contains("Klassenzahl=12"));
  EXPECT_TRUE(rows.contains("Beginn=01.08.2024"));
  EXPECT_TRUE(rows.contains("Notenschluss=17.01.2025 12:30:00"));
  // A PROTOKOLL entry shows its name, a timestamp text, as the code and the stored string as the
  // text.
  EXPECT_TRUE(rows.contains("2024-09-02 08:15=Datensicherung"));
  EXPECT_FALSE(rows.contains("Kennung=nur-in-der-Datei"));

  const QString text = test::pdfText(pdf);
  EXPECT_TRUE(text.contains("Einstellungen KLW-Programm"));
  EXPECT_TRUE(text.contains("daten.klwkd"));
  // The patterns end at the line break, so a false boolean must leave nothing but optional spaces
  // after its name.
  EXPECT_TRUE(text.contains(QRegularExpression("Ganztagsschule\\s+X\\n")));
  EXPECT_TRUE(text.contains(QRegularExpression("Hort\\s*\\n")));
  EXPECT_TRUE(text.contains("Nr. / Kürzel"));
  // The footer is the program name, then the version, four spaces and today's date in parentheses
  // as dd.MM.yyyy.
  EXPECT_EQ(footer, "KLW-Programm " + klProg->PVersion + "    (" + QDate::currentDate().toString("dd.MM.yyyy") + ")");
  EXPECT_FALSE(text.contains("nur-in-der-Datei"));
  EXPECT_FALSE(text.contains("DATEI"));
  // Every page from 1 to the preview's page count must carry its own "Seite p von n" line.
  for (int p = 1; p <= pages; ++p) EXPECT_TRUE(text.contains(QStringLiteral("Seite %1 von %2").arg(p).arg(pages)));
  // The metadata fields are read back from the PDF file itself, not from the preview.
  EXPECT_EQ(test::pdfInfo(pdf, "Title"), "Einstellungen");
  EXPECT_EQ(test::pdfInfo(pdf, "Author"), "KLW");
  EXPECT_EQ(test::pdfInfo(pdf, "Subject"), "");
  EXPECT_EQ(test::pdfInfo(pdf, "Creator"), "KLW-Programm");
  EXPECT_EQ(test::pdfInfo(pdf, "Producer"), "KLW-Programm");
}

// A single category prints only its own header, and its status counts all its entries without
// subtracting one. LEER and DATEI still return true, but the modal count of one shows that neither
// of them opened the preview.
TEST_F(AuswahldatenPrint, OneListPrintsOnlyItsRowsAndAnEmptyListShowsNothing) {
  fill();
  QStringList categories;
  QString status;
  prompter.modal([&](QDialog& d) {
    auto& w = dynamic_cast<TfrmKLAuswahldatenDBPrint&>(d);
    categories = printedCategories(w);
    status = w.statusText();
    w.findChild<QPushButton*>("btClose")->click();
    return w.result();
  });
  ASSERT_TRUE(klOptions->AuswahldatenPrint("STAAT"));
  categories.removeDuplicates();
  EXPECT_EQ(categories, QStringList{"STAAT"});
  EXPECT_EQ(status, QString::number(klOptions->CountEinstellungenKategorie("STAAT")) + " Einträge");

  EXPECT_TRUE(klOptions->AuswahldatenPrint("LEER"));
  EXPECT_TRUE(klOptions->AuswahldatenPrint("DATEI"));
  EXPECT_EQ(prompter.count("modal"), 1);
}

// Rows are inserted with raw SQL, so every TYP and value column reaches the print, including
// combinations the store's own writers would not produce.
TEST_F(AuswahldatenPrint, TheTextColumnFollowsTheSettingsType) {
  // Each case names the column its TYP is read from: VS text, VI integer, VB boolean, VF decimal,
  // VDT date-time and VTXT long text. The printed field is what the preview must show for it, for
  // example 2.25 as "2,25", 1899-12-30 as empty, and long text only as X.
  const struct {
    const char* name;
    QVariant typ;
    const char* column;
    QVariant value;
    const char* printed;
  } cases[] = {
      {"ohne Typ", QVariant(), "VS", "Liste", "Liste"},
      {"Text", 0, "VS", "Wert", "Wert"},
      {"Zahl", 1, "VI", 42, "42"},
      {"keine Zahl", 1, "VI", "zwölf", ""},
      {"Zahl leer", 1, "VI", QVariant(), ""},
      {"Ja", 2, "VB", 1, "X"},
      {"Nein", 2, "VB", 0, ""},
      {"Komma", 3, "VF", 2.25, "2,25"},
      {"Zeitpunkt", 4, "VDT", "2024-08-01 07:45:00", "01.08.2024 07:45:00"},
      {"Tag", 4, "VDT", "2024-08-01 00:00:00", "01.08.2024"},
      {"Nulldatum", 4, "VDT", "1899-12-30 00:00:00", ""},
      {"Datum leer", 4, "VDT", QVariant(), ""},
      {"Langtext", 6, "VTXT", "sehr lang", "X"},
      {"Dokument", 7, "VS", "neben dem Dokument", "neben dem Dokument"},
      {"Typ unbekannt", "x", "VS", "Text", ""},
  };
  for (const auto& c : cases) {
    db::Query q(&dmData->DBConnection,
                QStringLiteral("INSERT INTO Einstellungen (Kategorie, Name, TYP, %1) VALUES ('Test', :N, :T, :V)")
                    .arg(c.column));
    q.setParam("N", c.name);
    q.setParam("T", c.typ);
    q.setParam("V", c.value);
    ASSERT_TRUE(q.execute()) << c.name;
  }
  // A category spelled "datei" in small letters must be left out as well, so the exclusion ignores
  // case, and its row is absent from the expected list.
  ASSERT_TRUE(klOptions->WriteDBString("datei", "klein geschrieben", "auch ausgelassen"));
  QStringList rows;
  prompter.modal([&](QDialog& d) {
    // Reads the rows through the PreviewWindow base class and returns Rejected, which closes the
    // preview without any output.
    rows = printedRows(dynamic_cast<report::PreviewWindow&>(d));
    return int(QDialog::Rejected);
  });
  ASSERT_TRUE(klOptions->AuswahldatenPrint(""));
  QStringList expected;
  for (const auto& c : cases) expected << QString::fromUtf8(c.name) + "=" + QString::fromUtf8(c.printed);
  // Both lists are sorted because only which rows appear is checked here, not the order the print
  // gives them.
  rows.sort();
  expected.sort();
  EXPECT_EQ(rows, expected);
}

}  // namespace
