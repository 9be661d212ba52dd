#pragma once

#include <vector>

#include "library/photo_library.h"
#include "library/store/change_set.h"
#include "library/store/library_opening.h"

namespace pairwell::photos {

// Writes `requests` into the open library `library` as one change set (see applyChangeSet for
// the steps and what they promise) and returns where each Live Photo is, in request order.
// Throws Cancelled, Error or sqlite::Error after rolling the set back.
std::vector<Placement> writeChangeSet(OpenLibrary& library,
                                      const std::vector<RequestedLivePhoto>& requests,
                                      const ChangeSetTarget& target);

}  // namespace pairwell::photos
