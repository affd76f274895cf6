// Calendar arithmetic on the proleptic Gregorian calendar, over std::chrono's calendar types:
// leap years, days in a month, day numbers and weekdays, and the two day counts that leave the
// process: the date type's (days from 30 December 1899, the integer part of a DATE) and the
// workbooks' serial days, which count a 29 February 1900 that never was.
//
// Years run from -32767 to 32767 (std::chrono::year's range); callers keep to their own,
// narrower ranges. Day numbers count from 1970-01-01 (day 0).
#pragma once

#include <chrono>
#include <cstdint>

namespace support {

// The years the functions below take.
inline constexpr int kMinYear = -32767;
inline constexpr int kMaxYear = 32767;

struct CivilDate {
  int year;
  int month;  // 1 to 12
  int day;    // 1 to 31
};

constexpr bool IsLeapYear(int y) { return std::chrono::year{y}.is_leap(); }

// Days in the month (1 to 12) of the year.
constexpr int DaysInMonth(int y, int m) {
  const auto last = std::chrono::year{y} / std::chrono::month(static_cast<unsigned>(m)) /
                    std::chrono::last;
  return static_cast<int>(static_cast<unsigned>(last.day()));
}

// True when the month is 1 to 12 and the day 1 to the month's length in that year.
constexpr bool IsValidDate(int y, int m, int d) {
  return m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m);
}

// The day number of a civil date. A day past the month's end runs on into the next month
// (31 February is 3 March, or 2 March in a leap year); the month must be 1 to 12, the day 1
// to 255.
constexpr int64_t DaysFromCivil(int y, int m, int d) {
  const std::chrono::year_month_day date{std::chrono::year{y},
                                         std::chrono::month(static_cast<unsigned>(m)),
                                         std::chrono::day(static_cast<unsigned>(d))};
  return std::chrono::sys_days{date}.time_since_epoch().count();
}

// The civil date of a day number.
constexpr CivilDate CivilFromDays(int64_t days) {
  const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{days}}};
  return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day()))};
}

// The weekday of a day number: 0 is Sunday, 6 Saturday.
constexpr int WeekdayOfDays(int64_t days) {
  return static_cast<int>(
      std::chrono::weekday{std::chrono::sys_days{std::chrono::days{days}}}.c_encoding());
}

// Day 0 of the date type, 30 December 1899, as a day number.
inline constexpr int64_t kDateEpochDays = -25569;

// The date type's years run from 100 to 9999: day -657434 is 1 January 100, day 2958466 is
// 1 January 10000, the first day past the range.
inline constexpr double kMinDate = -657434.0;
inline constexpr double kMaxDateExclusive = 2958466.0;

// The date type's day of a civil date (days from 1899-12-30, negative before it).
constexpr int64_t DateDayFromCivil(int y, int m, int d) {
  return DaysFromCivil(y, m, d) - kDateEpochDays;
}
// The civil date of the date type's day.
constexpr CivilDate CivilFromDateDay(int64_t date_day) {
  return CivilFromDays(date_day + kDateEpochDays);
}

// Workbooks number their days as if 1900 had been a leap year: serial 60 is 29 February 1900,
// and every serial below it is one less than the date type's day. The date type has no such
// day, so serial 60 reads as 1 March 1900 (the date type's 61).
constexpr double WorkbookSerialFromDate(double date) { return date < 61 ? date - 1 : date; }
constexpr double DateFromWorkbookSerial(double serial) { return serial < 61 ? serial + 1 : serial; }

}  // namespace support
