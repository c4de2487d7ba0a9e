// The scan window and the scanner dialog on SANE's virtual scanner: pages scanned and appended, the
// tools on the page chosen, and the pages saved as one PDF or TIFF document of the pupil.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QSet>
#include <QGroupBox>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QToolButton>
#include <cmath>

#include "platform/image/ImageView.h"
#include "platform/image/MultiPageWriter.h"
#include "platform/report/PreviewWindow.h"
#include "school/fDokumentScan.h"
#include "school/fScan.h"
#include "tests/school/DokumenteFixture.h"
#include "tests/support/HostilePictures.h"
#include "tests/support/PrintFailures.h"
#include "tests/support/ScanTools.h"
#include "tests/support/SmallDisk.h"

namespace {

using test::child;

class DokumentScan : public test::DokumenteFixture {
 protected:
  void SetUp() override {
    test::useSaneTestBackend(devices);
    DokumenteFixture::SetUp();
  }

  struct Step {
    int bildtyp;  // 0 black and white, 1 grey, 2 colour
    QString dpi;
    bool append;
  };
  // Answers the scanner dialog: scans the steps in turn, then "Fertig".
  static std::function<int(QDialog&)> scanDialog(const QList<Step>& steps) {
    return [steps](QDialog& d) {
      EXPECT_EQ(d.objectName(), "frmScan");
      for (const Step& s : steps) {
        child<QComboBox>(d, "cbBildtyp")->setCurrentIndex(s.bildtyp);
        child<QComboBox>(d, "cbAufloesung")->setCurrentText(s.dpi);
        QPushButton* b = child<QPushButton>(d, s.append ? "btSeiteAnfuegen" : "btSeiteScannen");
        EXPECT_FALSE(b->isHidden()) << b->objectName().toStdString();
        b->click();
      }
      child<QPushButton>(d, "btFertig")->click();
      return d.result();
    };
  }

  // Runs "Scannen" with the steps.
  void scan(TfrmDokumentScan& frm, const QList<Step>& steps) {
    prompter.modal(scanDialog(steps));
    frm.btScannen->click();
  }

