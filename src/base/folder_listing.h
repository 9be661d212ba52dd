#pragma once

#include <dirent.h>
#include <fcntl.h>

#include <memory>
#include <string>
#include <vector>

namespace pairwell {

// How a folder below an open folder is opened to work in: never through a symbolic link.
inline constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct FolderListingCloser {
  void operator()(DIR* listing) const { ::closedir(listing); }
};
using FolderListing = std::unique_ptr<DIR, FolderListingCloser>;

// A listing of the open folder `folder` from its first entry; `folder` stays open. Null when it
// cannot be listed.
FolderListing listingOf(int folder);

// The names in the open folder `folder`, without "." and "..", in the order the file system gives
// them; empty when it cannot be read.
std::vector<std::string> namesInFolder(int folder);

// Whether the open folder `folder` has an entry `name` of any kind (a link counts as itself).
bool hasEntry(int folder, const std::string& name);

}  // namespace pairwell
