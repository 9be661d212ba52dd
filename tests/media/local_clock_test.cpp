#include "media/local_clock.h"

#include <gtest/gtest.h>

#include "media/media_fixtures.h"

namespace pairwell::media {
namespace {

using testing::kHour;

// 2021-03-14 and 2021-11-07 at 00:00 on a clock, as seconds since 1970 on that clock: Los Angeles
// put its clocks forward at 02:00 on the first and back at 02:00 on the second.
constexpr std::int64_t kSpringForward = 1615680000;
constexpr std::int64_t kFallBack = 1636243200;

TEST(LocalClock, ReadsAndTakesBackTheClockOfThisComputersZone) {
  struct Row {
    const char* name;
    const char* zone;
    std::int64_t clock;
    std::int64_t utc;
  } rows[] = {
      {"Tokyo", "Asia/Tokyo", kSpringForward + 12 * kHour, kSpringForward + 3 * kHour},
      {"UTC", "UTC", kSpringForward + 12 * kHour, kSpringForward + 12 * kHour},
      {"Los Angeles in winter", "America/Los_Angeles", kSpringForward + 1 * kHour,
       kSpringForward + 9 * kHour},
      {"Los Angeles in summer", "America/Los_Angeles", kSpringForward + 4 * kHour,
       kSpringForward + 11 * kHour},
      {"Los Angeles after summer", "America/Los_Angeles", kFallBack + 3 * kHour,
       kFallBack + 11 * kHour},
      {"half an hour east", "Asia/Kolkata", kFallBack, kFallBack - 5 * kHour - 1800},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::ScopedTimeZone zone(row.zone);
    EXPECT_EQ(utcOfLocalClockReading(row.clock), row.utc);
    EXPECT_EQ(localClockReading(row.utc), row.clock);
  }
}

TEST(LocalClock, TakesTheRepeatedHourAsItsFirstTimeInSummerTime) {
  testing::ScopedTimeZone zone("America/Los_Angeles");
  std::int64_t halfPastOne = kFallBack + kHour + 1800;
  // 01:30 daylight time is 08:30 UTC; the same reading an hour later, in standard time, is 09:30.
  EXPECT_EQ(utcOfLocalClockReading(halfPastOne), kFallBack + 8 * kHour + 1800);
  EXPECT_EQ(localClockReading(kFallBack + 9 * kHour + 1800), halfPastOne);
}

TEST(LocalClock, TakesTheSkippedHourAsTheClockWouldShowItHadItNotBeenPutForward) {
  testing::ScopedTimeZone zone("America/Los_Angeles");
  // 02:30 never showed: it is taken as 02:30 standard time, which the clock showed as 03:30.
  std::int64_t utc = utcOfLocalClockReading(kSpringForward + 2 * kHour + 1800);
  EXPECT_EQ(utc, kSpringForward + 10 * kHour + 1800);
  EXPECT_EQ(localClockReading(utc), kSpringForward + 3 * kHour + 1800);
}

TEST(LocalClock, SeesTheZoneChangeAfterTzset) {
  {
    testing::ScopedTimeZone zone("Asia/Tokyo");
    EXPECT_EQ(localClockReading(0), 9 * kHour);
  }
  testing::ScopedTimeZone zone("America/Los_Angeles");
  EXPECT_EQ(localClockReading(0), -8 * kHour);
}

}  // namespace
}  // namespace pairwell::media
