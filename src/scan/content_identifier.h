#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/cancellation.h"
#include "base/file_location.h"
#include "base/progress.h"
#include "base/thread_pool.h"

namespace pairwell {

// A content identifier: 36 characters, hexadecimal groups of 8-4-4-4-12 joined by hyphens, letters
// in upper case.
using ContentIdentifier = std::string;

// Identifiers already found for some files (for example while unpacking them), keyed by the
// file's standardised path: nothing when the file has been seen whole and carries none.
using KnownIdentifiers = std::unordered_map<std::string, std::optional<ContentIdentifier>>;

// The first UUID-shaped text in the bytes of the file `in`, upper-cased; nothing when there is none
// or the file cannot be read. Only regular files are read (a FIFO or a device never blocks the
// scan), at any depth; the file is read in bounded pieces and only up to the first match.
std::optional<ContentIdentifier> embeddedIdentifier(const FileLocation& in);
std::optional<ContentIdentifier> embeddedIdentifier(const char* path);
// The same for the open file `descriptor`, read from where it stands.
std::optional<ContentIdentifier> embeddedIdentifierOf(int descriptor);

// How `embeddedIdentifiers` reads.
struct IdentifierReading {
  // Files whose identifier is known already and need no reading.
  const KnownIdentifiers* known = nullptr;
  // Hears ProgressStep::reading in files read of files to read, from the reading threads, one
  // report at a time.
  ProgressHandler progress;
  // Once requested, reading stops within one piece of a file and Cancelled is thrown.
  const Cancellation* cancellation = nullptr;
  // Where files are read beside the calling thread; nothing: on the calling thread alone.
  ThreadPool* workers = nullptr;
};

// `embeddedIdentifier` of every path, in the same order. Files are read in parallel, each
// exactly once.
std::vector<std::optional<ContentIdentifier>> embeddedIdentifiers(
    const std::vector<const char*>& paths, const IdentifierReading& reading = {});

// The offset of the leftmost UUID-shaped text lying wholly inside `bytes`, or npos.
std::size_t findIdentifier(std::string_view bytes);

// Finds the first identifier in bytes that arrive in pieces, as `embeddedIdentifier` finds it in a
// whole file: a match may straddle pieces.
class IdentifierSearch {
 public:
  // Looks at the next piece; does nothing once an identifier has been found.
  void feed(std::string_view piece);
  // The identifier, upper-cased, when one has been found.
  const std::optional<ContentIdentifier>& result() const { return found_; }

 private:
  static constexpr std::size_t kTail = 35;
  char tail_[kTail] = {};
  std::size_t tailSize_ = 0;
  std::optional<ContentIdentifier> found_;
};

}  // namespace pairwell
