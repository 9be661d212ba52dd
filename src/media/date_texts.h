#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Dates as the metadata of stills and movies write them. Each reader takes the text exactly as it
// was stored (a trailing NUL, space or line break is allowed) and answers nothing when the text is
// not a date it can stand behind: a field out of range, a day the month does not have, blanks or
// zeros where a camera had no clock.
namespace pairwell::media {

// What a clock showed: seconds since 1970-01-01 00:00 on that clock, as if it ran on UTC, and the
// nanoseconds past them.
struct ClockReading {
  std::int64_t seconds = 0;
  std::int32_t nanoseconds = 0;  // 0 to 999,999,999

  auto operator<=>(const ClockReading&) const = default;
};

// A clock reading with the clock's offset from UTC (seconds east of Greenwich), when the text gave
// one.
struct ZonedReading {
  ClockReading clock;
  std::optional<std::int32_t> utcOffset;

  bool operator==(const ZonedReading&) const = default;
};

// Exif's DateTime form, "2021:01:01 00:30:00", from year 0001 on.
std::optional<ClockReading> exifDateTime(std::string_view text);

// Exif's SubSecTime form: the decimal digits of a fraction of a second ("123" is 0.123 s), as
// nanoseconds; digits past the ninth are dropped. Nothing when there is no digit or another
// character.
std::optional<std::int32_t> exifSubSeconds(std::string_view text);

// Exif's OffsetTime form, "+09:00" or "-05:30", as seconds east of UTC; at most 18 hours.
std::optional<std::int32_t> exifUtcOffset(std::string_view text);

// An ISO 8601 date and time as QuickTime metadata writes it: "2021-01-01T00:30:00", with a
// fraction of a second or not (".5", ".000000"), then the offset as "+0900", "+09:00", "+09" or
// "Z", or none.
std::optional<ZonedReading> isoDateTime(std::string_view text);

}  // namespace pairwell::media
