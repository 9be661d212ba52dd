#include "library/store/disk_photo_library.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "library/store/library_location.h"

namespace pairwell::photos {

bool makeWritableFolder(const FileLocation& folder) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) == 0) {
    return isWritableFolder(folder);
  }
  if (errno != ENOENT) {
    return false;
  }
  FileLocation parent = folder.parent_path();
  if (parent == folder || parent.empty() || !makeWritableFolder(parent)) {
    return false;
  }
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    return false;
  }
  return isWritableFolder(folder);
}

namespace {

// Why `folder`, which isWritableFolder refuses, cannot be written into, as an errno value.
int refusalOf(const FileLocation& folder) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) {
    return errno;
  }
  if (!S_ISDIR(status.st_mode)) {
    return ENOTDIR;
  }
  struct statvfs fileSystem {};
  if (::statvfs(folder.c_str(), &fileSystem) == 0 && (fileSystem.f_flag & ST_RDONLY) != 0) {
    return EROFS;
  }
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return errno;
  }
  // No write permission in its mode, which the administrator alone would pass.
  return EACCES;
}

// Why `folder` cannot be made or written into, if it cannot: a missing folder is made in the
// folder above it, which must then be writable.
std::optional<AccessDenial> denialOf(const FileLocation& folder) {
  FileLocation existing = folder;
  struct stat status {};
  while (::stat(existing.c_str(), &status) != 0 && errno == ENOENT &&
         existing.parent_path() != existing && !existing.parent_path().empty()) {
    existing = existing.parent_path();
  }
  if (isWritableFolder(existing)) {
    return std::nullopt;
  }
  return AccessDenial{existing.native(), refusalOf(existing)};
}

}  // namespace

DiskPhotoLibrary::DiskPhotoLibrary(ThreadPool& workers)
    : DiskPhotoLibrary(userLibraryFolder(), workers) {}

DiskPhotoLibrary::DiskPhotoLibrary(FileLocation folder, ThreadPool& workers,
                                   BeforePlacement beforePlacement)
    : folder_(std::move(folder)),
      beforePlacement_(std::move(beforePlacement)),
      workers_(workers),
      tasks_(workers) {}

DiskPhotoLibrary::~DiskPhotoLibrary() {
  closing_.request();
}

void DiskPhotoLibrary::requestAddAccess(std::function<void(std::optional<AccessDenial>)> handler) {
  tasks_.run([this, handler = std::move(handler)] {
    if (!makeWritableFolder(folder_)) {
      handler(denialOf(folder_).value_or(AccessDenial{folder_.native(), refusalOf(folder_)}));
      return;
    }
    // A day folder that is a link is the change set's to refuse, with a reason of its own.
    FileLocation day = folder_ / importDayFolderName();
    struct stat status {};
    if (::lstat(day.c_str(), &status) == 0 && !S_ISLNK(status.st_mode) && !isWritableFolder(day)) {
      handler(AccessDenial{day.native(), refusalOf(day)});
      return;
    }
    handler(std::nullopt);
  });
}

void DiskPhotoLibrary::addLivePhotos(std::vector<LivePhotoPair> livePhotos, ChangeOptions options,
                                     std::function<void(ChangeOutcome)> completion) {
  tasks_.run([this, livePhotos = std::move(livePhotos), options = std::move(options),
              completion = std::move(completion)]() mutable {
    ChangeOutcome outcome;
    try {
      // The pairs go as they become requests, so a big set is not held twice.
      std::vector<RequestedLivePhoto> requests = requestsFor(std::move(livePhotos));
      outcome.placements =
          applyChangeSet(folder_, requests,
                         {importDayFolderName(), options, [this] { return closing_.requested(); },
                          beforePlacement_, &workers_});
    } catch (...) {
      outcome.error = std::current_exception();
    }
    completion(std::move(outcome));
  });
}

}  // namespace pairwell::photos
