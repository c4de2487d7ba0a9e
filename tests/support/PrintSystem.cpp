/*
 * Runs a private cupsd in the test's folder and puts a relay socket in front of it, so the
 * process's own CUPS requests pass a thread that can watch and stop them. start() writes the
 * configuration, waits until cupsd's socket answers, then starts the relay and points CUPS_SERVER
 * at it, and the destructor takes these down again. The relay names each request it forwards and,
 * at the request chosen by stopAt(), either freezes cupsd with SIGSTOP or holds one connection
 * until resume(). Queue setup and job queries go to cupsd's own socket instead, past the relay.
 * SilentPrintServer is a loopback server that never finishes an answer.
 */
#include "tests/support/PrintSystem.h"

#include <cups/cups.h>
#include <arpa/inet.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QDir>
#include <QFile>
#include <QThread>

namespace test {

namespace {

// True only when at least one byte was written, so empty text counts as a failure.
bool writeFile(const QString& path, const QString& text) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) > 0;
}

// cupsd refuses to run its helpers as root; as another user it runs them as that user.
QString runAs() {
  if (geteuid() == 0) return QStringLiteral("User lp\nGroup lp\n");
  // The names are looked up from the effective ids; an id with no entry gives an empty name.
  const passwd* pw = getpwuid(geteuid());
  const group* gr = getgrgid(getegid());
  return QStringLiteral("User %1\nGroup %2\n")
      .arg(QString::fromLocal8Bit(pw ? pw->pw_name : ""), QString::fromLocal8Bit(gr ? gr->gr_name : ""));
}

// The environment is process-wide, so every later CUPS request of this process goes to the given
// server; an empty socket removes the override.
void useServer(const QString& socket) {
  if (socket.isEmpty())
    qunsetenv("CUPS_SERVER");
  else
    qputenv("CUPS_SERVER", QFile::encodeName(socket));
  cupsSetServer(nullptr);  // read CUPS_SERVER again on the next request
}

// Reads a client's HTTP requests as they pass and names each: its IPP operation, or "PPD" for a GET of
// a PPD file. Bodies come with a length or in chunks (a job's document).
class RequestReader {
 public:
  // The requests that began in these bytes.
  QStringList feed(const char* p, qsizetype n) {
    QStringList found;
    for (qsizetype i = 0; i < n;) {
      // Header and chunk-size lines are read one byte at a time and bodies in runs, so a request
      // split over any number of reads is parsed the same way.
      switch (state_) {
        case State::Head:
          line_ += p[i++];
          // A blank line ends the header block.
          if (line_.endsWith("\r\n\r\n")) head(found);
          break;
        case State::Body: {
          // Takes no more than the body still needs, because the rest of the buffer may already
          // start the next request on the same connection. For example, with 10 bytes left and
          // 4096 in the buffer, 10 are taken.
          const qsizetype take = qMin<qint64>(left_, n - i);
          body(p + i, take, found);
          i += take;
          left_ -= take;
          // A chunk's data is followed by its line end (ChunkEnd), while a body with a length is
          // followed by the next request's head.
          if (left_ == 0) state_ = chunked_ ? State::ChunkEnd : State::Head;
          break;
        }
        case State::ChunkSize:
          line_ += p[i++];
          if (line_.endsWith("\r\n")) {
            // The chunk size is hexadecimal, and anything after ';' is ignored: "1a;x" gives 26. A
            // size of 0 marks the last chunk, after which trailer lines follow.
            left_ = line_.trimmed().split(';').first().toLongLong(nullptr, 16);
            line_.clear();
            state_ = left_ > 0 ? State::Body : State::Trailer;
          }
          break;
        case State::ChunkEnd:
          line_ += p[i++];
          // Skips exactly the two bytes after a chunk's data without looking at them.
          if (line_.size() == 2) {
            line_.clear();
            state_ = State::ChunkSize;
          }
          break;
        case State::Trailer:
          line_ += p[i++];
          if (line_.endsWith("\r\n")) {
            // Only an empty line ends the trailer; any other trailer line is dropped.
            const bool done = line_ == "\r\n";
            line_.clear();
            if (done) state_ = State::Head;
          }
          break;
      }
    }
    return found;
  }

 private:
  enum class State { Head, Body, ChunkSize, ChunkEnd, Trailer };

