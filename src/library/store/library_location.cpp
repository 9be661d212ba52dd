#include "library/store/library_location.h"

#include <xxhash.h>

#include <cstdio>
#include <system_error>

#include "platform/pictures_folder.h"
#include "platform/user_folders.h"

namespace pairwell::photos {
namespace {

// `folder` with every link resolved, also when its last parts do not exist yet.
FileLocation realPathOf(const FileLocation& folder) {
  std::error_code error;
  FileLocation resolved = std::filesystem::weakly_canonical(folder, error);
  return error ? standardized(folder) : resolved;
}

}  // namespace

FileLocation userLibraryFolder() {
  return userPicturesFolder() / "Pairwell";
}

FileLocation workFolderOf(const FileLocation& library) {
  std::string path = realPathOf(library).native();
  char key[32];
  std::snprintf(key, sizeof key, "%016llx",
                static_cast<unsigned long long>(XXH3_64bits(path.data(), path.size())));
  return userStateFolder() / "pairwell" / "libraries" / key;
}

std::string inLibraryStagingName() {
  return std::string(kEarlierWorkFolder) + "-staging-" + machineIdentifier().substr(0, 16);
}

}  // namespace pairwell::photos
