/*
 * Checks chooseCaptureMoment on date texts already read: the still's clock, sub-seconds and
 * offset, the movie's dated creation and header time, the still's modification time and the import
 * moment. The result gives the UTC moment, the offset when known, the clock reading that fixes the
 * day, and the source that won. Tests pin TZ, because a source without an offset is read on this
 * computer's clock. Rows cover the ranking of sources, fractions of a second, dates that cannot be
 * real, the limit of one day after import, and momentOf on a timespec.
 */
#include "media/capture_moment.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "media/media_fixtures.h"

namespace pairwell::media {
namespace {

using testing::kDay;
using testing::kHour;
// 2021-01-01 00:30:00 on a clock in Tokyo, and the moment it showed that in UTC.
constexpr std::int64_t kNewYearInTokyo = testing::kNewYearClock;
// Tokyo is 9 hours ahead of UTC, so the UTC moment is the clock minus 9 hours.
constexpr std::int64_t kNewYearInTokyoUtc = kNewYearInTokyo - 9 * kHour;
constexpr Moment kNow = testing::kImportedAt;
// A file's modification time: 2019-05-05 10:00:00 UTC.
constexpr Moment kModified{1557050400, 0};

// The fields are filled in the order the rows below use: camera clock, sub-seconds and offset for
// the still; the creation date with its offset and the header's UTC time for the movie.
const StillDates kNewYearStill{"2021:01:01 00:30:00", "", "+09:00"};
const MovieDates kNewYearMovie{"2021-01-01T00:30:00+0900", "2020-12-31T15:30:00.000000Z"};

// These numbers are pinned because stored values must go on naming the same source, so a new
// source needs a new number rather than renumbering these. Their order is also the order in which
// the rows below trust the sources.
TEST(CaptureSource, KeepsTheNumbersTheCatalogueStores) {
  EXPECT_EQ(static_cast<int>(CaptureSource::stillWithOffset), 1);
  EXPECT_EQ(static_cast<int>(CaptureSource::movieCreationDate), 2);
  EXPECT_EQ(static_cast<int>(CaptureSource::stillClock), 3);
  EXPECT_EQ(static_cast<int>(CaptureSource::movieCreationTime), 4);
  EXPECT_EQ(static_cast<int>(CaptureSource::stillModified), 5);
  EXPECT_EQ(static_cast<int>(CaptureSource::import), 6);
}

// The day of a photo taken in Tokyo does not depend on where it is imported.
class CaptureDayWhereverImported : public ::testing::TestWithParam<const char*> {};

TEST_P(CaptureDayWhereverImported, IsTheDayOnTheClockWhereItWasTaken) {
  testing::ScopedTimeZone zone(GetParam());
  // The movie gives only its header time here, so the still's own offset decides the day.
  CaptureMoment moment =
      chooseCaptureMoment(kNewYearStill, {"", "2020-12-31T15:30:00Z"}, kModified, kNow);
  EXPECT_EQ(
      moment,
      (CaptureMoment{
          {kNewYearInTokyoUtc, 0}, 9 * kHour, kNewYearInTokyo, CaptureSource::stillWithOffset}));
  EXPECT_EQ(isoDayText(moment.day()), "2021-01-01");

  // The movie's date with its offset says the same without the still.
  CaptureMoment fromMovie = chooseCaptureMoment({}, kNewYearMovie, kModified, kNow);
  EXPECT_EQ(fromMovie.source, CaptureSource::movieCreationDate);
  EXPECT_EQ(isoDayText(fromMovie.day()), "2021-01-01");
}

INSTANTIATE_TEST_SUITE_P(Zones, CaptureDayWhereverImported,
                         ::testing::Values("America/Los_Angeles", "Asia/Tokyo", "UTC"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

// In these rows, kNow is 2026-12-17 16:00 UTC, as the day-after test shows. In December, Los
// Angeles is 8 hours behind, so a winter clock reading is UTC minus 8 hours. In May it is 7 hours
// behind, so the modified rows read 03:00. A bare still clock of 00:30 is taken as 00:30 in Los
// Angeles, which is 08:30 UTC. The movie header's 15:30 UTC reads as 07:30 on 2020-12-31. The "25"
// of sub-seconds is a fraction, 0.25 s, not 25 ns.
TEST(ChooseCaptureMoment, TakesTheMostTrustedSourceThatHasARealDate) {
  // Here, in Los Angeles, clocks were 8 hours behind UTC in winter.
  testing::ScopedTimeZone zone("America/Los_Angeles");
  StillDates clockOnly{"2021:01:01 00:30:00", "", ""};
  struct Row {
    const char* name;
    StillDates still;
    MovieDates movie;
    Moment modified;
    CaptureMoment expected;
  } rows[] = {
      {"the still's date with its offset before everything else",
       kNewYearStill,
       kNewYearMovie,
       kModified,
       {{kNewYearInTokyoUtc, 0}, 9 * kHour, kNewYearInTokyo, CaptureSource::stillWithOffset}},
      {"the still's fraction of a second",
       {"2021:01:01 00:30:00", "25", "+09:00"},
       {},
       kModified,
       {{kNewYearInTokyoUtc, 250'000'000},
        9 * kHour,
        kNewYearInTokyo,
        CaptureSource::stillWithOffset}},
      {"the movie's date with its offset before the still's clock alone",
       clockOnly,
       {"2021-01-01T07:30:00.5+0900", ""},
       kModified,
       {{kNewYearInTokyoUtc + 7 * kHour, 500'000'000},
        9 * kHour,
        kNewYearInTokyo + 7 * kHour,
        CaptureSource::movieCreationDate}},
      {"the still's clock alone, taken as this computer's zone for the moment",
       clockOnly,
       {"", "2020-12-31T15:30:00.000000Z"},
       kModified,
       {{kNewYearInTokyo + 8 * kHour, 0},
        std::nullopt,
        kNewYearInTokyo,
        CaptureSource::stillClock}},
      {"an offset that is no offset leaves the still's clock",
       {"2021:01:01 00:30:00", "", "   :  "},
       {},
       kModified,
       {{kNewYearInTokyo + 8 * kHour, 0},
        std::nullopt,
        kNewYearInTokyo,
        CaptureSource::stillClock}},
      {"the movie header's UTC moment, read on this computer's clock",
       {},
       {"", "2020-12-31T15:30:00.000000Z"},
       kModified,
       {{kNewYearInTokyoUtc, 0},
        std::nullopt,
        kNewYearInTokyoUtc - 8 * kHour,
        CaptureSource::movieCreationTime}},
      {"a movie date without an offset is no creation date",
       {},
       {"2021-01-01T00:30:00", ""},
       kModified,
       {kModified, std::nullopt, kModified.seconds - 7 * kHour, CaptureSource::stillModified}},
      {"the still's modification time",
       {},
       {},
       {kModified.seconds, 5},
       {{kModified.seconds, 5},
        std::nullopt,
        kModified.seconds - 7 * kHour,
        CaptureSource::stillModified}},
      {"the import when nothing else is real",
       {},
       {},
       {0, 0},
       {kNow, std::nullopt, kNow.seconds - 8 * kHour, CaptureSource::import}},
      {"the import when the still was unpacked from a ZIP entry without a date",
       {},
       {},
       {315532800 + 8 * kHour, 0},
       {kNow, std::nullopt, kNow.seconds - 8 * kHour, CaptureSource::import}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(chooseCaptureMoment(row.still, row.movie, row.modified, kNow), row.expected);
  }
}

// Every row falls to the modification time, so any part that cannot be real fails its whole
// source. That includes the year 0, blank fields, out-of-range fields, QuickTime's 1904 zero, any
// time on 1970-01-01 and bytes that are not text. In the after-import row, 2026-12-19 01:00:01
// +09:00 is 16:00:01 UTC on the 18th, one second past kNow plus a day, and the movie's header time
// is one microsecond past it.
TEST(ChooseCaptureMoment, PassesOverDatesThatAreNotReal) {
  testing::ScopedTimeZone zone("Asia/Tokyo");
  struct Row {
    const char* name;
    StillDates still;
    MovieDates movie;
  } rows[] = {
      {"zeros", {"0000:00:00 00:00:00", "", "+09:00"}, {"0000-00-00T00:00:00+0000", ""}},
      {"blanks", {"    :  :     :  :  ", "", "   :  "}, {}},
      {"month 13", {"2021:13:01 00:30:00", "", "+09:00"}, {"2021-13-01T00:30:00+0900", ""}},
      {"day 32", {"2021:01:32 00:30:00", "", ""}, {"", "2021-01-32T00:30:00Z"}},
      {"hour 25", {"2021:01:01 25:30:00", "", "+09:00"}, {"", "2021-01-01T25:30:00Z"}},
      {"QuickTime's zero", {}, {"1904-01-01T00:00:00+0000", "1904-01-01T00:00:00.000000Z"}},
      {"the first day of 1970",
       {"1970:01:01 23:59:59", "", "+00:00"},
       {"1970-01-01T23:59:59+0000", "1970-01-01T00:00:01.000000Z"}},
      {"more than a day after the import",
       {"2026:12:19 01:00:01", "", "+09:00"},
       {"2026-12-18T16:00:01+0000", "2026-12-18T16:00:00.000001Z"}},
      {"not text at all", {"\xff\xfe", "\x01", "\x7f"}, {"\xff", "\xfe"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CaptureMoment moment = chooseCaptureMoment(row.still, row.movie, kModified, kNow);
    EXPECT_EQ(moment.source, CaptureSource::stillModified);
    EXPECT_EQ(moment.utc, kModified);
  }
}

// The limit is inclusive: exactly kNow plus one day is kept. From 1970, only the first day is
// refused, since midnight of 1970-01-02 (kDay) is believed.
TEST(ChooseCaptureMoment, BelievesDatesUpToADayAfterTheImport) {
  testing::ScopedTimeZone zone("UTC");
  CaptureMoment dayAfter =
      chooseCaptureMoment({"2026:12:18 16:00:00", "", "+00:00"}, {}, kModified, kNow);
  EXPECT_EQ(dayAfter.source, CaptureSource::stillWithOffset);
  EXPECT_EQ(dayAfter.utc, (Moment{kNow.seconds + kDay, 0}));
  CaptureMoment secondDay =
      chooseCaptureMoment({"1970:01:02 00:00:00", "", "+00:00"}, {}, kModified, kNow);
  EXPECT_EQ(secondDay.source, CaptureSource::stillWithOffset);
  EXPECT_EQ(secondDay.utc, (Moment{kDay, 0}));
}

// 20:00 at -08:00 is 04:00 UTC on the 19th, past kNow plus a day. The still is then not retried as
// a bare clock reading, which would outrank the movie header, so the movie header wins.
TEST(ChooseCaptureMoment, PassesOverAStillDateWithAnOffsetThatIsNotRealToTheMovie) {
  testing::ScopedTimeZone zone("UTC");
  // A real date only without its offset would be a guess: the movie is trusted instead.
  CaptureMoment moment = chooseCaptureMoment({"2026:12:18 20:00:00", "", "-08:00"},
                                             {"", "2020-12-31T15:30:00.000000Z"}, kModified, kNow);
  EXPECT_EQ(moment.source, CaptureSource::movieCreationTime);
  EXPECT_EQ(moment.utc, (Moment{kNewYearInTokyoUtc, 0}));
}

// momentOf keeps the nanoseconds of the file time as they are.
TEST(MomentOf, TakesAFileTime) {
  struct timespec time {};
  time.tv_sec = 1557050400;
  time.tv_nsec = 123;
  EXPECT_EQ(momentOf(time), (Moment{1557050400, 123}));
}

}  // namespace
}  // namespace pairwell::media
