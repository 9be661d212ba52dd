#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pairwell::testing {

// One entry of a stored (uncompressed) ZIP archive. The name is written as given, so archives with
// hostile names ("../x", "/etc/x") or symbolic links can be made, and so can entries that lie
// about themselves.
struct ZipEntry {
  enum class Type { file, folder, symbolicLink };
  std::string name = {};
  std::string content = {};  // for a link: its target
  Type type = Type::file;
  // Whether the name carries the UTF-8 flag; without it readers take the name as CP437.
  bool utf8Name = true;
  // Only the flag: the data is not encrypted, as a reader must refuse before reading it.
  bool encrypted = false;
  // Sizes and CRC follow the data in a descriptor instead of the local header.
  bool dataDescriptor = false;
  // The uncompressed size the entry declares, when it is not the content's.
  std::optional<std::uint32_t> declaredSize = std::nullopt;
  // The Unix permission bits recorded for the entry, when not the usual 0644 or 0755.
  std::optional<std::uint32_t> permissions = std::nullopt;
};

// Writes a ZIP archive holding `entries` to `location`.
void writeZip(const std::filesystem::path& location, const std::vector<ZipEntry>& entries);

// Writes an archive of another format that libarchive can write ("ustar", "cpio", "7zip",
// "mtree", ...) holding one file per name, whatever `location` is called.
void writeArchiveInFormat(const std::filesystem::path& location, const std::string& format,
                          const std::vector<std::string>& names);

}  // namespace pairwell::testing
