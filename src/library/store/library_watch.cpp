#include "library/store/library_watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/folder_listing.h"

namespace pairwell::photos {
namespace {

// Entries added, removed, renamed or written (a copy fills its files after making them, and
// `cp -a` sets their times last), and the folder itself moved or removed.
constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                        IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                        IN_ONLYDIR;
// A file written (the catalogue, its log), or replaced.
constexpr std::uint32_t kFileEvents = IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

// A link to a folder counts: the library folder may be one.
bool isFolder(const FileLocation& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

LibraryWatch::LibraryWatch() : events_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {}

void LibraryWatch::follow(const std::vector<FileLocation>& paths,
                          const std::vector<FileLocation>& trees) {
  trees_ = {trees.begin(), trees.end()};
  if (!events_.valid()) {
    return;
  }
  std::map<FileLocation, Subfolder> wanted;
  for (const FileLocation& path : paths) {
    wanted.emplace(path, Subfolder::no);
  }
  for (const FileLocation& tree : trees_) {
    wanted[tree] = Subfolder::no;
    for (FileLocation& subfolder : subfoldersOf(tree)) {
      wanted.emplace(std::move(subfolder), Subfolder::yes);
    }
  }
  // What stays followed keeps its watch, so no event on its way is lost.
  for (auto it = followed_.begin(); it != followed_.end();) {
    if (wanted.contains(it->second.path)) {
      ++it;
    } else {
      ::inotify_rm_watch(events_.get(), it->first);
      it = followed_.erase(it);
    }
  }
  for (const auto& [path, subfolder] : wanted) {
    add(path, subfolder);
  }
}

bool LibraryWatch::add(const FileLocation& path, Subfolder subfolder) {
  std::uint32_t events = isFolder(path) ? kFolderEvents : kFileEvents;
  if (subfolder == Subfolder::yes) {
    // A link among the subfolders leads out of the library.
    events |= IN_DONT_FOLLOW;
  }
  // The kernel gives a file followed already its descriptor back.
  int descriptor = ::inotify_add_watch(events_.get(), path.c_str(), events);
  if (descriptor < 0) {
    return false;
  }
  followed_[descriptor] = Followed{path, subfolder};
  return true;
}

std::vector<FileLocation> LibraryWatch::subfoldersOf(const FileLocation& tree) {
  std::vector<FileLocation> subfolders;
  // The tree itself may be a link; its subfolders are real folders.
  UniqueFd folder(::open(tree.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  FolderListing listing = folder.valid() ? listingOf(folder.get()) : nullptr;
  if (!listing) {
    return subfolders;
  }
  while (const dirent* entry = ::readdir(listing.get())) {
    if (entry->d_name[0] == '.') {
      continue;
    }
    struct stat status {};
    if (::fstatat(folder.get(), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(status.st_mode)) {
      subfolders.push_back(tree / entry->d_name);
    }
  }
  return subfolders;
}

void LibraryWatch::drop(const FileLocation& path) {
  for (auto it = followed_.begin(); it != followed_.end(); ++it) {
    if (it->second.subfolder == Subfolder::yes && it->second.path == path) {
      ::inotify_rm_watch(events_.get(), it->first);
      followed_.erase(it);
      return;
    }
  }
}

std::vector<FileLocation> LibraryWatch::changes() {
  std::set<FileLocation> changed;
  if (!events_.valid()) {
    return {};
  }
  alignas(inotify_event) char buffer[64 * 1024];
  bool overflowed = false;
  while (true) {
    ssize_t got = ::read(events_.get(), buffer, sizeof buffer);
    if (got <= 0) {
      // Read empty (EAGAIN): everything so far was looked at.
      overflowed = overflowed || !(got < 0 && errno == EAGAIN);
      break;
    }
    for (char* at = buffer; at < buffer + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      at += sizeof(inotify_event) + event->len;
      if ((event->mask & IN_Q_OVERFLOW) != 0) {
        overflowed = true;
        continue;
      }
      auto found = followed_.find(event->wd);
      if (found == followed_.end()) {
        // A watch dropped already, whose last events were still on their way.
        continue;
      }
      FileLocation path = found->second.path;
      if ((event->mask & IN_IGNORED) != 0) {
        // The folder or file is gone, and so is its watch.
        followed_.erase(found);
        changed.insert(std::move(path));
        continue;
      }
      changed.insert(path);
      if ((event->mask & IN_MOVE_SELF) != 0 && found->second.subfolder == Subfolder::yes) {
        // A subfolder renamed or moved out: under its new name, if that is in the tree, its
        // arrival follows it again.
        ::inotify_rm_watch(events_.get(), event->wd);
        followed_.erase(found);
        continue;
      }
      if (!trees_.contains(path) || event->len == 0 || (event->mask & IN_ISDIR) == 0) {
        continue;
      }
      std::string name(event->name, ::strnlen(event->name, event->len));
      if (name.starts_with('.')) {
        continue;
      }
      if ((event->mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
        if (add(path / name, Subfolder::yes)) {
          changed.insert(path / name);
        }
      } else if ((event->mask & IN_MOVED_FROM) != 0) {
        drop(path / name);
      }
    }
  }
  if (overflowed) {
    // What happened meanwhile is unknown: every folder is looked at again, and the subfolders
    // that came are followed.
    for (const FileLocation& tree : trees_) {
      for (const FileLocation& subfolder : subfoldersOf(tree)) {
        add(subfolder, Subfolder::yes);
      }
    }
    for (const auto& [descriptor, followed] : followed_) {
      changed.insert(followed.path);
    }
  }
  return {changed.begin(), changed.end()};
}

}  // namespace pairwell::photos
