#pragma once

#include "platform/photo_library/disk_change_set.h"
#include "platform/photo_library/photo_library.h"
#include "platform/queues/global_queue.h"

namespace pairwell::photos {

// The photo library on disk: a folder of day folders ("2026-12-16"), each asset stored as its
// photo and its movie side by side under one base name, the photo's, with the files' bytes and
// extensions unchanged, so photo managers show the pair as one Live Photo.
//
// Access is granted when the library folder exists or can be made and is writable. Handlers and
// completions run on worker threads of the library's own. Change sets are all or nothing, never
// replace a file, and sets running at the same time, in this process or another, do not collide.
class DiskPhotoLibrary : public PhotoLibraryPlatform, public PhotoLibrary {
 public:
  // The library "Pairwell" in the user's Pictures folder.
  DiskPhotoLibrary();
  // The library in `folder`. `beforePlacement` is called before each file of a change set moves
  // into view (see BeforePlacement); tests use it to break or hold a set.
  explicit DiskPhotoLibrary(FileLocation folder, BeforePlacement beforePlacement = {});
  // Waits for every request in flight, including the handlers and completions it leads to; so it
  // must not run inside one of them.
  ~DiskPhotoLibrary() override;

  DiskPhotoLibrary(const DiskPhotoLibrary&) = delete;
  DiskPhotoLibrary& operator=(const DiskPhotoLibrary&) = delete;

  const FileLocation& folder() const { return folder_; }

  void requestAuthorization(AccessLevel level,
                            std::function<void(AuthorizationStatus)> handler) override;
  PhotoLibrary& sharedPhotoLibrary() override { return *this; }
  // Failures reach `completion` as a std::system_error whose what() says what went wrong.
  void performChanges(
      std::function<void(ChangeSet&)> changeBlock,
      std::function<void(bool success, std::exception_ptr error)> completion) override;

 private:
  FileLocation folder_;
  BeforePlacement beforePlacement_;
  // Last, so it is stopped before anything its tasks use goes away.
  queues::GlobalQueue workers_;
};

// Whether `folder` is a folder this process may add files to, making it (and missing parents)
// when it does not exist yet. A folder without any write permission bit, or on a read-only file
// system, counts as read-only even for a user whom the system would let write anyway.
bool makeWritableFolder(const FileLocation& folder);

}  // namespace pairwell::photos
