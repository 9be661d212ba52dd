#pragma once

#include <time.h>

#include <cstdint>
#include <optional>

#include "base/calendar_day.h"
#include "media/movie_dates.h"
#include "media/still_dates.h"

// When a Live Photo was taken, and on which day, from what its halves say.
namespace pairwell::media {

// An instant: seconds since 1970-01-01 00:00 UTC and the nanoseconds past them.
struct Moment {
  std::int64_t seconds = 0;
  std::int32_t nanoseconds = 0;  // 0 to 999,999,999

  auto operator<=>(const Moment&) const = default;
};

// The instant a file time (struct stat's st_mtim, clock_gettime's) stands for.
Moment momentOf(const struct timespec& time);

// This instant, by the system's clock.
Moment currentMoment();

// Where a capture moment was read, most trusted first. The catalogue stores the numbers: they
// never change.
enum class CaptureSource : std::uint8_t {
  // The still's DateTimeOriginal, its SubSecTimeOriginal the fraction, with OffsetTimeOriginal.
  stillWithOffset = 1,
  // The movie's com.apple.quicktime.creationdate, with its offset.
  movieCreationDate = 2,
  // The still's DateTimeOriginal without an offset: the clock where it was taken, zone unknown.
  stillClock = 3,
  // The movie header's creation time, in UTC.
  movieCreationTime = 4,
  // When the still's file was last modified.
  stillModified = 5,
  // When it was imported.
  import = 6,
};

// When a Live Photo was taken.
struct CaptureMoment {
  Moment utc;
  // The offset from UTC of the clock where it was taken (seconds east), when known.
  std::optional<std::int32_t> utcOffset;
  // What the clock where it was taken showed: seconds since 1970-01-01 00:00 on that clock, as
  // if it ran on UTC. With the offset unknown, what this computer's clock showed at `utc`, except
  // for stillClock, whose reading is the still's own.
  std::int64_t clockSeconds = 0;
  CaptureSource source = CaptureSource::import;

  // The day it belongs to: the date the clock where it was taken showed.
  CalendarDay day() const { return calendarDayOf(clockSeconds); }

  bool operator==(const CaptureMoment&) const = default;
};

// The capture moment of the Live Photo whose halves say `still` and `movie`, whose still's file
// was last modified at `stillModified`, imported at `now`: the first of the sources, in the order
// of CaptureSource, that gives a real date. Not real: a text that is no date (zeros, blanks, a
// field out of range such as month 13 or hour 25), a moment before 1970-01-02 (QuickTime's zero
// of 1904 among them), one more than a day after `now`, and a modification time that is the zero
// of ZIP archives' DOS times (1980-01-01 00:00:00, what an entry without a date unpacks to). `now`
// is taken as it is, whatever it says. Conversions between UTC and this computer's clock follow
// localClockReading and utcOfLocalClockReading.
CaptureMoment chooseCaptureMoment(const StillDates& still, const MovieDates& movie,
                                  Moment stillModified, Moment now);

}  // namespace pairwell::media