  QString storedFile(const QString& name) {
    const QString path = dir.file(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(scalar("SELECT Daten FROM Dokumente").toByteArray());
    return path;
  }

  int devices = 1;
};

int dpiOf(const QImage& img) { return int(std::lround(img.dotsPerMeterX() * 0.0254)); }

TEST_F(DokumentScan, OneScanAndTwoAppendedPagesAreStoredAsOneDocumentOfThreePages) {
  for (const QString format : {"PDF", "TIF"}) {
    exec("DELETE FROM Dokumente");
    TfrmDokumentScan frm;
    frm.FPID = 1;
    EXPECT_EQ(frm.lbScanner->text(), " Scanner: Noname frontend-tester");
    scan(frm, {{0, "200", false}, {1, "150", true}, {2, "150", true}});
    ASSERT_EQ(frm.ScanPages.size(), 3);
    EXPECT_EQ(frm.tcPages->count(), 3);
    EXPECT_EQ(frm.tcPages->tabText(2), "Seite 3");
    EXPECT_FALSE(frm.tcPages->isHidden());
    EXPECT_TRUE(image::isOneBit(frm.ScanPages[0]));
    EXPECT_FALSE(image::isOneBit(frm.ScanPages[2]));
    EXPECT_FALSE(frm.btSpeichern->isHidden());
    EXPECT_EQ(frm.cbFormat->count(), 2);
    EXPECT_EQ(frm.cbFormat->currentText(), "PDF");

    frm.cbFormat->setCurrentText(format);
    QString heading;
    prompter.modal(properties(&heading));
    frm.btSpeichern->click();
    EXPECT_EQ(heading, "Neues Dokument einfügen");
    EXPECT_EQ(frm.result(), QDialog::Accepted);
    EXPECT_EQ(text("SELECT Typ || '|' || Bezeichnung || '|' || PID FROM Dokumente"), format + "|Scan|1");
    EXPECT_FALSE(QFile::exists(frm.ScanTempFile));
    EXPECT_TRUE(frm.ScanTempFile.startsWith(klProg->TMPDir + "/"));
    if (format == "PDF") {
      const QString pdf = storedFile("scan.pdf");
      EXPECT_EQ(test::pdfPages(pdf), 3);
      EXPECT_EQ(test::pdfImageEncodings(pdf), QStringList({"ccitt", "jpeg", "jpeg"}));
    } else {
      EXPECT_EQ(test::tiffCompressions(storedFile("scan.tif")),
                QList<int>({COMPRESSION_CCITTFAX4, COMPRESSION_LZW, COMPRESSION_LZW}));
    }
  }
}

TEST_F(DokumentScan, ANewScanAsksFirstAndAResolutionThatIsNoNumberScansAt150) {
  TfrmDokumentScan frm;
  scan(frm, {{2, "abc", false}, {2, "100", true}});
  ASSERT_EQ(frm.ScanPages.size(), 2);
  EXPECT_EQ(dpiOf(frm.ScanPages[0]), 150);
  EXPECT_EQ(dpiOf(frm.ScanPages[1]), 100);

  // "Seite scannen" again: "Nein" keeps both pages, "Ja" starts over with one.
  prompter.modal(scanDialog({{1, "200", false}, {1, "200", false}})).button(ui::mrNo).button(ui::mrYes);
  frm.btScannen->click();
  EXPECT_TRUE(prompter.anyContains("bereits 2 Seite(n) eingescannt"));
  ASSERT_EQ(frm.ScanPages.size(), 1);
  EXPECT_EQ(dpiOf(frm.ScanPages[0]), 200);
  EXPECT_TRUE(frm.tcPages->isHidden());
}

TEST_F(DokumentScan, AToolChangesOnlyThePageOfTheChosenTabAndUndoStoresItBack) {
  TfrmDokumentScan frm;
  scan(frm, {{2, "100", false}, {2, "100", true}});
  ASSERT_EQ(frm.ScanPages.size(), 2);
  const QImage first = frm.ScanPages[0];
  const QImage second = frm.ScanPages[1];
  frm.tcPages->setCurrentIndex(1);
  frm.acDrehen90->trigger();
  EXPECT_EQ(frm.ScanPages[0], first);
  EXPECT_EQ(frm.ScanPages[1].size(), second.size().transposed());
  EXPECT_EQ(frm.ViewImage(), frm.ScanPages[1]);

  frm.acRueckgaengig->trigger();
  EXPECT_EQ(frm.ScanPages[1], second);

  // After a double click on the view a tool keeps the zoom; otherwise the page is fitted again.
  frm.acZoom100->trigger();
  frm.acDrehen180->trigger();
  EXPECT_NE(frm.ImageView->zoom(), 1.0);
  frm.acZoom100->trigger();
  emit frm.ImageView->doubleClicked();
  frm.acDrehen180->trigger();
  EXPECT_EQ(frm.ImageView->zoom(), 1.0);
  frm.acRueckgaengig->trigger();
  frm.acRueckgaengig->trigger();
  EXPECT_EQ(frm.ScanPages[1], second);

  // A picture opened from a file is only shown, until a tool changes it: then it is the page.
  const QString png = dir.file("foto.png");
  QImage foto(40, 30, QImage::Format_RGB32);
  foto.fill(Qt::green);
  ASSERT_TRUE(foto.save(png));
  prompter.file(png);
  frm.acBildOeffnen->trigger();
  EXPECT_EQ(frm.ViewImage().size(), QSize(40, 30));
  EXPECT_EQ(frm.ScanPages[1], second);
  frm.acHorizontal->trigger();
  EXPECT_EQ(frm.ScanPages[1].size(), QSize(40, 30));
  EXPECT_EQ(frm.ScanPages[0], first);

  // "Freistellen" cuts the page to the marked rectangle; without a mark it does nothing.
  frm.acFreistellen->trigger();
  EXPECT_EQ(frm.ScanPages[1].size(), QSize(40, 30));
  frm.ImageView->setSelection(QRect(5, 5, 20, 10));
  frm.acFreistellen->trigger();
  EXPECT_EQ(frm.ScanPages[1].size(), QSize(20, 10));
  EXPECT_TRUE(frm.ImageView->selection().isEmpty());

  // Rotating by a typed angle that is no number turns nothing.
  prompter.text("vierzig");
  frm.acDrehen->trigger();
  EXPECT_EQ(frm.ScanPages[1].size(), QSize(20, 10));
}

// "Bild öffnen..." with a picture it does not take says why, and the page stays as it was.
TEST_F(DokumentScan, APictureNotOpenedSaysWhy) {
  TfrmDokumentScan frm;
  scan(frm, {{2, "100", false}});
  const QImage page = frm.ScanPages[0];
  QStringList erwartet;
  for (const test::UnreadablePicture& p : test::unreadablePictures()) {
    const QString datei = file(p.file, p.bytes);
    prompter.file(datei).button(ui::mrOk);
    frm.acBildOeffnen->trigger();
    erwartet << p.why.arg(QDir::toNativeSeparators(datei));
  }
  QStringList gezeigt;
  for (const ui::Shown& s : prompter.shown())
    if (s.kind == "message") gezeigt << s.content;
  EXPECT_EQ(gezeigt, erwartet);
  EXPECT_EQ(frm.ViewImage(), page);
  EXPECT_EQ(frm.ScanPages, QList<QImage>{page});
}

// "Drucken" shows the page in the print preview, whose "Drucken" runs the print dialog: a queue that
// refuses jobs is told and gets nothing, a stopped queue takes the page and the user learns that it
// waits there; the job is named "KLW Scan".
TEST_F(DokumentScan, PrintingOnAQueueThatRefusesOrHoldsJobsIsTold) {
  const auto cups = test::printSystemWithQueues();
  ASSERT_TRUE(cups);
  TfrmDokumentScan frm;
  scan(frm, {{2, "100", false}});
  for (const test::QueueCase& c : test::queueCases()) {
    SCOPED_TRACE(c.name);
    const int gezeigt = prompter.count("message");
    prompter.modal([](QDialog& d) {
      EXPECT_EQ(d.objectName(), "frmScanDruck");
      child<QPushButton>(d, "btPrint")->click();
      return d.result();
    });
    prompter.modal([&c](QDialog& d) {
      qobject_cast<QPrintDialog*>(&d)->printer()->setPrinterName(c.queue);
      return int(QDialog::Accepted);
    });
    if (!c.text.isEmpty()) prompter.button(ui::mrOk);
    frm.acDrucken->trigger();
    EXPECT_EQ(cups->jobCount(c.queue), c.printed ? 1 : 0);
    EXPECT_EQ(cups->jobTitles(c.queue), c.printed ? QStringList{"KLW Scan"} : QStringList());
    EXPECT_EQ(prompter.count("message") - gezeigt, c.text.isEmpty() ? 0 : 1);
    if (!c.text.isEmpty()) {
      EXPECT_EQ(prompter.last().content, c.text);
    }
  }
}

// The print system stops answering after the print dialog of the scan's print opened (cupsd stopped):
// "Drucken" asks it bounded while the window's events run, one sentence says so, nothing is printed.
TEST_F(DokumentScan, APrintSystemFallingSilentAfterThePrintDialogOpenedHoldsNoWindow) {
  const auto cups = test::PrintSystem::start();
  ASSERT_TRUE(cups);
  ASSERT_TRUE(cups->addQueue("KLW-Bereit", test::PrintSystem::Queue::Ready));
  TfrmDokumentScan frm;
  scan(frm, {{2, "100", false}});
  int ticksWhileSilent = -1;
  prompter.modal([](QDialog& d) {
    child<QPushButton>(d, "btPrint")->click();
    return d.result();
  });
  prompter.modal(test::silencedPrintDialog(*cups, "KLW-Bereit", [](QPrintDialog& d, QComboBox&) { d.accept(); },
                                           &ticksWhileSilent));
  prompter.button(ui::mrOk);
  frm.acDrucken->trigger();
  cups->resume();
  EXPECT_GT(ticksWhileSilent, 0);
  ASSERT_EQ(prompter.count("message"), 1);
  EXPECT_EQ(prompter.last().content, "Es wurde nichts gedruckt, weil das Drucksystem nicht antwortet.");
  EXPECT_EQ(cups->jobCount("KLW-Bereit"), 0);
}

// The preview shows the page as it is printed: a black-and-white scan keeps hard edges (only black and
// white when enlarged), a colour scan is smoothed; a page wider than high lies across the paper.
TEST_F(DokumentScan, ThePrintPreviewShowsThePageAsItIsPrinted) {
  QImage schwarzweiss(8, 6, QImage::Format_Mono);
  schwarzweiss.fill(1);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) schwarzweiss.setPixel(x, y, (x + y) % 2);
  const struct {
    const char* name;
    QImage bild;
    bool quer;
    bool zwischentoene;
  } faelle[] = {
      {"black and white, across", schwarzweiss, true, false},
      {"black and white, upright", schwarzweiss.transformed(QTransform().rotate(90)), false, false},
      {"colour, across", schwarzweiss.convertToFormat(QImage::Format_RGB32), true, true},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    TfrmDokumentScan frm;
    frm.SetViewImage(f.bild);
    QSizeF papier;
    QSet<QRgb> farben;
    prompter.modal([&](QDialog& d) {
      auto* preview = qobject_cast<report::PreviewWindow*>(&d);
      EXPECT_NE(preview, nullptr);
      if (!preview || !preview->report() || preview->report()->pageCount() != 1) return int(QDialog::Rejected);
      papier = preview->report()->page(0).size;
      const QImage seite = report::renderPage(preview->report()->page(0), 30);
      for (int y = 0; y < seite.height() / 4; ++y)
        for (int x = 0; x < seite.width() / 4; ++x) farben.insert(seite.pixel(x, y));
      return int(QDialog::Rejected);
    });
    frm.acDrucken->trigger();
    EXPECT_EQ(papier, f.quer ? QSizeF(297, 210) : QSizeF(210, 297));
    EXPECT_EQ(farben.size() > 2, f.zwischentoene) << farben.size();
  }
}

TEST_F(DokumentScan, ToolsWithAQuestionChangeThePageOnlyWhenAnswered) {
  TfrmDokumentScan frm;
  scan(frm, {{2, "50", false}});
  const QImage page = frm.ScanPages[0];
  const auto colours = [](const QImage& img) {
    QSet<QRgb> used;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) used.insert(img.pixel(x, y));
    return used.size();
  };

