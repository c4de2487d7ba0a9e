// Output of prepared reports: PDF files as poppler reads them, printing through the print dialog, and
// the preview window.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <thread>

#include <QAction>
#include <QDirIterator>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QWindow>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextCursor>
#include <QToolButton>

#include "platform/report/Output.h"
#include "platform/report/PreviewWidget.h"
#include "platform/report/PreviewWindow.h"
#include "platform/report/PrintQueue.h"
#include "platform/wp/Document.h"
#include "platform/wp/Output.h"
#include <QTimer>
#include <QtTest/qtestspontaneevent.h>
#include "platform/report/RowSource.h"
#include "tests/platform/ReportTestSupport.h"
#include "tests/support/FakeOpener.h"
#include "tests/support/PdfTools.h"
#include "tests/support/PrintFailures.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/SlowSteps.h"
#include "tests/support/SshShare.h"
#include "tests/support/Widgets.h"

namespace {

using test::child;

class ReportOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    file.addRows(100);
    r.setRowSource("Liste", &rows);
    r.setTemplate(test::pageOf(test::listBands()));
    ASSERT_TRUE(r.prepare()) << r.errorText().toStdString();
    pages = r.prepared().pageCount();
    ASSERT_GT(pages, 2);
  }

  // Shows the window (not modally) with the report, as large as the offscreen screen lets it be.
  void show(report::PreviewWindow& w) {
    w.setReport(&r.prepared());
    w.show();
    QApplication::processEvents();
  }
  // Both PDF writers: the band report's list and a word-processor letter.
  struct PdfFall {
    const char* name;
    std::function<bool(const QString&, QString*)> schreiben;
    QString text;
    int schritte;  // the letter's file is made in a step of its own before its pages are painted
  };
  std::vector<PdfFall> pdfFaelle() {
    QTextCursor(brief.body()).insertText("Ein Brief");
    brief.reformat();
    return {{"liste.pdf", [this](const QString& f, QString* e) { return report::exportPdf(r.prepared(), f, {}, e); }, "Klassenliste", 1},
            {"brief.pdf", [this](const QString& f, QString* e) { return wp::writePdf({&brief}, f, {}, e); }, "Ein Brief", 2}};
  }
  wp::Document brief;
  test::ListFile file;
  db::Query query{&file.conn, "SELECT * FROM Liste ORDER BY Nr"};
  report::QueryRowSource rows{query};
  report::Report r;
  int pages = 0;
};

// The text of each page of a PDF file.
QStringList pageTexts(const QString& pdf) {
  QStringList texts = test::pdfText(pdf).split('\f');
  if (!texts.isEmpty() && texts.last().trimmed().isEmpty()) texts.removeLast();
  return texts;
}

TEST_F(ReportOutput, PdfHoldsTheTitleEveryRowAndEveryPageNumberWithItsInformationAndFonts) {
  const QString pdf = file.dir.file("liste.pdf");
  const report::PdfInfo info{"Klassenliste Übersicht", "KLW", {}, "KLW-Programm", "KLW-Programm"};
  QString error;
  test::ScriptedPrompter prompter;
  ASSERT_TRUE(report::exportPdf(r.prepared(), pdf, info, &error)) << error.toStdString();
  // The file went onto its disk under the wait box, which is gone again.
  EXPECT_EQ(prompter.waitTexts(), QStringList{"PDF-Datei wird gespeichert ..."});
  EXPECT_FALSE(prompter.waitShown());

  EXPECT_EQ(test::pdfPages(pdf), pages);
  const QStringList texts = pageTexts(pdf);
  ASSERT_EQ(texts.size(), pages);
  for (int p = 0; p < pages; ++p) {
    EXPECT_TRUE(texts[p].contains("Klassenliste")) << "page " << p + 1;
    EXPECT_TRUE(texts[p].contains(QStringLiteral("Seite %1 von %2").arg(p + 1).arg(pages))) << "page " << p + 1;
  }
  const QString all = texts.join('\n');
  for (int i = 1; i <= 100; ++i)
    EXPECT_TRUE(all.contains(QRegularExpression(QStringLiteral("Zeile %1(?!\\d)").arg(i)))) << "row " << i;

  EXPECT_EQ(test::pdfInfo(pdf, "Title"), "Klassenliste Übersicht");
  EXPECT_EQ(test::pdfInfo(pdf, "Author"), "KLW");
  EXPECT_EQ(test::pdfInfo(pdf, "Subject"), "");
  EXPECT_EQ(test::pdfInfo(pdf, "Creator"), "KLW-Programm");
  EXPECT_EQ(test::pdfInfo(pdf, "Producer"), "KLW-Programm");
  const QStringList fonts = test::pdfFonts(pdf);
  ASSERT_FALSE(fonts.isEmpty());
  for (const QString& line : fonts) {
    const QStringList columns = line.split(' ', Qt::SkipEmptyParts);
    ASSERT_GE(columns.size(), 6);
    EXPECT_EQ(columns[columns.size() - 5], "yes") << line.toStdString();  // embedded
  }
}

