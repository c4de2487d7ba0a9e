#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QString>
#include <QTimer>

#include "tests/support/PrintSystem.h"

namespace test {

// Jobs that cannot start without a print system: a printer the machine does not know (Qt then keeps no
// printer name at all), and an output file in a folder that does not exist; with the sentence each gets.
struct PrintFailure {
  const char* name;
  std::function<void(QPrinter&)> setUp;
  QString text;
};

inline std::vector<PrintFailure> printFailures(const QString& AMissingFile) {
  return {
      {"no print system", [](QPrinter& p) { p.setPrinterName(QStringLiteral("KLW-Drucker-gibt-es-nicht")); },
       QStringLiteral("Es konnte nicht gedruckt werden, weil kein Drucker eingerichtet ist oder das Drucksystem "
                      "nicht läuft.")},
      {"folder missing",
       [AMissingFile](QPrinter& p) {
         p.setOutputFormat(QPrinter::PdfFormat);
         p.setOutputFileName(AMissingFile);
       },
       QStringLiteral("Die Druckausgabe in die Datei \"%1\" konnte nicht geschrieben werden. Die Datei \"%2\" kann "
                      "nicht geschrieben werden: den Ordner gibt es nicht (mehr). Bitte wählen Sie einen anderen "
                      "Dateinamen oder Ordner.")
           .arg(AMissingFile, QFileInfo(AMissingFile).fileName())},
  };
}

// Queues of a print system of the test's own and what a job on each gets: printed; refused with the
// reason the print system gives, told and nothing queued; or queued and told that it waits until the queue is started again.
struct QueueCase {
  const char* name;
  QString queue;
  PrintSystem::Queue state;
  bool printed;
  QString text;  // empty: nothing is said
};

inline std::vector<QueueCase> queueCases() {
  return {
      {"ready", QStringLiteral("KLW-Bereit"), PrintSystem::Queue::Ready, true, QString()},
      {"refusing jobs", QStringLiteral("KLW-Gesperrt"), PrintSystem::Queue::Refusing, false,
       QStringLiteral("Auf dem Drucker \"KLW-Gesperrt\" konnte nicht gedruckt werden: Das Drucksystem nimmt für "
                      "diesen Drucker zurzeit keine Aufträge an (Toner leer). Es wurde nichts gedruckt.")},
      {"stopped", QStringLiteral("KLW-Angehalten"), PrintSystem::Queue::Stopped, true,
       QStringLiteral("Der Druckauftrag wartet im Drucksystem: Der Drucker \"KLW-Angehalten\" ist angehalten "
                      "(Papierstau Fach 2). Gedruckt wird erst, wenn er dort wieder freigegeben wird.")},
  };
}

// A print system with every queue of queueCases(); nullptr (with a test failure) when it did not come up.
inline std::unique_ptr<PrintSystem> printSystemWithQueues() {
  std::unique_ptr<PrintSystem> cups = PrintSystem::start();
  if (!cups) return nullptr;
  for (const QueueCase& c : queueCases())
    if (!cups->addQueue(c.queue, c.state)) return nullptr;
  return cups;
}

// The print dialog's answer when the print system falls silent after it opened: shows the dialog,
// chooses the queue, stops the print system and does what the user does then (presses "Drucken",
// chooses another printer); *ATicks counts what a timer ticked meanwhile (the window's events ran).
inline std::function<int(QDialog&)> silencedPrintDialog(PrintSystem& ACups, const QString& AQueue,
                                                        std::function<void(QPrintDialog&, QComboBox&)> AAct, int* ATicks) {
  return [&ACups, AQueue, AAct, ATicks](QDialog& d) {
    auto* dialog = qobject_cast<QPrintDialog*>(&d);
    auto* printers = d.findChild<QComboBox*>("printers");
    EXPECT_TRUE(dialog && printers);
    if (!dialog || !printers) return int(QDialog::Rejected);
    d.show();
    printers->setCurrentIndex(printers->findText(AQueue));
    ACups.pause();
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(50);
    AAct(*dialog, *printers);
    *ATicks = ticks;
    return d.result();
  };
}

// The requests a print path sends to the print system, each of which it may stop at: Qt's questions
// when a printer is set up (default printer, printers, a queue's attributes, its PPD file) and the
// job's own (made, its document sent).
inline QStringList printRequestKinds() {
  return {QStringLiteral("CUPS-Get-Default"), QStringLiteral("CUPS-Get-Printers"), QStringLiteral("Get-Printer-Attributes"),
          QStringLiteral("PPD"), QStringLiteral("Create-Job"), QStringLiteral("Send-Document")};
}

// Watches the window's thread while it lives: a timer there ticks whenever its events are handled.
// When it has not ticked for a while (the window does not answer), the print system is let go on, so
// that the test ends, and froze() says so.
class WindowWatch {
 public:
  explicit WindowWatch(PrintSystem& ACups) : cups_(ACups) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { last_ = now(); });
    timer_.start(50);
    thread_ = std::thread([this] {
      while (!stop_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!froze_ && now() - last_ > kFrozenMs) {
          froze_ = true;
          cups_.resume();
        }
      }
    });
  }
  ~WindowWatch() {
    stop_ = true;
    thread_.join();
  }
  WindowWatch(const WindowWatch&) = delete;
  WindowWatch& operator=(const WindowWatch&) = delete;

  bool froze() const { return froze_; }

  // Longer than any bounded wait of the program in a row (a job given up on, then taken back).
  static constexpr qint64 kFrozenMs = 15000;

 private:
  static qint64 now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  PrintSystem& cups_;
  QTimer timer_;
  std::atomic<qint64> last_{now()};
  std::atomic<bool> stop_{false}, froze_{false};
  std::thread thread_;
};

