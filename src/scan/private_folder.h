#pragma once

#include "scan/file_location.h"

namespace pairwell {

// "<base>/korvald-pairwell", made with mode 0700 when missing. The folder is shared by every user
// of `base` (usually /tmp), so one that is a symbolic link, not a folder, or owned by another user
// is refused with a std::filesystem::filesystem_error rather than used.
FileLocation privateExtractionRoot(const FileLocation& base);

// A new, empty folder below `root`, named by a fresh random UUID in upper case. Throws
// std::filesystem::filesystem_error when it cannot be made.
FileLocation newUuidFolder(const FileLocation& root);

}  // namespace pairwell
