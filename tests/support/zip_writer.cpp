/*
 * Writes ZIP archives byte by byte, so every header field can be shaped, and other archive formats
 * through libarchive. For each entry, writeZip appends a local header, name, extra fields, content
 * and an optional data descriptor while building the matching central directory record in a second
 * string; that directory and its end record follow the last entry. Content is stored as given,
 * whatever method is declared.
 */
#include "support/zip_writer.h"

#include <archive.h>
#include <archive_entry.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <utility>

namespace pairwell::testing {
namespace {

std::uint32_t crc32(const std::string& bytes) {
  // The standard CRC-32 table that ZIP uses, built once on the first call.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> values{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) {
        c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      }
      values[i] = c;
    }
    return values;
  }();
  // Starts at all ones and is inverted at the end, as ZIP's CRC-32 is; an empty string gives 0.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  }
  return crc ^ 0xFFFFFFFFu;
}

void put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

std::uint32_t unixMode(const ZipEntry& entry) {
  switch (entry.type) {
    case ZipEntry::Type::folder:
      // The file type bits sit above the permission bits as in st_mode: a folder with default
      // permissions gives 040755.
      return 040000 | entry.permissions.value_or(0755);
    case ZipEntry::Type::symbolicLink:
      return 0120000 | entry.permissions.value_or(0777);
    case ZipEntry::Type::file:
      break;
  }
  return 0100000 | entry.permissions.value_or(0644);
}

std::uint32_t flagsOf(const ZipEntry& entry) {
  // Bit 0 marks encryption, bit 3 a data descriptor after the data, and bit 11 a UTF-8 name.
  return (entry.encrypted ? 1u : 0u) | (entry.dataDescriptor ? 1u << 3 : 0u) |
         (entry.utf8Name ? 1u << 11 : 0u);
}

// The DOS time and date fields for `time` in the local time zone, as ZIP records them.
std::pair<std::uint32_t, std::uint32_t> dosTimeAndDate(std::optional<std::time_t> time) {
  if (!time) {
    return {0, 0x21};  // 1980-01-01 00:00
  }
  std::tm local{};
  ::localtime_r(&*time, &local);
  // DOS time keeps seconds in 5 bits, hence the halving: 14:30:46 gives 14<<11 | 30<<5 | 23.
  auto dosTime =
      static_cast<std::uint32_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
  // DOS years count from 1980 and tm_year from 1900, hence the 80.
  auto dosDate = static_cast<std::uint32_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 |
                                            local.tm_mday);
  return {dosTime, dosDate};
}

std::string extraFieldsOf(const ZipEntry& entry) {
  std::string extra;
  if (entry.modified) {
    // The extended timestamp field: 5 bytes of data, a flag byte and a 32-bit Unix time.
    put16(extra, 0x5455);
    put16(extra, 5);
    extra += '\x01';  // the modification time follows
    put32(extra, static_cast<std::uint32_t>(*entry.modified));
  }
  if (entry.unicodePath) {
    // The Unicode path field holds a version byte, the CRC-32 of the plain name it replaces, then
    // the UTF-8 path, hence a size of 5 plus its length.
    put16(extra, 0x7075);
    put16(extra, static_cast<std::uint32_t>(5 + entry.unicodePath->size()));
    extra += '\x01';
    put32(extra, crc32(entry.name));
    extra += *entry.unicodePath;
  }
  return extra;
}

}  // namespace

void writeZip(const std::filesystem::path& location, const std::vector<ZipEntry>& entries) {
  std::string archive;
  std::string directory;
  for (const ZipEntry& entry : entries) {
    // Where this local header starts, which the central directory record needs to find it.
    auto offset = static_cast<std::uint32_t>(archive.size());
    std::uint32_t crc = crc32(entry.content);
    auto size = static_cast<std::uint32_t>(entry.content.size());
    std::uint32_t declared = entry.declaredSize.value_or(size);
    auto nameLength = static_cast<std::uint32_t>(entry.name.size());
    std::uint32_t flags = flagsOf(entry);
    auto [dosTime, dosDate] = dosTimeAndDate(entry.modified);
    std::string extra = extraFieldsOf(entry);

    put32(archive, 0x04034b50);
    put16(archive, 10);
    put16(archive, flags);
    put16(archive, entry.method);
    put16(archive, dosTime);
    put16(archive, dosDate);
    // With a data descriptor the local header leaves CRC and sizes at zero, and the descriptor
    // after the content carries them.
    put32(archive, entry.dataDescriptor ? 0 : crc);
    put32(archive, entry.dataDescriptor ? 0 : size);
    // declaredSize, when set, stands in for the uncompressed size in every header, while the
    // compressed size stays the real length.
    put32(archive, entry.dataDescriptor ? 0 : declared);
    put16(archive, nameLength);
    put16(archive, static_cast<std::uint32_t>(extra.size()));
    archive += entry.name;
    archive += extra;
    archive += entry.content;
    if (entry.dataDescriptor) {
      put32(archive, 0x08074b50);
      put32(archive, crc);
      put32(archive, size);
      put32(archive, declared);
    }

    put32(directory, 0x02014b50);
    put16(directory, (3u << 8) | 20);  // made on Unix, so the mode below counts
    put16(directory, 10);
    put16(directory, flags);
    put16(directory, entry.method);
    put16(directory, dosTime);
    put16(directory, dosDate);
    put32(directory, crc);
    put32(directory, size);
    put32(directory, declared);
    put16(directory, nameLength);
    put16(directory, static_cast<std::uint32_t>(extra.size()));
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    // The Unix mode goes in the upper 16 bits of the external attributes.
    put32(directory, unixMode(entry) << 16);
    put32(directory, offset);
    directory += entry.name;
    directory += extra;
  }
  auto directoryOffset = static_cast<std::uint32_t>(archive.size());
  archive += directory;
  // The end record counts the entries on this disk and in all, then gives the directory's size and
  // start; the final 0 is an empty comment.
  put32(archive, 0x06054b50);
  put16(archive, 0);
  put16(archive, 0);
  put16(archive, static_cast<std::uint32_t>(entries.size()));
  put16(archive, static_cast<std::uint32_t>(entries.size()));
  put32(archive, static_cast<std::uint32_t>(directory.size()));
  put32(archive, directoryOffset);
  put16(archive, 0);
  std::ofstream(location, std::ios::binary)
      .write(archive.data(), static_cast<std::streamsize>(archive.size()));
}

void writeArchiveInFormat(const std::filesystem::path& location, const std::string& format,
                          const std::vector<std::string>& names) {
  struct archive* writer = archive_write_new();
  archive_write_set_format_by_name(writer, format.c_str());
  archive_write_open_filename(writer, location.c_str());
  for (const std::string& name : names) {
    // Each entry's content is its name after "content of ", which lets entries be told apart when
    // read back.
    const std::string content = "content of " + name;
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(content.size()));
    archive_write_header(writer, entry);
    archive_write_data(writer, content.data(), content.size());
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
}

}  // namespace pairwell::testing
