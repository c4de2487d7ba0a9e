#pragma once
// A print system of the test's own: cupsd with its configuration and spool in a temporary folder,
// reached through a socket there. While the object lives, this process (Qt's print support included)
// talks to it instead of the machine's print system; queues print into /dev/null, and the print system
// keeps each job's document (what Qt sent: a PDF) for the test to read back.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace test {

class PrintSystem {
 public:
  enum class Queue { Ready, Refusing, Stopped };

  ~PrintSystem();
  PrintSystem(const PrintSystem&) = delete;
  PrintSystem& operator=(const PrintSystem&) = delete;

  // nullptr (with a test failure) when cupsd did not come up.
  static std::unique_ptr<PrintSystem> start();

  // Sets up a queue in the given state; false (with a test failure) when the print system refused.
  // APpd: the text of a PPD file for it (a PostScript printer of that paper and margins that takes
  // PDF as it is), else a queue without one.
  bool addQueue(const QString& name, Queue state, const QByteArray& APpd = {});
  // A job's attribute as the print system keeps it ("media"), empty when it has none.
  QString jobAttribute(int job, const char* attribute) const;
  // Makes the queue the print system's default printer.
  bool setDefaultQueue(const QString& name) { return admin(QStringLiteral("lpadmin"), {QStringLiteral("-d"), name}); }
  // Removes a queue, as an administrator does while a program still offers it.
  bool removeQueue(const QString& name);
  // The documents of the queue's finished jobs, oldest first, once it has no job left to do (at most a
  // minute).
  QStringList pdfJobs(const QString& name) const;
  // Jobs the queue has taken, printed or waiting.
  int jobCount(const QString& name) const;
  // The names of those jobs, oldest first.
  QStringList jobTitles(const QString& name) const;
  // The number of the queue's newest job, 0 when it has none.
  int lastJobId(const QString& name) const;
  // Jobs the queue has printed (completed, not cancelled or aborted).
  int printedCount(const QString& name) const;
  // Stops cupsd (SIGSTOP): it takes connections and answers nothing, as a hung print server does;
  // resume() lets it go on (and lets a held connection go on).
  void pause();
  void resume();
  // Stops cupsd the moment a client sends the ANth request of that operation from now on, before cupsd
  // reads it: an IPP operation by its name ("Send-Document", "CUPS-Get-Printers", "Create-Job",
  // "Get-Printer-Attributes") or "PPD" for the download of a queue's PPD file. AOnlyConnection: holds
  // only the connection of that request instead, and cupsd goes on answering every other one.
  void stopAt(const QString& AOperation, int ANth = 1, bool AOnlyConnection = false);
  // Whether the request stopAt waits for came.
  bool stoppedAtRequest() const { return proxy_.hit; }
  // The operations clients sent so far (names as in stopAt), oldest first.
  QStringList requests() const;

 private:
  PrintSystem() = default;
  bool admin(const QString& program, const QStringList& args);
  bool startProxy();
  void relay();
  // A connection to cupsd itself, past the proxy (nullptr when it does not answer).
  struct Direct;
  std::unique_ptr<Direct> direct() const;
  struct Proxy {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> hit{false};
    std::atomic<bool> release{false};
    mutable std::mutex lock;  // guards what follows
    QString operation;
    int nth = 0;
    bool onlyConnection = false;
    QStringList seen;
  };
  QTemporaryDir dir_;
  QProcess process_;
  QString socket_;  // cupsd's own
  Proxy proxy_;     // what clients reach: it watches their requests
};

// A print server on 127.0.0.1 that does not answer, on a thread of its own: it takes connections and
// never answers them, or answers "HTTP 200" and then stalls. While the object lives, this process asks
// it (CUPS_SERVER); the machine's print system is asked again afterwards.
class SilentPrintServer {
 public:
  enum class Kind { NeverAnswers, AnswersAndStalls };
  explicit SilentPrintServer(Kind kind);
  ~SilentPrintServer();
  SilentPrintServer(const SilentPrintServer&) = delete;
  SilentPrintServer& operator=(const SilentPrintServer&) = delete;

  bool listening() const { return fd_ >= 0; }
  // Connections taken so far.
  int connections() const { return connections_; }

 private:
  void serve(Kind kind);
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

}  // namespace test