  // Cancelled or no number: nothing changes.
  prompter.answer(test::Answer::cancelText()).text("viele");
  frm.acFarbenReduzieren->trigger();
  frm.acFarbenReduzieren->trigger();
  EXPECT_EQ(frm.ScanPages[0], page);
  prompter.text("4");
  frm.acFarbenReduzieren->trigger();
  EXPECT_LE(colours(frm.ScanPages[0]), 4);
  frm.acRueckgaengig->trigger();
  EXPECT_EQ(frm.ScanPages[0], page);

  // "Farben ändern": cancelled nothing, confirmed brighter.
  const auto farben = [](int helligkeit, bool ok) {
    return [=](QDialog& d) {
      EXPECT_EQ(d.objectName(), "frmFarbenAendern");
      child<QSlider>(d, "slHelligkeit")->setValue(helligkeit);
      ok ? d.accept() : d.reject();
      return d.result();
    };
  };
  prompter.modal(farben(60, false));
  frm.acFarbenAendern->trigger();
  EXPECT_EQ(frm.ScanPages[0], page);
  prompter.modal(farben(60, true));
  frm.acFarbenAendern->trigger();
  const QPoint p(page.width() / 2, page.height() / 2);
  EXPECT_GT(qGray(frm.ScanPages[0].pixel(p)), qGray(page.pixel(p)));

