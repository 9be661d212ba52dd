#include "base/folder_listing.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

namespace pairwell {

FolderListing listingOf(int folder) {
  // A duplicate, since closing the listing closes its descriptor; it shares its position with
  // `folder`, so the listing starts from the top.
  int listing = ::dup(folder);
  if (listing < 0) {
    return nullptr;
  }
  FolderListing stream(::fdopendir(listing));
  if (!stream) {
    ::close(listing);
    return nullptr;
  }
  ::rewinddir(stream.get());
  return stream;
}

std::vector<std::string> namesInFolder(int folder) {
  std::vector<std::string> names;
  FolderListing listing = listingOf(folder);
  if (!listing) {
    return names;
  }
  while (const dirent* entry = ::readdir(listing.get())) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      names.emplace_back(name);
    }
  }
  return names;
}

bool hasEntry(int folder, const std::string& name) {
  struct stat status {};
  return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace pairwell
