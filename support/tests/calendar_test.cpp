#include <gtest/gtest.h>

#include "support/calendar.h"

namespace support {
namespace {

// Known days: the day number from 1970-01-01, the date type's day and the weekday.
TEST(Calendar, DayNumbersOfKnownDates) {
  struct Case {
    int y, m, d;
    int64_t days;
    int64_t date_day;
    int weekday;  // 0 Sunday
  };
  static const Case kCases[] = {
      {1970, 1, 1, 0, 25569, 4},
      {1899, 12, 30, -25569, 0, 6},
      {1899, 12, 29, -25570, -1, 5},
      {1900, 1, 1, -25567, 2, 1},
      {1900, 2, 28, -25509, 60, 3},
      {1900, 3, 1, -25508, 61, 4},
      {2000, 2, 29, 11016, 36585, 2},
      {2024, 3, 5, 19787, 45356, 2},
      {100, 1, 1, -683003, -657434, 5},
      {9999, 12, 31, 2932896, 2958465, 5},
      {1, 1, 1, -719162, -693593, 1},
      {0, 3, 1, -719468, -693899, 3},
      {-1, 12, 31, -719529, -693960, 5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
    EXPECT_EQ(DaysFromCivil(c.y, c.m, c.d), c.days);
    EXPECT_EQ(DateDayFromCivil(c.y, c.m, c.d), c.date_day);
    EXPECT_EQ(WeekdayOfDays(c.days), c.weekday);
    const CivilDate back = CivilFromDays(c.days);
    EXPECT_EQ(back.year, c.y);
    EXPECT_EQ(back.month, c.m);
    EXPECT_EQ(back.day, c.d);
    const CivilDate from_date = CivilFromDateDay(c.date_day);
    EXPECT_EQ(from_date.year * 10000 + from_date.month * 100 + from_date.day,
              back.year * 10000 + back.month * 100 + back.day);
  }
  EXPECT_EQ(static_cast<double>(DateDayFromCivil(100, 1, 1)), kMinDate);
  EXPECT_EQ(static_cast<double>(DateDayFromCivil(10000, 1, 1)), kMaxDateExclusive);
}

TEST(Calendar, LeapYearsAndMonthLengths) {
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_TRUE(IsLeapYear(0));
  EXPECT_TRUE(IsLeapYear(-4));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(2023));
  EXPECT_FALSE(IsLeapYear(-100));
  const int kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int m = 1; m <= 12; ++m) {
    EXPECT_EQ(DaysInMonth(2023, m), kLengths[m - 1]) << m;
    EXPECT_EQ(DaysInMonth(2024, m), kLengths[m - 1] + (m == 2 ? 1 : 0)) << m;
  }
  EXPECT_EQ(DaysInMonth(1900, 2), 28);
  EXPECT_TRUE(IsValidDate(2024, 2, 29));
  EXPECT_FALSE(IsValidDate(2023, 2, 29));
  EXPECT_FALSE(IsValidDate(2023, 4, 31));
  EXPECT_FALSE(IsValidDate(2023, 0, 1));
  EXPECT_FALSE(IsValidDate(2023, 13, 1));
  EXPECT_FALSE(IsValidDate(2023, 1, 0));
}

// A day past the month's end runs on into the next month, as a day count does.
TEST(Calendar, DayPastTheMonthEndRunsOn) {
  EXPECT_EQ(DaysFromCivil(2023, 2, 31), DaysFromCivil(2023, 3, 3));
  EXPECT_EQ(DaysFromCivil(2024, 2, 31), DaysFromCivil(2024, 3, 2));
  EXPECT_EQ(DaysFromCivil(2023, 12, 32), DaysFromCivil(2024, 1, 1));
}

// Over four centuries on either side of 1970 every day number reads back, and the weekdays
// follow each other.
TEST(Calendar, EveryDayReadsBack) {
  int weekday = WeekdayOfDays(-146097 * 2);
  for (int64_t days = -146097 * 2; days < 146097 * 2; ++days) {
    const CivilDate c = CivilFromDays(days);
    ASSERT_TRUE(IsValidDate(c.year, c.month, c.day)) << days;
    ASSERT_EQ(DaysFromCivil(c.year, c.month, c.day), days);
    ASSERT_EQ(WeekdayOfDays(days), weekday);
    weekday = (weekday + 1) % 7;
  }
}

// Workbook serials count a 29 February 1900: below 61 they are one less than the date
// type's day, and serial 60, that day, reads as 1 March 1900.
TEST(Calendar, WorkbookSerials) {
  struct Case {
    double date, serial;
  } kCases[] = {{1, 0}, {2, 1}, {60, 59}, {61, 61}, {45356.5, 45356.5}, {0, -1}, {-3, -4}};
  for (const Case& c : kCases) {
    EXPECT_EQ(WorkbookSerialFromDate(c.date), c.serial) << c.date;
    EXPECT_EQ(DateFromWorkbookSerial(c.serial), c.date) << c.serial;
  }
  EXPECT_EQ(DateFromWorkbookSerial(60), 61);
  EXPECT_EQ(DateFromWorkbookSerial(60.25), 61.25);
}

}  // namespace
}  // namespace support