  // Saving the view as a picture file does not change the page.
  const QString png = dir.file("ansicht.png");
  prompter.file(png);
  frm.acBildSpeichern->trigger();
  EXPECT_EQ(QImage(png).size(), page.size());
}

// "Bild speichern unter..." onto a stick with too little room, in each picture format: a failure is
// said with the full stick, and the earlier picture of that name stays whole, never one cut short.
TEST_F(DokumentScan, APictureSavedOntoANearlyFullStickKeepsTheEarlierOne) {
  test::SmallDisk stick(1024 * 1024);
  if (!stick.ok()) GTEST_SKIP() << "no tmpfs can be mounted here";
  TfrmDokumentScan frm;
  QImage rauschen(300, 300, QImage::Format_RGB32);
  quint32 zahl = 1;
  for (int y = 0; y < rauschen.height(); ++y)
    for (int x = 0; x < rauschen.width(); ++x) rauschen.setPixel(x, y, zahl = zahl * 1664525u + 1013904223u);
  frm.SetViewImage(rauschen);
  for (const char* endung : {"tif", "png", "bmp"}) {
    SCOPED_TRACE(endung);
    const QString datei = stick.file(QString("Scan.%1").arg(endung));
    const QByteArray frueher = "frueher";
    QFile f(datei);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(frueher) == frueher.size());
    f.close();
    ASSERT_TRUE(stick.fill(16 * 1024));
    prompter.file(datei).button(ui::mrOk);
    frm.acBildSpeichern->trigger();
    EXPECT_TRUE(prompter.last().content.contains("Auf dem Datenträger von \"" + stick.path() + "\" ist kein Platz mehr frei"))
        << prompter.last().content.toStdString();
    QFile gespeichert(datei);
    EXPECT_TRUE(gespeichert.open(QIODevice::ReadOnly) && gespeichert.readAll() == frueher);
    stick.empty();
    prompter.file(datei);
    frm.acBildSpeichern->trigger();
    EXPECT_EQ(QImage(datei).size(), rauschen.size());
  }
}

