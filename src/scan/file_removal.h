#pragma once

#include "scan/file_location.h"

namespace pairwell {

// Removes a file, or a folder with everything in it, never following symbolic links. Folders that
// an archive left without write or search permission are opened up so their contents can go.
// Failures are ignored: whatever cannot be removed stays.
void removeItemIgnoringFailure(const FileLocation& location) noexcept;

}  // namespace pairwell
