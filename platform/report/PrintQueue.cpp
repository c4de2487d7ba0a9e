#include "platform/report/PrintQueue.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <unistd.h>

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
  KLW_LAZY_FUNCTION(cupsCancelJob2);
  KLW_LAZY_FUNCTION(cupsCreateJob);
  KLW_LAZY_FUNCTION(cupsDoRequest);
  KLW_LAZY_FUNCTION(cupsFinishDocument);
  KLW_LAZY_FUNCTION(cupsFreeDests);
  KLW_LAZY_FUNCTION(cupsFreeOptions);
  KLW_LAZY_FUNCTION(cupsGetDefault2);
  KLW_LAZY_FUNCTION(cupsGetDests2);
  KLW_LAZY_FUNCTION(cupsGetNamedDest);
  // What Qt's print support asks for: the PPD file (old, but still what it reads).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  KLW_LAZY_FUNCTION(cupsGetPPD3);
#pragma GCC diagnostic pop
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
  KLW_LAZY_FUNCTION(ippGetCount);
  KLW_LAZY_FUNCTION(pwgMediaForPWG);
  KLW_LAZY_FUNCTION(pwgMediaForSize);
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
                                       "printer-state-message", "media-supported"};
  cups().ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 5, nullptr, wanted);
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
    if (ipp_attribute_t* a = cups().ippFindAttribute(response, "media-supported", IPP_TAG_ZERO))
      for (int i = 0; i < cups().ippGetCount(a); ++i) q.reply.media << QString::fromUtf8(cups().ippGetString(a, i, nullptr));
  }
  cups().ippDelete(response);
  cups().httpClose(http);
}

// Waits for work on another thread, handling the window's events but not the user's input meanwhile,
// until it is done or made no progress for ABoundMs (and a little for the thread to notice). True
// when it was done.
bool awaitBounded(const std::atomic<bool>& ADone, const std::atomic<qint64>& AProgress,
                  int ABoundMs = kPrintSystemWaitMs) {
  const int bound = ABoundMs + 1000;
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

// The caller's connection settings: libcups keeps them per thread.
struct Server {
  QByteArray name = cups().cupsServer();
  int port = cups().ippPort();
  http_encryption_t encryption = cups().cupsEncryption();

  // A connection of its own whose every wait ends after ABoundMs; *ATimedOut tells that one did.
  http_t* connect(int ABoundMs, bool* ATimedOut) const {
    int cancel = 0;
    errno = 0;
    http_t* http = cups().httpConnect2(name.constData(), port, nullptr, AF_UNSPEC, encryption, 1, ABoundMs, &cancel);
    if (!http) {
      *ATimedOut = errno == ETIMEDOUT;
      return nullptr;
    }
    cups().httpSetTimeout(http, ABoundMs / 1000.0, stopWaiting, ATimedOut);
    return http;
  }
};

// Runs AWork(*AData) on a thread of its own, which keeps its share of AData (it may outlive a wait that
// gave up), and waits for it as awaitBounded. True when it was done.
template <class T>
bool runBounded(const std::shared_ptr<T>& AData, void (*AWork)(T&), int ABoundMs = kPrintSystemWaitMs) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread([AData, AWork, done] {
    AWork(*AData);
    *done = true;
  }).detach();
  const std::atomic<qint64> noProgress{0};
  return awaitBounded(*done, noProgress, ABoundMs);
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
  if (!runBounded(q, ask)) {
    QueueState silent;
    silent.answer = PrintSystemAnswer::Silent;
    return silent;
  }
  return q->reply;
}

// What Qt's print support asks when it sets a printer up (a QPrinter made, its print dialog opened,
// another printer chosen there, "Drucken" or "Eigenschaften" pressed): the default printer, the list of
// printers, the queue's attributes and its PPD file. It asks on the window's thread without a bound;
// the same questions go first on a connection and a thread of their own, bounded.
struct QtQuestions {
  Server server;
  QByteArray queue;  // empty: the default printer
  PrintSystemAnswer answer = PrintSystemAnswer::NotRunning;
  QStringList queues;
  QString standard;
};

