#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QPageSize;
class QPagedPaintDevice;
class QPrinter;

namespace report {

// How the print system reacted to a question within the few seconds it gets.
enum class PrintSystemAnswer {
  Answers,     // it answered
  NotRunning,  // nothing listens where it should be: printing goes to a file or fails at once
  Silent,      // it took the connection or the request and did not answer in time
};

// What the print system says of one of its queues. Qt hands a job to a queue that refuses it and
// reports success, so the program asks the print system itself before a job and after it.
struct QueueState {
  PrintSystemAnswer answer = PrintSystemAnswer::NotRunning;
  bool known = false;     // the print system runs and knows the queue
  bool missing = false;   // the print system answered that it has no such queue (removed meanwhile)
  bool accepting = true;  // takes new jobs
  bool stopped = false;   // takes jobs but holds them until an administrator starts it again
  QString message;        // the queue's state message ("Toner leer"), empty when it has none
  QStringList media;      // the paper it has, by the print system's names; empty when it does not say
};

// Every question to the print system waits at most this long (milliseconds). While it waits the
// window's events are handled (painting, timers), the user's keys and clicks go nowhere, a window closed
// from its frame closes once the wait is over, and the cursor is busy.
inline constexpr int kPrintSystemWaitMs = 4000;
// Taking back a job the program gave up on waits at most this long: a print system that answers does
// it at once.
inline constexpr int kCancelWaitMs = 2000;

// Asks the print system for its default printer.
PrintSystemAnswer askPrintSystem();
// The queue's state; a name may carry an instance ("Drucker/Entwurf"). Unknown without a print system.
QueueState queueState(const QString& printerName);

// The sentence that says the print system does not answer.
QString printSystemSilentText();
// Qt's print support asks the print system on the window's thread without a bound whenever it sets a
// printer up: a QPrinter made, its print dialog opened, a printer chosen there, "Drucken" or
// "Eigenschaften" pressed, QPrinter::setPrinterName. This asks the same first (the default printer, the
// list of printers, the queue's attributes and PPD file; AQueue empty: the default printer's), bounded,
// and gives the printers' names in AQueues and the default printer's in ADefault.
PrintSystemAnswer askAsQtWill(const QString& AQueue = {}, QStringList* AQueues = nullptr, QString* ADefault = nullptr);
// The sentence that says the print system no longer knows the printer (removed meanwhile).
QString printerGoneText(const QString& APrinter);
// Sets the printer up for the queue the user chose; false, told, when the print system does not answer
// or no longer has it, so that nothing goes to another printer.
bool setUpChosenPrinter(QPrinter& APrinter, const QString& AQueue);
// Before a printer is set up: false, told in one sentence, when the print system does not answer the
// questions Qt will ask; true when it answers or does not run at all.
bool printSystemReady(const QString& AQueue = {});

// Whether a job on the printer goes to a queue of the print system (not into a file).
bool printsOnQueue(const QPrinter& printer);

// A job for a queue, painted into a PDF in memory and handed on by the program itself, as Qt's print
// engine would (the same document, page size, copies, sides and the print dialog's options): Qt hands
// it on without a bound, and a print system that falls silent meanwhile would hold the window for
// minutes. Here every wait for the print system is bounded as above.
class QueueJob {
 public:
  explicit QueueJob(QPrinter& printer);
  ~QueueJob();
  QueueJob(const QueueJob&) = delete;
  QueueJob& operator=(const QueueJob&) = delete;

  // What the pages are painted on: the printer's resolution and page layout.
  QPagedPaintDevice& device();
  // After the painter ended: hands the document to the printer's queue. False when the print system
  // did not take it (printFailedText then says why). A job given up on after the print system made
  // it is cancelled; where that is not confirmed, the sentence says it may still print.
  bool send();

 private:
  struct Pdf;
  QPrinter& m_printer;
  std::unique_ptr<Pdf> m_pdf;
};
// The sentence that says a job the print system got could not be taken back and may still print.
QString jobMayPrintText(const QString& APrinter, int AJob);
// The sentence of the printer's last QueueJob that the print system did not take, or empty.
QString jobFailure(const QPrinter& printer);
// Whether that job reached the print system and may still print (jobMayPrintText).
bool jobMayStillPrint(const QPrinter& printer);

// The sentence that says why the printer will not take a job, or empty when it will (or when the job
// goes into a file).
QString printerRefusal(const QPrinter& printer);

// Before a job: the sentence that says the printer's queue has not the paper (the form's page size), or
// empty when it has (or does not say which it has); printFailedText then gives the same.
QString paperRefusal(const QPrinter& printer, const QPageSize& paper);

// After a job was handed on: the sentence that says it waits in a stopped queue, or empty.
QString printerHeldText(const QPrinter& printer);

}  // namespace report
