#pragma once
// A client connection to a MySQL or MariaDB server through MariaDB Connector/C, for reading another
// program's database. TLS is used whenever the server offers it, and can be required together with a
// check of the server's certificate. The password is handed to the client library for the login and
// kept nowhere else.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

struct st_mysql;

namespace db {

struct MySqlLogin {
  QString host = QStringLiteral("localhost");
  int port = 3306;
  QString user;
  QString password;
  QString database;
  // A Unix socket instead of host and port when not empty; otherwise always TCP to host and port,
  // also for "localhost" (which the client library would otherwise take for its default socket).
  QString socket;
  bool requireTls = false;  // refuse a server without TLS
  // Check the server's certificate and name against caFile, or the system's certificates when empty;
  // implies requireTls.
  bool verifyCertificate = false;
  QString caFile;
};

// One result row: the column names and the values in column order. NULL is an invalid QVariant, DATE
// a QDate (an all-zero date is NULL), whole numbers qlonglong, other numbers double, binary columns a
// QByteArray, everything else UTF-8 text.
struct MySqlRow {
  const QStringList* columns = nullptr;
  QVariantList values;
  QVariant value(const QString& column) const;  // name compared without regard to case
};

class MySqlConnection {
 public:
  MySqlConnection();
  ~MySqlConnection();
  MySqlConnection(const MySqlConnection&) = delete;
  MySqlConnection& operator=(const MySqlConnection&) = delete;

  // Connects with utf8mb4; false with a German reason in lastError() (wrong name or password, server
  // not reachable, database missing or not allowed, TLS refused) and the server's own text in
  // lastErrorDetail().
  bool connect(const MySqlLogin& login);
  void disconnect();
  bool isConnected() const { return mysql_ != nullptr; }
  bool tlsActive() const;
  QString lastError() const { return error_; }
  QString lastErrorDetail() const { return detail_; }

  // Runs one statement. For a result, AEachRow is called per row (streamed, not held in memory) and
  // ends the reading by returning false. False when the statement failed.
  bool exec(const QString& sql, const std::function<bool(const MySqlRow&)>& AEachRow = {});
  // The tables of the current database, lower-cased.
  QStringList tables();

 private:
  bool fail();
  st_mysql* mysql_ = nullptr;
  QString error_;
  QString detail_;
};

}  // namespace db
