/*
 * Builds exact positioned reads on pread, and a WindowedReads that serves small reads from one
 * cached block. The errno of its last failed read is kept for systemError().
 */
#include "base/descriptor_reads.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace pairwell {

std::optional<std::size_t> readAt(int fd, void* into, std::size_t size,
                                  std::int64_t offset) noexcept {
  auto* bytes = static_cast<unsigned char*>(into);
  std::size_t done = 0;
  while (done < size) {
    ssize_t got = ::pread(fd, bytes + done, size - done,
                          static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (got < 0) {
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

std::optional<std::int64_t> fileSize(int fd) noexcept {
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    return std::nullopt;
  }
  return status.st_size;
}

WindowedReads::WindowedReads(int fd, std::int64_t size) : fd_(fd), size_(size) {}

bool WindowedReads::read(void* into, std::size_t size, std::int64_t offset) noexcept {
  // size is checked first, so size_ minus size cannot go below zero; with size_ 100 and size 40,
  // an offset of 70 is refused because it is over 60.
  if (offset < 0 || size > static_cast<std::size_t>(size_) ||
      offset > size_ - static_cast<std::int64_t>(size)) {
    return false;
  }
  auto end = [](std::int64_t start, std::size_t length) {
    return start + static_cast<std::int64_t>(length);
  };
  // The window starts empty at 0, so before the first fill only reads of 0 bytes at offset 0 are
  // served here.
  if (offset >= windowStart_ && end(offset, size) <= end(windowStart_, window_.size())) {
    std::memcpy(into, window_.data() + (offset - windowStart_), size);
    return true;
  }
  // Reads over 8 KiB bypass the window and leave it as it was.
  if (size > kWindowSize / 2) {
    std::optional<std::size_t> got = readAt(fd_, into, size, offset);
    if (!got) {
      systemError_ = errno;
    }
    return got && *got == size;
  }
  try {
    window_.resize(kWindowSize);
  } catch (const std::bad_alloc&) {
    systemError_ = ENOMEM;
    return false;
  }
  std::optional<std::size_t> got = readAt(fd_, window_.data(), kWindowSize, offset);
  if (!got) {
    systemError_ = errno;
  }
  // Near the end of the file the window holds only what was read; on a failure it becomes empty.
  window_.resize(got.value_or(0));
  windowStart_ = offset;
  // A window that is too short after the file ended leaves systemError_ unchanged.
  if (window_.size() < size) {
    return false;
  }
  std::memcpy(into, window_.data(), size);
  return true;
}

}  // namespace pairwell
