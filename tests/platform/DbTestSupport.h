#pragma once
// Shared pieces of the db layer tests: a temp folder with a connection that records its errors.
#include <gtest/gtest.h>

#include <QFile>
#include <utility>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "tests/support/QueryResults.h"
#include "tests/support/TempDir.h"

namespace test {

inline QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool isPlainSqlite(const QString& path) {
  return fileBytes(path).startsWith(QByteArray("SQLite format 3\0", 16));
}

class DbTest : public ::testing::Test {
 protected:
  DbTest() {
    conn.events.onError = [this](int code, const QString& message) { errors.emplace_back(code, message); };
  }

  // Creates path with key and runs sql in it, then closes it.
  void makeFile(const QString& path, const QString& key, const QString& sql) {
    db::Connection c;
    ASSERT_TRUE(c.open(path, key, true));
    ASSERT_TRUE(c.exec(sql)) << c.lastErrorMessage().toStdString();
  }

  // The first column of the first row of a statement on conn.
  QVariant scalar(const QString& sql) { return test::scalar(conn, sql); }

  int lastCode() const { return errors.empty() ? 0 : errors.back().first; }

  TempDir dir;
  QString path = dir.file("daten.klwkd");
  db::Connection conn;
  std::vector<std::pair<int, QString>> errors;
};

}  // namespace test
