/*
 * Finds SQL scripts in a folder by name, reads them as UTF-8 text and executes them on a
 * connection, keeping the last failure's code and message on the runner for its caller.
 */
#include "platform/db/ScriptRunner.h"

#include <QDir>
#include <QFile>

#include "platform/db/Connection.h"

namespace db {

ScriptRunner::ScriptRunner(const QString& folder) : folder_(folder) {}

QString ScriptRunner::resolve(const QString& name) const {
  // A blank name resolves to nothing.
  if (name.trimmed().isEmpty()) return {};
  const QDir dir(folder_);
  const QString withSuffix = name + QStringLiteral(".sql");
  // First entry in listing order that matches: "Setup" finds "setup.sql" or "SETUP".
  for (const QString& entry : dir.entryList(QDir::Files)) {
    if (entry.compare(name, Qt::CaseInsensitive) == 0 || entry.compare(withSuffix, Qt::CaseInsensitive) == 0)
      return dir.filePath(entry);
  }
  return {};
}

bool ScriptRunner::load(const QString& name, QString& sql) {
  // Reset so the error reflects this call only; a missing script leaves code 0.
  errorCode_ = 0;
  errorMessage_.clear();
  QFile file(resolve(name));
  if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly)) {
    errorMessage_ = QStringLiteral("Das SQL-Skript \"%1\" wurde nicht gefunden.").arg(name);
    return false;
  }
  QByteArray bytes = file.readAll();
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  sql = QString::fromUtf8(bytes);
  return true;
}

bool ScriptRunner::run(Connection& connection, const QString& name) {
  QString sql;
  if (!load(name, sql)) return false;
  // The whole text goes to the connection in one exec call, several statements included.
  if (connection.exec(sql)) return true;
  errorCode_ = connection.lastErrorCode();
  errorMessage_ = connection.lastErrorMessage();
  return false;
}

}  // namespace db
