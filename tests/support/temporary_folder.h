#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace pairwell::testing {

// A fresh folder for one test, removed with everything in it when the test ends.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view relative) const { return path_ / relative; }

  // Writes `bytes` to `relative`, making missing folders; returns the file's location.
  std::filesystem::path write(std::string_view relative, std::string_view bytes = {}) const;
  // Makes the folder `relative` with missing parents; returns its location.
  std::filesystem::path makeFolder(std::string_view relative) const;

 private:
  std::filesystem::path path_;
};

// The bytes of a whole file.
std::string readFile(const std::filesystem::path& location);

// The permission bits of `location` itself, not of what a link there leads to; a failing check
// when it cannot be read.
mode_t permissionsOf(const std::filesystem::path& location);

// Whether this process can read anything whatever its permissions (as root), so permission tests
// have nothing to show.
bool ignoresPermissions();

}  // namespace pairwell::testing
