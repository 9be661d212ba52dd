#pragma once

#include <cstdint>
#include <string>

#include "export/opened_file.h"

namespace pairwell::exporting {

// A Live Photo's movie as an MP4.
struct Mp4Movie {
  std::string bytes;
  // When the still was taken, in microseconds from the movie's start; -1 when the movie does not
  // say. Apple's movies say it in a timed metadata track under the key
  // com.apple.quicktime.still-image-time, but libavformat skips the description of such tracks,
  // where the key is named, so it cannot be told from other metadata tracks: this is -1 for now.
  std::int64_t stillTimeUs = -1;
};

// The movie `movie` (QuickTime or MP4) as an MP4, without encoding anything again: every video and
// sound track the MP4 format can hold is copied packet by packet, with its timing, turn and
// language, and HEVC is tagged hvc1 as Apple's and Google's players want; other tracks (timed
// metadata, timecodes) are left out. The movie's own metadata (its creation time) is kept. Throws
// Error naming `movie` when it cannot be read, is no movie, or has no picture.
Mp4Movie movieAsMp4(const OpenedFile& movie);

}  // namespace pairwell::exporting
