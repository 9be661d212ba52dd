#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scan/file_location.h"

namespace pairwell {

// A content identifier: 36 characters, hexadecimal groups of 8-4-4-4-12 joined by hyphens, letters
// in upper case.
using ContentIdentifier = std::string;

// The first UUID-shaped text in the bytes of the file `in`, upper-cased; nothing when there is none
// or the file cannot be read. Only regular files are read (a FIFO or a device never blocks the
// scan); the file is read in bounded pieces and only up to the first match.
std::optional<ContentIdentifier> embeddedIdentifier(const FileLocation& in);
std::optional<ContentIdentifier> embeddedIdentifier(const char* path);

// `embeddedIdentifier` of every path, in the same order. Files are read in parallel, each
// exactly once.
std::vector<std::optional<ContentIdentifier>> embeddedIdentifiers(
    const std::vector<const char*>& paths);

// The offset of the leftmost UUID-shaped text lying wholly inside `bytes`, or npos.
std::size_t findIdentifier(std::string_view bytes);

}  // namespace pairwell
