#include "media/local_clock.h"

#include <time.h>

namespace pairwell::media {
namespace {

constexpr std::int64_t kDay = 86400;

// The local clock's offset from UTC at `utcSeconds`, in seconds east; 0 when the C library cannot
// tell (a moment beyond its reach).
std::int64_t offsetAt(std::int64_t utcSeconds) {
  auto seconds = static_cast<time_t>(utcSeconds);
  struct tm local {};
  if (::localtime_r(&seconds, &local) == nullptr) {
    return 0;
  }
  return local.tm_gmtoff;
}

}  // namespace

std::int64_t localClockReading(std::int64_t utcSeconds) {
  return utcSeconds + offsetAt(utcSeconds);
}

std::int64_t utcOfLocalClockReading(std::int64_t clockSeconds) {
  // A zone's offset changes at most once within a day around any moment, so the offsets a day
  // before and a day after are the only ones the reading can have been shown under. mktime would
  // answer too, but what it does in the skipped and the repeated hour is its own choice.
  std::int64_t before = clockSeconds - offsetAt(clockSeconds - kDay);
  std::int64_t after = clockSeconds - offsetAt(clockSeconds + kDay);
  bool beforeShows = localClockReading(before) == clockSeconds;
  bool afterShows = localClockReading(after) == clockSeconds;
  if (beforeShows && afterShows) {
    return before < after ? before : after;
  }
  if (afterShows) {
    return after;
  }
  // Shown under the earlier offset only, or never: then as with the offset in force before.
  return before;
}

}  // namespace pairwell::media
