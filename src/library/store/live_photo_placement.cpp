#include "library/store/live_photo_placement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <system_error>

#include "base/error.h"
#include "base/unique_fd.h"
#include "library/store/no_replace_rename.h"

namespace pairwell::photos {
namespace {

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

bool holds(int folder, const std::string& name, std::int64_t inode) {
  struct stat status {};
  return folder >= 0 && !name.empty() &&
         ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         static_cast<std::int64_t>(status.st_ino) == inode && S_ISREG(status.st_mode);
}

enum class MakeFolder { no, yes };

// The day folders of a set, each opened once.
class DayFolders {
 public:
  explicit DayFolders(int library) : library_(library) {}

  // The open folder, or -1 when it is missing and is not to be made.
  int get(const std::string& name, MakeFolder make) {
    auto found = folders_.find(name);
    if (found != folders_.end() && found->second.valid()) {
      return found->second.get();
    }
    if (make == MakeFolder::yes && ::mkdirat(library_, name.c_str(), 0777) == 0) {
      ::fsync(library_);
    }
    UniqueFd folder(::openat(library_, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid() && make == MakeFolder::yes) {
      throwSystemError(errno, "无法打开照片库文件夹" + inQuotes(name));
    }
    int fd = folder.get();
    folders_[name] = std::move(folder);
    return fd;
  }

  void flushAll() {
    for (auto& [name, folder] : folders_) {
      if (folder.valid() && ::fsync(folder.get()) != 0) {
        throwSystemError(errno, "无法把照片库文件夹" + inQuotes(name) + "写入磁盘");
      }
    }
  }

 private:
  int library_;
  std::map<std::string, UniqueFd> folders_;
};

}  // namespace

bool canPlace(int library, int staging, const std::vector<CataloguedLivePhoto>& livePhotos) {
  DayFolders days(library);
  for (const CataloguedLivePhoto& livePhoto : livePhotos) {
    int day = days.get(livePhoto.folder, MakeFolder::no);
    for (const Half& half : halvesOf(livePhoto)) {
      if (!holds(day, half.name, half.inode) && !holds(staging, half.stagedName, half.inode)) {
        return false;
      }
    }
  }
  return true;
}

void placeAll(int library, int staging, const std::vector<CataloguedLivePhoto>& livePhotos,
              const BeforePlacement& beforePlacement) {
  DayFolders days(library);
  std::size_t placed = 0;
  for (const CataloguedLivePhoto& livePhoto : livePhotos) {
    int day = days.get(livePhoto.folder, MakeFolder::yes);
    for (const Half& half : halvesOf(livePhoto)) {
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
  days.flushAll();
}

void removePlaced(int library, const std::vector<CataloguedLivePhoto>& livePhotos) noexcept {
  try {
    DayFolders days(library);
    for (const CataloguedLivePhoto& livePhoto : livePhotos) {
      int day = days.get(livePhoto.folder, MakeFolder::no);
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
