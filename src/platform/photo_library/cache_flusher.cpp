#include "platform/photo_library/cache_flusher.h"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>
#include <utility>

namespace pairwell::photos {

CacheFlusher::~CacheFlusher() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) {
    thread_.join();
  }
}

bool CacheFlusher::flushSoon(int fd) {
  std::unique_lock lock(mutex_);
  if (busy_) {
    return false;
  }
  UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!copy.valid()) {
    return false;
  }
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread(&CacheFlusher::run, this);
    } catch (const std::system_error&) {
      // Without a thread the final flush does all of it, as it would anyway.
      return false;
    }
  }
  next_ = std::move(copy);
  busy_ = true;
  lock.unlock();
  wake_.notify_one();
  return true;
}

void CacheFlusher::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return closing_ || next_.valid(); });
    if (closing_) {
      // A flush not yet begun is left to the caller's final one.
      return;
    }
    UniqueFd file = std::move(next_);
    lock.unlock();
    // A failure shows again in the caller's final flush, which reports it.
    (void)::fdatasync(file.get());
    file.reset();
    lock.lock();
    busy_ = false;
  }
}

}  // namespace pairwell::photos
