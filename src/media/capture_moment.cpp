#include "media/capture_moment.h"

#include "media/date_texts.h"
#include "media/local_clock.h"

namespace pairwell::media {
namespace {

constexpr std::int64_t kDay = 86400;

// Whether `utc` can be when a photo imported at `now` was taken. A day's grace after `now` lets a
// camera whose clock runs a little ahead (or this computer's, behind) be believed; the first day
// of 1970 is what clocks that were never set, and zeros turned into dates, show.
bool isReal(Moment utc, Moment now) {
  return utc.seconds >= kDay && utc <= Moment{now.seconds + kDay, now.nanoseconds};
}

// Whether a file's modification time is the zero of the DOS times that ZIP archives keep,
// 1980-01-01 00:00:00 on the clock that made the archive: what an entry without a date unpacks
// to, no more a date than QuickTime's zero.
bool isZipZero(Moment modified) {
  constexpr std::int64_t kDosZero = 315532800;  // 1980-01-01 00:00:00, as read on a clock
  return modified.nanoseconds == 0 &&
         (modified.seconds == kDosZero || localClockReading(modified.seconds) == kDosZero);
}

// A moment whose clock reading is this computer's, the offset where it was taken being unknown.
CaptureMoment locally(Moment utc, CaptureSource source) {
  return CaptureMoment{utc, std::nullopt, localClockReading(utc.seconds), source};
}

}  // namespace

Moment momentOf(const struct timespec& time) {
  return Moment{static_cast<std::int64_t>(time.tv_sec), static_cast<std::int32_t>(time.tv_nsec)};
}

Moment currentMoment() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return momentOf(now);
}

CaptureMoment chooseCaptureMoment(const StillDates& still, const MovieDates& movie,
                                  Moment stillModified, Moment now) {
  std::optional<ClockReading> taken = exifDateTime(still.dateTimeOriginal);
  std::optional<std::int32_t> takenOffset = exifUtcOffset(still.offsetTimeOriginal);
  if (taken) {
    taken->nanoseconds = exifSubSeconds(still.subSecTimeOriginal).value_or(0);
  }
  if (taken && takenOffset) {
    CaptureMoment moment{{taken->seconds - *takenOffset, taken->nanoseconds},
                         takenOffset,
                         taken->seconds,
                         CaptureSource::stillWithOffset};
    if (isReal(moment.utc, now)) {
      return moment;
    }
  }
  std::optional<ZonedReading> created = isoDateTime(movie.creationDate);
  if (created && created->utcOffset) {
    CaptureMoment moment{{created->clock.seconds - *created->utcOffset, created->clock.nanoseconds},
                         created->utcOffset,
                         created->clock.seconds,
                         CaptureSource::movieCreationDate};
    if (isReal(moment.utc, now)) {
      return moment;
    }
  }
  // A still whose offset is known but whose date is not real has nothing more to say.
  if (taken && !takenOffset) {
    CaptureMoment moment{{utcOfLocalClockReading(taken->seconds), taken->nanoseconds},
                         std::nullopt,
                         taken->seconds,
                         CaptureSource::stillClock};
    if (isReal(moment.utc, now)) {
      return moment;
    }
  }
  // FFmpeg writes the header's moment in UTC with a "Z"; other writers' keys may carry another
  // offset, and one without any is taken as UTC too.
  std::optional<ZonedReading> header = isoDateTime(movie.creationTime);
  if (header) {
    Moment utc{header->clock.seconds - header->utcOffset.value_or(0), header->clock.nanoseconds};
    if (isReal(utc, now)) {
      return locally(utc, CaptureSource::movieCreationTime);
    }
  }
  if (isReal(stillModified, now) && !isZipZero(stillModified)) {
    return locally(stillModified, CaptureSource::stillModified);
  }
  return locally(now, CaptureSource::import);
}

}  // namespace pairwell::media
