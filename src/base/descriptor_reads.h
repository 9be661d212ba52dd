#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Reading a file open as a descriptor with pread: the descriptor's own offset stays where it was,
// so readers can share it.
namespace pairwell {

// Reads up to `size` bytes at `offset` of the file open as `fd` into `into`, going on after
// interruptions and short reads: fewer only at the end of the file. Nothing when the system fails,
// with errno saying why. Safe in callbacks of C libraries, which must not throw.
std::optional<std::size_t> readAt(int fd, void* into, std::size_t size,
                                  std::int64_t offset) noexcept;

// The size of the file open as `fd`; nothing when the system cannot tell, with errno saying why.
std::optional<std::int64_t> fileSize(int fd) noexcept;

// Reads a file of a known size through a window of it kept in memory. Parsers of boxes and tags
// read a few bytes at a time: most of their reads are then served without a system call, while a
// large read goes to the file directly.
class WindowedReads {
 public:
  WindowedReads(int fd, std::int64_t size);

  // Reads exactly `size` bytes at `offset`. False when the file ends before, or when the system
  // fails; systemError() then says why.
  bool read(void* into, std::size_t size, std::int64_t offset) noexcept;

  std::int64_t size() const { return size_; }
  // The errno of the last read the system failed; 0 when none did.
  int systemError() const { return systemError_; }

 private:
  static constexpr std::size_t kWindowSize = 16 << 10;

  int fd_;
  std::int64_t size_;
  std::vector<unsigned char> window_;
  std::int64_t windowStart_ = 0;
  int systemError_ = 0;
};

}  // namespace pairwell
