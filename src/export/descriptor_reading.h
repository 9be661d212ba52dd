#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>

#include "export/opened_file.h"

// Reading a caller's open file with pread, which leaves the descriptor's offset alone.
namespace pairwell::exporting {

// Fills `into` from `offset` of the file open as `fd`, going on after interruptions and short
// reads; stops early only at the end of the file. The number of bytes read, or -errno when the
// system fails. For callbacks of C libraries, which must not throw.
ssize_t readAt(int fd, std::uint64_t offset, std::span<std::uint8_t> into) noexcept;

// The size of `file` now. Throws Error naming it when the system cannot tell.
std::uint64_t sizeOf(const OpenedFile& file);

// Every byte of `file`. Throws Error naming it when it cannot be read.
std::string wholeFile(const OpenedFile& file);

}  // namespace pairwell::exporting
