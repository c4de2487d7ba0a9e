// Printing word-processor documents: the pages and copies chosen in the print dialog, and a job that
// cannot start is told, naming the printer.
#include <gtest/gtest.h>

#include <QPrintDialog>
#include <QPrinter>
#include <QTextBlockFormat>
#include <QTextCursor>

#include "platform/wp/Document.h"
#include "platform/wp/Output.h"
#include "tests/support/PdfTools.h"
#include "tests/support/PrintFailures.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

namespace {

// A letter of two pages.
void zweiSeiten(wp::Document& doc) {
  QTextCursor c(doc.body());
  c.insertText(QStringLiteral("Brief Seite eins"));
  QTextBlockFormat umbruch;
  umbruch.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
  c.insertBlock(umbruch);
  c.insertText(QStringLiteral("Brief Seite zwei"));
  doc.reformat();
}

// Which of the letter's pages each page of the PDF is ("1", "2").
QStringList seiten(const QString& pdf) {
  QStringList result;
  for (const QString& page : test::pdfText(pdf).split('\f')) {
    if (page.contains("Seite eins")) result << "1";
    else if (page.contains("Seite zwei")) result << "2";
  }
  return result;
}

TEST(WpPrint, ThePrintDialogsPageRangeAndCopiesArePrinted) {
  wp::Document doc;
  zweiSeiten(doc);
  ASSERT_EQ(doc.pageCount(), 2);
  const struct {
    int from, to;  // 0: all pages
    int copies;
    bool collate;
    QStringList printed;
  } cases[] = {
      {0, 0, 1, true, {"1", "2"}},
      {2, 2, 1, true, {"2"}},
      {1, 1, 1, true, {"1"}},
      {0, 0, 2, true, {"1", "2", "1", "2"}},
      {0, 0, 2, false, {"1", "1", "2", "2"}},
      {2, 2, 3, true, {"2", "2", "2"}},
  };
  test::TempDir dir;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << "-" << c.to << " x" << c.copies << (c.collate ? " sortiert" : ""));
    const QString pdf = dir.file(QStringLiteral("druck-%1.pdf").arg(++n));
    test::ScriptedPrompter prompter;
    prompter.modal([&](QDialog& d) {
      auto* dialog = qobject_cast<QPrintDialog*>(&d);
      EXPECT_NE(dialog, nullptr);
      if (!dialog) return int(QDialog::Rejected);
      EXPECT_EQ(dialog->maxPage(), 2);  // the range can be chosen among the letter's pages
      QPrinter* p = dialog->printer();
      p->setOutputFormat(QPrinter::PdfFormat);
      p->setOutputFileName(pdf);
      if (c.from > 0) {
        p->setPrintRange(QPrinter::PageRange);
        p->setFromTo(c.from, c.to);
      }
      p->setCopyCount(c.copies);
      p->setCollateCopies(c.collate);
      return int(QDialog::Accepted);
    });
    ASSERT_TRUE(wp::printWithDialog({&doc}, QStringLiteral("Brief")));
    EXPECT_EQ(test::pdfPages(pdf), c.printed.size());
    EXPECT_EQ(seiten(pdf), c.printed);
  }
}

TEST(WpPrint, TheRangeCountsThePagesOfTheWholeJob) {
  wp::Document a, b;
  zweiSeiten(a);
  zweiSeiten(b);
  test::TempDir dir;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.file("job.pdf"));
  printer.setPrintRange(QPrinter::PageRange);
  printer.setFromTo(2, 3);
  QString error;
  ASSERT_TRUE(wp::printDocuments({&a, &b}, printer, &error)) << error.toStdString();
  EXPECT_EQ(seiten(dir.file("job.pdf")), QStringList({"2", "1"}));
}

// What makes a job fail to start without a print system: a printer the machine does not know (Qt then
// keeps no printer name at all), and an output file in a folder that does not exist.
TEST(WpPrint, AJobThatCannotStartIsToldNamingWhatItKnowsOfThePrinter) {
  wp::Document doc;
  zweiSeiten(doc);
  test::TempDir dir;
  const QString fehlt = dir.file("fehlt/druck.pdf");
  for (const test::PrintFailure& c : test::printFailures(fehlt)) {
    SCOPED_TRACE(c.name);
    // Without a dialog: false with the sentence.
    QPrinter printer(QPrinter::HighResolution);
    c.setUp(printer);
    QString error;
    EXPECT_FALSE(wp::printDocuments({&doc}, printer, &error));
    EXPECT_EQ(error, c.text);
    wp::OutputJob job;
    job.beginPrint(printer);
    EXPECT_FALSE(job.add(doc));
    error.clear();
    EXPECT_FALSE(job.end(&error));
    EXPECT_EQ(error, c.text);

    // Through the dialog: the sentence is shown as a warning.
    test::ScriptedPrompter prompter;
    prompter.modal([&](QDialog& d) {
      c.setUp(*qobject_cast<QPrintDialog*>(&d)->printer());
      return int(QDialog::Accepted);
    });
    prompter.button(ui::mrOk);
    EXPECT_FALSE(wp::printWithDialog({&doc}, QStringLiteral("Brief")));
    EXPECT_EQ(prompter.last().kind, "message");
    EXPECT_EQ(prompter.last().content, c.text);
    EXPECT_EQ(prompter.last().icon, ui::Icon::Warning);
  }
  EXPECT_FALSE(QFile::exists(fehlt));
}

// A queue that refuses jobs is told before anything is sent, through every way a document is printed;
// a stopped queue takes the job and the dialog's print says that it waits there.
TEST(WpPrint, AQueueThatRefusesOrHoldsJobsIsTold) {
  const auto cups = test::printSystemWithQueues();
  ASSERT_TRUE(cups);
  wp::Document doc;
  zweiSeiten(doc);
  for (const test::QueueCase& c : test::queueCases()) {
    SCOPED_TRACE(c.name);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(c.queue);
    QString error;
    EXPECT_EQ(wp::printDocuments({&doc}, printer, &error), c.printed);
    EXPECT_EQ(error, c.printed ? QString() : c.text);
    wp::OutputJob job;
    job.beginPrint(printer);
    EXPECT_EQ(job.add(doc), c.printed);
    error.clear();
    EXPECT_EQ(job.end(&error), c.printed);
    EXPECT_EQ(error, c.printed ? QString() : c.text);

    test::ScriptedPrompter prompter;
    prompter.modal([&](QDialog& d) {
      qobject_cast<QPrintDialog*>(&d)->printer()->setPrinterName(c.queue);
      return int(QDialog::Accepted);
    });
    if (!c.text.isEmpty()) prompter.button(ui::mrOk);
    EXPECT_EQ(wp::printWithDialog({&doc}, QStringLiteral("Brief")), c.printed);
    EXPECT_EQ(prompter.count("message"), c.text.isEmpty() ? 0 : 1);
    if (!c.text.isEmpty()) {
      EXPECT_EQ(prompter.last().content, c.text);
    }
    EXPECT_EQ(cups->jobCount(c.queue), c.printed ? 3 : 0);
  }
}

}  // namespace
