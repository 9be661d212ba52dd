#include "library/store/disk_photo_library.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/pictures_folder.h"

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
    : DiskPhotoLibrary(userPicturesFolder() / "Pairwell", workers) {}

DiskPhotoLibrary::DiskPhotoLibrary(FileLocation folder, ThreadPool& workers,
                                   BeforePlacement beforePlacement)
    : folder_(std::move(folder)), beforePlacement_(std::move(beforePlacement)), workers_(workers) {}

DiskPhotoLibrary::~DiskPhotoLibrary() {
  closing_.request();
  // Tasks use this object; they must all be done before its destruction goes further.
  std::unique_lock lock(inFlightMutex_);
  becameIdle_.wait(lock, [this] { return inFlight_ == 0; });
}

void DiskPhotoLibrary::run(Task task) {
  {
    std::lock_guard lock(inFlightMutex_);
    ++inFlight_;
  }
  workers_.async([this, task = std::move(task)]() mutable {
    // Counted out however the task ends; its captures go first.
    struct Done {
      DiskPhotoLibrary* library;
      ~Done() {
        std::lock_guard lock(library->inFlightMutex_);
        if (--library->inFlight_ == 0) {
          library->becameIdle_.notify_all();
        }
      }
    } done{this};
    Task running = std::move(task);
    running();
  });
}

void DiskPhotoLibrary::requestAuthorization(AccessLevel,
                                            std::function<void(AuthorizationStatus)> handler) {
  // Add-only is the only level there is, and writing is all the library can allow.
  run([this, handler = std::move(handler)] {
    FileLocation day = folder_ / importDayFolderName();
    struct stat status {};
    // A day folder that is a link is the change set's to refuse, with a reason of its own.
    bool writable =
        makeWritableFolder(folder_) &&
        (::lstat(day.c_str(), &status) != 0 || S_ISLNK(status.st_mode) || isWritableFolder(day));
    handler(writable ? statusAuthorized : statusDenied);
  });
}

std::optional<AccessDenial> DiskPhotoLibrary::accessDenial() {
  if (std::optional<AccessDenial> denial = denialOf(folder_)) {
    return denial;
  }
  FileLocation day = folder_ / importDayFolderName();
  struct stat status {};
  if (::stat(day.c_str(), &status) == 0 && !isWritableFolder(day)) {
    return AccessDenial{day.native(), refusalOf(day)};
  }
  return std::nullopt;
}

void DiskPhotoLibrary::performChanges(
    std::function<void(ChangeSet&)> changeBlock,
    std::function<void(bool success, std::exception_ptr error)> completion, ChangeOptions options) {
  run([this, changeBlock = std::move(changeBlock), completion = std::move(completion),
       options = std::move(options)] {
    std::exception_ptr error;
    try {
      // Gone before the completion runs, so a big set's requests are not held twice.
      DiskChangeSet changes;
      changeBlock(changes);
      changes.apply(
          folder_, importDayFolderName(), options, [this] { return closing_.requested(); },
          beforePlacement_, &workers_);
    } catch (...) {
      error = std::current_exception();
    }
    completion(error == nullptr, error);
  });
}

}  // namespace pairwell::photos
