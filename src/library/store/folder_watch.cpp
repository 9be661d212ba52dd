#include "library/store/folder_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pairwell::photos {

FolderWatch::FolderWatch(int folder) : watch_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
  std::string path = "/proc/self/fd/" + std::to_string(folder);
  if (watch_.valid() &&
      ::inotify_add_watch(watch_.get(), path.c_str(),
                          IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR) < 0) {
    watch_.reset();
  }
}

bool FolderWatch::sawOnly(const std::unordered_set<std::string>& arrivals) {
  if (!watch_.valid()) {
    return false;
  }
  alignas(inotify_event) char buffer[64 * 1024];
  while (true) {
    ssize_t got = ::read(watch_.get(), buffer, sizeof buffer);
    if (got <= 0) {
      // Read empty (EAGAIN): everything so far was looked at.
      return got < 0 && errno == EAGAIN;
    }
    for (char* at = buffer; at < buffer + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      at += sizeof(inotify_event) + event->len;
      if ((event->mask & IN_Q_OVERFLOW) != 0) {
        return false;
      }
      if ((event->mask & IN_IGNORED) != 0) {
        continue;
      }
      bool arrival =
          (event->mask & IN_MOVED_TO) != 0 && event->len > 0 &&
          arrivals.contains(std::string(event->name, ::strnlen(event->name, event->len)));
      if (!arrival) {
        return false;
      }
    }
  }
}

}  // namespace pairwell::photos