  void head(QStringList& found) {
    const QList<QByteArray> lines = line_.split('\n');
    line_.clear();
    const QList<QByteArray> request = lines.first().trimmed().split(' ');
    chunked_ = false;
    // These are reset for each request so that a request without a body, such as a GET, does not
    // inherit the previous request's length.
    left_ = 0;
    start_.clear();
    for (const QByteArray& l : lines) {
      const QByteArray h = l.trimmed().toLower();
      // mid(15) skips the 15 characters of "content-length:".
      if (h.startsWith("content-length:")) left_ = h.mid(15).trimmed().toLongLong();
      if (h.startsWith("transfer-encoding:") && h.contains("chunked")) chunked_ = true;
    }
    // A PPD download is named from its request line (a GET whose path ends in ".ppd"); other GETs
    // are not named.
    if (request.first() == "GET" && request.size() > 1 && request[1].endsWith(".ppd")) found << QStringLiteral("PPD");
    // Chunked transfer takes precedence over a length; a request with neither has no body and the
    // reader goes straight back to reading a head.
    state_ = chunked_ ? State::ChunkSize : left_ > 0 ? State::Body : State::Head;
  }

  void body(const char* p, qsizetype n, QStringList& found) {
    // start_ is cleared only when a new head begins, so the four bytes may arrive over several
    // chunks or reads. IPP begins with a two-byte version and then a two-byte big-endian operation
    // id: bytes 02 00 00 0B give 0x000B, which ippOpString names Get-Printer-Attributes.
    if (start_.size() >= 4) return;
    start_.append(p, qMin<qsizetype>(n, 4 - start_.size()));
    if (start_.size() == 4)
      found << QString::fromLatin1(ippOpString(ipp_op_t((uchar(start_[2]) << 8) | uchar(start_[3]))));
  }

  State state_ = State::Head;
  QByteArray line_, start_;
  qint64 left_ = 0;
  bool chunked_ = false;
};

