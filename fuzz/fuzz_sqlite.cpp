// SQLite files from outside (pupil files, exchange files, form collections), unencrypted: the open,
// the list of tables and their columns, and every page.
#include "fuzz/FuzzSupport.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  db::Connection c;
  if (!c.open(fuzz::asFile(data, size, QStringLiteral("t.db")))) return 0;
  for (const QString& table : c.tableNames()) c.columns(table);
  db::Query check(&c, QStringLiteral("PRAGMA quick_check"));
  check.open();
  return 0;
}
