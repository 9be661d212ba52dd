#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/temporary_folder.h"

// File helpers for tests that write real photo libraries.
namespace pairwell::testing {

// Writes `bytes` to `location`, making missing folders.
inline void writeFile(const std::filesystem::path& location, std::string_view bytes) {
  std::filesystem::create_directories(location.parent_path());
  std::ofstream(location, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every entry below `folder`, hidden ones included, as sorted paths relative to it; folders end
// in "/".
inline std::vector<std::string> treeOf(const std::filesystem::path& folder) {
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    std::string relative = entry.path().lexically_relative(folder).native();
    entries.push_back(entry.is_directory() ? relative + "/" : relative);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace pairwell::testing
