#pragma once

#include <cstdint>
#include <string>

#include "export/opened_file.h"

// Reading a caller's open file whole, with pread, which leaves the descriptor's offset alone.
namespace pairwell::exporting {

// The size of `file` now. Throws Error naming it when the system cannot tell.
std::uint64_t sizeOf(const OpenedFile& file);

// Every byte of `file`. Throws Error naming it when it cannot be read.
std::string wholeFile(const OpenedFile& file);

}  // namespace pairwell::exporting
