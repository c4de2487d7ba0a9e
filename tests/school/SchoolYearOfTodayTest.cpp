// The school year and half-year that a fresh school record and report card take from today's date,
// pinned on both sides of each boundary.
#include <gtest/gtest.h>

#include "platform/sys/Clock.h"
#include "school/klSchule.h"
#include "tests/support/ProgramFixture.h"

namespace {

class SchoolYearOfToday : public test::ProgramFixture {};

}  // namespace

TEST_F(SchoolYearOfToday, FreshRecordsFollowTheHalfYearAndYearBoundaries) {
  struct Case {
    QDateTime now;
    const char* schuljahr;
    int halbjahr;
  };
  const QTime lastSecond(23, 59, 59), midnight(0, 0);
  const Case cases[] = {
      {QDateTime(QDate(2025, 7, 31), lastSecond), "2024/2025", 2},
      {QDateTime(QDate(2025, 8, 1), midnight), "2025/2026", 1},
      {QDateTime(QDate(2025, 12, 31), lastSecond), "2025/2026", 1},
      {QDateTime(QDate(2026, 1, 1), midnight), "2025/2026", 1},
      {QDateTime(QDate(2026, 1, 31), lastSecond), "2025/2026", 1},
      {QDateTime(QDate(2026, 2, 1), midnight), "2025/2026", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now.toString(Qt::ISODate).toStdString());
    sys::setNow(c.now);
    klSchule->Clear();
    klZeugnis->Clear();
    EXPECT_EQ(klSchule->Schuljahr, c.schuljahr);
    EXPECT_EQ(klSchule->Halbjahr, c.halbjahr);
    EXPECT_EQ(klZeugnis->Schuljahr, c.schuljahr);
    EXPECT_EQ(klZeugnis->Halbjahr, c.halbjahr);
  }
}

TEST_F(SchoolYearOfToday, TheListOfSchoolYearsAddsTheOneOfTheCalendarYear) {
  sys::setNow(QDateTime(QDate(2025, 12, 31), QTime(23, 59)));
  QStringList list;
  SchuljahreToStrings(list, 2020, 2021, true);
  EXPECT_EQ(list, QStringList({"2020/2021", "2021/2022", "2025/2026"}));
  sys::setNow(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
  SchuljahreToStrings(list, 2020, 2021, true);
  EXPECT_EQ(list, QStringList({"2020/2021", "2021/2022", "2026/2027"}));
}
