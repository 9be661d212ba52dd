#include "platform/photo_library/disk_photo_library.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/photo_library/library_opening.h"
#include "platform/photo_library/pictures_folder.h"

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

DiskPhotoLibrary::DiskPhotoLibrary() : DiskPhotoLibrary(userPicturesFolder() / "Pairwell") {}

DiskPhotoLibrary::DiskPhotoLibrary(FileLocation folder, BeforePlacement beforePlacement)
    : folder_(std::move(folder)), beforePlacement_(std::move(beforePlacement)) {
  workers_.async([this] { open(); });
}

DiskPhotoLibrary::~DiskPhotoLibrary() {
  closing_.request();
  // Tasks use this object; they must all be done before its destruction goes further.
  workers_.waitUntilIdle();
}

void DiskPhotoLibrary::open() {
  std::lock_guard lock(opening_);
  if (opened_) {
    return;
  }
  opened_ = true;
  if (!isWritableFolder(folder_)) {
    return;  // Nothing to mend; a change set makes the folder when it needs it.
  }
  try {
    openCatalogue(
        folder_, [this] { return closing_.requested(); }, OpeningChecks::everything);
  } catch (...) {
    // Whatever stopped the opening stops the next change set too, which then says why.
  }
}

void DiskPhotoLibrary::requestAuthorization(AccessLevel,
                                            std::function<void(AuthorizationStatus)> handler) {
  // Add-only is the only level there is, and writing is all the library can allow.
  workers_.async([this, handler = std::move(handler)] {
    open();
    FileLocation day = folder_ / importDayFolderName();
    struct stat status {};
    bool writable =
        makeWritableFolder(folder_) && (::stat(day.c_str(), &status) != 0 || isWritableFolder(day));
    handler(writable ? statusAuthorized : statusDenied);
  });
}

void DiskPhotoLibrary::performChanges(
    std::function<void(ChangeSet&)> changeBlock,
    std::function<void(bool success, std::exception_ptr error)> completion, ChangeOptions options) {
  workers_.async([this, changeBlock = std::move(changeBlock), completion = std::move(completion),
                  options = std::move(options)] {
    std::exception_ptr error;
    try {
      open();
      // Gone before the completion runs, so a big set's requests are not held twice.
      DiskChangeSet changes;
      changeBlock(changes);
      changes.apply(
          folder_, importDayFolderName(), options, [this] { return closing_.requested(); },
          beforePlacement_);
    } catch (...) {
      error = std::current_exception();
    }
    completion(error == nullptr, error);
  });
}

}  // namespace pairwell::photos
