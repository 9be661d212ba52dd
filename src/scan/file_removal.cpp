#include "scan/file_removal.h"

#include <sys/stat.h>

#include <system_error>

namespace pairwell {
namespace {

// Gives the owner full access to `folder` and every folder below it, so their entries can be
// removed. Symbolic links are never followed.
void openUpFolders(const FileLocation& folder) {
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return;
  }
  ::chmod(folder.c_str(), (status.st_mode & 07777) | S_IRWXU);
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    openUpFolders(entry->path());
  }
}

}  // namespace

void removeItemIgnoringFailure(const FileLocation& location) noexcept {
  try {
    std::error_code error;
    std::filesystem::remove_all(location, error);
    if (error) {
      openUpFolders(location);
      std::filesystem::remove_all(location, error);
    }
  } catch (...) {
    // Clean-up never fails the caller; what could not be removed stays.
  }
}

}  // namespace pairwell
