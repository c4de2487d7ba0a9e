/*
 * Adapts db queries and datasets to the row interface the report engine pulls from.
 * RecordRowSource reads names and values from the record reader it is given. QueryRowSource and
 * DatasetRowSource only move the cursor behind that record. A query is opened by first(); a
 * dataset must already be active.
 */
#include "platform/report/RowSource.h"

#include "platform/db/Dataset.h"
#include "platform/db/Query.h"
#include "platform/db/RecordReader.h"

namespace report {

QVariant RowSource::value(const QString& field) const {
  // A negative index (no such field) gives an invalid QVariant instead of a read at that index.
  const int index = db::indexOfName(fieldNames(), field);
  return index < 0 ? QVariant() : valueAt(index);
}

QStringList RecordRowSource::fieldNames() const { return record_.fieldNames(); }
QVariant RecordRowSource::valueAt(int index) const { return record_.valueAt(index); }
QVariant RecordRowSource::value(const QString& field) const { return record_.value(field); }

QueryRowSource::QueryRowSource(db::Query& query) : RecordRowSource(query), query_(query) {}
bool QueryRowSource::first() { return query_.open() && !query_.eof(); }
bool QueryRowSource::next() { return query_.next(); }
bool QueryRowSource::eof() const { return query_.eof(); }

DatasetRowSource::DatasetRowSource(db::Dataset& dataset) : RecordRowSource(dataset), dataset_(dataset) {}
bool DatasetRowSource::first() { return dataset_.isActive() && dataset_.first(); }
bool DatasetRowSource::next() { return dataset_.next(); }
bool DatasetRowSource::eof() const { return !dataset_.isActive() || dataset_.isEmpty() || dataset_.eof(); }

}  // namespace report
