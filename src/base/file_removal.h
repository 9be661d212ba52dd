#pragma once

#include <string_view>

#include "base/file_location.h"

namespace pairwell {

// Removes a file, or a folder with everything in it, at any depth and without following symbolic
// links. Folders left without read, write or search permission are opened up so their contents
// can go. Failures are ignored: whatever cannot be removed stays.
void removeItemIgnoringFailure(const FileLocation& location) noexcept;

// The same for the entry `name` of the open folder `folder`.
void removeItemIgnoringFailure(int folder, std::string_view name) noexcept;

}  // namespace pairwell
