#pragma once

#include <vector>

#include "scan/file_location.h"
#include "scan/live_photo_pair.h"

namespace pairwell {

// Pairs photos with movies, photo by photo in ascending path order, each photo trying in turn: a
// free movie with the same content identifier, a free movie with the same base name ignoring case,
// and, when `in` holds exactly one photo and one movie, that movie. Among several free movies the
// first in `in` wins. Every file is read once for its identifier; nothing else touches the disk.
std::vector<LivePhotoPair> matchPairs(const std::vector<FileLocation>& in);

}  // namespace pairwell
