/*
 * Reports which watched folders changed other than by expected arrivals, using one nonblocking
 * inotify instance. `add` watches an open folder and records its watch descriptor in `keys_`;
 * `changedBeyond` drains every pending event and returns the descriptors of folders with
 * unexpected changes. Whenever it cannot tell, it returns all of `keys_`.
 */
#include "library/store/folder_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pairwell::photos {

FolderWatch::FolderWatch() : watch_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {}

int FolderWatch::add(int folder) {
  if (!watch_.valid()) {
    return -1;
  }
  // inotify_add_watch needs a path, so the open descriptor is named through /proc/self/fd; a
  // failed watch returns -1 and is not recorded.
  std::string path = "/proc/self/fd/" + std::to_string(folder);
  int key = ::inotify_add_watch(watch_.get(), path.c_str(),
                                IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR);
  if (key >= 0) {
    keys_.insert(key);
  }
  return key;
}

std::set<int> FolderWatch::changedBeyond(
    const std::map<int, std::unordered_set<std::string>>& arrivals) {
  if (!watch_.valid()) {
    return keys_;
  }
  std::set<int> changed;
  alignas(inotify_event) char buffer[64 * 1024];
  while (true) {
    ssize_t got = ::read(watch_.get(), buffer, sizeof buffer);
    if (got <= 0) {
      // Read empty (EAGAIN): everything so far was looked at.
      return got < 0 && errno == EAGAIN ? changed : keys_;
    }
    for (char* at = buffer; at < buffer + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      // Each record is the header plus `len` bytes of padded name.
      at += sizeof(inotify_event) + event->len;
      // An overflow means events were lost, so every watched folder counts as changed.
      if ((event->mask & IN_Q_OVERFLOW) != 0) {
        return keys_;
      }
      if ((event->mask & IN_IGNORED) != 0) {
        continue;
      }
      auto expected = arrivals.find(event->wd);
      // Only a create or move-in whose name is listed for that watch descriptor is excused;
      // strnlen trims the NUL padding within `len`.
      bool arrival =
          (event->mask & (IN_MOVED_TO | IN_CREATE)) != 0 && event->len > 0 &&
          expected != arrivals.end() &&
          expected->second.contains(std::string(event->name, ::strnlen(event->name, event->len)));
      if (!arrival) {
        changed.insert(event->wd);
      }
    }
  }
}

}  // namespace pairwell::photos
