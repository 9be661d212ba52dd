/*
 * Checks calendarDayOf against a table of clock seconds counted from the start of 1970, and the
 * zero padding of isoDayText.
 */
#include "base/calendar_day.h"

#include <gtest/gtest.h>

namespace pairwell {
namespace {

TEST(CalendarDayOf, IsTheDateTheClockShowed) {
  // The rows pin each day boundary: 86399 is still January 1 and 86400 is January 2, while -1 must
  // round down into 1969 rather than toward zero into 1970.
  struct Row {
    const char* name;
    std::int64_t clockSeconds;
    CalendarDay day;
  } rows[] = {
      {"the start of 1970", 0, {1970, 1, 1}},
      {"the last second of a day", 86399, {1970, 1, 1}},
      {"the first second of the next", 86400, {1970, 1, 2}},
      {"the second before 1970", -1, {1969, 12, 31}},
      {"half past midnight on New Year's day", 1609461000, {2021, 1, 1}},
      {"a leap day", 1709208000, {2024, 2, 29}},
      {"the day after it", 1709208000 + 86400, {2024, 3, 1}},
      {"QuickTime's zero", -2082844800, {1904, 1, 1}},
      {"the last second of 9999", 253402300799, {9999, 12, 31}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(calendarDayOf(row.clockSeconds), row.day);
  }
}

TEST(IsoDayText, WritesYearMonthDayWithTheirZeros) {
  EXPECT_EQ(isoDayText({2026, 12, 17}), "2026-12-17");
  EXPECT_EQ(isoDayText({987, 1, 7}), "0987-01-07");
}

}  // namespace
}  // namespace pairwell
