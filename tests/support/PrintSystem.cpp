#include "tests/support/PrintSystem.h"

#include <cups/cups.h>
#include <arpa/inet.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

namespace test {

namespace {

bool writeFile(const QString& path, const QString& text) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) > 0;
}

// cupsd refuses to run its helpers as root; as another user it runs them as that user.
QString runAs() {
  if (geteuid() == 0) return QStringLiteral("User lp\nGroup lp\n");
  const passwd* pw = getpwuid(geteuid());
  const group* gr = getgrgid(getegid());
  return QStringLiteral("User %1\nGroup %2\n")
      .arg(QString::fromLocal8Bit(pw ? pw->pw_name : ""), QString::fromLocal8Bit(gr ? gr->gr_name : ""));
}

void useServer(const QString& socket) {
  if (socket.isEmpty())
    qunsetenv("CUPS_SERVER");
  else
    qputenv("CUPS_SERVER", QFile::encodeName(socket));
  cupsSetServer(nullptr);  // read CUPS_SERVER again on the next request
}

}  // namespace

void PrintSystem::pause() {
  if (process_.processId() > 0) ::kill(pid_t(process_.processId()), SIGSTOP);
}

void PrintSystem::resume() {
  if (process_.processId() > 0) ::kill(pid_t(process_.processId()), SIGCONT);
}

PrintSystem::~PrintSystem() {
  useServer({});
  resume();  // a stopped cupsd would not end
  if (process_.state() != QProcess::NotRunning) {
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
  const bool written =
      // Anyone on the socket may set up queues: the tests run as root or as an ordinary user.
      writeFile(conf, QStringLiteral("Listen %1\nBrowsing No\nWebInterface No\nLogLevel warn\nDefaultPolicy open\n"
                                     "PreserveJobFiles Yes\n"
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
  s->process_.setProcessChannelMode(QProcess::MergedChannels);
  s->process_.start(QStringLiteral("/usr/sbin/cupsd"), {QStringLiteral("-f"), QStringLiteral("-c"), conf,
                                                         QStringLiteral("-s"), files});
  QDeadlineTimer deadline(20000);
  while (!deadline.hasExpired() && s->process_.state() != QProcess::NotRunning) {
    http_t* http = httpConnect2(QFile::encodeName(s->socket_).constData(), 0, nullptr, AF_UNSPEC,
                                HTTP_ENCRYPTION_NEVER, 1, 500, nullptr);
    if (http) {
      httpClose(http);
      useServer(s->socket_);
      return s;
    }
    QThread::msleep(50);
  }
  QFile log(root + QStringLiteral("/error_log"));
  log.open(QIODevice::ReadOnly);
  ADD_FAILURE() << "cupsd did not come up: " << s->process_.readAll().toStdString() << log.readAll().toStdString();
  return nullptr;
}

bool PrintSystem::admin(const QString& program, const QStringList& args) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  if (p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return true;
  QFile log(dir_.path() + QStringLiteral("/error_log"));
  log.open(QIODevice::ReadOnly);
  ADD_FAILURE() << program.toStdString() << ": " << p.readAll().toStdString() << log.readAll().right(2000).toStdString();
  return false;
}

bool PrintSystem::addQueue(const QString& name, Queue state) {
  if (!admin(QStringLiteral("lpadmin"), {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                                         QStringLiteral("file:///dev/null")}))
    return false;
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

QStringList PrintSystem::pdfJobs(const QString& name) const {
  QDeadlineTimer deadline(60000);
  for (;;) {
    cups_job_t* jobs = nullptr;
    const int active = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, name.toUtf8().constData(), 0, CUPS_WHICHJOBS_ACTIVE);
    cupsFreeJobs(active, jobs);
    if (active <= 0) break;
    if (deadline.hasExpired()) {
      ADD_FAILURE() << "the queue " << name.toStdString() << " did not finish its jobs";
      break;
    }
    QThread::msleep(50);
  }
  cups_job_t* jobs = nullptr;
  const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, name.toUtf8().constData(), 0, CUPS_WHICHJOBS_COMPLETED);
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
  const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, name.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
  cupsFreeJobs(n, jobs);
  return qMax(n, 0);
}

QStringList PrintSystem::jobTitles(const QString& name) const {
  cups_job_t* jobs = nullptr;
  const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, name.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
  QStringList titles;
  for (int i = 0; i < n; ++i) titles << QString::fromUtf8(jobs[i].title);
  cupsFreeJobs(n, jobs);
  return titles;
}

SilentPrintServer::SilentPrintServer(Kind kind) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ADD_FAILURE() << "the silent print server did not come up";
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return;
  }
  useServer(QStringLiteral("127.0.0.1:%1").arg(ntohs(addr.sin_port)));
  thread_ = std::thread([this, kind] { serve(kind); });
}

SilentPrintServer::~SilentPrintServer() {
  useServer({});
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) ::close(fd_);
}

void SilentPrintServer::serve(Kind kind) {
  std::vector<int> clients;
  std::vector<bool> answered;
  while (!stop_) {
    std::vector<pollfd> fds{{fd_, POLLIN, 0}};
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
  for (int c : clients)
    if (c >= 0) ::close(c);
}

}  // namespace test
