#include "library/store/cache_flusher.h"

#include <fcntl.h>
#include <unistd.h>

#include "base/unique_fd.h"

namespace pairwell::photos {

CacheFlusher::~CacheFlusher() {
  if (flushing_) {
    flushing_->wait();
  }
}

bool CacheFlusher::flushSoon(int fd) {
  if (workers_ == nullptr || (flushing_ && !flushing_->done())) {
    return false;
  }
  auto copy = std::make_shared<UniqueFd>(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!copy->valid()) {
    return false;
  }
  // A failure shows again in the caller's final flush, which reports it.
  flushing_ = workers_->submit([copy] { (void)::fdatasync(copy->get()); });
  return true;
}

}  // namespace pairwell::photos
