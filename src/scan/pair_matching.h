#pragma once

#include <string>
#include <vector>

#include "scan/content_identifier.h"
#include "scan/live_photo_pair.h"

namespace pairwell {

// Pairs photos with movies among the files at the paths `in`, photo by photo in ascending path
// order, each photo trying in turn: a free movie with the same content identifier, a free movie
// with the same base name ignoring case, and, when `in` holds exactly one photo and one movie, that
// movie. Among several free movies with the photo's identifier, one that also has its base name
// comes first (so an edited copy stays with its edited movie); otherwise the first in `in` wins.
// Every photo and movie is read once for its identifier, as `reading` says; other files are
// ignored. Throws only Cancelled.
std::vector<LivePhotoPair> matchPairs(const std::vector<std::string>& in,
                                      const IdentifierReading& reading = {});

}  // namespace pairwell
