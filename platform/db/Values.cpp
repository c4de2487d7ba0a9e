/*
 * Converts Qt values to the forms the database stores and reads stored values back as typed ones.
 * storageValue narrows any QVariant to NULL, qint64, double, QString or QByteArray, writing dates
 * and times as fixed-width text. The typed readers accept stored or unconverted values and fall
 * back on textOf for other types, so text written by storageValue parses back.
 * fieldTypeFromDeclared classifies a column by substrings of its declared type.
 */
#include "platform/db/Values.h"

#include <cmath>

namespace db {

namespace {

bool isIntegral(QMetaType::Type t) {
  switch (t) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
      return true;
    default:
      return false;
  }
}

QMetaType::Type typeOf(const QVariant& v) { return static_cast<QMetaType::Type>(v.metaType().id()); }

// Only the last two digits are kept: 7 gives "07" and 123 gives "23".
QString twoDigits(int n) {
  const QChar digits[2] = {QChar(u'0' + n / 10 % 10), QChar(u'0' + n % 10)};
  return QString(digits, 2);
}

// "yyyy-MM-dd" without the cost of a format string; dates are written in bulk.
QString dateText(QDate d) {
  int y = 0, m = 0, day = 0;
  d.getDate(&y, &m, &day);
  // The hand-built form has exactly four year digits, so years outside 1..9999 go through
  // QDate::toString instead.
  if (y < 1 || y > 9999) return d.toString(QStringLiteral("yyyy-MM-dd"));
  const QChar text[10] = {QChar(u'0' + y / 1000),
                          QChar(u'0' + y / 100 % 10),
                          QChar(u'0' + y / 10 % 10),
                          QChar(u'0' + y % 10),
                          QChar(u'-'),
                          QChar(u'0' + m / 10),
                          QChar(u'0' + m % 10),
                          QChar(u'-'),
                          QChar(u'0' + day / 10),
                          QChar(u'0' + day % 10)};
  return QString(text, 10);
}

}  // namespace

FieldType fieldTypeFromDeclared(const QString& declaredType) {
  // The checks run in order and the first substring match wins. DATETIME and TIMESTAMP are tested
  // before DATE and TIME because they contain them. For example, "varchar(20)" is String,
  // "timestamp" is DateTime and "double precision" is Float.
  const QString t = declaredType.trimmed().toUpper();
  if (t.isEmpty()) return FieldType::Unknown;
  if (t.contains(QLatin1String("BOOL"))) return FieldType::Boolean;
  if (t.contains(QLatin1String("DATETIME")) || t.contains(QLatin1String("TIMESTAMP")))
    return FieldType::DateTime;
  if (t.contains(QLatin1String("DATE"))) return FieldType::Date;
  if (t.contains(QLatin1String("TIME"))) return FieldType::Time;
  if (t.contains(QLatin1String("INT"))) return FieldType::Integer;
  if (t.contains(QLatin1String("BLOB"))) return FieldType::Blob;
  if (t.contains(QLatin1String("CHAR"))) return FieldType::String;
  if (t.contains(QLatin1String("TEXT")) || t.contains(QLatin1String("CLOB")) ||
      t.contains(QLatin1String("MEMO")) || t == QLatin1String("TXT"))
    return FieldType::Memo;
  for (const char* f : {"REAL", "FLOA", "DOUB", "NUMERIC", "DECIMAL", "MONEY", "CURRENCY"})
    if (t.contains(QLatin1String(f))) return FieldType::Float;
  return FieldType::Unknown;
}

QVariant storageValue(const QVariant& value) {
  const QMetaType::Type t = typeOf(value);
  switch (t) {  // the common cases first: parameters are bound in bulk
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::LongLong:
    case QMetaType::Double:
      return value;
    // An int is read straight from the variant's storage and widened to qint64. A bool becomes 1
    // or 0 the same way.
    case QMetaType::Int:
      return qint64(*static_cast<const int*>(value.constData()));
    case QMetaType::Bool:
      return qint64(*static_cast<const bool*>(value.constData()) ? 1 : 0);
    default:
      break;
  }
  // The four fast-path types return before this test, so a null QString or QByteArray stays as it
  // is rather than becoming NULL.
  if (!value.isValid() || value.isNull()) return {};
  if (isIntegral(t)) return value.toLongLong();
  if (t == QMetaType::Float) return value.toDouble();
  if (t == QMetaType::QDate) {
    const QDate d = value.toDate();
    return d.isValid() ? QVariant(dateText(d)) : QVariant();
  }
  if (t == QMetaType::QDateTime) {
    const QDateTime dt = value.toDateTime();
    if (!dt.isValid()) return {};
    // Seconds are the finest unit written: a time of 7:08:09.500 is stored as "07:08:09", its
    // milliseconds dropped.
    const QTime tm = dt.time();
    return dateText(dt.date()) + QLatin1Char(' ') + twoDigits(tm.hour()) + QLatin1Char(':') +
           twoDigits(tm.minute()) + QLatin1Char(':') + twoDigits(tm.second());
  }
  if (t == QMetaType::QTime) {
    const QTime tm = value.toTime();
    return tm.isValid() ? QVariant(tm.toString(QStringLiteral("hh:mm:ss"))) : QVariant();
  }
  return value.toString();
}