// A PDF is painted into memory and goes onto its disk only in the long step, under the wait box: a
// slow stick holds up no page. Both writers: band reports and word-processor documents.
TEST_F(ReportOutput, APdfReachesItsDiskOnlyInTheWaitStep) {
  for (const PdfFall& fall : pdfFaelle()) {
    SCOPED_TRACE(fall.name);
    test::ScriptedPrompter prompter;
    test::SlowSteps langsam(prompter);
    // What the disk holds when the step begins: the file under its pending name, still empty.
    qint64 geschrieben = -1;
    sys::setLongStepDelay([&] {
      ++langsam.steps;
      geschrieben = 0;
      QDirIterator alle(file.dir.path(), QDir::Files | QDir::AllDirs | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
      while (alle.hasNext()) {
        const QFileInfo f(alle.next());
        if (f.isFile() && f.fileName() == fall.name) geschrieben += f.size();
      }
    });
    const QString pdf = file.dir.file(fall.name);
    QString error;
    ASSERT_TRUE(fall.schreiben(pdf, &error)) << error.toStdString();
    EXPECT_EQ(langsam.steps, fall.schritte);
    EXPECT_EQ(geschrieben, 0);
    EXPECT_EQ(prompter.waitTexts(), QStringList{report::pdfSavingText()});
    EXPECT_FALSE(prompter.waitShown());
    EXPECT_FALSE(prompter.busyCursorShown());
    EXPECT_TRUE(test::pdfText(pdf).contains(fall.text));
  }
}

// A PDF written onto a share whose network pauses as it begins (a cable pulled for a while): making its
// file beside the target, the first call into the share, waits under the wait box, not on the window's
// thread without a sign. Both writers.
TEST_F(ReportOutput, APdfOntoAPausedShareWaitsUnderTheWaitBox) {
  test::SshShare share;
  const QString point = share.mount();
  if (point.isEmpty()) GTEST_SKIP() << share.why().toStdString();
  for (const PdfFall& fall : pdfFaelle()) {
    SCOPED_TRACE(fall.name);
    test::ScriptedPrompter prompter;
    test::SlowSteps schritte(prompter, false);
    const QString pdf = point + "/" + fall.name;
    ASSERT_TRUE(share.pause(point, true));
    std::atomic<bool> gesehen = false;
    // The network goes on once the box stands, or (bounded) after a while without one.
    std::thread wache([&] {
      for (int i = 0; i < 800 && !gesehen; ++i) {
        gesehen = prompter.waitShown();
        if (!gesehen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      share.pause(point, false);
    });
    QString error;
    const bool ok = fall.schreiben(pdf, &error);
    wache.join();
    EXPECT_TRUE(ok) << error.toStdString();
    EXPECT_TRUE(gesehen);
    EXPECT_FALSE(prompter.waitShown());
    EXPECT_TRUE(test::pdfText(pdf).contains(fall.text));
  }
}

TEST_F(ReportOutput, APdfThatCannotBeWrittenIsReported) {
  QString error;
  EXPECT_FALSE(report::exportPdf(r.prepared(), file.dir.file("fehlt/liste.pdf"), {}, &error));
  EXPECT_TRUE(error.startsWith("Die PDF-Datei \"" + file.dir.file("fehlt/liste.pdf") + "\" konnte nicht geschrieben werden."))
      << error.toStdString();
  EXPECT_FALSE(report::setPdfInfo(file.dir.file("liste.klwkd"), {"Titel", {}, {}, {}, {}}));
}

TEST_F(ReportOutput, ThePrintDialogPrintsAllPagesOrTheRangeChosen) {
  const struct {
    int from, to;  // 0: all pages
    int printed;
  } cases[] = {{0, 0, pages}, {2, 3, 2}, {pages, pages + 5, 1}};
  for (const auto& c : cases) {
    const QString pdf = file.dir.file(QStringLiteral("druck-%1.pdf").arg(c.from));
    test::ScriptedPrompter prompter;
    prompter.modal([&](QDialog& d) {
      auto* dialog = qobject_cast<QPrintDialog*>(&d);
      EXPECT_NE(dialog, nullptr);
      if (!dialog) return int(QDialog::Rejected);
      EXPECT_EQ(dialog->minPage(), 1);
      EXPECT_EQ(dialog->maxPage(), pages);
      dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
      dialog->printer()->setOutputFileName(pdf);
      if (c.from > 0) {
        dialog->printer()->setPrintRange(QPrinter::PageRange);
        dialog->printer()->setFromTo(c.from, c.to);
      }
      return int(QDialog::Accepted);
    });
    ASSERT_TRUE(report::printWithDialog(r.prepared(), "Klassenliste"));
    EXPECT_EQ(test::pdfPages(pdf), c.printed);
    const QStringList texts = pageTexts(pdf);
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_TRUE(texts[0].contains(QStringLiteral("Seite %1 von %2").arg(qMax(c.from, 1)).arg(pages)));
  }
  test::ScriptedPrompter prompter;
  prompter.modal([](QDialog&) { return int(QDialog::Rejected); });
  EXPECT_FALSE(report::printWithDialog(r.prepared(), "Klassenliste"));
}

// Without a print system a job cannot start: a printer the machine does not know, or an output file in
// a folder that does not exist. Either is told in one sentence (naming the file); the preview stays open.
TEST_F(ReportOutput, APrintJobThatCannotStartIsToldAndThePreviewStaysOpen) {
  const QString fehlt = file.dir.file("fehlt/liste.pdf");
  for (const test::PrintFailure& c : test::printFailures(fehlt)) {
    SCOPED_TRACE(c.name);
    QPrinter printer(QPrinter::HighResolution);
    c.setUp(printer);
    EXPECT_FALSE(report::printPages(r.prepared(), printer));
    EXPECT_EQ(report::printFailedText(printer), c.text);

    test::ScriptedPrompter prompter;
    report::PreviewWindow w;
    report::PreviewWindow::OutputOptions options;
    options.closeAfterPrint = true;
    w.setOutputOptions(options);
    show(w);
    prompter.modal([&](QDialog& d) {
      c.setUp(*qobject_cast<QPrintDialog*>(&d)->printer());
      return int(QDialog::Accepted);
    });
    prompter.button(ui::mrOk);
    EXPECT_FALSE(w.print());
    EXPECT_EQ(prompter.last().kind, "message");
    EXPECT_EQ(prompter.last().content, c.text);
    EXPECT_EQ(prompter.last().icon, ui::Icon::Warning);
    EXPECT_TRUE(w.isVisible());
  }
  EXPECT_FALSE(QFile::exists(fehlt));
}

// Qt hands a job to a queue that refuses jobs and calls it printed: the queue is asked first, the
// refusal told and nothing sent. A stopped queue takes the job, and the user learns that it waits there.
TEST_F(ReportOutput, AQueueThatRefusesOrHoldsJobsIsTold) {
  const auto cups = test::printSystemWithQueues();
  ASSERT_TRUE(cups);
  for (const test::QueueCase& c : test::queueCases()) {
    SCOPED_TRACE(c.name);
    test::ScriptedPrompter prompter;
    report::PreviewWindow w;
    report::PreviewWindow::OutputOptions options;
    options.pdfFileName = "Klassenliste 3a.pdf";
    w.setOutputOptions(options);
    show(w);
    prompter.modal([&](QDialog& d) {
      QPrinter& p = *qobject_cast<QPrintDialog*>(&d)->printer();
      p.setPrinterName(c.queue);
      EXPECT_EQ(p.printerName(), c.queue);
      return int(QDialog::Accepted);
    });
    if (!c.text.isEmpty()) prompter.button(ui::mrOk);
    EXPECT_EQ(w.print(), c.printed);
    EXPECT_EQ(cups->jobCount(c.queue), c.printed ? 1 : 0);
    EXPECT_EQ(prompter.count("message"), c.text.isEmpty() ? 0 : 1);
    if (!c.text.isEmpty()) {
      EXPECT_EQ(prompter.last().content, c.text);
      EXPECT_EQ(prompter.last().icon, ui::Icon::Warning);
    }
  }
  // The job is named by what it prints.
  EXPECT_EQ(cups->jobTitles("KLW-Bereit"), QStringList{"Klassenliste 3a"});
  QPrinter printer(QPrinter::HighResolution);
  printer.setPrinterName("KLW-Gesperrt");
  EXPECT_FALSE(report::printPages(r.prepared(), printer));
  EXPECT_EQ(report::printFailedText(printer), test::queueCases()[1].text);
}

// Through a queue of the print system the list arrives whole, every page in its order, as the PDF
// export has it; the print dialog's page range too. A report card series and a letter go the same way
// (wp::OutputJob, below).
TEST_F(ReportOutput, AListPrintedThroughThePrintSystemArrivesWithEveryPage) {
  const auto cups = test::PrintSystem::start();
  ASSERT_TRUE(cups);
  ASSERT_TRUE(cups->addQueue("KLW-PDF", test::PrintSystem::Queue::Ready));
  const QString eigene = file.dir.file("liste.pdf");
  ASSERT_TRUE(report::exportPdf(r.prepared(), eigene, {}));
  const QStringList erwartet = pageTexts(eigene);
  ASSERT_EQ(erwartet.size(), pages);
  const struct {
    int from, to;  // 0: all pages
  } cases[] = {{0, 0}, {2, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << "-" << c.to);
    test::ScriptedPrompter prompter;
    prompter.modal([&](QDialog& d) {
      QPrinter& p = *qobject_cast<QPrintDialog*>(&d)->printer();
      p.setPrinterName("KLW-PDF");
      if (c.from > 0) {
        p.setPrintRange(QPrinter::PageRange);
        p.setFromTo(c.from, c.to);
      }
      return int(QDialog::Accepted);
    });
    EXPECT_TRUE(report::printWithDialog(r.prepared(), "Klassenliste 3a"));
    EXPECT_EQ(prompter.count("message"), 0);
    const QStringList jobs = cups->pdfJobs("KLW-PDF");
    ASSERT_FALSE(jobs.isEmpty());
    const QStringList gedruckt = pageTexts(jobs.last());
    const QStringList soll = c.from > 0 ? erwartet.mid(c.from - 1, c.to - c.from + 1) : erwartet;
    ASSERT_EQ(gedruckt.size(), soll.size());
    for (int i = 0; i < soll.size(); ++i) EXPECT_EQ(gedruckt[i].simplified(), soll[i].simplified()) << "page " << i + 1;
  }
  EXPECT_EQ(cups->jobTitles("KLW-PDF"), (QStringList{"Klassenliste 3a", "Klassenliste 3a"}));
}

// An administrator removes the printer while the print dialog still offers it: Qt's print engine
// hands the job to nobody and calls it printed. The print system is asked first, the user is told, and
// nothing counts as printed, through every way a list or a document is printed.
TEST_F(ReportOutput, APrinterRemovedWhileThePrintDialogIsOpenIsTold) {
  const auto cups = test::PrintSystem::start();
  ASSERT_TRUE(cups);
  wp::Document doc;
  doc.body()->setPlainText("Brief");
  const QString text = QStringLiteral("Auf dem Drucker \"KLW-Weg\" konnte nicht gedruckt werden: Das Drucksystem "
                                      "kennt diesen Drucker nicht mehr. Es wurde nichts gedruckt.");
  const std::pair<const char*, std::function<bool()>> paths[] = {
      {"report", [&] { return report::printWithDialog(r.prepared(), "Klassenliste 3a"); }},
      {"word processor", [&] { return wp::printWithDialog({&doc}, "Brief"); }},
  };
  for (const auto& [name, print] : paths) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(cups->addQueue("KLW-Weg", test::PrintSystem::Queue::Ready));
    test::ScriptedPrompter prompter;
    prompter.modal([&](QDialog& d) {
      QPrinter& p = *qobject_cast<QPrintDialog*>(&d)->printer();
      p.setPrinterName("KLW-Weg");
      EXPECT_EQ(p.printerName(), "KLW-Weg");
      EXPECT_TRUE(cups->removeQueue("KLW-Weg"));
      return int(QDialog::Accepted);
    });
    prompter.button(ui::mrOk);
    EXPECT_FALSE(print());
    ASSERT_EQ(prompter.count("message"), 1);
    EXPECT_EQ(prompter.last().content, text);
    EXPECT_EQ(prompter.last().icon, ui::Icon::Warning);
  }
}

// A print server that takes the connection and never answers, or answers "HTTP 200" and stalls, holds
// no print path for long: each question waits a bounded time while the window's events keep running
// (a timer ticks meanwhile), then one sentence says the print system does not answer, no print dialog
// opens and nothing counts as printed.
TEST_F(ReportOutput, APrintSystemThatDoesNotAnswerIsToldWhileTheWindowRuns) {
  wp::Document doc;
  doc.body()->setPlainText("Brief");
  const std::pair<const char*, std::function<bool()>> paths[] = {
      {"report", [&] { return report::printWithDialog(r.prepared(), "Klassenliste 3a"); }},
      {"word processor", [&] { return wp::printWithDialog({&doc}, "Brief"); }},
  };
  for (const auto kind : {test::SilentPrintServer::Kind::NeverAnswers, test::SilentPrintServer::Kind::AnswersAndStalls}) {
    SCOPED_TRACE(kind == test::SilentPrintServer::Kind::NeverAnswers ? "never answers" : "answers and stalls");
    test::SilentPrintServer server(kind);
    ASSERT_TRUE(server.listening());
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(50);

    EXPECT_EQ(report::askPrintSystem(), report::PrintSystemAnswer::Silent);
    EXPECT_GT(ticks, 0);
    EXPECT_GT(server.connections(), 0);
    const report::QueueState state = report::queueState("KLW-Bereit");
    EXPECT_EQ(state.answer, report::PrintSystemAnswer::Silent);
    EXPECT_FALSE(state.known);

    for (const auto& [name, print] : paths) {
      SCOPED_TRACE(name);
      test::ScriptedPrompter prompter;
      prompter.button(ui::mrOk);
      ticks = 0;
      EXPECT_FALSE(print());
      EXPECT_GT(ticks, 0);
      EXPECT_EQ(prompter.count("modal"), 0);
      ASSERT_EQ(prompter.count("message"), 1);
      EXPECT_EQ(prompter.last().content, "Es wurde nichts gedruckt, weil das Drucksystem nicht antwortet.");
      EXPECT_EQ(prompter.last().icon, ui::Icon::Warning);
    }
  }
  // Without the listener nothing answers at all: printing goes on to the dialog, which says that it
  // reaches no printer and can only write a file.
  EXPECT_NE(report::askPrintSystem(), report::PrintSystemAnswer::Silent);
  test::ScriptedPrompter prompter;
  QString titel;
  prompter.modal([&](QDialog& d) {
    titel = d.windowTitle();
    return int(QDialog::Rejected);
  });
  EXPECT_FALSE(wp::printWithDialog({&doc}, "Brief"));
  EXPECT_EQ(titel, "Drucken – Kein Drucker erreichbar, nur die Ausgabe in eine PDF-Datei ist möglich");
}

// The print system stops answering after the print dialog opened (cupsd stopped). Qt's dialog would set
// the chosen printer up without a bound when "Drucken" is pressed or another printer is chosen, and its
// print engine would hand the job on without one: each is asked first, bounded, while the window's
// events run (a timer ticks meanwhile); one sentence says the print system does not answer, and nothing
// is printed, through every way a list or a document is printed.
TEST_F(ReportOutput, APrintSystemFallingSilentAfterThePrintDialogOpenedHoldsNoWindow) {
  const auto cups = test::PrintSystem::start();
  ASSERT_TRUE(cups);
  ASSERT_TRUE(cups->addQueue("KLW-Bereit", test::PrintSystem::Queue::Ready));
  ASSERT_TRUE(cups->addQueue("KLW-Zweiter", test::PrintSystem::Queue::Ready));
  wp::Document doc;
  doc.body()->setPlainText("Brief");
  const std::pair<const char*, std::function<bool()>> paths[] = {
      {"report", [&] { return report::printWithDialog(r.prepared(), "Klassenliste 3a"); }},
      {"word processor", [&] { return wp::printWithDialog({&doc}, "Brief"); }},
  };
  // What the user does once the print system fell silent: press "Drucken", or choose another printer.
  const std::pair<const char*, std::function<void(QPrintDialog&, QComboBox&)>> steps[] = {
      {"print pressed", [](QPrintDialog& d, QComboBox&) { d.accept(); }},
      {"other printer chosen",
       [](QPrintDialog& d, QComboBox& printers) {
         printers.setCurrentIndex(printers.findText("KLW-Zweiter"));
         if (d.isVisible()) d.accept();
       }},
  };
  for (const auto& [step, act] : steps)
    for (const auto& [name, print] : paths) {
      SCOPED_TRACE(std::string(step) + ", " + name);
      test::ScriptedPrompter prompter;
      int ticksWhileSilent = -1;
      prompter.modal(test::silencedPrintDialog(*cups, "KLW-Bereit", act, &ticksWhileSilent));
      prompter.button(ui::mrOk);
      EXPECT_FALSE(print());
      cups->resume();
      EXPECT_GT(ticksWhileSilent, 0);
      ASSERT_EQ(prompter.count("message"), 1);
      EXPECT_EQ(prompter.last().content, "Es wurde nichts gedruckt, weil das Drucksystem nicht antwortet.");
      EXPECT_EQ(prompter.last().icon, ui::Icon::Warning);
    }
  EXPECT_EQ(cups->jobCount("KLW-Bereit"), 0);
  EXPECT_EQ(cups->jobCount("KLW-Zweiter"), 0);

  // Silent while the job is handed on, after the queue was asked and the pages painted: told, not printed.
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(50);
  QPrinter printer(QPrinter::HighResolution);
  printer.setPrinterName("KLW-Bereit");
  printer.setDocName("Brief");
  wp::OutputJob job;
  job.beginPrint(printer);
  ASSERT_TRUE(job.add(doc));
  cups->pause();
  ticks = 0;
  QString error;
  EXPECT_FALSE(job.end(&error));
  EXPECT_GT(ticks, 0);
  cups->resume();
  EXPECT_EQ(error, "Es wurde nichts gedruckt, weil das Drucksystem nicht antwortet.");
  // The print system answers again: the next job goes through.
  job.beginPrint(printer);
  ASSERT_TRUE(job.add(doc));
  EXPECT_TRUE(job.end(&error)) << error.toStdString();
  EXPECT_EQ(cups->jobTitles("KLW-Bereit").last(), "Brief");
}

// The close box pressed while the print system is asked closes the window once the question is over,
// never in the middle of the print (its closing may ask and save); nothing is printed and it is said.
TEST_F(ReportOutput, AWindowClosedWhileThePrintSystemIsAskedClosesAfterwards) {
  test::SilentPrintServer server(test::SilentPrintServer::Kind::NeverAnswers);
  ASSERT_TRUE(server.listening());
  test::ScriptedPrompter prompter;
  report::PreviewWindow w;
  show(w);
  bool gefragt = false, offenNachDemSchliessen = false;
  QTimer::singleShot(200, [&] {
    gefragt = server.connections() > 0;
    // As the window system delivers it (sendEvent would make it a program's own).
    QCloseEvent schliessen;
    QSpontaneKeyEvent::setSpontaneous(&schliessen);
    QCoreApplication::instance()->notify(w.windowHandle(), &schliessen);
    offenNachDemSchliessen = w.isVisible();
  });
  prompter.button(ui::mrOk);
  EXPECT_FALSE(w.print());
  EXPECT_TRUE(gefragt);
  EXPECT_TRUE(offenNachDemSchliessen);
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(prompter.last().content, "Es wurde nichts gedruckt, weil das Drucksystem nicht antwortet.");
}

// The print dialog names no missing printer while the print system has one.
TEST_F(ReportOutput, ThePrintDialogSaysSoOnlyWhenNoPrinterIsReachable) {
  const auto cups = test::printSystemWithQueues();
  ASSERT_TRUE(cups);
  test::ScriptedPrompter prompter;
  QString titel;
  prompter.modal([&](QDialog& d) {
    titel = d.windowTitle();
    return int(QDialog::Rejected);
  });
  EXPECT_FALSE(report::printWithDialog(r.prepared(), "Klassenliste 3a"));
  EXPECT_FALSE(titel.contains("Kein Drucker")) << titel.toStdString();
}

TEST_F(ReportOutput, ThePreviewShowsNavigatesZoomsAndDeletesPages) {
  report::PreviewWindow w;
  EXPECT_EQ(w.windowTitle(), "Druckvorschau");
  EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
  show(w);
  w.setStatusText("100 Einträge");
  EXPECT_EQ(w.statusText(), "100 Einträge");
  report::PreviewWidget& preview = *w.preview();
  EXPECT_EQ(preview.pageCount(), pages);
  EXPECT_EQ(preview.currentPage(), 0);
  EXPECT_EQ(preview.activeFrameColor(), QColor(Qt::red));
  EXPECT_TRUE(preview.deletePageAction()->isEnabled());
  EXPECT_EQ(preview.deletePageAction()->text(), "aktuelle Seite löschen");

  child<QToolButton>(w, "btLast")->click();
  EXPECT_EQ(preview.currentPage(), pages - 1);
  EXPECT_EQ(child<QSpinBox>(w, "sePage")->value(), pages);
  child<QSpinBox>(w, "sePage")->setValue(2);
  EXPECT_EQ(preview.currentPage(), 1);
  child<QToolButton>(w, "btPrior")->click();
  EXPECT_EQ(preview.currentPage(), 0);

  // The zoom buttons name their command (as in the word-processor previews), so that none reads as
  // the zoom in force.
  for (const char* name : {"btZoom100", "btZoomWidth", "btZoomPage"})
    EXPECT_TRUE(child<QPushButton>(w, name)->text().startsWith("Zoom ")) << name;
  child<QPushButton>(w, "btZoom100")->click();
  EXPECT_DOUBLE_EQ(preview.zoom(), 1.0);
  EXPECT_NEAR(preview.pageRect(0).width(), 210 * preview.logicalDpiX() / 25.4, 1);
  child<QPushButton>(w, "btZoomPage")->click();
  EXPECT_TRUE(QRect(QPoint(0, 0), preview.viewport()->size()).contains(preview.pageRect(0).translated(0, 0)));
  child<QPushButton>(w, "btZoomWidth")->click();
  EXPECT_NEAR(preview.pageRect(0).width(), preview.viewport()->width() - 24, 2);

  // The mouse wheel scrolls on to later pages.
  const int before = preview.verticalScrollBar()->value();
  QWheelEvent wheel(QPointF(50, 50), preview.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120 * 10),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(preview.viewport(), &wheel);
  EXPECT_GT(preview.verticalScrollBar()->value(), before);

  preview.setCurrentPage(1);
  preview.deletePageAction()->trigger();
  EXPECT_EQ(preview.pageCount(), pages - 1);
  EXPECT_EQ(child<QLabel>(w, "lbPages")->text(), QStringLiteral("von %1").arg(pages - 1));
  EXPECT_EQ(r.prepared().texts(1).last(), QStringLiteral("Seite 2 von %1").arg(pages - 1));
  while (preview.pageCount() > 1) preview.deletePageAction()->trigger();
  EXPECT_FALSE(preview.deletePageAction()->isEnabled());
  EXPECT_FALSE(preview.deleteCurrentPage());
  EXPECT_EQ(preview.activeFrameColor(), QColor(0, 0, 128));

  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&w, &esc);
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.result(), QDialog::Rejected);
}

