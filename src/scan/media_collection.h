#pragma once

#include <string>
#include <vector>

#include "base/cancellation.h"
#include "base/file_location.h"

namespace pairwell {

// The paths of every photo and movie below the folder `in`, at any depth, in the order of the
// walk (plain path texts rather than FileLocations: a folder may hold hundreds of thousands). Only
// regular files count; symbolic links are never followed, and hidden entries (names beginning with
// a dot) are neither collected nor entered. Any depth works, also beyond the system's limit for one
// path. What cannot be read is passed over. Throws only Cancelled, once `cancellation` is
// requested.
std::vector<std::string> mediaFiles(const FileLocation& in,
                                    const Cancellation* cancellation = nullptr);

}  // namespace pairwell
