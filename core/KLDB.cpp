#include "core/KLDB.h"

#include "core/Data.h"
#include "platform/db/Query.h"
#include "platform/db/ScriptRunner.h"

bool DBClosing = false;

namespace {

bool ExecScriptOn(db::Query& AQuery, const QString& AResName) {
  AQuery.close();
  QString sql;
  db::ScriptRunner runner;
  if (!runner.load(AResName, sql)) return false;
  AQuery.setSql(sql);
  const bool ok = AQuery.execute();
  AQuery.close();
  return ok;
}

}  // namespace

bool ExecSQLResource(const QString& AResName) {
  if (!dmData) return false;
  return ExecScriptOn(dmData->QY, AResName);
}

bool ExecSQLResourceConn(const QString& AResName, db::Connection& AConnection) {
  db::Query query(&AConnection);
  return ExecScriptOn(query, AResName);
}
