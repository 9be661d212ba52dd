/*
 * Reads a caller's open file by asking fstat for its size, then making one positioned read from
 * offset zero. Failures of either step throw an Error quoting the file's display name.
 */
#include "export/descriptor_reading.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "base/descriptor_reads.h"
#include "base/error.h"

namespace pairwell::exporting {

std::uint64_t sizeOf(const OpenedFile& file) {
  struct stat status {};
  if (::fstat(file.fd, &status) != 0) {
    throwSystemError(errno, "无法读取" + inQuotes(file.displayName));
  }
  return static_cast<std::uint64_t>(status.st_size);
}

std::string wholeFile(const OpenedFile& file) {
  // The buffer is sized from fstat, so no more bytes than that are asked for.
  std::string bytes(sizeOf(file), '\0');
  std::optional<std::size_t> got = readAt(file.fd, bytes.data(), bytes.size(), 0);
  if (!got) {
    throwSystemError(errno, "无法读取" + inQuotes(file.displayName));
  }
  // A file that shrank meanwhile is taken as it is now.
  bytes.resize(*got);
  return bytes;
}

}  // namespace pairwell::exporting
