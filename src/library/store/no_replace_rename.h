#pragma once

#include <string>
#include <system_error>

namespace pairwell::photos {

// Moves the entry `fromName` of the open folder `fromFolder` to `toName` in `toFolder` (same file
// system) only if no entry of that name exists there; an existing entry is never replaced, even
// by a racing writer. Returns no error on success, std::errc::file_exists when the name is taken,
// or the file system's error. Where the file system cannot rename without replacing, the file is
// hard-linked under the new name and then unlinked from the old one.
std::error_code renameNoReplace(int fromFolder, const std::string& fromName, int toFolder,
                                const std::string& toName);

}  // namespace pairwell::photos
