#pragma once

#include <atomic>
#include <optional>

#include "platform/queues/global_queue.h"

namespace pairwell::photos {

// Asks the disk, on a thread of its own, to make what has reached it durable while the caller
// goes on writing. A disk (or the host of a virtual one) that holds written data in a cache of
// its own otherwise empties all of it in the final flush, after the last byte is copied; emptied
// as the copying goes, the final flush finds little left.
//
// Only ever a head start: the caller still flushes at the end and sees any error there.
class CacheFlusher {
 public:
  // Starts flushing the file `fd` (its data, then the disk's cache) unless a flush is still under
  // way; whether it started. `fd` may be closed meanwhile. The flusher's destruction waits for
  // the flush.
  bool flushSoon(int fd);

 private:
  std::atomic<bool> busy_{false};
  // Started with the first flush.
  std::optional<queues::GlobalQueue> thread_;
};

}  // namespace pairwell::photos
