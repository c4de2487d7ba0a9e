#pragma once
// A print system of the test's own: cupsd with its configuration and spool in a temporary folder,
// reached through a socket there. While the object lives, this process (Qt's print support included)
// talks to it instead of the machine's print system; queues print into /dev/null.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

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
  bool addQueue(const QString& name, Queue state);
  // Jobs the queue has taken, printed or waiting.
  int jobCount(const QString& name) const;

 private:
  PrintSystem() = default;
  bool admin(const QString& program, const QStringList& args);
  QTemporaryDir dir_;
  QProcess process_;
  QString socket_;
};

}  // namespace test
