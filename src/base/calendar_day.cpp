#include "base/calendar_day.h"

#include <chrono>
#include <cstdio>

namespace pairwell {

CalendarDay calendarDayOf(std::int64_t clockSeconds) {
  using namespace std::chrono;
  // floor, not a cast: a reading before 1970 still belongs to the day that began before it.
  std::chrono::year_month_day date{floor<days>(sys_seconds(seconds(clockSeconds)))};
  return CalendarDay{static_cast<int>(date.year()),
                     static_cast<int>(static_cast<unsigned>(date.month())),
                     static_cast<int>(static_cast<unsigned>(date.day()))};
}

std::string isoDayText(const CalendarDay& day) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.year, day.month, day.day);
  return text;
}

}  // namespace pairwell
