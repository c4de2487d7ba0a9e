#include "platform/db/Reading.h"

#include <sqlcipher/sqlite3.h>

namespace db {

ReadTransaction::ReadTransaction(Connection& connection)
    : conn_(connection), own_(connection.isOpen() && !connection.inTransaction() && connection.begin()) {}

ReadTransaction::~ReadTransaction() {
  if (own_ && conn_.inTransaction()) conn_.commit();
}

qint64 writeCount(const Connection& connection) {
  return connection.handle() ? sqlite3_total_changes(connection.handle()) : 0;
}

}  // namespace db
