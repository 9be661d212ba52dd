#include "platform/photo_library/folder_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace pairwell::photos {

std::vector<std::string> namesInFolder(int folder) {
  std::vector<std::string> names;
  // A descriptor of its own, since closedir closes it and reading moves its position.
  int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) {
    return names;
  }
  DIR* entries = ::fdopendir(listing);
  if (entries == nullptr) {
    ::close(listing);
    return names;
  }
  while (dirent* entry = ::readdir(entries)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") {
      names.push_back(std::move(name));
    }
  }
  ::closedir(entries);
  return names;
}

}  // namespace pairwell::photos
