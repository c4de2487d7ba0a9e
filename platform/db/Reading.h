#pragma once
// Helpers for runs of reads: one read transaction around them, and the connection's write count by
// which a reader that keeps rows in memory learns whether anything was written since.
#include <QString>
#include <QtGlobal>
#include <functional>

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

// The steps of a file's set-up (tables checked and added, lists filled, settings read) in one
// transaction: on a share every transaction of its own asks the server for the file's journals again.
// While it lives, the connection's begin(), commit() and rollback() take and end savepoints inside it,
// so a step that writes in a transaction of its own keeps doing so. Does nothing when the connection is
// closed or in a transaction already. What is not committed is rolled back when it ends.
class SetupTransaction {
 public:
  explicit SetupTransaction(Connection& connection);
  ~SetupTransaction();
  SetupTransaction(const SetupTransaction&) = delete;
  SetupTransaction& operator=(const SetupTransaction&) = delete;
  // Ends it: true when everything the set-up wrote is in the file (also when it wrote nothing), false
  // when the commit failed or SQLite had ended the transaction after a failure (nothing of it stays).
  bool commit();

 private:
  Connection& conn_;
  bool own_;
};

// The open file's size and its raw bytes, read through SQLite's own handle: a descriptor of this
// program closed on the file would drop SQLite's locks. -1 or false when they cannot be had. They touch
// no widget: they may run on a step's thread.
qint64 openFileSize(Connection& connection);
bool readOpenFile(Connection& connection, qint64 AOffset, char* AData, qint64 ALength);
// Reads the open file once from start to end in large pieces when it is at most AUpTo bytes long. On a
// share each page SQLite reads is a round trip of its own; read ahead in order, the pages then come from
// the system's cache.
void readAhead(Connection& connection, qint64 AUpTo);
// Up to this size a data file is worth reading ahead before a window reads across it (larger ones hold
// documents and photos, whose pages the windows seldom need).
inline constexpr qint64 kReadAheadUpTo = qint64(16) << 20;

// Runs AWork, calls of the connection that touch no widget and ask nothing, as a long step
// (sys::runLongStep with AText): on a share that hangs, also at its first call, the window repaints and
// shows its wait box, and the keys typed meanwhile wait in order. Failures meanwhile reach no handler;
// afterwards, on this thread, the last of them goes to the handler the connection has here.
void runAway(Connection& connection, const QString& AText, const std::function<void()>& AWork);

// readAhead (up to kReadAheadUpTo) through runAway: before a window's reads, which then find the
// file's pages in the system's cache; on a share that hangs, the window shows AText in its wait box.
void readAheadAway(Connection& connection, const QString& AText);

// Rows written by every statement since the file was opened; 0 while it is closed.
qint64 writeCount(const Connection& connection);

}  // namespace db
