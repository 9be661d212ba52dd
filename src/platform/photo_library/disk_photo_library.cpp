#include "platform/photo_library/disk_photo_library.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/photo_library/pictures_folder.h"

namespace pairwell::photos {
namespace {

bool isWritableFolder(const FileLocation& folder) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return false;
  }
  // The administrator passes every permission check, yet a folder the user made read-only must
  // still refuse the library.
  if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return false;
  }
  struct statvfs fileSystem {};
  if (::statvfs(folder.c_str(), &fileSystem) == 0 && (fileSystem.f_flag & ST_RDONLY) != 0) {
    return false;
  }
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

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
    : folder_(std::move(folder)), beforePlacement_(std::move(beforePlacement)) {}

DiskPhotoLibrary::~DiskPhotoLibrary() {
  // Tasks use this object; they must all be done before its destruction goes further.
  workers_.waitUntilIdle();
}

void DiskPhotoLibrary::requestAuthorization(AccessLevel,
                                            std::function<void(AuthorizationStatus)> handler) {
  // Add-only is the only level there is, and writing is all the library can allow.
  workers_.async([this, handler = std::move(handler)] {
    handler(makeWritableFolder(folder_) ? statusAuthorized : statusDenied);
  });
}

void DiskPhotoLibrary::performChanges(
    std::function<void(ChangeSet&)> changeBlock,
    std::function<void(bool success, std::exception_ptr error)> completion) {
  workers_.async([this, changeBlock = std::move(changeBlock), completion = std::move(completion)] {
    std::exception_ptr error;
    try {
      DiskChangeSet changes;
      changeBlock(changes);
      changes.apply(folder_, importDayFolderName(), beforePlacement_);
    } catch (...) {
      error = std::current_exception();
    }
    completion(error == nullptr, error);
  });
}

}  // namespace pairwell::photos
