#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <QComboBox>
#include <QDialog>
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
       QStringLiteral("Die Druckausgabe in die Datei \"%1\" konnte nicht geschrieben werden.").arg(AMissingFile)},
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

}  // namespace test