TEST_F(ReportOutput, AClickOnAPageFindsTheObjectUnderTheMouse) {
  report::PreviewWindow w;
  show(w);
  report::PreviewWidget& preview = *w.preview();
  preview.setZoom(1.0);
  preview.setCurrentPage(1);
  int page = -1, object = -1;
  Qt::KeyboardModifiers keys;
  QObject::connect(&preview, &report::PreviewWidget::objectClicked, [&](int p, int o, Qt::KeyboardModifiers k) {
    page = p;
    object = o;
    keys = k;
  });
  // The title of page 2 lies at 15 mm + 5, 10 mm + 4 from the page's corner.
  const double perMm = preview.logicalDpiX() / 25.4;
  const QPoint at = preview.pageRect(1).topLeft() + QPoint(qRound(20 * perMm), qRound(14 * perMm));
  QMouseEvent press(QEvent::MouseButtonPress, at, preview.canvas()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::ControlModifier);
  QApplication::sendEvent(preview.canvas(), &press);
  EXPECT_EQ(page, 1);
  EXPECT_EQ(keys, Qt::ControlModifier);  // the caller tells Ctrl+click from a plain one
  ASSERT_GE(object, 0);
  EXPECT_EQ(r.prepared().page(1).objects[object].name, "Titel");
  EXPECT_EQ(r.prepared().page(1).objects[object].band, "Kopf");
}