// The PPD file of a PostScript printer whose default paper is Letter, with margins, that takes PDF as
// it is; AWithA4: it has A4 paper too.
inline QByteArray letterPpd(bool AWithA4) {
  QByteArray ppd =
      "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
      "*LanguageEncoding: ISOLatin1\n*PCFileName: \"KLWBRIEF.PPD\"\n*Manufacturer: \"KLW\"\n*Product: \"(KLW Letter)\"\n"
      "*ModelName: \"KLW Letter\"\n*ShortNickName: \"KLW Letter\"\n*NickName: \"KLW Letter\"\n"
      "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: False\n*DefaultColorSpace: Gray\n"
      "*FileSystem: False\n*Throughput: \"1\"\n*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n"
      "*cupsFilter: \"application/pdf 0 -\"\n";
  for (const char* option : {"PageSize", "PageRegion"}) {
    ppd += QByteArray("*OpenUI *") + option + ": PickOne\n*OrderDependency: 10 AnySetup *" + option + "\n*Default" +
           option + ": Letter\n*" + option + " Letter/US Letter: \"<</PageSize[612 792]>>setpagedevice\"\n";
    if (AWithA4) ppd += QByteArray("*") + option + " A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n";
    ppd += QByteArray("*CloseUI: *") + option + "\n";
  }
  ppd += "*DefaultImageableArea: Letter\n*ImageableArea Letter/US Letter: \"18 36 594 756\"\n";
  if (AWithA4) ppd += "*ImageableArea A4/A4: \"18 36 577 806\"\n";
  ppd += "*DefaultPaperDimension: Letter\n*PaperDimension Letter/US Letter: \"612 792\"\n";
  if (AWithA4) ppd += "*PaperDimension A4/A4: \"595 842\"\n";
  return ppd + "*DefaultFont: Courier\n*Font Courier: Standard \"(002.004S)\" Standard ROM\n";
}

// What the user was told when a print system stopped at a request: nothing printed, or that the job
// it got may still print (with its number); the jobs printed once it goes on must match.
inline bool toldItMayPrint(const QString& AText) { return AText.contains(QStringLiteral("vielleicht noch gedruckt")); }

}  // namespace test
