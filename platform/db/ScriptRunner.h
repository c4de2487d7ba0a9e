#pragma once
// Runs SQL scripts kept as Qt resources (":/DBDATA/<file>"): one or several statements, UTF-8 or plain
// ASCII, CRLF allowed. A script is found by its name without regard to case, with or without ".sql".
#include <QString>

namespace db {

class Connection;

class ScriptRunner {
 public:
  // folder: where the scripts are; another folder (a test fixture folder) works the same way.
  explicit ScriptRunner(const QString& folder = QStringLiteral(":/DBDATA"));

  QString resolve(const QString& name) const;  // the script's path, empty when there is none
  bool load(const QString& name, QString& sql);
  bool run(Connection& connection, const QString& name);

  int errorCode() const { return errorCode_; }  // SQLite result code; 0 when the script is missing
  QString errorMessage() const { return errorMessage_; }

 private:
  QString folder_;
  int errorCode_ = 0;
  QString errorMessage_;
};

}  // namespace db