TEST_F(ReportOutput, AnEditablePreviewTicksBoxesAndChangesTextsForThisPrintOnly) {
  r.setTemplate(test::pageOf(R"(<band type="masterData" name="Zeugnis" height="40">
      <text name="MemoBemerkung" x="0" y="0" width="100" height="10">Zeile eins
Zeile zwei</text>
      <checkbox name="Ja" tag="1" x="0" y="20" width="5" height="5" checked="x"/>
      <checkbox name="Nein" tag="1" x="10" y="20" width="5" height="5"/></band>)"));
  ASSERT_TRUE(r.prepare());
  test::ScriptedPrompter prompter;  // an unexpected dialog fails the test
  report::PreviewWindow w;
  show(w);
  report::PreviewWidget& preview = *w.preview();
  preview.setZoom(1.0);
  const auto click = [&](QPointF mm, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    const QPoint at = preview.pageRect(0).topLeft() + (mm * preview.logicalDpiX() / 25.4).toPoint();
    QMouseEvent press(QEvent::MouseButtonPress, at, preview.canvas()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      keys);
    QApplication::sendEvent(preview.canvas(), &press);
  };
  const report::PreparedPage& page = r.prepared().page(0);
  const auto ticked = [&](const QString& name) { return page.objects[r.prepared().objectsNamed(0, name)[0]].checked; };
  const auto text = [&] { return page.objects[r.prepared().objectsNamed(0, "MemoBemerkung")[0]].text(); };
  const QPointF ja(15 + 2.5, 10 + 22.5), nein(15 + 12.5, 10 + 22.5), bemerkung(15 + 20, 10 + 5);

  EXPECT_FALSE(child<QPushButton>(w, "btTextEdit")->isVisible());
  click(nein);
  click(bemerkung, Qt::ControlModifier);
  EXPECT_TRUE(ticked("Ja"));  // not editable: clicks change nothing

  w.setEditable(true);
  EXPECT_TRUE(child<QPushButton>(w, "btTextEdit")->isVisible());
  click(nein);
  EXPECT_FALSE(ticked("Ja"));
  EXPECT_TRUE(ticked("Nein"));
  click(nein);
  EXPECT_FALSE(ticked("Nein"));  // the ticked one clicked again: none ticked
  click(bemerkung);
  click(bemerkung, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(prompter.count(), 0);

  prompter.modal([](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Angeklickten Text ändern");
    EXPECT_EQ(child<QLabel>(d, "lbTitle")->text(), "Textfeld:  MBemerkung");
    EXPECT_EQ(child<QPlainTextEdit>(d, "meText")->toPlainText(), "Zeile einsZeile zwei");
    child<QPlainTextEdit>(d, "meText")->setPlainText("Hat sich gut eingelebt.");
    child<QPushButton>(d, "btOk")->click();
    return d.result();
  });
  click(bemerkung, Qt::ControlModifier);
  EXPECT_EQ(text(), "Hat sich gut eingelebt.");

  // With the edit button down a plain click edits; cancelling keeps the text.
  prompter.button(ui::mrOk).modal([](QDialog& d) {
    child<QPlainTextEdit>(d, "meText")->setPlainText("verworfen");
    child<QPushButton>(d, "btCancel")->click();
    return d.result();
  });
  child<QPushButton>(w, "btTextEdit")->click();
  EXPECT_TRUE(prompter.anyContains("Ausdruck anpassen"));
  click(bemerkung);
  EXPECT_EQ(text(), "Hat sich gut eingelebt.");

  // A guard that refuses stops printing and the PDF before any dialog.
  int asked = 0;
  w.setOutputGuard([&] {
    ++asked;
    return false;
  });
  EXPECT_FALSE(w.print());
  EXPECT_FALSE(w.savePdf());
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(w.isVisible());
  w.close();
}

TEST_F(ReportOutput, ThePdfButtonSavesAndOpensAndTheSamePagesCanThenBePrinted) {
  const QString pdf = file.dir.file("Bericht.pdf");
  const QString printed = file.dir.file("Druck.pdf");
  test::FakeOpener opener;
  test::ScriptedPrompter prompter;
  prompter.file(pdf);
  report::PreviewWindow w;
  report::PreviewWindow::OutputOptions options;
  options.pdfFileName = "Klassenliste.pdf";
  options.pdfInfo.title = "Klassenliste";
  options.closeAfterPrint = true;
  w.setOutputOptions(options);
  show(w);
  child<QPushButton>(w, "btPdf")->click();

  EXPECT_EQ(prompter.last().kind, "save");
  EXPECT_TRUE(prompter.last().content.endsWith("|Klassenliste.pdf"));
  EXPECT_EQ(test::pdfPages(pdf), w.preview()->pageCount());
  EXPECT_EQ(test::pdfInfo(pdf, "Title"), "Klassenliste");
  EXPECT_EQ(opener.opened(), QStringList{pdf});
  EXPECT_TRUE(w.isVisible());

  // Printing afterwards prints the same pages and then closes, as the caller asked.
  prompter.modal([&](QDialog& d) {
    auto* dialog = qobject_cast<QPrintDialog*>(&d);
    if (!dialog) return int(QDialog::Rejected);
    dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
    dialog->printer()->setOutputFileName(printed);
    return int(QDialog::Accepted);
  });
  child<QPushButton>(w, "btPrint")->click();
  EXPECT_EQ(test::pdfPages(printed), w.preview()->pageCount());
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.result(), QDialog::Accepted);
}

TEST_F(ReportOutput, ACancelledOrFailedPdfKeepsThePreviewOpen) {
  test::ScriptedPrompter prompter;
  prompter.file({});
  prompter.file(file.dir.file("fehlt/Bericht.pdf")).button(ui::mrOk);
  report::PreviewWindow w;
  report::PreviewWindow::OutputOptions options;
  options.closeAfterPrint = true;
  w.setOutputOptions(options);
  show(w);
  EXPECT_FALSE(w.savePdf());
  EXPECT_FALSE(w.savePdf());
  EXPECT_TRUE(prompter.anyContains("konnte nicht geschrieben werden"));
  EXPECT_TRUE(w.isVisible());
  w.close();
}

// The print system stops (cupsd held by SIGSTOP, or only the one connection) at each request a print
// path sends, from Qt's questions when a printer is set up to the job's document. The window goes on
// answering, one sentence says what happened, and the jobs printed once the print system goes on are
// those the user was told of: a job it got and that could not be taken back "may still print", named
// by its number; one taken back or never made printed nothing, so printing again prints no second copy.
TEST_F(ReportOutput, APrintSystemStoppedAtAnyRequestHoldsNoWindowAndSaysWhatPrints) {
  const auto cups = test::PrintSystem::start();
  ASSERT_TRUE(cups);
  ASSERT_TRUE(cups->addQueue("KLW-Bereit", test::PrintSystem::Queue::Ready));
  ASSERT_TRUE(cups->setDefaultQueue("KLW-Bereit"));
  wp::Document doc;
  doc.body()->setPlainText("Brief");
  const std::pair<const char*, std::function<bool()>> paths[] = {
      {"report", [&] { return report::printWithDialog(r.prepared(), "Klassenliste 3a"); }},
      {"word processor", [&] { return wp::printWithDialog({&doc}, "Brief"); }},
  };
  struct Stop {
    QString request;
    bool onlyConnection;
  };
  std::vector<Stop> stops;
  for (const QString& kind : test::printRequestKinds()) stops.push_back({kind, false});
  stops.push_back({"Send-Document", true});  // the print system answers the job's cancelling
  int printed = 0;
  for (const auto& [name, print] : paths)
    for (const Stop& stop : stops) {
      SCOPED_TRACE(std::string(name) + ", " + stop.request.toStdString() + (stop.onlyConnection ? " (connection)" : ""));
      test::ScriptedPrompter prompter;
      // Stopped at one of Qt's questions, the print dialog never opens.
      if (stop.request == "Create-Job" || stop.request == "Send-Document")
        prompter.modal([](QDialog& d) {
          qobject_cast<QPrintDialog*>(&d)->printer()->setPrinterName("KLW-Bereit");
          return int(QDialog::Accepted);
        });
      prompter.button(ui::mrOk);
      cups->stopAt(stop.request, 1, stop.onlyConnection);
      bool ok = true;
      bool froze = false;
      {
        test::WindowWatch watch(*cups);
        ok = print();
        froze = watch.froze();
      }
      EXPECT_FALSE(froze) << "the window did not answer";
      EXPECT_TRUE(cups->stoppedAtRequest()) << cups->requests().join(", ").toStdString();
      cups->resume();
      EXPECT_FALSE(ok);
      ASSERT_EQ(prompter.count("message"), 1);
      const QString told = prompter.last().content;
      const int job = cups->lastJobId("KLW-Bereit");
      const int now = cups->printedCount("KLW-Bereit");
      if (stop.request == "Send-Document" && !stop.onlyConnection) {
        // Taken back once the print system goes on, or printed: either way the user was told so.
        EXPECT_EQ(told, report::jobMayPrintText("KLW-Bereit", job));
        EXPECT_LE(now - printed, 1);
      } else {
        EXPECT_EQ(told, "Es wurde nichts gedruckt, weil das Drucksystem nicht antwortet.");
        EXPECT_EQ(now, printed);
      }
      printed = now;
    }
}

// "Eigenschaften" in the print dialog sets the printer up again: with the print system stopped at that
// question, the dialog closes within the bound and says so; nothing prints.
TEST_F(ReportOutput, ThePrintDialogsPropertiesWaitForNoSilentPrintSystem) {
  const auto cups = test::PrintSystem::start();
  ASSERT_TRUE(cups);
  ASSERT_TRUE(cups->addQueue("KLW-Bereit", test::PrintSystem::Queue::Ready));
  ASSERT_TRUE(cups->setDefaultQueue("KLW-Bereit"));
  for (const char* request : {"Get-Printer-Attributes", "PPD"}) {
    SCOPED_TRACE(request);
    test::ScriptedPrompter prompter;
    prompter.modal([&](QDialog& d) {
      d.show();
      auto* properties = d.findChild<QPushButton*>("properties");
      EXPECT_TRUE(properties);
      if (!properties) return int(QDialog::Rejected);
      cups->stopAt(request);
      properties->click();
      return d.result();
    });
    prompter.button(ui::mrOk);
    bool froze = false, ok = true;
    {
      test::WindowWatch watch(*cups);
      ok = report::printWithDialog(r.prepared(), "Klassenliste 3a");
      froze = watch.froze();
    }
    EXPECT_FALSE(froze) << "the window did not answer";
    EXPECT_TRUE(cups->stoppedAtRequest());
    cups->resume();
    EXPECT_FALSE(ok);
    EXPECT_EQ(prompter.last().content, "Es wurde nichts gedruckt, weil das Drucksystem nicht antwortet.");
  }
  EXPECT_EQ(cups->jobCount("KLW-Bereit"), 0);
}

// An A4 form on a PostScript queue whose default paper is Letter and that has margins (Qt refuses a
// full-page layout there and keeps Letter): the job asks for A4 and its pages are A4, whole. A queue
// without A4 paper is told before anything is printed. For lists and word-processor documents.
TEST_F(ReportOutput, AFormPrintsOnItsOwnPaperOrTheQueueWithoutItIsTold) {
  const auto cups = test::PrintSystem::start();
  ASSERT_TRUE(cups);
  ASSERT_TRUE(cups->addQueue("KLW-Letter", test::PrintSystem::Queue::Ready, test::letterPpd(true)));
  ASSERT_TRUE(cups->addQueue("KLW-NurLetter", test::PrintSystem::Queue::Ready, test::letterPpd(false)));
  wp::Document doc;
  doc.body()->setPlainText("Brief");
  ASSERT_EQ(qRound(doc.pageSetupOf(0).paperMm.height()), 297);
  const std::pair<const char*, std::function<bool()>> paths[] = {
      {"report", [&] { return report::printWithDialog(r.prepared(), "Klassenliste 3a"); }},
      {"word processor", [&] { return wp::printWithDialog({&doc}, "Brief"); }},
  };
  for (const auto& [name, print] : paths)
    for (const bool a4 : {true, false}) {
      SCOPED_TRACE(std::string(name) + (a4 ? ", Letter and A4" : ", Letter only"));
      const QString queue = a4 ? "KLW-Letter" : "KLW-NurLetter";
      test::ScriptedPrompter prompter;
      prompter.modal([&](QDialog& d) {
        qobject_cast<QPrintDialog*>(&d)->printer()->setPrinterName(queue);
        return int(QDialog::Accepted);
      });
      if (!a4) prompter.button(ui::mrOk);
      EXPECT_EQ(print(), a4);
      if (a4) {
        EXPECT_EQ(prompter.count("message"), 0);
        const int job = cups->lastJobId(queue);
        EXPECT_EQ(cups->jobAttribute(job, "media"), "iso_a4_210x297mm");
        const QStringList files = cups->pdfJobs(queue);
        ASSERT_FALSE(files.isEmpty());
        EXPECT_TRUE(test::pdfInfo(files.last(), "Page size").startsWith("595")) << test::pdfInfo(files.last(), "Page size").toStdString();
      } else {
        ASSERT_EQ(prompter.count("message"), 1);
        EXPECT_EQ(prompter.last().content,
                  "Auf dem Drucker \"KLW-NurLetter\" kann nicht gedruckt werden: Er hat das Papier des Formulars "
                  "nicht (A4, 210 × 297 mm). Es wurde nichts gedruckt; bitte wählen Sie einen Drucker mit diesem "
                  "Papier.");
        EXPECT_EQ(cups->jobCount(queue), 0);
      }
    }
}

}  // namespace

TEST(ReportOutputText, ALongNameBreaksAtItsInnerCapitalAndThePdfKeepsItsLetters) {
  report::Template t;
  QString error;
  ASSERT_TRUE(report::Template::fromXml(
      R"(<report><page><band type="title" height="20"><text name="n" x="0" y="0" width="38" height="6" stretch="max">DNotenBerechnungsmethode KLW-Programm</text></band></page></report>)",
      t, &error))
      << error.toStdString();
  report::Report r;
  r.setTemplate(t);
  ASSERT_TRUE(r.prepare()) << r.errorText().toStdString();
  test::TempDir dir;
  const QString pdf = dir.file("name.pdf");
  ASSERT_TRUE(report::exportPdf(r.prepared(), pdf, {}, &error)) << error.toStdString();
  const QString text = test::pdfText(pdf);
  EXPECT_TRUE(text.contains(QRegularExpression("DNoten\\s*\\n\\s*Berechnungsmethode"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QChar(0x200B)));
}
