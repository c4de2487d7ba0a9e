#pragma once
// Helpers for runs of reads: one read transaction around them, and the connection's write count by
// which a reader that keeps rows in memory learns whether anything was written since.
#include <QtGlobal>

#include "platform/db/Connection.h"

namespace db {

// A run of reads in one transaction: the file's lock is taken once, not by every statement. Does
// nothing when the connection is closed or in a transaction already.
class ReadTransaction {
 public:
  explicit ReadTransaction(Connection& connection);
  ~ReadTransaction();
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

 private:
  Connection& conn_;
  bool own_;
};

// Rows written by every statement since the file was opened; 0 while it is closed.
qint64 writeCount(const Connection& connection);

}  // namespace db
