#pragma once

#include <cstdint>

// This computer's time zone, as the C library knows it (TZ, else /etc/localtime). A change of TZ
// is seen after tzset().
namespace pairwell::media {

// What this computer's clock showed at `utcSeconds` (seconds since 1970 UTC): seconds since
// 1970-01-01 00:00 on the local clock, as if it ran on UTC.
std::int64_t localClockReading(std::int64_t utcSeconds);

// The moment (seconds since 1970 UTC) at which this computer's clock showed `clockSeconds`. A
// reading the clock showed twice, in the hour that repeats when summer time ends, is taken as the
// first of them (still in summer time); one it never showed, in the hour skipped when summer time
// begins, as the clock would show it had it not been put forward (02:30 is 03:30 summer time).
std::int64_t utcOfLocalClockReading(std::int64_t clockSeconds);

}  // namespace pairwell::media
