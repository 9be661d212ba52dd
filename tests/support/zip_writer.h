#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pairwell::testing {

// One entry of a stored (uncompressed) ZIP archive. The name is written as given, so archives with
// hostile names ("../x", "/etc/x") or symbolic links can be made.
struct ZipEntry {
  enum class Type { file, folder, symbolicLink };
  std::string name;
  std::string content;  // for a link: its target
  Type type = Type::file;
};

// Writes a ZIP archive holding `entries` to `location`.
void writeZip(const std::filesystem::path& location, const std::vector<ZipEntry>& entries);

}  // namespace pairwell::testing
