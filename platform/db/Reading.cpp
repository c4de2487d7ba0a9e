#include "platform/db/Reading.h"

#include <sqlcipher/sqlite3.h>

#include <QByteArray>

namespace db {

ReadTransaction::ReadTransaction(Connection& connection)
    : conn_(connection), own_(connection.isOpen() && !connection.inTransaction() && connection.begin()) {}

ReadTransaction::~ReadTransaction() {
  if (own_ && conn_.inTransaction()) conn_.commit();
}

SetupTransaction::SetupTransaction(Connection& connection)
    : conn_(connection), own_(connection.isOpen() && !connection.inTransaction() && connection.begin()) {
  if (own_) {
    conn_.setup_ = Connection::Setup::Open;
    conn_.setupDepth_ = 0;
  }
}

SetupTransaction::~SetupTransaction() {
  if (!own_) return;
  conn_.setup_ = Connection::Setup::None;
  conn_.setupDepth_ = 0;
  if (conn_.inTransaction()) conn_.rollback();
}

bool SetupTransaction::commit() {
  if (!own_) return true;
  own_ = false;
  const bool verloren = conn_.setup_ == Connection::Setup::Lost || !conn_.inTransaction();
  conn_.setup_ = Connection::Setup::None;
  conn_.setupDepth_ = 0;
  if (verloren) {
    conn_.rollback();
    return false;
  }
  return conn_.commit();
}

void readAhead(Connection& connection, qint64 AUpTo) {
  sqlite3_file* file = nullptr;
  sqlite3_int64 size = 0;
  if (!connection.handle() ||
      sqlite3_file_control(connection.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
      !file->pMethods || file->pMethods->xFileSize(file, &size) != SQLITE_OK || size > AUpTo)
    return;
  constexpr int kPiece = 1 << 20;
  QByteArray piece(kPiece, Qt::Uninitialized);
  for (sqlite3_int64 done = 0; done < size; done += kPiece)
    if (file->pMethods->xRead(file, piece.data(), int(qMin<sqlite3_int64>(kPiece, size - done)), done) != SQLITE_OK)
      return;
}

qint64 writeCount(const Connection& connection) {
  return connection.handle() ? sqlite3_total_changes(connection.handle()) : 0;
}

}  // namespace db
