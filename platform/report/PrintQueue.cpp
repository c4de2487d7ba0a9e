#include "platform/report/PrintQueue.h"

#include <cups/cups.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <memory>
#include <thread>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPrinter>
#include <QTimer>

#include "platform/sys/LazyLibrary.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Repainting.h"

namespace report {

namespace {

struct Cups : sys::LazyLibrary {
  Cups() : LazyLibrary(KLW_SONAME_CUPS) {}
  KLW_LAZY_FUNCTION(cupsDoRequest);
  KLW_LAZY_FUNCTION(cupsEncryption);
  KLW_LAZY_FUNCTION(cupsLastError);
  KLW_LAZY_FUNCTION(cupsServer);
  KLW_LAZY_FUNCTION(httpAssembleURIf);
  KLW_LAZY_FUNCTION(httpClose);
  KLW_LAZY_FUNCTION(httpConnect2);
  KLW_LAZY_FUNCTION(httpError);
  KLW_LAZY_FUNCTION(httpSetTimeout);
  KLW_LAZY_FUNCTION(ippAddString);
  KLW_LAZY_FUNCTION(ippAddStrings);
  KLW_LAZY_FUNCTION(ippDelete);
  KLW_LAZY_FUNCTION(ippFindAttribute);
  KLW_LAZY_FUNCTION(ippGetBoolean);
  KLW_LAZY_FUNCTION(ippGetInteger);
  KLW_LAZY_FUNCTION(ippGetString);
  KLW_LAZY_FUNCTION(ippNewRequest);
  KLW_LAZY_FUNCTION(ippPort);
};

const Cups& cups() {
  static const Cups lib;
  return lib;
}

bool printsOnQueue(const QPrinter& printer) {
  return printer.outputFormat() == QPrinter::NativeFormat && !printer.printerName().isEmpty();
}

// One question on a connection of its own, on a thread of its own: libcups waits up to a minute for
// each answer on its default connection, and Qt's print support asks on the window's thread.
struct Question {
  QByteArray server;  // the caller's setting: libcups keeps it per thread
  int port = 0;
  http_encryption_t encryption = HTTP_ENCRYPTION_IF_REQUESTED;
  QByteArray queue;  // empty: the default printer
  QueueState reply;
  std::atomic<bool> done{false};
};

int stopWaiting(http_t*, void* timedOut) {
  *static_cast<bool*>(timedOut) = true;
  return 0;
}

void ask(Question& q) {
  int cancel = 0;
  errno = 0;
  http_t* http = cups().httpConnect2(q.server.constData(), q.port, nullptr, AF_UNSPEC, q.encryption, 1,
                              kPrintSystemWaitMs, &cancel);
  if (!http) {
    q.reply.answer = errno == ETIMEDOUT ? PrintSystemAnswer::Silent : PrintSystemAnswer::NotRunning;
    return;
  }
  bool timedOut = false;
  cups().httpSetTimeout(http, kPrintSystemWaitMs / 1000.0, stopWaiting, &timedOut);
  ipp_t* request;
  if (q.queue.isEmpty()) {
    request = cups().ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
  } else {
    request = cups().ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    cups().httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                     q.queue.constData());
    cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  }
  static const char* const wanted[] = {"printer-name", "printer-is-accepting-jobs", "printer-state",
                                       "printer-state-message"};
  cups().ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr, wanted);
  ipp_t* response = cups().cupsDoRequest(http, request, "/");
  const ipp_status_t status = cups().cupsLastError();
  if (timedOut) {
    q.reply.answer = PrintSystemAnswer::Silent;
  } else if (!response && cups().httpError(http) != 0) {
    q.reply.answer = PrintSystemAnswer::NotRunning;  // the connection broke off
  } else {
    q.reply.answer = PrintSystemAnswer::Answers;
    q.reply.known = !q.queue.isEmpty() && response && status <= IPP_STATUS_OK_EVENTS_COMPLETE;
    q.reply.missing = !q.queue.isEmpty() && status == IPP_STATUS_ERROR_NOT_FOUND;
  }
  if (q.reply.known) {
    if (ipp_attribute_t* a = cups().ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
      q.reply.accepting = cups().ippGetBoolean(a, 0) != 0;
    if (ipp_attribute_t* a = cups().ippFindAttribute(response, "printer-state", IPP_TAG_ENUM))
      q.reply.stopped = cups().ippGetInteger(a, 0) == IPP_PSTATE_STOPPED;
    if (ipp_attribute_t* a = cups().ippFindAttribute(response, "printer-state-message", IPP_TAG_ZERO))
      q.reply.message = QString::fromUtf8(cups().ippGetString(a, 0, nullptr)).trimmed();
  }
  cups().ippDelete(response);
  cups().httpClose(http);
}

// Runs the question away from the calling thread and waits for it at most the bound (and a little
// for the thread to notice), handling the window's events but not the user's input meanwhile.
QueueState askBounded(const QByteArray& queue) {
  if (!cups().loaded()) {
    QueueState none;
    none.answer = PrintSystemAnswer::NotRunning;
    return none;
  }
  auto q = std::make_shared<Question>();
  q->server = cups().cupsServer();
  q->port = cups().ippPort();
  q->encryption = cups().cupsEncryption();
  q->queue = queue;
  std::thread([q] {
    ask(*q);
    q->done = true;
  }).detach();  // holds its own share of the question: it may outlive a wait that gave up
  const int bound = kPrintSystemWaitMs + 1000;
  if (QCoreApplication::instance()) {
    ui::prompter().setBusyCursor(true);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (q->done) loop.quit();
    });
    QTimer::singleShot(bound, &loop, &QEventLoop::quit);
    poll.start();
    // The user's input is dropped rather than held back, so that a window closed meanwhile closes.
    if (!q->done) {
      const ui::SchliessenNachher schliessen(true);
      loop.exec();
    }
    ui::prompter().setBusyCursor(false);
  } else {
    for (int waited = 0; !q->done && waited < bound; waited += 20) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!q->done) {
    QueueState silent;
    silent.answer = PrintSystemAnswer::Silent;
    return silent;
  }
  return q->reply;
}

}  // namespace

