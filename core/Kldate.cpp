#include "core/Kldate.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTime>
#include <QTimeZone>
#include <utility>

#include "core/KLSystem.h"
#include "platform/sys/Locale.h"

namespace {

// Set once at program start, moved only by DateFromInput.
QDate gLastInputDate = QDate::currentDate();

// The date range the stored files know: years 1 to 9999.
QDate makeDate(int y, int m, int d) {
  if (y < 1 || y > 9999 || !QDate::isValid(y, m, d)) return {};
  return QDate(y, m, d);
}

// A two-digit year falls into the hundred years that end 20 years from now (in 2025: 1946 to 2045), so
// birth dates of adults land in the last century and term dates in this one.
int expandTwoDigitYear(int yy) {
  const int pivot = QDate::currentDate().year() + 20;
  const int year = pivot / 100 * 100 + yy;
  return year > pivot ? year - 100 : year;
}

// The German short date, day.month[.year], with an optional time after it: "1.5.", "1.5.24",
// "01.05.2024", "1. 5. 2024 12:30". A missing year is the current one.
bool parseGermanDateTime(const QString& text, bool allowTime, QDate* date) {
  static const QRegularExpression re(QStringLiteral(
      R"(^\s*([0-9]{1,2})\s*\.\s*([0-9]{1,2})(?:\s*\.(?:\s*([0-9]{4}|[0-9]{1,2}))?)?)"
      R"((?:\s+([0-9]{1,2}):([0-9]{1,2})(?::([0-9]{1,2}))?)?\s*$)"));
  const QRegularExpressionMatch m = re.match(text);
  if (!m.hasMatch()) return false;
  if (m.hasCaptured(4)) {
    if (!allowTime) return false;
    const int seconds = m.hasCaptured(6) ? m.captured(6).toInt() : 0;
    if (!QTime::isValid(m.captured(4).toInt(), m.captured(5).toInt(), seconds)) return false;
  }
  int year = QDate::currentDate().year();
  if (m.hasCaptured(3)) {
    const QString y = m.captured(3);
    year = y.size() <= 2 ? expandTwoDigitYear(y.toInt()) : y.toInt();
  }
  const QDate d = makeDate(year, m.captured(2).toInt(), m.captured(1).toInt());
  if (date) *date = d;
  return d.isValid();
}

bool isDigits(const QString& s) {
  if (s.isEmpty()) return false;
  for (QChar c : s)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// A positive number of digits only, else 0.
int positivePart(const QString& s) { return isDigits(s) ? s.toInt() : 0; }

// The day number dd, ddmm, ddmmyy or ddmmyyyy of the lenient entry; every part must be above 0.
QDate dateFromDigits(const QString& text, const QDate& last) {
  if (!isDigits(text)) return {};
  int day = positivePart(text.left(2));
  int month = last.month();
  int year = last.year();
  switch (text.size()) {
    case 2:
      break;
    case 4:
      month = positivePart(text.mid(2, 2));
      break;
    case 6:
      month = positivePart(text.mid(2, 2));
      year = positivePart(text.mid(4, 2));
      if (year > 0) year += 2000;
      break;
    case 8:
      month = positivePart(text.mid(2, 2));
      year = positivePart(text.mid(4, 4));
      break;
    default:
      return {};
  }
  if (day == 0 || month == 0 || year == 0) return {};
  return makeDate(year, month, day);
}

// Whole years from the earlier to the later date, counted as birthdays: the year is complete on the
// day of the month it began on (for 29 February: on 1 March in other years).
int wholeYears(QDate from, QDate to) {
  if (to < from) std::swap(from, to);
  int years = to.year() - from.year();
  if (to.month() < from.month() || (to.month() == from.month() && to.day() < from.day())) --years;
  return years;
}

}  // namespace

bool IstDatum(const QDate& ADate) { return ADate.isValid() && ADate > QDate(1899, 12, 30); }

QDate LastInputDate() { return gLastInputDate; }

void SetLastInputDate(const QDate& ADate) { gLastInputDate = ADate; }

QString DateFormatToQt(const QString& AFormat) {
  QString out;
  QString literal;
  const auto flush = [&] {
    if (literal.isEmpty()) return;
    out += QLatin1Char('\'') + literal.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
    literal.clear();
  };
  const auto put = [&](const QString& pattern) {
    flush();
    out += pattern;
  };
  bool afterHour = false;  // "m" right after an hour means minutes
  const qsizetype n = AFormat.size();
  for (qsizetype i = 0; i < n;) {
    const QChar c = AFormat.at(i);
    if (c == u'\'' || c == u'"') {
      qsizetype end = AFormat.indexOf(c, i + 1);
      if (end < 0) end = n;
      literal += AFormat.mid(i + 1, end - i - 1);
      i = end + 1;
      continue;
    }
    const QChar lower = c.toLower();
    qsizetype run = 1;
    while (i + run < n && AFormat.at(i + run).toLower() == lower) ++run;
    const bool wasAfterHour = afterHour;
    afterHour = false;
    switch (lower.unicode()) {
      case u'd':
        if (run == 5)
          put(QStringLiteral("dd.MM.yyyy"));
        else if (run >= 6)
          put(QStringLiteral("dddd, d. MMMM yyyy"));
        else
          put(QString(run, QLatin1Char('d')));
        break;
      case u'm':
        if (wasAfterHour)
          put(run == 1 ? QStringLiteral("m") : QStringLiteral("mm"));
        else
          put(QString(qMin<qsizetype>(run, 4), QLatin1Char('M')));
        break;
      case u'y':
        put(run <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy"));
        break;
      case u'h':
        put(run == 1 ? QStringLiteral("h") : QStringLiteral("hh"));
        afterHour = true;
        break;
      case u'n':
        put(run == 1 ? QStringLiteral("m") : QStringLiteral("mm"));
        break;
      case u's':
        put(run == 1 ? QStringLiteral("s") : QStringLiteral("ss"));
        break;
      case u'z':
        put(run < 3 ? QStringLiteral("z") : QStringLiteral("zzz"));
        break;
      case u'/':
        literal += QString(run, QLatin1Char('.'));  // the German date separator
        afterHour = wasAfterHour;
        break;
      default:
        literal += AFormat.mid(i, run);
        afterHour = wasAfterHour && !lower.isLetter();
        break;
    }
    i += run;
  }
  flush();
  return out;
}

bool IsValidDateTimeStr(const QString& AText) { return parseGermanDateTime(AText, true, nullptr); }

QString DateToText(const QString& AFormat, const QDate& ADate) {
  if (!IstDatum(ADate)) return {};
  const QString format = DateFormatToQt(AFormat.isEmpty() ? QStringLiteral("dd.mm.yyyy") : AFormat);
  return sys::germanLocale().toString(QDateTime(ADate, QTime(0, 0), QTimeZone::utc()), format);
}

QDate TextToDate(const QString& AText) {
  if (AText.isEmpty()) return {};
  QString text = AText;
  const QChar dash = QLatin1Char('-');
  if (text.size() == 10 && text.indexOf(dash) > 0) {  // yyyy-mm-dd as the data file stores it
    text = GetToken(AText, dash, 3) + QLatin1Char('.') + GetToken(AText, dash, 2) + QLatin1Char('.') +
           GetToken(AText, dash, 1);
  }
  if (isDigits(text)) {  // a year alone
    bool ok = false;
    const int year = text.toInt(&ok);
    return ok ? makeDate(year, 1, 1) : QDate();
  }
  QDate date;
  return parseGermanDateTime(text, false, &date) ? date : QDate();
}

QDate DateFromInput(const QString& AText) {
  QString text = AText;
  text.replace(QLatin1Char(','), QLatin1Char('.'));
  const QDate last = gLastInputDate;
  QDate result;
  if (text.contains(QLatin1Char('.'))) {
    if (IsValidDateTimeStr(text)) result = TextToDate(text);
  } else if (text == QLatin1String(" ") || text == QLatin1String("0")) {
    result = last;
  } else if (text == QLatin1String("+")) {
    result = makeDate(last.year(), last.month(), last.day() + 1);  // stays in the month
  } else if (text == QLatin1String("-")) {
    result = makeDate(last.year(), last.month(), last.day() - 1);
  } else {
    result = dateFromDigits(text, last);
  }
  if (result.isValid() && result > QDate(1900, 1, 9)) gLastInputDate = result;
  return result;
}

QString AlterText(const QDate& ARefDate, const QDate& ABirthDate) {
  if (!IstDatum(ARefDate) || !IstDatum(ABirthDate)) return {};
  return QString::number(wholeYears(ABirthDate, ARefDate));
}

QString YearsSinceText(int AYear, const QDate& ADate) {
  if (!IstDatum(ADate)) return {};
  const int year = AYear == 0 ? QDate::currentDate().year() : AYear;
  return QString::number(year - ADate.year());
}

QString AddYearsText(int AYears, const QDate& ADate) {
  if (!IstDatum(ADate) || AYears <= 0) return {};
  // No moving 29 February to the 28th: a date that the target year lacks gives no text.
  const QDate moved = makeDate(ADate.year() + AYears, ADate.month(), ADate.day());
  return DateToText(QString(), moved);
}

QDate FirstDayOfYear(const QDate& ADate) { return IstDatum(ADate) ? makeDate(ADate.year(), 1, 1) : QDate(); }

namespace {
// The calendar year in which the school year of a valid date begins (on 1 August).
int schoolYearStart(const QDate& d) { return d.month() >= 8 ? d.year() : d.year() - 1; }
}  // namespace

QString SchuljahrText(const QString& ASeparator, const QDate& ADate) {
  if (!IstDatum(ADate)) return {};
  const int start = schoolYearStart(ADate);
  return QString::number(start) + ASeparator + QString::number(start + 1);
}

int HalbjahrOfDate(const QDate& ADate) {
  if (!IstDatum(ADate)) return 0;
  return ADate.month() >= 8 || ADate.month() == 1 ? 1 : 2;
}

QDate SchuljahrBeginn(const QDate& ADate) {
  return IstDatum(ADate) ? makeDate(schoolYearStart(ADate), 8, 1) : QDate();
}

QDate SchuljahrEnde(const QDate& ADate) {
  return IstDatum(ADate) ? makeDate(schoolYearStart(ADate) + 1, 7, 31) : QDate();
}
