#include "support/zip_writer.h"

#include <array>
#include <cstdint>
#include <fstream>

namespace pairwell::testing {
namespace {

std::uint32_t crc32(const std::string& bytes) {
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

std::uint32_t unixMode(ZipEntry::Type type) {
  switch (type) {
    case ZipEntry::Type::folder:
      return 040755;
    case ZipEntry::Type::symbolicLink:
      return 0120777;
    case ZipEntry::Type::file:
      break;
  }
  return 0100644;
}

}  // namespace

void writeZip(const std::filesystem::path& location, const std::vector<ZipEntry>& entries) {
  std::string archive;
  std::string directory;
  for (const ZipEntry& entry : entries) {
    auto offset = static_cast<std::uint32_t>(archive.size());
    std::uint32_t crc = crc32(entry.content);
    auto size = static_cast<std::uint32_t>(entry.content.size());
    auto nameLength = static_cast<std::uint32_t>(entry.name.size());
    const std::uint32_t utf8Names = 1u << 11;

    put32(archive, 0x04034b50);
    put16(archive, 10);
    put16(archive, utf8Names);
    put16(archive, 0);  // stored
    put16(archive, 0);
    put16(archive, 0x21);  // 1980-01-01
    put32(archive, crc);
    put32(archive, size);
    put32(archive, size);
    put16(archive, nameLength);
    put16(archive, 0);
    archive += entry.name;
    archive += entry.content;

    put32(directory, 0x02014b50);
    put16(directory, (3u << 8) | 20);  // made on Unix, so the mode below counts
    put16(directory, 10);
    put16(directory, utf8Names);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0x21);
    put32(directory, crc);
    put32(directory, size);
    put32(directory, size);
    put16(directory, nameLength);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put32(directory, unixMode(entry.type) << 16);
    put32(directory, offset);
    directory += entry.name;
  }
  auto directoryOffset = static_cast<std::uint32_t>(archive.size());
  archive += directory;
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

}  // namespace pairwell::testing
