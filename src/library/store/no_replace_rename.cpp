/*
 * Renames an entry without ever replacing an existing one, falling back to a hard link and then
 * unlinking the old name where renameat2 with RENAME_NOREPLACE is unsupported.
 */
#include "library/store/no_replace_rename.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace pairwell::photos {

std::error_code renameNoReplace(int fromFolder, const std::string& fromName, int toFolder,
                                const std::string& toName) {
  if (::renameat2(fromFolder, fromName.c_str(), toFolder, toName.c_str(), RENAME_NOREPLACE) == 0) {
    return {};
  }
  int error = errno;
  // Only these errors mean the flag or call is unsupported here; any other, EEXIST included, is
  // returned as it is.
  if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) {
    return std::error_code(error, std::generic_category());
  }
  // linkat fails with EEXIST instead of replacing, which gives the same guarantee.
  if (::linkat(fromFolder, fromName.c_str(), toFolder, toName.c_str(), 0) != 0) {
    return std::error_code(errno, std::generic_category());
  }
  if (::unlinkat(fromFolder, fromName.c_str(), 0) != 0) {
    // errno is saved before the second unlinkat can change it; dropping the new link leaves the
    // file under its old name alone.
    error = errno;
    ::unlinkat(toFolder, toName.c_str(), 0);
    return std::error_code(error, std::generic_category());
  }
  return {};
}

}  // namespace pairwell::photos
