#pragma once
// Small helpers for SQL text that the db layer builds or reads.
#include <QString>
#include <QStringList>

namespace db {

// A table or column name as a quoted SQL identifier: "Name", with inner double quotes doubled.
QString quoteIdentifier(const QString& name);

// The distinct named parameters (":Name") of an SQL text in order of first use, without the colon.
// Names compare without regard to case; colons inside literals, quoted names and comments do not count.
QStringList parameterNames(const QString& sql);

}  // namespace db
