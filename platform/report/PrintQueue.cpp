#include "platform/report/PrintQueue.h"

#include <cups/cups.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <memory>
#include <thread>
#include <vector>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPdfWriter>
#include <QPrintEngine>
#include <QPrinter>
#include <QTimer>

#include "platform/sys/LazyLibrary.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Repainting.h"

namespace report {

bool printsOnQueue(const QPrinter& printer) {
  return printer.outputFormat() == QPrinter::NativeFormat && !printer.printerName().isEmpty();
}

namespace {

struct Cups : sys::LazyLibrary {
  Cups() : LazyLibrary(KLW_SONAME_CUPS) {}
  KLW_LAZY_FUNCTION(cupsAddOption);
  KLW_LAZY_FUNCTION(cupsCreateJob);
  KLW_LAZY_FUNCTION(cupsDoRequest);
  KLW_LAZY_FUNCTION(cupsFinishDocument);
  KLW_LAZY_FUNCTION(cupsFreeOptions);
  KLW_LAZY_FUNCTION(cupsStartDocument);
  KLW_LAZY_FUNCTION(cupsWriteRequestData);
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

// Waits for work on another thread, handling the window's events but not the user's input meanwhile,
// until it is done or made no progress for the bound (and a little for the thread to notice). True
// when it was done.
bool awaitBounded(const std::atomic<bool>& ADone, const std::atomic<qint64>& AProgress) {
  const int bound = kPrintSystemWaitMs + 1000;
  qint64 seen = AProgress;
  QElapsedTimer still;
  still.start();
  const auto stalled = [&] {
    if (AProgress != seen) {
      seen = AProgress;
      still.restart();
    }
    return still.elapsed() >= bound;
  };
  if (QCoreApplication::instance()) {
    ui::prompter().setBusyCursor(true);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (ADone || stalled()) loop.quit();
    });
    poll.start();
    // The user's input is dropped rather than held back, so that a window closed meanwhile closes.
    if (!ADone) {
      const ui::SchliessenNachher schliessen(true);
      loop.exec();
    }
    ui::prompter().setBusyCursor(false);
  } else {
    while (!ADone && !stalled()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ADone;
}

// Runs the question away from the calling thread and waits for it at most the bound.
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
  const std::atomic<qint64> noProgress{0};
  if (!awaitBounded(q->done, noProgress)) {
    QueueState silent;
    silent.answer = PrintSystemAnswer::Silent;
    return silent;
  }
  return q->reply;
}

// A job handed to a queue on a connection of its own, on a thread of its own (as Question).
struct Sending {
  QByteArray server;
  int port = 0;
  http_encryption_t encryption = HTTP_ENCRYPTION_IF_REQUESTED;
  QByteArray queue, title, pdf;
  std::vector<std::pair<QByteArray, QByteArray>> options;
  PrintSystemAnswer answer = PrintSystemAnswer::NotRunning;
  bool sent = false;
  std::atomic<qint64> progress{0};  // requests answered and bytes written so far
  std::atomic<bool> done{false};
};

void hand(Sending& s) {
  int cancel = 0;
  errno = 0;
  http_t* http = cups().httpConnect2(s.server.constData(), s.port, nullptr, AF_UNSPEC, s.encryption, 1,
                                     kPrintSystemWaitMs, &cancel);
  if (!http) {
    s.answer = errno == ETIMEDOUT ? PrintSystemAnswer::Silent : PrintSystemAnswer::NotRunning;
    return;
  }
  bool timedOut = false;
  cups().httpSetTimeout(http, kPrintSystemWaitMs / 1000.0, stopWaiting, &timedOut);
  cups_option_t* options = nullptr;
  int count = 0;
  for (const auto& [name, value] : s.options)
    count = cups().cupsAddOption(name.constData(), value.constData(), count, &options);
  const int job = cups().cupsCreateJob(http, s.queue.constData(), s.title.constData(), count, options);
  cups().cupsFreeOptions(count, options);
  bool ok = job > 0;
  ++s.progress;
  if (ok)
    ok = cups().cupsStartDocument(http, s.queue.constData(), job, s.title.constData(), CUPS_FORMAT_PDF, 1) ==
         HTTP_STATUS_CONTINUE;
  constexpr qsizetype kStueck = 64 * 1024;
  for (qsizetype at = 0; ok && at < s.pdf.size(); at += kStueck) {
    const qsizetype n = qMin(kStueck, s.pdf.size() - at);
    ok = cups().cupsWriteRequestData(http, s.pdf.constData() + at, size_t(n)) == HTTP_STATUS_CONTINUE;
    s.progress += n;
  }
  if (ok) ok = cups().cupsFinishDocument(http, s.queue.constData()) <= IPP_STATUS_OK_EVENTS_COMPLETE;
  s.sent = ok && !timedOut;
  s.answer = timedOut                     ? PrintSystemAnswer::Silent
             : cups().httpError(http) != 0 ? PrintSystemAnswer::NotRunning
                                           : PrintSystemAnswer::Answers;
  cups().httpClose(http);
}

// What Qt's print engine gives the print system with a job: the page size, copies, two-sided printing,
// orientation and the options the print dialog set (pages per sheet, page set, ranges, priority ...).
// The colour mode Qt's engine paints into the document itself; here the print system is asked for it.
std::vector<std::pair<QByteArray, QByteArray>> jobOptions(QPrinter& printer) {
  std::vector<std::pair<QByteArray, QByteArray>> o;
  const QPageLayout layout = printer.pageLayout();
  o.emplace_back("media", layout.pageSize().key().toLocal8Bit());
  if (printer.copyCount() > 1) {
    o.emplace_back("copies", QByteArray::number(printer.copyCount()));
    if (printer.collateCopies()) o.emplace_back("Collate", "True");
  }
  switch (printer.duplex()) {
    case QPrinter::DuplexNone: o.emplace_back("sides", "one-sided"); break;
    case QPrinter::DuplexAuto:
      o.emplace_back("sides", layout.orientation() == QPageLayout::Portrait ? "two-sided-long-edge" : "two-sided-short-edge");
      break;
    case QPrinter::DuplexLongSide: o.emplace_back("sides", "two-sided-long-edge"); break;
    case QPrinter::DuplexShortSide: o.emplace_back("sides", "two-sided-short-edge"); break;
  }
  if (layout.orientation() == QPageLayout::Landscape) o.emplace_back("landscape", "");
  if (printer.colorMode() == QPrinter::GrayScale) o.emplace_back("print-color-mode", "monochrome");
  // Qt's own key of the options its print dialog chose, name and value in turn.
  const QStringList chosen =
      printer.printEngine() ? printer.printEngine()->property(QPrintEngine::PrintEnginePropertyKey(0xfe00)).toStringList()
                            : QStringList();
  for (qsizetype i = 0; i + 1 < chosen.size(); i += 2) o.emplace_back(chosen[i].toLocal8Bit(), chosen[i + 1].toLocal8Bit());
  return o;
}

// The sentence of the last job that the print system did not take, for printFailedText.
struct Misslungen {
  const QPrinter* printer = nullptr;
  QString text;
};
Misslungen& misslungen() {
  static Misslungen m;
  return m;
}

}  // namespace

PrintSystemAnswer askPrintSystem() { return askBounded({}).answer; }

QueueState queueState(const QString& printerName) {
  if (printerName.isEmpty()) return {};
  const qsizetype slash = printerName.indexOf(QLatin1Char('/'));
  // Instances are the client's own settings: the print system knows the queue by its name alone.
  return askBounded(printerName.left(slash).toUtf8());
}


QString jobFailure(const QPrinter& printer) {
  return misslungen().printer == &printer ? misslungen().text : QString();
}

// A PDF in memory; the buffer comes first, so that it outlives the writer that fills it.
struct QueueJob::Pdf {
  Pdf() : writer(&bytes) {}
  QBuffer bytes;
  QPdfWriter writer;
};

QueueJob::QueueJob(QPrinter& printer) : m_printer(printer), m_pdf(std::make_unique<Pdf>()) {
  if (misslungen().printer == &printer) misslungen() = {};
  m_pdf->bytes.open(QIODevice::WriteOnly);
  // As Qt's print engine paints the document it hands on.
  m_pdf->writer.setResolution(printer.resolution());
  m_pdf->writer.setTitle(printer.docName());
  m_pdf->writer.setCreator(printer.creator());
  m_pdf->writer.setPageLayout(printer.pageLayout());
}

QueueJob::~QueueJob() = default;

QPagedPaintDevice& QueueJob::device() { return m_pdf->writer; }

bool QueueJob::send() {
  m_printer.setPageLayout(m_pdf->writer.pageLayout());  // the last page's, as Qt's engine has it
  auto s = std::make_shared<Sending>();
  s->pdf = m_pdf->bytes.data();
  m_pdf.reset();
  s->queue = m_printer.printerName().section(QLatin1Char('/'), 0, 0).toUtf8();
  s->title = m_printer.docName().toUtf8();
  s->options = jobOptions(m_printer);
  if (cups().loaded()) {
    s->server = cups().cupsServer();
    s->port = cups().ippPort();
    s->encryption = cups().cupsEncryption();
    std::thread([s] {
      hand(*s);
      s->done = true;
    }).detach();  // holds its own share: it may outlive a wait that gave up
    if (!awaitBounded(s->done, s->progress)) s->answer = PrintSystemAnswer::Silent;
  }
  if (s->done && s->sent) return true;
  misslungen() = {&m_printer, s->answer == PrintSystemAnswer::Silent ? printSystemSilentText() : QString()};
  return false;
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
  // The administrator's reason ("Papierstau Fach 2"); without one the print system says so in English.
  const bool grund = !state.message.isEmpty() && state.message != QLatin1String("Paused");
  return QStringLiteral("Der Druckauftrag wartet im Drucksystem: Der Drucker \"%1\" ist angehalten%2. Gedruckt "
                        "wird erst, wenn er dort wieder freigegeben wird.")
      .arg(printer.printerName(), grund ? QStringLiteral(" (%1)").arg(state.message) : QString());
}

}  // namespace report
