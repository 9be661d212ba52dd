#pragma once

#include <cstdint>
#include <string>

namespace pairwell {

// A day of the calendar.
struct CalendarDay {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31

  auto operator<=>(const CalendarDay&) const = default;
};

// The date a clock showed when it read `clockSeconds`: seconds since 1970-01-01 00:00 on that same
// clock, as if it ran on UTC. No time zone is involved: the reading already is the wall clock's.
CalendarDay calendarDayOf(std::int64_t clockSeconds);

// "2026-12-17".
std::string isoDayText(const CalendarDay& day);

}  // namespace pairwell
