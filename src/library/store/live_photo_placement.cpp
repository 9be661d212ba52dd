/*
 * Moves the halves of a change set's Live Photos from the staging folder into their day folders,
 * checks whether that can still happen, and removes them again. Each file is recognised by the
 * inode number its catalogue row records, so a file of the same name that the set did not write is
 * never moved over or removed. DayFolders opens each day folder once, remembers which ones it
 * made, and flushes them. placeAll makes and flushes every missing day folder before it renames
 * anything, places the movie before the photo, and flushes all the day folders at the end.
 * removePlaced deletes what an earlier placeAll left behind.
 */
#include "library/store/live_photo_placement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/folder_listing.h"
#include "base/side_by_side.h"
#include "base/unique_fd.h"
#include "library/store/no_replace_rename.h"

namespace pairwell::photos {
namespace {

// How many day folders are flushed at once.
constexpr std::size_t kFlushesAtOnce = 4;

// Holds references into one catalogued row, so it is only valid while that row lives, as in the
// loops below.
struct Half {
  const std::string& stagedName;
  const std::string& name;
  std::int64_t inode;
};

// The movie first, so the moment a photo appears its movie is already beside it.
std::array<Half, 2> halvesOf(const CataloguedLivePhoto& livePhoto) {
  return {Half{livePhoto.stagedVideo, livePhoto.videoName, livePhoto.videoInode},
          Half{livePhoto.stagedPhoto, livePhoto.photoName, livePhoto.photoInode}};
}

// True only for a regular file under `name`, not followed if it is a link, that has the recorded
// inode. A folder of -1 or an empty name gives false without a system call, so a missing day
// folder or a gone staging folder simply holds nothing.
bool holds(int folder, const std::string& name, std::int64_t inode) {
  struct stat status {};
  return folder >= 0 && !name.empty() &&
         ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         static_cast<std::int64_t>(status.st_ino) == inode && S_ISREG(status.st_mode);
}

}  // namespace

int DayFolders::get(const std::string& name, Make make) {
  auto found = folders_.find(name);
  if (found != folders_.end() && found->second.valid()) {
    return found->second.get();
  }
  // A failed mkdirat, for example because the folder already exists, is not an error here; the
  // openat below decides.
  if (make == Make::yes && ::mkdirat(library_, name.c_str(), 0777) == 0) {
    made_.insert(name);
    unflushedMade_ = true;
  }
  // When the open fails with ELOOP or ENOTDIR and the entry is a symbolic link, the folder is
  // refused as a link. With Make::no any other failure gives -1.
  UniqueFd folder(::openat(library_, name.c_str(), kFolderFlags));
  if (!folder.valid()) {
    int error = errno;
    struct stat status {};
    if ((error == ELOOP || error == ENOTDIR) &&
        ::fstatat(library_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(status.st_mode)) {
      throwLinkedDayFolder(libraryPath_.empty() ? FileLocation(name) : libraryPath_ / name);
    }
    if (make == Make::yes) {
      throwSystemError(error, "无法打开照片库文件夹" + inQuotes(name));
    }
  }
  // An invalid descriptor is stored as well, and because the lookup above checks valid(), a later
  // call tries to open the folder again.
  int fd = folder.get();
  folders_[name] = std::move(folder);
  return fd;
}

void DayFolders::flushMade() {
  // One flush of the library folder for every day folder made since the last: each would wait
  // for the disk once more.
  if (unflushedMade_) {
    ::fsync(library_);
    unflushedMade_ = false;
  }
}

void DayFolders::flushAll() {
  // Pointers to the map's keys stay valid because folders_ is not changed while the flushes run.
  std::vector<std::pair<const std::string*, int>> opened;
  for (const auto& [name, folder] : folders_) {
    if (folder.valid()) {
      opened.emplace_back(&name, folder.get());
    }
  }
  // `failed` starts at opened.size(), meaning no failure. The compare-exchange lets only the first
  // fsync that fails store its index and errno, even when several fail side by side.
  std::atomic<std::size_t> failed{opened.size()};
  std::atomic<int> failure{0};
  runSideBySide(workers_, kFlushesAtOnce, opened.size(), [&](std::size_t i) {
    if (::fsync(opened[i].second) != 0) {
      std::size_t none = opened.size();
      if (failed.compare_exchange_strong(none, i)) {
        failure = errno;
      }
      return false;
    }
    return true;
  });
  if (failed != opened.size()) {
    throwSystemError(failure, "无法把照片库文件夹" + inQuotes(*opened[failed].first) + "写入磁盘");
  }
}

void throwLinkedDayFolder(const FileLocation& folder) {
  throw Error("照片库中的" + inQuotes(folder.native()) +
                  "是指向别处的链接，不是文件夹；Pairwell 不会把照片写到链接指向的地方。"
                  "请把它换成普通文件夹后再导入。",
              ELOOP);
}

bool canPlace(int library, int staging, const std::vector<CataloguedLivePhoto>& livePhotos) {
  DayFolders days(library);
  for (const CataloguedLivePhoto& livePhoto : livePhotos) {
    int day = -1;
    try {
      // Make::no, so checking creates nothing. A day folder that is a link makes the set
      // unplaceable instead of throwing.
      day = days.get(livePhoto.folder, DayFolders::Make::no);
    } catch (const Error& linked) {
      return false;
    }
    for (const Half& half : halvesOf(livePhoto)) {
      // When the day folder is missing, `day` is -1, so the half counts only if it is still in
      // staging.
      if (!holds(day, half.name, half.inode) && !holds(staging, half.stagedName, half.inode)) {
        return false;
      }
    }
  }
  return true;
}

void placeAll(int library, int staging, const std::vector<CataloguedLivePhoto>& livePhotos,
              const BeforePlacement& beforePlacement, DayFolders* days) {
  DayFolders ownDays(library);
  if (days == nullptr) {
    days = &ownDays;
  }
  // Every day folder first, so that those made are on disk before anything is moved into them.
  for (const CataloguedLivePhoto& livePhoto : livePhotos) {
    // The first pass only makes and opens the folders. The second pass gets the cached descriptors
    // back.
    days->get(livePhoto.folder, DayFolders::Make::yes);
  }
  days->flushMade();
  std::size_t placed = 0;
  for (const CataloguedLivePhoto& livePhoto : livePhotos) {
    int day = days->get(livePhoto.folder, DayFolders::Make::yes);
    for (const Half& half : halvesOf(livePhoto)) {
      // Halves already in place are skipped, so a repeated call goes on where an interrupted one
      // stopped. `placed` counts only renames done in this call: if the movie was already placed,
      // the photo is announced with 0.
      if (holds(day, half.name, half.inode)) {
        continue;
      }
      if (beforePlacement) {
        beforePlacement(placed);
      }
      std::error_code error = renameNoReplace(staging, half.stagedName, day, half.name);
      if (error) {
        throwSystemError(error.value(),
                         "无法把文件放入照片库" + inQuotes(livePhoto.folder + "/" + half.name));
      }
      ++placed;
    }
  }
  days->flushAll();
}

void removePlaced(int library, const std::vector<CataloguedLivePhoto>& livePhotos) noexcept {
  try {
    DayFolders days(library);
    for (const CataloguedLivePhoto& livePhoto : livePhotos) {
      // A missing day folder gives -1, and holds() then rejects every half, so nothing is unlinked
      // there.
      int day = days.get(livePhoto.folder, DayFolders::Make::no);
      for (const Half& half : halvesOf(livePhoto)) {
        if (holds(day, half.name, half.inode)) {
          ::unlinkat(day, half.name.c_str(), 0);
        }
      }
    }
    days.flushAll();
  } catch (...) {
    // What stays is found again by the next opening of the library.
  }
}

}  // namespace pairwell::photos
