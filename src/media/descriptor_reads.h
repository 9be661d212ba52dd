#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace pairwell::media {

// Reads up to `size` bytes at `offset` of the file open at `fd` into `into`, with pread: the
// descriptor's own file offset stays where it was, so readers can share it. Fewer bytes only at
// the end of the file; nothing when the system fails.
std::optional<std::size_t> readAt(int fd, void* into, std::size_t size, std::int64_t offset);

// The size of the file open at `fd`; nothing when the system cannot tell.
std::optional<std::int64_t> fileSize(int fd);

}  // namespace pairwell::media