// Only three column types change the conversion. A date-time in a Date column keeps its date, a
// bare date in a DateTime column becomes midnight of that day, and a number in a Boolean column
// becomes 1 when non-zero (2.5 gives 1).
QVariant storageValue(const QVariant& value, FieldType type) {
  const QMetaType::Type t = typeOf(value);
  switch (type) {
    case FieldType::Date:
      if (t == QMetaType::QDateTime) return storageValue(QVariant(value.toDateTime().date()));
      break;
    case FieldType::DateTime:
      if (t == QMetaType::QDate) return storageValue(QVariant(value.toDate().startOfDay()));
      break;
    case FieldType::Boolean:
      if (isIntegral(t) || t == QMetaType::Double) return qint64(value.toDouble() != 0 ? 1 : 0);
      break;
    default:
      break;
  }
  return storageValue(value);
}

QString textOf(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return {};
  switch (typeOf(value)) {
    case QMetaType::QString:
      return value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
      // With 15 significant digits, 0.1 prints as "0.1" rather than its full binary expansion, and
      // 1e20 prints as "1e+20".
      return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QByteArray:
      return QString::fromUtf8(value.toByteArray());
    default:
      if (isIntegral(typeOf(value))) return QString::number(value.toLongLong());
      return storageValue(value).toString();  // bool, dates and times in their stored form
  }
}

qint64 integerOf(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return 0;
  const QMetaType::Type t = typeOf(value);
  if (isIntegral(t) || t == QMetaType::Bool) return value.toLongLong();
  // Fractions round half away from zero: 2.5 gives 3 and -2.5 gives -3.
  if (t == QMetaType::Double || t == QMetaType::Float) return std::llround(value.toDouble());
  const QString s = textOf(value).trimmed();
  bool ok = false;
  const qint64 i = s.toLongLong(&ok);
  if (ok) return i;
  // Text that is not a whole number is tried as a float, so "2,5" reads as 3. A non-finite result
  // gives 0.
  const double d = floatOf(s);
  return std::isfinite(d) ? std::llround(d) : 0;
}

double floatOf(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return 0;
  const QMetaType::Type t = typeOf(value);
  if (isIntegral(t) || t == QMetaType::Bool || t == QMetaType::Double || t == QMetaType::Float)
    return value.toDouble();
  QString s = textOf(value).trimmed();
  // A comma counts as the decimal point only when no dot is present. So "2,5" reads 2.5, but
  // "1.234,5" fails to parse and reads 0.
  if (!s.contains(QLatin1Char('.'))) s.replace(QLatin1Char(','), QLatin1Char('.'));
  bool ok = false;
  const double d = s.toDouble(&ok);
  return ok ? d : 0;
}

QDate dateOf(const QVariant& value) {
  const QMetaType::Type t = typeOf(value);
  if (t == QMetaType::QDate) return value.toDate();
  if (t == QMetaType::QDateTime) return value.toDateTime().date();
  const QString s = textOf(value).trimmed();
  // Only text whose first ten characters stand alone, or are followed by a space or T, is parsed
  // as a date. Numbers and shorter text give an invalid date.
  if (s.size() < 10 || (s.size() > 10 && s[10] != QLatin1Char(' ') && s[10] != QLatin1Char('T'))) return {};
  return QDate::fromString(s.left(10), Qt::ISODate);
}

QDateTime dateTimeOf(const QVariant& value) {
  const QMetaType::Type t = typeOf(value);
  if (t == QMetaType::QDateTime) return value.toDateTime();
  if (t == QMetaType::QDate) return value.toDate().startOfDay();
  const QString s = textOf(value).trimmed();
  const QDate d = dateOf(s);
  if (!d.isValid()) return {};
  // The time part starts after the separator at index 10 and is tried against the formats longest
  // first. Anything else after the date, such as a zone suffix, gives an invalid result.
  if (s.size() <= 10) return d.startOfDay();
  const QString rest = s.mid(11);
  for (const char* f : {"hh:mm:ss.zzz", "hh:mm:ss", "hh:mm"}) {
    const QTime tm = QTime::fromString(rest, QLatin1String(f));
    if (tm.isValid()) return QDateTime(d, tm);
  }
  return {};
}

bool boolOf(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return false;
  const QMetaType::Type t = typeOf(value);
  if (t == QMetaType::Bool) return value.toBool();
  if (t == QMetaType::LongLong) return *static_cast<const qint64*>(value.constData()) != 0;  // the stored form
  if (isIntegral(t) || t == QMetaType::Double || t == QMetaType::Float) return value.toDouble() != 0;
  const QString s = textOf(value).trimmed();
  // Text counts as true only when it is "true" or a parseable non-zero number. "false", "yes" and
  // "" all give false.
  if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
  bool ok = false;
  const double d = s.toDouble(&ok);
  return ok && d != 0;
}

QByteArray blobOf(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return {};
  if (typeOf(value) == QMetaType::QByteArray) return value.toByteArray();
  // A non-binary value becomes the UTF-8 bytes of its textOf form: the integer 5 gives the single
  // byte "5".
  return textOf(value).toUtf8();
}

}  // namespace db
