/*
 * Quotes identifiers and scans SQL text for :Name parameters. The scan steps over string literals,
 * quoted names and comments with skipNonCode, so a colon inside them is never taken for a
 * parameter.
 */
#include "platform/db/SqlText.h"

namespace db {

QString quoteIdentifier(const QString& name) {
  QString inner = name;
  // Example: a"b becomes "a""b".
  inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + inner + QLatin1Char('"');
}

namespace {

bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// Index just past the literal, quoted name or comment that starts at i, or i when none starts there.
qsizetype skipNonCode(const QString& sql, qsizetype i) {
  const qsizetype n = sql.size();
  const QChar c = sql[i];
  // Index past the closing character, or the text's end when it is never closed.
  auto skipTo = [&](QChar close) {
    qsizetype j = i + 1;
    while (j < n && sql[j] != close) ++j;
    return j < n ? j + 1 : n;
  };
  if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) return skipTo(c);
  if (c == QLatin1Char('[')) return skipTo(QLatin1Char(']'));
  if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
    const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
    // A line comment ends after its newline, or at the end of the text.
    return end < 0 ? n : end + 1;
  }
  if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
    const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
    return end < 0 ? n : end + 2;
  }
  return i;
}

}  // namespace

QStringList parameterNames(const QString& sql) {
  QStringList names;
  const qsizetype n = sql.size();
  qsizetype i = 0;
  while (i < n) {
    const qsizetype past = skipNonCode(sql, i);
    if (past != i) {
      i = past;
      continue;
    }
    // A colon needs a name character after it, so "::" or ": " do not count; ":Id" then ":id"
    // yields only "Id".
    if (sql[i] == QLatin1Char(':') && i + 1 < n && isNameChar(sql[i + 1])) {
      qsizetype j = i + 1;
      while (j < n && isNameChar(sql[j])) ++j;
      const QString name = sql.mid(i + 1, j - i - 1);
      if (!names.contains(name, Qt::CaseInsensitive)) names << name;
      i = j;
      continue;
    }
    ++i;
  }
  return names;
}

}  // namespace db
