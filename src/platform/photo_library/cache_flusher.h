#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "scan/unique_fd.h"

namespace pairwell::photos {

// Asks the disk, on a thread of its own, to make what has reached it durable while the caller
// goes on writing. A disk (or the host of a virtual one) that holds written data in a cache of
// its own otherwise empties all of it in the final flush, after the last byte is copied; emptied
// as the copying goes, the final flush finds little left.
//
// Only ever a head start: the caller still flushes at the end and sees any error there.
class CacheFlusher {
 public:
  CacheFlusher() = default;
  CacheFlusher(const CacheFlusher&) = delete;
  CacheFlusher& operator=(const CacheFlusher&) = delete;
  // Waits for a flush under way.
  ~CacheFlusher();

  // Starts flushing the file `fd` (its data, then the disk's cache) unless a flush is still under
  // way; whether it started. `fd` may be closed meanwhile.
  bool flushSoon(int fd);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  UniqueFd next_;
  bool busy_ = false;
  bool closing_ = false;
  std::thread thread_;
};

}  // namespace pairwell::photos
