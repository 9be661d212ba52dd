#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pairwell::testing {

// One entry of a stored (uncompressed) ZIP archive. The name is written as its bytes, so archives
// with hostile names ("../x", "/etc/x"), names in any encoding or symbolic links can be made, and
// so can entries that lie about themselves.
struct ZipEntry {
  enum class Type { file, folder, symbolicLink };
  std::string name = {};
  std::string content = {};  // for a link: its target
  Type type = Type::file;
  // Whether the name carries the UTF-8 flag; without it a reader must tell its encoding.
  bool utf8Name = true;
  // Only the flag: the data is not encrypted, as a reader must refuse before reading it.
  bool encrypted = false;
  // Sizes and CRC follow the data in a descriptor instead of the local header.
  bool dataDescriptor = false;
  // The uncompressed size the entry declares, when it is not the content's.
  std::optional<std::uint32_t> declaredSize = std::nullopt;
  // The Unix permission bits recorded for the entry, when not the usual 0644 or 0755.
  std::optional<std::uint32_t> permissions = std::nullopt;
  // The modification time, recorded as Info-ZIP does: in the DOS fields (local time, even
  // seconds) and exactly in an extended timestamp field. Without it, the DOS time 1980-01-01.
  std::optional<std::time_t> modified = std::nullopt;
  // A Unicode path field (as Info-ZIP writes beside a name in another encoding) holding this
  // UTF-8 name, and the checksum of the name it stands for, when given.
  std::optional<std::string> unicodePath = std::nullopt;
  // The compression method recorded. The content is written as it is, so another method than 0
  // (stored) only makes an archive whose data no reader can unpack.
  std::uint16_t method = 0;
};

// Writes a ZIP archive holding `entries` to `location`.
void writeZip(const std::filesystem::path& location, const std::vector<ZipEntry>& entries);

// Writes an archive of another format that libarchive can write ("ustar", "cpio", "7zip",
// "mtree", ...) holding one file per name, whatever `location` is called.
void writeArchiveInFormat(const std::filesystem::path& location, const std::string& format,
                          const std::vector<std::string>& names);

}  // namespace pairwell::testing
