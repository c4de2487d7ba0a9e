#pragma once
// Rows a data band runs over. The engine pulls them forward (first, next, eof) and reads the current
// row's values by field name; field names compare without regard to case.

#include <QStringList>
#include <QVariant>

namespace db {
class Dataset;
class Query;
class RecordReader;
}  // namespace db

namespace report {

class RowSource {
 public:
  virtual ~RowSource() = default;
  // Stands on the first row; false when there is none or the rows cannot be read.
  virtual bool first() = 0;
  virtual bool next() = 0;
  virtual bool eof() const = 0;
  virtual QStringList fieldNames() const = 0;
  virtual QVariant valueAt(int index) const = 0;
  // NULL (an invalid QVariant) for an unknown field.
  virtual QVariant value(const QString& field) const;
};

// The fields of a db record (a query's cursor or a dataset's current record).
class RecordRowSource : public RowSource {
 public:
  explicit RecordRowSource(const db::RecordReader& record) : record_(record) {}
  QStringList fieldNames() const override;
  QVariant valueAt(int index) const override;
  QVariant value(const QString& field) const override;

 private:
  const db::RecordReader& record_;
};

// A query: first() runs its SELECT again, so the rows are read from the start.
class QueryRowSource : public RecordRowSource {
 public:
  explicit QueryRowSource(db::Query& query);
  bool first() override;
  bool next() override;
  bool eof() const override;

 private:
  db::Query& query_;
};

// An open dataset: moves its current record (it is left on the last row read).
class DatasetRowSource : public RecordRowSource {
 public:
  explicit DatasetRowSource(db::Dataset& dataset);
  bool first() override;
  bool next() override;
  bool eof() const override;

 private:
  db::Dataset& dataset_;
};

}  // namespace report
