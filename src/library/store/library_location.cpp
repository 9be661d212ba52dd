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

// 16 hexadecimal digits of the XXH3 hash of `text`.
std::string hashOf(std::string_view text) {
  char key[32];
  std::snprintf(key, sizeof key, "%016llx",
                static_cast<unsigned long long>(XXH3_64bits(text.data(), text.size())));
  return key;
}

}  // namespace

FileLocation userLibraryFolder() {
  return userPicturesFolder() / "Pairwell";
}

FileLocation workFolderOf(const FileLocation& library) {
  return userStateFolder() / "pairwell" / "libraries" / hashOf(realPathOf(library).native());
}

std::string inLibraryStagingName(const FileLocation& library) {
  return std::string(kEarlierWorkFolder) + "-staging-" +
         hashOf(machineIdentifier() + "\n" + workFolderOf(library).native());
}

}  // namespace pairwell::photos
