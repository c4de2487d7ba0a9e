#pragma once
// Typed, name-based reading of the current record, shared by Query (a cursor) and Dataset (a buffer).
// Field names compare without regard to case; an unknown field reads as NULL.
#include <QStringList>
#include <QVariant>

#include "platform/db/Values.h"

namespace db {

class RecordReader {
 public:
  virtual ~RecordReader() = default;

  virtual int fieldCount() const = 0;
  virtual QString fieldNameAt(int index) const = 0;
  virtual QString declaredTypeAt(int index) const = 0;  // as written in CREATE TABLE; empty for expressions
  virtual QVariant valueAt(int index) const = 0;        // the stored value of the current record
  virtual bool isNullAt(int index) const { return !valueAt(index).isValid(); }
  virtual int fieldIndex(const QString& name) const;  // -1 when there is no such field

  bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }
  QStringList fieldNames() const;
  QString declaredType(const QString& name) const;
  FieldType fieldType(const QString& name) const { return fieldTypeFromDeclared(declaredType(name)); }

  QVariant value(const QString& name) const;
  bool isNull(const QString& name) const;
  QString asString(const QString& name) const { return textOf(value(name)); }
  qint64 asInteger(const QString& name) const { return integerOf(value(name)); }
  double asFloat(const QString& name) const { return floatOf(value(name)); }
  QDate asDate(const QString& name) const { return dateOf(value(name)); }
  QDateTime asDateTime(const QString& name) const { return dateTimeOf(value(name)); }
  bool asBool(const QString& name) const { return boolOf(value(name)); }
  QByteArray asBlob(const QString& name) const { return blobOf(value(name)); }
};

// Finds a name in a list: exact spelling first, then without regard to case. -1 when missing.
int indexOfName(const QStringList& names, const QString& name);

}  // namespace db