void askAsQt(QtQuestions& q) {
  bool timedOut = false;
  http_t* http = q.server.connect(kPrintSystemWaitMs, &timedOut);
  if (!http) {
    q.answer = timedOut ? PrintSystemAnswer::Silent : PrintSystemAnswer::NotRunning;
    return;
  }
  const char* standard = cups().cupsGetDefault2(http);
  q.standard = QString::fromUtf8(standard);
  QByteArray queue = q.queue.isEmpty() && standard ? QByteArray(standard) : q.queue;
  cups_dest_t* dests = nullptr;
  const int n = timedOut ? 0 : cups().cupsGetDests2(http, &dests);
  const qsizetype slash = queue.indexOf('/');
  const QByteArray name = slash < 0 ? queue : queue.left(slash), instance = slash < 0 ? QByteArray() : queue.mid(slash + 1);
  bool known = false;
  for (int i = 0; i < n; ++i) {
    q.queues << QString::fromUtf8(dests[i].instance ? QByteArray(dests[i].name) + '/' + dests[i].instance
                                                    : QByteArray(dests[i].name));
    known = known || name == dests[i].name;
  }
  cups().cupsFreeDests(n, dests);
  if (known && !timedOut) {
    if (cups_dest_t* d = cups().cupsGetNamedDest(http, name.constData(), instance.isEmpty() ? nullptr : instance.constData()))
      cups().cupsFreeDests(1, d);
    char ppd[1024] = "";
    time_t modified = 0;
    if (!timedOut && cups().cupsGetPPD3(http, name.constData(), &modified, ppd, sizeof ppd) == HTTP_STATUS_OK)
      ::unlink(ppd);
  }
  q.answer = timedOut                     ? PrintSystemAnswer::Silent
             : cups().httpError(http) != 0 ? PrintSystemAnswer::NotRunning
                                           : PrintSystemAnswer::Answers;
  cups().httpClose(http);
}

// A job that the program gave up on, taken back: true only when the print system confirmed that it
// was cancelled (or never got as far as printing).
struct Cancel {
  Server server;
  QByteArray queue;
  int job = 0;
  bool confirmed = false;
};

void cancel(Cancel& c) {
  bool timedOut = false;
  http_t* http = c.server.connect(kCancelWaitMs, &timedOut);
  if (!http) return;
  cups().cupsCancelJob2(http, c.queue.constData(), c.job, 0);
  // Cancelled by the job's own thread already, or just now: the job's state says it either way.
  ipp_t* request = cups().ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  char uri[HTTP_MAX_URI];
  cups().httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d", c.job);
  cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
  cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-state");
  ipp_t* response = cups().cupsDoRequest(http, request, "/");
  if (!timedOut && response)
    if (ipp_attribute_t* a = cups().ippFindAttribute(response, "job-state", IPP_TAG_ENUM)) {
      const int state = cups().ippGetInteger(a, 0);
      c.confirmed = state == IPP_JSTATE_CANCELED || state == IPP_JSTATE_ABORTED;
    }
  cups().ippDelete(response);
  cups().httpClose(http);
}

// A job handed to a queue on a connection of its own, on a thread of its own (as Question). The window
// reads what the thread writes only once it is done; until then they share only the atomics.
struct Sending {
  Server server;
  QByteArray queue, title, pdf;
  std::vector<std::pair<QByteArray, QByteArray>> options;
  std::atomic<qint64> progress{0};    // connected, requests answered and bytes written so far
  std::atomic<int> job{0};            // the job's number once the print system made it
  std::atomic<bool> abandoned{false};  // the window gave up waiting: nothing more is sent
  std::atomic<bool> done{false};
  PrintSystemAnswer answer = PrintSystemAnswer::NotRunning;
  bool sent = false;
};

