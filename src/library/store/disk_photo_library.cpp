#include "library/store/disk_photo_library.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "library/store/library_location.h"

namespace pairwell::photos {

namespace {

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
                                   BeforePlacement beforePlacement, MomentReading moments)
    : folder_(std::move(folder)),
      beforePlacement_(std::move(beforePlacement)),
      moments_(moments),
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
    // The day folders are the change set's to check, as it learns which it writes into.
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
                         {std::nullopt, options, [this] { return closing_.requested(); },
                          beforePlacement_, &workers_, moments_});
    } catch (...) {
      outcome.error = std::current_exception();
    }
    completion(std::move(outcome));
  });
}

}  // namespace pairwell::photos
