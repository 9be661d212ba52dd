/*
 * Mounts a 4 MiB tmpfs on the folder when built and detaches it when destroyed; freeBytes asks
 * statvfs about that folder.
 */
#include "support/small_disk.h"

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace pairwell::testing {

SmallDisk::SmallDisk(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::filesystem::create_directories(folder_);
  if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=4m") == 0) {
    mounted_ = true;
  } else {
    whyNot_ = std::strerror(errno);
  }
}

SmallDisk::~SmallDisk() {
  // MNT_DETACH takes the mount away at once even when a file on it is still open, so the
  // destructor does not fail on a busy mount.
  if (mounted_) {
    ::umount2(folder_.c_str(), MNT_DETACH);
  }
}

std::uint64_t SmallDisk::freeBytes() const {
  struct statvfs status {};
  ::statvfs(folder_.c_str(), &status);
  return static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize;
}

}  // namespace pairwell::testing
