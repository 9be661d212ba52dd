#pragma once

#include <sys/stat.h>

#include "media/capture_moment.h"

namespace pairwell::media {

// The capture moment of the Live Photo whose still is open at `stillFd` and whose movie is open at
// `movieFd` (-1: a half that says nothing), `stillStatus` being the still's fstat and `now` the
// moment of the import: chooseCaptureMoment of what readStillDates and readMovieDates find and of
// the still's modification time. Reads the headers alone, with pread, so the descriptors' offsets
// stay where they are; never throws but std::bad_alloc.
CaptureMoment captureMomentOf(int stillFd, int movieFd, const struct stat& stillStatus, Moment now);

// Makes captureMomentOf ready to read, so that its first call does not wait for that: nothing
// to do where the readers are linked in, loading them where the program loads them when first
// needed. Thread-safe; never throws.
void prepareCaptureMomentReading() noexcept;

}  // namespace pairwell::media