TEST_F(DokumentScan, ClosingWithoutSavingStoresNothing) {
  bool shown = false;
  prompter.modal([&](QDialog& d) {
    shown = true;
    EXPECT_EQ(d.windowTitle(), "KLW-Programm - Dokument scannen");
    child<QPushButton>(d, "btScannen")->click();
    EXPECT_EQ(static_cast<TfrmDokumentScan&>(d).ScanPages.size(), 1);
    child<QPushButton>(d, "btSchliessen")->click();
    return d.result();
  });
  prompter.modal(scanDialog({{0, "150", false}}));
  klDokumente->ScanDokument(1, "Dokument einscannen für Anna Muster");
  EXPECT_TRUE(shown);
  EXPECT_EQ(count("SELECT COUNT(*) FROM Dokumente"), 0);
}

TEST_F(DokumentScan, CancelledPropertiesKeepThePagesAndStoreNothing) {
  TfrmDokumentScan frm;
  frm.FPID = 2;
  scan(frm, {{1, "100", false}});
  prompter.modal(properties(nullptr, {}, false));
  frm.btSpeichern->click();
  EXPECT_EQ(count("SELECT COUNT(*) FROM Dokumente"), 0);
  EXPECT_EQ(frm.ScanPages.size(), 1);
  EXPECT_NE(frm.result(), QDialog::Accepted);
  EXPECT_FALSE(QFile::exists(frm.ScanTempFile));
}

TEST_F(DokumentScan, PagesThatCannotBeWrittenStoreNothingAndSaySo) {
  TfrmDokumentScan frm;
  frm.FPID = 1;
  scan(frm, {{0, "100", false}});
  klProg->TMPDir = dir.file("fehlt");
  prompter.button(ui::mrOk);
  frm.btSpeichern->click();
  EXPECT_TRUE(prompter.last().content.startsWith("Die eingescannten Seiten konnten nicht"));
  EXPECT_EQ(prompter.count("modal"), 1);  // the scanner dialog only, no properties dialog
  EXPECT_EQ(count("SELECT COUNT(*) FROM Dokumente"), 0);
  EXPECT_EQ(frm.ScanPages.size(), 1);
}

TEST_F(DokumentScan, AScannerThatCannotBeAskedIsReportedAndItsSlidersStayAtTheMiddle) {
  TfrmDokumentScan window;
  TfrmScan frm(window);
  ASSERT_EQ(frm.cbScanner->count(), 1);
  frm.cbScanner->addItem("Abgezogen", "test:9");
  prompter.button(ui::mrOk);
  frm.cbScanner->setCurrentIndex(1);
  EXPECT_EQ(prompter.last().content, "Scannerdaten können nicht gelesen werden.");
  EXPECT_FALSE(frm.tbSchwellenwert->isEnabled());
  EXPECT_EQ(frm.lbSchwellenwert->text(), "128");
  // Grey and colour show brightness and contrast instead of the threshold.
  EXPECT_FALSE(frm.gbSchwarzWeiss->isHidden());
  frm.cbBildtyp->setCurrentIndex(2);
  EXPECT_TRUE(frm.gbSchwarzWeiss->isHidden());
  EXPECT_FALSE(frm.gbFarbe->isHidden());
}

class DokumentScanOhneScanner : public DokumentScan {
 protected:
  DokumentScanOhneScanner() { devices = 0; }
};

TEST_F(DokumentScanOhneScanner, SaysSoInTheStatusBarAndOnScannen) {
  TfrmDokumentScan frm;
  EXPECT_EQ(frm.lbScanner->text(), "Kein Scanner gefunden");
  prompter.button(ui::mrOk);
  frm.btScannen->click();
  EXPECT_EQ(prompter.last().content, "Es wurde kein Scanner erkannt.");
  EXPECT_TRUE(frm.ScanPages.isEmpty());
  EXPECT_TRUE(frm.btTools->isHidden());
}

}  // namespace
