#pragma once
// The band report engine: a template, the row sources its data bands run over and the caller's
// values make prepared pages.
//
// Preparing a template page: the report title, then the page header, start the first page; every data
// band runs over the rows of its source, with the group headers before it (outermost first) and the
// group footers after it (innermost first); the summary follows the last data band. A band that does
// not fit above the page footer starts a new page (page footer, new page, page header, then the
// headers of the open groups that repeat). A band that may split fills the rest of the page and goes on
// on the next one (texts break between lines), as does any band too tall for an empty page; an object
// that does not fit on an empty page even so overflows it. Objects marked to shift move down as far
// as the stretched texts above them grow. Page numbers and page counts are filled in a second pass
// over the prepared pages, so they are right also when several runs are appended and when a page is
// deleted; each run is a report of its own for [REPORTPAGE#] and [REPORTPAGES#].
//
// Expressions are filled in this order: the page marks; totals ([SUM(...)] and the like, see
// Template.h); the caller's text value; a field of the named row source's current row; otherwise the
// expression stays as it is.

#include <QHash>
#include <QImage>
#include <QString>
#include <functional>
#include <optional>

#include "platform/report/Prepared.h"
#include "platform/report/RowSource.h"
#include "platform/report/Template.h"

namespace report {

// The current rows while a band is filled: each row source's current row, or the last row of a group
// while its footer prints.
class Scope {
 public:
  // NULL when there is no such source or field.
  QVariant value(const QString& source, const QString& field) const;
  bool hasField(const QString& source, const QString& field) const;
  bool hasSource(const QString& source) const { return rowOf(source) != nullptr; }

  // Takes a copy of the source's current row.
  void setRow(const QString& source, const RowSource& rows);

 private:
  struct Row {
    QString source;
    QStringList names;
    QVariantList values;
  };
  const Row* rowOf(const QString& source) const;
  QList<Row> rows_;
};

class Report {
 public:
  // A value for [group.name] ([name]: empty group); nothing leaves the expression to the row sources.
  using TextValue =
      std::function<std::optional<QString>(const QString& group, const QString& name, const Scope& scope)>;
  // A picture for a picture object's field; nothing leaves it to the row source's BLOB.
  using PictureValue =
      std::function<std::optional<QImage>(const QString& group, const QString& name, const Scope& scope)>;

  const Template& layout() const { return template_; }
  void setTemplate(const Template& t) { template_ = t; }
  // False with errorText() when the file or resource is no template.
  bool loadTemplate(const QString& path);

  // Not owned; nullptr removes the source.
  void setRowSource(const QString& name, RowSource* source);
  bool hasRowSource(const QString& name) const { return sources_.contains(name.toLower()); }
  // Binds the data band of that name (any case) to rows: the band runs over them under its source's
  // name, or under its own name when it names no source. False when the template has no such band.
  bool bindBand(const QString& bandName, RowSource* rows);
  // The names of the template's data bands, in template order.
  QStringList dataBandNames() const;
  void setTextValue(TextValue value) { textValue_ = std::move(value); }
  // Called whenever a data band moves to a row of its source, before the row's bands are filled, so
  // that the caller can load what the row stands for.
  using RowEvent = std::function<void(const QString& source, const RowSource& row)>;
  void setRowEvent(RowEvent event) { rowEvent_ = std::move(event); }
  void setPictureValue(PictureValue value) { pictureValue_ = std::move(value); }

  // Prepares the template; append keeps the pages prepared before and adds the new ones. False with
  // errorText() (and the prepared pages as they were) when a data band's source is missing or the
  // caller stopped it.
  bool prepare(bool append = false);
  // Called from a value callback or the row event: the preparation ends after the current band and
  // prepare() fails with this message, so a value that could not be read never prints empty.
  void stop(const QString& message);
  PreparedReport& prepared() { return prepared_; }
  const PreparedReport& prepared() const { return prepared_; }
  // Rows the data bands read from the source in the last prepare.
  int rowCount(const QString& source) const { return rowCounts_.value(source.toLower()); }
  QString errorText() const { return error_; }

 private:
  friend class Builder;

  Template template_;
  QHash<QString, RowSource*> sources_;  // by lower-case name
  TextValue textValue_;
  RowEvent rowEvent_;
  PictureValue pictureValue_;
  PreparedReport prepared_;
  QHash<QString, int> rowCounts_;
  QString error_;
  bool stopped_ = false;
};

}  // namespace report
