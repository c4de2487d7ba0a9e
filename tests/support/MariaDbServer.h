#pragma once
// A MariaDB server for tests: a data folder of its own in the temporary folder, started on 127.0.0.1 on
// a free port with its own socket, and stopped (and its folder removed) when the object ends. The
// administrator connects through the socket; login users get real passwords.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "platform/db/MySql.h"

namespace test {

class MariaDbServer {
 public:
  ~MariaDbServer();
  MariaDbServer(const MariaDbServer&) = delete;
  MariaDbServer& operator=(const MariaDbServer&) = delete;

  // nullptr (with a test failure) when the server did not come up. With tls the server offers TLS with
  // a certificate made for it.
  static std::unique_ptr<MariaDbServer> start(bool tls = false);

  int port() const { return port_; }
  // The server's certificate (PEM); empty without TLS.
  QString certificateFile() const { return certificate_; }
  // Runs the administrator's statements (separated by ";" at line ends) in database (none when empty).
  bool adminExec(const QString& statements, const QString& database = {});
  // A login over TCP to 127.0.0.1.
  db::MySqlLogin login(const QString& user, const QString& password, const QString& database) const;

 private:
  MariaDbServer() = default;
  QTemporaryDir dir_;
  QProcess process_;
  int port_ = 0;
  QString socket_;
  QString certificate_;
};

}  // namespace test
