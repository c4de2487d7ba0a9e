#pragma once
// Servers on 127.0.0.1 that a test starts on a free port and that stop when the object ends: a plain
// HTTP server over a folder (every address under "/abbruch/", and every file with a "<name>.abbruch"
// beside it, breaks off after a part of its answer; under "/stockt/" the answer stalls after its start;
// under "/verboten/" it is refused with 403; under "/ohnelaenge/" the file below it comes chunked, with no
// length; under "/bisende/" it comes without a length and closing the connection ends it; under "/kreis/"
// every answer redirects to itself; an address whose file has "<name>.weiter" beside it redirects to
// the address that file holds; an address whose file has "<name>.stumm" beside it is taken and
// never answered), the same over HTTPS with a certificate of the test's own,
// and an FTP server (pyftpdlib) with one user over a folder.

#include <QProcess>
#include <QString>
#include <memory>

namespace test {

class LocalServer {
 public:
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // nullptr (with a test failure) when the server did not come up.
  static std::unique_ptr<LocalServer> http(const QString& root);
  // certificate and key: PEM files (test::selfSignedCertificate makes them).
  static std::unique_ptr<LocalServer> https(const QString& root, const QString& certificate, const QString& key);
  static std::unique_ptr<LocalServer> ftp(const QString& root, const QString& user, const QString& password);

  int port() const { return port_; }
  QString httpUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
  QString httpsUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(port_); }
  QString ftpHost() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }

 private:
  LocalServer() = default;
  static std::unique_ptr<LocalServer> start(const QStringList& arguments);
  QProcess process_;
  int port_ = 0;
};

}  // namespace test
