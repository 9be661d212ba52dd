#include "scan/content_identifier.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

namespace pairwell {
namespace {

constexpr std::size_t identifierLength = 36;
constexpr std::size_t firstHyphen = 8;
constexpr std::array<std::size_t, 4> hyphenOffsets{8, 13, 18, 23};

// Reads land on page-aligned addresses: the kernel copies into an aligned buffer far faster.
constexpr std::size_t pageSize = 4096;
// Photos usually carry their identifier in the first kilobytes, so the first read is small; later
// reads grow to amortise the system calls over a movie's length.
constexpr std::size_t firstReadSize = 16 * 1024;
constexpr std::size_t largestReadSize = 256 * 1024;

constexpr std::array<bool, 256> hexDigitTable = [] {
  std::array<bool, 256> table{};
  for (char c : std::string_view("0123456789abcdefABCDEF")) {
    table[static_cast<unsigned char>(c)] = true;
  }
  return table;
}();

bool isHexDigit(char c) {
  return hexDigitTable[static_cast<unsigned char>(c)];
}

bool isIdentifierAt(const char* start) {
  for (std::size_t i = 0; i < identifierLength; ++i) {
    bool hyphenHere = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphenHere ? start[i] != '-' : !isHexDigit(start[i])) {
      return false;
    }
  }
  return true;
}

ContentIdentifier upperCased(const char* start) {
  ContentIdentifier identifier(start, identifierLength);
  for (char& c : identifier) {
    if (c >= 'a' && c <= 'f') {
      c = static_cast<char>(c - 32);
    }
  }
  return identifier;
}

// One page of room in front of the read area holds the tail of the previous piece, so a match that
// straddles two reads is still found while every read lands on a page boundary.
class ReadBuffer {
 public:
  ReadBuffer()
      : memory_(static_cast<char*>(std::aligned_alloc(pageSize, pageSize + largestReadSize))) {}
  ~ReadBuffer() { std::free(memory_); }
  ReadBuffer(const ReadBuffer&) = delete;
  ReadBuffer& operator=(const ReadBuffer&) = delete;

  bool usable() const { return memory_ != nullptr; }
  char* readArea() const { return memory_ + pageSize; }

 private:
  char* memory_;
};

ssize_t readSome(int descriptor, char* into, std::size_t size) {
  for (;;) {
    ssize_t count = ::read(descriptor, into, size);
    if (count >= 0 || errno != EINTR) {
      return count;
    }
  }
}

std::optional<ContentIdentifier> searchFile(int descriptor, const ReadBuffer& buffer) {
  char* readArea = buffer.readArea();
  std::size_t carried = 0;
  std::size_t readSize = firstReadSize;
  for (;;) {
    ssize_t count = readSome(descriptor, readArea, readSize);
    if (count <= 0) {
      return std::nullopt;
    }
    std::string_view window(readArea - carried, carried + static_cast<std::size_t>(count));
    std::size_t offset = findIdentifier(window);
    if (offset != std::string_view::npos) {
      return upperCased(window.data() + offset);
    }
    // A match may begin in the last 35 bytes and end in the next piece.
    carried = std::min(window.size(), identifierLength - 1);
    std::memmove(readArea - carried, window.data() + window.size() - carried, carried);
    readSize = std::min(readSize * 4, largestReadSize);
  }
}

thread_local ReadBuffer threadBuffer;

}  // namespace

std::size_t findIdentifier(std::string_view bytes) {
  if (bytes.size() < identifierLength) {
    return std::string_view::npos;
  }
  const char* begin = bytes.data();
  const char* lastStart = begin + bytes.size() - identifierLength;
  // Every match has a hyphen eight bytes in; hyphens are rare in media data, so looking for them
  // with memchr skips almost everything.
  const char* hyphen = begin + firstHyphen;
  const char* lastHyphen = lastStart + firstHyphen;
  while (hyphen <= lastHyphen) {
    hyphen = static_cast<const char*>(
        std::memchr(hyphen, '-', static_cast<std::size_t>(lastHyphen - hyphen) + 1));
    if (hyphen == nullptr) {
      break;
    }
    if (hyphen[hyphenOffsets[1] - firstHyphen] == '-' && isIdentifierAt(hyphen - firstHyphen)) {
      return static_cast<std::size_t>(hyphen - firstHyphen - begin);
    }
    ++hyphen;
  }
  return std::string_view::npos;
}

std::optional<ContentIdentifier> embeddedIdentifier(const FileLocation& in) {
  return embeddedIdentifier(in.c_str());
}

std::optional<ContentIdentifier> embeddedIdentifier(const char* path) {
  // Non-blocking, so opening a FIFO never waits for a writer; only regular files are then read.
  int descriptor = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (descriptor < 0) {
    return std::nullopt;
  }
  std::optional<ContentIdentifier> identifier;
  struct stat status {};
  if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && threadBuffer.usable()) {
    if (status.st_size > static_cast<off_t>(largestReadSize)) {
      ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    identifier = searchFile(descriptor, threadBuffer);
  }
  ::close(descriptor);
  return identifier;
}

std::vector<std::optional<ContentIdentifier>> embeddedIdentifiers(
    const std::vector<const char*>& paths) {
  std::vector<std::optional<ContentIdentifier>> identifiers(paths.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < paths.size(); i = next++) {
      identifiers[i] = embeddedIdentifier(paths[i]);
    }
  };
  std::size_t helpers =
      std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), 4) - 1;
  helpers = std::min(helpers, paths.size() / 2);
  {
    std::vector<std::jthread> threads;
    try {
      for (std::size_t i = 0; i < helpers; ++i) {
        threads.emplace_back(work);
      }
    } catch (const std::system_error&) {
      // Fewer threads only make the scan slower.
    }
    work();
  }
  return identifiers;
}

}  // namespace pairwell
