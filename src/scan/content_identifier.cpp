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
#include <mutex>

#include "base/deep_path.h"
#include "base/progress_throttle.h"
#include "base/unique_fd.h"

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

// Reads until the first match, the end of the file, or a requested stop.
std::optional<ContentIdentifier> searchFile(int descriptor, const ReadBuffer& buffer,
                                            const Cancellation* cancellation) {
  char* readArea = buffer.readArea();
  std::size_t carried = 0;
  std::size_t readSize = firstReadSize;
  while (!stopRequested(cancellation)) {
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
  return std::nullopt;
}

thread_local ReadBuffer threadBuffer;

std::optional<ContentIdentifier> searchRegularFile(int descriptor,
                                                   const Cancellation* cancellation) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || !threadBuffer.usable()) {
    return std::nullopt;
  }
  if (status.st_size > static_cast<off_t>(largestReadSize)) {
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  return searchFile(descriptor, threadBuffer, cancellation);
}

std::optional<ContentIdentifier> readIdentifier(const char* path,
                                                const Cancellation* cancellation) {
  // Non-blocking, so opening a FIFO never waits for a writer; only regular files are then read.
  UniqueFd descriptor = openAtAnyDepth(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (!descriptor.valid()) {
    return std::nullopt;
  }
  return searchRegularFile(descriptor.get(), cancellation);
}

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
  return readIdentifier(path, nullptr);
}

std::optional<ContentIdentifier> embeddedIdentifierOf(int descriptor) {
  return searchRegularFile(descriptor, nullptr);
}

std::vector<std::optional<ContentIdentifier>> embeddedIdentifiers(
    const std::vector<const char*>& paths, const IdentifierReading& reading) {
  std::vector<std::optional<ContentIdentifier>> identifiers(paths.size());
  std::vector<std::size_t> toRead;
  toRead.reserve(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (reading.known != nullptr) {
      if (auto known = reading.known->find(paths[i]); known != reading.known->end()) {
        identifiers[i] = known->second;
        continue;
      }
    }
    toRead.push_back(i);
  }

  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> finished{0};
  // Readers report as they finish files, one at a time, at most a few hundred times a second.
  std::mutex reporting;
  ProgressThrottle throttle(reading.progress);
  auto report = [&](std::size_t done) {
    std::lock_guard lock(reporting);
    throttle.report(Progress{ProgressStep::reading, done, toRead.size()});
  };
  if (throttle.active()) {
    report(0);
  }
  auto work = [&] {
    for (std::size_t k = next++; k < toRead.size(); k = next++) {
      if (stopRequested(reading.cancellation)) {
        break;
      }
      identifiers[toRead[k]] = readIdentifier(paths[toRead[k]], reading.cancellation);
      std::size_t done = ++finished;
      if (throttle.active()) {
        report(done);
      }
    }
  };
  // Helpers on the pool read beside the calling thread; any that no worker took up by the time
  // the caller is done are run here (and find nothing left).
  std::size_t readers = std::min<std::size_t>(ThreadPool::parallelism(), 4);
  std::size_t helperCount =
      reading.workers == nullptr ? 0 : std::min(readers - 1, toRead.size() / 2);
  std::vector<std::shared_ptr<ThreadPool::Job>> helpers;
  helpers.reserve(helperCount);
  for (std::size_t i = 0; i < helperCount; ++i) {
    helpers.push_back(reading.workers->submit(work));
  }
  work();
  for (const auto& helper : helpers) {
    helper->wait();
  }
  throwIfRequested(reading.cancellation);
  return identifiers;
}

void IdentifierSearch::feed(std::string_view piece) {
  if (found_ || piece.empty()) {
    return;
  }
  if (tailSize_ > 0) {
    // Only a match that begins in the tail of what came before and ends in this piece fits here.
    char joint[2 * kTail];
    std::size_t head = std::min(piece.size(), kTail);
    std::memcpy(joint, tail_, tailSize_);
    std::memcpy(joint + tailSize_, piece.data(), head);
    std::size_t offset = findIdentifier(std::string_view(joint, tailSize_ + head));
    if (offset != std::string_view::npos) {
      found_ = upperCased(joint + offset);
      return;
    }
  }
  std::size_t offset = findIdentifier(piece);
  if (offset != std::string_view::npos) {
    found_ = upperCased(piece.data() + offset);
    return;
  }
  if (piece.size() >= kTail) {
    std::memcpy(tail_, piece.data() + piece.size() - kTail, kTail);
    tailSize_ = kTail;
  } else {
    std::size_t keep = std::min(tailSize_, kTail - piece.size());
    std::memmove(tail_, tail_ + tailSize_ - keep, keep);
    std::memcpy(tail_ + keep, piece.data(), piece.size());
    tailSize_ = keep + piece.size();
  }
}

}  // namespace pairwell
