#pragma once

#include <QString>

class QPrinter;

namespace report {

// What the print system says of one of its queues. Qt hands a job to a queue that refuses it and
// reports success, so the program asks the print system itself before a job and after it.
struct QueueState {
  bool known = false;     // the print system runs and knows the queue
  bool accepting = true;  // takes new jobs
  bool stopped = false;   // takes jobs but holds them until an administrator starts it again
};

// The queue's state; a name may carry an instance ("Drucker/Entwurf"). Unknown without a print system.
QueueState queueState(const QString& printerName);

// The sentence that says why the printer will not take a job, or empty when it will (or when the job
// goes into a file).
QString printerRefusal(const QPrinter& printer);

// After a job was handed on: the sentence that says it waits in a stopped queue, or empty.
QString printerHeldText(const QPrinter& printer);

}  // namespace report
