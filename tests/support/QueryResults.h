#pragma once
// What a test's own statements find in a database, to assert on a file's contents.

#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace test {

// The first column of the first row of a statement written by the test; invalid for NULL or no row.
inline QVariant scalar(db::Connection& connection, const QString& sql) {
  db::Query q(&connection, sql);
  return q.open() && !q.eof() ? q.valueAt(0) : QVariant();
}

// The rows the query opens to, each as its values joined by "|"; none when it does not open.
inline QStringList joinedRows(db::Query& q) {
  QStringList out;
  if (q.open())
    for (bool row = !q.eof(); row; row = q.next()) {
      QStringList values;
      for (int c = 0; c < q.fieldCount(); ++c) values << q.valueAt(c).toString();
      out << values.join('|');
    }
  return out;
}

}  // namespace test
