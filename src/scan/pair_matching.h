#pragma once

#include <functional>
#include <string>
#include <vector>

#include "scan/content_identifier.h"
#include "scan/live_photo_pair.h"

namespace pairwell {

// Pairs photos with movies among the files at the paths `in`, photo by photo in ascending path
// order, each photo trying in turn: a free movie with the same content identifier, a free movie
// with the same base name ignoring case, and, when `in` holds exactly one photo and one movie, that
// movie. Among several free movies with the photo's identifier, the first of these wins: one with
// its base name in its folder, one with its base name anywhere (so an edited copy stays with its
// edited movie), one in its folder, then the first in `in`. Among several with its base name, one
// in its folder comes before the first in `in`; so the halves of one folder stay together when
// two folders hold the same names. Every photo and movie is read once for its identifier, as
// `reading` says; other files are ignored. Each half's origin is `originOf` its index in `in`,
// when given. Throws only Cancelled.
std::vector<LivePhotoPair> matchPairs(
    const std::vector<std::string>& in, const IdentifierReading& reading = {},
    const std::function<FileOrigin(std::size_t index)>& originOf = {});

}  // namespace pairwell
