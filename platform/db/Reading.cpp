/*
 * Wraps runs of reads and a file's set-up in transactions that act only when they began one
 * themselves, and reads the open database file's bytes through SQLite's own file handle.
 * ReadTransaction and SetupTransaction record in own_ whether their constructor's begin()
 * succeeded, and only then do they end the transaction. SetupTransaction also drives the
 * connection's setup_ state, which its commit checks for Lost before committing. runAway keeps
 * failures away from handlers during a long step and reports afterwards only if the connection's
 * error count moved.
 */
#include "platform/db/Reading.h"

#include <sqlcipher/sqlite3.h>

#include <QByteArray>

#include "platform/sys/LongStep.h"

namespace db {

ReadTransaction::ReadTransaction(Connection& connection)
    : conn_(connection), own_(connection.isOpen() && !connection.inTransaction() && connection.begin()) {}

ReadTransaction::~ReadTransaction() {
  // Checked again because SQLite may already have ended the transaction after a failed statement.
  if (own_ && conn_.inTransaction()) conn_.commit();
}

SetupTransaction::SetupTransaction(Connection& connection)
    : conn_(connection), own_(connection.isOpen() && !connection.inTransaction() && connection.begin()) {
  if (own_) {
    // Switches the connection's begin(), commit() and rollback() to savepoints, with the nesting
    // depth starting from zero.
    conn_.setup_ = Connection::Setup::Open;
    conn_.setupDepth_ = 0;
  }
}

SetupTransaction::~SetupTransaction() {
  // Also reached after commit(), which clears own_, so a committed set-up is not rolled back.
  if (!own_) return;
  conn_.setup_ = Connection::Setup::None;
  conn_.setupDepth_ = 0;
  if (conn_.inTransaction()) conn_.rollback();
}

bool SetupTransaction::commit() {
  if (!own_) return true;
  // Cleared first so that the destructor does nothing afterwards, whether the commit below
  // succeeds or not.
  own_ = false;
  // Lost, or no transaction left, means nothing of the set-up can stay: roll back and report
  // false.
  const bool verloren = conn_.setup_ == Connection::Setup::Lost || !conn_.inTransaction();
  conn_.setup_ = Connection::Setup::None;
  conn_.setupDepth_ = 0;
  if (verloren) {
    conn_.rollback();
    return false;
  }
  return conn_.commit();
}

namespace {

// Asks SQLite for the main database's file object; nullptr when there is no handle, the control
// call fails or the file has no methods.
sqlite3_file* openFile(Connection& connection) {
  sqlite3_file* file = nullptr;
  if (!connection.handle() ||
      sqlite3_file_control(connection.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
      !file->pMethods)
    return nullptr;
  return file;
}

}  // namespace

qint64 openFileSize(Connection& connection) {
  sqlite3_file* file = openFile(connection);
  sqlite3_int64 size = 0;
  return file && file->pMethods->xFileSize(file, &size) == SQLITE_OK ? size : -1;
}

bool readOpenFile(Connection& connection, qint64 AOffset, char* AData, qint64 ALength) {
  sqlite3_file* file = openFile(connection);
  // xRead takes an int length; readAhead passes at most one piece.
  return file && file->pMethods->xRead(file, AData, int(ALength), AOffset) == SQLITE_OK;
}

void readAhead(Connection& connection, qint64 AUpTo) {
  const qint64 size = openFileSize(connection);
  // Skipped when the size is unknown or above AUpTo.
  if (size < 0 || size > AUpTo) return;
  constexpr int kPiece = 1 << 20;
  QByteArray piece(kPiece, Qt::Uninitialized);
  // The last piece is shorter: a 2.5 MiB file is read as 1, 1 and 0.5 MiB. The bytes are dropped;
  // the first failed read ends the loop.
  for (qint64 done = 0; done < size; done += kPiece)
    if (!readOpenFile(connection, done, piece.data(), qMin<qint64>(kPiece, size - done))) return;
}

qint64 writeCount(const Connection& connection) {
  return connection.handle() ? sqlite3_total_changes(connection.handle()) : 0;
}

void runAway(Connection& connection, const QString& AText, const std::function<void()>& AWork) {
  // Compared afterwards to learn whether any failure happened during the step.
  const quint64 before = connection.errorCount();
  {
    // Scoped so that its destructor has run before the check below.
    const ErrorsToCaller quiet(connection);
    sys::runLongStep(AText, AWork);
  }
  // Only when something failed meanwhile and a handler is set; it gets the last code and message.
  if (connection.errorCount() != before && connection.events.onError)
    connection.events.onError(connection.lastErrorCode(), connection.lastErrorMessage());
}

void readAheadAway(Connection& connection, const QString& AText) {
  runAway(connection, AText, [&connection] { readAhead(connection, kReadAheadUpTo); });
}

}  // namespace db
