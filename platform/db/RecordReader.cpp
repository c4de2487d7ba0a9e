/*
 * Name-based reads built on the positional accessors of a RecordReader: each finds the field's
 * index first and turns a missing field into an empty result.
 */
#include "platform/db/RecordReader.h"

namespace db {

int indexOfName(const QStringList& names, const QString& name) {
  const int exact = names.indexOf(name);
  // Exact pass first, so with both "Name" and "name" present the exact spelling wins.
  if (exact >= 0) return exact;
  for (int i = 0; i < names.size(); ++i)
    if (names[i].compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

int RecordReader::fieldIndex(const QString& name) const {
  const int n = fieldCount();
  // Same two passes as indexOfName, but over fieldNameAt, for readers without a name list.
  for (int i = 0; i < n; ++i)
    if (fieldNameAt(i) == name) return i;
  for (int i = 0; i < n; ++i)
    if (fieldNameAt(i).compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QStringList RecordReader::fieldNames() const {
  QStringList names;
  for (int i = 0; i < fieldCount(); ++i) names << fieldNameAt(i);
  return names;
}

QString RecordReader::declaredType(const QString& name) const {
  const int i = fieldIndex(name);
  return i < 0 ? QString() : declaredTypeAt(i);
}

QVariant RecordReader::value(const QString& name) const {
  const int i = fieldIndex(name);
  return i < 0 ? QVariant() : valueAt(i);
}

bool RecordReader::isNull(const QString& name) const {
  const int i = fieldIndex(name);
  // An unknown field counts as NULL.
  return i < 0 || isNullAt(i);
}

}  // namespace db
