#include "export/descriptor_reading.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/error.h"

namespace pairwell::exporting {

ssize_t readAt(int fd, std::uint64_t offset, std::span<std::uint8_t> into) noexcept {
  std::size_t done = 0;
  while (done < into.size()) {
    ssize_t got =
        ::pread(fd, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return -errno;
    }
    if (got == 0) {
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

std::uint64_t sizeOf(const OpenedFile& file) {
  struct stat status {};
  if (::fstat(file.fd, &status) != 0) {
    throwSystemError(errno, "无法读取" + inQuotes(file.displayName));
  }
  return static_cast<std::uint64_t>(status.st_size);
}

std::string wholeFile(const OpenedFile& file) {
  std::string bytes(sizeOf(file), '\0');
  std::span<std::uint8_t> area(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
  ssize_t got = readAt(file.fd, 0, area);
  if (got < 0) {
    throwSystemError(static_cast<int>(-got), "无法读取" + inQuotes(file.displayName));
  }
  // A file that shrank meanwhile is taken as it is now.
  bytes.resize(static_cast<std::size_t>(got));
  return bytes;
}

}  // namespace pairwell::exporting
