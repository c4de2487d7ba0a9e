/*
 * Checks the date helpers: lenient date entry that remembers the last entered date, parsing text
 * to dates, checking date-and-time texts, formatting by pattern, school year and half year bounds,
 * ages and year offsets. DateFromInput both reads and moves the shared last input date. The
 * LenientEntry fixture therefore sets it before each case and restores the saved value in
 * TearDown. The remaining tests are table checks, and the last one pins the lower bound: 30
 * December 1899 and earlier count as no date, like a null QDate.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "core/Kldate.h"

// Readable failure messages for texts.
static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Short helper so the case tables stay one row per case.
QDate d(int y, int m, int day) { return QDate(y, m, day); }
// Entries without a year expect the current year, computed at run time, so the expected values
// follow the day the tests run.
int thisYear() { return QDate::currentDate().year(); }
// ISO text of a date for traces and failure messages. A null date prints empty.
std::string str(const QDate& date) { return date.toString(Qt::ISODate).toStdString(); }

// Every lenient entry starts from a known last date and leaves the shared one as it found it.
class LenientEntry : public ::testing::Test {
 protected:
  // Saved before any case moves it, so later tests find the last date as it was.
  void SetUp() override { saved_ = LastInputDate(); }
  void TearDown() override { SetLastInputDate(saved_); }
  QDate saved_;
};

// Bare digits are read by length. Two digits are a day in the last date's month, four are day and
// month in the last date's year, six add a two-digit year and eight a full year. One, three or
// seven digits, or any zero part, give no date. A blank or "0" returns the last date, and "+" or
// "-" step one day from it. Dotted or comma forms without a year take the current year, not the
// last date's year.
TEST_F(LenientEntry, EntriesFrom15March2024) {
  struct Case {
    QString text;
    QDate expected;  // null: no date, the last date stays 15 March 2024
  };
  const Case cases[] = {
      {"3", {}},
      {"03", d(2024, 3, 3)},
      {"0304", d(2024, 4, 3)},
      {"030425", d(2025, 4, 3)},
      {"03041999", d(1999, 4, 3)},
      {"030400", {}},
      {"000324", {}},
      {"0300", {}},
      {"3102", {}},  // 31 February
      {"123", {}},
      {"0304199", {}},
      {"ab", {}},
      {"-3", {}},
      {"", {}},
      {" ", d(2024, 3, 15)},
      {"0", d(2024, 3, 15)},
      {"+", d(2024, 3, 16)},
      {"-", d(2024, 3, 14)},
      {"3,4,2024", d(2024, 4, 3)},
      {"3.4.2024", d(2024, 4, 3)},
      {"03.04.2024", d(2024, 4, 3)},
      {"1.5.", d(thisYear(), 5, 1)},
      {"1,5", d(thisYear(), 5, 1)},
      {"1.5.24", d(2024, 5, 1)},
      {"31.4.2024", {}},
      {"1.5.2024 12:30", {}},  // a date with a time is no plain date
      {"1..2024", {}},
      {"Mai", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text.toStdString() + "\"");
    // A valid result becomes the new last date, and a failed one must leave 15 March 2024 in
    // place; the check below covers both.
    SetLastInputDate(d(2024, 3, 15));
    const QDate result = DateFromInput(c.text);
    EXPECT_EQ(result, c.expected) << str(result);
    EXPECT_EQ(LastInputDate(), c.expected.isValid() ? c.expected : d(2024, 3, 15));
  }
}

// Each "+" starts from the previous result, so two give the 17th. Stepping past either end of the
// month gives no date rather than moving into the next or previous month.
TEST_F(LenientEntry, PlusAndMinusStayInTheMonth) {
  SetLastInputDate(d(2024, 3, 15));
  EXPECT_EQ(DateFromInput(QStringLiteral("+")), d(2024, 3, 16));
  EXPECT_EQ(DateFromInput(QStringLiteral("+")), d(2024, 3, 17));
  EXPECT_EQ(DateFromInput(QStringLiteral("12")), d(2024, 3, 12));  // day in the last entry's month

  SetLastInputDate(d(2024, 3, 31));
  EXPECT_FALSE(DateFromInput(QStringLiteral("+")).isValid());
  EXPECT_EQ(LastInputDate(), d(2024, 3, 31));

  SetLastInputDate(d(2024, 4, 1));
  EXPECT_FALSE(DateFromInput(QStringLiteral("-")).isValid());
  EXPECT_EQ(LastInputDate(), d(2024, 4, 1));
}

// 5 January 1900 is returned but not remembered, while 10 January 1900 is remembered; the bound
// lies between them.
TEST_F(LenientEntry, EarlyDatesAreReturnedButNotRemembered) {
  SetLastInputDate(d(2024, 3, 15));
  EXPECT_EQ(DateFromInput(QStringLiteral("05011900")), d(1900, 1, 5));
  EXPECT_EQ(LastInputDate(), d(2024, 3, 15));
  EXPECT_EQ(DateFromInput(QStringLiteral("10011900")), d(1900, 1, 10));
  EXPECT_EQ(LastInputDate(), d(1900, 1, 10));
}

TEST(Kldate, LastInputDateStartsAsToday) {
  // Each test runs in its own process, so nothing has moved it yet.
  EXPECT_EQ(LastInputDate(), QDate::currentDate());
}

// ISO year-month-day and a bare year from 1 to 9999 (meaning 1 January) are read. Dotted forms
// allow spaces and a missing year (the current year). Two-digit years map 24 to 2024 and 70 to
// 1970. A three-digit year, an impossible day, day-first dashes, slashes or an added time give no
// date.
TEST(Kldate, TextToDateForms) {
  const std::pair<QString, QDate> cases[] = {
      {"2024-08-01", d(2024, 8, 1)},
      {"2024", d(2024, 1, 1)},
      {"abc", {}},
      {"", {}},
      {"0", {}},
      {"10000", {}},
      {"1.5.2024", d(2024, 5, 1)},
      {"01.05.2024", d(2024, 5, 1)},
      {" 1. 5. 2024 ", d(2024, 5, 1)},
      {"1.5.", d(thisYear(), 5, 1)},
      {"1.5", d(thisYear(), 5, 1)},
      {"1.5.24", d(2024, 5, 1)},
      {"1.5.70", d(1970, 5, 1)},
      {"1.5.202", {}},
      {"29.02.2023", {}},
      {"2024-13-01", {}},
      {"01-08-2024", {}},  // only year-month-day is read with dashes
      {"1.5.2024 12:00", {}},
      {"5/1/2024", {}},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE("\"" + text.toStdString() + "\"");
    EXPECT_EQ(TextToDate(text), expected) << str(TextToDate(text));
  }
}

// A date, even without a year, alone or followed by hh:mm or hh:mm:ss. An hour alone, 24:00, a
// time without a date and an impossible day are rejected.
TEST(Kldate, IsValidDateTimeStr) {
  const std::pair<QString, bool> cases[] = {
      {"1.5.2024", true},       {"01.05.2024 12:30", true}, {"1.5.2024 12:30:15", true}, {"1.5. 8:05", true},
      {"1.5.2024 24:00", false}, {"1.5.2024 12", false},
      {"30.2.2024", false},      {"abc", false},            {"", false},                 {"12:30", false},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE("\"" + text.toStdString() + "\"");
    EXPECT_EQ(IsValidDateTimeStr(text), expected);
  }
}

// Letters match in either case, and an empty format means dd.mm.yyyy. After hh, mm means minutes,
// which are 00 for a plain date. mmm, mmmm and dddd give German names, and "/" prints as ".".
// Single or double quoted runs are copied literally, and a doubled single quote splits into two
// runs. A null date gives empty text.
TEST(Kldate, DateToTextPatterns) {
  struct Case {
    QString format;
    QDate date;
    QString expected;
  };
  const Case cases[] = {
      {"dd.mm.yyyy", d(2024, 5, 1), "01.05.2024"},
      {"", d(2024, 5, 1), "01.05.2024"},
      {"d. mmmm yyyy", d(2024, 5, 1), "1. Mai 2024"},
      {"d. mmmm yyyy", d(2024, 3, 3), "3. März 2024"},
      {"yyyy", d(2024, 5, 1), "2024"},
      {"DD.MM.YY", d(2024, 5, 1), "01.05.24"},
      {"d.m.yyyy", d(2024, 5, 1), "1.5.2024"},
      {"dddd, d. mmm yyyy", d(2024, 5, 1), "Mittwoch, 1. Mai 2024"},
      {"yyyy-mm-dd", d(2024, 5, 1), "2024-05-01"},
      {"yyyy-mm-dd hh:nn", d(2024, 5, 1), "2024-05-01 00:00"},
      {"hh:mm", d(2024, 5, 1), "00:00"},
      {"dd/mm/yyyy", d(2024, 5, 1), "01.05.2024"},
      {"'Stand: 'dd.mm.yyyy", d(2024, 5, 1), "Stand: 01.05.2024"},
      {"\"Schuljahr\" yyyy", d(2024, 5, 1), "Schuljahr 2024"},
      {"d\"'s\" mmmm", d(2024, 5, 1), "1's Mai"},
      {"d. 'd''s' mmmm", d(2024, 5, 1), "1. ds Mai"},  // two quoted runs, no escaped quote
      {"dd.mm.yyyy", QDate(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.format.toStdString() + "\"");
    EXPECT_EQ(DateToText(c.format, c.date), c.expected);
  }
}

TEST(Kldate, SchoolYearAndHalfYearAtTheBoundaries) {
  struct Case {
    QDate date;
    QString schuljahr;
    int halbjahr;
    QDate beginn, ende;
  };
  // The school year runs 1 August to 31 July. Half year 1 covers August through January and half
  // year 2 February through July. A null date gives empty text, 0 and null bounds.
  const Case cases[] = {
      {d(2024, 7, 31), "2023/2024", 2, d(2023, 8, 1), d(2024, 7, 31)},
      {d(2024, 8, 1), "2024/2025", 1, d(2024, 8, 1), d(2025, 7, 31)},
      {d(2024, 12, 31), "2024/2025", 1, d(2024, 8, 1), d(2025, 7, 31)},
      {d(2025, 1, 1), "2024/2025", 1, d(2024, 8, 1), d(2025, 7, 31)},
      {d(2025, 1, 31), "2024/2025", 1, d(2024, 8, 1), d(2025, 7, 31)},
      {d(2025, 2, 1), "2024/2025", 2, d(2024, 8, 1), d(2025, 7, 31)},
      {QDate(), "", 0, QDate(), QDate()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(str(c.date));
    EXPECT_EQ(SchuljahrText(QStringLiteral("/"), c.date), c.schuljahr);
    EXPECT_EQ(HalbjahrOfDate(c.date), c.halbjahr);
    EXPECT_EQ(SchuljahrBeginn(c.date), c.beginn);
    EXPECT_EQ(SchuljahrEnde(c.date), c.ende);
  }
  // The separator argument goes between the two years.
  EXPECT_EQ(SchuljahrText(QStringLiteral("-"), d(2024, 9, 1)), QStringLiteral("2024-2025"));
}

// Completed years between the two dates, whichever comes first. A birthday on 29 February counts
// as reached on 1 March in a year without that day.
TEST(Kldate, AgesCountCompletedYears) {
  struct Case {
    QDate ref, birth;
    QString expected;
  };
  const Case cases[] = {
      {d(2020, 3, 15), d(2010, 3, 15), "10"},
      {d(2020, 3, 14), d(2010, 3, 15), "9"},  // the day before the birthday
      {d(2020, 3, 13), d(2010, 3, 15), "9"},
      {d(2010, 3, 15), d(2020, 3, 15), "10"},  // reference before the birth date
      {d(2009, 2, 28), d(2008, 2, 29), "0"},
      {d(2009, 3, 1), d(2008, 2, 29), "1"},
      {d(2012, 2, 29), d(2008, 2, 29), "4"},
      {d(2024, 12, 31), d(2024, 1, 1), "0"},
      {QDate(), d(2010, 3, 15), ""},
      {d(2020, 3, 15), QDate(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(str(c.ref) + " / " + str(c.birth));
    EXPECT_EQ(AlterText(c.ref, c.birth), c.expected);
  }
  // Only the years are subtracted, so 2024 against 31 December 2010 gives 14. A year of 0 means
  // the current year.
  EXPECT_EQ(YearsSinceText(2024, d(2010, 12, 31)), QStringLiteral("14"));
  EXPECT_EQ(YearsSinceText(0, d(2010, 1, 1)), QString::number(thisYear() - 2010));
  EXPECT_EQ(YearsSinceText(2024, QDate()), QString());
}

// The shifted date comes back as dd.mm.yyyy only for a positive number of years and only when the
// same day exists in the target year. 29 February 2016 plus 3 years gives empty text, plus 4 gives
// 29.02.2020.
TEST(Kldate, AddYearsTextAndFirstDayOfYear) {
  struct Case {
    int years;
    QDate date;
    QString expected;
  };
  const Case cases[] = {
      {3, d(2016, 2, 29), ""},
      {4, d(2016, 2, 29), "29.02.2020"},
      {1, d(2024, 3, 15), "15.03.2025"},
      {0, d(2024, 3, 15), ""},
      {-1, d(2024, 3, 15), ""},
      {1, QDate(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.years) + " " + str(c.date));
    EXPECT_EQ(AddYearsText(c.years, c.date), c.expected);
  }
  EXPECT_EQ(FirstDayOfYear(d(2024, 3, 15)), d(2024, 1, 1));
  EXPECT_FALSE(FirstDayOfYear(QDate()).isValid());
}

}  // namespace

TEST(Kldate, DayZeroAndEarlierAreNoDate) {
  for (const QDate& d : {QDate(1899, 12, 30), QDate(1899, 12, 29), QDate(1800, 8, 1), QDate()}) {
    SCOPED_TRACE(d.toString(Qt::ISODate).toStdString());
    EXPECT_FALSE(IstDatum(d));
    EXPECT_EQ(DateToText("dd.mm.yyyy", d), "");
    EXPECT_EQ(SchuljahrText("/", d), "");
    EXPECT_EQ(HalbjahrOfDate(d), 0);
    EXPECT_EQ(AlterText(QDate(2024, 5, 1), d), "");
    EXPECT_EQ(AlterText(d, QDate(2014, 5, 1)), "");
    EXPECT_EQ(AddYearsText(3, d), "");
    EXPECT_FALSE(SchuljahrBeginn(d).isValid());
  }
  // Day 1 is a date.
  EXPECT_TRUE(IstDatum(QDate(1899, 12, 31)));
  // An empty format falls back to dd.mm.yyyy here too.
  EXPECT_EQ(DateToText("", QDate(1899, 12, 31)), "31.12.1899");
  // 31 December lies in the August to January span, so half year 1.
  EXPECT_EQ(HalbjahrOfDate(QDate(1899, 12, 31)), 1);
}
