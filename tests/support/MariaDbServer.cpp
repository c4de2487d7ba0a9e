/*
 * Gives each object its own MariaDB instance. mariadb-install-db fills a data folder in the
 * object's temporary folder, openssl optionally makes a self-signed certificate, and mariadbd then
 * runs on a free TCP port with a Unix socket in the same folder. start polls a root login over
 * that socket until it succeeds. adminExec uses the same socket login for setup statements, and
 * login hands tests a TCP login. The destructor stops the server before dir_ is destroyed with its
 * folder.
 */
#include "tests/support/MariaDbServer.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>

namespace test {

namespace {

// Both the installer and mariadbd get the effective user's name, falling back to "root" when there
// is no passwd entry.
QString userName() {
  const passwd* pw = getpwuid(geteuid());
  return pw ? QString::fromLocal8Bit(pw->pw_name) : QStringLiteral("root");
}

// Listens on port 0 to learn a free port, which is released again when s ends, so another process
// could take it before mariadbd binds; 0 when listening fails.
int freePort() {
  QTcpServer s;
  return s.listen(QHostAddress::LocalHost, 0) ? s.serverPort() : 0;
}

}  // namespace

MariaDbServer::~MariaDbServer() {
  // terminate is tried first, with 30 s to shut down; kill follows only if that wait runs out.
  if (process_.state() != QProcess::NotRunning) {
    process_.terminate();
    if (!process_.waitForFinished(30000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
}

std::unique_ptr<MariaDbServer> MariaDbServer::start(bool tls) {
  std::unique_ptr<MariaDbServer> s(new MariaDbServer);
  const QString data = s->dir_.filePath(QStringLiteral("data"));
  QProcess install;
  install.start(QStringLiteral("mariadb-install-db"),
                {QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + data,
                 QStringLiteral("--auth-root-authentication-method=normal"), QStringLiteral("--skip-test-db"),
                 QStringLiteral("--user=") + userName()});
  // Fails on a timeout of 120 s or a nonzero exit, reporting the installer's standard error.
  if (!install.waitForFinished(120000) || install.exitCode() != 0) {
    ADD_FAILURE() << "mariadb-install-db: " << install.readAllStandardError().toStdString();
    return nullptr;
  }
  s->port_ = freePort();
  s->socket_ = s->dir_.filePath(QStringLiteral("mysqld.sock"));
  QStringList tlsArgs;
  if (tls) {
    const QString key = s->dir_.filePath(QStringLiteral("server.key"));
    const QString cert = s->dir_.filePath(QStringLiteral("server.crt"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
                                               cert, "-days", "2", "-subj", "/CN=127.0.0.1"});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
      ADD_FAILURE() << "openssl: " << openssl.readAllStandardError().toStdString();
      return nullptr;
    }
    s->certificate_ = cert;
    tlsArgs << QStringLiteral("--ssl-cert=") + cert << QStringLiteral("--ssl-key=") + key;
  }
  s->process_.setProcessChannelMode(QProcess::MergedChannels);
  s->process_.start(QStringLiteral("/usr/sbin/mariadbd"),
                    QStringList{QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + data,
                     QStringLiteral("--socket=") + s->socket_, QStringLiteral("--port=%1").arg(s->port_),
                     QStringLiteral("--bind-address=127.0.0.1"), QStringLiteral("--skip-name-resolve"),
                     QStringLiteral("--pid-file=") + s->dir_.filePath(QStringLiteral("mysqld.pid")),
                     QStringLiteral("--log-error=") + s->dir_.filePath(QStringLiteral("error.log")),
                     QStringLiteral("--skip-log-bin"), QStringLiteral("--innodb-buffer-pool-size=16M"),
                     QStringLiteral("--user=") + userName()} +
                        tlsArgs);
  QDeadlineTimer deadline(60000);
  // Each pass tries a fresh root connection over the socket. The loop ends on success, after 60 s,
  // or when the process exits; waitForFinished(200) both paces the loop and notices the exit.
  while (!deadline.hasExpired() && s->process_.state() != QProcess::NotRunning) {
    db::MySqlConnection c;
    db::MySqlLogin admin;
    admin.user = QStringLiteral("root");
    admin.socket = s->socket_;
    if (c.connect(admin)) return s;
    if (s->process_.waitForFinished(200)) break;
  }
  // Channels are merged and the errors go to error.log, so the failure message is read from that
  // file.
  QFile log(s->dir_.filePath(QStringLiteral("error.log")));
  log.open(QIODevice::ReadOnly);
  ADD_FAILURE() << "mariadbd did not start: " << log.readAll().toStdString();
  return nullptr;
}

bool MariaDbServer::adminExec(const QString& statements, const QString& database) {
  db::MySqlConnection c;
  db::MySqlLogin admin;
  admin.user = QStringLiteral("root");
  admin.socket = socket_;
  admin.database = database;
  if (!c.connect(admin)) {
    ADD_FAILURE() << c.lastError().toStdString();
    return false;
  }
  // Splits only at ";" followed by a line end, so a semicolon inside a line stays part of its
  // statement. "A;\nB;\n" gives A and B, and a whitespace-only part is skipped. The first failing
  // statement stops the run.
  for (const QString& statement : statements.split(QStringLiteral(";\n"), Qt::SkipEmptyParts)) {
    if (statement.trimmed().isEmpty()) continue;
    if (!c.exec(statement)) {
      ADD_FAILURE() << c.lastError().toStdString() << "\n" << statement.toStdString();
      return false;
    }
  }
  return true;
}

// Unlike the administrator's login, no socket is set; host and port name the server's TCP side.
db::MySqlLogin MariaDbServer::login(const QString& user, const QString& password, const QString& database) const {
  db::MySqlLogin l;
  l.host = QStringLiteral("127.0.0.1");
  l.port = port_;
  l.user = user;
  l.password = password;
  l.database = database;
  return l;
}

}  // namespace test