void hand(Sending& s) {
  bool timedOut = false;
  http_t* http = s.server.connect(kPrintSystemWaitMs, &timedOut);
  if (!http) {
    s.answer = timedOut ? PrintSystemAnswer::Silent : PrintSystemAnswer::NotRunning;
    return;
  }
  ++s.progress;
  cups_option_t* options = nullptr;
  int count = 0;
  for (const auto& [name, value] : s.options)
    count = cups().cupsAddOption(name.constData(), value.constData(), count, &options);
  const int job = s.abandoned ? 0 : cups().cupsCreateJob(http, s.queue.constData(), s.title.constData(), count, options);
  cups().cupsFreeOptions(count, options);
  s.job = job;
  ++s.progress;
  // Told the window gave up before it learnt the job's number: nobody else can take the job back.
  if (job > 0 && s.abandoned) {
    cups().cupsCancelJob2(http, s.queue.constData(), job, 0);
    cups().httpClose(http);
    return;
  }
  bool ok = job > 0 && cups().cupsStartDocument(http, s.queue.constData(), job, s.title.constData(),
                                                CUPS_FORMAT_PDF, 1) == HTTP_STATUS_CONTINUE;
  constexpr qsizetype kStueck = 64 * 1024;
  for (qsizetype at = 0; ok && at < s.pdf.size(); at += kStueck) {
    // Given up: the rest of the document stays here, and the print system drops what it got.
    if (s.abandoned) {
      cups().httpClose(http);
      return;
    }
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

// A paper size in the print system's hundredths of a millimetre, portrait.
std::pair<int, int> hundredthsOfMm(const QPageSize& APaper) {
  const QSizeF mm = APaper.size(QPageSize::Millimeter);
  return {qRound(qMin(mm.width(), mm.height()) * 100), qRound(qMax(mm.width(), mm.height()) * 100)};
}

// The paper's name as the print system knows it ("iso_a4_210x297mm"): the form's size, whatever the
// queue's default paper is.
QByteArray mediaName(const QPageSize& APaper) {
  const auto [w, l] = hundredthsOfMm(APaper);
  if (cups().loaded())
    if (pwg_media_t* m = cups().pwgMediaForSize(w, l)) return m->pwg;
  return APaper.key().toLocal8Bit();
}

// Whether a queue offering AMedia (its media-supported; nothing said: any) takes the paper, a tolerance
// of a millimetre each way as the print system's own tables have.
bool takesPaper(const QStringList& AMedia, const QPageSize& APaper) {
  if (AMedia.isEmpty() || !cups().loaded()) return true;
  const auto [w, l] = hundredthsOfMm(APaper);
  const auto near = [](int a, int b) { return qAbs(a - b) <= 100; };
  int minW = -1, minL = -1, maxW = -1, maxL = -1;
  for (const QString& name : AMedia) {
    const pwg_media_t* m = cups().pwgMediaForPWG(name.toUtf8().constData());
    if (!m) continue;
    if (name.startsWith(QLatin1String("custom_min_"))) {
      minW = m->width;
      minL = m->length;
    } else if (name.startsWith(QLatin1String("custom_max_"))) {
      maxW = m->width;
      maxL = m->length;
    } else if ((near(m->width, w) && near(m->length, l)) || (near(m->width, l) && near(m->length, w))) {
      return true;
    }
  }
  return minW >= 0 && maxW >= 0 && w >= minW && l >= minL && w <= maxW && l <= maxL;
}

// What Qt's print engine gives the print system with a job: the page size, copies, two-sided printing,
// orientation and the options the print dialog set (pages per sheet, page set, ranges, priority ...).
// The colour mode Qt's engine paints into the document itself; here the print system is asked for it.
std::vector<std::pair<QByteArray, QByteArray>> jobOptions(QPrinter& printer, const QPageLayout& layout) {
  std::vector<std::pair<QByteArray, QByteArray>> o;
  o.emplace_back("media", mediaName(layout.pageSize()));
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
  bool mayPrint = false;  // the print system got the job and did not confirm taking it back
};
Misslungen& misslungen() {
  static Misslungen m;
  return m;
}

}  // namespace

PrintSystemAnswer askPrintSystem() { return askBounded({}).answer; }

PrintSystemAnswer askAsQtWill(const QString& AQueue, QStringList* AQueues, QString* ADefault) {
  if (AQueues) AQueues->clear();
  if (ADefault) ADefault->clear();
  if (!cups().loaded()) return PrintSystemAnswer::NotRunning;
  auto q = std::make_shared<QtQuestions>();
  q->queue = AQueue.toUtf8();
  if (!runBounded(q, askAsQt)) return PrintSystemAnswer::Silent;
  if (AQueues) *AQueues = q->queues;
  if (ADefault) *ADefault = q->standard;
  return q->answer;
}

QString printerGoneText(const QString& APrinter) {
  return QStringLiteral("Auf dem Drucker \"%1\" konnte nicht gedruckt werden: Das Drucksystem kennt diesen "
                        "Drucker nicht mehr. Es wurde nichts gedruckt.")
      .arg(APrinter);
}

bool setUpChosenPrinter(QPrinter& APrinter, const QString& AQueue) {
  QStringList queues;
  const PrintSystemAnswer answer = askAsQtWill(AQueue, &queues);
  if (answer == PrintSystemAnswer::Silent) {
    ui::showWarning(printSystemSilentText());
    return false;
  }
  // Qt takes another printer, or a file, for one it does not know: the job goes nowhere else.
  if (queues.contains(AQueue)) APrinter.setPrinterName(AQueue);
  if (!queues.contains(AQueue) || APrinter.printerName() != AQueue || !printsOnQueue(APrinter)) {
    ui::showWarning(printerGoneText(AQueue));
    return false;
  }
  return true;
}

QueueState queueState(const QString& printerName) {
  if (printerName.isEmpty()) return {};
  const qsizetype slash = printerName.indexOf(QLatin1Char('/'));
  // Instances are the client's own settings: the print system knows the queue by its name alone.
  return askBounded(printerName.left(slash).toUtf8());
}


QString jobFailure(const QPrinter& printer) {
  return misslungen().printer == &printer ? misslungen().text : QString();
}

bool jobMayStillPrint(const QPrinter& printer) { return misslungen().printer == &printer && misslungen().mayPrint; }

namespace {

// Keeps the first page's layout: the paper the job asks the print system for.
class JobWriter : public QPdfWriter {
 public:
  explicit JobWriter(QIODevice* ADevice) : QPdfWriter(ADevice) {}
  bool setPageLayout(const QPageLayout& ALayout) override {
    const bool ok = QPdfWriter::setPageLayout(ALayout);
    if (!m_weiter) erste = pageLayout();
    return ok;
  }
  bool newPage() override {
    m_weiter = true;
    return QPdfWriter::newPage();
  }
  QPageLayout erste;

 private:
  bool m_weiter = false;
};

}  // namespace

// A PDF in memory; the buffer comes first, so that it outlives the writer that fills it.
struct QueueJob::Pdf {
  Pdf() : writer(&bytes) {}
  QBuffer bytes;
  JobWriter writer;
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
  if (!cups().loaded()) {
    m_pdf.reset();
    misslungen() = {&m_printer, QString()};
    return false;
  }
  auto s = std::make_shared<Sending>();
  s->pdf = m_pdf->bytes.data();
  s->queue = m_printer.printerName().section(QLatin1Char('/'), 0, 0).toUtf8();
  s->title = m_printer.docName().toUtf8();
  s->options = jobOptions(m_printer, m_pdf->writer.erste);
  m_pdf.reset();
  std::thread([s] {
    hand(*s);
    s->done = true;
  }).detach();  // holds its own share: it may outlive a wait that gave up
  const bool finished = awaitBounded(s->done, s->progress);
  if (finished && s->sent) return true;
  // Given up, or the print system broke off after it made the job: the job is taken back, so that
  // printing again prints no second copy. A job whose number the window does not know gets no document
  // from the thread (it cancels it itself) and prints nothing.
  s->abandoned = true;
  const int job = s->job;
  QString text = finished && s->answer != PrintSystemAnswer::Silent ? QString() : printSystemSilentText();
  bool mayPrint = false;
  if (job > 0) {
    auto c = std::make_shared<Cancel>();
    c->queue = s->queue;
    c->job = job;
    mayPrint = !runBounded(c, cancel, kCancelWaitMs) || !c->confirmed;
    if (mayPrint) text = jobMayPrintText(m_printer.printerName(), job);
  }
  misslungen() = {&m_printer, text, mayPrint};
  return false;
}

QString jobMayPrintText(const QString& APrinter, int AJob) {
  return QStringLiteral("Das Drucksystem antwortet nicht. Der Druckauftrag Nr. %2 ist beim Drucker \"%1\" schon "
                        "angekommen und konnte nicht zurückgenommen werden: Er wird vielleicht noch gedruckt. Bitte "
                        "sehen Sie in der Warteschlange des Druckers nach, bevor Sie noch einmal drucken.")
      .arg(APrinter)
      .arg(AJob);
}

QString printSystemSilentText() {
  return QStringLiteral("Es wurde nichts gedruckt, weil das Drucksystem nicht antwortet.");
}

bool printSystemReady(const QString& AQueue) {
  if (askAsQtWill(AQueue) != PrintSystemAnswer::Silent) return true;
  ui::showWarning(printSystemSilentText());
  return false;
}

QString printerRefusal(const QPrinter& printer) {
  if (!printsOnQueue(printer)) return {};
  const QueueState state = queueState(printer.printerName());
  if (state.answer == PrintSystemAnswer::Silent) return printSystemSilentText();
  // Qt's print engine would hand the job to nobody and call it printed.
  if (state.missing) return printerGoneText(printer.printerName());
  if (!state.known || state.accepting) return {};
  return QStringLiteral("Auf dem Drucker \"%1\" konnte nicht gedruckt werden: Das Drucksystem nimmt für diesen "
                        "Drucker zurzeit keine Aufträge an (%2). Es wurde nichts gedruckt.")
      .arg(printer.printerName(),
           // Without a reason of the administrator's the print system says so in English.
           state.message.isEmpty() || state.message == QLatin1String("Rejecting Jobs.") ? QStringLiteral("gesperrt")
                                                                                          : state.message);
}

QString paperRefusal(const QPrinter& printer, const QPageSize& paper) {
  if (!printsOnQueue(printer)) return {};
  const QueueState state = queueState(printer.printerName());
  if (state.answer == PrintSystemAnswer::Silent) return printSystemSilentText();
  if (!state.known || takesPaper(state.media, paper)) return {};
  const QSizeF mm = paper.size(QPageSize::Millimeter);
  const QString text =
      QStringLiteral("Auf dem Drucker \"%1\" kann nicht gedruckt werden: Er hat das Papier des Formulars nicht "
                     "(%2, %3 × %4 mm). Es wurde nichts gedruckt; bitte wählen Sie einen Drucker mit diesem Papier.")
          .arg(printer.printerName(), paper.name(), QString::number(qRound(mm.width())), QString::number(qRound(mm.height())));
  misslungen() = {&printer, text, false};
  return text;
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