PrintSystemAnswer askPrintSystem() { return askBounded({}).answer; }

QueueState queueState(const QString& printerName) {
  if (printerName.isEmpty()) return {};
  const qsizetype slash = printerName.indexOf(QLatin1Char('/'));
  // Instances are the client's own settings: the print system knows the queue by its name alone.
  return askBounded(printerName.left(slash).toUtf8());
}

QString printSystemSilentText() {
  return QStringLiteral("Es wurde nichts gedruckt, weil das Drucksystem nicht antwortet.");
}

bool printSystemReady() {
  if (askPrintSystem() != PrintSystemAnswer::Silent) return true;
  ui::showWarning(printSystemSilentText());
  return false;
}

QString printerRefusal(const QPrinter& printer) {
  if (!printsOnQueue(printer)) return {};
  const QueueState state = queueState(printer.printerName());
  if (state.answer == PrintSystemAnswer::Silent) return printSystemSilentText();
  // Qt's print engine would hand the job to nobody and call it printed.
  if (state.missing)
    return QStringLiteral("Auf dem Drucker \"%1\" konnte nicht gedruckt werden: Das Drucksystem kennt diesen "
                          "Drucker nicht mehr. Es wurde nichts gedruckt.")
        .arg(printer.printerName());
  if (!state.known || state.accepting) return {};
  return QStringLiteral("Auf dem Drucker \"%1\" konnte nicht gedruckt werden: Das Drucksystem nimmt für diesen "
                        "Drucker zurzeit keine Aufträge an (%2). Es wurde nichts gedruckt.")
      .arg(printer.printerName(),
           // Without a reason of the administrator's the print system says so in English.
           state.message.isEmpty() || state.message == QLatin1String("Rejecting Jobs.") ? QStringLiteral("gesperrt")
                                                                                          : state.message);
}

QString printerHeldText(const QPrinter& printer) {
  if (!printsOnQueue(printer)) return {};
  const QueueState state = queueState(printer.printerName());
  if (!state.known || !state.stopped) return {};
  return QStringLiteral("Der Druckauftrag wartet im Drucksystem: Der Drucker \"%1\" ist angehalten. Gedruckt "
                        "wird erst, wenn er dort wieder freigegeben wird.")
      .arg(printer.printerName());
}

}  // namespace report
