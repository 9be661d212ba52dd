#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scan/file_location.h"

// File helpers for tests that write real photo libraries.
namespace pairwell::testing {

// A fresh folder under the system's temporary folder, removed with everything in it afterwards.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "pairwell-test-XXXXXX").native();
    if (::mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "cannot make a temporary folder";
    }
    path_ = pattern;
  }
  ~TemporaryFolder() {
    // Tests make folders read-only; open them up again so everything can go.
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (it->is_directory(error) && !it->is_symlink(error)) {
        ::chmod(it->path().c_str(), 0755);
      }
    }
    ::chmod(path_.c_str(), 0755);
    std::filesystem::remove_all(path_, error);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const FileLocation& path() const { return path_; }

 private:
  FileLocation path_;
};

inline void writeFile(const FileLocation& location, const std::string& bytes) {
  std::filesystem::create_directories(location.parent_path());
  std::ofstream(location, std::ios::binary) << bytes;
}

inline std::string readFile(const FileLocation& location) {
  std::ifstream file(location, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Every entry below `folder`, as sorted paths relative to it; folders end in "/".
inline std::vector<std::string> treeOf(const FileLocation& folder) {
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    std::string relative = entry.path().lexically_relative(folder).native();
    entries.push_back(entry.is_directory() ? relative + "/" : relative);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace pairwell::testing
