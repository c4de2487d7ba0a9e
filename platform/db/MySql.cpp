/*
 * Reads from a MySQL or MariaDB server through the MariaDB client library, whose functions are all
 * called through one shared MariaDb object. connect first checks that this object is loaded(). It
 * then sets the client options (character set, timeout, TLS, no local file loading, and TCP unless
 * a socket is given), logs in, and turns a failed login's error number into a German sentence,
 * keeping the client's own text as the detail. exec sends one statement and streams its rows one
 * at a time to a callback, each value converted by its field type. tables builds on exec, and
 * error_ holds the last failure's text.
 */
#include "platform/db/MySql.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include "platform/sys/LazyLibrary.h"

namespace db {

namespace {

// Each client function used below is declared here and called through mariadb(); connect tests
// loaded() before the first of them is called.
struct MariaDb : sys::LazyLibrary {
  MariaDb() : LazyLibrary(KLW_SONAME_MARIADB) {}
  KLW_LAZY_FUNCTION(mysql_init);
  KLW_LAZY_FUNCTION(mysql_options);
  KLW_LAZY_FUNCTION(mysql_ssl_set);
  KLW_LAZY_FUNCTION(mysql_real_connect);
  KLW_LAZY_FUNCTION(mysql_get_ssl_cipher);
  KLW_LAZY_FUNCTION(mysql_close);
  KLW_LAZY_FUNCTION(mysql_errno);
  KLW_LAZY_FUNCTION(mysql_error);
  KLW_LAZY_FUNCTION(mysql_real_query);
  KLW_LAZY_FUNCTION(mysql_use_result);
  KLW_LAZY_FUNCTION(mysql_field_count);
  KLW_LAZY_FUNCTION(mysql_num_fields);
  KLW_LAZY_FUNCTION(mysql_fetch_fields);
  KLW_LAZY_FUNCTION(mysql_fetch_lengths);
  KLW_LAZY_FUNCTION(mysql_fetch_row);
  KLW_LAZY_FUNCTION(mysql_free_result);
};

// One instance for the whole program, built on first use; a function-local static is initialized
// only once, even when several threads reach it.
const MariaDb& mariadb() {
  static const MariaDb lib;
  return lib;
}

QVariant convert(const MYSQL_FIELD& field, const char* data, unsigned long length) {
  if (!data) return {};
  const QByteArray bytes(data, qsizetype(length));
  switch (field.type) {
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE: {
      const QDate d = QDate::fromString(QString::fromLatin1(bytes), Qt::ISODate);
      return d.isValid() ? QVariant(d) : QVariant();
    }
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_VARCHAR:
      // Character set 63 marks binary data.
      if (field.charsetnr == 63) return bytes;
      return QString::fromUtf8(bytes);
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
      return bytes.toLongLong();
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
      return bytes.toDouble();
    default:
      return QString::fromUtf8(bytes);
  }
}

}  // namespace

// Compares names linearly, ignoring case, and stops at the shorter of the two lists. The first
// match wins; an unknown name or a row without columns gives an invalid QVariant.
QVariant MySqlRow::value(const QString& column) const {
  if (!columns) return {};
  for (int i = 0; i < columns->size() && i < values.size(); ++i)
    if (columns->at(i).compare(column, Qt::CaseInsensitive) == 0) return values.at(i);
  return {};
}

MySqlConnection::MySqlConnection() = default;

MySqlConnection::~MySqlConnection() { disconnect(); }

// Uses the client's text for the last error on this handle, or a fixed German sentence when there
// is no handle, and clears the detail. It returns false so callers can return fail() directly.
bool MySqlConnection::fail() {
  error_ = mysql_ ? QString::fromUtf8(mariadb().mysql_error(mysql_)) : QStringLiteral("MySQL-Client nicht verfügbar");
  detail_.clear();
  return false;
}

namespace {

// What a failed login means for the user, by the client's or server's error number.
QString anmeldeFehler(unsigned int code, const MySqlLogin& login, bool tls) {
  switch (code) {
    case ER_ACCESS_DENIED_ERROR:
    case 1698:  // ER_ACCESS_DENIED_NO_PASSWORD_ERROR
      return QStringLiteral("Benutzername oder Kennwort ist falsch.");
    case ER_DBACCESS_DENIED_ERROR:
      return QStringLiteral("Die Datenbank „%1“ gibt es auf dem Server nicht, oder der Benutzer „%2“ darf sie nicht "
                            "lesen.")
          .arg(login.database, login.user);
    case ER_BAD_DB_ERROR:
      return QStringLiteral("Die Datenbank „%1“ gibt es auf dem Server nicht.").arg(login.database);
    case CR_UNKNOWN_HOST:
      return QStringLiteral("Einen Server mit dem Namen „%1“ gibt es nicht. Bitte den Servernamen prüfen.").arg(login.host);
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
      // When a socket is configured the message names it instead of host and port, just as connect
      // chose between them.
      return login.socket.isEmpty()
                 ? QStringLiteral("Der Server „%1“ ist unter Port %2 nicht erreichbar. Bitte Servername und Port "
                                  "prüfen und ob der Datenbankserver läuft.")
                       .arg(login.host)
                       .arg(login.port)
                 : QStringLiteral("Der Server ist über „%1“ nicht erreichbar.").arg(login.socket);
    // tls is connect's require flag: only when TLS was required, or certificate checking forced
    // it, is the failure told as a refusal.
    case CR_SSL_CONNECTION_ERROR:
      if (tls)
        return QStringLiteral("Keine gesicherte Verbindung zum Server: Er bietet keine Verschlüsselung (TLS) an oder "
                              "sein Zertifikat konnte nicht bestätigt werden. Die Verbindung wurde abgelehnt.");
      return QStringLiteral("Die verschlüsselte Verbindung (TLS) zum Server kam nicht zustande.");
    default:
      return QStringLiteral("Die Anmeldung am Server ist fehlgeschlagen.");
  }
}

}  // namespace

// Starts from a closed handle, so a second connect drops the earlier connection. Every option must
// be set between mysql_init and mysql_real_connect to take effect.
bool MySqlConnection::connect(const MySqlLogin& login) {
  disconnect();
  error_.clear();
  if (!mariadb().loaded()) {
    error_ = mariadb().failureText();
    detail_.clear();
    return false;
  }
  mysql_ = mariadb().mysql_init(nullptr);
  if (!mysql_) return fail();
  mariadb().mysql_options(mysql_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  const unsigned int timeout = 15;
  // The login gives up after 15 seconds without an answer.
  mariadb().mysql_options(mysql_, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  // TLS when the server offers it; unless required, the login also works without it.
  const bool verify = login.verifyCertificate;
  // Verifying the certificate implies requiring TLS, so require is true when either flag is set.
  const bool require = login.requireTls || verify;
  const QByteArray caFile = QFile::encodeName(login.caFile);
  // Without a CA file the system's authorities confirm the certificate.
  const QString systemCas = QStringLiteral("/etc/ssl/certs");
  const QByteArray caPath = QFile::encodeName(systemCas);
  // The system authorities are used only when verifying, when the user gave no CA file, and when
  // that folder exists; otherwise no CA path is passed.
  const bool useSystemCas = verify && login.caFile.isEmpty() && QDir(systemCas).exists();
  mariadb().mysql_ssl_set(mysql_, nullptr, nullptr, verify && !caFile.isEmpty() ? caFile.constData() : nullptr,
                useSystemCas ? caPath.constData() : nullptr, nullptr);
  const my_bool verifyFlag = verify ? 1 : 0;
  mariadb().mysql_options(mysql_, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verifyFlag);
  // Only set when required: setting it off would also switch off the TLS offered above.
  const my_bool enforce = 1;
  if (require) mariadb().mysql_options(mysql_, MYSQL_OPT_SSL_ENFORCE, &enforce);
  // No LOAD DATA LOCAL: a server must not read files of this machine.
  const unsigned int noLocal = 0;
  mariadb().mysql_options(mysql_, MYSQL_OPT_LOCAL_INFILE, &noLocal);
  // A port the user typed is used: without this, "localhost" goes to the default socket instead.
  if (login.socket.isEmpty()) {
    const unsigned int tcp = MYSQL_PROTOCOL_TCP;
    mariadb().mysql_options(mysql_, MYSQL_OPT_PROTOCOL, &tcp);
  }
  const QByteArray host = login.host.toUtf8();
  const QByteArray user = login.user.toUtf8();
  QByteArray password = login.password.toUtf8();
  const QByteArray database = login.database.toUtf8();
  const QByteArray socket = login.socket.toUtf8();
  // With a socket, the host is null and the socket path is used; without one, the host and port
  // are used over TCP. An empty database name passes null, so no default database is selected.
  const bool ok = mariadb().mysql_real_connect(mysql_, login.socket.isEmpty() ? host.constData() : nullptr, user.constData(),
                                     password.constData(), database.isEmpty() ? nullptr : database.constData(),
                                     unsigned(login.port), login.socket.isEmpty() ? nullptr : socket.constData(),
                                     0) != nullptr;
  // The local UTF-8 copy of the password is overwritten as soon as the client has used it.
  password.fill('\0');
  // A required TLS is checked here as well, whatever the client library did on its own.
  if (ok && require && !tlsActive()) {
    disconnect();
    error_ = QStringLiteral("Der Server bietet keine verschlüsselte Verbindung (TLS) an; die Verbindung wurde "
                            "abgelehnt.");
    return false;
  }
  // The error number is read before fail() and before the handle closes. The client's text then
  // becomes the detail, and the user-facing sentence replaces it.
  if (!ok) {
    const unsigned int code = mariadb().mysql_errno(mysql_);
    fail();
    detail_ = error_;
    error_ = anmeldeFehler(code, login, require);
    mariadb().mysql_close(mysql_);
    mysql_ = nullptr;
  }
  return ok;
}

void MySqlConnection::disconnect() {
  if (mysql_) mariadb().mysql_close(mysql_);
  mysql_ = nullptr;
}

bool MySqlConnection::tlsActive() const { return mysql_ && mariadb().mysql_get_ssl_cipher(mysql_) != nullptr; }

// mysql_use_result reads rows off the connection as they arrive, so no other statement can run on
// this connection until every row is fetched and the result is freed.
bool MySqlConnection::exec(const QString& sql, const std::function<bool(const MySqlRow&)>& AEachRow) {
  if (!mysql_) return fail();
  const QByteArray text = sql.toUtf8();
  if (mariadb().mysql_real_query(mysql_, text.constData(), text.size()) != 0) return fail();
  MYSQL_RES* result = mariadb().mysql_use_result(mysql_);
  // No result set: a statement such as INSERT has a field count of zero and succeeds, while a
  // nonzero count means a result was due but could not be had.
  if (!result) return mariadb().mysql_field_count(mysql_) == 0 ? true : fail();
  const unsigned int n = mariadb().mysql_num_fields(result);
  const MYSQL_FIELD* fields = mariadb().mysql_fetch_fields(result);
  QStringList columns;
  for (unsigned int i = 0; i < n; ++i) columns << QString::fromUtf8(fields[i].name);
  MySqlRow row;
  // row.columns points at this local list, so a row and its value() lookups are usable only inside
  // the callback.
  row.columns = &columns;
  bool weiter = true;
  while (MYSQL_ROW r = mariadb().mysql_fetch_row(result)) {
    if (!weiter) continue;  // the rest of the result must still be read off the connection
    const unsigned long* lengths = mariadb().mysql_fetch_lengths(result);
    row.values.clear();
    // The lengths let binary values that contain zero bytes be copied whole; r[i] is null for SQL
    // NULL.
    for (unsigned int i = 0; i < n; ++i) row.values << convert(fields[i], r[i], lengths[i]);
    weiter = !AEachRow || AEachRow(row);
  }
  // mysql_fetch_row returns null both at the end and on a read error, so the error number tells
  // the two apart after the loop.
  const bool ok = mariadb().mysql_errno(mysql_) == 0;
  if (!ok) fail();
  mariadb().mysql_free_result(result);
  return ok;
}

// Failures are not passed on: a failed SHOW TABLES returns the names read so far, possibly none,
// with the reason in lastError().
QStringList MySqlConnection::tables() {
  QStringList out;
  exec(QStringLiteral("SHOW TABLES"), [&](const MySqlRow& r) {
    out << r.values.value(0).toString().toLower();
    return true;
  });
  return out;
}

}  // namespace db
