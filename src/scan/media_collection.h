#pragma once

#include <vector>

#include "scan/file_location.h"

namespace pairwell {

// Every photo and movie below the folder `in`, at any depth, in the order of the walk. Only
// regular files count; symbolic links are never followed, and hidden entries (names beginning with
// a dot) are neither collected nor entered. What cannot be read is passed over; never throws.
std::vector<FileLocation> mediaFiles(const FileLocation& in);

}  // namespace pairwell
