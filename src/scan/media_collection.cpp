#include "scan/media_collection.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/deep_path.h"
#include "base/unique_fd.h"
#include "scan/media_kind.h"

namespace pairwell {
namespace {

enum class FollowLink { no, yes };

std::string joined(const std::string& folder, const char* name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') {
    path += '/';
  }
  return path += name;
}

unsigned char entryType(DIR* folder, const dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) {
    return entry.d_type;
  }
  struct stat status {};
  if (::fstatat(::dirfd(folder), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return DT_UNKNOWN;
  }
  if (S_ISDIR(status.st_mode)) {
    return DT_DIR;
  }
  return S_ISREG(status.st_mode) ? DT_REG : DT_UNKNOWN;
}

// Reads one folder: media files go to `found`, subfolders to `pending`. Only the folder's own
// descriptor is open meanwhile, so no depth of nesting can run out of descriptors; a path beyond
// the system's limit is opened in pieces.
void readFolder(const std::string& path, FollowLink followLink, std::vector<std::string>& found,
                std::vector<std::string>& pending) {
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink == FollowLink::no ? O_NOFOLLOW : 0);
  UniqueFd descriptor = openAtAnyDepth(path, flags);
  if (!descriptor.valid()) {
    return;
  }
  DIR* folder = ::fdopendir(descriptor.get());
  if (folder == nullptr) {
    return;
  }
  descriptor.release();
  while (const dirent* entry = ::readdir(folder)) {
    if (entry->d_name[0] == '.') {
      continue;
    }
    switch (entryType(folder, *entry)) {
      case DT_DIR:
        pending.push_back(joined(path, entry->d_name));
        break;
      case DT_REG:
        if (mediaKindOfName(entry->d_name) != MediaKind::none) {
          found.emplace_back(joined(path, entry->d_name));
        }
        break;
      default:
        break;
    }
  }
  ::closedir(folder);
}

}  // namespace

std::vector<std::string> mediaFiles(const FileLocation& in, const Cancellation* cancellation) {
  std::vector<std::string> found;
  std::vector<std::string> pending;
  // The folder handed over may itself be reached through a link; nothing below it is.
  readFolder(in.native(), FollowLink::yes, found, pending);
  while (!pending.empty()) {
    throwIfRequested(cancellation);
    std::string folder = std::move(pending.back());
    pending.pop_back();
    readFolder(folder, FollowLink::no, found, pending);
  }
  return found;
}

}  // namespace pairwell
