#include "library/store/change_set_locks.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "base/cancellation.h"

namespace pairwell::photos {
namespace {

// How often a waiting writer looks at its stop check; the writer it waits for wakes it at once.
constexpr auto kStopCheckInterval = std::chrono::milliseconds(100);

UniqueFd openStaging(int staging, const std::string& name) {
  return UniqueFd(::openat(staging, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Whether someone holds `folder` locked as its writer. Looking takes a shared lock for a
// moment, which never keeps the writer from anything it does.
bool isLocked(int folder) {
  if (::flock(folder, LOCK_SH | LOCK_NB) == 0) {
    ::flock(folder, LOCK_UN);
    return false;
  }
  return errno == EWOULDBLOCK || errno == EINTR;
}

}  // namespace

UniqueFd lockAsWriter(int staging, const std::string& name) {
  UniqueFd folder = openStaging(staging, name);
  if (folder.valid() && ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    folder.reset();
    errno = error;
  }
  return folder;
}

bool isWriterAlive(int staging, const std::string& name) {
  UniqueFd folder = openStaging(staging, name);
  return folder.valid() && isLocked(folder.get());
}

void waitForWriter(int staging, const std::string& name, const StopCheck& stop,
                   const std::function<void()>& waiting) {
  // One descriptor for the whole wait: opening and closing the folder again would wake this
  // wait itself.
  UniqueFd folder = openStaging(staging, name);
  if (!folder.valid()) {
    return;
  }
  // The writer's descriptor is closed when it ends, whether it finished or died, and a finished
  // writer removes the folder first; either wakes the wait.
  UniqueFd watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (watch.valid()) {
    std::string path = "/proc/self/fd/" + std::to_string(folder.get());
    if (::inotify_add_watch(watch.get(), path.c_str(),
                            IN_CLOSE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR) < 0) {
      watch.reset();
    }
  }
  bool told = false;
  while (isLocked(folder.get())) {
    if (!told && waiting) {
      waiting();
      told = true;
    }
    if (stop && stop()) {
      throw Cancelled();
    }
    pollfd event{watch.get(), POLLIN, 0};
    int timeout = static_cast<int>(kStopCheckInterval.count());
    if (::poll(&event, watch.valid() ? 1 : 0, timeout) > 0) {
      // What happened matters not; the lock tells.
      char buffer[4096];
      while (::read(watch.get(), buffer, sizeof buffer) > 0) {
      }
    }
  }
}

bool OtherWriters::note(const std::vector<ContentHolder>& holders,
                        std::optional<std::int64_t> ownSet) {
  bool any = false;
  for (const ContentHolder& holder : holders) {
    if (holder.kind == ContentHolder::Kind::complete || ownSet == holder.changeSet) {
      continue;
    }
    bool older = !ownSet || holder.changeSet < *ownSet;
    if (holder.kind == ContentHolder::Kind::placing ||
        (older && isAlive(holder.changeSet, holder.staging))) {
      waitFor_[holder.changeSet] = holder.staging;
      any = true;
    }
  }
  return any;
}

bool OtherWriters::isAlive(std::int64_t changeSet, const std::string& staging) {
  auto known = alive_.find(changeSet);
  if (known == alive_.end()) {
    known = alive_.emplace(changeSet, isWriterAlive(staging_, staging)).first;
  }
  return known->second;
}

void OtherWriters::waitForAll(const StopCheck& stop, const std::function<void()>& waiting) {
  for (const auto& [changeSet, staging] : waitFor_) {
    waitForWriter(staging_, staging, stop, waiting);
  }
  waitFor_.clear();
  alive_.clear();
}

}  // namespace pairwell::photos
