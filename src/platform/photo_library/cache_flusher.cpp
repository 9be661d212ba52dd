#include "platform/photo_library/cache_flusher.h"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

namespace pairwell::photos {

bool CacheFlusher::flushSoon(int fd) {
  if (busy_.exchange(true)) {
    return false;
  }
  int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    busy_ = false;
    return false;
  }
  try {
    if (!thread_) {
      thread_.emplace(1);
    }
    thread_->async([this, copy] {
      // A failure shows again in the caller's final flush, which reports it.
      (void)::fdatasync(copy);
      ::close(copy);
      busy_ = false;
    });
  } catch (const std::system_error&) {
    // Without a thread the final flush does all of it, as it would anyway.
    ::close(copy);
    busy_ = false;
    return false;
  }
  return true;
}

}  // namespace pairwell::photos
