#include "library/store/disk_photo_library.h"

#include <sys/stat.h>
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
