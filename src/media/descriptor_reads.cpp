/*
 * Wraps pread and fstat so the media readers can read at an offset without moving the descriptor's
 * own position, and learn a file's size.
 */
#include "media/descriptor_reads.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pairwell::media {

std::optional<std::size_t> readAt(int fd, void* into, std::size_t size, std::int64_t offset) {
  auto* bytes = static_cast<unsigned char*>(into);
  std::size_t done = 0;
  while (done < size) {
    ssize_t got = ::pread(fd, bytes + done, size - done,
                          static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (got < 0) {
      // A signal cut the call short before any byte came, so the same read is tried again.
      if (errno == EINTR) {
        continue;
      }
      return std::nullopt;
    }
    if (got == 0) {
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::optional<std::int64_t> fileSize(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    return std::nullopt;
  }
  return status.st_size;
}

}  // namespace pairwell::media
