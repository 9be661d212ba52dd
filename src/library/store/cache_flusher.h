#pragma once

#include <memory>

#include "base/thread_pool.h"

namespace pairwell::photos {

// Asks the disk, on a worker of the pool, to make what has reached it durable while the caller
// goes on writing. A disk (or the host of a virtual one) that holds written data in a cache of
// its own otherwise empties all of it in the final flush, after the last byte is copied; emptied
// as the copying goes, the final flush finds little left.
//
// Only ever a head start: the caller still flushes at the end and sees any error there.
class CacheFlusher {
 public:
  // Flushes on `workers`; nothing: never (the final flush does it all).
  explicit CacheFlusher(ThreadPool* workers) : workers_(workers) {}
  // Waits for the flush in flight.
  ~CacheFlusher();
  CacheFlusher(const CacheFlusher&) = delete;
  CacheFlusher& operator=(const CacheFlusher&) = delete;

  // Starts flushing the file `fd` (its data, then the disk's cache) unless a flush is still under
  // way; whether it started. `fd` may be closed meanwhile.
  bool flushSoon(int fd);

 private:
  ThreadPool* workers_;
  std::shared_ptr<ThreadPool::Job> flushing_;
};

}  // namespace pairwell::photos