// Loops because send may take only part of the bytes. MSG_NOSIGNAL makes a closed peer return an
// error instead of raising SIGPIPE in the test program.
bool sendAll(int fd, const QByteArray& bytes) {
  for (qsizetype at = 0; at < bytes.size();) {
    const ssize_t n = ::send(fd, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
    if (n <= 0) return false;
    at += n;
  }
  return true;
}

int connectTo(const QString& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const QByteArray name = QFile::encodeName(path);
  // A path too long for sun_path fails with -1 instead of being cut short; -1 also stands for any
  // socket or connect failure.
  if (size_t(name.size()) >= sizeof addr.sun_path) return -1;
  memcpy(addr.sun_path, name.constData(), size_t(name.size()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

}  // namespace

bool PrintSystem::startProxy() {
  const QString path = dir_.path() + QStringLiteral("/klw.sock");
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const QByteArray name = QFile::encodeName(path);
  // Here, unlike in connectTo, a path that is too long is cut to fit and keep the terminating
  // zero.
  memcpy(addr.sun_path, name.constData(), size_t(qMin<qsizetype>(name.size(), sizeof addr.sun_path - 1)));
  proxy_.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (proxy_.fd < 0 || ::bind(proxy_.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(proxy_.fd, 64) != 0) {
    ADD_FAILURE() << "the print system's relay did not come up at " << path.toStdString();
    return false;
  }
  ::chmod(name.constData(), 0777);
  // The relay thread starts before CUPS_SERVER names its socket.
  proxy_.thread = std::thread([this] { relay(); });
  useServer(path);
  return true;
}

struct PrintSystem::Direct {
  // Owns an HTTP connection straight to cupsd's socket and closes it on destruction.
  explicit Direct(http_t* AHttp) : http(AHttp) {}
  ~Direct() {
    if (http) httpClose(http);
  }
  http_t* http;
};

std::unique_ptr<PrintSystem::Direct> PrintSystem::direct() const {
  // A host that is a file path connects to a local socket; the connection is blocking, with 5000
  // ms to connect.
  return std::make_unique<Direct>(httpConnect2(QFile::encodeName(socket_).constData(), 0, nullptr, AF_UNSPEC,
                                               HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr));
}

// Arms one stop: the ANth request named AOperation seen after this call triggers it. With ANth 2
// the first match only counts nth down to 1, and the second brings it to 0 and stops. Resetting
// hit and release keeps an earlier stop or resume from counting.
void PrintSystem::stopAt(const QString& AOperation, int ANth, bool AOnlyConnection) {
  const std::lock_guard<std::mutex> g(proxy_.lock);
  proxy_.operation = AOperation;
  proxy_.nth = ANth;
  proxy_.onlyConnection = AOnlyConnection;
  proxy_.hit = false;
  proxy_.release = false;
}

// Copied under the lock because the relay thread appends to the list while it runs.
QStringList PrintSystem::requests() const {
  const std::lock_guard<std::mutex> g(proxy_.lock);
  return proxy_.seen;
}

void PrintSystem::relay() {
  // One client connection and its own connection to cupsd. held stops both directions from being
  // polled, so data the client sends later waits in the kernel.
  struct Link {
    int client = -1, server = -1;
    RequestReader reader;
    bool held = false;
    QByteArray pending;  // what a held connection sent meanwhile
  };
  std::vector<std::unique_ptr<Link>> links;
  const auto close = [](Link& l) {
    if (l.client >= 0) ::close(l.client);
    if (l.server >= 0) ::close(l.server);
    l.client = l.server = -1;
  };
  while (!proxy_.stop) {
    // Each resume() is taken once: held links first send what they kept back, in order, and are
    // then polled again in this round.
    if (proxy_.release.exchange(false))
      for (auto& l : links)
        if (l->held) {
          l->held = false;
          if (!sendAll(l->server, l->pending)) close(*l);
          l->pending.clear();
        }
    // Entry 0 is always the listening socket; owner records which link and which direction each
    // later entry belongs to.
    std::vector<pollfd> fds{{proxy_.fd, POLLIN, 0}};
    std::vector<std::pair<Link*, bool>> owner{{nullptr, false}};
    for (auto& l : links) {
      if (l->client < 0 || l->held) continue;
      fds.push_back({l->client, POLLIN, 0});
      owner.emplace_back(l.get(), true);
      fds.push_back({l->server, POLLIN, 0});
      owner.emplace_back(l.get(), false);
    }
    // The 50 ms timeout lets stop and release be seen soon even when no traffic arrives.
    if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
    // Each new client gets its own connection to cupsd; if cupsd cannot be reached, the client is
    // closed at once. The new link is polled from the next round on.
    if (fds[0].revents & POLLIN) {
      auto l = std::make_unique<Link>();
      l->client = ::accept4(proxy_.fd, nullptr, nullptr, SOCK_CLOEXEC);
      l->server = l->client >= 0 ? connectTo(socket_) : -1;
      if (l->server >= 0)
        links.push_back(std::move(l));
      else
        close(*l);
    }
    for (size_t i = 1; i < fds.size(); ++i) {
      Link& l = *owner[i].first;
      // Hang-ups and errors are read as well, so recv returns 0 or -1 and the link closes. A link
      // closed or held earlier in this round is skipped.
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)) || l.client < 0 || l.held) continue;
      char buffer[65536];
      const bool fromClient = owner[i].second;
      const ssize_t n = ::recv(fromClient ? l.client : l.server, buffer, sizeof buffer, 0);
      // When either end closes or fails, both ends are closed.
      if (n <= 0) {
        close(l);
        continue;
      }
      if (fromClient) {
        // Only client-to-cupsd traffic is parsed. Every named request is recorded, but only the
        // first match after stopAt() stops anything.
        for (const QString& op : l.reader.feed(buffer, n)) {
          const std::lock_guard<std::mutex> g(proxy_.lock);
          proxy_.seen << op;
          if (proxy_.hit || proxy_.operation != op || --proxy_.nth > 0) continue;
          proxy_.hit = true;
          // Either holds just this connection or freezes all of cupsd. When cupsd is frozen, the
          // bytes are still forwarded and wait unread in its socket.
          if (proxy_.onlyConnection)
            l.held = true;
          else
            pause();
        }
        // The whole buffer that held the matching request, including any bytes before it in the
        // same read, is kept back rather than forwarded.
        if (l.held) {
          l.pending.append(buffer, n);
          continue;
        }
      }
      // fromRawData wraps the stack buffer without copying it; the buffer outlives the send.
      if (!sendAll(fromClient ? l.server : l.client, QByteArray::fromRawData(buffer, n))) close(l);
    }
    // Closed links are removed only after the round, so the owner pointers stay valid while it
    // runs.
    links.erase(std::remove_if(links.begin(), links.end(), [](const auto& l) { return l->client < 0; }), links.end());
  }
  for (auto& l : links) close(*l);
}

// SIGSTOP freezes cupsd with its connections still open, so clients get no answer. A process id of
// 0 (cupsd not running) sends nothing.
void PrintSystem::pause() {
  if (process_.processId() > 0) ::kill(pid_t(process_.processId()), SIGSTOP);
}

void PrintSystem::resume() {
  if (process_.processId() > 0) ::kill(pid_t(process_.processId()), SIGCONT);
  // Also releases connections the relay holds; it does so in its next round.
  proxy_.release = true;
}

PrintSystem::~PrintSystem() {
  // Points the process back at the default server first, so later requests do not go to the relay
  // that is being stopped.
  useServer({});
  resume();  // a stopped cupsd would not end
  // The relay is joined before its listening socket is closed, because the thread still polls that
  // socket.
  proxy_.stop = true;
  if (proxy_.thread.joinable()) proxy_.thread.join();
  if (proxy_.fd >= 0) ::close(proxy_.fd);
  if (process_.state() != QProcess::NotRunning) {
    // cupsd gets 10 s to end on SIGTERM before it is killed.
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
}

std::unique_ptr<PrintSystem> PrintSystem::start() {
  std::unique_ptr<PrintSystem> s(new PrintSystem);
  const QString root = s->dir_.path();
  // Opens the folder to group and others (rwxr-xr-x) so helpers running as another user, such as
  // lp under root, can enter it.
  QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                  QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
  s->socket_ = root + QStringLiteral("/cups.sock");
  const QString conf = root + QStringLiteral("/cupsd.conf");
  const QString files = root + QStringLiteral("/cups-files.conf");
  // cupsd empties its spool and temporary folders when it starts: they are folders of their own.
  if (!QDir().mkpath(root + QStringLiteral("/spool/tmp"))) {
    ADD_FAILURE() << "cannot make the print system's spool folder in " << root.toStdString();
    return nullptr;
  }
  // cupsd listens only on the socket in the folder, and every spool, cache, state and log path
  // lies inside it. FileDevice allows the file: device that addQueue uses, and PreserveJobFiles
  // keeps the spooled documents that pdfJobs returns.
  const bool written =
      // Anyone on the socket may set up queues: the tests run as root or as an ordinary user.
      writeFile(conf, QStringLiteral("Listen %1\nBrowsing No\nWebInterface No\nLogLevel warn\nDefaultPolicy open\n"
                                     "PreserveJobFiles Yes\nMultipleOperationTimeout 5\n"
                                     "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                                     "<Policy open>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n")
                          .arg(s->socket_)) &&
      writeFile(files, QStringLiteral("FileDevice Yes\nServerRoot %1\nRequestRoot %1/spool\nCacheDir %1\n"
                                      "StateDir %1\nTempDir %1/spool/tmp\nErrorLog %1/error_log\n"
                                      "AccessLog %1/access_log\nPageLog %1/page_log\n")
                               .arg(root) +
                           runAs());
  if (!written) {
    ADD_FAILURE() << "cannot write the print system's configuration in " << root.toStdString();
    return nullptr;
  }
  // Output and errors are merged so that, on failure, readAll shows both.
  s->process_.setProcessChannelMode(QProcess::MergedChannels);
  // -f keeps cupsd in the foreground, so the QProcess is cupsd itself and pause, resume and
  // terminate reach it.
  s->process_.start(QStringLiteral("/usr/sbin/cupsd"), {QStringLiteral("-f"), QStringLiteral("-c"), conf,
                                                         QStringLiteral("-s"), files});
  // Tries to connect every 50 ms for up to 20 s, and gives up early if cupsd exits.
  QDeadlineTimer deadline(20000);
  while (!deadline.hasExpired() && s->process_.state() != QProcess::NotRunning) {
    http_t* http = httpConnect2(QFile::encodeName(s->socket_).constData(), 0, nullptr, AF_UNSPEC,
                                HTTP_ENCRYPTION_NEVER, 1, 500, nullptr);
    if (http) {
      httpClose(http);
      // The relay starts only once cupsd answers; if the relay fails, start returns nullptr.
      return s->startProxy() ? std::move(s) : nullptr;
    }
    QThread::msleep(50);
  }
  QFile log(root + QStringLiteral("/error_log"));
  log.open(QIODevice::ReadOnly);
  // If the log cannot be opened, only cupsd's own output is reported.
  ADD_FAILURE() << "cupsd did not come up: " << s->process_.readAll().toStdString() << log.readAll().toStdString();
  return nullptr;
}

bool PrintSystem::admin(const QString& program, const QStringList& args) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("CUPS_SERVER"), socket_);  // past the relay, which may hold a request
  p.setProcessEnvironment(env);
  p.start(program, args);
  // Succeeds only when the tool ends normally within 20 s with exit code 0. Otherwise the failure
  // reports its output and the last 2000 bytes of cupsd's error log.
  if (p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return true;
  QFile log(dir_.path() + QStringLiteral("/error_log"));
  log.open(QIODevice::ReadOnly);
  ADD_FAILURE() << program.toStdString() << ": " << p.readAll().toStdString() << log.readAll().right(2000).toStdString();
  return false;
}

bool PrintSystem::addQueue(const QString& name, Queue state, const QByteArray& APpd) {
  QStringList args{QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"), QStringLiteral("file:///dev/null")};
  if (!APpd.isEmpty()) {
    const QString ppd = dir_.path() + QStringLiteral("/%1.ppd").arg(name);
    QFile f(ppd);
    if (!f.open(QIODevice::WriteOnly) || f.write(APpd) != APpd.size()) {
      ADD_FAILURE() << "cannot write " << ppd.toStdString();
      return false;
    }
    f.close();
    args << QStringLiteral("-P") << ppd;
  }
  if (!admin(QStringLiteral("lpadmin"), args)) return false;
  // The reasons given here are the ones queueCases expects to find in the user's message.
  switch (state) {
    case Queue::Ready: return true;
    case Queue::Refusing: return admin(QStringLiteral("cupsreject"), {QStringLiteral("-r"), QStringLiteral("Toner leer"), name});
    case Queue::Stopped:
      return admin(QStringLiteral("cupsdisable"), {QStringLiteral("-r"), QStringLiteral("Papierstau Fach 2"), name});
  }
  return false;
}

bool PrintSystem::removeQueue(const QString& name) {
  return admin(QStringLiteral("lpadmin"), {QStringLiteral("-x"), name});
}

// Waits up to 60 s until the queue has no active jobs, then returns the spool file of each
// completed job's first document, in ascending id order. Job 7, for example, gives
// spool/d00007-001.
QStringList PrintSystem::pdfJobs(const QString& name) const {
  const auto d = direct();
  QDeadlineTimer deadline(60000);
  for (;;) {
    cups_job_t* jobs = nullptr;
    const int active = cupsGetJobs2(d->http, &jobs, name.toUtf8().constData(), 0, CUPS_WHICHJOBS_ACTIVE);
    // Only the count matters. An error returns -1, which also ends the wait.
    cupsFreeJobs(active, jobs);
    if (active <= 0) break;
    if (deadline.hasExpired()) {
      ADD_FAILURE() << "the queue " << name.toStdString() << " did not finish its jobs";
      break;
    }
    QThread::msleep(50);
  }
  cups_job_t* jobs = nullptr;
  // Completed jobs include canceled and aborted ones, so this list may contain files of jobs that
  // never printed.
  const int n = cupsGetJobs2(d->http, &jobs, name.toUtf8().constData(), 0, CUPS_WHICHJOBS_COMPLETED);
  std::vector<int> ids;
  for (int i = 0; i < n; ++i) ids.push_back(jobs[i].id);
  cupsFreeJobs(n, jobs);
  std::sort(ids.begin(), ids.end());
  QStringList files;
  for (int id : ids)
    files << dir_.path() + QStringLiteral("/spool/d%1-001").arg(id, 5, 10, QLatin1Char('0'));
  return files;
}

int PrintSystem::jobCount(const QString& name) const {
  cups_job_t* jobs = nullptr;
  const int n = cupsGetJobs2(direct()->http, &jobs, name.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
  cupsFreeJobs(n, jobs);
  // A failed request returns -1, which is reported as 0.
  return qMax(n, 0);
}

QString PrintSystem::jobAttribute(int job, const char* attribute) const {
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  // The job is named by its URI, while the request itself travels over the direct connection.
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr,
               QStringLiteral("ipp://localhost/jobs/%1").arg(job).toUtf8().constData());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, attribute);
  // cupsDoRequest frees the request. Without a response, or without the attribute, the result is
  // an empty string.
  ipp_t* response = cupsDoRequest(direct()->http, request, "/");
  ipp_attribute_t* a = response ? ippFindAttribute(response, attribute, IPP_TAG_ZERO) : nullptr;
  const QString value = a ? QString::fromUtf8(ippGetString(a, 0, nullptr)) : QString();
  ippDelete(response);
  return value;
}

int PrintSystem::lastJobId(const QString& name) const {
  cups_job_t* jobs = nullptr;
  const int n = cupsGetJobs2(direct()->http, &jobs, name.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
  int last = 0;
  // The highest id of any job on the queue; 0 when there is none or the request failed.
  for (int i = 0; i < n; ++i) last = qMax(last, jobs[i].id);
  cupsFreeJobs(n, jobs);
  return last;
}

int PrintSystem::printedCount(const QString& name) const {
  // Its waiting matters here; the file list it returns is not used.
  pdfJobs(name);  // waits for the jobs still to do
  cups_job_t* jobs = nullptr;
  const int n = cupsGetJobs2(direct()->http, &jobs, name.toUtf8().constData(), 0, CUPS_WHICHJOBS_COMPLETED);
  int printed = 0;
  // Only jobs that ended in the completed state count, so canceled or aborted jobs do not.
  for (int i = 0; i < n; ++i) printed += jobs[i].state == IPP_JSTATE_COMPLETED;
  cupsFreeJobs(n, jobs);
  return printed;
}

QStringList PrintSystem::jobTitles(const QString& name) const {
  cups_job_t* jobs = nullptr;
  const int n = cupsGetJobs2(direct()->http, &jobs, name.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
  QStringList titles;
  // Titles come in the order CUPS lists the jobs.
  for (int i = 0; i < n; ++i) titles << QString::fromUtf8(jobs[i].title);
  cupsFreeJobs(n, jobs);
  return titles;
}

SilentPrintServer::SilentPrintServer(Kind kind) {
  // Binding to port 0 lets the kernel choose a free loopback port, which getsockname then reads
  // back for CUPS_SERVER.
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    // On failure the process's server setting is left as it was, and no thread is started.
    ADD_FAILURE() << "the silent print server did not come up";
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return;
  }
  useServer(QStringLiteral("127.0.0.1:%1").arg(ntohs(addr.sin_port)));
  thread_ = std::thread([this, kind] { serve(kind); });
}

SilentPrintServer::~SilentPrintServer() {
  // Restores the default server before the thread stops, so later requests do not go to a socket
  // that is about to close.
  useServer({});
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) ::close(fd_);
}

// Accepts and counts every connection and reads and discards what clients send. With
// AnswersAndStalls, the first request on each connection gets a head that promises 100000 bytes of
// body followed by only two bytes, so the client keeps waiting; any other kind never answers at
// all.
void SilentPrintServer::serve(Kind kind) {
  std::vector<int> clients;
  std::vector<bool> answered;
  while (!stop_) {
    std::vector<pollfd> fds{{fd_, POLLIN, 0}};
    // Clients are never removed, so clients[i-1] and answered[i-1] always belong to fds[i].
    for (int c : clients) fds.push_back({c, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
    if (fds[0].revents & POLLIN) {
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c >= 0) {
        clients.push_back(c);
        answered.push_back(false);
        ++connections_;
      }
    }
    for (size_t i = 1; i < fds.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      char buffer[4096];
      if (::recv(clients[i - 1], buffer, sizeof buffer, 0) <= 0) {  // the client gave up
        ::close(clients[i - 1]);
        clients[i - 1] = -1;  // poll passes over it
        continue;
      }
      if (kind != Kind::AnswersAndStalls || answered[i - 1]) continue;
      // The start of an answer whose body never comes.
      static const char head[] =
          "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: 100000\r\n\r\n\x02\x00";
      ::send(clients[i - 1], head, sizeof head - 1, MSG_NOSIGNAL);
      answered[i - 1] = true;
    }
  }
  // Closes every connection that is still open once the server stops.
  for (int c : clients)
    if (c >= 0) ::close(c);
}

}  // namespace test
