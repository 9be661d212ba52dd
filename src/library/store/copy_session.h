#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cancellation.h"
#include "base/file_location.h"
#include "base/progress.h"
#include "base/stop_check.h"
#include "base/thread_pool.h"
#include "base/unique_fd.h"
#include "library/store/cache_flusher.h"
#include "library/store/content_digest.h"
#include "library/store/source_opening.h"

namespace pairwell::photos {

// What a file placed in a staging folder is.
struct StagedFile {
  ino_t inode = 0;
  std::uint64_t size = 0;
};

// The file work of one change set: copying, linking, digesting and comparing, with one reusable
// buffer, progress in bytes and the set's cancellation checked between pieces of at most 1 MiB,
// so even a big file stops quickly.
//
// Data it writes (or links) is started on its way to the disk at once, and once more than a few
// dozen MiB are on their way it waits for the oldest: the final flush of the set stays short and
// a cancellation never waits behind gigabytes of writeback. Every few dozen MiB the disk is also
// asked, on another thread, to make what it has so far durable.
class CopySession {
 public:
  // `progress` hears ProgressStep::writing with `totalBytes`; `stop` is asked between pieces; the
  // disk's cache is emptied on `workers` as the copying goes (never, when there are none).
  // Failures to write name `destination`, where the copies go (the photo library).
  CopySession(ProgressHandler progress, std::uint64_t totalBytes, StopCheck stop,
              ThreadPool* workers = nullptr, FileLocation destination = {});

  // Copies `source` from its start into a new file `name` in the open folder `folder`, byte for
  // byte, feeding `digest`, and keeps its modification time. The new file gets the usual mode of
  // a new file. Throws Error, or Cancelled; a partial copy is left for the caller.
  StagedFile copyInto(OpenSource& source, int folder, const std::string& name,
                      ContentDigest& digest);

  // Gives `source` a second name `name` in `folder` instead of copying it, when it is a regular
  // file of this user's with no other name, on the same file system, that `source.location`
  // names without a symbolic link; then reads it into `digest` and gives it the usual mode of a
  // new file. Nothing when it cannot be linked (the caller copies instead).
  std::optional<StagedFile> linkInto(OpenSource& source, int folder, const std::string& name,
                                     ContentDigest& digest);

  // Reads all of `source` into `digest`, showing every piece to `alsoSee` when it is set;
  // returns its size.
  std::uint64_t digestOf(OpenSource& source, ContentDigest& digest,
                         const std::function<void(std::string_view)>& alsoSee = {});

  // Whether the open files `one` and `other` hold the same bytes.
  bool sameBytes(int one, int other);

  // Counts bytes that need no more work (a pair that is already in the library) as done.
  void skip(std::uint64_t bytes);

  // Waits until everything started on its way to the disk has arrived, checking for
  // cancellation between files.
  void finishWriteback();

  // Throws Cancelled once `stop` says to stop.
  void throwIfCancelled() const;

 private:
  struct Outstanding {
    UniqueFd fd;  // a duplicate, so the file may be closed meanwhile
    int origin;   // the descriptor it duplicates
    std::uint64_t offset;
    std::uint64_t length;
  };

  // Reads `source` from its start in pieces into the buffer and hands each, with its offset, to
  // `use`; returns the number of bytes read.
  std::uint64_t readPieces(OpenSource& source,
                           const std::function<void(std::string_view, std::uint64_t)>& use);
  void advance(std::uint64_t bytes);
  void report(bool force);
  // Starts writing [offset, offset + length) of `fd` out and keeps the window of bytes on
  // their way bounded.
  void startWriteback(int fd, std::uint64_t offset, std::uint64_t length);
  void waitForOldest();

  ProgressHandler progress_;
  std::uint64_t total_;
  std::uint64_t done_ = 0;
  std::chrono::steady_clock::time_point lastReport_{};
  StopCheck stop_;
  std::vector<char> buffer_;
  std::deque<Outstanding> outstanding_;
  std::uint64_t outstandingBytes_ = 0;
  std::uint64_t sinceCacheFlush_ = 0;
  CacheFlusher flusher_;
  FileLocation destination_;
};

// The mode a file this process creates gets: 0666 without the bits of the process's umask.
mode_t newFileMode();

}  // namespace pairwell::photos
