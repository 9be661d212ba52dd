/*
 * Checks the readers that turn raw date texts into seconds counted on the clock that wrote them,
 * as if that clock were UTC. exifDateTime reads the camera clock, exifSubSeconds a fraction in
 * nanoseconds, exifUtcOffset an offset in seconds, and isoDateTime a QuickTime date with its
 * optional fraction and offset. Each returns nullopt for text that is no date, no fraction or no
 * offset. The rows fix which trailing NUL or blanks are allowed, the range of each field and the
 * exact shape.
 */
#include "media/date_texts.h"

#include <gtest/gtest.h>

#include <string>

#include "media/media_fixtures.h"

namespace pairwell::media {
namespace {

using testing::kNewYearClock;

// The last second of 2020 is kNewYearClock minus 1801: 1800 seconds back to midnight, plus one.
// Readings before 1970 are negative and still allowed. Seconds stop at 59, so a leap second is
// refused like any other impossible field.
TEST(ExifDateTime, ReadsTheCameraClockAndRefusesWhatIsNoDate) {
  struct Row {
    const char* name;
    std::string text;
    // The NUL rows are built with an explicit length so the NUL really is in the text. A plain
    // literal would end before it.
    std::optional<ClockReading> reading;
  } rows[] = {
      {"a date", "2021:01:01 00:30:00", ClockReading{kNewYearClock, 0}},
      {"the NUL of the field", std::string("2021:01:01 00:30:00\0", 20),
       ClockReading{kNewYearClock, 0}},
      {"trailing blanks", "2021:01:01 00:30:00  ", ClockReading{kNewYearClock, 0}},
      {"the last second of a day", "2020:12:31 23:59:59", ClockReading{kNewYearClock - 1801, 0}},
      {"a leap day", "2024:02:29 12:00:00", ClockReading{1709208000, 0}},
      {"before 1970", "1969:12:31 00:00:00", ClockReading{-86400, 0}},
      {"zeros for no date", "0000:00:00 00:00:00", std::nullopt},
      {"blanks for no date", "    :  :     :  :  ", std::nullopt},
      {"empty", "", std::nullopt},
      {"month 13", "2021:13:01 00:30:00", std::nullopt},
      {"month 0", "2021:00:01 00:30:00", std::nullopt},
      {"day 32", "2021:01:32 00:30:00", std::nullopt},
      {"no leap day", "2021:02:29 00:30:00", std::nullopt},
      {"hour 24", "2021:01:01 24:00:00", std::nullopt},
      {"hour 25", "2021:01:01 25:30:00", std::nullopt},
      {"minute 60", "2021:01:01 00:60:00", std::nullopt},
      {"a leap second", "2016:12:31 23:59:60", std::nullopt},
      {"dashes", "2021-01-01 00:30:00", std::nullopt},
      {"no seconds", "2021:01:01 00:30", std::nullopt},
      {"something after", "2021:01:01 00:30:00+09:00", std::nullopt},
      {"a sign in a field", "2021:+1:01 00:30:00", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(exifDateTime(row.text), row.reading);
  }
}

// The digits are read as a fraction, so "5" is half a second and "007" is 7 ms. Digits past the
// ninth are cut, not rounded: "1234567891" gives 123456789. Only trailing blanks are allowed
// around them.
TEST(ExifSubSeconds, AreTheDigitsOfAFraction) {
  struct Row {
    const char* name;
    const char* text;
    std::optional<std::int32_t> nanoseconds;
  } rows[] = {
      {"milliseconds", "123", 123'000'000},
      {"tenths", "5", 500'000'000},
      {"leading zeros", "007", 7'000'000},
      {"nanoseconds", "123456789", 123'456'789},
      {"past nanoseconds", "1234567891", 123'456'789},
      {"trailing blanks", "45  ", 450'000'000},
      {"empty", "", std::nullopt},
      {"blanks", "   ", std::nullopt},
      {"a sign", "-5", std::nullopt},
      {"a point", ".5", std::nullopt},
      {"a letter", "12a", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(exifSubSeconds(row.text), row.nanoseconds);
  }
}

// The form is a sign, two hours, a colon and two minutes. Minutes must stay under 60, and ±18:00
// is the largest offset, so "+18:01" is refused. An offset of nothing, such as blanks or "Z",
// gives nullopt.
TEST(ExifUtcOffset, IsSignedHoursAndMinutes) {
  struct Row {
    const char* name;
    std::string text;
    std::optional<std::int32_t> seconds;
  } rows[] = {
      {"Tokyo", "+09:00", 9 * 3600},
      {"Los Angeles", "-08:00", -8 * 3600},
      {"India", "+05:30", 5 * 3600 + 1800},
      {"Chatham Islands", "+13:45", 13 * 3600 + 45 * 60},
      {"UTC", "+00:00", 0},
      {"the NUL of the field", std::string("-03:30\0", 7), -3 * 3600 - 1800},
      {"eighteen hours", "-18:00", -18 * 3600},
      {"past eighteen hours", "+18:01", std::nullopt},
      {"minute 60", "+09:60", std::nullopt},
      {"blanks for no offset", "   :  ", std::nullopt},
      {"no sign", "09:00", std::nullopt},
      {"no colon", "+0900", std::nullopt},
      {"Z", "Z", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(exifUtcOffset(row.text), row.seconds);
  }
}

// Offsets may be ±hhmm, ±hh:mm, ±hh or Z, and a fraction may follow a point or a comma, but only
// with digits after it. A date without an offset still reads, with no offset. QuickTime's 1904
// zero parses here, and chooseCaptureMoment refuses it later. The year 0 is refused in this
// reader.
TEST(IsoDateTime, ReadsQuickTimeDatesWithTheirOffsets) {
  struct Row {
    const char* name;
    const char* text;
    std::optional<ZonedReading> reading;
  } rows[] = {
      {"an offset as phones write it", "2021-01-01T00:30:00+0900",
       ZonedReading{{kNewYearClock, 0}, 9 * 3600}},
      {"an offset with a colon", "2021-01-01T00:30:00+09:00",
       ZonedReading{{kNewYearClock, 0}, 9 * 3600}},
      {"an offset in hours", "2021-01-01T00:30:00-05", ZonedReading{{kNewYearClock, 0}, -5 * 3600}},
      {"a negative offset with minutes", "2021-01-01T00:30:00-0330",
       ZonedReading{{kNewYearClock, 0}, -3 * 3600 - 1800}},
      {"UTC as FFmpeg writes it", "2021-01-01T00:30:00.000000Z",
       ZonedReading{{kNewYearClock, 0}, 0}},
      {"Z", "2021-01-01T00:30:00Z", ZonedReading{{kNewYearClock, 0}, 0}},
      {"a fraction", "2021-01-01T00:30:00.25+0900",
       ZonedReading{{kNewYearClock, 250'000'000}, 9 * 3600}},
      {"a comma for a point", "2021-01-01T00:30:00,5Z",
       ZonedReading{{kNewYearClock, 500'000'000}, 0}},
      {"no offset", "2021-01-01T00:30:00", ZonedReading{{kNewYearClock, 0}, std::nullopt}},
      {"the year zero for no date", "0000-00-00T00:00:00Z", std::nullopt},
      {"QuickTime's zero", "1904-01-01T00:00:00.000000Z", ZonedReading{{-2082844800, 0}, 0}},
      {"month 13", "2021-13-01T00:30:00+0900", std::nullopt},
      {"hour 25", "2021-01-01T25:30:00+0900", std::nullopt},
      {"offset past eighteen hours", "2021-01-01T00:30:00+1900", std::nullopt},
      {"a point without digits", "2021-01-01T00:30:00.Z", std::nullopt},
      {"a space for the T", "2021-01-01 00:30:00Z", std::nullopt},
      {"something after", "2021-01-01T00:30:00Z+", std::nullopt},
      {"a broken offset", "2021-01-01T00:30:00+9", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(isoDateTime(row.text), row.reading);
  }
}

}  // namespace
}  // namespace pairwell::media
