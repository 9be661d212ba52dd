#pragma once

#include <stdlib.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/store/library_location.h"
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
// in "/". A folder that does not exist has no entries.
inline std::vector<std::string> treeOf(const std::filesystem::path& folder) {
  std::vector<std::string> entries;
  if (!std::filesystem::exists(folder)) {
    return entries;
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    std::string relative = entry.path().lexically_relative(folder).native();
    entries.push_back(entry.is_directory() ? relative + "/" : relative);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// The entries of a photo library folder as the user sees them: treeOf without the folder in which
// this computer stages change sets when its work folder is on another file system.
inline std::vector<std::string> libraryTreeOf(const std::filesystem::path& folder) {
  std::string staging = photos::inLibraryStagingName(folder) + "/";
  std::vector<std::string> entries;
  for (std::string& entry : treeOf(folder)) {
    if (!entry.starts_with(staging)) {
      entries.push_back(std::move(entry));
    }
  }
  return entries;
}

// What a change set may have left: hidden entries of the library, and staging folders and their
// files where this computer stages change sets (its work folder of the library, or the folder it
// keeps in the library for that).
inline std::vector<std::string> leftoversIn(const std::filesystem::path& library) {
  std::string inLibrary = photos::inLibraryStagingName(library) + "/";
  std::vector<std::string> entries;
  for (std::string& entry : treeOf(library)) {
    if (entry.starts_with(".") && entry != inLibrary) {
      entries.push_back(std::move(entry));
    }
  }
  for (std::string& entry : treeOf(photos::workFolderOf(library))) {
    if (entry.starts_with("staging-")) {
      entries.push_back("work/" + entry);
    }
  }
  return entries;
}

// Today's date on this computer's clock, as a day folder is named: "2026-12-17". A file written
// now without a capture date is filed under it.
inline std::string today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

// Sets an environment variable for as long as it lives, then puts the old value back.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = ::getenv(name)) {
      old_ = old;
    }
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace pairwell::testing
