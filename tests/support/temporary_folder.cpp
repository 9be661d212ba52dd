/*
 * Makes a uniquely named folder under the system's temporary folder with mkdtemp and removes it
 * with its contents on destruction; helpers write files and folders below it and read back bytes
 * and permission bits.
 */
#include "support/temporary_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pairwell::testing {

TemporaryFolder::TemporaryFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pairwell-test-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in the buffer itself, which is why the string's own data
  // is passed and the string then kept.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary folder");
  }
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  // Gives the owner every right on the folder itself first, so a test that took rights away from
  // it does not stop the removal.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TemporaryFolder::write(std::string_view relative,
                                             std::string_view bytes) const {
  std::filesystem::path location = path_ / relative;
  std::filesystem::create_directories(location.parent_path());
  std::ofstream file(location, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return location;
}

std::filesystem::path TemporaryFolder::makeFolder(std::string_view relative) const {
  std::filesystem::path location = path_ / relative;
  std::filesystem::create_directories(location);
  return location;
}

std::string readFile(const std::filesystem::path& location) {
  std::ifstream file(location, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

bool ignoresPermissions() {
  return ::geteuid() == 0;
}

mode_t permissionsOf(const std::filesystem::path& location) {
  struct stat status {};
  EXPECT_EQ(::lstat(location.c_str(), &status), 0) << location;
  // Keeps the permission, setuid, setgid and sticky bits and drops the file type: 0100644 becomes
  // 0644.
  return status.st_mode & 07777;
}

}  // namespace pairwell::testing
