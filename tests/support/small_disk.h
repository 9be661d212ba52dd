#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace pairwell::testing {

// A small file system of its own (4 MiB of tmpfs) mounted on a folder, which a test can fill, and
// unmounted again when it goes. Mounting needs the right to (root); a test checks mounted() and
// skips where it was not allowed.
class SmallDisk {
 public:
  // Makes `folder` when missing and mounts the small file system on it.
  explicit SmallDisk(std::filesystem::path folder);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  // Why it could not be mounted; empty once it is.
  const std::string& whyNot() const { return whyNot_; }
  // The bytes still free on it.
  std::uint64_t freeBytes() const;

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
  std::string whyNot_;
};

}  // namespace pairwell::testing
