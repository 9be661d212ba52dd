#include "base/file_removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/deep_path.h"
#include "base/folder_listing.h"
#include "base/unique_fd.h"

namespace pairwell {
namespace {

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const Identity&) const = default;
};

std::optional<Identity> identityOf(int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    return std::nullopt;
  }
  return Identity{status.st_dev, status.st_ino};
}

// Opens the folder `name` in `parent`, giving its owner access first when it was locked up.
UniqueFd openFolderForRemoval(int parent, const std::string& name) {
  UniqueFd folder(::openat(parent, name.c_str(), kFolderFlags));
  if (!folder.valid() && errno == EACCES && ::fchmodat(parent, name.c_str(), S_IRWXU, 0) == 0) {
    folder = UniqueFd(::openat(parent, name.c_str(), kFolderFlags));
  }
  return folder;
}

bool unlinkEntry(int folder, const std::string& name, int flags, bool& openedUp) {
  if (::unlinkat(folder, name.c_str(), flags) == 0) {
    return true;
  }
  if ((errno == EACCES || errno == EPERM) && !openedUp) {
    // A folder without write permission keeps its entries; give it back to its owner once.
    openedUp = true;
    if (::fchmod(folder, S_IRWXU) == 0) {
      return ::unlinkat(folder, name.c_str(), flags) == 0;
    }
  }
  return false;
}

// One folder on the way down: where it is, the name it has in its parent, and the entries that
// could not be removed, so they are not tried again.
struct Level {
  Identity identity;
  std::string name;
  std::set<std::string> failed;
  bool openedUp = false;
};

// The next subfolder of `folder` to descend into, after removing every other entry before it.
std::optional<std::string> removeFilesUntilAFolder(int folder, Level& level) {
  FolderListing listing = listingOf(folder);
  if (!listing) {
    return std::nullopt;
  }
  std::optional<std::string> subfolder;
  while (const dirent* entry = ::readdir(listing.get())) {
    std::string name = entry->d_name;
    if (name == "." || name == ".." || level.failed.contains(name)) {
      continue;
    }
    if (unlinkEntry(folder, name, 0, level.openedUp)) {
      continue;
    }
    if (errno == EISDIR || errno == EPERM) {
      subfolder = std::move(name);
      break;
    }
    level.failed.insert(std::move(name));
  }
  return subfolder;
}

// Removes the folder `name` of `parent` with everything below it. Only two descriptors are open
// at any time whatever the depth: going back up, ".." is checked to be the folder that was left.
void removeTree(int parent, const std::string& name) {
  UniqueFd current = openFolderForRemoval(parent, name);
  std::optional<Identity> top = current.valid() ? identityOf(current.get()) : std::nullopt;
  if (!top) {
    return;
  }
  std::vector<Level> levels{{*top, name, {}, false}};
  while (true) {
    if (std::optional<std::string> subfolder =
            removeFilesUntilAFolder(current.get(), levels.back())) {
      UniqueFd child = openFolderForRemoval(current.get(), *subfolder);
      std::optional<Identity> identity = child.valid() ? identityOf(child.get()) : std::nullopt;
      if (!identity) {
        levels.back().failed.insert(*subfolder);
        continue;
      }
      levels.push_back({*identity, std::move(*subfolder), {}, false});
      current = std::move(child);
      continue;
    }
    Level finished = std::move(levels.back());
    levels.pop_back();
    if (levels.empty()) {
      current.reset();
      ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
      return;
    }
    UniqueFd up(::openat(current.get(), "..", kFolderFlags));
    if (!up.valid() || identityOf(up.get()) != levels.back().identity) {
      // Someone moved the tree meanwhile: stop rather than remove anything elsewhere.
      return;
    }
    current = std::move(up);
    if (!unlinkEntry(current.get(), finished.name, AT_REMOVEDIR, levels.back().openedUp)) {
      levels.back().failed.insert(std::move(finished.name));
    }
  }
}

}  // namespace

void removeItemIgnoringFailure(int folder, std::string_view name) noexcept {
  try {
    std::string entry(name);
    if (::unlinkat(folder, entry.c_str(), 0) == 0) {
      return;
    }
    if (errno == EISDIR || errno == EPERM || errno == EACCES) {
      removeTree(folder, entry);
    }
  } catch (...) {
    // Clean-up never fails the caller; what could not be removed stays.
  }
}

void removeItemIgnoringFailure(const FileLocation& location) noexcept {
  try {
    ParentAndName place = openParentAtAnyDepth(location.native());
    if (place.parent.valid() && !place.name.empty()) {
      removeItemIgnoringFailure(place.parent.get(), place.name);
    }
  } catch (...) {
    // As above.
  }
}

}  // namespace pairwell
